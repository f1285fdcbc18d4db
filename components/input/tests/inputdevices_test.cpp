// Tests of the devices: keyboard, mouse, the XInput-style pad, the DualShock 4 and the joystick, each
// read through the scripted platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "components/input/gamepad.h"
#include "components/input/gamepaddualshock4.h"
#include "components/input/joystick.h"
#include "components/input/keyboardmouse.h"
#include "components/input/keycodes.h"
#include "components/input/tests/inputtestfixture.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapture.h"

namespace
{
using namespace Input;
using InputPlatform::SJoyState;

class CDeviceTest : public CInputFixture
{
};

// Keyboard and mouse ---------------------------------------------------------------------------------------

TEST_F(CDeviceTest, KeyboardAltHidesReturnAndTabAndLostInputReacquires)
{
    const uint32_t index = m_Platform.AddKeyboard();
    CreateManager();
    auto& keyboard = static_cast<CKeyboard&>(*m_Manager->GetDevice(E_DEVICE_KEYBOARD, 0, 0));
    auto down = [&](u32 scan) {
        f32 value = 0.0f;
        return keyboard.GetControlValue(keyboard.MakeControlDescriptor(E_KIND_BUTTON, scan), value);
    };
    m_Platform.SetKey(index, 0x1C, true);
    m_Platform.SetKey(index, 0x0F, true);
    m_Platform.SetKey(index, 0x30, true);
    keyboard.Update(true, true);
    EXPECT_TRUE(down(0x1C));
    EXPECT_EQ(0x0F, keyboard.GetLastPressedKey()) << "the lowest scan code";
    EXPECT_EQ(65, keyboard.GetPressedControl().m_KeyCode);
    for (u32 alt : {0x38u, 0xB8u})
    {
        SCOPED_TRACE(alt);
        m_Platform.SetKey(index, alt, true);
        keyboard.Update(true, true);
        EXPECT_FALSE(down(0x1C));
        EXPECT_FALSE(down(0x0F));
        EXPECT_TRUE(down(0x30));
        m_Platform.SetKey(index, alt, false);
    }
    keyboard.Update(true, false);
    EXPECT_FALSE(down(0x30)) << "no focus, no keys";
    EXPECT_EQ(0x30, keyboard.GetLastPressedKey()) << "kept without focus";
    f32 value = 0.0f;
    EXPECT_FALSE(keyboard.GetControlValue(SInputControlInfo::Make(E_DEVICE_KEYBOARD, 0, 0, 0x300), value));

    m_Platform.QueueResult(index, InputPlatform::E_CALL_READ, InputPlatform::E_INPUT_LOST);
    keyboard.Update(true, true);
    EXPECT_TRUE(keyboard.IsLost());
    EXPECT_FALSE(down(0x30)) << "a lost read clears the keys";
    EXPECT_EQ("Acquire", m_Platform.GetDevice(index).m_Calls.back());
    keyboard.Update(true, true);
    EXPECT_TRUE(down(0x30));
    EXPECT_EQ(nullptr, strstr(m_Platform.GetDevice(index).m_Calls[0].c_str(), "Exclusive"));
}

TEST_F(CDeviceTest, MouseAxesFocusCursorAndWheel)
{
    const uint32_t index = m_Platform.AddMouse();
    CreateManager();
    auto& mouse = static_cast<CMouse&>(*m_Manager->GetDevice(E_DEVICE_MOUSE, 0, 0));
    mouse.Update(true, true);
    m_Platform.MoveMouse(index, 64, 15, 120);
    mouse.Update(true, true);
    f32 value = -1.0f;
    EXPECT_TRUE(mouse.GetControlValue(mouse.MakeControlDescriptor(E_KIND_AXIS_POSITIVE, 0), value));
    EXPECT_FLOAT_EQ(0.5f, value);
    EXPECT_FALSE(mouse.GetControlValue(mouse.MakeControlDescriptor(E_KIND_AXIS_NEGATIVE, 0), value));
    EXPECT_EQ(0.0f, value);
    EXPECT_EQ(E_KEY_MOUSE_RIGHT, mouse.GetPressedControl().m_KeyCode);

    // Bounds (10, 100, 20, 200): y 15 becomes 20.
    mouse.m_CursorX = 0;
    mouse.m_CursorY = 0;
    mouse.m_MinX = 10;
    mouse.m_MaxX = 100;
    mouse.m_MinY = 20;
    mouse.m_MaxY = 200;
    m_Platform.MoveMouse(index, 500, 15, 120);
    mouse.Update(true, true);
    EXPECT_EQ(100, mouse.m_CursorX);
    EXPECT_EQ(20, mouse.m_CursorY);
    EXPECT_EQ(240, mouse.m_WheelTotal) << "the wheel total keeps growing";

    // A button held across a focus loss keeps its state; the first update with focus again moves nothing.
    m_Platform.SetMouseButton(index, 2, true);
    mouse.Update(true, true);
    EXPECT_EQ(110, mouse.GetPressedControl().m_KeyCode);
    mouse.Update(true, false);
    EXPECT_TRUE(mouse.GetControlValue(mouse.MakeControlDescriptor(E_KIND_BUTTON, 1), value));
    m_Platform.MoveMouse(index, 40, 40, 0);
    mouse.Update(true, true);
    EXPECT_EQ(0, mouse.GetState().m_X);
    EXPECT_EQ(100, mouse.m_CursorX);
    m_Platform.MoveMouse(index, -30, 0, 0);
    mouse.Update(true, true);
    EXPECT_EQ(70, mouse.m_CursorX);

    m_Platform.QueueResult(index, InputPlatform::E_CALL_POLL, InputPlatform::E_INPUT_LOST);
    mouse.Update(true, true);
    EXPECT_TRUE(mouse.IsLost());
    m_Platform.QueueResult(index, InputPlatform::E_CALL_READ, InputPlatform::E_INPUT_NOT_ACQUIRED);
    m_Platform.MoveMouse(index, 8, 0, 0);
    mouse.Update(true, true);
    EXPECT_EQ(8, mouse.GetState().m_X) << "read again after acquiring";
}

// XInput-style pad -----------------------------------------------------------------------------------------

class CGamepadTest : public CInputFixture
{
protected:
    void SetUp() override
    {
        CInputFixture::SetUp();
        m_Pad = std::make_unique<CGamepad>(&m_Platform);
        m_Pad->Initialize(nullptr);
    }
    f32 Value(u8 key_code, u32 kind = E_KIND_AXIS_POSITIVE, bool* active = nullptr)
    {
        SInputControlInfo record = m_Pad->MakeControlDescriptor(kind, kind == E_KIND_ANALOG_BUTTON ? 6 : 0);
        record.m_KeyCode = key_code;
        f32 value = 0.0f;
        const bool on = m_Pad->GetControlValue(record, value);
        if (active)
            *active = on;
        return value;
    }
    std::unique_ptr<CGamepad> m_Pad;
};

TEST_F(CGamepadTest, FirstReadTwoSecondsAfterCreation)
{
    InputPlatform::SScriptedPad& pad = m_Platform.GetPad(0);
    pad.m_Connected = true;
    m_Platform.AdvanceMs(1999);
    m_Pad->Update(true, false);
    EXPECT_EQ(0u, pad.m_GetStateCalls);
    m_Platform.AdvanceMs(1);
    m_Pad->Update(true, false);
    EXPECT_EQ(1u, pad.m_GetStateCalls);
    EXPECT_TRUE(m_Pad->GetRecord()->m_JustConnected);
    m_Pad->Update(true, false);
    EXPECT_EQ(2u, pad.m_GetStateCalls) << "connected pads are read every frame";
    EXPECT_FALSE(m_Pad->GetRecord()->m_JustConnected);

    pad.m_Connected = false;
    m_Pad->Update(true, false);
    EXPECT_TRUE(m_Pad->GetRecord()->m_JustDisconnected);
    m_Pad->Update(true, false);
    EXPECT_EQ(3u, pad.m_GetStateCalls) << "a lost pad waits two seconds again";
}

TEST_F(CGamepadTest, SticksTriggersButtonsAndPressedControl)
{
    InputPlatform::SScriptedPad& pad = m_Platform.GetPad(0);
    pad.m_Connected = true;
    m_Platform.AdvanceMs(2000);
    struct SCase
    {
        i16 m_X;
        i16 m_Y;
        f32 m_OutX;
        f32 m_OutY;
        const char* m_pWhy;
    };
    const SCase sticks[] = {
        {16384, 0, 0.3425f, 0.0f, "half right"},
        {32767, 0, 1.0f, 0.0f, "full right"},
        {-32768, 0, -1.0f, 0.0f, "full left, clamped before the dead zone"},
        {0, 7000, 0.0f, 0.0f, "inside the dead zone"},
    };
    for (const SCase& c : sticks)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetInputIdleTime(3.0f);
        pad.m_State.m_LeftX = c.m_X;
        pad.m_State.m_LeftY = c.m_Y;
        m_Pad->Update(true, false);
        EXPECT_NEAR(c.m_OutX, m_Pad->m_LeftX, 2e-3f);
        EXPECT_NEAR(c.m_OutY, m_Pad->m_LeftY, 2e-3f);
        EXPECT_EQ(c.m_OutX == 0.0f ? 3.0f : 0.0f, GetInputIdleTime()) << "activity resets the idle time";
    }
    pad.m_State.m_LeftX = -32768;
    pad.m_State.m_LeftY = 0;
    m_Pad->Update(true, false);
    bool active = false;
    EXPECT_NEAR(1.0f, Value(E_KEY_PAD_LEFT_STICK_LEFT, E_KIND_AXIS_NEGATIVE, &active), 2e-3f);
    EXPECT_TRUE(active);
    EXPECT_NEAR(-1.0f, Value(E_KEY_PAD_LEFT_STICK_RIGHT, E_KIND_AXIS_POSITIVE, &active), 2e-3f);
    EXPECT_FALSE(active) << "a negative value answers false and keeps its value";
    EXPECT_EQ(E_KEY_PAD_LEFT_STICK_LEFT, m_Pad->GetPressedControl().m_KeyCode);
    pad.m_State.m_LeftX = 0;

