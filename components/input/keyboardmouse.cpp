// The keyboard and the mouse over their platform ports.
#include "components/input/keyboardmouse.h"

#include <algorithm>
#include <cstring>

#include "components/input/keycodes.h"
#include "libs/corelibs/base/assert.h"

namespace Input
{
namespace
{
using namespace InputPlatform;

constexpr u32 SCAN_RETURN = 0x1C;
constexpr u32 SCAN_TAB = 0x0F;
constexpr u32 SCAN_LEFT_ALT = 0x38;
constexpr u32 SCAN_RIGHT_ALT = 0xB8;
// Mouse state offsets: axes x, y, wheel; buttons 1 to 8.
constexpr u32 MOUSE_BUTTON_FIRST = 12;
constexpr u32 MOUSE_BUTTON_LAST = 19;
} // namespace

// Keyboard ---------------------------------------------------------------------------------------------------

CKeyboard::CKeyboard()
{
    SetDeviceType(E_DEVICE_KEYBOARD);
}

void CKeyboard::Initialize(void* window)
{
    if (!m_Port)
        return;
    if (window)
    {
        // Non-exclusive and only while the window is in front: the game never takes the keyboard from others.
        const u32 hr = m_Port->SetCooperativeLevel(window, COOPERATE_NONEXCLUSIVE | COOPERATE_FOREGROUND |
                                                               COOPERATE_NO_WIN_KEY);
        VD_ASSERT_TEXT(InputSucceeded(hr), "SUCCEEDED(hr)");
    }
    m_Port->Acquire();
}

void CKeyboard::Update(bool enabled, bool has_focus)
{
    if (!enabled || !has_focus || !m_Port)
    {
        memset(m_Keys, 0, sizeof(m_Keys));
        return;
    }
    m_LastPressedKey = 0;
    const u32 hr = m_Port->GetDeviceState(sizeof(m_Keys), m_Keys);
    if (IsKeyDown(SCAN_LEFT_ALT) || IsKeyDown(SCAN_RIGHT_ALT))
    {
        // Alt+return and alt+tab belong to the window system, not to the game.
        m_Keys[SCAN_RETURN] &= 0x7F;
        m_Keys[SCAN_TAB] &= 0x7F;
    }
    if (hr == E_INPUT_LOST || hr == E_INPUT_NOT_ACQUIRED)
    {
        memset(m_Keys, 0, sizeof(m_Keys));
        MarkLost();
        return;
    }
    if (!InputSucceeded(hr))
    {
        memset(m_Keys, 0, sizeof(m_Keys));
        return;
    }
    for (u32 scan = 0; scan < 256; ++scan)
        if (IsKeyDown(scan))
        {
            m_LastPressedKey = u8(scan);
            break;
        }
}

bool CKeyboard::GetControlValue(const SInputControlInfo& descriptor, f32& value)
{
    const u32 code = descriptor.GetCode();
    if (code > 255 || !IsKeyDown(code))
        return false;
    value = 1.0f;
    return true;
}

SInputControlInfo CKeyboard::GetPressedControl()
{
    SInputControlInfo info;
    if (m_LastPressedKey == 0)
        return info;
    info = SInputControlInfo::Make(E_DEVICE_KEYBOARD, GetIndex(), E_KIND_BUTTON, m_LastPressedKey);
    info.m_KeyCode = ScanCodeToKeyCode[m_LastPressedKey];
    return info;
}

// Mouse ------------------------------------------------------------------------------------------------------

CMouse::CMouse()
{
    SetDeviceType(E_DEVICE_MOUSE);
    m_PressThreshold = 0.0f;
}

void CMouse::Initialize(void* window)
{
    if (!m_Port)
        return;
    SetUpControls();
    m_Port->SetProperty(E_PROPERTY_AXIS_MODE, WHOLE_DEVICE, AXIS_MODE_RELATIVE, 0);
    m_Port->SetProperty(E_PROPERTY_BUFFER_SIZE, WHOLE_DEVICE, MOUSE_BUFFER_SIZE, 0);
    if (window)
        m_Port->SetCooperativeLevel(window, COOPERATE_NONEXCLUSIVE | COOPERATE_BACKGROUND);
    m_Port->Acquire();
}

void CMouse::Update(bool enabled, bool has_focus)
{
    m_State.m_X = m_State.m_Y = m_State.m_Z = 0;
    const bool regained = !m_PreviousFocus && has_focus;
    m_PreviousFocus = has_focus ? 1 : 0;
    // Without focus the buttons keep their last state: a button held across a focus loss stays held.
    if (!has_focus || !enabled || !m_Port)
        return;
    SMouseState read;
    const u32 hr = PollAndRead(sizeof(read), &read);
    if (hr == E_INPUT_LOST)
        return;
    if (InputSucceeded(hr))
        m_State = read;
    if (regained)
        m_State.m_X = m_State.m_Y = m_State.m_Z = 0;
    if (m_CursorTracking)
    {
        m_CursorX = std::clamp(m_CursorX + m_State.m_X, m_MinX, std::max(m_MinX, m_MaxX));
        m_CursorY = std::clamp(m_CursorY + m_State.m_Y, m_MinY, std::max(m_MinY, m_MaxY));
    }
    m_WheelTotal += m_State.m_Z;
}

bool CMouse::GetControlValue(const SInputControlInfo& descriptor, f32& value)
{
    const u32 code = descriptor.GetCode();
    if (code < MOUSE_BUTTON_FIRST)
    {
        const i32 axes[3] = {m_State.m_X, m_State.m_Y, m_State.m_Z};
        f32 v = code / 4 < 3 ? f32(axes[code / 4]) : 0.0f;
        if (descriptor.GetKind() == E_KIND_AXIS_NEGATIVE)
            v = -v;
        if (v < 0.0f)
        {
            value = 0.0f;
            return false;
        }
        value = v * 0.0078125f;
        return value > 0.0f;
    }
    if (code <= MOUSE_BUTTON_LAST && (m_State.m_Buttons[code - MOUSE_BUTTON_FIRST] & 0x80))
    {
        value = 1.0f;
        return true;
    }
    return false;
}

SInputControlInfo CMouse::GetPressedControl()
{
    // Buttons come first in the sorted control list, then the axes.
    for (const SControlRecord& control : m_Controls)
    {
        const u32 code = u32(control.m_Code);
        if (control.m_Category == 0)
        {
            SInputControlInfo info = SInputControlInfo::Make(E_DEVICE_MOUSE, GetIndex(), E_KIND_BUTTON, code);
            f32 value = 0.0f;
            if (GetControlValue(info, value))
            {
                info.m_KeyCode = code >= MOUSE_BUTTON_FIRST && code < MOUSE_BUTTON_FIRST + 5
                                     ? u8(E_KEY_MOUSE1 + (code - MOUSE_BUTTON_FIRST))
                                     : u8(E_KEY_NONE);
                return info;
            }
            continue;
        }
        if (control.m_Category != 1 || code / 4 > 2)
            continue;
        static const u8 NEGATIVE[3] = {E_KEY_MOUSE_LEFT, E_KEY_MOUSE_DOWN, E_KEY_MOUSE_WHEEL_DOWN};
        static const u8 POSITIVE[3] = {E_KEY_MOUSE_RIGHT, E_KEY_MOUSE_UP, E_KEY_MOUSE_WHEEL_UP};
        for (u32 kind : {u32(E_KIND_AXIS_NEGATIVE), u32(E_KIND_AXIS_POSITIVE)})
        {
            SInputControlInfo info = SInputControlInfo::Make(E_DEVICE_MOUSE, GetIndex(), kind, code);
            f32 value = 0.0f;
            if (GetControlValue(info, value))
            {
                info.m_KeyCode = kind == E_KIND_AXIS_NEGATIVE ? NEGATIVE[code / 4] : POSITIVE[code / 4];
                return info;
            }
        }
    }
    return SInputControlInfo();
}
} // namespace Input
