// CPU statistics timers: fifteen fixed phases of the main loop timed with the performance counter,
// each with its last duration and a peak over the last 30 frames.
#pragma once

#include "libs/corelibs/base/types.h"

/// The main-loop phases, by timer index.
enum ECpuTimer : u32
{
    E_CPU_TIMER_FRAME = 0,
    E_CPU_TIMER_DRAW = 1,
    E_CPU_TIMER_UPDATE_ALL = 2,
    E_CPU_TIMER_RENDER_ALL = 3,
    E_CPU_TIMER_PREUPDATE = 4,
    E_CPU_TIMER_PRESIM_SYSTEMS = 5,
    E_CPU_TIMER_PRESIM_OBJECTS = 6,
    E_CPU_TIMER_PHYSICS = 7,
    E_CPU_TIMER_POSTSIM_OBJECTS = 8,
    E_CPU_TIMER_CAMERA = 9,
    E_CPU_TIMER_WAIT_FOR_FRAME = 10,
    E_CPU_TIMER_RENDER_OBJECTS = 11,
    E_CPU_TIMER_RENDER_SYSTEMS = 12,
    E_CPU_TIMER_WAIT_FOR_FLIP = 13,
    E_CPU_TIMER_WAIT_FOR_UI = 14,
};

class CCpuStatistics
{
public:
    static constexpr u32 E_TIMER_COUNT = 15;
    static constexpr i32 E_SLOT_COUNT = 3;
    static constexpr u32 E_PEAK_FRAMES = 30;

    CCpuStatistics() = default;

    /// Stores the current counter value as the timer's start tick in the slot (-1: the current slot).
    void MarkBegin(u32 timer, i32 slot = -1);
    /// Stores the current counter value as the timer's end tick in the slot (-1: the current slot).
    void MarkEnd(u32 timer, i32 slot = -1);
    /// Sets both ticks of a timer's slot directly (for a host that measured elsewhere).
    void SetTicks(u32 timer, i32 slot, u64 start, u64 end);
    /// Once per frame: reads the slot marked two frames ago and publishes peaks every 30 frames.
    void Update();

    /// The timer's name ("Frame", "Draw", ...); "" for an index out of range.
    static const char* GetTimerName(u32 timer);

    f32 GetCurrent(u32 timer) const { return timer < E_TIMER_COUNT ? m_Current[timer] : 0.0f; }
    f32 GetPeak(u32 timer) const { return timer < E_TIMER_COUNT ? m_Peak[timer] : 0.0f; }
    i32 GetCurrentSlot() const { return m_CurrentSlot; }

    /// The process-wide instance.
    static CCpuStatistics& Get();

private:
    struct STicks
    {
        u64 m_Start;
        u64 m_End;
    };
    STicks* Slot(u32 timer, i32 slot);

    f32 m_Current[E_TIMER_COUNT] = {};
    f32 m_Peak[E_TIMER_COUNT] = {};
    i32 m_CurrentSlot = 0;
    STicks m_Ticks[E_TIMER_COUNT][E_SLOT_COUNT] = {};
    f32 m_RunningMax[E_TIMER_COUNT] = {};
    u32 m_FrameCounter = 1;
};
