// The performance counter: CLOCK_MONOTONIC exposed at a fixed 10 MHz (100 ns ticks).
#pragma once

#include "libs/corelibs/base/types.h"

/// Ticks per second of TimerGetTicks: always 10,000,000.
constexpr u64 TIMER_FREQUENCY = 10000000ull;

/// Current monotonic counter in 100 ns ticks.
u64 TimerGetTicks();

/// TIMER_FREQUENCY, for code written against a queried frequency.
inline u64 TimerGetFrequency()
{
    return TIMER_FREQUENCY;
}

/// Converts a tick difference to milliseconds / microseconds.
inline f64 TimerTicksToMs(u64 ticks)
{
    return f64(ticks) * (1000.0 / f64(TIMER_FREQUENCY));
}
inline u64 TimerTicksToUs(u64 ticks)
{
    return ticks / (TIMER_FREQUENCY / 1000000ull);
}
