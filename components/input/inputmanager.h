// The input manager and its context: each frame the context runs the device manager's update, moves its
// frame window to the new stamp, blocks the player and user-interface maps from its two block counts, and
// answers action queries per action-map slot.
#pragma once

#include "components/appsystem/appsystem.h"
#include "components/input/inputactionmap.h"
#include "components/input/inputdevicemanager.h"
#include "components/input/storagedevicemanager.h"
#include "libs/corelibs/base/types.h"

using Input::CInputDeviceManager;
using Input::CStorageDeviceManager;

/// Action-map slots the context blocks.
constexpr u32 INPUT_PLAYER_SLOT = 1;
constexpr u32 INPUT_UI_SLOT = 3;

/// The game's input context: the frame window of the last update and two block counts.
class CInputContext
{
public:
    /// Block counts: the game's (player map) and the user interface's (UI map).
    enum EBlockCounter : u32
    {
        E_BLOCK_GAME = 0,
        E_BLOCK_UI = 1,
    };

    /// Adds one blocker to a counter.
    void IncrementCount(u32 counter = E_BLOCK_GAME);
    /// Removes one blocker; below zero asserts and stays at zero.
    void DecrementCount(u32 counter = E_BLOCK_GAME);
    u32 GetBlockCount(u32 counter = E_BLOCK_GAME) const { return counter < 2 ? m_BlockCounts[counter] : 0; }
    bool IsBlocked() const { return m_BlockCounts[E_BLOCK_GAME] > 0; }

    /// The device manager's update, then the window moves to (previous end, the manager's stamp]; blocker
    /// 0 of the player and UI maps follows the two counts; the eye tracker's head is recentred while its
    /// recentre action is down.
    void Update(f32 frame_time);
    /// The frame window over the map of an action-map slot (0 to 5); a window without a map answers nothing.
    Input::SActionFrameWindow GetActionQuery(u32 slot) const;
    u32 GetWindowStart() const { return m_Start; }
    u32 GetWindowEnd() const { return m_End; }

private:
    u32 m_BlockCounts[2] = {};
    u32 m_Start = 0;
    u32 m_End = 0;
};

/// The input manager: owns the one input context.
class CInputManager : public Base::IAppSystem, public Base::CSingle<CInputManager>
{
public:
    const char* GetName() const override { return "CInputManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    /// Gives the device manager the game window and lists the devices, once every system exists (the device
    /// manager's first start-up).
    bool PostInit() override;
    CInputContext& GetContext() { return m_Context; }
    /// The frame's input step.
    void Update(f32 frame_time) { m_Context.Update(frame_time); }
    /// The render-time update: nothing to do.
    void UpdateRender(f32) {}

private:
    CInputContext m_Context;
};

/// Puts the creators in for "CInputManager", "CInputDeviceManager" and "CStorageDeviceManager".
void InputRegisterSystems();
