// Hashed names: the 32-bit lookup3 (hashlittle) name hash, the 64-bit MurmurHash3 x64 128 hash and
// the 48-bit wide name cut from it. Pure functions: no state, no allocation, callable from any thread.
#pragma once

#include "libs/corelibs/base/types.h"

/// lookup3 hashlittle of `size` bytes with `seed` as initial value. Any alignment of `data` gives the
/// same value; zero bytes give 0xDEADBEEF + seed. `data` may be null only when `size` is 0.
u32 HashData(const void* data, size_t size, u32 seed);

/// The same hash as HashData under the name many callers use.
u32 HashDataWithLength(const void* data, size_t size, u32 seed);

/// The 32-bit hashed name of a zero-terminated text (not null): HashData over its bytes, seed 0.
/// The empty text hashes to 0xDEADBEEF.
u32 HashString(const char* text);

/// lookup3 hashlittle2: returns the first result and replaces *second_seed with the second. With a
/// second seed of 0 the returned value equals HashData (data, size, seed).
u32 HashData2(const void* data, size_t size, u32 seed, u32* second_seed);

/// First 64-bit word of MurmurHash3 x64 128 of `count` bytes with `seed`. A negative count hashes
/// no bytes (as count 0).
u64 HashData64(const void* data, i32 count, u32 seed);

/// HashData64 of a zero-terminated text (not null), seed 0. The empty text hashes to 0.
u64 HashString64(const char* text);

/// Both 64-bit words of MurmurHash3 x64 128; out[0] is HashData64's result.
void HashData128(const void* data, i32 count, u32 seed, u64 out[2]);

/// The MurmurHash3 64-bit finaliser (fmix64). HashMix64 (0) is 0.
u64 HashMix64(u64 value);

/// A 48-bit hashed name as three 16-bit words, most significant first: m_Words[0] holds bits 47..32,
/// m_Words[1] bits 31..16, m_Words[2] bits 15..0. The all-zero record is the empty name.
struct SHash48
{
    u16 m_Words[3] = {0, 0, 0};

    /// The empty name.
    SHash48() = default;
    /// The top 48 bits of HashString64 (text); the text must not be null.
    explicit SHash48(const char* text);
    /// The top 48 bits of HashData64 (data, count, seed).
    SHash48(const void* data, i32 count, u32 seed);
    /// The low 48 bits of a value; a value with any of its top 16 bits set is reported and cut.
    explicit SHash48(u64 value);

    /// The 48-bit value: word 0 * 2^32 + word 1 * 2^16 + word 2.
    u64 GetValue() const { return (u64(m_Words[0]) << 32) | (u64(m_Words[1]) << 16) | u64(m_Words[2]); }
    bool IsEmpty() const { return (m_Words[0] | m_Words[1] | m_Words[2]) == 0; }
    bool operator==(const SHash48& other) const
    {
        return m_Words[0] == other.m_Words[0] && m_Words[1] == other.m_Words[1] && m_Words[2] == other.m_Words[2];
    }
    bool operator!=(const SHash48& other) const { return !(*this == other); }
};
static_assert(sizeof(SHash48) == 6, "SHash48 is stored in data as three 16-bit words");