    pad.m_State.m_LeftTrigger = 30;
    m_Pad->Update(true, false);
    Value(E_KEY_PAD_LEFT_TRIGGER, E_KIND_ANALOG_BUTTON, &active);
    EXPECT_FALSE(active) << "a trigger at 30 reads up";
    pad.m_State.m_LeftTrigger = 255;
    pad.m_State.m_RightTrigger = 255;
    m_Pad->Update(true, false);
    EXPECT_FLOAT_EQ(1.0f, Value(E_KEY_PAD_LEFT_TRIGGER, E_KIND_ANALOG_BUTTON));
    EXPECT_EQ(E_KEY_PAD_LEFT_TRIGGER, m_Pad->GetPressedControl().m_KeyCode) << "both triggers";
    EXPECT_EQ(0u, m_Pad->GetPressedControl().GetCode());
    pad.m_State.m_LeftTrigger = 0;
    m_Pad->Update(true, false);
    EXPECT_EQ(E_KEY_PAD_RIGHT_TRIGGER, m_Pad->GetPressedControl().m_KeyCode) << "the right alone";
    pad.m_State.m_RightTrigger = 0;
    pad.m_State.m_Buttons = E_PAD_A | E_PAD_DPAD_LEFT;
    m_Pad->Update(true, false);
    EXPECT_EQ(E_KEY_PAD_DPAD_LEFT, m_Pad->GetPressedControl().m_KeyCode) << "the d-pad comes first";
    EXPECT_EQ(1.0f, Value(E_KEY_PAD_A, E_KIND_BUTTON));
    EXPECT_EQ(0.0f, Value(E_KEY_PAD_B, E_KIND_BUTTON));
    pad.m_State.m_Buttons = 0;
    m_Pad->Update(true, false);
    EXPECT_EQ(NO_CONTROL, m_Pad->GetPressedControl().GetCode());

