// Tests of the virtual file system: the walk over mounts by priority, mount names, and the asynchronous
// request table (limits, ids, polling, waiting and canceling, also while the worker is busy).
#include "libs/io/vfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/thread.h"
#include "libs/io/tests/iotestsupport.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CVfsTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(u32(E_VFS_STATUS_IDLE), VfsGetStatus(m_Vfs)); }
    /// Polls until the request has an answer other than pending.
    u32 PollUntilDone(u32 id)
    {
        u32 result;
        while ((result = VfsPollAsyncRequest(m_Vfs, id)) == E_VFS_ERROR_ASYNC_REQUEST_PENDING)
            ThreadYield();
        return result;
    }
    CVfsScope m_Scope;
    SVfs* m_Vfs = m_Scope.m_Vfs;
    CScratchFolder m_Folder;
};

TEST(VfsErrorNameTest, NamesTheListedResults)
{
    EXPECT_STREQ("E_VFS_ERROR_OK", VfsGetErrorName(0));
    EXPECT_STREQ("E_VFS_ERROR_MOUNT_FAILED", VfsGetErrorName(14));
    EXPECT_STREQ("Unknown error!", VfsGetErrorName(15));
    EXPECT_STREQ("Unknown error!", VfsGetErrorName(E_VFS_ERROR_DECOMPRESSION_FAILED));
}

TEST_F(CVfsTest, WithoutMountsEveryCallAnswersFileNotFound)
{
    u8 buffer[4];
    u64 size = 0;
    SVfsFileInfo info;
    char native[64] = "a.bin";
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsReadFile(m_Vfs, "a.bin", 0, buffer, 4, &size));
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsGetFileSize(m_Vfs, "a.bin", &size));
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsGetFileInfo(m_Vfs, "a.bin", &info));
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsGetNativePath(m_Vfs, native, sizeof(native)));
    EXPECT_FALSE(VfsFileExists(m_Vfs, "a.bin"));
    u32 id = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsReadFileAsync(m_Vfs, "a.bin", 0, buffer, 4, &id));
    EXPECT_NE(0u, id);
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), PollUntilDone(id)) << "a failed read polls as its failure";
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsWaitForAsyncRequest(m_Vfs, id, &size));
}

TEST_F(CVfsTest, LowerPriorityValuesAreAskedFirstAlsoAfterChanges)
{
    m_Folder.Write("low/file.txt", "low");
    m_Folder.Write("high/file.txt", "high");
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsMount(m_Vfs, "high", 20, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH,
                                            (m_Folder / "high").c_str(), E_VFS_MOUNT_KEY_END));
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsMount(m_Vfs, "low", 10, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH,
                                            (m_Folder / "low").c_str(), E_VFS_MOUNT_KEY_END));
    auto read = [&] {
        char text[16] = {};
        u64 bytes = 0;
        VfsReadFile(m_Vfs, "file.txt", 0, text, sizeof(text) - 1, &bytes);
        return std::string(text, bytes);
    };
    EXPECT_EQ("low", read());
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsSetMountPriority(m_Vfs, "high", 5));
    EXPECT_EQ("high", read());
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsUnmount(m_Vfs, "high"));
    EXPECT_EQ("low", read());
    EXPECT_EQ(u32(E_VFS_ERROR_MOUNT_NOT_FOUND), VfsUnmount(m_Vfs, "high"));
    EXPECT_EQ(u32(E_VFS_ERROR_MOUNT_NOT_FOUND), VfsSetMountPriority(m_Vfs, "high", 1));
}

TEST_F(CVfsTest, LongMountNamesAreKeptCutTo63Characters)
{
    const std::string name(70, 'm');
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsMount(m_Vfs, name.c_str(), 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH,
                                            m_Folder.Path().c_str(), E_VFS_MOUNT_KEY_END));
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsFindMount(m_Vfs, name.substr(0, 63).c_str()));
    EXPECT_EQ(u32(E_VFS_ERROR_MOUNT_NOT_FOUND), VfsFindMount(m_Vfs, name.c_str()));
}

