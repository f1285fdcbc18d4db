// The XInput-style gamepad: polls its pad user (a disconnected user every two seconds), radial dead zones
// on both sticks, pad key codes, the two motors; and the radial dead zone the DualShock 4 shares.
#pragma once

#include <memory>

#include "components/input/inputdevice.h"

namespace Input
{
/// Left and right stick dead zones (of 1) and the trigger threshold (of 255).
constexpr f32 LEFT_STICK_DEAD_ZONE = 7849.0f / 32767.0f;
constexpr f32 RIGHT_STICK_DEAD_ZONE = 8689.0f / 32767.0f;
constexpr u32 TRIGGER_THRESHOLD = 30;

/// Scales a stick vector so the dead zone reads 0 and the rim 1, keeping its direction.
void RadialDeadZone(f32 x, f32 y, f32 dead_zone, f32& out_x, f32& out_y);

/// Pad button bits.
enum EPadButton : u16
{
    E_PAD_DPAD_UP = 0x0001,
    E_PAD_DPAD_DOWN = 0x0002,
    E_PAD_DPAD_LEFT = 0x0004,
    E_PAD_DPAD_RIGHT = 0x0008,
    E_PAD_START = 0x0010,
    E_PAD_BACK = 0x0020,
    E_PAD_LEFT_THUMB = 0x0040,
    E_PAD_RIGHT_THUMB = 0x0080,
    E_PAD_LEFT_SHOULDER = 0x0100,
    E_PAD_RIGHT_SHOULDER = 0x0200,
    E_PAD_A = 0x1000,
    E_PAD_B = 0x2000,
    E_PAD_X = 0x4000,
    E_PAD_Y = 0x8000,
};

/// A pad's controls in one layout: button bits (EPadButton) and analog values, triggers 0 to 1 and
/// sticks -1 to 1 after their dead zones.
struct SPadControls
{
    u16 m_Buttons = 0;
    f32 m_LeftTrigger = 0.0f;
    f32 m_RightTrigger = 0.0f;
    f32 m_LeftX = 0.0f, m_LeftY = 0.0f, m_RightX = 0.0f, m_RightY = 0.0f;
};

/// The value of a pad binding, chosen by its key code (115 to 138); kind 2 negates it. A value above 0
/// is held to 1 and answers true; otherwise false (the value keeps what was computed).
bool PadControlValue(const SPadControls& pad, const SInputControlInfo& descriptor, f32& value);

class CGamepad : public CPadDevice
{
public:
    struct SPadRecord
    {
        InputPlatform::SPadState m_State;
        InputPlatform::SPadVibration m_Vibration;
        u8 m_Connected = 0;
        u8 m_JustDisconnected = 0;
        u8 m_JustConnected = 0;
        i32 m_UserIndex = 0;
    };

    /// Starts the two-second wait before the first read from the platform's clock.
    explicit CGamepad(InputPlatform::IInputPlatform* platform);
    void Initialize(void* window) override;
    void Update(bool enabled, bool has_focus) override;
    SInputControlInfo MakeControlDescriptor(u32 kind, u32 code) override;
    bool GetControlValue(const SInputControlInfo& descriptor, f32& value) override;
    SInputControlInfo GetPressedControl() override;
    void SetMotor(u32 motor, f32 strength) override;

    const SPadRecord* GetRecord() const { return m_Record.get(); }
    bool IsConnected() const { return m_Record && m_Record->m_Connected; }
    f32 m_LeftX = 0.0f, m_LeftY = 0.0f, m_RightX = 0.0f, m_RightY = 0.0f;

private:
    void ClearState();

    std::unique_ptr<SPadRecord> m_Record;
    SPadControls m_Controls;
    u64 m_RetryStartUs = 0;
    u64 m_RetryIntervalUs = 2000000;
};
} // namespace Input
