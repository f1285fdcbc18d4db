// Tests of the zlib decompression fragment in one-shot and streaming mode, run directly and as a
// queued fragment.
#include "libs/io/zlibfragment.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libs/io/archivewriter.h"
#include "libs/io/tests/iotestsupport.h"

namespace
{
std::vector<u8> Packed(const std::vector<u8>& data)
{
    void* packed = nullptr;
    u32 size = 0;
    EXPECT_TRUE(DeflateRaw(data.data(), u32(data.size()), AllocatorGetDefault(), &packed, &size));
    std::vector<u8> out(static_cast<u8*>(packed), static_cast<u8*>(packed) + size);
    AllocatorFree(AllocatorGetDefault(), packed);
    return out;
}

std::vector<u8> Text(u32 size)
{
    std::vector<u8> data(size);
    for (u32 i = 0; i < size; ++i)
        data[i] = u8('a' + (i * 7 + i / 13) % 26);
    return data;
}

/// A parameter block; with a stream, in streaming mode.
SDecompressZlibFragmentParams MakeParams(const u8* input, u32 input_size, std::vector<u8>& output, i32* status,
                                         z_stream* stream = nullptr, u64* produced = nullptr)
{
    SDecompressZlibFragmentParams params;
    memset(&params, 0, sizeof(params));
    params.m_Input = input;
    params.m_InputSize = input_size;
    params.m_Output = output.data();
    params.m_OutputSize = u32(output.size());
    params.m_Status = status;
    params.m_Stream = stream;
    params.m_Produced = produced;
    params.m_Flags = stream ? DECOMPRESS_ZLIB_FLAG_STREAMING : 0;
    return params;
}

class CZlibFragmentTest : public ::testing::TestWithParam<u32>
{
protected:
    void SetUp() override { ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRegisterFragments(IOStaticFragments)); }
    i32 RunOneShot(const std::vector<u8>& input, std::vector<u8>& output)
    {
        i32 status = 0;
        SDecompressZlibFragmentParams params = MakeParams(input.data(), u32(input.size()), output, &status);
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRunProgram(DecompressZlibFragmentHash(), &params, sizeof(params)));
        CpuFragmentWaitForFlag(&status);
        return status;
    }
    CFragmentSystemScope m_Fragments{GetParam()};
};

TEST_P(CZlibFragmentTest, OneShotChunksNeedTheirExactSize)
{
    const std::vector<u8> data = Text(50000);
    const std::vector<u8> packed = Packed(data);
    struct SCase
    {
        u32 m_OutputSize;
        i32 m_Status;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {50000, DECOMPRESS_ZLIB_STATUS_DONE, "inflates to exactly the output size"},
        {49999, DECOMPRESS_ZLIB_STATUS_FAILED, "the chunk holds more than its output"},
        {50001, DECOMPRESS_ZLIB_STATUS_FAILED, "the chunk holds less than its output says"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        std::vector<u8> output(c.m_OutputSize);
        EXPECT_EQ(c.m_Status, RunOneShot(packed, output));
        if (c.m_Status == DECOMPRESS_ZLIB_STATUS_DONE)
        {
            EXPECT_EQ(data, output);
        }
    }
}

TEST_P(CZlibFragmentTest, CorruptInputLogsTheZlibCodeOnce)
{
    std::vector<u8> packed = Packed(Text(1000));
    packed[0] = 0xFF; // reserved block type
    std::vector<u8> output(1000);
    CLogCapture log;
    EXPECT_EQ(DECOMPRESS_ZLIB_STATUS_FAILED, RunOneShot(packed, output));
#if VD_LOG_ENABLED
    EXPECT_EQ(1u, log.Count("inflate failed - Unexpected errorcode from zlib -3."));
#endif
}

TEST_P(CZlibFragmentTest, StreamingKeepsTheStreamOpenUntilItsEnd)
{
    const std::vector<u8> data = Text(200000);
    const std::vector<u8> packed = Packed(data);
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    ASSERT_EQ(Z_OK, inflateInit2(&stream, -15));
    std::vector<u8> output(data.size());
    u64 produced = 0;
    const u32 half = u32(packed.size() / 2);
    struct SStep
    {
        u32 m_From;
        u32 m_To;
        bool m_NotFinished;
        const char* m_pWhy;
    };
    const SStep steps[] = {
        {0, half, true, "input that ends in the middle of the stream"},
        {half, u32(packed.size()), false, "the rest reaches the stream's end"},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.m_pWhy);
        i32 status = 0;
        SDecompressZlibFragmentParams params = MakeParams(packed.data() + step.m_From, step.m_To - step.m_From, output,
                                                          &status, &stream, &produced);
        CpuFragmentRunProgram(DecompressZlibFragmentHash(), &params, sizeof(params));
        CpuFragmentWaitForFlag(&status);
        EXPECT_EQ(DECOMPRESS_ZLIB_STATUS_DONE, status);
        // The queued copy of the block carried the flags; the direct answer is in the stream and count.
        EXPECT_EQ(step.m_NotFinished, produced < data.size());
    }
    EXPECT_EQ(data, output);
    inflateEnd(&stream);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, CZlibFragmentTest, ::testing::Values(0u, 2u));

TEST(ZlibFragmentDirectTest, StreamingFlagsAreWrittenIntoTheBlock)
{
    const std::vector<u8> data = Text(100000);
    const std::vector<u8> packed = Packed(data);
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    ASSERT_EQ(Z_OK, inflateInit2(&stream, -15));
    std::vector<u8> output(data.size());
    u64 produced = 0;
    i32 status = 0;
    SDecompressZlibFragmentParams params =
        MakeParams(packed.data(), u32(packed.size() / 3), output, &status, &stream, &produced);
    DecompressZlibFragment(&params, nullptr);
    EXPECT_EQ(DECOMPRESS_ZLIB_STATUS_DONE, status);
    EXPECT_TRUE(params.m_Flags & DECOMPRESS_ZLIB_FLAG_NOT_FINISHED);
    EXPECT_EQ(stream.total_out, produced);
    inflateEnd(&stream);
}
} // namespace
