// The pause utility: lets game scripts stop play until an action, a callback or a minimum time, with
// optional slow-motion ramps into and out of the pause. It keeps only the pause state; the game states
// stop the clock while it reports paused.
#pragma once

#include "libs/corelibs/base/types.h"

/// The services the pause utility uses: the slow-motion manager, the input action map, spawning,
/// streaming and locations. The game states fill it in; tests use a fake.
class IPauseServices
{
public:
    typedef void (*SlowMotionCallback)(u64 data);
    virtual ~IPauseServices() = default;
    virtual bool HasSlowMotionManager() const = 0;
    /// Calls `callback` with `data` once the running ramp reaches `threshold` (0 to 1) of its strength.
    virtual void RegisterSlowMotionCallback(SlowMotionCallback callback, u64 data, f32 threshold) = 0;
    /// Starts a ramp of the time scale towards `time_scale`.
    virtual void StartSlowMotion(f32 ramp_in, f32 hold, f32 ramp_out, f32 time_scale) = 0;
    /// True when the input manager has its action map.
    virtual bool HasActionMap() const = 0;
    virtual bool IsActionMapActive() const = 0;
    virtual bool HasActionFired(i32 action) const = 0;
    virtual f32 GetSpawnBurstTime() const = 0;
    virtual void SetSpawnBurstTime(f32 seconds) = 0;
    virtual bool HasPendingSpawnLoads() const = 0;
    virtual bool IsStreamerBusy() const = 0;
    virtual bool AreLocationsBusy() const = 0;
};

class CGamePauseUtility
{
public:
    enum EPauseState : u32
    {
        E_PAUSE_RUNNING = 0,
        E_PAUSE_SLOWING_DOWN = 1,
        E_PAUSE_PAUSED = 2,
        E_PAUSE_RESUMING = 3,
    };
    typedef bool (*PauseCallback)(u64 data);
    typedef void (*ResumeCallback)(u64 data);

    /// Ramp into a pause: 2 s down to this time scale.
    static constexpr f32 SLOW_DOWN_TIME = 2.0f;
    static constexpr f32 PAUSE_TIME_SCALE = 0.001f;
    /// Ramp back to normal time after a slowed pause.
    static constexpr f32 RESUME_TIME = 0.8f;

    explicit CGamePauseUtility(IPauseServices* services) : m_Services(services) {}

    /// The process-wide utility, null outside the game system manager's lifetime.
    static CGamePauseUtility* Instance;

    /// Waits for `action` of the action map; false (reported) when there is no action map.
    bool PauseUntilAction(u32 action_map_id, i32 action, bool slow_down, bool reclick);
    /// Slows down to a pause that holds while `callback` returns true; `slow_motion_callback` fires at
    /// `threshold` of the ramp.
    void PauseWithCallback(PauseCallback callback, u64 callback_data, IPauseServices::SlowMotionCallback slow_motion_callback,
                           u64 slow_motion_data, f32 threshold);
    /// Sets the pause callback (one at a time); with `slow_down` a slow-down starts.
    void SetPauseCallback(PauseCallback callback, u64 callback_data, bool slow_down);
    /// Pauses at once for at least `seconds` of camera step time, and while spawning, streaming or
    /// locations are busy.
    void PauseForTime(f32 seconds);
    /// Moves to a pause state, starting the ramps that belong to the change.
    void SetPauseState(u32 state);
    /// Stops waiting on an input action.
    void CancelWaitForAction();
    /// Sets the callback called once when the pause ends.
    void SetResumeCallback(ResumeCallback callback, u64 data);
    /// One simulation step; true while a pause condition still holds.
    bool Update(f32 camera_step_time);

    bool IsPaused() const { return m_PauseState == E_PAUSE_PAUSED; }
    u32 GetPauseState() const { return m_PauseState; }
    i32 GetAction() const { return m_action; }
    f32 GetMinimumTime() const { return m_MinimumTime; }

private:
    static void OnSlowDownReached(u64 data);
    bool CheckSlowMotionManager() const;

    IPauseServices* m_Services;
    u32 m_PauseState = E_PAUSE_RUNNING;
    bool m_Slowed = false;
    u32 m_ActionMapId = 1;
    i32 m_action = -1;
    i32 m_ReclickAction = -1;
    PauseCallback m_callback = nullptr;
    u64 m_CallbackData = 0;
    f32 m_MinimumTime = 0.0f;
    bool m_TimerRunning = false;
    ResumeCallback m_ResumeCallback = nullptr;
    u64 m_ResumeData = 0;
};
