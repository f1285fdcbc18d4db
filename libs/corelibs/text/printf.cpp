// Bounded formatted printing over the C library's vsnprintf, with guaranteed termination.
#include "libs/corelibs/text/printf.h"

#include <cstdint>
#include <cstdio>

#include "libs/corelibs/base/assert.h"

i32 SNPrintf(char* buffer, u64 size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    i32 result = VSNPrintf(buffer, size, format, args);
    va_end(args);
    return result;
}

i32 VSNPrintf(char* buffer, u64 size, const char* format, va_list args)
{
    VD_ASSERT(buffer != nullptr || size == 0);
    if (buffer == nullptr)
        size = 0;
    i32 result = std::vsnprintf(buffer, size, format, args);
    if (size != 0)
        buffer[size - 1] = '\0';
    if (result < 0)
        return size > u64(INT32_MAX) ? INT32_MAX : i32(size);
    return result;
}

i32 VStrFormatLength(const char* format, va_list args)
{
    i32 result = std::vsnprintf(nullptr, 0, format, args);
    return result < 0 ? -1 : result;
}

char* AllocatorPrintf(SAllocator* allocator, u32* length, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = AllocatorVPrintf(allocator, length, format, args);
    va_end(args);
    return text;
}

char* AllocatorVPrintf(SAllocator* allocator, u32* length, const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    i32 needed = VStrFormatLength(format, measure);
    va_end(measure);
    // A failed format has no text to hand back: a zero-byte block would not even hold a terminator.
    if (needed < 0)
        return nullptr;

    char* text = static_cast<char*>(AllocatorAlloc(allocator, u64(needed) + 1, 1));
    if (!text)
        return nullptr;
    std::vsnprintf(text, u64(needed) + 1, format, args);
    if (length)
        *length = u32(needed);
    return text;
}
