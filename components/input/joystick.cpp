// The joystick and the 3D mouse over a joystick-state port.
#include "components/input/joystick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/corelibs/base/assert.h"

namespace Input
{
using namespace InputPlatform;

void CJoystick::Initialize(void* window)
{
    SetDeviceType(E_DEVICE_JOYSTICK);
    if (!m_Port)
        return;
    SetUpControls();
    SDeviceInstance info;
    m_Port->GetDeviceInfo(info);
    m_SpaceMouse = strncmp(info.m_ProductName, SPACE_MOUSE_PRODUCT, sizeof(info.m_ProductName)) == 0;
    m_Port->SetProperty(E_PROPERTY_AXIS_MODE, WHOLE_DEVICE, m_SpaceMouse ? AXIS_MODE_ABSOLUTE : AXIS_MODE_RELATIVE, 0);
    m_Port->SetProperty(E_PROPERTY_CALIBRATION_MODE, WHOLE_DEVICE, 0, 0);
    m_AxisMinimum = -512.0f;
    m_AxisMaximum = 512.0f;
    for (const SControlRecord& control : m_Controls)
    {
        if (control.m_Category != 1)
            continue;
        m_Port->SetProperty(E_PROPERTY_RANGE, control.m_Offset, -512, 512);
        m_Port->SetProperty(E_PROPERTY_DEAD_ZONE, control.m_Offset, 0, 0);
        m_Port->SetProperty(E_PROPERTY_SATURATION, control.m_Offset, 10000, 0);
    }
    // Shared access in the background: the game never takes a device away from other programs.
    if (window)
        m_Port->SetCooperativeLevel(window, COOPERATE_NONEXCLUSIVE | COOPERATE_BACKGROUND);
    m_Port->Acquire();
}

void CJoystick::Update(bool, bool)
{
    if (!m_Port)
        return;
    SJoyState read;
    const u32 hr = PollAndRead(sizeof(read), &read);
    if (InputSucceeded(hr))
        m_State = read;
}

bool CJoystick::GetControlValue(const SInputControlInfo& descriptor, f32& value)
{
    const u32 code = descriptor.GetCode();
    const u32 kind = descriptor.GetKind();
    if (code < 24)
    {
        const i32 axes[6] = {m_State.m_X, m_State.m_Y, m_State.m_Z, m_State.m_Rx, m_State.m_Ry, m_State.m_Rz};
        f32 v = (f32(axes[code / 4]) - m_AxisMinimum) / (m_AxisMaximum - m_AxisMinimum) * 2.0f - 1.0f;
        if (kind == E_KIND_AXIS_NEGATIVE)
            v = -v;
        VD_ASSERT(std::isfinite(v));
        if (!std::isfinite(v))
            return false;
        value = std::clamp((v - 0.0001f) * 1.0001f, 0.0f, 1.0f);
        return value > 0.0f;
    }
    if (code >= 32 && code < 48)
    {
        const u32 pov = m_State.m_Pov[(code - 32) / 4];
        bool match = false;
        switch (kind)
        {
        case E_KIND_POV_UP: match = pov == 0 || pov == 4500 || pov == 31500; break;
        case E_KIND_POV_DOWN: match = pov == 13500 || pov == 18000 || pov == 22500; break;
        case E_KIND_POV_LEFT: match = pov == 22500 || pov == 27000 || pov == 31500; break;
        case E_KIND_POV_RIGHT: match = pov == 4500 || pov == 9000 || pov == 13500; break;
        default: break;
        }
        if (match)
            value = 1.0f;
        return match;
    }
    if (code >= 48 && code < 80 && (m_State.m_Buttons[code - 48] & 0x80) && kind == E_KIND_BUTTON)
    {
        value = 1.0f;
        return true;
    }
    return false;
}
} // namespace Input
