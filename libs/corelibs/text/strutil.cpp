// String helpers: bounded copy and append, prefix and suffix tests, tokenizer, list lookup, duplication.
#include "libs/corelibs/text/strutil.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"

u64 StrLCpy(char* destination, const char* source, u64 size)
{
    u64 source_length = std::strlen(source);
    if (size > 0)
    {
        u64 count = source_length < size ? source_length : size - 1;
        std::memcpy(destination, source, count);
        destination[count] = '\0';
    }
    return source_length;
}

u64 StrLCat(char* destination, const char* source, u64 size)
{
    u64 source_length = std::strlen(source);
    const void* end = size > 0 ? std::memchr(destination, '\0', size) : nullptr;
    if (!end)
        return size + source_length;

    u64 current = u64(static_cast<const char*>(end) - destination);
    u64 room = size - current - 1;
    u64 count = source_length < room ? source_length : room;
    std::memcpy(destination + current, source, count);
    destination[current + count] = '\0';
    return current + source_length;
}

bool StrStartsWith(const char* text, const char* prefix)
{
    u64 prefix_length = std::strlen(prefix);
    return std::strncmp(text, prefix, prefix_length) == 0;
}

bool StrEndsWith(const char* text, const char* suffix)
{
    u64 text_length = std::strlen(text);
    u64 suffix_length = std::strlen(suffix);
    return text_length >= suffix_length && std::memcmp(text + text_length - suffix_length, suffix, suffix_length) == 0;
}

char* StrTok(char* text, const char* delimiters, char** cursor)
{
    VD_ASSERT(cursor != nullptr);
    char* scan = text ? text : *cursor;
    if (!scan)
        return nullptr;

    scan += std::strspn(scan, delimiters);
    if (*scan == '\0')
    {
        *cursor = nullptr;
        return nullptr;
    }

    char* token = scan;
    scan += std::strcspn(scan, delimiters);
    if (*scan == '\0')
    {
        *cursor = nullptr;
    }
    else
    {
        *scan = '\0';
        *cursor = scan + 1;
    }
    return token;
}

i32 StrIndexInList(const char* text, const char* const* list, i32 count)
{
    for (i32 i = 0; i < count; ++i)
    {
        if (list[i] && std::strcmp(list[i], text) == 0)
            return i;
    }
    return -1;
}

char* AllocatorStrDup(SAllocator* allocator, const char* text)
{
    u64 size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocatorAlloc(allocator, size, 1));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}
