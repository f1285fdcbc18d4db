// Tests of the device manager: the device list, the per-stamp update, the disabled poll, lookups,
// callbacks, focus and the first-gamepad lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "components/input/gamepad.h"
#include "components/input/gamepaddualshock4.h"
#include "components/input/keyboardmouse.h"
#include "components/input/tests/inputtestfixture.h"
#include "components/input/tobiitracker.h"

namespace
{
using namespace Input;

class CDeviceManagerTest : public CInputFixture
{
};

TEST_F(CDeviceManagerTest, ListEndsWithTheTrackerAndOneFallbackPad)
{
    m_Platform.AddKeyboard();
    m_Platform.AddMouse();
    InputPlatform::SDeviceInstance ignored;
    ignored.m_DevType = InputPlatform::E_CLASS_MOUSE;
    ignored.m_Product.m_Data1 = 0x046DBEEFu;
    m_Platform.AddDevice(ignored);
    InputPlatform::SDeviceInstance unknown;
    unknown.m_DevType = 0x1C;
    m_Platform.AddDevice(unknown);
    CreateManager();
    ASSERT_EQ(4u, m_Manager->GetDeviceCount());
    EXPECT_NE(nullptr, dynamic_cast<CKeyboard*>(m_Manager->GetDevice(0, 0, 0)));
    EXPECT_NE(nullptr, dynamic_cast<CMouse*>(m_Manager->GetDevice(0, 1, 0)));
    EXPECT_NE(nullptr, dynamic_cast<CTobiiTracker*>(m_Manager->GetDevice(0, 2, 0)));
    auto* pad = dynamic_cast<CGamepad*>(m_Manager->GetDevice(0, 3, 0));
    ASSERT_NE(nullptr, pad);
    EXPECT_EQ(0u, pad->GetIndex());
    EXPECT_FALSE(pad->HasInstanceGuid()) << "the fallback pad has no instance";
    EXPECT_TRUE(static_cast<CInputDevice*>(m_Manager->GetDevice(0, 0, 0))->HasInstanceGuid());
    EXPECT_EQ(nullptr, m_Manager->GetDevice(0, 4, 0)) << "past the end";
    EXPECT_EQ(nullptr, m_Manager->GetDevice(0, 4, 1));

    EXPECT_FALSE(m_Manager->CreateDevices()) << "a second listing";
    EXPECT_EQ(4u, m_Manager->GetDeviceCount());
    EXPECT_EQ(3, m_Manager->GetDeviceListIndex(E_DEVICE_GAMEPAD));
    EXPECT_EQ(-1, m_Manager->GetDeviceListIndex(E_DEVICE_JOYSTICK));
    EXPECT_EQ(m_Manager->GetDevice(0, 2, 0), m_Manager->GetDevice(E_DEVICE_EYE_TRACKER, 0, 1));
    EXPECT_EQ(nullptr, m_Manager->GetDevice(E_DEVICE_KEYBOARD, 0, 2)) << "no such mode";
}

TEST_F(CDeviceManagerTest, DualShock4IsItsOwnPadWhateverItsClass)
{
    InputPlatform::SDeviceInstance ds4;
    ds4.m_DevType = InputPlatform::E_CLASS_JOYSTICK;
    ds4.m_Product.m_Data1 = InputPlatform::DUALSHOCK4_PRODUCT;
    m_Platform.AddDevice(ds4);
    CreateManager();
    ASSERT_EQ(2u, m_Manager->GetDeviceCount()) << "no fallback pad";
    auto* pad = dynamic_cast<CGamepadDualshock4*>(m_Manager->GetDevice(E_DEVICE_GAMEPAD, 0, 0));
    ASSERT_NE(nullptr, pad);
    EXPECT_EQ(E_DEVICE_GAMEPAD, pad->GetDeviceType());
    EXPECT_EQ(1u, m_Platform.GetDevice(0).m_Opened) << "its port is opened";
}

TEST_F(CDeviceManagerTest, OneUpdatePerStampAndIdleTime)
{
    const uint32_t keyboard = m_Platform.AddKeyboard();
    CreateManager();
    auto reads = [&] {
        u32 count = 0;
        for (const std::string& call : m_Platform.GetDevice(keyboard).m_Calls)
            count += call.rfind("GetDeviceState", 0) == 0 ? 1u : 0u;
        return count;
    };
    m_Platform.AdvanceMs(1);
    m_Manager->Update(0.25f);
    m_Manager->Update(0.25f);
    EXPECT_EQ(1u, reads()) << "two updates in one millisecond read once";
    EXPECT_FLOAT_EQ(0.5f, GetInputIdleTime()) << "the idle time grows twice";
    m_Platform.AdvanceMs(1);
    m_Manager->Update(0.25f);
    EXPECT_EQ(2u, reads());
}

TEST_F(CDeviceManagerTest, DisabledManagerOnlyPollsPadsForActivity)
{
    const uint32_t keyboard = m_Platform.AddKeyboard();
    CreateManager();
    CInputActionMap& map = Map();
    ASSERT_TRUE(map.Bind(1, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x1E, 0));
    m_Platform.SetKey(keyboard, 0x1E, true);
    m_Manager->SetEnabled(false);
    EXPECT_FALSE(m_Manager->IsEnabled());
    SetInputIdleTime(5.0f);
    InputPlatform::SScriptedPad& pad = m_Platform.GetPad(2);
    pad.m_Connected = true;
    struct SCase
    {
        InputPlatform::SPadState m_State;
        bool m_Active;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{0, 0, 30, 30, 7848, -7848, 8688, -8688}, false, "everything inside the idle limits"},
        {{0, 0, 31, 0, 0, 0, 0, 0}, true, "a trigger past 30"},
        {{0, 0, 0, 0, 7849, 0, 0, 0}, true, "the left stick at its dead zone"},
        {{0, 0, 0, 0, 0, 0, 0, 8689}, true, "the right stick at its dead zone"},
        {{0, 0x0010, 0, 0, 0, 0, 0, 0}, true, "a button"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetInputIdleTime(5.0f);
        pad.m_State = c.m_State;
        m_Platform.AdvanceMs(16);
        m_Manager->Update(0.016f);
        EXPECT_EQ(c.m_Active ? 0.0f : 5.0f, GetInputIdleTime());
    }
    EXPECT_EQ(1, map.GetEffector(1).m_AnalogCount) << "no effector fed while disabled";
    EXPECT_EQ(0u, m_Manager->GetFrameStamp());
}

TEST_F(CDeviceManagerTest, ActiveDeviceCallbacksFocusAndPressedControls)
{
    const uint32_t keyboard = m_Platform.AddKeyboard();
    m_Platform.AddKeyboard("Second keyboard");
    struct SSeen
    {
        std::vector<IInputDevice*> m_Devices;
        static void Added(IInputDevice* device, u32 event, void* context)
        {
            EXPECT_EQ(0u, event);
            static_cast<SSeen*>(context)->m_Devices.push_back(device);
        }
    } seen, other;
    CInputDeviceManager::RegisterDeviceAddedCallback(&SSeen::Added, &seen);
    CInputDeviceManager::RegisterDeviceAddedCallback(&SSeen::Added, &seen);
    CInputDeviceManager::RegisterDeviceAddedCallback(&SSeen::Added, &other);
    CInputDeviceManager::UnregisterDeviceAddedCallback(&SSeen::Added, &other);
    CreateManager();
    CInputDeviceManager::UnregisterDeviceAddedCallback(&SSeen::Added, &seen);
    ASSERT_EQ(3u, seen.m_Devices.size()) << "once each, the tracker not";
    EXPECT_TRUE(other.m_Devices.empty());
    EXPECT_EQ(0, m_Manager->GetDevice(E_DEVICE_KEYBOARD, 1, 0)->GetUserSlot()) << "first keyboard's position";
    EXPECT_EQ(-1, m_Manager->GetDevice(E_DEVICE_KEYBOARD, 0, 0)->GetUserSlot());

    // The active keyboard: in the preferred slot, with the most bindings.
    m_Manager->SetPreferredUserSlot(0);
    EXPECT_TRUE(IsPreferredSlotChanged());
    ClearPreferredSlotChanged();
    m_Manager->SetPreferredUserSlot(0);
    EXPECT_FALSE(IsPreferredSlotChanged());
    EXPECT_EQ(nullptr, m_Manager->GetActiveDevice(E_DEVICE_KEYBOARD)) << "no bindings yet";
    ASSERT_TRUE(Map().Bind(1, E_DEVICE_KEYBOARD, 1, E_KIND_BUTTON, 0x1E, 0));
    EXPECT_EQ(m_Manager->GetDevice(E_DEVICE_KEYBOARD, 1, 0), m_Manager->GetActiveDevice(E_DEVICE_KEYBOARD));
    m_Manager->SetPreferredUserSlot(-1);

    // Focus follows the platform's window; pressed keyboard controls only with focus.
    m_Platform.SetKey(keyboard, 0x1E, true);
    m_Platform.AdvanceMs(1);
    m_Manager->Update(0.001f);
    std::vector<SInputControlInfo> pressed;
    m_Manager->GetPressedControls(pressed);
    ASSERT_EQ(1u, pressed.size());
    EXPECT_EQ(0u, pressed[0].m_KeyCode);
    IInputDevice* first = nullptr;
    SInputControlInfo control;
    EXPECT_TRUE(m_Manager->GetFirstPressedControl(first, control));
    EXPECT_EQ(m_Manager->GetDevice(0, 0, 0), first);
    int window = 0;
    m_Platform.m_Foreground = false;
    m_Manager->SetWindow(&window);
    EXPECT_FALSE(m_Manager->HasFocus());
    pressed.clear();
    m_Manager->GetPressedControls(pressed);
    EXPECT_TRUE(pressed.empty());
}

TEST_F(CDeviceManagerTest, FirstGamepadLeftToTheProcessThatHoldsIt)
{
    m_Platform.AddGamepad("Pad one", 0x11111111u);
    m_Platform.AddGamepad("Pad two", 0x22222222u);
    // Another holder of the lock (a separate open file, as another process would have).
    const int other = open(m_LockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
    m_Manager = std::make_unique<CInputDeviceManager>();
    CInputDeviceManager::Instance = m_Manager.get();
    m_Manager->SetFirstGamepadLockOption(true);
    m_Manager->CreateDevices();
    EXPECT_TRUE(IsFirstGamepadSkipped());
    ASSERT_EQ(2u, m_Manager->GetDeviceCount()) << "one pad left to the other process, then the tracker";
    EXPECT_EQ(1u, m_Manager->GetDevice(E_DEVICE_GAMEPAD, 0, 0)->GetIndex()) << "counted from 1";
    close(other);
    DestroyManager();

    // With no other holder this process takes the first pad and keeps it.
    ResetFirstGamepadSkip();
    m_Manager = std::make_unique<CInputDeviceManager>();
    CInputDeviceManager::Instance = m_Manager.get();
    m_Manager->SetFirstGamepadLockOption(true);
    m_Manager->CreateDevices();
    EXPECT_FALSE(IsFirstGamepadSkipped());
    EXPECT_EQ(0u, m_Manager->GetDevice(E_DEVICE_GAMEPAD, 0, 0)->GetIndex());
    EXPECT_FALSE(IsFirstGamepadTaken()) << "held by this process";
    const int probe = open(m_LockPath.c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    EXPECT_NE(0, flock(probe, LOCK_EX | LOCK_NB)) << "others see it taken";
    close(probe);
}
} // namespace