TEST_F(CVfsTest, AnUnknownProviderTypeMountsNothing)
{
    CAssertRecorder recorder;
    EXPECT_EQ(u32(E_VFS_ERROR_UNKNOWN_FILE_SYSTEM), VfsMount(m_Vfs, "web", 0, 77u, E_VFS_MOUNT_KEY_END));
    EXPECT_EQ(u32(E_VFS_ERROR_MOUNT_NOT_FOUND), VfsFindMount(m_Vfs, "web"));
}

TEST_F(CVfsTest, PathLengthLimitOfARequestSlot)
{
    struct SCase
    {
        u32 m_Length;
        u32 m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {510, E_VFS_ERROR_OK, "510 characters and the terminator fit the 512-byte slot"},
        {511, E_VFS_ERROR_PATH_TOO_LONG, "511 characters leave no room below 512"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string path(c.m_Length, 'p');
        u64 size = 0;
        u32 id = 0;
        EXPECT_EQ(c.m_Result, VfsGetFileSizeAsync(m_Vfs, path.c_str(), &size, &id));
        if (c.m_Result == E_VFS_ERROR_OK)
            VfsWaitForAsyncRequest(m_Vfs, id, nullptr);
    }
}

TEST_F(CVfsTest, The129thOutstandingRequestIsRefusedUntilOneIsCollected)
{
    u64 sizes[VFS_ASYNC_REQUEST_COUNT_MAX + 1];
    std::vector<u32> ids;
    for (u32 i = 0; i < VFS_ASYNC_REQUEST_COUNT_MAX; ++i)
    {
        u32 id = 0;
        ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSizeAsync(m_Vfs, "missing", &sizes[i], &id));
        ids.push_back(id);
    }
    u32 id = 0;
    EXPECT_EQ(u32(E_VFS_ERROR_TOO_MANY_ASYNC_REQUESTS), VfsGetFileSizeAsync(m_Vfs, "missing", &sizes[128], &id));
    VfsWaitForAsyncRequest(m_Vfs, ids[7], nullptr);
    ids.erase(ids.begin() + 7);
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSizeAsync(m_Vfs, "missing", &sizes[128], &id));
    ids.push_back(id);
    for (u32 each : ids)
        VfsWaitForAsyncRequest(m_Vfs, each, nullptr);
}

TEST_F(CVfsTest, VersionsNeverGiveIdZeroAndWrapToOne)
{
    u64 size = 0;
    u32 previous_version = 0;
    bool wrapped = false;
    for (u32 i = 0; i < 65537 && !wrapped; ++i)
    {
        u32 id = 0;
        ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSizeAsync(m_Vfs, "missing", &size, &id));
        const u32 version = id >> 16;
        ASSERT_NE(0u, version);
        if (previous_version == 65535)
        {
            EXPECT_EQ(1u, version);
            wrapped = true;
        }
        previous_version = version;
        VfsWaitForAsyncRequest(m_Vfs, id, nullptr);
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(CVfsTest, AWaitOnACollectedIdIsRefused)
{
    u64 size = 0;
    u32 id = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSizeAsync(m_Vfs, "missing", &size, &id));
    VfsWaitForAsyncRequest(m_Vfs, id, nullptr);
    CLogCapture log;
    EXPECT_EQ(u32(E_VFS_ERROR_INVALID_ASYNC_ID), VfsWaitForAsyncRequest(m_Vfs, id, nullptr));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Invalid async_request id. Found version"));
#endif
    EXPECT_EQ(u32(E_VFS_ERROR_INVALID_ASYNC_ID), VfsPollAsyncRequest(m_Vfs, id));
    EXPECT_EQ(u32(E_VFS_ERROR_INVALID_ASYNC_ID), VfsCancelAsyncRequest(m_Vfs, id));
    EXPECT_EQ(u32(E_VFS_ERROR_INVALID_ASYNC_ID), VfsCancelAsyncRequest(m_Vfs, 200u | (1u << 16)));
}

