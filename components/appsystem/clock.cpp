// The engine clock's frame update and time queries.
#include "components/appsystem/clock.h"

#include "libs/corelibs/base/timer.h"

namespace Base
{
namespace
{
// Readings of the frame update, shared by all clocks (there is one in the program).
struct SFrameReadings
{
    bool m_Started = false;
    u64 m_Previous = 0;
    u64 m_RawTicks = 0;
    u64 m_SmoothedTicks = 0;
    bool m_FrameStarted = false;
    u64 m_FramePrevious = 0;
    u64 m_FrameTicks = 0;
    u64 m_FrameMsCounted = 0;
};

SFrameReadings s_Readings;
CClock::CounterFunc s_Counter = &TimerGetTicks;

u64 Distance(u64 a, u64 b)
{
    return a > b ? a - b : b - a;
}
} // namespace

void CClock::SetCounterSource(CounterFunc func)
{
    s_Counter = func ? func : &TimerGetTicks;
    s_Readings = SFrameReadings();
}

CClock::CClock() : m_LastTick(s_Counter()), m_Frequency(TimerGetFrequency())
{
}

void CClock::Update()
{
    const u64 now = s_Counter();
    if (!s_Readings.m_Started)
    {
        s_Readings.m_Started = true;
        s_Readings.m_Previous = now;
    }
    const u64 delta = Distance(now, s_Readings.m_Previous);
    s_Readings.m_Previous = now;
    s_Readings.m_RawTicks += delta;

    const u32 ms = u32(delta * 1000 / m_Frequency);
    m_RealAMs += ms;
    m_RealBMs += ms;

    m_RawFrameTime = f32(delta * 1000000 / m_Frequency) * 1e-6f;
    m_RawInverseFrameTime = 1.0f / (m_RawFrameTime > 1e-4f ? m_RawFrameTime : 1e-4f);
    if (!m_Paused)
        m_RunningMs += ms;
    if (m_LowRateOn)
        m_LowRateStep = 1.0f / m_LowRate;

    // The smoothed clock closes a fifth of its distance to real time each frame.
    const u64 advance = (s_Readings.m_RawTicks - s_Readings.m_SmoothedTicks) / 5;
    s_Readings.m_SmoothedTicks += advance;
    m_SmoothedStep = f32(advance * 1000000 / m_Frequency) * m_TimeScale * 1e-6f;
    m_SmoothedInverseStep = 1.0f / (m_SmoothedStep > 1e-4f ? m_SmoothedStep : 1e-4f);

    const f32 step_us = m_SmoothedStep * 1000000.0f;
    const u64 us = u64(step_us > 1.0f ? step_us : 1.0f);
    m_ScaledTotalUs += us;
    if (!m_Paused)
        m_GameTotalUs += us;
}

f32 CClock::GetFrameStep(bool ignore_pause) const
{
    if (ignore_pause || !m_Paused)
        return m_LowRateOn ? m_LowRateStep : m_SmoothedStep;
    return 1e-6f;
}

f32 CClock::GetRawFrameTime(bool ignore_pause) const
{
    return ignore_pause || !m_Paused ? m_RawFrameTime : 0.01f;
}

u32 CClock::GetElapsedMs(bool ignore_pause) const
{
    return ignore_pause || !m_Paused ? m_RealBMs : m_PausedRealBMs;
}

u32 CClock::GetFrameRealTimeMs(bool ignore_pause) const
{
    return ignore_pause || !m_Paused ? m_FrameRealMs : m_PausedFrameRealMs;
}

void CClock::SetPaused(bool paused)
{
    if (paused && !m_Paused)
    {
        m_PausedRealBMs = m_RealBMs;
        m_PausedFrameRealMs = m_FrameRealMs;
    }
    m_Paused = paused ? 1 : 0;
}

f32 CClock::SetLowRate(f32 rate)
{
    if (rate >= 1e-5f)
    {
        m_LowRateOn = 1;
        m_LowRate = rate;
        m_LowRateStep = 1.0f / rate;
        return m_LowRateStep;
    }
    m_LowRateOn = 0;
    m_LowRate = 25.0f;
    m_LowRateStep = 0.04f;
    return rate;
}

u64 CClock::AdvanceRealTicks()
{
    const u64 now = s_Counter();
    m_RealTickTotal += Distance(now, m_LastTick);
    m_LastTick = now;
    return m_RealTickTotal;
}

u64 CClock::UpdateRealTime()
{
    return TicksToMs(AdvanceRealTicks());
}

u64 CClock::UpdateRealTimeUs()
{
    return TicksToUs(AdvanceRealTicks());
}

void CClock::UpdateFrameRealTime()
{
    const u64 now = s_Counter();
    if (!s_Readings.m_FrameStarted)
    {
        s_Readings.m_FrameStarted = true;
        s_Readings.m_FramePrevious = now;
    }
    s_Readings.m_FrameTicks += Distance(now, s_Readings.m_FramePrevious);
    s_Readings.m_FramePrevious = now;
    // Whole milliseconds of the running total, so no fraction is lost between calls.
    const u64 total_ms = s_Readings.m_FrameTicks * 1000 / m_Frequency;
    m_FrameRealMs += u32(total_ms - s_Readings.m_FrameMsCounted);
    s_Readings.m_FrameMsCounted = total_ms;
}
} // namespace Base
