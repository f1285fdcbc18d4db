// The network real-time clock: the monotonic timer unless a source was installed.
#include "game/network/networkclock.h"

#include "libs/corelibs/base/timer.h"

namespace
{
NetworkTimeSource s_Source = nullptr;
void* s_SourceUser = nullptr;
} // namespace

u64 NetworkClockGetRealTimeMs()
{
    if (s_Source)
        return s_Source(s_SourceUser);
    return TimerGetTicks() / (TIMER_FREQUENCY / 1000);
}

void NetworkClockSetSource(NetworkTimeSource source, void* user)
{
    s_Source = source;
    s_SourceUser = source ? user : nullptr;
}