    // Descriptors by kind and code.
    EXPECT_EQ(0x810u, m_Pad->MakeControlDescriptor(E_KIND_BUTTON, 0).GetCode());
    EXPECT_EQ(0x800u, m_Pad->MakeControlDescriptor(E_KIND_BUTTON, 5).GetCode());
    EXPECT_EQ(0x002u, m_Pad->MakeControlDescriptor(E_KIND_ANALOG_BUTTON, 7).GetCode());
    EXPECT_EQ(NO_CONTROL, m_Pad->MakeControlDescriptor(E_KIND_ANALOG_BUTTON, 5).GetCode());
    EXPECT_EQ(0x016u, m_Pad->MakeControlDescriptor(E_KIND_AXIS_NEGATIVE, 3).GetCode());
    EXPECT_EQ(0x808u, m_Pad->MakeControlDescriptor(E_KIND_POV_RIGHT, 9).GetCode());
    EXPECT_EQ(NO_CONTROL, m_Pad->MakeControlDescriptor(9, 0).GetCode());
}

TEST_F(CGamepadTest, MotorsAndDisconnectedPad)
{
    InputPlatform::SScriptedPad& pad = m_Platform.GetPad(0);
    pad.m_State.m_Buttons = E_PAD_A;
    m_Platform.AdvanceMs(2000);
    m_Pad->Update(true, false);
    EXPECT_EQ(0.0f, Value(E_KEY_PAD_A, E_KIND_BUTTON)) << "a disconnected pad reads nothing";
    m_Pad->SetMotor(0, 1.0f);
    EXPECT_EQ(0u, pad.m_SetStateCalls) << "and drives no motor";

    pad.m_Connected = true;
    m_Platform.AdvanceMs(2000);
    m_Pad->Update(true, false);
    m_Pad->SetMotor(0, 0.5f);
    m_Pad->SetMotor(1, 7.0f);
    EXPECT_EQ(32767, pad.m_Vibration.m_Left);
    EXPECT_EQ(65535, pad.m_Vibration.m_Right) << "held to the motor's range";
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    m_Pad->SetMotor(2, 0.1f);
    EXPECT_TRUE(recorder.Saw("Unsupported motor!"));
    EXPECT_EQ(32767, pad.m_Vibration.m_Left);
#endif
    m_Pad->Update(false, false);
    EXPECT_EQ(0.0f, Value(E_KEY_PAD_A, E_KIND_BUTTON)) << "disabled clears the state";
}

