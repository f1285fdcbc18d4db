// Shared by the fuzz targets: a logger that writes nowhere (refused input is the normal case) and a
// check that stops the run where libFuzzer can see it.
#pragma once

#include "libs/corelibs/log.h"

/// Starts the log once with a silent stream, so that refused inputs do not flood the output.
inline void FuzzQuietLog()
{
    static bool done = [] {
        static SLogStream quiet;
        SLogInitParams params;
        params.m_Stream0 = &quiet;
        LogInit(params);
        return true;
    }();
    (void)done;
}

/// Traps when an invariant of an accepted input does not hold.
inline void FuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}
