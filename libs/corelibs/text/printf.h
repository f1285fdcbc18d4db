// Bounded formatted printing into caller buffers and into blocks taken from an allocator record.
#pragma once

#include <cstdarg>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

/// Formats into a buffer of `size` bytes: at most size - 1 characters, and whenever size is not zero the
/// last byte of the buffer is zero in any case. Returns the length the whole text has (a result >= size
/// means it was cut), or size (clamped to 0x7FFFFFFF) when the C library's formatting fails. A null
/// buffer is allowed with size 0 to measure.
i32 SNPrintf(char* buffer, u64 size, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// SNPrintf with an argument list; the list is consumed as by vsnprintf.
i32 VSNPrintf(char* buffer, u64 size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

/// Length of the formatted text without its terminator, written nowhere; -1 when formatting fails.
i32 VStrFormatLength(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

/// Formats into a new block of length + 1 bytes (alignment 1) from the allocator and writes the length
/// (without terminator) to `length` when it is not null. Returns the block, which the caller frees through
/// the same allocator; null when formatting or the allocation fails (then nothing is allocated or written).
char* AllocatorPrintf(SAllocator* allocator, u32* length, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// AllocatorPrintf with an argument list.
char* AllocatorVPrintf(SAllocator* allocator, u32* length, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
