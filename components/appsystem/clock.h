// The engine clock: real time measured once a frame, a smoothed and scalable frame step, time totals,
// a low fixed rate and a pause that stops game time.
#pragma once

#include "components/appsystem/appsystem.h"

namespace Base
{
class CClock : public CSingle<CClock>, public IAppSystem
{
public:
    CClock();

    const char* GetName() const override { return "CClock"; }
    bool Init(const SAppSystemStartup*) override { return true; }

    /// The frame update: reads the counter once and advances every total.
    void Update();

    /// The frame step in seconds: the low-rate step when set, else the smoothed, scaled step; 1e-6
    /// while paused unless the pause is ignored.
    f32 GetFrameStep(bool ignore_pause = false) const;
    /// The last unsmoothed frame time; 0.01 while paused unless the pause is ignored.
    f32 GetRawFrameTime(bool ignore_pause = false) const;
    /// 1 / smoothed step (bounded).
    f32 GetInverseFrameStep() const { return m_SmoothedInverseStep; }
    u64 GetTimeMs() const { return m_ScaledTotalUs / 1000; }
    u64 GetTimeUs() const { return m_ScaledTotalUs; }
    /// Game time: does not advance while paused.
    u64 GetGameTimeMs() const { return m_GameTotalUs / 1000; }
    u32 GetElapsedMs(bool ignore_pause = false) const;
    u32 GetFrameRealTimeMs(bool ignore_pause = false) const;
    /// Real time A (every update) when the flag is set, else the running time (not while paused).
    u32 GetRealTimeMs(bool real) const { return real ? m_RealAMs : m_RunningMs; }

    bool IsPaused() const { return m_Paused != 0; }
    void SetPaused(bool paused);
    /// A rate of at least 1e-5 fixes the step at 1/rate and returns it; a smaller rate clears the fixed
    /// rate (rate 25, step 0.04) and returns the rate given.
    f32 SetLowRate(f32 rate);
    bool IsLowRate() const { return m_LowRateOn != 0; }
    f32 GetLowRate() const { return m_LowRate; }
    f32 GetLowRateStep() const { return m_LowRateStep; }

    /// Real milliseconds (microseconds) since construction, read now.
    u64 UpdateRealTime();
    u64 UpdateRealTimeUs();
    /// Advances the frame real time by the real milliseconds since its previous call.
    void UpdateFrameRealTime();
    u64 TicksToMs(u64 ticks) const { return ticks * 1000 / m_Frequency; }
    u64 TicksToUs(u64 ticks) const { return ticks * 1000000 / m_Frequency; }

    /// Multiplies the smoothed step (slow motion); set directly by game code.
    f32 m_TimeScale = 1.0f;

    /// The counter the clock reads (the monotonic timer by default). Setting one, or null for the
    /// default, restarts the frame update's shared readings; tests drive time with it.
    typedef u64 (*CounterFunc)();
    static void SetCounterSource(CounterFunc func);

private:
    u64 AdvanceRealTicks();

    f32 m_SmoothedInverseStep = 60.0f;
    f32 m_SmoothedStep = 1.0f / 60.0f;
    f32 m_RawInverseFrameTime = 60.0f;
    f32 m_RawFrameTime = 1.0f / 60.0f;
    f32 m_LowRate = 30.0f;
    f32 m_LowRateStep = 1.0f / 30.0f;
    u8 m_Paused = 0;
    u8 m_LowRateOn = 0;
    u32 m_RealAMs = 0;
    u32 m_RealBMs = 0;
    u32 m_FrameRealMs = 0;
    u32 m_PausedRealBMs = 0;
    u32 m_PausedFrameRealMs = 0;
    u32 m_RunningMs = 0;
    u64 m_ScaledTotalUs = 0;
    u64 m_GameTotalUs = 0;
    u64 m_RealTickTotal = 0;
    u64 m_LastTick = 0;
    u64 m_Frequency;
};
} // namespace Base
