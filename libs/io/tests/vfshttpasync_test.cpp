// Asynchronous HTTP provider against a loopback data server: eight reads in flight and a ninth held
// back, the time-out with one retry and the final time-out, servers that ignore ranges, status 416,
// cancels, blocking reads, sizes and the mount arguments; and the same provider under the VFS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/io/tests/httpdataserver.h"
#include "libs/io/vfs.h"
#include "libs/io/vfsproviders.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
const SFileSystemProvider& Provider() { return g_VfsHttpAsyncFileSystemProvider; }

class CVfsHttpAsyncTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Semaphore = ThreadSemaphoreCreate(0); }
    void TearDown() override
    {
        if (m_Data)
            Provider().Unmount(m_Data);
        ThreadSemaphoreDestroy(m_Semaphore);
    }

    u32 Mount(i32 warning_ms, i32 fatal_ms, const char* size_cache = nullptr)
    {
        std::vector<u64> arguments = {E_VFS_MOUNT_KEY_PATH,           reinterpret_cast<u64>("data"),
                                      E_VFS_MOUNT_KEY_HOST,           reinterpret_cast<u64>("127.0.0.1"),
                                      E_VFS_MOUNT_KEY_PORT,           m_Server.Port(),
                                      E_VFS_MOUNT_KEY_TIMEOUT_WARNING, u64(i64(warning_ms)),
                                      E_VFS_MOUNT_KEY_TIMEOUT_FATAL,  u64(i64(fatal_ms))};
        if (size_cache)
        {
            arguments.push_back(E_VFS_MOUNT_KEY_FILE_SIZE_CACHE);
            arguments.push_back(reinterpret_cast<u64>(size_cache));
        }
        arguments.push_back(E_VFS_MOUNT_KEY_END);
        arguments.push_back(0);
        return Provider().Mount("async", &m_Data, arguments.data());
    }

    // One asynchronous read slot as the VFS keeps it.
    struct SRead
    {
        SVfsAsyncRequest m_Request = {};
        std::vector<u8> m_Buffer;
        u64 m_BytesRead = 0;
    };

    u32 Step(u32 id, SRead& read, u64 offset, u64 size)
    {
        return Provider().ReadFileAsync(m_Data, id, m_Semaphore, &read.m_Request, offset, read.m_Buffer.data(), size,
                                        &read.m_BytesRead);
    }

    bool WaitForPost(u32 milliseconds = 10000)
    {
        for (u32 waited = 0; waited < milliseconds; ++waited)
        {
            if (ThreadSemaphoreTryWait(m_Semaphore))
                return true;
            ThreadSleep(1);
        }
        return false;
    }

    // Drives one read to its end the way the VFS worker does.
    u32 Drive(u32 id, SRead& read, const char* path, u64 offset, u64 size)
    {
        snprintf(read.m_Request.m_Path, sizeof(read.m_Request.m_Path), "%s", path);
        if (read.m_Buffer.size() < size)
            read.m_Buffer.resize(size);
        for (u32 step = 0; step < 1000; ++step)
        {
            const u32 result = Step(id, read, offset, size);
            if (result != E_VFS_ERROR_ASYNC_IN_PROGRESS)
                return result;
            if (!WaitForPost())
                return E_VFS_ERROR_ASYNC_IN_PROGRESS;
        }
        return E_VFS_ERROR_ASYNC_IN_PROGRESS;
    }

    CHttpDataServer m_Server;
    SThreadSemaphore* m_Semaphore = nullptr;
    void* m_Data = nullptr;
};
} // namespace

TEST_F(CVfsHttpAsyncTest, NineReadsStartEightAndHoldTheNinthBack)
{
    for (int i = 0; i < 9; ++i)
        m_Server.AddFile("/data/f" + std::to_string(i), "content-" + std::to_string(i));
    ASSERT_EQ(Mount(5000, 10000), E_VFS_ERROR_OK);
    SRead reads[9];
    for (u32 i = 0; i < 9; ++i)
    {
        snprintf(reads[i].m_Request.m_Path, sizeof(reads[i].m_Request.m_Path), "f%u", i);
        reads[i].m_Buffer.resize(64);
        EXPECT_EQ(Step(i + 1, reads[i], 0, 64), E_VFS_ERROR_ASYNC_IN_PROGRESS) << i;
    }
    for (u32 i = 0; i < 8; ++i)
        ASSERT_TRUE(WaitForPost()) << "every started read posts once";
    ThreadSleep(50);
    EXPECT_FALSE(ThreadSemaphoreTryWait(m_Semaphore)) << "the ninth did not start";
    for (u32 i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Step(i + 1, reads[i], 0, 64), E_VFS_ERROR_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reads[i].m_Buffer.data()), reads[i].m_BytesRead),
                  "content-" + std::to_string(i));
    }
    EXPECT_EQ(Drive(9, reads[8], "f8", 0, 64), E_VFS_ERROR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reads[8].m_Buffer.data()), reads[8].m_BytesRead), "content-8");
}

