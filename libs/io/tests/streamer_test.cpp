// Tests of the streamer over a directory and an archive mount: accepting and ordering requests, ids,
// canceling, split files, containers unpacked chunk by chunk, malformed containers, contiguous
// batches and creators that take their time.
#include "libs/io/streamer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/archivewriter.h"
#include "libs/io/streamcontainer.h"
#include "libs/io/streamer_local.h"
#include "libs/io/tests/iotestsupport.h"
#include "libs/io/vfs.h"

namespace
{
constexpr u32 STREAM_BUFFER = 64 * 1024;

struct SPiece
{
    i32 m_ID;
    std::string m_Name;
    u64 m_Offset;
    std::vector<u8> m_Data;
    u32 m_Remaining;
    u32 m_Total;
};

struct SNotice
{
    u32 m_Event;
    i32 m_ID;
    u32 m_Error;
};

std::vector<SPiece> g_Pieces;
std::vector<SNotice> g_Notices;
std::vector<std::pair<i32, u32>> g_Errors;
u32 g_HandlerCalls = 0;
bool g_HandlerHolds = false;

void RecordPiece(SStreamerCreateInfo* info)
{
    ++g_HandlerCalls;
    if (g_HandlerHolds)
        return;
    const u8* data = static_cast<const u8*>(info->m_Data);
    g_Pieces.push_back({info->m_ID, info->m_Request.m_Filename, StreamerCreateInfoGetOffset(info),
                        std::vector<u8>(data, data + info->m_DataSize), info->m_BytesRemaining, info->m_TotalSize});
    *info->m_DoneSignal = 1;
}

void RecordNotice(u32 event, SStreamerInternalRequest* request, i32 id)
{
    g_Notices.push_back({event, id, StreamerInternalRequestGetError(request)});
}

void RecordError(SStreamerInternalRequest* request, u32 error)
{
    (void)request;
    g_Errors.push_back({-1, error});
}

std::vector<u8> Bytes(u32 size, u32 seed, bool compressible)
{
    std::vector<u8> data(size);
    u32 state = seed * 2654435761u + 1;
    for (u32 i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        data[i] = compressible ? u8('a' + (i / 5 + seed) % 26) : u8(state >> 24);
    }
    return data;
}

class CStreamerTest : public ::testing::TestWithParam<u32>
{
protected:
    void SetUp() override
    {
        g_Pieces.clear();
        g_Notices.clear();
        g_Errors.clear();
        g_HandlerCalls = 0;
        g_HandlerHolds = false;
        ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsMount(m_Vfs, "dir", 10, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH,
                                                m_Folder.Path().c_str(), E_VFS_MOUNT_KEY_END));
    }
    void TearDown() override
    {
        DestroyStreamer();
    }
    SStreamerCreateParams Params(u32 flags = E_SF_SYNCHRONOUS_FILE_INFO | E_SF_CONTIGUOUS_BATCHES)
    {
        SStreamerCreateParams params;
        memset(&params, 0, sizeof(params));
        params.m_Vfs = m_Vfs;
        params.m_ErrorCallback = RecordError;
        params.m_StreamBufferSize = STREAM_BUFFER;
        params.m_UnpackBufferSize = STREAM_BUFFER;
        params.m_MaxNumStreamRequests = 512;
        params.m_FileOffsetAlignment = 2048;
        params.m_FileReadAlignment = 1;
        params.m_StreamBufferAddressAlignment = 128;
        params.m_MemoryAddressAlignment = 16;
        params.m_EnableDebugInfo = 1;
        params.m_StreamerFlags = flags;
        return params;
    }
    void CreateStreamer(const SStreamerCreateParams& params)
    {
        m_Size = StreamerGetRequiredMemorySize(&params);
        m_Block = AllocatorAlloc(AllocatorGetDefault(), m_Size, 128);
        ASSERT_EQ(u32(E_SR_OK), StreamerCreate(&params, m_Block, m_Size));
    }
    void DestroyStreamer()
    {
        if (!m_Block)
            return;
        RunUntilIdle();
        StreamerDestroy();
        AllocatorFree(AllocatorGetDefault(), m_Block);
        m_Block = nullptr;
    }
    /// Updates until the streamer has nothing left to do (fragment work is helped along meanwhile).
    void RunUntilIdle()
    {
        // A guard against a hang, not a speed check: a minute of wall time.
        const u64 give_up = TimerGetTicks() + 60 * TIMER_FREQUENCY;
        while (TimerGetTicks() < give_up)
        {
            StreamerUpdate(20000);
            while (CpuFragmentHelpOnce())
            {
            }
            SStreamerInstance* streamer = StreamerGetInstance();
            if (StreamerGetBusyFlags() == 0 && streamer->m_NumRequests == 0 &&
                streamer->m_NumPendingFileInfoRequests == 0 && streamer->m_ReadQueueLen == 0 &&
                streamer->m_FragmentQueueCount.load() == 0)
                return;
            ThreadYield();
        }
        SStreamerInstance* streamer = StreamerGetInstance();
        ADD_FAILURE() << "the streamer did not become idle: state " << streamer->m_InternalState << ", requests "
                      << streamer->m_NumRequests << ", read queue " << streamer->m_ReadQueueLen << ", create queue "
                      << streamer->m_CreateQueueLen << ", names free " << streamer->m_NumEmptyFilenames;
    }
    i32 Load(const char* name, i16 priority = 0, u16 flags = 0, u32 chunk = 0, u32* out_result = nullptr)
    {
        SStreamerRequest request;
        StreamerRequestInit(&request, name, priority, nullptr);
        request.m_NotifyCallback = RecordNotice;
        request.m_Flags = flags;
        request.m_ChunkSize = chunk;
        i32 id = -1;
        const u32 result = StreamerLoadResource(&request, RecordPiece, &id);
        if (out_result)
            *out_result = result;
        return id;
    }
    void WriteFile(const std::string& name, const std::vector<u8>& data)
    {
        ASSERT_EQ(E_FILE_OK, FileSave((m_Folder / name).c_str(), data.data(), data.size()));
    }
    std::vector<u8> Container(const std::vector<u8>& data, u32 chunk)
    {
        void* packed = nullptr;
        u32 size = 0;
        EXPECT_TRUE(StreamContainerWrite(data.data(), u32(data.size()), chunk, AllocatorGetDefault(), &packed, &size));
        std::vector<u8> out(static_cast<u8*>(packed), static_cast<u8*>(packed) + size);
        AllocatorFree(AllocatorGetDefault(), packed);
        return out;
    }
    /// The pieces of one request joined in order; checks that remaining counts down to 0.
    std::vector<u8> Joined(i32 id)
    {
        std::vector<u8> joined;
        u32 previous_remaining = ~0u;
        for (const SPiece& piece : g_Pieces)
        {
            if (piece.m_ID != id)
                continue;
            EXPECT_EQ(joined.size(), piece.m_Offset);
            EXPECT_LT(piece.m_Remaining, previous_remaining);
            previous_remaining = piece.m_Remaining;
            joined.insert(joined.end(), piece.m_Data.begin(), piece.m_Data.end());
        }
        EXPECT_EQ(0u, previous_remaining);
        return joined;
    }
    u32 PieceCount(i32 id) const
    {
        u32 count = 0;
        for (const SPiece& piece : g_Pieces)
            count += piece.m_ID == id ? 1 : 0;
        return count;
    }

