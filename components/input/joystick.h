// The joystick (and the six-axis 3D mouse): axes normalised to -1..1, hats as four directions, controls
// bound by kind and number.
#pragma once

#include "components/input/inputdevice.h"

namespace Input
{
/// The product whose axes are absolute.
constexpr const char* SPACE_MOUSE_PRODUCT = "SpaceMouse Pro Wireless";

class CJoystick : public CInputDevice
{
public:
    void Initialize(void* window) override;
    void Update(bool enabled, bool has_focus) override;
    bool GetControlValue(const SInputControlInfo& descriptor, f32& value) override;

    bool IsSpaceMouse() const { return m_SpaceMouse; }
    const InputPlatform::SJoyState& GetState() const { return m_State; }

private:
    InputPlatform::SJoyState m_State;
    bool m_SpaceMouse = false;
};
} // namespace Input
