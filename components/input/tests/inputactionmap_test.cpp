// Tests of effectors, action maps and frame windows: histories, window queries, device choice, blockers,
// bindings and their key codes.
#include <gtest/gtest.h>

#include "components/input/inputactionmap.h"
#include "components/input/tests/inputtestfixture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
using namespace Input;

// Effector and window ------------------------------------------------------------------------------------

TEST(InputEffector, HistoriesKeepSixteenNewest)
{
    CInputDeviceEffector effector(MakeDeviceId(E_DEVICE_KEYBOARD, 0));
    for (u32 i = 1; i <= 20; ++i)
        effector.Update(i * 10, (i % 2) ? 1.0f : 0.0f, 0.2f);
    EXPECT_EQ(16, effector.m_DigitalCount);
    EXPECT_EQ(16, effector.m_AnalogCount);
    EXPECT_EQ(200u, effector.m_Digital[0].m_Time);
    EXPECT_EQ(50u, effector.m_Digital[15].m_Time) << "the oldest changes dropped off";
    EXPECT_EQ(50u, effector.m_Analog[15].m_Time);

    CInputDeviceEffector steady;
    for (u32 i = 1; i <= 3; ++i)
        steady.Update(i * 10, 1.0f, 0.2f);
    EXPECT_EQ(2, steady.m_DigitalCount) << "a held control makes one down entry";
    EXPECT_EQ(4, steady.m_AnalogCount) << "one value per update";
    EXPECT_EQ(1u, steady.m_Updated);
}

TEST(InputEffector, NullEffectorAssertsAndStays)
{
    CInputDeviceEffector& null = CInputDeviceEffector::Null();
    EXPECT_FALSE(null.IsValid());
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    null.Update(100, 1.0f, 0.2f);
    EXPECT_TRUE(recorder.Saw("IsValid()"));
    EXPECT_EQ(1, null.m_AnalogCount);
    EXPECT_EQ(0u, null.m_Analog[0].m_Time);
#endif
}

// A map with one keyboard binding, fed by hand through the device manager's devices.
class CActionMapTest : public CInputFixture
{
protected:
    void SetUp() override
    {
        CInputFixture::SetUp();
        m_Keyboard = m_Platform.AddKeyboard();
        m_Mouse = m_Platform.AddMouse();
        m_Platform.GetPad(0).m_Connected = true;
        CreateManager();
    }
    uint32_t m_Keyboard = 0;
    uint32_t m_Mouse = 0;
};

TEST_F(CActionMapTest, WindowsOfHeldTappedAndRepeatedKeys)
{
    CInputActionMap& map = Map();
    ASSERT_TRUE(map.Bind(5, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x39, 48));
    Step();
    m_Platform.SetKey(m_Keyboard, 0x39, true);
    SActionFrameWindow first = Step();
    EXPECT_TRUE(first.WasActionPressed(5));
    EXPECT_TRUE(first.IsActionDown(5));
    for (int frame = 0; frame < 2; ++frame)
    {
        SActionFrameWindow held = Step();
        EXPECT_TRUE(held.IsActionDown(5));
        EXPECT_FALSE(held.WasActionPressed(5)) << "pressed only in the window of the press";
    }
    EXPECT_EQ(2, map.GetEffector(5).m_DigitalCount) << "three held frames keep one down entry";
    EXPECT_TRUE(first.WasActionPressed(5)) << "an old window still holds its press";
    m_Platform.SetKey(m_Keyboard, 0x39, false);
    SActionFrameWindow release = Step();
    EXPECT_TRUE(release.WasActionReleased(5));
    EXPECT_FALSE(release.IsActionDown(5));
    EXPECT_NEAR(0.048f, release.GetLastHoldDuration(5), 1e-6f);
    EXPECT_NEAR(0.0f, release.GetTimeSinceRelease(5), 1e-6f);
    SActionFrameWindow later = Step(100);
    EXPECT_NEAR(0.1f, later.GetTimeSinceRelease(5), 1e-6f);
    EXPECT_EQ(0.0f, later.GetHeldTime(5));

    // Press and release inside one window of the context: both seen, not down at the end.
    const u32 before = m_Context.GetWindowEnd();
    m_Platform.SetKey(m_Keyboard, 0x39, true);
    m_Platform.AdvanceMs(5);
    m_Manager->Update(0.005f);
    m_Platform.SetKey(m_Keyboard, 0x39, false);
    SActionFrameWindow both = Step(5);
    EXPECT_EQ(before, both.m_Start);
    EXPECT_TRUE(both.WasActionPressed(5));
    EXPECT_TRUE(both.WasActionReleased(5));
    EXPECT_FALSE(both.IsActionDown(5));
}

