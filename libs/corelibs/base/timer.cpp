// Monotonic performance counter.
#include "libs/corelibs/base/timer.h"

#include <ctime>

u64 TimerGetTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * TIMER_FREQUENCY + u64(ts.tv_nsec) / 100u;
}
