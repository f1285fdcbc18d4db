// The 64-bit object id that names a game object: four 16-bit words, most significant first (a 48-bit
// hashed name above a 16-bit instance value).
#pragma once

#include "libs/corelibs/types.h"

struct SObjectID
{
    u16 m_Words[4] = {0, 0, 0, 0};

    /// w0 * 2^48 + w1 * 2^32 + w2 * 2^16 + w3.
    u64 GetValue() const
    {
        return (u64(m_Words[0]) << 48) | (u64(m_Words[1]) << 32) | (u64(m_Words[2]) << 16) | u64(m_Words[3]);
    }
    /// The value with the instance word (w3) taken as 0.
    u64 GetNamePart() const { return GetValue() & ~u64(0xFFFF); }
    static SObjectID FromValue(u64 value)
    {
        SObjectID id;
        id.m_Words[0] = u16(value >> 48);
        id.m_Words[1] = u16(value >> 32);
        id.m_Words[2] = u16(value >> 16);
        id.m_Words[3] = u16(value);
        return id;
    }
    bool operator==(const SObjectID& other) const { return GetValue() == other.GetValue(); }
    bool operator!=(const SObjectID& other) const { return GetValue() != other.GetValue(); }
};
static_assert(sizeof(SObjectID) == 8, "an object id is stored in data as four 16-bit words");
