// Crash reporter internals shared by the installer, the signal handler and the FaultView launcher.
#pragma once

#include "libs/corelibs/base/types.h"

constexpr u32 CRASHREPORT_MAX_FRAMES = 32;
/// The call-stack text FaultView receives holds at most 4095 bytes.
constexpr u32 CRASHREPORT_CALLSTACK_TEXT_SIZE = 4096;

/// Resolves return addresses to frames (symbol and module) and formats them as
/// CrashReportFormatCallstack does.
u32 CrashReportResolveCallstack(void* const* addresses, u32 count, i32 dialog_type, char* out, u32 size);
