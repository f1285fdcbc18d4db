// The device-less input manager and its context.
#include "components/input/inputmanager.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/assert.h"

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

namespace
{
Base::IAppSystemCreator* MakeInputManagerCreator(const char* name)
{
    return new CAppSystemCreator<CInputManager>(name);
}
Base::IAppSystemCreator* MakeDeviceManagerCreator(const char* name)
{
    return new CAppSystemCreator<CInputDeviceManager>(name);
}
} // namespace

void InputRegisterSystems()
{
    GameSystemSetCreatorFactory("CInputManager", MakeInputManagerCreator);
    GameSystemSetCreatorFactory("CInputDeviceManager", MakeDeviceManagerCreator);
}
