// Tests of the directory provider: reading below the root, the access events, native paths, listings,
// and paths that would leave the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "libs/io/tests/iotestsupport.h"
#include "libs/io/vfs.h"

namespace
{
class CDirectoryProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder.Write("data/a/b.bin", "abcdef");
        m_Folder.Write("data/top.txt", "top");
        m_Folder.Write("secret.txt", "outside");
    }
    u32 MountData() const
    {
        return VfsMount(m_Vfs, "data", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH,
                        (m_Folder / "data").c_str(), E_VFS_MOUNT_KEY_END);
    }
    CVfsScope m_Scope;
    SVfs* m_Vfs = m_Scope.m_Vfs;
    CScratchFolder m_Folder;
};

struct SEventLog
{
    std::vector<SVfsEvent> m_Events;
    std::string m_Container;
    static void Record(const SVfsEvent* event, void* user)
    {
        SEventLog* log = static_cast<SEventLog*>(user);
        log->m_Events.push_back(*event);
        log->m_Container = event->m_ContainerName;
    }
};

TEST_F(CDirectoryProviderTest, ReadsBelowTheRootInEitherSlashDirection)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), MountData());
    struct SCase
    {
        const char* m_Path;
        u64 m_Offset;
        u64 m_Size;
        u32 m_Result;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a/b.bin", 0, 6, E_VFS_ERROR_OK, "abcdef", "a plain path"},
        {"\\a\\b.bin", 0, 6, E_VFS_ERROR_OK, "abcdef", "backslashes and a leading separator stay below the root"},
        {"a/b.bin", 2, 100, E_VFS_ERROR_OK, "cdef", "a read past the end returns the rest"},
        {"a/b.bin", 50, 4, E_VFS_ERROR_OK, "", "an offset past the end reads nothing"},
        {"a/missing.bin", 0, 4, E_VFS_ERROR_FILE_NOT_FOUND, "", "a missing file"},
        {"../secret.txt", 0, 7, E_VFS_ERROR_INVAL, "", "a parent component would leave the root"},
        {"a/../../secret.txt", 0, 7, E_VFS_ERROR_INVAL, "", "a parent component deeper in the path"},
        {"/secret.txt", 0, 7, E_VFS_ERROR_FILE_NOT_FOUND, "", "an absolute path is looked up below the root"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char buffer[128] = {};
        u64 bytes = 999;
        EXPECT_EQ(c.m_Result, VfsReadFile(m_Vfs, c.m_Path, c.m_Offset, buffer, c.m_Size, &bytes));
        if (c.m_Result == E_VFS_ERROR_OK)
        {
            EXPECT_EQ(c.m_Expected, std::string(buffer, bytes));
        }
    }
}

TEST_F(CDirectoryProviderTest, EventsOfAReadPastTheEndShowTheFileSize)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), MountData());
    SEventLog log;
    VfsSetEventCallback(m_Vfs, SEventLog::Record, &log);
    char buffer[8];
    u64 bytes = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsReadFile(m_Vfs, "a/b.bin", 100, buffer, 8, &bytes));
    EXPECT_EQ(0u, bytes);
    const std::vector<u32> kinds = {E_VE_OPEN, E_VE_SEEK, E_VE_READ_START, E_VE_READ_END, E_VE_CLOSE};
    ASSERT_EQ(kinds.size(), log.m_Events.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i], log.m_Events[i].m_Event) << i;
    EXPECT_EQ(0u, log.m_Events[0].m_Size) << "the open succeeded";
    EXPECT_EQ(6, log.m_Events[1].m_Position) << "the seek stops at the file size";
    EXPECT_EQ(6, log.m_Events[3].m_Position);
    EXPECT_STREQ("a/b.bin", log.m_Events[0].m_Path) << "events carry the path as given";
    EXPECT_EQ(m_Folder / "data", log.m_Container);
}

TEST_F(CDirectoryProviderTest, ARootWithALineBreakIsRefused)
{
    const std::string root = m_Folder.Path() + "\nx";
    EXPECT_EQ(u32(E_VFS_ERROR_INVAL),
              VfsMount(m_Vfs, "bad", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, root.c_str(), E_VFS_MOUNT_KEY_END));
    EXPECT_EQ(u32(E_VFS_ERROR_INVAL), VfsMount(m_Vfs, "bad", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX,
                                               3, E_VFS_MOUNT_KEY_END))
        << "an argument the provider does not take";
    EXPECT_EQ(u32(E_VFS_ERROR_MOUNT_NOT_FOUND), VfsFindMount(m_Vfs, "bad"));
}

TEST_F(CDirectoryProviderTest, NativePathNeedsRoomForItsTerminator)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), MountData());
    const std::string full = m_Folder / "data/top.txt";
    std::vector<char> buffer(full.size() + 1);
    strcpy(buffer.data(), "top.txt");
    EXPECT_EQ(u32(E_VFS_ERROR_INBUFFER_TOO_SMALL), VfsGetNativePath(m_Vfs, buffer.data(), full.size()));
    strcpy(buffer.data(), "top.txt");
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsGetNativePath(m_Vfs, buffer.data(), full.size() + 1));
    EXPECT_EQ(full, std::string(buffer.data()));
    char missing[256] = "nothing.txt";
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsGetNativePath(m_Vfs, missing, sizeof(missing)));
}

TEST_F(CDirectoryProviderTest, ListsEntriesWithTheirKinds)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), MountData());
    std::set<std::pair<std::string, u32>> seen;
    auto record = [](const SVfsDirectoryEntry* entry, u32 kind, void* user) {
        static_cast<std::set<std::pair<std::string, u32>>*>(user)->insert({entry->m_Name, kind});
    };
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsEnumerateDirectory(m_Vfs, "", record, &seen));
    EXPECT_EQ((std::set<std::pair<std::string, u32>>{{"a", 0u}, {"top.txt", 1u}}), seen);
    seen.clear();
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsEnumerateDirectory(m_Vfs, "no/such/folder", record, &seen));
    EXPECT_TRUE(seen.empty());
}

TEST_F(CDirectoryProviderTest, InformationOfFilesAndOfMissingOnes)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), MountData());
    SVfsFileInfo info = {};
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileInfo(m_Vfs, "a/b.bin", &info));
    EXPECT_EQ(6u, info.m_Size);
    EXPECT_EQ(-1, info.m_Location);
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsGetFileInfo(m_Vfs, "a/none.bin", &info));
}
} // namespace
