// HTTP providers against a loopback data server run by the test: archive tables and their base
// locations, reads bounded by the entry and the buffer, range reads and status 416, the size cache,
// mount arguments, and the same mounts through the VFS.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/hash.h"
#include "libs/io/vfs.h"
#include "libs/io/vfsproviders.h"
#include "libs/io/tests/httpdataserver.h"
#include "libs/io/tests/iotestsupport.h"

namespace
{
struct STableEntry
{
    const char* m_Name;
    u32 m_Offset;
    u32 m_Size;
};

// A version-1 table: the mark 2048, then (name hash of the file name, offset, size) per entry.
std::string MakeTable(const std::vector<STableEntry>& entries)
{
    std::string table(4 + entries.size() * 12, '\0');
    const u32 mark = 2048;
    memcpy(&table[0], &mark, 4);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const u32 fields[3] = {HashString(entries[i].m_Name), entries[i].m_Offset, entries[i].m_Size};
        memcpy(&table[4 + i * 12], fields, 12);
    }
    return table;
}

// A table with the "TAB" header: version and byte-order mark as given, then (hash of the whole path,
// offset, size) per entry.
std::string MakeHeaderTable(u16 version, u16 mark, const std::vector<STableEntry>& entries)
{
    std::string table(12 + entries.size() * 12, '\0');
    memcpy(&table[0], "TAB", 4);
    memcpy(&table[4], &version, 2);
    memcpy(&table[6], &mark, 2);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const u32 fields[3] = {HashString(entries[i].m_Name), entries[i].m_Offset, entries[i].m_Size};
        memcpy(&table[12 + i * 12], fields, 12);
    }
    return table;
}

class CVfsHttpTest : public ::testing::Test
{
protected:
    u32 Mount(const SFileSystemProvider& provider, std::vector<u64> arguments, void** out_data)
    {
        arguments.push_back(E_VFS_MOUNT_KEY_END);
        arguments.push_back(0);
        return provider.Mount("http", out_data, arguments.data());
    }
    std::vector<u64> Arguments(const char* folder, u16 port)
    {
        return {E_VFS_MOUNT_KEY_PATH, reinterpret_cast<u64>(folder), E_VFS_MOUNT_KEY_HOST,
                reinterpret_cast<u64>("127.0.0.1"), E_VFS_MOUNT_KEY_PORT, port};
    }
    void ServeArchives()
    {
        m_Server.AddFile("/arch/game0.tab", MakeTable({{"a.txt", 0, 60}, {"shared.txt", 60, 10}}));
        m_Server.AddFile("/arch/game1.tab", MakeTable({{"shared.txt", 8, 5}, {"b.txt", 0, 8}}));
        m_Server.AddHashed(HashString("a.txt"), std::string(60, 'a'));
        m_Server.AddHashed(HashString("shared.txt"), "NEWER");
    }

    CHttpDataServer m_Server;
};
} // namespace

// ---- Archive provider ----

TEST_F(CVfsHttpTest, ArchiveTablesZeroAndOneWithTheBaseLocationRule)
{
    ServeArchives();
    void* data = nullptr;
    ASSERT_EQ(Mount(g_VfsHttpArchiveProvider, Arguments("arch", m_Server.Port()), &data), E_VFS_ERROR_OK);
    SVfsFileInfo info = {};
    ASSERT_EQ(g_VfsHttpArchiveProvider.GetFileInfo(data, "dir/b.txt", &info), E_VFS_ERROR_OK);
    EXPECT_EQ(info.m_Location, i64(70 + 0x40000000)) << "table 0 ends at 70 bytes";
    EXPECT_EQ(info.m_MountNameHash, HashString("http"));
    ASSERT_EQ(g_VfsHttpArchiveProvider.GetFileInfo(data, "shared.txt", &info), E_VFS_ERROR_OK);
    EXPECT_EQ(info.m_Size, 5u) << "the higher table wins";
    EXPECT_EQ(info.m_Location, i64(70 + 0x40000000 + 8));
    u64 size = 0;
    EXPECT_EQ(g_VfsHttpArchiveProvider.GetFileSize(data, "missing.txt", &size), E_VFS_ERROR_FILE_NOT_FOUND);

    char buffer[16] = {};
    u64 bytes_read = 0;
    EXPECT_EQ(g_VfsHttpArchiveProvider.ReadFile(data, "shared.txt", 0, buffer, 5, &bytes_read), E_VFS_ERROR_OK);
    EXPECT_EQ(std::string(buffer, bytes_read), "NEWER");
    EXPECT_EQ(g_VfsHttpArchiveProvider.Unmount(data), E_VFS_ERROR_OK);
}

