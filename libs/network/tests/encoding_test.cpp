// SHA-1, HMAC-SHA1 and base64 against their published vectors; URL escaping and the four-character
// code formatter at their edges; the machine and user name helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libs/network/encoding.h"
#include "libs/network/hostinfo.h"

namespace
{
std::string Hex(const u8* bytes, size_t length)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < length; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}
} // namespace

// ---- SHA-1 ----

TEST(Sha1, PublishedVectors)
{
    struct SCase
    {
        std::string m_Message;
        const char* m_Digest;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "empty message: padding block only"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "one block"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "56 bytes: the length no longer fits the first block"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "a million bytes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u8 digest[20];
        Sha1(c.m_Message.data(), c.m_Message.size(), digest);
        EXPECT_EQ(Hex(digest, 20), c.m_Digest);
    }
}

TEST(Sha1, PiecewiseUpdateMatchesOneShot)
{
    std::string message;
    for (int i = 0; i < 300; ++i)
        message += char('a' + i % 26);
    u8 expected[20];
    Sha1(message.data(), message.size(), expected);
    for (size_t piece : {1u, 7u, 63u, 64u, 65u, 128u})
    {
        SCOPED_TRACE(piece);
        SSha1Context context;
        Sha1Init(&context);
        for (size_t at = 0; at < message.size(); at += piece)
            Sha1Update(&context, message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(Hex(Sha1Final(&context), 20), Hex(expected, 20));
    }
}

// ---- HMAC-SHA1 ----

TEST(HmacSha1, Rfc2202Vectors)
{
    struct SCase
    {
        std::string m_Key;
        std::string m_Data;
        const char* m_Code;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00", "case 1"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79", "case 2: short key"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
         "case 3: binary data"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112", "case 6: key longer than a block is hashed first"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91", "case 7: long key and data over a block"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SSha1Context context;
        HmacSha1Init(&context, c.m_Key.data(), i32(c.m_Key.size()));
        Sha1Update(&context, c.m_Data.data(), c.m_Data.size());
        EXPECT_EQ(Hex(HmacSha1Final(&context), 20), c.m_Code);
    }
}

// ---- Base64 ----

TEST(Base64, Rfc4648VectorsBothWays)
{
    struct SCase
    {
        const char* m_Plain;
        const char* m_Encoded;
    };
    const SCase cases[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                           {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Plain);
        char encoded[16];
        i32 n = Base64Encode(encoded, reinterpret_cast<const u8*>(c.m_Plain), i32(std::strlen(c.m_Plain)));
        EXPECT_EQ(std::string(encoded, size_t(n)), c.m_Encoded);
        u8 decoded[16];
        i32 m = Base64Decode(decoded, c.m_Encoded, i32(std::strlen(c.m_Encoded)));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), size_t(m)), c.m_Plain);
    }
}

TEST(Base64, DecodeEdges)
{
    struct SCase
    {
        const char* m_Text;
        i32 m_Result;
        const char* m_Bytes;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"Zm9v\r\nYmFy", 6, "foobar", "line breaks are skipped"},
        {"Z", -1, "", "a single leftover character"},
        {"Zm9vY", -1, "", "a single character after whole groups"},
        {"Zm8", 2, "fo", "three characters without padding give two bytes"},
        {"Zg", 1, "f", "two characters give one byte"},
        {"Zg==Zm9v", 1, "f", "decoding stops at the first '='"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u8 decoded[16];
        i32 n = Base64Decode(decoded, c.m_Text, i32(std::strlen(c.m_Text)));
        EXPECT_EQ(n, c.m_Result);
        if (n >= 0)
        {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), size_t(n)), c.m_Bytes);
        }
    }
}

// ---- URL escaping ----