    CFragmentSystemScope m_Fragments{GetParam()};
    CVfsScope m_Scope;
    SVfs* m_Vfs = m_Scope.m_Vfs;
    void* m_Block = nullptr;
    u64 m_Size = 0;
    CScratchFolder m_Folder;
};

TEST(StreamerNameTest, ResultsAndErrorsHaveNames)
{
    EXPECT_STREQ("E_SR_FAILED_TO_CREATE_MUTEX", StreamerGetResultName(9));
    EXPECT_STREQ("Unknown error!", StreamerGetResultName(E_SR_PENDING));
    EXPECT_STREQ("E_SE_UNHANDLED_DECOMPRESSION_ERROR", StreamerGetErrorName(6));
    EXPECT_STREQ("Unknown error!", StreamerGetErrorName(7));
}

TEST_P(CStreamerTest, EqualPrioritiesKeepTheirOrderAndAHigherOneGoesFirst)
{
    WriteFile("a.bin", Bytes(100, 1, false));
    WriteFile("b.bin", Bytes(100, 2, false));
    WriteFile("c.bin", Bytes(100, 3, false));
    CreateStreamer(Params(E_SF_SYNCHRONOUS_FILE_INFO));
    const i32 a = Load("a.bin", 0);
    const i32 b = Load("b.bin", 0);
    const i32 c = Load("c.bin", 5);
    RunUntilIdle();
    ASSERT_EQ(3u, g_Pieces.size());
    EXPECT_EQ(c, g_Pieces[0].m_ID);
    EXPECT_EQ(a, g_Pieces[1].m_ID);
    EXPECT_EQ(b, g_Pieces[2].m_ID);
    EXPECT_EQ(Bytes(100, 2, false), g_Pieces[2].m_Data);
    ASSERT_EQ(3u, g_Notices.size());
    for (const SNotice& notice : g_Notices)
        EXPECT_EQ(u32(E_SN_CREATED), notice.m_Event);
}