TEST_F(CVfsHttpTest, ArchiveReadsAcceptAtMostTheEntry)
{
    ServeArchives();
    void* data = nullptr;
    ASSERT_EQ(Mount(g_VfsHttpArchiveProvider, Arguments("arch", m_Server.Port()), &data), E_VFS_ERROR_OK);
    std::vector<u8> buffer(100);
    u64 bytes_read = 0;
    EXPECT_EQ(g_VfsHttpArchiveProvider.ReadFile(data, "a.txt", 0, buffer.data(), 100, &bytes_read), E_VFS_ERROR_OK);
    EXPECT_EQ(bytes_read, 60u);
    m_Server.SetExtraBytes(1);
    EXPECT_EQ(g_VfsHttpArchiveProvider.ReadFile(data, "a.txt", 0, buffer.data(), 100, &bytes_read),
              E_VFS_ERROR_IO_ERROR)
        << "a server that sends more than the entry holds";
    g_VfsHttpArchiveProvider.Unmount(data);
}

TEST_F(CVfsHttpTest, ArchiveMountFailures)
{
    void* data = nullptr;
    EXPECT_EQ(Mount(g_VfsHttpArchiveProvider, Arguments("none", m_Server.Port()), &data), E_VFS_ERROR_FILE_NOT_FOUND);
    m_Server.Announce("/huge/game0.tab", 1ull << 31);
    EXPECT_EQ(Mount(g_VfsHttpArchiveProvider, Arguments("huge", m_Server.Port()), &data), E_VFS_ERROR_FILE_NOT_FOUND)
        << "an announced table size past the cap allocates nothing";
    std::string long_folder(256, 'f');
    EXPECT_EQ(Mount(g_VfsHttpArchiveProvider, Arguments(long_folder.c_str(), m_Server.Port()), &data),
              E_VFS_ERROR_PATH_TOO_LONG);
}

TEST_F(CVfsHttpTest, HeaderTablesKeepTheirVersionAndAnotherByteOrderEndsTheList)
{
    // Unlike local archive sets, tables over HTTP are not refused for their version; a table of the other
    // byte order ends the list with the HTTP provider's own warning.
    m_Server.AddFile("/v3/game0.tab", MakeHeaderTable(3, 1, {{"dir/a.txt", 0, 4}}));
    m_Server.AddFile("/v3/game1.tab", MakeHeaderTable(2, 0x0100, {{"dir/b.txt", 0, 4}}));
    CLogCapture log;
    void* data = nullptr;
    ASSERT_EQ(Mount(g_VfsHttpArchiveProvider, Arguments("v3", m_Server.Port()), &data), E_VFS_ERROR_OK);
    u64 size = 0;
    EXPECT_EQ(g_VfsHttpArchiveProvider.GetFileSize(data, "dir/a.txt", &size), E_VFS_ERROR_OK)
        << "whole paths are hashed once a table of version 2 or more is there";
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(g_VfsHttpArchiveProvider.GetFileSize(data, "dir/b.txt", &size), E_VFS_ERROR_FILE_NOT_FOUND);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Archive in incorrect endian. Not reading it since the .arc files will probably be "
                             "incorrect as well: /v3/game1.tab"));
#endif
    g_VfsHttpArchiveProvider.Unmount(data);
}

TEST_F(CVfsHttpTest, UnknownMountKeysAreRefusedByBothProviders)
{
    for (const SFileSystemProvider* provider : {&g_VfsHttpArchiveProvider, &g_VfsHttpFileSystemProvider})
    {
        SCOPED_TRACE(provider->m_Type);
        std::vector<u64> arguments = Arguments("arch", m_Server.Port());
        arguments.push_back(4);
        arguments.push_back(0);
        void* data = nullptr;
        EXPECT_EQ(Mount(*provider, arguments, &data), E_VFS_ERROR_INVAL);
    }
    std::vector<u64> arguments = Arguments("arch", m_Server.Port());
    arguments.push_back(E_VFS_MOUNT_KEY_FILE_SIZE_CACHE);
    arguments.push_back(reinterpret_cast<u64>("sizes.bin"));
    void* data = nullptr;
    EXPECT_EQ(Mount(g_VfsHttpArchiveProvider, arguments, &data), E_VFS_ERROR_INVAL) << "archives take no size cache";
}

// ---- File-system provider ----

TEST_F(CVfsHttpTest, RangeReadsAndTheirEdges)
{
    m_Server.AddFile("/data/dir/file.bin", "0123456789");
    void* data = nullptr;
    ASSERT_EQ(Mount(g_VfsHttpFileSystemProvider, Arguments("data", m_Server.Port()), &data), E_VFS_ERROR_OK);
    struct SCase
    {
        const char* m_Path;
        u64 m_Offset;
        u64 m_Size;
        u32 m_Result;
        const char* m_Bytes;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"dir/file.bin", 2, 4, E_VFS_ERROR_OK, "2345", "a range inside the file"},
        {"dir//file.bin", 0, 10, E_VFS_ERROR_OK, "0123456789", "repeated slashes collapse"},
        {"dir/file.bin", 6, 100, E_VFS_ERROR_OK, "6789", "a read larger than the file takes what exists"},
        {"dir/file.bin", 10, 5, E_VFS_ERROR_OK, "", "status 416: success with 0 bytes"},
        {"dir/none.bin", 0, 5, E_VFS_ERROR_FILE_NOT_FOUND, "", "missing file"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char buffer[128] = {};
        u64 bytes_read = 99;
        EXPECT_EQ(g_VfsHttpFileSystemProvider.ReadFile(data, c.m_Path, c.m_Offset, buffer, c.m_Size, &bytes_read),
                  c.m_Result);
        if (c.m_Result == E_VFS_ERROR_OK)
        {
            EXPECT_EQ(std::string(buffer, bytes_read), c.m_Bytes);
        }
    }
    u64 size = 0;
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileSize(data, "dir/file.bin", &size), E_VFS_ERROR_OK);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileSize(data, "dir/none.bin", &size), E_VFS_ERROR_FILE_NOT_FOUND);
    std::string long_path(1100, 'p');
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileSize(data, long_path.c_str(), &size), E_VFS_ERROR_PATH_TOO_LONG);
    char small[4];
    u64 bytes_read = 0;
    EXPECT_EQ(g_VfsHttpFileSystemProvider.ReadFile(data, long_path.c_str(), 0, small, 4, &bytes_read),
              E_VFS_ERROR_PATH_TOO_LONG);
    g_VfsHttpFileSystemProvider.Unmount(data);
}