// DualShock 4 -----------------------------------------------------------------------------------------------

class CDualshock4Test : public CInputFixture
{
protected:
    void SetUp() override
    {
        CInputFixture::SetUp();
        m_Index = m_Platform.AddGamepad("Wireless Controller", InputPlatform::DUALSHOCK4_PRODUCT);
        m_Platform.m_VendorConnected = true;
    }
    CGamepadDualshock4& Pad()
    {
        if (!m_Manager)
            CreateManager();
        return static_cast<CGamepadDualshock4&>(*m_Manager->GetDevice(E_DEVICE_GAMEPAD, 0, 0));
    }
    SJoyState& Joy() { return m_Platform.GetDevice(m_Index).m_Joy; }
    bool Read(u8 key_code, f32& value)
    {
        SInputControlInfo record = Pad().MakeControlDescriptor(E_KIND_BUTTON, 0);
        record.m_KeyCode = key_code;
        value = 0.0f;
        return Pad().GetControlValue(record, value);
    }
    uint32_t m_Index = 0;
};

TEST_F(CDualshock4Test, HatTriggersAndUnnamedPressedControl)
{
    Joy().m_X = Joy().m_Y = Joy().m_Z = Joy().m_Rz = 0x8000;
    Joy().m_Pov[0] = 4500;
    Pad().Update(true, false);
    f32 value = 0.0f;
    for (EKeyCode key : {E_KEY_PAD_DPAD_UP, E_KEY_PAD_DPAD_DOWN, E_KEY_PAD_DPAD_LEFT, E_KEY_PAD_DPAD_RIGHT})
    {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Read(key, value)) << "a diagonal is none of the four";
    }
    Joy().m_Pov[0] = 9000;
    Joy().m_Rx = 65535;
    Joy().m_Buttons[9] = 0x80;
    Pad().Update(true, false);
    EXPECT_TRUE(Read(E_KEY_PAD_DPAD_RIGHT, value));
    EXPECT_TRUE(Read(E_KEY_PAD_LEFT_TRIGGER, value));
    EXPECT_FLOAT_EQ(65535.0f / 65536.0f, value);
    EXPECT_TRUE(Read(E_KEY_PAD_START, value)) << "options";
    const SInputControlInfo pressed = Pad().GetPressedControl();
    EXPECT_EQ(0u, pressed.GetCode());
    EXPECT_EQ(255, pressed.m_KeyCode) << "the pad never names its control";
    EXPECT_EQ(0, pressed.m_Action);

    Joy().m_X = 0xFFFF;
    Pad().Update(true, false);
    EXPECT_TRUE(Read(E_KEY_PAD_LEFT_STICK_RIGHT, value));
    EXPECT_NEAR(1.0f, value, 2e-3f);

    m_Platform.QueueResult(m_Index, InputPlatform::E_CALL_READ, InputPlatform::E_INPUT_FAIL);
    Pad().Update(true, false);
    EXPECT_FALSE(Read(E_KEY_PAD_START, value)) << "a failed read clears the state";
    EXPECT_EQ(NO_CONTROL, Pad().GetPressedControl().GetCode());
}