TEST_P(CStreamerTest, FileInformationInFlightGivesTheSameResult)
{
    WriteFile("a.bin", Bytes(3000, 1, false));
    CreateStreamer(Params(E_SF_CONTIGUOUS_BATCHES));
    const i32 a = Load("a.bin");
    const i32 missing = Load("missing.bin");
    RunUntilIdle();
    EXPECT_EQ(Bytes(3000, 1, false), Joined(a));
    ASSERT_EQ(2u, g_Notices.size());
    EXPECT_EQ(missing, g_Notices[0].m_ID);
    EXPECT_EQ(u32(E_SN_FAILED), g_Notices[0].m_Event);
    EXPECT_EQ(u32(E_SE_FILE_NOT_FOUND), g_Notices[0].m_Error);
}

TEST_P(CStreamerTest, RefusalsAtTheCallLeaveNoId)
{
    CreateStreamer(Params());
    WriteFile("f.bin", Bytes(10, 1, false));
    struct SCase
    {
        std::string m_Name;
        u16 m_Flags;
        u32 m_Chunk;
        u32 m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {std::string(255, 'n'), 0, 0, E_SR_OK, "255 characters fit the name slot (a missing file fails later)"},
        {std::string(256, 'n'), 0, 0, E_SR_RESOURCE_NAME_TOO_LONG, "256 characters do not"},
        {"f.bin", E_SRF_STREAM_IN_CHUNKS, 100, E_SR_INVAL, "a chunk size off the buffer alignment"},
        {"f.bin", 0, 256, E_SR_INVAL, "a chunk size without streaming in chunks"},
        {"f.bin", E_SRF_STREAM_IN_CHUNKS, STREAM_BUFFER * 2, E_SR_RESOURCE_TOO_LARGE, "a chunk beyond the buffer"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 result = 0;
        const i32 id = Load(c.m_Name.c_str(), 0, c.m_Flags, c.m_Chunk, &result);
        EXPECT_EQ(c.m_Result, result);
        EXPECT_EQ(c.m_Result == E_SR_OK, id >= 0);
    }
}

TEST_P(CStreamerTest, The513thOutstandingRequestIsRefused)
{
    WriteFile("f.bin", Bytes(10, 1, false));
    CreateStreamer(Params());
    for (u32 i = 0; i < 512; ++i)
        ASSERT_GE(Load("f.bin"), 0) << i;
    u32 result = 0;
    EXPECT_EQ(-1, Load("f.bin", 0, 0, 0, &result));
    EXPECT_EQ(u32(E_SR_STREAMQUEUE_FULL), result);
    RunUntilIdle();
    EXPECT_EQ(512u, g_Pieces.size());
}

TEST_P(CStreamerTest, IdsWrapFromTheLargestToZero)
{
    WriteFile("f.bin", Bytes(10, 1, false));
    CreateStreamer(Params());
    StreamerGetInstance()->m_IdCounter.store(0x7FFFFFFF);
    EXPECT_EQ(0x7FFFFFFF, Load("f.bin"));
    EXPECT_EQ(0, Load("f.bin"));
    EXPECT_EQ(1, Load("f.bin"));
}

TEST_P(CStreamerTest, CancelNotifiesOnceOnlyWhenAsked)
{
    WriteFile("f.bin", Bytes(10, 1, false));
    CreateStreamer(Params());
    EXPECT_EQ(u32(E_SR_REQUEST_NOT_FOUND), StreamerCancelRequest(12345));
    const i32 quiet = Load("f.bin");
    const i32 loud = Load("f.bin");
    EXPECT_EQ(u32(E_SR_OK), StreamerCancelRequestNoCallback(quiet));
    EXPECT_EQ(u32(E_SR_OK), StreamerCancelRequest(loud));
    EXPECT_EQ(u32(E_SR_REQUEST_NOT_FOUND), StreamerCancelRequest(loud));
    RunUntilIdle();
    ASSERT_EQ(1u, g_Notices.size());
    EXPECT_EQ(loud, g_Notices[0].m_ID);
    EXPECT_EQ(u32(E_SN_CANCELED), g_Notices[0].m_Event);
    EXPECT_EQ(u32(E_SE_USER_ABORTED), g_Notices[0].m_Error);
    EXPECT_TRUE(g_Pieces.empty());
}

TEST_P(CStreamerTest, AFileSplitAcrossBuffersReachesItsCreatorWhole)
{
    const std::vector<u8> first = Bytes(40000, 1, false);
    const std::vector<u8> second = Bytes(50000, 2, false);
    WriteFile("first.bin", first);
    WriteFile("second.bin", second);
    CreateStreamer(Params(E_SF_SYNCHRONOUS_FILE_INFO));
    const i32 a = Load("first.bin");
    const i32 b = Load("second.bin");
    RunUntilIdle();
    EXPECT_EQ(1u, PieceCount(a));
    ASSERT_EQ(1u, PieceCount(b)) << "one piece, although the file was read in two parts";
    EXPECT_EQ(first, Joined(a));
    EXPECT_EQ(second, Joined(b));
}

TEST_P(CStreamerTest, ChunkedFilesArriveInChunksInOrder)
{
    const std::vector<u8> data = Bytes(150000, 4, false);
    WriteFile("big.bin", data);
    CreateStreamer(Params(E_SF_SYNCHRONOUS_FILE_INFO));
    const i32 id = Load("big.bin", 0, E_SRF_STREAM_IN_CHUNKS, 16384);
    RunUntilIdle();
    EXPECT_EQ(data, Joined(id));
    EXPECT_EQ(10u, PieceCount(id)) << "nine whole chunks and the rest";
}

TEST_P(CStreamerTest, ContainersUnpackChunkByChunkAlsoWhenAChunkIsCut)
{
    // Incompressible data keeps the container larger than one stream buffer, so chunks are cut.
    const std::vector<u8> data = Bytes(200000, 5, false);
    WriteFile("packed.caf", Container(data, 20000));
    const std::vector<u8> small = Bytes(30000, 6, true);
    WriteFile("small.caf", Container(small, 8192));
    CreateStreamer(Params(E_SF_SYNCHRONOUS_FILE_INFO));
    const i32 id = Load("packed.caf", 0, E_SRF_STREAM_IN_CHUNKS, 16384);
    const i32 whole = Load("small.caf");
    RunUntilIdle();
    EXPECT_EQ(10u, PieceCount(id));
    EXPECT_EQ(data, Joined(id));
    EXPECT_EQ(4u, PieceCount(whole));
    EXPECT_EQ(small, Joined(whole));
    EXPECT_TRUE(g_Errors.empty());
}

TEST_P(CStreamerTest, MalformedContainersFailWithoutReadingOutOfBounds)
{
    const std::vector<u8> good = Container(Bytes(20000, 7, true), 8192);
    struct SCase
    {
        const char* m_Name;
        u32 m_FieldOffset; // byte offset of a 32-bit field to overwrite
        u32 m_Value;
        u32 m_Error;
        const char* m_pWhy;
    };
    const u32 chunk = sizeof(SCorvaneArchiveHeader);
    const SCase cases[] = {
        {"magic.caf", chunk + 12, 0x12345678, E_SE_UNHANDLED_DECOMPRESSION_ERROR, "a chunk with a wrong magic"},
        {"zero.caf", chunk + 8, 0, E_SE_UNHANDLED_DECOMPRESSION_ERROR, "a zero chunk size would loop"},
        {"past.caf", chunk + 8, 0x00F00000, E_SE_STREAMBUFFER_TOO_SMALL, "a chunk size beyond the buffer"},
        {"long.caf", chunk + 8, 40000, E_SE_UNHANDLED_DECOMPRESSION_ERROR, "a chunk size beyond the file"},
        {"huge.caf", chunk + 4, 0x00100000, E_SE_UNPACKBUFFER_TOO_SMALL, "an unpacked size beyond the unpack buffer"},
        {"short.caf", chunk + 0, 0x00100000, E_SE_UNHANDLED_DECOMPRESSION_ERROR, "compressed bytes beyond the chunk"},
        {"header.caf", 40, 0x00100000, E_SE_UNPACKBUFFER_TOO_SMALL, "a header chunk size beyond the unpack buffer"},
        {"bits.caf", chunk + 16, 0xFFFFFFFF, E_SE_UNHANDLED_DECOMPRESSION_ERROR, "corrupt deflate data"},
    };
    for (const SCase& c : cases)
    {
        std::vector<u8> bad = good;
        memcpy(bad.data() + c.m_FieldOffset, &c.m_Value, 4);
        WriteFile(c.m_Name, bad);
    }
    CreateStreamer(Params(E_SF_SYNCHRONOUS_FILE_INFO));
    CLogCapture log;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        g_Errors.clear();
        Load(c.m_Name);
        RunUntilIdle();
        ASSERT_EQ(1u, g_Errors.size());
        EXPECT_EQ(c.m_Error, g_Errors[0].second) << StreamerGetErrorName(g_Errors[0].second);
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("The unpack buffer is too small. The request needed 1048576 bytes, the buffer is 65536 bytes."));
#endif
    EXPECT_TRUE(g_Pieces.empty());
}