TEST_F(CVfsHttpAsyncTest, ATimeOutIsRetriedOnceWithTheFatalTimeOut)
{
    m_Server.AddFile("/data/slow.bin", "slow data");
    m_Server.AddFile("/data/later.bin", "later data");
    m_Server.Delay("/data/slow.bin", 400, 1);
    ASSERT_EQ(Mount(100, 5000), E_VFS_ERROR_OK);
    SRead read;
    const u32 before = m_Server.Requests();
    EXPECT_EQ(Drive(1, read, "slow.bin", 0, 64), E_VFS_ERROR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.m_Buffer.data()), read.m_BytesRead), "slow data");
    EXPECT_EQ(m_Server.Requests() - before, 2u) << "one time-out, one retry";

    // The mount's time-out is the fatal one from now on: a slow answer needs no retry.
    m_Server.Delay("/data/later.bin", 400, 1);
    const u32 middle = m_Server.Requests();
    SRead later;
    EXPECT_EQ(Drive(2, later, "later.bin", 0, 64), E_VFS_ERROR_OK);
    EXPECT_EQ(m_Server.Requests() - middle, 1u);
}

#if VD_ASSERTS_ENABLED
TEST_F(CVfsHttpAsyncTest, ATimeOutWithTheFatalTimeOutIsFinal)
{
    m_Server.AddFile("/data/dead.bin", "never in time");
    m_Server.Delay("/data/dead.bin", 500, 2);
    ASSERT_EQ(Mount(100, 200), E_VFS_ERROR_OK);
    CAssertRecorder recorder;
    SRead read;
    EXPECT_EQ(Drive(1, read, "dead.bin", 0, 64), E_VFS_ERROR_IO_ERROR);
    EXPECT_EQ(recorder.Count(), 1u) << "the fatal time-out is reported";
}
#endif

TEST_F(CVfsHttpAsyncTest, ServersThatIgnoreTheRangeNeverWritePastTheBuffer)
{
    m_Server.AddFile("/data/file.bin", "0123456789");
    m_Server.IgnoreRanges(true);
    ASSERT_EQ(Mount(5000, 10000), E_VFS_ERROR_OK);
    SRead read;
    read.m_Buffer.assign(16, 0xEE);
    EXPECT_EQ(Drive(1, read, "file.bin", 2, 4), E_VFS_ERROR_IO_ERROR);
    for (size_t i = 4; i < read.m_Buffer.size(); ++i)
        ASSERT_EQ(read.m_Buffer[i], 0xEE) << i;
    u64 bytes_read = 0;
    EXPECT_EQ(Provider().ReadFile(m_Data, "file.bin", 2, read.m_Buffer.data(), 4, &bytes_read), E_VFS_ERROR_IO_ERROR);
    for (size_t i = 4; i < read.m_Buffer.size(); ++i)
        ASSERT_EQ(read.m_Buffer[i], 0xEE) << i;
}

TEST_F(CVfsHttpAsyncTest, StatusCodesOfReads)
{
    m_Server.AddFile("/data/file.bin", "0123456789");
    ASSERT_EQ(Mount(5000, 10000), E_VFS_ERROR_OK);
    struct SCase
    {
        const char* m_Path;
        u64 m_Offset;
        u32 m_Result;
        const char* m_Bytes;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"file.bin", 3, E_VFS_ERROR_OK, "3456789", "a range to the end"},
        {"file.bin", 10, E_VFS_ERROR_OK, "", "status 416: success with 0 bytes"},
        {"none.bin", 0, E_VFS_ERROR_FILE_NOT_FOUND, "", "status 404"},
    };
    u32 id = 1;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRead read;
        EXPECT_EQ(Drive(id++, read, c.m_Path, c.m_Offset, 32), c.m_Result);
        if (c.m_Result == E_VFS_ERROR_OK)
        {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(read.m_Buffer.data()), read.m_BytesRead), c.m_Bytes);
        }
        char buffer[32];
        u64 bytes_read = 99;
        EXPECT_EQ(Provider().ReadFile(m_Data, c.m_Path, c.m_Offset, buffer, sizeof(buffer), &bytes_read), c.m_Result);
        if (c.m_Result == E_VFS_ERROR_OK)
        {
            EXPECT_EQ(std::string(buffer, bytes_read), c.m_Bytes) << "the blocking read agrees";
        }
    }
    u64 size = 0;
    EXPECT_EQ(Provider().GetFileSize(m_Data, "file.bin", &size), E_VFS_ERROR_OK);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(Provider().GetFileSize(m_Data, "none.bin", &size), E_VFS_ERROR_FILE_NOT_FOUND);
}