TEST_F(CVfsHttpTest, TheSizeCacheDecidesWhatExists)
{
    m_Server.AddFile("/data/a/b.txt", "abc");
    m_Server.AddFile("/data/c.txt", "server has it");
    std::string cache(16, '\0');
    const u32 records[4] = {HashString("a/b.txt"), 1234, HashString("other.txt"), 7};
    memcpy(&cache[0], records, sizeof(records));
    m_Server.AddFile("/data/sizes.bin", cache);
    std::vector<u64> arguments = Arguments("data", m_Server.Port());
    arguments.push_back(E_VFS_MOUNT_KEY_FILE_SIZE_CACHE);
    arguments.push_back(reinterpret_cast<u64>("sizes.bin"));
    void* data = nullptr;
    ASSERT_EQ(Mount(g_VfsHttpFileSystemProvider, arguments, &data), E_VFS_ERROR_OK);
    u64 size = 0;
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileSize(data, "a//b.txt", &size), E_VFS_ERROR_OK);
    EXPECT_EQ(size, 1234u) << "sizes come from the cache as stored";
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileSize(data, "c.txt", &size), E_VFS_ERROR_FILE_NOT_FOUND)
        << "absent from the cache means absent";
    EXPECT_EQ(size, 0u);
    SVfsFileInfo info = {};
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileInfo(data, "other.txt", &info), E_VFS_ERROR_OK);
    EXPECT_EQ(info.m_Size, 7u);
    EXPECT_EQ(info.m_Location, -1);
    g_VfsHttpFileSystemProvider.Unmount(data);

    m_Server.Announce("/data/huge.bin", 1ull << 31);
    arguments[arguments.size() - 1] = reinterpret_cast<u64>("huge.bin");
    ASSERT_EQ(Mount(g_VfsHttpFileSystemProvider, arguments, &data), E_VFS_ERROR_OK)
        << "a size cache past the cap is not read; the mount goes on without one";
    EXPECT_EQ(g_VfsHttpFileSystemProvider.GetFileSize(data, "c.txt", &size), E_VFS_ERROR_OK);
    g_VfsHttpFileSystemProvider.Unmount(data);
}

TEST_F(CVfsHttpTest, MountsThroughTheVfs)
{
    ServeArchives();
    m_Server.AddFile("/data/x.txt", "from the file system");
    SVfsCreateParams params = {};
    SVfs* vfs = VfsCreate(&params);
    ASSERT_NE(vfs, nullptr);
    ASSERT_EQ(VfsMount(vfs, "files", 0, E_VFS_PROVIDER_HTTP_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, "data",
                       E_VFS_MOUNT_KEY_HOST, "127.0.0.1", E_VFS_MOUNT_KEY_PORT, i32(m_Server.Port()),
                       E_VFS_MOUNT_KEY_END),
              E_VFS_ERROR_OK);
    ASSERT_EQ(VfsMount(vfs, "archives", 1, E_VFS_PROVIDER_HTTP_ARCHIVE, E_VFS_MOUNT_KEY_PATH, "arch",
                       E_VFS_MOUNT_KEY_HOST, "127.0.0.1", E_VFS_MOUNT_KEY_PORT, i32(m_Server.Port()),
                       E_VFS_MOUNT_KEY_END),
              E_VFS_ERROR_OK);
    char buffer[64] = {};
    u64 bytes_read = 0;
    EXPECT_EQ(VfsReadFile(vfs, "x.txt", 0, buffer, sizeof(buffer), &bytes_read), E_VFS_ERROR_OK);
    EXPECT_EQ(std::string(buffer, bytes_read), "from the file system");
    u32 id = 0;
    ASSERT_EQ(VfsReadFileAsync(vfs, "shared.txt", 0, buffer, 5, &id), E_VFS_ERROR_OK);
    EXPECT_EQ(VfsWaitForAsyncRequest(vfs, id, &bytes_read), E_VFS_ERROR_OK);
    EXPECT_EQ(std::string(buffer, bytes_read), "NEWER");
    VfsUnmountAll(vfs);
    VfsDestroy(vfs);
}