TEST_P(CStreamerTest, ContiguousBatchesFollowTheDiskOrder)
{
    // Two archive files back to back (aligned) join one batch; a directory file ends its batch.
    const std::vector<u8> one = Bytes(3000, 8, false);
    const std::vector<u8> two = Bytes(3000, 9, false);
    CScratchFolder archives;
    const SArchiveWriterFile files[] = {{"one.bin", one.data(), u32(one.size()), false},
                                        {"two.bin", two.data(), u32(two.size()), false}};
    SArchiveWriterOptions options;
    options.m_Alignment = 2048;
    ASSERT_TRUE(ArchiveWrite(archives.Path().c_str(), 0, files, 2, options));
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsMount(m_Vfs, "arc", 0, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PATH,
                                            archives.Path().c_str(), E_VFS_MOUNT_KEY_END));
    WriteFile("loose1.bin", one);
    WriteFile("loose2.bin", two);
    CreateStreamer(Params());
    Load("one.bin");
    Load("two.bin");
    StreamerUpdate(20000);
    EXPECT_EQ(2u, StreamerGetInstance()->m_ReadQueueLen);
    RunUntilIdle();
    Load("loose1.bin");
    Load("loose2.bin");
    StreamerUpdate(20000);
    EXPECT_EQ(1u, StreamerGetInstance()->m_ReadQueueLen);
    RunUntilIdle();
    EXPECT_EQ(4u, g_Pieces.size());
}

