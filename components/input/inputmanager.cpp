// The device-less input manager and its context.
#include "components/input/inputmanager.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/base/assert.h"

void CInputContext::DecrementCount()
{
    VD_ASSERT(m_BlockCount > 0);
    if (m_BlockCount > 0)
        --m_BlockCount;
}

Input::SActionFrameWindow CInputContext::GetActionQuery(u32 player) const
{
    Input::SActionFrameWindow window;
    window.m_Blocked = IsBlocked() || player >= MAX_PLAYERS;
    return window;
}

void InputRegisterSystems()
{
    GameSystemSetCreatorFactory("CInputManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CInputManager>(name);
    });
    GameSystemSetCreatorFactory("CInputDeviceManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CInputDeviceManager>(name);
    });
}