TEST_F(CActionMapTest, ValuesOfMouseAxesPadSticksAndTheNewestDevice)
{
    CInputActionMap& map = Map();
    ASSERT_TRUE(map.Bind(3, E_DEVICE_MOUSE, 0, E_KIND_AXIS_POSITIVE, 0, 104));
    ASSERT_TRUE(map.Bind(4, E_DEVICE_MOUSE, 0, E_KIND_AXIS_NEGATIVE, 0, 103));
    ASSERT_TRUE(map.Bind(7, E_DEVICE_GAMEPAD, 0, E_KIND_AXIS_POSITIVE, 0, 129));
    ASSERT_TRUE(map.Bind(8, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x1E, 0));
    ASSERT_TRUE(map.Bind(8, E_DEVICE_GAMEPAD, 0, E_KIND_BUTTON, 0, 115));
    m_Platform.AdvanceMs(2000); // the pad's first read
    Step();

    // Two mouse updates inside one window: the axis sums them; the pad stick gives its newest value.
    const u32 start = m_Context.GetWindowEnd();
    m_Platform.MoveMouse(m_Mouse, 64, 0, 0);
    m_Platform.GetPad(0).m_State.m_LeftX = 16384;
    m_Platform.AdvanceMs(8);
    m_Manager->Update(0.008f);
    m_Platform.MoveMouse(m_Mouse, 32, 0, 0);
    m_Platform.GetPad(0).m_State.m_LeftX = 32767;
    SActionFrameWindow window = Step(8);
    EXPECT_EQ(start, window.m_Start);
    EXPECT_FLOAT_EQ(0.75f, window.GetActionValue(3));
    EXPECT_EQ(0.0f, window.GetActionValue(4)) << "the other direction reads nothing";
    EXPECT_NEAR(1.0f, window.GetActionValue(7), 1e-3f);
    EXPECT_NEAR(1.0f, window.GetActionValueOfDeviceType(7, E_DEVICE_GAMEPAD), 1e-3f);
    EXPECT_EQ(0.0f, window.GetActionValueOfDeviceType(7, E_DEVICE_KEYBOARD));
    EXPECT_EQ(0.0f, window.GetActionValueOfDeviceType(300, E_DEVICE_GAMEPAD)) << "past the map's size";

    // Keyboard and pad on one action: the newest positive value wins.
    m_Platform.SetKey(m_Keyboard, 0x1E, true);
    EXPECT_EQ(1.0f, Step().GetActionValue(8));
    EXPECT_EQ(MakeDeviceId(E_DEVICE_KEYBOARD, 0), map.GetEffector(8).m_DeviceId);
    m_Platform.SetKey(m_Keyboard, 0x1E, false);
    m_Platform.GetPad(0).m_State.m_Buttons = 0x1000;
    Step();
    EXPECT_EQ(MakeDeviceId(E_DEVICE_GAMEPAD, 0), map.GetEffector(8).m_DeviceId);

    // A blocked device answers nothing even though the keyboard also has a value.
    map.SetDeviceBlocked(E_DEVICE_GAMEPAD, 0, false);
    SActionFrameWindow blocked = Step();
    EXPECT_FALSE(blocked.IsActionDown(8));
    EXPECT_EQ(0.0f, blocked.GetActionValue(8));
    map.SetDeviceBlocked(E_DEVICE_GAMEPAD, 0, true);
    EXPECT_TRUE(Step().IsActionDown(8));
}

TEST_F(CActionMapTest, BlockersUnblockableActionsAndIgnoreFlag)
{
    CInputActionMap& map = Map(5);
    ASSERT_TRUE(map.Bind(1, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x1E, 0));
    ASSERT_TRUE(map.Bind(2, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x1E, 0));
    m_Platform.SetKey(m_Keyboard, 0x1E, true);
    SActionFrameWindow window = Step(16, 5);
    ASSERT_TRUE(window.IsActionDown(1));

    map.SetBlocker(7, false);
    map.AddUnblockableAction(2);
    EXPECT_FALSE(window.IsActionDown(1));
    EXPECT_FALSE(window.WasActionPressed(1));
    EXPECT_EQ(0.0f, window.GetActionValue(1));
    EXPECT_EQ(0.0f, window.GetHeldTime(1)) << "timing queries see the null effector";
    EXPECT_TRUE(window.IsActionDown(2)) << "unblockable";
    map.SetIgnoreBlockers(true);
    EXPECT_TRUE(window.IsActionDown(1));
    map.SetIgnoreBlockers(false);
    map.RemoveUnblockableAction(2);
    EXPECT_FALSE(window.IsActionDown(2));
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        map.SetBlocker(32, true);
        EXPECT_TRUE(recorder.Saw("blocker < MAX_BLOCKER_COUNT"));
    }
