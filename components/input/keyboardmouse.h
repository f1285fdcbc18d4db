// The keyboard and the mouse: whole-state reads once a frame; the mouse also keeps a clamped cursor and a
// running wheel total for the user interface.
#pragma once

#include "components/input/inputdevice.h"

namespace Input
{
class CKeyboard : public CInputDevice
{
public:
    CKeyboard();
    void Initialize(void* window) override;
    void Update(bool enabled, bool has_focus) override;
    bool GetControlValue(const SInputControlInfo& descriptor, f32& value) override;
    SInputControlInfo GetPressedControl() override;

    u8 GetLastPressedKey() const { return m_LastPressedKey; }
    bool IsKeyDown(u32 scan_code) const { return scan_code < 256 && (m_Keys[scan_code] & 0x80) != 0; }

private:
    u8 m_LastPressedKey = 0;
    u8 m_Keys[InputPlatform::KEYBOARD_STATE_SIZE] = {};
};

class CMouse : public CInputDevice
{
public:
    CMouse();
    void Initialize(void* window) override;
    void Update(bool enabled, bool has_focus) override;
    bool GetControlValue(const SInputControlInfo& descriptor, f32& value) override;
    SInputControlInfo GetPressedControl() override;

    /// The frame's state (deltas and buttons); the user interface reads the wheel delta.
    const InputPlatform::SMouseState& GetState() const { return m_State; }

    // The user interface writes the bounds and reads the cursor and the wheel total.
    u8 m_CursorTracking = 1;
    i32 m_CursorX = 0;
    i32 m_CursorY = 0;
    i32 m_WheelTotal = 0;
    i32 m_MinX = 0;
    i32 m_MaxX = 1280;
    i32 m_MinY = 0;
    i32 m_MaxY = 720;

private:
    InputPlatform::SMouseState m_State;
    u8 m_PreviousFocus = 0;
};

/// Entries the mouse's port buffers.
constexpr i32 MOUSE_BUFFER_SIZE = 8;
} // namespace Input
