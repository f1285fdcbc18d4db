// Display text of hashed names.
#include "game/worldservices/hashednametext.h"

#include <cstdio>
#include <cstring>

#include "libs/hashstring/hashstring.h"

namespace
{
constexpr u32 TEXT_BUFFER_SIZE = 260;
char s_Texts[2][TEXT_BUFFER_SIZE];
i32 s_TextIndex = -1;

/// Writes `length` characters of `text`, cut to limit - 3 and "..." when longer than the limit.
u32 WriteLimited(char* buffer, const char* text, u32 length, u32 limit)
{
    if (length <= limit)
        return u32(snprintf(buffer, limit + 1, "%.*s", i32(length), text));
    return u32(snprintf(buffer, limit + 1, "%.*s...", i32(limit - 3), text));
}
} // namespace

u32 FormatHashedName(char* buffer, u32 hash, u32 limit)
{
    if (limit < 3)
        limit = 3;
    if (hash == 0)
        return u32(snprintf(buffer, limit + 1, "0x0"));
    const char* text = hash == 0xDEADBEEFu ? "(empty)" : HashStringLookupName(hash, "VegetationSounds");
    if (text[0] == 0 || strcmp(text, "objectid") == 0)
        return u32(snprintf(buffer, limit + 1, "0x%08x", hash));
    const char* line_feed = strchr(text, '\n');
    const u32 length = line_feed ? u32(line_feed - text) : u32(strlen(text));
    return WriteLimited(buffer, text, length, limit);
}

const char* HashedNameText(u32 hash)
{
    s_TextIndex = (s_TextIndex + 1) & 1;
    char* buffer = s_Texts[s_TextIndex];
    FormatHashedName(buffer, hash, TEXT_BUFFER_SIZE - 1);
    return buffer;
}
