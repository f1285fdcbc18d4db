// Bounded formatting: truncation, termination, length reporting, format failures, allocator formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/corelibs/text/printf.h"
#include "libs/testsupport/recordingallocator.h"

namespace
{
i32 FormatLength(const char* format, ...) __attribute__((format(printf, 1, 2)));
i32 FormatLength(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    i32 length = VStrFormatLength(format, args);
    va_end(args);
    return length;
}

// A wide character the "C" locale cannot convert: the C library's formatting fails on it.
const wchar_t g_Unconvertible[] = {wchar_t(0x100), 0};
} // namespace

// ---- Buffers ----

TEST(SNPrintf, CutsTerminatesAndReportsTheFullLength)
{
    struct SCase
    {
        u64 m_Size;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const char* text = "abcdefghijklmnopqrst"; // 20 characters
    const SCase cases[] = {
        {8, "abcdefg", "8 bytes of a 20-character text: 7 characters and a zero"},
        {1, "", "size 1: only the terminator"},
        {20, "abcdefghijklmnopqrs", "one short of the terminator: cut by one"},
        {21, "abcdefghijklmnopqrst", "exact fit with the terminator"},
        {32, "abcdefghijklmnopqrst", "room to spare"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char buffer[40];
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(SNPrintf(buffer, c.m_Size, "%s", text), 20);
        EXPECT_STREQ(buffer, c.m_Expected);
        EXPECT_EQ(buffer[c.m_Size - 1], '\0') << "the last byte is zero in any case";
        EXPECT_EQ(buffer[c.m_Size], 'X') << "nothing written past the size";
    }
}

TEST(SNPrintf, SizeZeroWritesNothingAndMeasures)
{
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(SNPrintf(buffer, 0, "%d-%s", 1234, "abc"), 8);
    EXPECT_EQ(std::string(buffer, 4), "XXXX");
    EXPECT_EQ(SNPrintf(nullptr, 0, "%d", 42), 2);
}

TEST(SNPrintf, FormatFailureReturnsTheSizeAndStaysTerminated)
{
    char buffer[16];
    std::memset(buffer, 'X', sizeof(buffer));
    EXPECT_EQ(SNPrintf(buffer, sizeof(buffer), "%ls", g_Unconvertible), 16);
    EXPECT_EQ(buffer[15], '\0');
    EXPECT_EQ(FormatLength("%ls", g_Unconvertible), -1);
}

TEST(VStrFormatLength, MeasuresWithoutWriting)
{
    EXPECT_EQ(FormatLength("%s=%05d", "key", 7), 9);
    EXPECT_EQ(FormatLength("%s", ""), 0);
}

// ---- Allocator blocks ----

TEST(AllocatorPrintf, AllocatesExactlyTheTextAndItsTerminator)
{
    SRecordingAllocator allocator;
    u32 length = 999;
    char* text = AllocatorPrintf(allocator.Get(), &length, "%s #%d", "item", 12);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "item #12");
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(allocator.m_LastSize, 9u);
    EXPECT_EQ(allocator.m_LastAlignment, 1u);
    AllocatorFree(allocator.Get(), text);

    text = AllocatorPrintf(allocator.Get(), nullptr, "%s", "");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    AllocatorFree(allocator.Get(), text);
}

TEST(AllocatorPrintf, FailuresReturnNullAndWriteNothing)
{
    struct SCase
    {
        bool m_AllocatorFails;
        bool m_BadFormat;
        int m_Requests;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, false, 1, "the allocator has no memory"},
        {false, true, 0, "the format fails: no block is requested, not even an empty one"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRecordingAllocator allocator;
        allocator.m_Fail = c.m_AllocatorFails;
        u32 length = 77;
        char* text = c.m_BadFormat ? AllocatorPrintf(allocator.Get(), &length, "%ls", g_Unconvertible)
                                   : AllocatorPrintf(allocator.Get(), &length, "%s", "text");
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 77u);
        EXPECT_EQ(allocator.m_Requests, c.m_Requests);
    }
}
