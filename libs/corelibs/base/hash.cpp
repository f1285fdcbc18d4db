// lookup3 hashlittle / hashlittle2 and MurmurHash3 x64 128 over byte ranges of any alignment.
#include "libs/corelibs/base/hash.h"

#include <bit>
#include <cstring>

#include "libs/corelibs/base/assert.h"

namespace
{
// Little-endian loads from any address. On this target they compile to single unaligned moves and
// give exactly the values that assembling the bytes one at a time gives.
template <typename T>
inline T LoadLittle(const u8* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big)
        v = sizeof(T) == 4 ? T(__builtin_bswap32(u32(v))) : T(__builtin_bswap64(u64(v)));
    return v;
}

inline u32 Load32(const u8* p)
{
    return LoadLittle<u32>(p);
}

inline u64 Load64(const u8* p)
{
    return LoadLittle<u64>(p);
}

// Zero-padded little-endian words of a tail come from overlapping loads: the word that ends at the
// last byte holds the tail's last bytes at its top. The shifts are done in 64 bits so that a count of
// 32 stays defined.

// The top `count` (0 to 4) bytes of a word, moved to its bottom.
inline u32 TopBytes(u32 word, size_t count)
{
    return u32(u64(word) >> (8 * (4 - count)));
}

// The word of 1 to 3 bytes.
inline u32 Bytes1To3(const u8* p, size_t n)
{
    return u32(p[0]) | (u32(p[n >> 1]) << (8 * (n >> 1))) | (u32(p[n - 1]) << (8 * (n - 1)));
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
    if (length <= 12)
    {
        if (length == 0)
            return;
        if (length > 8)
        {
            a += Load32(k);
            b += Load32(k + 4);
            c += TopBytes(Load32(k + length - 4), length - 8);
        }
        else if (length >= 4)
        {
            a += Load32(k);
            b += TopBytes(Load32(k + length - 4), length - 4);
        }
        else
        {
            a += Bytes1To3(k, length);
        }
        Lookup3Final(a, b, c);
        return;
    }
    const u8* end = k + length;
    do
    {
        a += Load32(k);
        b += Load32(k + 4);
        c += Load32(k + 8);
        Lookup3Mix(a, b, c);
        k += 12;
    } while (end - k > 12);
    // The 1 to 12 tail bytes, zero-padded: whole words from the front of the tail, and the word that
    // ends at the last byte, shifted down, for the part-filled one.
    const size_t rest = size_t(end - k);
    const u32 last = Load32(end - 4);
    if (rest > 8)
    {
        a += Load32(k);
        b += Load32(k + 4);
        c += TopBytes(last, rest - 8);
    }
    else if (rest > 4)
    {
        a += Load32(k);
        b += TopBytes(last, rest - 4);
    }
    else
    {
        a += TopBytes(last, rest);
    }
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
    // A negative count hashes no bytes (taken as a large unsigned count it would run past the data).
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
        u64 k1, k2;
        if (length > 16 || rest >= 8)
        {
            // The 8 bytes that end at the last byte hold the tail's end at their top.
            const u64 last = Load64(k + rest - 8);
            if (rest > 8)
            {
                k1 = Load64(k);
                k2 = last >> (8 * (16 - rest));
            }
            else
            {
                k1 = last >> (8 * (8 - rest));
                k2 = 0;
            }
        }
        else if (rest >= 4)
        {
            k1 = u64(Load32(k)) | (u64(TopBytes(Load32(k + rest - 4), rest - 4)) << 32);
            k2 = 0;
        }
        else
        {
            k1 = Bytes1To3(k, rest);
            k2 = 0;
        }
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