TEST_P(CStreamerTest, AHandlerThatDoesNotFinishIsCalledAgainAndHoldsTheCycle)
{
    WriteFile("slow.bin", Bytes(100, 1, false));
    WriteFile("next.bin", Bytes(100, 2, false));
    CreateStreamer(Params());
    g_HandlerHolds = true;
    Load("slow.bin");
    for (int i = 0; i < 100000 && g_HandlerCalls == 0; ++i)
    {
        StreamerUpdate(20000);
        ThreadYield();
    }
    ASSERT_GT(g_HandlerCalls, 0u);
    Load("next.bin");
    const u32 cycle = StreamerGetInstance()->m_Cycle;
    const u32 calls = g_HandlerCalls;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(u32(E_SR_PENDING), StreamerUpdate(20000));
    EXPECT_EQ(calls + 5, g_HandlerCalls) << "called again on every update";
    EXPECT_EQ(cycle, StreamerGetInstance()->m_Cycle) << "no new cycle begins meanwhile";
    g_HandlerHolds = false;
    RunUntilIdle();
    EXPECT_EQ(2u, g_Pieces.size());
}

TEST_P(CStreamerTest, UserBuffersReceiveTheBytesDirectly)
{
    const std::vector<u8> data = Bytes(5000, 3, false);
    WriteFile("user.bin", data);
    CreateStreamer(Params());
    std::vector<u8> target(5000);
    SStreamerRequest request;
    StreamerRequestInit(&request, "user.bin", 0, nullptr);
    request.m_Flags = E_SRF_STREAM_TO_USER_BUFFER;
    request.m_UserTargetBuffer = target.data();
    i32 id = -1;
    ASSERT_EQ(u32(E_SR_OK), StreamerLoadResource(&request, RecordPiece, &id));
    RunUntilIdle();
    EXPECT_EQ(data, target);
    ASSERT_EQ(1u, g_Pieces.size());
    EXPECT_EQ(data, g_Pieces[0].m_Data);
}

