// CPU statistics timers.
#include "components/devtools/cputimers.h"

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/timer.h"

namespace
{
const char* const s_TimerNames[CCpuStatistics::E_TIMER_COUNT] = {
    "Frame",          "Draw",          "UpdateAll",     "RenderAll",    "Preupdate",
    "PresimSystems",  "PresimObjects", "Physics",       "PostsimObjects", "Camera",
    "WaitForFrame",   "RenderObjects", "RenderSystems", "WaitForFlip",  "WaitForUI",
};
} // namespace

CCpuStatistics& CCpuStatistics::Get()
{
    static CCpuStatistics instance;
    return instance;
}

const char* CCpuStatistics::GetTimerName(u32 timer)
{
    return timer < E_TIMER_COUNT ? s_TimerNames[timer] : "";
}

CCpuStatistics::STicks* CCpuStatistics::Slot(u32 timer, i32 slot)
{
    if (slot < 0)
        slot = m_CurrentSlot;
    VD_ASSERT(timer < E_TIMER_COUNT && slot < E_SLOT_COUNT);
    if (timer >= E_TIMER_COUNT || slot >= E_SLOT_COUNT)
        return nullptr;
    return &m_Ticks[timer][slot];
}

void CCpuStatistics::MarkBegin(u32 timer, i32 slot)
{
    if (STicks* ticks = Slot(timer, slot))
        ticks->m_Start = TimerGetTicks();
}

void CCpuStatistics::MarkEnd(u32 timer, i32 slot)
{
    if (STicks* ticks = Slot(timer, slot))
        ticks->m_End = TimerGetTicks();
}

void CCpuStatistics::SetTicks(u32 timer, i32 slot, u64 start, u64 end)
{
    if (STicks* ticks = Slot(timer, slot))
    {
        ticks->m_Start = start;
        ticks->m_End = end;
    }
}

void CCpuStatistics::Update()
{
    const bool publish = m_FrameCounter == E_PEAK_FRAMES;
    m_FrameCounter = publish ? 1 : m_FrameCounter + 1;
    const i32 slot = (m_CurrentSlot + 1) % E_SLOT_COUNT;
    const f64 frequency = f64(TimerGetFrequency());
    for (u32 i = 0; i < E_TIMER_COUNT; ++i)
    {
        const STicks& ticks = m_Ticks[i][slot];
        // A phase whose end was not marked after its start (skipped this frame) shows 0, not a
        // wrapped-around difference.
        const u64 elapsed = ticks.m_End >= ticks.m_Start ? ticks.m_End - ticks.m_Start : 0;
        const f32 duration = f32(f64(elapsed) * 1000.0 / frequency);
        m_Current[i] = duration;
        if (!publish)
        {
            if (duration > m_RunningMax[i])
                m_RunningMax[i] = duration;
        }
        else
        {
            m_Peak[i] = m_RunningMax[i];
            m_RunningMax[i] = duration;
        }
    }
    m_CurrentSlot = slot;
}
