// Hashed names: published lookup3 and MurmurHash3 values, agreement with plain byte-at-a-time forms of
// both algorithms at every length and alignment, and the 48-bit name record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
const char* const REFERENCE_TEXT = "Four score and seven years ago";

// Plain forms of both algorithms, written as the published descriptions read: every byte taken on its
// own, the tail through a switch. The library's word loads must agree with them everywhere.
#define REF_ROT(x, k) (((x) << (k)) | ((x) >> (32 - (k))))

void PlainLookup3(const u8* k, size_t length, u32* pc, u32* pb)
{
    u32 a, b, c;
    a = b = c = 0xDEADBEEF + u32(length) + *pc;
    c += *pb;
    while (length > 12)
    {
        a += k[0] + (u32(k[1]) << 8) + (u32(k[2]) << 16) + (u32(k[3]) << 24);
        b += k[4] + (u32(k[5]) << 8) + (u32(k[6]) << 16) + (u32(k[7]) << 24);
        c += k[8] + (u32(k[9]) << 8) + (u32(k[10]) << 16) + (u32(k[11]) << 24);
        a -= c; a ^= REF_ROT(c, 4);  c += b;
        b -= a; b ^= REF_ROT(a, 6);  a += c;
        c -= b; c ^= REF_ROT(b, 8);  b += a;
        a -= c; a ^= REF_ROT(c, 16); c += b;
        b -= a; b ^= REF_ROT(a, 19); a += c;
        c -= b; c ^= REF_ROT(b, 4);  b += a;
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
    case 0: *pc = c; *pb = b; return;
    }
    c ^= b; c -= REF_ROT(b, 14);
    a ^= c; a -= REF_ROT(c, 11);
    b ^= a; b -= REF_ROT(a, 25);
    c ^= b; c -= REF_ROT(b, 16);
    a ^= c; a -= REF_ROT(c, 4);
    b ^= a; b -= REF_ROT(a, 14);
    c ^= b; c -= REF_ROT(b, 24);
    *pc = c;
    *pb = b;
}

