// The input timeline script: timed raw-input events ("@1016ms mouse dx=64") that the scripted input
// platform replays by its clock, and the reader of its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace InputPlatform
{
/// What a timeline event drives.
enum ETimelineTarget : uint8_t
{
    E_TIMELINE_KEYBOARD,
    E_TIMELINE_MOUSE,
    E_TIMELINE_PAD,      ///< pad user m_Index (0 to 3)
    E_TIMELINE_JOYSTICK, ///< the m_Index-th joystick
    E_TIMELINE_DS4,      ///< the first DualShock 4
    E_TIMELINE_WINDOW,
};

/// What an event changes.
enum ETimelineField : uint8_t
{
    E_FIELD_DOWN,      ///< key scan code / button number m_Value goes down
    E_FIELD_UP,        ///< ... goes up
    E_FIELD_DX,        ///< mouse deltas (added)
    E_FIELD_DY,
    E_FIELD_WHEEL,
    E_FIELD_CONNECTED, ///< pad or vendor pad connected flag
    E_FIELD_BUTTONS,   ///< pad button word
    E_FIELD_LT,
    E_FIELD_RT,
    E_FIELD_LX,        ///< pad sticks, or joystick axes x..rz with LX..RZ
    E_FIELD_LY,
    E_FIELD_RX,
    E_FIELD_RY,
    E_FIELD_X,
    E_FIELD_Y,
    E_FIELD_Z,
    E_FIELD_RZ,
    E_FIELD_POV,       ///< hat m_Code := m_Value (-1 centred)
    E_FIELD_FOCUS,
};

struct STimelineEvent
{
    uint32_t m_TimeMs = 0;
    ETimelineTarget m_Target = E_TIMELINE_KEYBOARD;
    uint8_t m_Index = 0;
    ETimelineField m_Field = E_FIELD_DOWN;
    uint8_t m_Code = 0;
    int64_t m_Value = 0;
};

/// Longest line and most events a timeline may hold.
constexpr size_t TIMELINE_MAX_LINE = 1024;
constexpr size_t TIMELINE_MAX_EVENTS = 65536;

/// Reads a timeline text of `size` bytes (need not be zero-terminated). Lines are
/// "@<ms>ms <target> <field>=<value> ..." with '#' comments; times never go backwards. On success the
/// events replace `out` and the answer is true; on a bad line `out` is left empty and `error` names the
/// line and what was wrong.
bool TimelineRead(const char* text, size_t size, std::vector<STimelineEvent>& out, std::string& error);
} // namespace InputPlatform