#endif
    EXPECT_TRUE(map.IsBlockerSet(7)) << "blocker 32 changed nothing";
    map.SetBlocker(7, true);
    EXPECT_TRUE(map.IsInputAllowed());
    EXPECT_TRUE(window.IsActionDown(1));

    SActionFrameWindow no_map;
    EXPECT_FALSE(no_map.IsActionDown(1));
    EXPECT_EQ(0.0f, no_map.GetActionValue(1));
}

TEST_F(CActionMapTest, AbsentDeviceBlocksTheMapAndKeepsItsKeyCode)
{
    // Slot 5: the input context leaves its blocker 0 alone.
    CInputActionMap& map = Map(5);
    ASSERT_TRUE(map.Bind(7, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x20, 3));
    ASSERT_TRUE(map.Bind(2, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x21, 9));
    ASSERT_TRUE(map.Bind(7, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x22, 1));
    ASSERT_TRUE(map.Bind(9, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x23, -1));
    ASSERT_TRUE(map.Bind(10, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x24, 1));
    std::vector<std::pair<i32, i32>> pairs;
    map.GetActionKeyPairs(pairs);
    const std::vector<std::pair<i32, i32>> expected = {{2, 9}, {7, 1}, {7, 3}, {9, 255}, {10, 1}};
    EXPECT_EQ(expected, pairs);
    std::vector<i32> actions;
    map.GetActionsBoundToKey(actions, 1);
    EXPECT_EQ((std::vector<i32>{7, 10}), actions);
    EXPECT_EQ(255, map.GetBindingKeyCode(9, E_DEVICE_KEYBOARD)) << "a record keeps 8 bits";
    EXPECT_EQ(-1, map.GetBindingKeyCode(400, E_DEVICE_KEYBOARD));

    EXPECT_FALSE(map.IsBlocked());
    EXPECT_FALSE(map.Bind(11, E_DEVICE_JOYSTICK, 0, E_KIND_BUTTON, 0, 300));
    EXPECT_TRUE(map.IsBlocked()) << "an absent device blocks the map";
    EXPECT_EQ(300, map.GetBindingKeyCode(11, E_DEVICE_JOYSTICK)) << "the fallback keeps all its bits";
    map.GetActionsBoundToKey(actions, 300);
    EXPECT_TRUE(actions.empty());
    Step();
    EXPECT_TRUE(map.IsBlocked()) << "blocked until blocker 0 is cleared";
    m_Manager->InitActionMap(5, 265, 0);
    EXPECT_FALSE(map.IsBlocked());
    EXPECT_FALSE(map.Bind(265, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x20, 3)) << "past the map's size";

    map.Unbind(7, E_DEVICE_KEYBOARD);
    EXPECT_EQ(3u, map.GetBindingCount());
    EXPECT_EQ(3u, m_Manager->GetDevice(E_DEVICE_KEYBOARD, 0, 0)->GetBindingCount());
    map.ClearBindings();
    EXPECT_EQ(0u, m_Manager->GetDevice(E_DEVICE_KEYBOARD, 0, 0)->GetBindingCount());
}

TEST_F(CActionMapTest, BindingNamesAndSizeAsserts)
{
    m_Platform.GetDevice(m_Keyboard).m_KeyNames.push_back({0x1E, "A key"});
    CInputActionMap& map = Map();
    ASSERT_TRUE(map.Bind(1, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x1E, 0));
    ASSERT_TRUE(map.Bind(2, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 0x30, 1));
    ASSERT_TRUE(map.Bind(3, E_DEVICE_GAMEPAD, 0, E_KIND_BUTTON, 0, 115));
    EXPECT_STREQ("A key", map.GetBindingName(1, E_DEVICE_KEYBOARD));
    EXPECT_STREQ("B", map.GetBindingName(2, E_DEVICE_KEYBOARD)) << "the display name when the key has none";
    EXPECT_STREQ("", map.GetBindingName(3, E_DEVICE_GAMEPAD));
    EXPECT_EQ(nullptr, map.GetBindingName(3, E_DEVICE_KEYBOARD));
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    CInputActionMap big;
    big.Init(266, 0);
    EXPECT_TRUE(recorder.Saw("size<INPUT_MAP_MAX_ACTION"));
#endif
}
} // namespace