TEST_F(CVfsHttpAsyncTest, ACanceledReadWritesNothingMore)
{
    m_Server.AddFile("/data/late.bin", "late bytes");
    m_Server.Delay("/data/late.bin", 200, 1);
    ASSERT_EQ(Mount(5000, 10000), E_VFS_ERROR_OK);
    SRead read;
    snprintf(read.m_Request.m_Path, sizeof(read.m_Request.m_Path), "late.bin");
    read.m_Buffer.assign(32, 0xEE);
    EXPECT_EQ(Step(1, read, 0, 32), E_VFS_ERROR_ASYNC_IN_PROGRESS);
    EXPECT_EQ(Provider().CancelAsync(m_Data, 1), E_VFS_ERROR_OK);
    ThreadSleep(500);
    for (u8 byte : read.m_Buffer)
        ASSERT_EQ(byte, 0xEE);
    EXPECT_FALSE(ThreadSemaphoreTryWait(m_Semaphore)) << "a canceled read posts nothing";
    SRead next;
    EXPECT_EQ(Drive(2, next, "late.bin", 0, 32), E_VFS_ERROR_OK) << "its stream serves again";
}

TEST_F(CVfsHttpAsyncTest, MountArgumentsAndTheSizeCache)
{
    EXPECT_EQ(Mount(-1, 10000), E_VFS_ERROR_INVAL);
    EXPECT_EQ(Mount(5000, -1), E_VFS_ERROR_INVAL);
    std::string cache(8, '\0');
    const u32 record[2] = {HashString("known.bin"), 77};
    memcpy(&cache[0], record, sizeof(record));
    m_Server.AddFile("/data/sizes.bin", cache);
    m_Server.AddFile("/data/other.bin", "x");
    ASSERT_EQ(Mount(0, 0, "sizes.bin"), E_VFS_ERROR_OK) << "time-outs of 0 are accepted";
    u64 size = 0;
    EXPECT_EQ(Provider().GetFileSize(m_Data, "known.bin", &size), E_VFS_ERROR_OK);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(Provider().GetFileSize(m_Data, "other.bin", &size), E_VFS_ERROR_FILE_NOT_FOUND);
}

TEST_F(CVfsHttpAsyncTest, ReadsThroughTheVfsWorker)
{
    for (int i = 0; i < 12; ++i)
        m_Server.AddFile("/data/v" + std::to_string(i), "value " + std::to_string(i));
    SVfsCreateParams params = {};
    params.m_NumRequestsProcessedAtOnce = 16;
    SVfs* vfs = VfsCreate(&params);
    ASSERT_EQ(VfsMount(vfs, "async", 0, E_VFS_PROVIDER_HTTP_ASYNC_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, "data",
                       E_VFS_MOUNT_KEY_HOST, "127.0.0.1", E_VFS_MOUNT_KEY_PORT, i32(m_Server.Port()),
                       E_VFS_MOUNT_KEY_END),
              E_VFS_ERROR_OK);
    char buffers[12][32] = {};
    u32 ids[12];
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(VfsReadFileAsync(vfs, ("v" + std::to_string(i)).c_str(), 0, buffers[i], 32, &ids[i]),
                  E_VFS_ERROR_OK);
    for (int i = 0; i < 12; ++i)
    {
        u64 bytes_read = 0;
        EXPECT_EQ(VfsWaitForAsyncRequest(vfs, ids[i], &bytes_read), E_VFS_ERROR_OK) << i;
        EXPECT_EQ(std::string(buffers[i], bytes_read), "value " + std::to_string(i));
    }
    VfsUnmountAll(vfs);
    VfsDestroy(vfs);
}
