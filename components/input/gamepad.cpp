// The XInput-style gamepad over the platform's pad users, and the radial dead zone.
#include "components/input/gamepad.h"

#include <algorithm>
#include <cmath>

#include "components/input/inputdevicemanager.h"
#include "components/input/keycodes.h"
#include "libs/corelibs/base/assert.h"
#include "libs/profile/profiler.h"

namespace Input
{
namespace
{
constexpr f32 PI = 3.14159265358979f;

f32 Wrap(f32 a)
{
    if (a < -PI)
        a += 2.0f * PI;
    else if (a > PI)
        a -= 2.0f * PI;
    return a;
}

// A parabolic sine, precise to about 0.1 %: enough for stick directions.
f32 FastSin(f32 a)
{
    a = Wrap(a);
    const f32 s = 1.2732395f * a - 0.4052847f * a * std::fabs(a);
    return 0.225f * (s * std::fabs(s) - s) + s;
}

f32 FastCos(f32 a)
{
    return FastSin(Wrap(a) + PI * 0.5f);
}

bool Button(const InputPlatform::SPadState& state, u16 bit)
{
    return (state.m_Buttons & bit) != 0;
}
} // namespace

void RadialDeadZone(f32 x, f32 y, f32 dead_zone, f32& out_x, f32& out_y)
{
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    const f32 angle = std::atan2(y, x);
    const f32 magnitude = std::clamp((std::sqrt(x * x + y * y) - dead_zone) / (1.0f - dead_zone), 0.0f, 1.0f);
    out_x = FastCos(angle) * magnitude;
    out_y = FastSin(angle) * magnitude;
}

CGamepad::CGamepad(InputPlatform::IInputPlatform* platform)
{
    SetDeviceType(E_DEVICE_GAMEPAD);
    m_Platform = platform;
    m_RetryStartUs = platform ? platform->GetTimeUs() : 0;
}

void CGamepad::Initialize(void*)
{
    if (!m_Record)
        m_Record = std::make_unique<SPadRecord>();
    m_Record->m_UserIndex = i32(GetIndex());
}

void CGamepad::ClearState()
{
    m_Record->m_State = InputPlatform::SPadState();
    m_Record->m_Vibration = InputPlatform::SPadVibration();
    m_LeftX = m_LeftY = m_RightX = m_RightY = 0.0f;
    m_Controls = SPadControls();
}

void CGamepad::Update(bool enabled, bool)
{
    VD_PROFILE_SCOPE("CGamepad_UpdateObjectStates");
    if (!m_Record || !m_Platform)
        return;
    if (!enabled)
    {
        ClearState();
        return;
    }
    const u64 now = m_Platform->GetTimeUs();
    if (!m_Record->m_Connected && now - m_RetryStartUs < m_RetryIntervalUs)
        return;
    const bool was = m_Record->m_Connected != 0;
    const bool connected =
        m_Platform->PadGetState(u32(m_Record->m_UserIndex), m_Record->m_State) == InputPlatform::PAD_SUCCESS;
    m_Record->m_Connected = connected ? 1 : 0;
    m_Record->m_JustDisconnected = was && !connected ? 1 : 0;
    m_Record->m_JustConnected = !was && connected ? 1 : 0;
    if (!connected)
    {
        ClearState();
        m_RetryStartUs = now;
        m_RetryIntervalUs = 2000000;
        return;
    }
    const InputPlatform::SPadState& state = m_Record->m_State;
    RadialDeadZone(f32(state.m_LeftX) / 32767.0f, f32(state.m_LeftY) / 32767.0f, LEFT_STICK_DEAD_ZONE, m_LeftX,
                   m_LeftY);
    RadialDeadZone(f32(state.m_RightX) / 32767.0f, f32(state.m_RightY) / 32767.0f, RIGHT_STICK_DEAD_ZONE,
                   m_RightX, m_RightY);
    // The controls in the common layout, read by every binding of this update.
    m_Controls.m_Buttons = state.m_Buttons;
    m_Controls.m_LeftTrigger = (f32(state.m_LeftTrigger) - 30.0f) / 225.0f;
    m_Controls.m_RightTrigger = (f32(state.m_RightTrigger) - 30.0f) / 225.0f;
    m_Controls.m_LeftX = m_LeftX;
    m_Controls.m_LeftY = m_LeftY;
    m_Controls.m_RightX = m_RightX;
    m_Controls.m_RightY = m_RightY;
    if (state.m_Buttons != 0 || state.m_LeftTrigger != 0 || state.m_RightTrigger != 0 || m_LeftX != 0.0f ||
        m_LeftY != 0.0f || m_RightX != 0.0f || m_RightY != 0.0f)
        SetInputIdleTime(0.0f);
}

SInputControlInfo CGamepad::MakeControlDescriptor(u32 kind, u32 code)
{
    SInputControlInfo info = SInputControlInfo::Make(E_DEVICE_GAMEPAD, GetIndex(), kind, NO_CONTROL);
    info.m_KeyCode = E_KEY_NONE;
    if (kind == E_KIND_BUTTON)
    {
        static const u32 CODES[12] = {0x810, 0x820, 0x800, 0x800, 0x800, 0x800,
                                      0x800, 0x800, 0x900, 0xA00, 0x840, 0x880};
        info.SetCode(code < 12 ? CODES[code] : 0x800);
        info.m_KeyCode = u8(code);
    }
    else if (kind == E_KIND_ANALOG_BUTTON)
    {
        if (code == 6 || code == 7)
            info.SetCode(code == 6 ? 0x001 : 0x002);
    }
    else if (kind == E_KIND_AXIS_NEGATIVE || kind == E_KIND_AXIS_POSITIVE)
    {
        static const u32 CODES[4] = {0x008, 0x004, 0x032, 0x016};
        if (code < 4)
            info.SetCode(CODES[code]);
    }
    else if (kind >= E_KIND_POV_UP && kind <= E_KIND_POV_RIGHT)
    {
        static const u32 CODES[4] = {0x801, 0x802, 0x804, 0x808};
        info.SetCode(CODES[kind - E_KIND_POV_UP]);
    }
    return info;
}

bool PadControlValue(const SPadControls& pad, const SInputControlInfo& descriptor, f32& value)
{
    auto button = [&](u16 bit) { return (pad.m_Buttons & bit) != 0 ? 1.0f : 0.0f; };
    value = 0.0f;
    switch (descriptor.m_KeyCode)
    {
    case E_KEY_PAD_A: value = button(E_PAD_A); break;
    case E_KEY_PAD_B: value = button(E_PAD_B); break;
    case E_KEY_PAD_X: value = button(E_PAD_X); break;
    case E_KEY_PAD_Y: value = button(E_PAD_Y); break;
    case E_KEY_PAD_LEFT_TRIGGER: value = pad.m_LeftTrigger; break;
    case E_KEY_PAD_RIGHT_TRIGGER: value = pad.m_RightTrigger; break;
    case E_KEY_PAD_RIGHT_SHOULDER: value = button(E_PAD_RIGHT_SHOULDER); break;
    case E_KEY_PAD_LEFT_SHOULDER: value = button(E_PAD_LEFT_SHOULDER); break;
    case E_KEY_PAD_DPAD_UP: value = button(E_PAD_DPAD_UP); break;
    case E_KEY_PAD_DPAD_DOWN: value = button(E_PAD_DPAD_DOWN); break;
    case E_KEY_PAD_DPAD_LEFT: value = button(E_PAD_DPAD_LEFT); break;
    case E_KEY_PAD_DPAD_RIGHT: value = button(E_PAD_DPAD_RIGHT); break;
    case E_KEY_PAD_LEFT_STICK_UP:
    case E_KEY_PAD_LEFT_STICK_DOWN: value = pad.m_LeftY; break;
    case E_KEY_PAD_LEFT_STICK_RIGHT:
    case E_KEY_PAD_LEFT_STICK_LEFT: value = pad.m_LeftX; break;
    case E_KEY_PAD_RIGHT_STICK_UP:
    case E_KEY_PAD_RIGHT_STICK_DOWN: value = pad.m_RightY; break;
    case E_KEY_PAD_RIGHT_STICK_RIGHT:
    case E_KEY_PAD_RIGHT_STICK_LEFT: value = pad.m_RightX; break;
    case E_KEY_PAD_LEFT_THUMB: value = button(E_PAD_LEFT_THUMB); break;
    case E_KEY_PAD_RIGHT_THUMB: value = button(E_PAD_RIGHT_THUMB); break;
    case E_KEY_PAD_START: value = button(E_PAD_START); break;
    case E_KEY_PAD_BACK: value = button(E_PAD_BACK); break;
    default: break;
    }
    if (descriptor.GetKind() == E_KIND_AXIS_NEGATIVE)
        value = -value;
    if (value > 0.0f)
    {
        value = std::min(value, 1.0f);
        return true;
    }
    return false;
}

bool CGamepad::GetControlValue(const SInputControlInfo& descriptor, f32& value)
{
    if (descriptor.GetCode() == NO_CONTROL || !IsConnected())
        return false;
    return PadControlValue(m_Controls, descriptor, value);
}

SInputControlInfo CGamepad::GetPressedControl()
{
    SInputControlInfo info = SInputControlInfo::Make(E_DEVICE_GAMEPAD, GetIndex(), E_KIND_BUTTON, NO_CONTROL);
    u8 key = 0;
    if (IsConnected())
    {
        const InputPlatform::SPadState& state = m_Record->m_State;
        static const std::pair<u16, u8> BUTTONS[] = {
            {E_PAD_DPAD_UP, E_KEY_PAD_DPAD_UP},       {E_PAD_DPAD_DOWN, E_KEY_PAD_DPAD_DOWN},
            {E_PAD_DPAD_LEFT, E_KEY_PAD_DPAD_LEFT},   {E_PAD_DPAD_RIGHT, E_KEY_PAD_DPAD_RIGHT},
            {E_PAD_START, E_KEY_PAD_START},           {E_PAD_BACK, E_KEY_PAD_BACK},
            {E_PAD_LEFT_THUMB, E_KEY_PAD_LEFT_THUMB}, {E_PAD_RIGHT_THUMB, E_KEY_PAD_RIGHT_THUMB},
            {E_PAD_LEFT_SHOULDER, E_KEY_PAD_LEFT_SHOULDER}, {E_PAD_RIGHT_SHOULDER, E_KEY_PAD_RIGHT_SHOULDER},
            {E_PAD_A, E_KEY_PAD_A}, {E_PAD_B, E_KEY_PAD_B}, {E_PAD_X, E_KEY_PAD_X}, {E_PAD_Y, E_KEY_PAD_Y}};
        for (const auto& entry : BUTTONS)
            if (Button(state, entry.first))
            {
                key = entry.second;
                break;
            }
        auto stick = [&](f32 v, f32 zone, u8 negative, u8 positive) {
            if (key == 0 && v < -zone)
                key = negative;
            else if (key == 0 && v > zone)
                key = positive;
        };
        stick(m_LeftX, LEFT_STICK_DEAD_ZONE, E_KEY_PAD_LEFT_STICK_LEFT, E_KEY_PAD_LEFT_STICK_RIGHT);
        stick(m_LeftY, LEFT_STICK_DEAD_ZONE, E_KEY_PAD_LEFT_STICK_DOWN, E_KEY_PAD_LEFT_STICK_UP);
        stick(m_RightX, RIGHT_STICK_DEAD_ZONE, E_KEY_PAD_RIGHT_STICK_LEFT, E_KEY_PAD_RIGHT_STICK_RIGHT);
        stick(m_RightY, RIGHT_STICK_DEAD_ZONE, E_KEY_PAD_RIGHT_STICK_DOWN, E_KEY_PAD_RIGHT_STICK_UP);
        if (key == 0 && state.m_LeftTrigger != 0)
            key = E_KEY_PAD_LEFT_TRIGGER;
        if (key == 0 && state.m_RightTrigger != 0)
            key = E_KEY_PAD_RIGHT_TRIGGER;
    }
    info.m_KeyCode = key;
    info.SetCode(key != 0 ? 0 : NO_CONTROL);
    return info;
}

void CGamepad::SetMotor(u32 motor, f32 strength)
{
    if (!IsConnected())
        return;
    // Strength outside 0..1 (or not a number) is held to the motor's range instead of overflowing it.
    const f32 held = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
    const u16 speed = u16(held * 65535.0f);
    VD_ASSERT_TEXT(motor <= 1, "Unsupported motor!");
    if (motor == 0)
        m_Record->m_Vibration.m_Left = speed;
    else if (motor == 1)
        m_Record->m_Vibration.m_Right = speed;
    m_Platform->PadSetState(u32(m_Record->m_UserIndex), m_Record->m_Vibration);
}
} // namespace Input
