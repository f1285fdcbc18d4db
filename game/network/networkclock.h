// The real-time clock in milliseconds that the session clock, the traffic statistics and the loopback
// transport read; a test or a host program can put its own source in place of the monotonic timer.
#pragma once

#include "libs/corelibs/base/types.h"

/// A source of real time in milliseconds; the argument is the user pointer given with it.
typedef u64 (*NetworkTimeSource)(void* user);

/// The current real time in milliseconds from the installed source (the monotonic timer by default).
u64 NetworkClockGetRealTimeMs();

/// Installs a time source; null restores the monotonic timer.
void NetworkClockSetSource(NetworkTimeSource source, void* user);
