// The DualShock 4 pad: joystick-state reads through its port, connection and motors through the vendor
// pad library.
#include "components/input/gamepaddualshock4.h"

#include <algorithm>
#include <cmath>

#include "components/input/gamepad.h"
#include "components/input/keycodes.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace Input
{
namespace
{
using namespace InputPlatform;

// Button bytes of the pad's joystick state.
enum EDualshock4Button : u32
{
    E_DS4_SQUARE = 0,
    E_DS4_CROSS = 1,
    E_DS4_CIRCLE = 2,
    E_DS4_TRIANGLE = 3,
    E_DS4_L1 = 4,
    E_DS4_R1 = 5,
    E_DS4_OPTIONS = 9,
    E_DS4_L3 = 10,
    E_DS4_R3 = 11,
    E_DS4_TOUCH_PAD = 13,
};

f32 StickAxis(i32 centred)
{
    return f32(std::clamp(centred, -0x8000, 0x7FFF)) / 32768.0f;
}
} // namespace

CGamepadDualshock4::~CGamepadDualshock4()
{
    if (m_Record && m_Platform)
        m_Platform->VendorPadClose(m_Record->m_Handle);
}

void CGamepadDualshock4::ClearRecord()
{
    m_Record->m_PadData = SVendorPadData();
    m_Record->m_Large = m_Record->m_Small = 0;
    m_Record->m_Joy = SJoyState();
    m_Record->m_LeftX = m_Record->m_LeftY = m_Record->m_RightX = m_Record->m_RightY = 0.0f;
    m_Record->m_StateValid = 0;
    m_Controls = SPadControls();
}

void CGamepadDualshock4::Initialize(void*)
{
    if (!m_Record)
        m_Record = std::make_unique<SPadRecord>();
    if (m_Platform)
    {
        if (m_Platform->VendorPadInit() != 0)
            VD_LOG(E_LOG_ERROR, "INPUT", "failed to init scepad");
        else
            m_Record->m_Handle = m_Platform->VendorPadOpen(1, 0, 0);
    }
    if (m_Port)
    {
        m_Port->SetDataFormat(E_FORMAT_JOYSTICK);
        m_Port->Acquire();
    }
    ClearRecord();
}

void CGamepadDualshock4::Update(bool enabled, bool)
{
    if (!m_Record)
        return;
    if (!enabled)
    {
        ClearRecord();
        return;
    }
    u32 hr = E_INPUT_FAIL;
    if (m_Port)
    {
        const u32 poll = m_Port->Poll();
        if (poll == E_INPUT_LOST)
            MarkLost();
        else if (poll == E_INPUT_NOT_ACQUIRED)
        {
            m_Port->Unacquire();
            m_Port->Acquire();
        }
        else if (poll == E_INPUT_NOT_READY)
            ClearRecord();
        hr = m_Port->GetDeviceState(sizeof(SJoyState), &m_Record->m_Joy);
        if (hr == E_INPUT_NOT_ACQUIRED)
        {
            m_Port->Unacquire();
            m_Port->Acquire();
            hr = m_Port->GetDeviceState(sizeof(SJoyState), &m_Record->m_Joy);
        }
    }
    if (!InputSucceeded(hr))
        ClearRecord();
    else
    {
        const SJoyState& joy = m_Record->m_Joy;
        RadialDeadZone(StickAxis(joy.m_X - 0x8000), StickAxis(0x8000 - joy.m_Y), DUALSHOCK4_DEAD_ZONE,
                       m_Record->m_LeftX, m_Record->m_LeftY);
        RadialDeadZone(StickAxis(joy.m_Z - 0x8000), StickAxis(0x8000 - joy.m_Rz), DUALSHOCK4_DEAD_ZONE,
                       m_Record->m_RightX, m_Record->m_RightY);
        m_Record->m_StateValid = 1;
        FillControls();
    }
    const bool read = m_Platform && m_Platform->VendorPadReadState(m_Record->m_Handle, m_Record->m_PadData) == 0;
    m_Record->m_Connected = read && m_Record->m_PadData.m_Bytes[VENDOR_PAD_CONNECTED_BYTE] != 0 ? 1 : 0;
}

SInputControlInfo CGamepadDualshock4::MakeControlDescriptor(u32 kind, u32 code)
{
    SInputControlInfo info = SInputControlInfo::Make(E_DEVICE_GAMEPAD, GetIndex(), kind, NO_CONTROL);
    info.m_KeyCode = E_KEY_NONE;
    if (kind == E_KIND_BUTTON)
    {
        u32 control = 0x000;
        switch (code)
        {
        case 0: control = 0x008; break;
        case 8: control = 0x400; break;
        case 9: control = 0x800; break;
        case 10: control = 0x002; break;
        case 11: control = 0x004; break;
        default: break;
        }
        info.SetCode(control);
        info.m_KeyCode = u8(code);
    }
    else if (kind == E_KIND_ANALOG_BUTTON)
    {
        if (code == 6 || code == 7)
            info.SetCode(code == 6 ? 0x100 : 0x200);
    }
    else if (kind == E_KIND_AXIS_NEGATIVE || kind == E_KIND_AXIS_POSITIVE)
    {
        static const u32 CODES[4] = {0x008, 0x004, 0x032, 0x016};
        if (code < 4)
            info.SetCode(CODES[code]);
    }
    else if (kind >= E_KIND_POV_UP && kind <= E_KIND_POV_RIGHT)
    {
        static const u32 CODES[4] = {0x010, 0x040, 0x080, 0x020};
        info.SetCode(CODES[kind - E_KIND_POV_UP]);
    }
    return info;
}

bool CGamepadDualshock4::GetControlValue(const SInputControlInfo& descriptor, f32& value)
{
    if (!m_Record || !m_Record->m_StateValid || descriptor.GetCode() == NO_CONTROL)
        return false;
    return PadControlValue(m_Controls, descriptor, value);
}

void CGamepadDualshock4::FillControls()
{
    const SJoyState& joy = m_Record->m_Joy;
    // The pad's controls in the common pad layout; the d-pad only at the four straight angles.
    static const std::pair<u32, u16> BUTTONS[] = {
        {E_DS4_CROSS, E_PAD_A},         {E_DS4_CIRCLE, E_PAD_B},          {E_DS4_SQUARE, E_PAD_X},
        {E_DS4_TRIANGLE, E_PAD_Y},      {E_DS4_R1, E_PAD_RIGHT_SHOULDER}, {E_DS4_L1, E_PAD_LEFT_SHOULDER},
        {E_DS4_L3, E_PAD_LEFT_THUMB},   {E_DS4_R3, E_PAD_RIGHT_THUMB},    {E_DS4_OPTIONS, E_PAD_START},
        {E_DS4_TOUCH_PAD, E_PAD_BACK}};
    static const std::pair<u32, u16> HAT[] = {
        {0, E_PAD_DPAD_UP}, {18000, E_PAD_DPAD_DOWN}, {27000, E_PAD_DPAD_LEFT}, {9000, E_PAD_DPAD_RIGHT}};
    SPadControls& pad = m_Controls;
    pad.m_Buttons = 0;
    for (const auto& entry : BUTTONS)
        if (joy.m_Buttons[entry.first] != 0)
            pad.m_Buttons = u16(pad.m_Buttons | entry.second);
    for (const auto& entry : HAT)
        if (joy.m_Pov[0] == entry.first)
            pad.m_Buttons = u16(pad.m_Buttons | entry.second);
    pad.m_LeftTrigger = f32(joy.m_Rx) / 65536.0f;
    pad.m_RightTrigger = f32(joy.m_Ry) / 65536.0f;
    pad.m_LeftX = m_Record->m_LeftX;
    pad.m_LeftY = m_Record->m_LeftY;
    pad.m_RightX = m_Record->m_RightX;
    pad.m_RightY = m_Record->m_RightY;
}

SInputControlInfo CGamepadDualshock4::GetPressedControl()
{
    // The pad reports that something is pressed but never names the control (key code 255).
    SInputControlInfo info = SInputControlInfo::Make(E_DEVICE_GAMEPAD, GetIndex(), E_KIND_BUTTON, NO_CONTROL);
    info.m_Action = 0;
    info.m_KeyCode = E_KEY_NONE;
    if (!m_Record || !m_Record->m_StateValid)
        return info;
    const SPadRecord& r = *m_Record;
    const SJoyState& joy = r.m_Joy;
    bool active = r.m_LeftX * r.m_LeftX + r.m_LeftY * r.m_LeftY + r.m_RightX * r.m_RightX + r.m_RightY * r.m_RightY >
                      0.0f ||
                  joy.m_Pov[0] != 0xFFFFFFFFu || joy.m_Rx != 0 || joy.m_Ry != 0;
    for (u32 index : {E_DS4_CROSS, E_DS4_CIRCLE, E_DS4_SQUARE, E_DS4_TRIANGLE, E_DS4_TOUCH_PAD, E_DS4_OPTIONS,
                      E_DS4_L3, E_DS4_R3, E_DS4_L1, E_DS4_R1})
        active = active || joy.m_Buttons[index] != 0;
    if (active)
        info.SetCode(0);
    return info;
}

void CGamepadDualshock4::SetMotor(u32 motor, f32 strength)
{
    if (!m_Record || !m_Record->m_Connected)
        return;
    const f32 held = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
    const u8 value = u8(held * 255.0f);
    VD_ASSERT_TEXT(motor <= 1, "Unsupported motor!");
    if (motor == 0)
        m_Record->m_Large = value;
    else if (motor == 1)
        m_Record->m_Small = value;
    m_Platform->VendorPadSetVibration(m_Record->m_Handle, m_Record->m_Large, m_Record->m_Small);
}
} // namespace Input
