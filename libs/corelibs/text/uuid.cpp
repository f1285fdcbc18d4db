// UUIDs: random creation with getrandom, text form writing and reading, version query.
#include "libs/corelibs/text/strutil.h"
#include "libs/corelibs/text/uuid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace
{
const char g_HexDigits[] = "0123456789abcdef";

// Whether a '-' stands before byte i of the text form.
bool DashBefore(u32 i)
{
    return i == 4 || i == 6 || i == 8 || i == 10;
}

// Fills the bytes from the kernel's random source; false when it fails.
bool FillRandom(u8* bytes, u64 size)
{
    u64 done = 0;
    while (done < size)
    {
        ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += u64(got);
    }
    return true;
}
} // namespace

void UuidCreate(SUuid* uuid)
{
    UuidClear(uuid);
    SUuid random;
    if (!FillRandom(random.m_Bytes, sizeof(random.m_Bytes)))
        return;
    // Version 4 in the high nibble of byte 6, the RFC 4122 variant (binary 10) in the top of byte 8.
    random.m_Bytes[6] = u8((random.m_Bytes[6] & 0x0F) | 0x40);
    random.m_Bytes[8] = u8((random.m_Bytes[8] & 0x3F) | 0x80);
    UuidCopy(&random, uuid);
}

char* UuidToString(const SUuid* uuid, char* out)
{
    char* write = out;
    for (u32 i = 0; i < 16; ++i)
    {
        if (DashBefore(i))
            *write++ = '-';
        *write++ = g_HexDigits[uuid->m_Bytes[i] >> 4];
        *write++ = g_HexDigits[uuid->m_Bytes[i] & 0x0F];
    }
    return out;
}

bool UuidFromString(const char* text, SUuid* uuid)
{
    SUuid parsed;
    u32 position = 0;
    for (u32 i = 0; i < 16; ++i)
    {
        if (DashBefore(i) && text[position++] != '-')
            return false;
        i32 high = StrHexDigitValue(text[position++]);
        if (high < 0)
            return false;
        i32 low = StrHexDigitValue(text[position++]);
        if (low < 0)
            return false;
        parsed.m_Bytes[i] = u8((high << 4) | low);
    }
    UuidCopy(&parsed, uuid);
    return true;
}

i32 UuidClear(SUuid* uuid)
{
    std::memset(uuid->m_Bytes, 0, sizeof(uuid->m_Bytes));
    return 0;
}

void UuidCopy(const SUuid* source, SUuid* destination)
{
    std::memmove(destination->m_Bytes, source->m_Bytes, sizeof(destination->m_Bytes));
}

i32 UuidGetVersion(const SUuid* uuid)
{
    i32 version = uuid->m_Bytes[6] >> 4;
    switch (version)
    {
    case 0:
        for (u8 byte : uuid->m_Bytes)
        {
            if (byte != 0)
                return -1;
        }
        return 0;
    case 1:
    case 2:
    case 5:
        return version;
    case 3:
    case 4: {
        i32 variant = uuid->m_Bytes[8] >> 4;
        return variant >= 8 && variant <= 11 ? version : -1;
    }
    default:
        return -1;
    }
}

void CreateUuid(u8* bytes16)
{
    SUuid uuid;
    UuidCreate(&uuid);
    std::memcpy(bytes16, uuid.m_Bytes, sizeof(uuid.m_Bytes));
}

void GuidCreate(u8* bytes16)
{
    CreateUuid(bytes16);
}

char* GuidToString(const u8* bytes16, char* out)
{
    SUuid uuid;
    std::memcpy(uuid.m_Bytes, bytes16, sizeof(uuid.m_Bytes));
    return UuidToString(&uuid, out);
}

char* UuidToText(const SUuid* uuid, char* out)
{
    return UuidToString(uuid, out);
}
