// Call stacks: capture of the calling thread's return addresses and their resolution into symbol
// names, source files and lines, with every text written into one caller-supplied buffer.
#pragma once

#include "libs/corelibs/base/types.h"

/// One resolved address: texts point into the caller's text buffer or at constant texts.
struct SBacktraceEntry
{
    const char* m_Symbol;
    const char* m_File;
    u32 m_Line;
    u32 m_Displacement;
};

/// A caller buffer that receives zero-terminated texts one after another.
struct SBacktraceTextPool
{
    char* m_Next;
    char* m_End;
};

/// Captures return addresses, starting with the one into the caller of this function. Capacity 0
/// returns 0 and leaves the array untouched; otherwise the array is zeroed over its capacity first.
u16 BacktraceCapture(u64* addresses, u32 capacity);
/// As BacktraceCapture, also skipping the given number of frames above it; the array is not zeroed.
i32 BacktraceCaptureSkip(i32 skip, u64* addresses, i32 capacity);
/// Fills count entries; returns count, or 0 when symbol handling cannot be set up.
i32 BacktraceResolve(const u64* addresses, SBacktraceEntry* entries, i32 count, char* text, i32 text_size);
/// Copies length bytes and a terminator into the pool; "out of memory" when fewer than length + 1
/// bytes remain (the pool is left as it was).
const char* BacktraceTextPoolAppend(SBacktraceTextPool* pool, const char* text, u64 length);
/// One log line per address: "%u) %-40s %s(%u)" (number, symbol, bare file name, line).
void BacktraceLog(const u64* addresses, u32 count, i32 severity, const char* channel);
/// BacktraceLog at info severity on channel "DEBUG".
void BacktraceLogDebug(const u64* addresses, u32 count);
/// Logs the caller's stack with BacktraceLogDebug.
void BacktraceLogCurrent();
/// As BacktraceLog, printed to standard output.
void BacktracePrint(const u64* addresses, u32 count);
void BacktracePrintCurrent();