TEST(UrlEscape, EscapesAndFits)
{
    struct SCase
    {
        const char* m_Source;
        const char* m_Allowed;
        u64 m_DstLen;
        u64 m_Result;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a b/c", nullptr, 32, 9, "a%20b%2fc", "blank and slash, lower-case digits"},
        {"a b/c", "/", 32, 7, "a%20b/c", "slash allowed by the caller"},
        {"A-z_0.~", nullptr, 32, 7, "A-z_0.~", "unreserved characters stay"},
        {"\xff", nullptr, 32, 3, "%ff", "high byte as unsigned"},
        {"ab", nullptr, 3, 2, "ab", "exactly fits with its NUL"},
        {"ab", nullptr, 2, 0, "", "no room for the NUL"},
        {"a b", nullptr, 5, 0, "", "escape does not fit"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char dst[32];
        EXPECT_EQ(UrlEscape(dst, c.m_DstLen, c.m_Source, c.m_Allowed), c.m_Result);
        EXPECT_STREQ(dst, c.m_Text);
    }
    EXPECT_EQ(UrlEscape(nullptr, 0, "x", nullptr), 0u);
}

TEST(UrlUnescape, DecodesOnlyPercentAndTwoHexDigits)
{
    struct SCase
    {
        const char* m_Source;
        i32 m_DstSize;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a%20b%2Fc", 64, "a b/c", "upper and lower case digits"},
        {"ab%4", 64, "ab%4", "percent and one digit at the end stay"},
        {"ab%", 64, "ab%", "percent at the end stays"},
        {"%zz%41", 64, "%zzA", "non-hexadecimal digits are copied"},
        {"a+b", 64, "a+b", "plus stays plus"},
        {"abcdef", 4, "abc", "buffer full: the last character gives way to the NUL"},
        {"%41%42%43", 3, "AB", "truncation counts decoded bytes"},
        {"", 1, "", "empty"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char dst[64];
        std::memset(dst, 'x', sizeof(dst));
        HttpUrlDecode(dst, c.m_DstSize, c.m_Source);
        EXPECT_STREQ(dst, c.m_Text);
    }
}

TEST(UrlUnescape, RoundTripsEscapedText)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    char escaped[1024];
    ASSERT_GT(UrlEscape(escaped, sizeof(escaped), all.c_str(), nullptr), 0u);
    char back[300];
    UrlUnescape(back, sizeof(back), escaped);
    EXPECT_EQ(std::string(back), all);
}

TEST(UrlUnescape, NeverReadsPastTheTerminator)
{
    // The source is the last bytes of a heap block: a read past the NUL would be seen by the sanitizer.
    for (const char* text : {"%", "%4", "x%"})
    {
        SCOPED_TRACE(text);
        size_t n = std::strlen(text) + 1;
        char* src = static_cast<char*>(std::malloc(n));
        std::memcpy(src, text, n);
        char dst[8];
        UrlUnescape(dst, sizeof(dst), src);
        EXPECT_STREQ(dst, text);
        std::free(src);
    }
}

// ---- Four-character codes ----

TEST(FormatFourCC, LettersDigitsAndQuotedBytes)
{
    struct SCase
    {
        u32 m_Value;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x20636261u, "abc\"0x20\"", "memory order, blank quoted"},
        {0x20464454u, "TDF\"0x20\"", "a file magic"},
        {0x00000000u, "\"0x00\"\"0x00\"\"0x00\"\"0x00\"", "all quoted: 24 characters and the NUL fill 25"},
        {0x39FF5A61u, "aZ\"0xFF\"9", "high byte taken as unsigned, upper-case digits"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char out[FOURCC_TEXT_SIZE + 4];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(FormatFourCC(out, c.m_Value), out);
        EXPECT_STREQ(out, c.m_Text);
        EXPECT_EQ(out[FOURCC_TEXT_SIZE], '#');
    }
}

// ---- Host and user names ----

TEST(HostInfo, NamesFitOrFailEmpty)
{
    char name[257];
    ASSERT_TRUE(NetGetUserName(name, sizeof(name)));
    EXPECT_GT(std::strlen(name), 0u);
    char tiny[1] = {'x'};
    EXPECT_FALSE(GetUserNameText(tiny, sizeof(tiny)));
    EXPECT_EQ(tiny[0], '\0');

    ASSERT_TRUE(GetComputerNameText(name, sizeof(name)));
    EXPECT_GT(std::strlen(name), 0u);
    tiny[0] = 'x';
    EXPECT_FALSE(GetComputerNameText(tiny, sizeof(tiny)));
    EXPECT_EQ(tiny[0], '\0');
}

TEST(HostInfo, ShellOpenReportsAMissingOpener)
{
    const char* old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    setenv("PATH", "/nonexistent-directory", 1);
    EXPECT_FALSE(ShellOpen("file.txt"));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(ShellOpen(""));
}

// ---- UTF-8 and log-safe text ----

TEST(Utf8, SequencesAndWholeTexts)
{
    struct SCase
    {
        std::string m_Bytes;
        u32 m_Length;
        u32 m_CodePoint;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"A", 1, 0x41, "ASCII"},
        {"\xc3\xa9", 2, 0xE9, "two bytes"},
        {"\xe2\x82\xac", 3, 0x20AC, "three bytes"},
        {"\xf0\x9f\x98\x80", 4, 0x1F600, "four bytes"},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF, "the last code point"},
        {"\xf4\x90\x80\x80", 0, 0, "beyond U+10FFFF"},
        {"\xc0\xaf", 0, 0, "an overlong slash"},
        {"\xe0\x80\x80", 0, 0, "an overlong NUL"},
        {"\xed\xa0\x80", 0, 0, "a UTF-16 surrogate"},
        {"\xe2\x82", 0, 0, "cut off by the end"},
        {"\x80", 0, 0, "a continuation byte alone"},
        {"\xc3" "A", 0, 0, "a lead byte followed by ASCII"},
        {"\xff", 0, 0, "a byte never used"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 code_point = 0;
        const u8* bytes = reinterpret_cast<const u8*>(c.m_Bytes.data());
        EXPECT_EQ(Utf8SequenceLength(bytes, c.m_Bytes.size(), &code_point), c.m_Length);
        if (c.m_Length)
        {
            EXPECT_EQ(code_point, c.m_CodePoint);
        }
        EXPECT_EQ(Utf8IsValid(c.m_Bytes.data(), c.m_Bytes.size()), c.m_Length == c.m_Bytes.size());
    }
    EXPECT_EQ(Utf8SequenceLength(nullptr, 0, nullptr), 0u);
    EXPECT_TRUE(Utf8IsValid("", 0));
    EXPECT_TRUE(Utf8IsValid("gr\xc3\xbc\xc3\x9f dich", 11));
    EXPECT_FALSE(Utf8IsValid("gr\xc3\xbc\xc3", 5)) << "a sequence cut at the end of the text";
}

TEST(EscapeForLog, ControlBytesAreEscapedAndLongTextsCut)
{
    char out[64];
    EXPECT_STREQ(EscapeForLog(out, sizeof(out), "GET /\x1b[31m\r\n\\x", 100), "GET /\\x1b[31m\\x0d\\x0a\\\\x");
    EXPECT_STREQ(EscapeForLog(out, sizeof(out), "caf\xc3\xa9\x7f", 100), "caf\\xc3\\xa9\\x7f");
    EXPECT_STREQ(EscapeForLog(out, sizeof(out), "abcdefghij", 4), "abcd...") << "cut at the length asked";
    EXPECT_STREQ(EscapeForLog(out, 12, "abcdefghij", 100), "abcdefgh...") << "cut at the room there is";
    EXPECT_STREQ(EscapeForLog(out, 10, "\x01\x02\x03", 100), "\\x01...") << "never half an escape";
    EXPECT_STREQ(EscapeForLog(out, sizeof(out), nullptr, 10), "");
    char one[1] = {'x'};
    EXPECT_STREQ(EscapeForLog(one, 1, "abc", 10), "");
}
