// Stand-in for the hashed-name functions until the core library's hash header is available.
#pragma once

#include <cstring>

#include "libs/corelibs/types.h"

namespace NTdfHashStopgap
{
inline u32 Rot(u32 x, u32 k)
{
    return (x << k) | (x >> (32 - k));
}
inline u32 Lookup3(const u8* k, u32 length, u32 seed)
{
    u32 a, b, c;
    a = b = c = 0xDEADBEEFu + length + seed;
    while (length > 12)
    {
        a += k[0] + (u32(k[1]) << 8) + (u32(k[2]) << 16) + (u32(k[3]) << 24);
        b += k[4] + (u32(k[5]) << 8) + (u32(k[6]) << 16) + (u32(k[7]) << 24);
        c += k[8] + (u32(k[9]) << 8) + (u32(k[10]) << 16) + (u32(k[11]) << 24);
        a -= c; a ^= Rot(c, 4); c += b;
        b -= a; b ^= Rot(a, 6); a += c;
        c -= b; c ^= Rot(b, 8); b += a;
        a -= c; a ^= Rot(c, 16); c += b;
        b -= a; b ^= Rot(a, 19); a += c;
        c -= b; c ^= Rot(b, 4); b += a;
        length -= 12;
        k += 12;
    }
    switch (length)
    {
    case 12: c += u32(k[11]) << 24; [[fallthrough]];
    case 11: c += u32(k[10]) << 16; [[fallthrough]];
    case 10: c += u32(k[9]) << 8; [[fallthrough]];
    case 9: c += k[8]; [[fallthrough]];
    case 8: b += u32(k[7]) << 24; [[fallthrough]];
    case 7: b += u32(k[6]) << 16; [[fallthrough]];
    case 6: b += u32(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += u32(k[3]) << 24; [[fallthrough]];
    case 3: a += u32(k[2]) << 16; [[fallthrough]];
    case 2: a += u32(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    case 0: return c;
    }
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
    return c;
}
inline u64 Rotl64(u64 x, int r)
{
    return (x << r) | (x >> (64 - r));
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
inline u64 Murmur64(const u8* data, i32 len, u32 seed)
{
    const i32 nblocks = len / 16;
    u64 h1 = seed, h2 = seed;
    const u64 c1 = 0x87C37B91114253D5ull, c2 = 0x4CF5AD432745937Full;
    for (i32 i = 0; i < nblocks; i++)
    {
        u64 k1 = 0, k2 = 0;
        for (int j = 7; j >= 0; --j)
            k1 = (k1 << 8) | data[i * 16 + j];
        for (int j = 7; j >= 0; --j)
            k2 = (k2 << 8) | data[i * 16 + 8 + j];
        k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
        h1 = Rotl64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52DCE729;
        k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        h2 = Rotl64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495AB5;
    }
    const u8* tail = data + nblocks * 16;
    u64 k1 = 0, k2 = 0;
    switch (len & 15)
    {
    case 15: k2 ^= u64(tail[14]) << 48; [[fallthrough]];
    case 14: k2 ^= u64(tail[13]) << 40; [[fallthrough]];
    case 13: k2 ^= u64(tail[12]) << 32; [[fallthrough]];
    case 12: k2 ^= u64(tail[11]) << 24; [[fallthrough]];
    case 11: k2 ^= u64(tail[10]) << 16; [[fallthrough]];
    case 10: k2 ^= u64(tail[9]) << 8; [[fallthrough]];
    case 9: k2 ^= u64(tail[8]); k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2; [[fallthrough]];
    case 8: k1 ^= u64(tail[7]) << 56; [[fallthrough]];
    case 7: k1 ^= u64(tail[6]) << 48; [[fallthrough]];
    case 6: k1 ^= u64(tail[5]) << 40; [[fallthrough]];
    case 5: k1 ^= u64(tail[4]) << 32; [[fallthrough]];
    case 4: k1 ^= u64(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= u64(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= u64(tail[1]) << 8; [[fallthrough]];
    case 1: k1 ^= u64(tail[0]); k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
    }
    h1 ^= u64(len); h2 ^= u64(len);
    h1 += h2; h2 += h1;
    h1 = Fmix64(h1); h2 = Fmix64(h2);
    h1 += h2;
    return h1;
}
} // namespace NTdfHashStopgap

inline u32 HashString(const char* text)
{
    return NTdfHashStopgap::Lookup3((const u8*)text, u32(strlen(text)), 0);
}
inline u64 HashString64(const char* text)
{
    return NTdfHashStopgap::Murmur64((const u8*)text, i32(strlen(text)), 0);
}