u64 Rotl64(u64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

u64 PlainFmix(u64 k)
{
    k ^= k >> 33; k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33; k *= 0xC4CEB9FE1A85EC53ull;
    k ^= k >> 33;
    return k;
}

void PlainMurmur3(const u8* data, int len, u32 seed, u64 out[2])
{
    const int nblocks = len / 16;
    u64 h1 = seed, h2 = seed;
    const u64 c1 = 0x87C37B91114253D5ull, c2 = 0x4CF5AD432745937Full;
    for (int i = 0; i < nblocks; i++)
    {
        u64 k1 = 0, k2 = 0;
        for (int j = 7; j >= 0; --j)
        {
            k1 = (k1 << 8) | data[i * 16 + j];
            k2 = (k2 << 8) | data[i * 16 + 8 + j];
        }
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
    case 9: k2 ^= u64(tail[8]);
        k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        [[fallthrough]];
    case 8: k1 ^= u64(tail[7]) << 56; [[fallthrough]];
    case 7: k1 ^= u64(tail[6]) << 48; [[fallthrough]];
    case 6: k1 ^= u64(tail[5]) << 40; [[fallthrough]];
    case 5: k1 ^= u64(tail[4]) << 32; [[fallthrough]];
    case 4: k1 ^= u64(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= u64(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= u64(tail[1]) << 8; [[fallthrough]];
    case 1: k1 ^= u64(tail[0]);
        k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
    }
    h1 ^= u64(len); h2 ^= u64(len);
    h1 += h2; h2 += h1;
    h1 = PlainFmix(h1); h2 = PlainFmix(h2);
    h1 += h2; h2 += h1;
    out[0] = h1;
    out[1] = h2;
}

// Bytes that differ at every position, so that a byte dropped or moved changes the hash.
std::vector<u8> PatternBytes(size_t n)
{
    std::vector<u8> bytes(n);
    u32 x = 0x9E3779B9;
    for (size_t i = 0; i < n; ++i)
    {
        x = x * 1664525u + 1013904223u;
        bytes[i] = u8(x >> 24);
    }
    return bytes;
}
// Calls check (p, n) for the first n pattern bytes, every n up to the pattern's size, placed 0 to 7
// bytes into a heap block that ends right after them: the word loads meet every alignment, and the
// sanitizer build catches a read before or after the bytes.
template <typename TCheck>
void ForEveryLengthAndAlignment(const std::vector<u8>& bytes, TCheck&& check)
{
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; n <= bytes.size(); ++n)
        {
            SCOPED_TRACE(testing::Message() << "length " << n << " offset " << offset);
            std::unique_ptr<u8[]> block(new u8[offset + n]);
            std::memcpy(block.get() + offset, bytes.data(), n);
            check(block.get() + offset, n);
            if (testing::Test::HasFatalFailure())
                return;
        }
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// 32-bit hashed names

TEST(HashData, PublishedAndKnownValues)
{
    struct SCase
    {
        const char* m_Text;
        u32 m_Seed;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"", 0, 0xDEADBEEF, "no bytes: the starting value"},
        {"", 0xDEADBEEF, 0xBD5B7DDE, "no bytes: the seed is added"},
        {"abc", 0, 0x0E397631, "three-byte tail only"},
        {REFERENCE_TEXT, 0, 0x17770551, "published test text, seed 0 (two mixed blocks, 6-byte tail)"},
        {REFERENCE_TEXT, 1, 0xCD628161, "published test text, seed 1"},
        {"Engine", 0, 0x1FD28207, "a part name compared as a constant elsewhere"},
        {".ddsc", 0, 0xAFBE6A7B, "a file extension compared as a constant elsewhere"},
        {".ctunec", 0, 0x313C098C, "a file extension compared as a constant elsewhere"},
        {"CCameraModifier", 0, 0x78167AAF, "a class name compared as a constant elsewhere"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const size_t length = std::strlen(c.m_Text);
        EXPECT_EQ(HashData(c.m_Text, length, c.m_Seed), c.m_Expected);
        EXPECT_EQ(HashDataWithLength(c.m_Text, length, c.m_Seed), c.m_Expected);
        if (c.m_Seed == 0)
        {
            EXPECT_EQ(HashString(c.m_Text), c.m_Expected);
        }
    }
    EXPECT_EQ(HashData(nullptr, 0, 5), 0xDEADBEEFu + 5u);
}

TEST(HashData2, PublishedValuesAndAgreementWithHashData)
{
    struct SCase
    {
        const char* m_Text;
        u32 m_Seed;
        u32 m_SecondSeed;
        u32 m_First;
        u32 m_Second;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"", 0, 0, 0xDEADBEEF, 0xDEADBEEF, "no bytes, no seeds"},
        {"", 0, 0xDEADBEEF, 0xBD5B7DDE, 0xDEADBEEF, "no bytes: the second seed goes to the first result only"},
        {"", 0xDEADBEEF, 0xDEADBEEF, 0x9C093CCD, 0xBD5B7DDE, "no bytes, both seeds"},
        {REFERENCE_TEXT, 0, 0, 0x17770551, 0xCE7226E6, "published test text, no seeds"},
        {REFERENCE_TEXT, 0, 1, 0xE3607CAE, 0xBD371DE4, "published test text, second seed 1"},
        {REFERENCE_TEXT, 1, 0, 0xCD628161, 0x6CBEA4B3, "published test text, seed 1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 second = c.m_SecondSeed;
        EXPECT_EQ(HashData2(c.m_Text, std::strlen(c.m_Text), c.m_Seed, &second), c.m_First);
        EXPECT_EQ(second, c.m_Second);
    }
    // With a second seed of 0 the first result is HashData's, at every length.
    std::vector<u8> bytes = PatternBytes(40);
    for (size_t n = 0; n <= bytes.size(); ++n)
    {
        u32 second = 0;
        EXPECT_EQ(HashData2(bytes.data(), n, 77, &second), HashData(bytes.data(), n, 77)) << n;
    }
}

// Every length across several blocks (12 bytes: tail only; 13: one mix and a 1-byte tail; ...) at
// every alignment and several seeds.
TEST(HashData, AgreesWithByteAtATimeFormAtEveryLengthAndAlignment)
{
    const std::vector<u8> bytes = PatternBytes(100);
    ForEveryLengthAndAlignment(bytes, [&](const u8* p, size_t n) {
        for (u32 seed : {0u, 1u, 0xDEADBEEFu})
        {
            u32 c = seed, b = 0x1234567;
            PlainLookup3(p, n, &c, &b);
            u32 second = 0x1234567;
            ASSERT_EQ(HashData2(p, n, seed, &second), c) << "seed " << seed;
            ASSERT_EQ(second, b) << "seed " << seed;
            ASSERT_EQ(HashData(p, n, seed), HashData(bytes.data(), n, seed)) << "seed " << seed;
        }
    });
}

TEST(HashString, TextsAreCaseAndByteExact)
{
    EXPECT_NE(HashString("Name"), HashString("name"));
    EXPECT_NE(HashString("a/b"), HashString("a\\b"));
    const char high[] = {char(0xC3), char(0xA9), 0}; // bytes above 0x7F are taken unsigned
    EXPECT_EQ(HashString(high), HashData(high, 2, 0));
}

// ---------------------------------------------------------------------------------------------------
// 64-bit hashes and 48-bit names

TEST(HashData64, PublishedVerificationValue)
{
    // The published self-check of MurmurHash3 x64 128: hash the keys {0}, {0,1}, ... of lengths 0 to
    // 255 with seed 256 - length, then hash the 256 results (16 bytes each, little-endian) with seed 0;
    // the first four bytes read 0x6384BA69.
    u8 key[256];
    u8 results[256 * 16];
    for (int i = 0; i < 256; ++i)
    {
        key[i] = u8(i);
        u64 out[2];
        HashData128(key, i, u32(256 - i), out);
        for (int j = 0; j < 8; ++j)
        {
            results[i * 16 + j] = u8(out[0] >> (8 * j));
            results[i * 16 + 8 + j] = u8(out[1] >> (8 * j));
        }
        EXPECT_EQ(out[0], HashData64(key, i, u32(256 - i)));
    }
    u64 final_hash[2];
    HashData128(results, sizeof(results), 0, final_hash);
    EXPECT_EQ(u32(final_hash[0]), 0x6384BA69u);
}

TEST(HashData64, AgreesWithByteAtATimeFormAtEveryLengthAndAlignment)
{
    const std::vector<u8> bytes = PatternBytes(80);
    ForEveryLengthAndAlignment(bytes, [&](const u8* p, size_t n) {
        for (u32 seed : {0u, 1u, 0xFFFFFFFFu})
        {
            u64 expected[2];
            PlainMurmur3(p, int(n), seed, expected);
            u64 got[2];
            HashData128(p, i32(n), seed, got);
            ASSERT_EQ(got[0], expected[0]) << "seed " << seed;
            ASSERT_EQ(got[1], expected[1]) << "seed " << seed;
            ASSERT_EQ(HashData64(p, i32(n), seed), expected[0]) << "seed " << seed;
        }
    });
}

TEST(HashData64, EdgeValues)
{
    EXPECT_EQ(HashString64(""), 0u);
    EXPECT_EQ(HashData64(nullptr, 0, 0), 0u);
    EXPECT_EQ(HashMix64(0), 0u);
    EXPECT_NE(HashMix64(1), 1u);
    EXPECT_EQ(HashString64("abc"), HashData64("abc", 3, 0));
    // A negative count would make the published form read 15 bytes; it hashes no bytes instead.
    const char text[] = "0123456789abcdef";
    EXPECT_EQ(HashData64(text, -1, 7), HashData64(text, 0, 7));
    EXPECT_EQ(HashData64(text, -16, 7), HashData64(text, 0, 7));
}

TEST(SHash48, WordsHoldTheTop48BitsMostSignificantFirst)
{
    struct SCase
    {
        u64 m_Value;
        u16 m_Words[3];
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x123456789ABCull, {0x1234, 0x5678, 0x9ABC}, "a 48-bit value"},
        {0x123456789ABCDEF0ull >> 16, {0x1234, 0x5678, 0x9ABC}, "a 64-bit hash cut to its top 48 bits"},
        {0, {0, 0, 0}, "the empty name"},
        {0xFFFFFFFFFFFFull, {0xFFFF, 0xFFFF, 0xFFFF}, "all 48 bits"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SHash48 h(c.m_Value);
        EXPECT_EQ(h.m_Words[0], c.m_Words[0]);
        EXPECT_EQ(h.m_Words[1], c.m_Words[1]);
        EXPECT_EQ(h.m_Words[2], c.m_Words[2]);
        EXPECT_EQ(h.GetValue(), c.m_Value);
        EXPECT_EQ(h.IsEmpty(), c.m_Value == 0);
    }

    EXPECT_TRUE(SHash48().IsEmpty());
    EXPECT_TRUE(SHash48("").IsEmpty());
    EXPECT_EQ(SHash48("CGameObject").GetValue(), HashString64("CGameObject") >> 16);
    EXPECT_EQ(SHash48("CGameObject"), SHash48("CGameObject", 11, 0));
    EXPECT_NE(SHash48("CGameObject"), SHash48("CGameObject", 11, 1));
    EXPECT_EQ(SHash48("abc", 3, 9).GetValue(), HashData64("abc", 3, 9) >> 16);
}

#if VD_ASSERTS_ENABLED
TEST(SHash48, ValueWithTopBitsIsReportedAndCut)
{
    CAssertRecorder recorder;
    SHash48 h(0xABCD123456789ABCull);
    EXPECT_TRUE(recorder.Saw("(hash & 0xFFFF000000000000) == 0"));
    EXPECT_EQ(h.GetValue(), 0x123456789ABCull);
}
#endif
