// Stands in for input until devices are read: no devices, an input context with its block count, and
// action queries over an empty frame window that never report an action.
#pragma once

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/base/types.h"

namespace Input
{
/// The actions seen in one frame window: none, since no device exists.
struct SActionFrameWindow
{
    bool m_Blocked = false;
    /// The action went down inside the window: always false here.
    bool WasActionPressed(u32) const { return false; }
    /// The action is held: always false here.
    bool IsActionDown(u32) const { return false; }
};
} // namespace Input

/// The game's input context: counts the blockers and answers action queries per player slot.
class CInputContext
{
public:
    static constexpr u32 MAX_PLAYERS = 4;

    /// Adds one input blocker.
    void IncrementCount() { ++m_BlockCount; }
    /// Removes one blocker; below zero asserts and stays at zero.
    void DecrementCount();
    u32 GetBlockCount() const { return m_BlockCount; }
    bool IsBlocked() const { return m_BlockCount > 0; }
    /// The frame window of a player slot; a slot past MAX_PLAYERS gets an empty blocked window.
    Input::SActionFrameWindow GetActionQuery(u32 player) const;

private:
    u32 m_BlockCount = 0;
};

/// The input manager: owns the one input context.
class CInputManager : public Base::IAppSystem, public Base::CSingle<CInputManager>
{
public:
    const char* GetName() const override { return "CInputManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    CInputContext& GetContext() { return m_Context; }

private:
    CInputContext m_Context;
};

/// The device manager: no devices.
class CInputDeviceManager : public Base::IAppSystem, public Base::CSingle<CInputDeviceManager>
{
public:
    const char* GetName() const override { return "CInputDeviceManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    u32 GetDeviceCount() const { return 0; }
};

/// Puts the stand-ins' creators in for "CInputManager" and "CInputDeviceManager".
void InputRegisterSystems();
