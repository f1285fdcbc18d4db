// UUIDs: text form both ways, rejection of malformed texts, the version field and random creation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/corelibs/text/uuid.h"

namespace
{
SUuid MakeUuid(std::initializer_list<u8> bytes)
{
    SUuid uuid = {};
    u32 i = 0;
    for (u8 b : bytes)
        uuid.m_Bytes[i++] = b;
    return uuid;
}

std::string ToString(const SUuid& uuid)
{
    char text[UUID_STRING_LENGTH];
    UuidToString(&uuid, text);
    return std::string(text, UUID_STRING_LENGTH);
}

bool SameUuid(const SUuid& a, const SUuid& b)
{
    return std::memcmp(a.m_Bytes, b.m_Bytes, 16) == 0;
}

const SUuid g_Sample = MakeUuid(
    {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3, 0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00});
} // namespace

// ---- Text form ----

TEST(Uuid, TextFormIsLowerCaseGroupsWithoutTerminator)
{
    SUuid nil;
    EXPECT_EQ(UuidClear(&nil), 0);
    EXPECT_EQ(ToString(nil), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(ToString(g_Sample), "123e4567-e89b-12d3-a456-426614174000");

    char text[UUID_STRING_LENGTH + 1];
    text[UUID_STRING_LENGTH] = 'X';
    EXPECT_EQ(UuidToString(&g_Sample, text), text);
    EXPECT_EQ(text[UUID_STRING_LENGTH], 'X') << "no terminator is written";

    // The names other code uses write the same text.
    char other[UUID_STRING_LENGTH];
    EXPECT_EQ(std::string(GuidToString(g_Sample.m_Bytes, other), UUID_STRING_LENGTH), ToString(g_Sample));
    EXPECT_EQ(std::string(UuidToText(&g_Sample, other), UUID_STRING_LENGTH), ToString(g_Sample));
}

TEST(Uuid, ReadsBackWhatItWritesInEitherCase)
{
    SUuid parsed;
    ASSERT_TRUE(UuidFromString(ToString(g_Sample).c_str(), &parsed));
    EXPECT_TRUE(SameUuid(parsed, g_Sample));

    ASSERT_TRUE(UuidFromString("123E4567-E89B-12D3-A456-426614174000", &parsed));
    EXPECT_TRUE(SameUuid(parsed, g_Sample));

    // Exactly 36 characters with nothing after them: the reader must not look further.
    std::string text = ToString(g_Sample);
    char* exact = new char[UUID_STRING_LENGTH];
    std::memcpy(exact, text.data(), UUID_STRING_LENGTH);
    SUuid from_exact;
    EXPECT_TRUE(UuidFromString(exact, &from_exact));
    EXPECT_TRUE(SameUuid(from_exact, g_Sample));
    delete[] exact;

    EXPECT_TRUE(UuidFromString("123e4567-e89b-12d3-a456-426614174000 and more", &parsed));
}

TEST(Uuid, MalformedTextLeavesTheOutputAlone)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"123e4567-e89b-12d3-a456-42661417400", "35 characters"},
        {"", "empty"},
        {"123e4567-e89b-12d3-a456", "cut after a group"},
        {"123e4567-e89b-12d3-a456-", "cut after a dash"},
        {"123e45670e89b-12d3-a456-426614174000", "digit where a dash belongs"},
        {"123e4567-e89b-12d3-a456-4266-4174000", "dash where a digit belongs"},
        {"123e4567-e89b-12d3-a456-42661417400g", "not a hex digit"},
        {"123e4567e89b12d3a456426614174000", "no dashes at all"},
        {" 123e4567-e89b-12d3-a456-426614174000", "leading blank"},
    };
    const SUuid before = MakeUuid({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        // Each text in a block of its own size, so that a read past its terminator is caught.
        u64 size = std::strlen(c.m_Text) + 1;
        char* text = new char[size];
        std::memcpy(text, c.m_Text, size);
        SUuid out = before;
        EXPECT_FALSE(UuidFromString(text, &out));
        EXPECT_TRUE(SameUuid(out, before));
        delete[] text;
    }
}

// ---- Version ----

TEST(Uuid, Version)
{
    struct SCase
    {
        u8 m_Byte6;
        u8 m_Byte8;
        u8 m_Byte15;
        i32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x00, 0x00, 0x00, 0, "nil"},
        {0x00, 0x00, 0x01, -1, "version nibble 0 with a non-zero byte"},
        {0x10, 0x00, 0x00, 1, "version 1 whatever the variant"},
        {0x2F, 0xC0, 0x00, 2, "version 2"},
        {0x30, 0x80, 0x00, 3, "version 3 with the RFC variant"},
        {0x30, 0xC0, 0x00, -1, "version 3 with another variant"},
        {0x4A, 0xBF, 0x00, 4, "version 4, variant nibble 11"},
        {0x40, 0x70, 0x00, -1, "version 4, variant nibble 7"},
        {0x50, 0xF0, 0x00, 5, "version 5"},
        {0x60, 0x80, 0x00, -1, "version 6 is not known"},
        {0xF0, 0x80, 0x00, -1, "version 15"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SUuid uuid = {};
        uuid.m_Bytes[6] = c.m_Byte6;
        uuid.m_Bytes[8] = c.m_Byte8;
        uuid.m_Bytes[15] = c.m_Byte15;
        EXPECT_EQ(UuidGetVersion(&uuid), c.m_Expected);
    }
}

// ---- Creation ----

TEST(Uuid, CreateGivesDistinctRandomVersion4)
{
    SUuid a;
    SUuid b;
    UuidCreate(&a);
    UuidCreate(&b);
    EXPECT_EQ(UuidGetVersion(&a), 4);
    EXPECT_EQ(UuidGetVersion(&b), 4);
    EXPECT_FALSE(SameUuid(a, b));

    u8 raw[16];
    CreateUuid(raw);
    SUuid c;
    std::memcpy(c.m_Bytes, raw, 16);
    EXPECT_EQ(UuidGetVersion(&c), 4);
    GuidCreate(raw);
    std::memcpy(c.m_Bytes, raw, 16);
    EXPECT_EQ(UuidGetVersion(&c), 4);

    SUuid copy;
    UuidCopy(&a, &copy);
    EXPECT_TRUE(SameUuid(copy, a));
}
