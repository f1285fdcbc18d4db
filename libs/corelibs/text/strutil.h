// String helpers on zero-terminated byte strings: bounded copy and append, prefix and suffix tests, a
// re-entrant tokenizer, list lookup and copies into allocator blocks. No locale, no character-set work.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

/// Copies at most size - 1 bytes of the source and terminates when size > 0. Returns the source length;
/// a result >= size means the copy was cut.
u64 StrLCpy(char* destination, const char* source, u64 size);

/// Appends the source to the text already in the destination, never writing past size bytes, and
/// terminates. Returns the length of the text it tried to make; when the destination holds no terminator
/// within size, nothing is written and size + source length is returned.
u64 StrLCat(char* destination, const char* source, u64 size);

/// True when the text begins with the prefix; an empty prefix always matches.
bool StrStartsWith(const char* text, const char* prefix);

/// True when the text is at least as long as the suffix and ends with it (byte comparison).
bool StrEndsWith(const char* text, const char* suffix);

/// StrEndsWith under the name some callers use.
inline bool StringEndsWith(const char* text, const char* suffix)
{
    return StrEndsWith(text, suffix);
}

/// Re-entrant tokenizer: pass the text to start and null to continue from *cursor. Skips leading
/// delimiters, writes a zero over the delimiter that ends the token and returns the token's start; null
/// (with *cursor null) when no token is left. Runs of delimiters give no empty tokens.
char* StrTok(char* text, const char* delimiters, char** cursor);

/// Index of the first of `count` entries equal to the text byte for byte; -1 when none is (also for a
/// count of 0 or less). Null entries match nothing.
i32 StrIndexInList(const char* text, const char* const* list, i32 count);

/// A copy of the text with its terminator in a block of length + 1 bytes (alignment 1) from the
/// allocator, which the caller frees through the same allocator; null when the allocation fails.
char* AllocatorStrDup(SAllocator* allocator, const char* text);

/// Value of one hexadecimal digit (either case), or -1 for any other character.
inline i32 StrHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
