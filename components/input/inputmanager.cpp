// The input manager and its context.
#include "components/input/inputmanager.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "components/input/tobiitracker.h"
#include "libs/corelibs/base/assert.h"

void CInputContext::IncrementCount(u32 counter)
{
    if (counter < 2)
        ++m_BlockCounts[counter];
}

void CInputContext::DecrementCount(u32 counter)
{
    if (counter >= 2)
        return;
    u32& count = m_BlockCounts[counter];
    VD_ASSERT_TEXT(count > 0, "m_BlockCount > 0");
    if (count > 0)
        --count;
}

void CInputContext::Update(f32 frame_time)
{
    CInputDeviceManager* manager = CInputDeviceManager::Instance;
    if (!manager)
        return;
    manager->Update(frame_time);
    m_Start = m_End;
    m_End = manager->GetFrameStamp();
    const u32 slots[2] = {INPUT_PLAYER_SLOT, INPUT_UI_SLOT};
    for (u32 i = 0; i < 2; ++i)
        if (Input::CInputActionMap* map = manager->GetActionMap(slots[i]))
            map->SetBlocker(0, m_BlockCounts[i] == 0);
    // The eye tracker's head is recentred in every frame the recentre action is held.
    auto* tracker = static_cast<Input::CTobiiTracker*>(manager->GetDevice(Input::E_DEVICE_EYE_TRACKER, 0, 1));
    if (tracker && tracker->IsFeatureActive(Input::TOBII_FEATURE_EXTENDED_VIEW))
    {
        const i32 action = tracker->GetAuxiliaryValue(0);
        if (action != -1 && GetActionQuery(INPUT_PLAYER_SLOT).IsActionDown(u32(action)))
            tracker->RecentreHead();
    }
}

Input::SActionFrameWindow CInputContext::GetActionQuery(u32 slot) const
{
    Input::SActionFrameWindow window;
    window.m_Start = m_Start;
    window.m_End = m_End;
    CInputDeviceManager* manager = CInputDeviceManager::Instance;
    window.m_Map = manager ? manager->GetActionMap(slot) : nullptr;
    return window;
}

bool CInputManager::PostInit()
{
    if (CInputDeviceManager* manager = CInputDeviceManager::Instance)
        if (manager->GetDeviceCount() == 0)
        {
            manager->SetWindow(Input::GetInputWindow());
            manager->CreateDevices();
        }
    return true;
}

void InputRegisterSystems()
{
    GameSystemSetCreatorFactory("CInputManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CInputManager>(name);
    });
    GameSystemSetCreatorFactory("CInputDeviceManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<Input::CInputDeviceManager>(name);
    });
    GameSystemSetCreatorFactory("CStorageDeviceManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<Input::CStorageDeviceManager>(name);
    });
}