TEST_F(CDualshock4Test, MotorsNeedTheVendorLibrary)
{
    Pad().Update(true, false);
    Pad().SetMotor(0, 1.0f);
    Pad().SetMotor(1, 0.5f);
    EXPECT_EQ(255, m_Platform.m_VendorLarge);
    EXPECT_EQ(127, m_Platform.m_VendorSmall);
    DestroyManager();
    EXPECT_EQ("VendorPadClose 7", m_Platform.m_Calls.back());

    CLogCapture log;
    m_Platform.m_VendorInitResult = -1;
    m_Platform.m_VendorVibrationCalls = 0;
    Pad().Update(true, false);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("failed to init scepad"));
#endif
    Pad().SetMotor(0, 1.0f);
    EXPECT_EQ(0u, m_Platform.m_VendorVibrationCalls) << "never connected";
}

// Joystick ---------------------------------------------------------------------------------------------------

TEST_F(CDeviceTest, JoystickAxesHatsButtonsAndTheSpaceMouse)
{
    const uint32_t stick = m_Platform.AddJoystick("Stick", "Flight Stick", 3, 4, 1);
    const uint32_t space = m_Platform.AddJoystick("3D", SPACE_MOUSE_PRODUCT, 6, 2, 0);
    CreateManager();
    int window = 0;
    auto& joystick = static_cast<CJoystick&>(*m_Manager->GetDevice(E_DEVICE_JOYSTICK, 0, 0));
    EXPECT_FALSE(joystick.IsSpaceMouse());
    EXPECT_TRUE(static_cast<CJoystick&>(*m_Manager->GetDevice(E_DEVICE_JOYSTICK, 1, 0)).IsSpaceMouse());
    auto has_call = [&](uint32_t device, const char* call) {
        for (const std::string& made : m_Platform.GetDevice(device).m_Calls)
            if (made == call)
                return true;
        return false;
    };
    EXPECT_TRUE(has_call(stick, "SetProperty 1 ffffffff 1 0")) << "relative axes";
    EXPECT_TRUE(has_call(space, "SetProperty 1 ffffffff 0 0")) << "absolute axes";
    EXPECT_TRUE(has_call(stick, "SetProperty 4 8 -512 512")) << "the range of the third axis";
    joystick.Initialize(&window);
    EXPECT_TRUE(has_call(stick, "SetCooperativeLevel a")) << "shared, in the background";

    // Sorted controls: buttons 48.., axes 0, 4, 8, the hat 32.
    ASSERT_EQ(8u, joystick.GetControls().size());
    EXPECT_EQ(48, joystick.GetControls()[0].m_Code);
    EXPECT_EQ(0, joystick.GetControls()[4].m_Code);
    EXPECT_EQ(32, joystick.GetControls()[7].m_Code);

    SJoyState& state = m_Platform.GetDevice(stick).m_Joy;
    state.m_X = 256;
    state.m_Pov[0] = 4500;
    state.m_Buttons[2] = 0x80;
    joystick.Update(false, false);
    f32 value = 0.0f;
    EXPECT_TRUE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_AXIS_POSITIVE, 0), value));
    EXPECT_NEAR(0.49995f, value, 1e-5f);
    EXPECT_FALSE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_AXIS_NEGATIVE, 0), value));
    EXPECT_TRUE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_POV_UP, 0), value));
    EXPECT_TRUE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_POV_RIGHT, 0), value));
    EXPECT_FALSE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_POV_LEFT, 0), value));
    EXPECT_TRUE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_BUTTON, 2), value));
    EXPECT_FALSE(joystick.GetControlValue(joystick.MakeControlDescriptor(E_KIND_BUTTON, 1), value));
    EXPECT_EQ(NO_CONTROL, joystick.MakeControlDescriptor(E_KIND_BUTTON, 9).GetCode()) << "no tenth button";
    EXPECT_EQ(NO_CONTROL, joystick.GetPressedControl().GetCode()) << "a joystick reports no pressed control";
}
} // namespace