/// A create fragment: copies its piece and signals through the context.
std::vector<u8> g_FragmentBytes;
void CopyFragment(void* data, SCpuFragmentContext* context)
{
    const SStreamerCreateInfo* info = static_cast<const SStreamerCreateInfo*>(data);
    const u8* bytes = static_cast<const u8*>(info->m_Data);
    g_FragmentBytes.insert(g_FragmentBytes.end(), bytes, bytes + info->m_DataSize);
    context->m_StoreInt(info->m_DoneSignal, 1);
}

TEST_P(CStreamerTest, CreateFragmentsAndRequestsFromFragmentCode)
{
    const std::vector<u8> data = Bytes(7000, 4, false);
    WriteFile("frag.bin", data);
    CreateStreamer(Params());
    ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRegisterFragment(CopyFragment, "test_copy_fragment"));
    g_FragmentBytes.clear();
    SStreamerRequest request;
    StreamerRequestInit(&request, "frag.bin", 0, nullptr);
    i32 id = -1;
    ASSERT_EQ(u32(E_SR_OK), StreamerLoadResourceFromFragment(StreamerGetInstance(), &request,
                                                             HashString("test_copy_fragment"), &id));
    EXPECT_GE(id, 0);
    RunUntilIdle();
    EXPECT_EQ(data, g_FragmentBytes);
}

TEST(StreamerMemoryTest, ANonPowerOfTwoRequestCountIsRaisedWithAWarning)
{
    SStreamerCreateParams params;
    memset(&params, 0, sizeof(params));
    params.m_StreamBufferSize = STREAM_BUFFER;
    params.m_FileOffsetAlignment = 2048;
    params.m_FileReadAlignment = 1;
    params.m_StreamBufferAddressAlignment = 128;
    params.m_MemoryAddressAlignment = 16;
    CLogCapture log;
    params.m_MaxNumStreamRequests = 512;
    const u64 exact = StreamerGetRequiredMemorySize(&params);
    EXPECT_FALSE(log.Saw("is not POW2"));
    params.m_MaxNumStreamRequests = 500;
    const u64 raised = StreamerGetRequiredMemorySize(&params);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("CpuFragment request-queue size is increased from 500 (192000bytes)to 512 (196608bytes)"));
#endif
    EXPECT_LT(raised, exact) << "fewer request records, the same fragment queue";
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, CStreamerTest, ::testing::Values(0u, 2u));
} // namespace
