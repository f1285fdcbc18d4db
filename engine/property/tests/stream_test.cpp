// Memory streams and the stream helpers: partial reads, cut writes, length-prefixed strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/property/stream.h"
#include "libs/testsupport/logcapture.h"
#include "libs/testsupport/assertrecorder.h"

TEST(RamStream, ReadsInChunksUntilTheEnd)
{
    const u8 data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CRamStream stream(static_cast<const void*>(data), sizeof(data));
    struct SCase
    {
        i32 m_Result;
        u64 m_Read;
        bool m_Eof;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_STREAM_OK, 4, false, "first four bytes"},
        {E_STREAM_OK, 4, false, "next four bytes"},
        {E_STREAM_END, 2, true, "only two bytes remain"},
        {E_STREAM_END, 0, true, "nothing remains"},
    };
    u8 buffer[4];
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u64 read = 99;
        EXPECT_EQ(stream.Read(buffer, 1, 4, &read), c.m_Result);
        EXPECT_EQ(read, c.m_Read);
        EXPECT_EQ(stream.IsEof(), c.m_Eof);
    }
    u64 read = 99;
    EXPECT_EQ(stream.Read(buffer, 1, 0, &read), E_STREAM_OK) << "asking for nothing at the end is no shortfall";
    EXPECT_EQ(read, 0u);
}

TEST(RamStream, ReadingExactlyTheRestReachesTheEnd)
{
    const u8 data[6] = {1, 2, 3, 4, 5, 6};
    CRamStream stream(static_cast<const void*>(data), sizeof(data));
    u8 buffer[6];
    u64 read = 0;
    EXPECT_EQ(stream.Read(buffer, 2, 3, &read), E_STREAM_OK);
    EXPECT_EQ(read, 6u);
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(buffer[5], 6);
}

TEST(RamStream, WriteIsCutAtTheSize)
{
    u8 data[10] = {};
    CRamStream stream(static_cast<void*>(data), sizeof(data), "target");
    stream.SetPosition(8);
    const u8 source[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    u64 written = 0;
    EXPECT_EQ(stream.Write(source, 1, 4, &written), E_STREAM_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(data[8], 0xA1);
    EXPECT_EQ(data[9], 0xA2);
    EXPECT_EQ(stream.GetPosition(), 10u);
    EXPECT_EQ(stream.GetName(), "target");
}

TEST(RamStream, ReadOnlyWriteAndOverlongSkipAreReported)
{
    u8 data[4] = {1, 2, 3, 4};
    CRamStream stream(static_cast<const void*>(data), sizeof(data));
    CAssertRecorder recorder;
    u64 written = 7;
    const u8 source[1] = {9};
    EXPECT_NE(stream.Write(source, 1, 1, &written), E_STREAM_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(data[0], 1) << "a read-only buffer is never written";
    stream.Skip(10);
    EXPECT_EQ(stream.GetPosition(), 4u) << "the position stops at the size";
    stream.SeekFromEnd(5);
    EXPECT_EQ(stream.GetPosition(), 0u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_ReadOnly == false"));
    EXPECT_TRUE(recorder.Saw("Eof<=Size"));
    EXPECT_TRUE(recorder.Saw("Size >= offset"));
#endif
}

TEST(Stream, StringRoundTripAndLengthLimit)
{
    std::vector<u8> buffer(4 + 1025 + 64, 0);
    CRamStream stream(static_cast<void*>(buffer.data()), buffer.size(), "strings.bin");
    std::string text = "hello stream";
    EXPECT_EQ(stream.WriteString(text), 4 + text.size());
    EXPECT_EQ(stream.WriteString(""), 4u);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadString(), text);
    std::string empty = "stale";
    EXPECT_EQ(stream.ReadString(empty), 4u);
    EXPECT_EQ(empty, "");

    struct SCase
    {
        u32 m_Length;
        bool m_Accepted;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1024, true, "the longest accepted string"},
        {1025, false, "one byte over the limit is taken as corrupt"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        stream.SetPosition(0);
        stream.WriteU32(c.m_Length);
        stream.WriteBytes(std::string(c.m_Length, 'x').data(), c.m_Length);
        stream.SetPosition(0);
        CLogCapture log;
        std::string read = stream.ReadString();
        if (c.m_Accepted)
        {
            EXPECT_EQ(read.size(), c.m_Length);
            EXPECT_EQ(log.Lines().size(), 0u);
        }
        else
        {
            EXPECT_EQ(read, "");
            EXPECT_EQ(stream.GetPosition(), 4u) << "the stream stays just after the count";
#if VD_LOG_ENABLED
            EXPECT_TRUE(log.Saw("File contains possible corrupt string with strlen(1025): 'strings.bin'"));
#endif
        }
    }
}

TEST(Stream, ShortCountAndReadAll)
{
    const u8 data[3] = {5, 0, 0};
    CRamStream stream(static_cast<const void*>(data), sizeof(data));
    EXPECT_EQ(stream.ReadString(), "") << "a count cut by the end gives an empty string";
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadU32(), 5u) << "missing bytes read as zero";
    std::string all = stream.ReadAll();
    EXPECT_EQ(all, std::string("\x05\x00\x00", 3));
}

TEST(Stream, PrintfKeepsAtMost1023Characters)
{
    std::vector<u8> buffer(2048, 0);
    CRamStream stream(static_cast<void*>(buffer.data()), buffer.size());
    std::string long_text(1500, 'p');
    EXPECT_EQ(stream.Printf("%s", long_text.c_str()), 1023u);
    EXPECT_EQ(stream.Printf("%d-%s", 7, "x"), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 1023, 3), "7-x");
    EXPECT_EQ(stream.WriteText("abc"), 3u);
}

TEST(Stream, ResultNames)
{
    EXPECT_STREQ(StreamResultName(E_STREAM_END), "E_STREAM_END");
    EXPECT_STREQ(StreamResultName(42), "Unknown stream result");
}