TEST_F(CVfsTest, ReadsCompleteWithTheirBytesAndCallback)
{
    m_Folder.Write("data.bin", "0123456789");
    VfsMount(m_Vfs, "dir", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(), E_VFS_MOUNT_KEY_END);
    struct SSeen
    {
        std::atomic<u32> m_Calls{0};
        u32 m_Result = 99;
        u32 m_Id = 0;
    } seen;
    char buffer[8] = {};
    u32 id = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK),
              VfsReadFileAsyncWithCallback(
                  m_Vfs, "data.bin", 3, buffer, 4, &id,
                  [](SVfs*, u32 result, u32 request, void* user) {
                      SSeen* s = static_cast<SSeen*>(user);
                      s->m_Result = result;
                      s->m_Id = request;
                      s->m_Calls.fetch_add(1);
                  },
                  &seen));
    u64 bytes = 0;
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsWaitForAsyncRequest(m_Vfs, id, &bytes));
    EXPECT_EQ(4u, bytes);
    EXPECT_EQ("3456", std::string(buffer, 4));
    while (seen.m_Calls.load() == 0)
        ThreadYield();
    EXPECT_EQ(1u, seen.m_Calls.load());
    EXPECT_EQ(u32(E_VFS_ERROR_OK), seen.m_Result);
    EXPECT_EQ(id, seen.m_Id);

    SVfsFileInfo info = {};
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileInfoAsync(m_Vfs, "data.bin", &info, &id));
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsWaitForAsyncRequest(m_Vfs, id, nullptr));
    EXPECT_EQ(10u, info.m_Size);
    EXPECT_EQ(-1, info.m_Location);
}

TEST_F(CVfsTest, CancelFreesAQueuedRequestAtOnceAndMarksAServedOne)
{
    // A pipe with no writer holds the worker inside the provider: the first request stays READING.
    const std::string fifo = m_Folder / "pipe";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    VfsMount(m_Vfs, "dir", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(), E_VFS_MOUNT_KEY_END);
    char buffer[4];
    u32 served = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsReadFileAsync(m_Vfs, "pipe", 0, buffer, sizeof(buffer), &served));
    // Wait until the worker is inside the provider.
    struct SState
    {
        u32 m_State = 99;
    } state;
    for (;;)
    {
        VfsEnumerateAsyncRequests(m_Vfs, &state, [](void* user, const SVfsAsyncRequestInfo* info) {
            static_cast<SState*>(user)->m_State = info->m_State;
        });
        if (state.m_State == 1)
            break;
        ThreadYield();
    }
    u64 size = 0;
    std::vector<u32> queued(20);
    for (u32& id : queued)
        ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSizeAsync(m_Vfs, "pipe", &size, &id));
    EXPECT_EQ(u32(E_VFS_ERROR_CANCEL_PENDING), VfsCancelAsyncRequest(m_Vfs, served));
    EXPECT_EQ(u32(E_VFS_ERROR_CANCEL_PENDING), VfsCancelAsyncRequest(m_Vfs, served));
    // Canceling queued requests packs the queue while the worker is busy with the first one.
    for (u32 i = 0; i < queued.size(); i += 2)
        EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsCancelAsyncRequest(m_Vfs, queued[i]));
    EXPECT_EQ(u32(E_VFS_ERROR_INVALID_ASYNC_ID), VfsPollAsyncRequest(m_Vfs, queued[0]));

    // Let the pipe's reader go; every open from now on finds a writer that closes at once.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            close(fd);
    });
    writer.join();
    u32 result;
    while ((result = VfsPollAsyncRequest(m_Vfs, served)) == E_VFS_ERROR_CANCEL_PENDING)
        ThreadYield();
    EXPECT_EQ(u32(E_VFS_ERROR_OK), result) << "a canceled request polls as OK";
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsWaitForAsyncRequest(m_Vfs, served, nullptr));
    // The remaining size queries open the pipe too: keep a writer coming until they are all done.
    std::atomic<bool> stop{false};
    std::thread writers([&] {
        while (!stop.load())
        {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            ThreadYield();
        }
    });
    for (u32 i = 1; i < queued.size(); i += 2)
        VfsWaitForAsyncRequest(m_Vfs, queued[i], nullptr);
    stop.store(true);
    writers.join();
}
} // namespace
