// The DualShock 4 pad: buttons, sticks, triggers and the hat read as a joystick state; the vendor pad
// library gives the connected flag and drives the motors. Answers the same pad key codes as the gamepad.
#pragma once

#include <memory>

#include "components/input/gamepad.h"
#include "components/input/inputdevice.h"

namespace Input
{
constexpr f32 DUALSHOCK4_DEAD_ZONE = 0.25f;

class CGamepadDualshock4 : public CPadDevice
{
public:
    struct SPadRecord
    {
        InputPlatform::SVendorPadData m_PadData;
        u8 m_Large = 0;
        u8 m_Small = 0;
        u8 m_Connected = 0;
        i32 m_Handle = -1;
        InputPlatform::SJoyState m_Joy;
        u8 m_StateValid = 0;
        f32 m_LeftX = 0.0f, m_LeftY = 0.0f, m_RightX = 0.0f, m_RightY = 0.0f;
    };

    CGamepadDualshock4() = default;
    ~CGamepadDualshock4() override;
    void Initialize(void* window) override;
    void Update(bool enabled, bool has_focus) override;
    SInputControlInfo MakeControlDescriptor(u32 kind, u32 code) override;
    bool GetControlValue(const SInputControlInfo& descriptor, f32& value) override;
    SInputControlInfo GetPressedControl() override;
    void SetMotor(u32 motor, f32 strength) override;

    const SPadRecord* GetRecord() const { return m_Record.get(); }

private:
    void ClearRecord();
    /// The read state in the common pad layout, for the bindings of this update.
    void FillControls();

    std::unique_ptr<SPadRecord> m_Record;
    SPadControls m_Controls;
};
} // namespace Input
