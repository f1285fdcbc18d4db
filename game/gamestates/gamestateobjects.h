// The game's process-wide objects that the game system manager makes once the game systems exist: the
// debug server, the event debugger, the game camera manager and the pause utility over the game's pause
// services.
#pragma once

#include <list>

#include "game/worldservices/pauseutility.h"

class CSlowMotionManager;

/// The pause utility's services over what the game has: a slow-motion manager, the streamer and the
/// game world's location system. There is no action map and no spawn system yet: no action is ever
/// awaited, and spawning never holds a pause.
class CGamePauseServices : public IPauseServices
{
public:
    /// `slow_motion` may be null: the utility then reports every pause request.
    explicit CGamePauseServices(CSlowMotionManager* slow_motion) : m_SlowMotion(slow_motion) {}
    CGamePauseServices(const CGamePauseServices&) = delete;
    CGamePauseServices& operator=(const CGamePauseServices&) = delete;

    bool HasSlowMotionManager() const override { return m_SlowMotion != nullptr; }
    /// Hands the callback to the slow-motion manager, which fires it once at `threshold`.
    void RegisterSlowMotionCallback(SlowMotionCallback callback, u64 data, f32 threshold) override;
    void StartSlowMotion(f32 ramp_in, f32 hold, f32 ramp_out, f32 time_scale) override;
    bool HasActionMap() const override { return false; }
    bool IsActionMapActive() const override { return false; }
    bool HasActionFired(i32) const override { return false; }
    f32 GetSpawnBurstTime() const override { return 0.0f; }
    void SetSpawnBurstTime(f32) override {}
    bool HasPendingSpawnLoads() const override { return false; }
    /// True when the streamer exists and reports any busy flag.
    bool IsStreamerBusy() const override;
    /// True while the game world's location system has locations loading or waiting to load.
    bool AreLocationsBusy() const override;

private:
    // One registered callback waiting in the slow-motion manager, which calls back with a single
    // pointer: the record carries the callback's own 64-bit data.
    struct SWaiting
    {
        CGamePauseServices* m_Owner;
        SlowMotionCallback m_Callback;
        u64 m_Data;
    };
    static void OnThreshold(void* user);

    CSlowMotionManager* m_SlowMotion;
    std::list<SWaiting> m_Waiting; ///< stable addresses: the slow-motion manager holds them
};

/// Installs the manager hooks that make and free the game camera manager, the pause utility (with a
/// slow-motion manager and the game's pause services) and, in the development build, the debug server
/// and the event debugger with its channel. The other hooks stay as they are.
void GameStateInstallObjectHooks();
/// The port the event debugger's channel listens on when the manager makes it: 9402 (0 picks a free one).
void GameStateSetEventDebuggerPort(u16 port);

/// The slow-motion manager made with the pause utility; null while there is none.
CSlowMotionManager* GameStateGetSlowMotionManager();
