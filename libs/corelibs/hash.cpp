// lookup3 hashlittle / hashlittle2 and MurmurHash3 x64 128 over byte ranges of any alignment.
#include "libs/corelibs/hash.h"

#include <bit>
#include <cstring>

#include "libs/corelibs/assert.h"

namespace
{
typedef unsigned __int128 u128;

// Little-endian loads from any address. On this target they compile to single unaligned moves and
// give exactly the values that assembling the bytes one at a time gives.
inline u32 Load32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline u64 Load64(const u8* p)
{
    u64 v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// The little-endian value of a whole input of 1 to 16 bytes, zero above its length. Overlapping
// loads put the same bytes at the same positions, so or-ing them is exact.
inline u128 LoadShort(const u8* p, size_t n)
{
    if (n >= 8)
        return u128(Load64(p)) | (u128(Load64(p + n - 8)) << (8 * (n - 8)));
    if (n >= 4)
        return u128(Load32(p) | (u64(Load32(p + n - 4)) << (8 * (n - 4))));
    return u128(u32(p[0]) | (u32(p[n >> 1]) << (8 * (n >> 1))) | (u32(p[n - 1]) << (8 * (n - 1))));
}

// ---------------------------------------------------------------------------------------------------
// lookup3 (hashlittle, hashlittle2)

inline u32 Rot32(u32 x, u32 k)
{
    return (x << k) | (x >> (32 - k));
}

inline void Lookup3Mix(u32& a, u32& b, u32& c)
{
    a -= c; a ^= Rot32(c, 4);  c += b;
    b -= a; b ^= Rot32(a, 6);  a += c;
    c -= b; c ^= Rot32(b, 8);  b += a;
    a -= c; a ^= Rot32(c, 16); c += b;
    b -= a; b ^= Rot32(a, 19); a += c;
    c -= b; c ^= Rot32(b, 4);  b += a;
}

inline void Lookup3Final(u32& a, u32& b, u32& c)
{
    c ^= b; c -= Rot32(b, 14);
    a ^= c; a -= Rot32(c, 11);
    b ^= a; b -= Rot32(a, 25);
    c ^= b; c -= Rot32(b, 16);
    a ^= c; a -= Rot32(c, 4);
    b ^= a; b -= Rot32(a, 14);
    c ^= b; c -= Rot32(b, 24);
}

// Consumes the bytes into the state words (a, b, c) and leaves the results in c (first) and b
// (second). Blocks of 12 are mixed while more than 12 bytes remain; the last 1 to 12 bytes are added
// zero-padded and finalised. Zero bytes leave the state untouched.
inline void Lookup3(const u8* k, size_t length, u32& a, u32& b, u32& c)
{
    if (length == 0)
        return;
    const u8* end = k + length;
    u128 tail;
    if (length > 12)
    {
        do
        {
            a += Load32(k);
            b += Load32(k + 4);
            c += Load32(k + 8);
            Lookup3Mix(a, b, c);
            k += 12;
        } while (end - k > 12);
        // The last 12 bytes of the input hold the 1 to 12 tail bytes at their top; shift them down.
        u128 window = u128(Load64(end - 12)) | (u128(Load32(end - 4)) << 64);
        tail = window >> (8 * (12 - (end - k)));
    }
    else
    {
        tail = LoadShort(k, length);
    }
    a += u32(tail);
    b += u32(tail >> 32);
    c += u32(tail >> 64);
    Lookup3Final(a, b, c);
}

// ---------------------------------------------------------------------------------------------------
// MurmurHash3 x64 128

constexpr u64 MURMUR_C1 = 0x87C37B91114253D5ull;
constexpr u64 MURMUR_C2 = 0x4CF5AD432745937Full;

inline u64 Rot64(u64 x, u32 k)
{
    return (x << k) | (x >> (64 - k));
}

inline u64 Fmix64(u64 k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

inline void Murmur3x64(const void* data, i32 count, u32 seed, u64& out1, u64& out2)
{
    // A negative count would make the reference read past the data; it hashes nothing instead.
    const size_t length = count > 0 ? size_t(count) : 0;
    const u8* k = static_cast<const u8*>(data);
    const u8* blocks_end = k + (length & ~size_t(15));
    u64 h1 = seed;
    u64 h2 = seed;
    for (; k != blocks_end; k += 16)
    {
        u64 k1 = Load64(k);
        u64 k2 = Load64(k + 8);
        k1 *= MURMUR_C1; k1 = Rot64(k1, 31); k1 *= MURMUR_C2; h1 ^= k1;
        h1 = Rot64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52DCE729;
        k2 *= MURMUR_C2; k2 = Rot64(k2, 33); k2 *= MURMUR_C1; h2 ^= k2;
        h2 = Rot64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495AB5;
    }
    // The 1 to 15 tail bytes, zero-padded. A zero word changes nothing in its step, so both steps can
    // run whatever the tail's length.
    const size_t rest = length & 15;
    if (rest)
    {
        u128 tail;
        if (length > 16)
            tail = (u128(Load64(k + rest - 16)) | (u128(Load64(k + rest - 8)) << 64)) >> (8 * (16 - rest));
        else
            tail = LoadShort(k, rest);
        u64 k1 = u64(tail);
        u64 k2 = u64(tail >> 64);
        k2 *= MURMUR_C2; k2 = Rot64(k2, 33); k2 *= MURMUR_C1; h2 ^= k2;
        k1 *= MURMUR_C1; k1 = Rot64(k1, 31); k1 *= MURMUR_C2; h1 ^= k1;
    }
    h1 ^= u64(length);
    h2 ^= u64(length);
    h1 += h2;
    h2 += h1;
    h1 = Fmix64(h1);
    h2 = Fmix64(h2);
    h1 += h2;
    h2 += h1;
    out1 = h1;
    out2 = h2;
}
} // namespace

u32 HashData(const void* data, size_t size, u32 seed)
{
    u32 a = 0xDEADBEEFu + u32(size) + seed;
    u32 b = a;
    u32 c = a;
    Lookup3(static_cast<const u8*>(data), size, a, b, c);
    return c;
}

u32 HashDataWithLength(const void* data, size_t size, u32 seed)
{
    return HashData(data, size, seed);
}

u32 HashString(const char* text)
{
    return HashData(text, std::strlen(text), 0);
}

u32 HashData2(const void* data, size_t size, u32 seed, u32* second_seed)
{
    u32 a = 0xDEADBEEFu + u32(size) + seed;
    u32 b = a;
    u32 c = a + *second_seed;
    Lookup3(static_cast<const u8*>(data), size, a, b, c);
    *second_seed = b;
    return c;
}

u64 HashData64(const void* data, i32 count, u32 seed)
{
    u64 h1, h2;
    Murmur3x64(data, count, seed, h1, h2);
    return h1;
}

u64 HashString64(const char* text)
{
    return HashData64(text, i32(std::strlen(text)), 0);
}

void HashData128(const void* data, i32 count, u32 seed, u64 out[2])
{
    Murmur3x64(data, count, seed, out[0], out[1]);
}

u64 HashMix64(u64 value)
{
    return Fmix64(value);
}

namespace
{
void Hash48Store(u16 words[3], u64 value)
{
    words[0] = u16(value >> 32);
    words[1] = u16(value >> 16);
    words[2] = u16(value);
}
} // namespace

SHash48::SHash48(const char* text)
{
    Hash48Store(m_Words, HashString64(text) >> 16);
}

SHash48::SHash48(const void* data, i32 count, u32 seed)
{
    Hash48Store(m_Words, HashData64(data, count, seed) >> 16);
}

SHash48::SHash48(u64 hash)
{
    VD_ASSERT((hash & 0xFFFF000000000000) == 0);
    Hash48Store(m_Words, hash);
}
