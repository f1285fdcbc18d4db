// String helpers: bounded copy and append, prefix and suffix tests, the tokenizer, list lookup, copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/corelibs/text/strutil.h"
#include "libs/testsupport/recordingallocator.h"

// ---- Bounded copy and append ----

TEST(StrLCpy, CopiesWhatFitsAndReturnsTheSourceLength)
{
    struct SCase
    {
        const char* m_Source;
        u64 m_Size;
        const char* m_Expected; // null: the destination is not touched
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"hello", 16, "hello", "fits"},
        {"hello", 6, "hello", "exact fit with the terminator"},
        {"hello", 5, "hell", "one short: cut"},
        {"hello", 1, "", "size 1: only the terminator"},
        {"hello", 0, nullptr, "size 0: nothing written"},
        {"", 4, "", "empty source"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char buffer[20];
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(StrLCpy(buffer, c.m_Source, c.m_Size), std::strlen(c.m_Source));
        if (c.m_Expected)
        {
            EXPECT_STREQ(buffer, c.m_Expected);
        }
        EXPECT_EQ(buffer[c.m_Size], 'X') << "nothing written past the size";
    }
}

TEST(StrLCat, AppendsWithinTheSizeAndReportsTheIntendedLength)
{
    struct SCase
    {
        const char* m_Initial; // copied into the buffer with its terminator
        u64 m_Size;
        const char* m_Source;
        u64 m_Result;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"abc", 16, "def", 6, "abcdef", "fits"},
        {"abc", 7, "def", 6, "abcdef", "exact fit"},
        {"abc", 5, "def", 6, "abcd", "cut to the size"},
        {"abc", 4, "def", 6, "abc", "already full: nothing appended, still terminated"},
        {"", 3, "def", 3, "de", "empty destination"},
        {"abc", 16, "", 3, "abc", "empty source"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char buffer[20];
        std::memset(buffer, 'X', sizeof(buffer));
        std::memcpy(buffer, c.m_Initial, std::strlen(c.m_Initial) + 1);
        EXPECT_EQ(StrLCat(buffer, c.m_Source, c.m_Size), c.m_Result);
        EXPECT_STREQ(buffer, c.m_Expected);
    }
}

TEST(StrLCat, DestinationWithoutTerminatorIsLeftAlone)
{
    // Exactly four bytes and no zero among them: the scan must not leave them.
    char* buffer = new char[4]{'a', 'b', 'c', 'd'};
    EXPECT_EQ(StrLCat(buffer, "xyz", 4), 4u + 3u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(StrLCat(buffer, "xyz", 0), 3u);
    delete[] buffer;
}

// ---- Prefix and suffix ----

TEST(StrStartsEndsWith, Table)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Part;
        bool m_Starts;
        bool m_Ends;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"textures/rock.dds", "textures/", true, false, "prefix only"},
        {"textures/rock.dds", ".dds", false, true, "suffix only"},
        {"abc", "", true, true, "empty part always matches"},
        {"", "", true, true, "empty text and part"},
        {"ab", "abc", false, false, "part longer than the text"},
        {"abc", "abc", true, true, "the whole text"},
        {"a.DDS", ".dds", false, false, "case matters"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(StrStartsWith(c.m_Text, c.m_Part), c.m_Starts);
        EXPECT_EQ(StrEndsWith(c.m_Text, c.m_Part), c.m_Ends);
        EXPECT_EQ(StringEndsWith(c.m_Text, c.m_Part), c.m_Ends);
    }
}

// ---- Tokenizer ----

TEST(StrTok, YieldsTokensWithoutEmptyOnes)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Delimiters;
        std::vector<std::string> m_Tokens;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {",a,,b,", ",", {"a", "b"}, "runs of delimiters and delimiters at both ends"},
        {"a b\tc", " \t", {"a", "b", "c"}, "several delimiter characters"},
        {"alone", ",", {"alone"}, "no delimiter in the text"},
        {"", ",", {}, "empty text"},
        {",,,", ",", {}, "only delimiters"},
        {"a,b", "", {"a,b"}, "empty delimiter set: the whole text"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string storage = c.m_Text;
        char* cursor = reinterpret_cast<char*>(1); // any value: starting with a text ignores it
        std::vector<std::string> tokens;
        for (char* token = StrTok(storage.data(), c.m_Delimiters, &cursor); token;
             token = StrTok(nullptr, c.m_Delimiters, &cursor))
            tokens.push_back(token);
        EXPECT_EQ(tokens, c.m_Tokens);
        EXPECT_EQ(cursor, nullptr) << "the cursor is null after the last result";
        EXPECT_EQ(StrTok(nullptr, c.m_Delimiters, &cursor), nullptr) << "continuing past the end stays null";
    }
}

TEST(StrTok, TwoCursorsInterleave)
{
    char first[] = "a,b";
    char second[] = "x;y";
    char* cursor_first = nullptr;
    char* cursor_second = nullptr;
    EXPECT_STREQ(StrTok(first, ",", &cursor_first), "a");
    EXPECT_STREQ(StrTok(second, ";", &cursor_second), "x");
    EXPECT_STREQ(StrTok(nullptr, ",", &cursor_first), "b");
    EXPECT_STREQ(StrTok(nullptr, ";", &cursor_second), "y");
    EXPECT_EQ(StrTok(nullptr, ",", &cursor_first), nullptr);
}

// ---- Lists and copies ----

TEST(StrIndexInList, Table)
{
    const char* list[] = {"a", "b", "b", nullptr, ""};
    struct SCase
    {
        const char* m_Text;
        i32 m_Count;
        i32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"b", 3, 1, "the first of two equal entries"},
        {"c", 3, -1, "absent"},
        {"a", 0, -1, "count 0"},
        {"a", -5, -1, "negative count"},
        {"", 5, 4, "empty text matches an empty entry, a null entry matches nothing"},
        {"B", 3, -1, "byte for byte: case matters"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(StrIndexInList(c.m_Text, list, c.m_Count), c.m_Expected);
    }
}

TEST(AllocatorStrDup, CopiesIntoAnExactBlockOrReturnsNull)
{
    SRecordingAllocator allocator;
    char* copy = AllocatorStrDup(allocator.Get(), "terrain");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "terrain");
    EXPECT_EQ(allocator.m_LastSize, 8u);
    EXPECT_EQ(allocator.m_LastAlignment, 1u);
    AllocatorFree(allocator.Get(), copy);

    allocator.m_Fail = true;
    EXPECT_EQ(AllocatorStrDup(allocator.Get(), "terrain"), nullptr);
}
