// Tests of the archive provider over archives written by the project's writer: path hashing, table
// versions and byte orders, several archives with gaps, and tables that do not fit their data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/corelibs/file/file.h"
#include "libs/io/archivewriter.h"
#include "libs/io/tests/iotestsupport.h"
#include "libs/io/vfs.h"

namespace
{
class CArchiveProviderTest : public ::testing::Test
{
protected:

    void Write(u32 number, const std::vector<std::pair<std::string, std::string>>& files,
               const SArchiveWriterOptions& options = SArchiveWriterOptions())
    {
        std::vector<SArchiveWriterFile> list;
        for (const auto& file : files)
            list.push_back({file.first.c_str(), file.second.data(), u32(file.second.size()), false});
        ASSERT_TRUE(ArchiveWrite(m_Folder.Path().c_str(), number, list.data(), u32(list.size()), options));
    }
    u32 Mount(i32 max_index = -1)
    {
        if (max_index < 0)
            return VfsMount(m_Vfs, "archives", 0, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(),
                            E_VFS_MOUNT_KEY_END);
        return VfsMount(m_Vfs, "archives", 0, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(),
                        E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX, max_index, E_VFS_MOUNT_KEY_END);
    }
    std::string Read(const char* path, u64 offset = 0, u64 size = 64, u32* out_result = nullptr)
    {
        char buffer[256] = {};
        u64 bytes = 0;
        const u32 result = VfsReadFile(m_Vfs, path, offset, buffer, size, &bytes);
        if (out_result)
            *out_result = result;
        return result == E_VFS_ERROR_OK ? std::string(buffer, bytes) : std::string("<") + VfsGetErrorName(result) + ">";
    }
    CVfsScope m_Scope;
    SVfs* m_Vfs = m_Scope.m_Vfs;
    CScratchFolder m_Folder;
};

TEST_F(CArchiveProviderTest, PathsHashAfterSlashNormalisationAndKeepTheirCase)
{
    Write(0, {{"a/b.bin", "payload"}});
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    struct SCase
    {
        const char* m_Path;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a/b.bin", "payload", "as written"},
        {"a\\b.bin", "payload", "a backslash separates too"},
        {"a//b.bin/", "payload", "doubled and trailing slashes are dropped"},
        {"A/b.bin", "<E_VFS_ERROR_FILE_NOT_FOUND>", "case is kept"},
        {"b.bin", "<E_VFS_ERROR_FILE_NOT_FOUND>", "version 2 tables hash the whole path"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Expected, Read(c.m_Path));
    }
}

TEST_F(CArchiveProviderTest, ReadsAreCutToTheFile)
{
    Write(0, {{"one.bin", "0123456789"}, {"two.bin", "abc"}});
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    EXPECT_EQ("789", Read("one.bin", 7, 100)) << "more than the rest gives the rest";
    EXPECT_EQ("", Read("one.bin", 50, 4)) << "an offset past the end reads nothing";
    EXPECT_EQ("abc", Read("two.bin")) << "files do not run into each other";
    u64 size = 0;
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSize(m_Vfs, "one.bin", &size));
    EXPECT_EQ(10u, size);
    char native[64] = "one.bin";
    EXPECT_EQ(u32(E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE), VfsGetNativePath(m_Vfs, native, sizeof(native)));
}

TEST_F(CArchiveProviderTest, VersionOneTablesInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "byte-swapped table" : "native table");
        SArchiveWriterOptions options;
        options.m_Version = 1;
        options.m_ByteSwapped = swapped;
        Write(0, {{"x/y/z.bin", "zed"}, {"w.bin", "double-u"}}, options);
        CLogCapture log;
        ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
#if VD_LOG_ENABLED
        EXPECT_EQ(swapped, log.Saw("Archive in incorrect endian. Byte swapping tab-file"));
#endif
        EXPECT_EQ("zed", Read("x/y/z.bin"));
        EXPECT_EQ("zed", Read("z.bin")) << "version 1 tables hash the file name only";
        EXPECT_EQ("double-u", Read("other/w.bin"));
        VfsUnmount(m_Vfs, "archives");
    }
}

TEST_F(CArchiveProviderTest, TablesOfAnotherByteOrderMarkOrVersionAreSkipped)
{
    struct SCase
    {
        u16 m_Version;
        u16 m_Mark;
        const char* m_Warning;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {2, 0x0100, "Archive in incorrect endian, skipping:", "the byte-order mark of the other byte order"},
        {3, 1, "Archive has incorrect version 3, expected 2. skipping:", "a newer table version"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SArchiveWriterOptions options;
        options.m_Version = c.m_Version;
        options.m_ByteOrderMark = c.m_Mark;
        Write(0, {{"a.bin", "a"}}, options);
        CLogCapture log;
        EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), Mount());
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Warning));
        EXPECT_TRUE(log.Saw("No archives found in:"));
#endif
    }
}

TEST_F(CArchiveProviderTest, TheHighestArchiveHoldingAFileServesIt)
{
    Write(0, {{"shared.bin", "from 0"}, {"only0.bin", "zero"}});
    Write(1, {{"only1.bin", "one"}});
    Write(2, {{"shared.bin", "from 2"}});
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    EXPECT_EQ("from 2", Read("shared.bin"));
    EXPECT_EQ("zero", Read("only0.bin"));
    EXPECT_EQ("one", Read("only1.bin"));

    // Locations put every archive after the previous one's data and a gap of 1 GiB.
    SVfsFileInfo info0 = {};
    SVfsFileInfo info1 = {};
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileInfo(m_Vfs, "only0.bin", &info0));
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileInfo(m_Vfs, "only1.bin", &info1));
    EXPECT_EQ(6, info0.m_Location) << "after the 6 bytes of shared.bin";
    EXPECT_EQ(i64(10 + 0x40000000ll), info1.m_Location);
}

TEST_F(CArchiveProviderTest, AGapInTheNumbersEndsTheSetUnlessAMaximumIsGiven)
{
    Write(0, {{"a0.bin", "0"}});
    Write(1, {{"a1.bin", "1"}});
    Write(3, {{"a3.bin", "3"}});
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    EXPECT_EQ("1", Read("a1.bin"));
    EXPECT_EQ("<E_VFS_ERROR_FILE_NOT_FOUND>", Read("a3.bin"));
    VfsUnmount(m_Vfs, "archives");

    CLogCapture log;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount(3));
    EXPECT_EQ("3", Read("a3.bin"));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Cannot find archive " + m_Folder.Path() + "/game2"));
    EXPECT_TRUE(log.Saw("Mounted archive " + m_Folder.Path() + "/game3"));
    EXPECT_TRUE(log.Saw("Reached max archive index 3"));
#endif
}

TEST_F(CArchiveProviderTest, MountArgumentsAreChecked)
{
    Write(0, {{"a.bin", "a"}});
    CLogCapture log;
    EXPECT_EQ(u32(E_VFS_ERROR_INVAL), VfsMount(m_Vfs, "archives", 0, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PORT, 80,
                                               E_VFS_MOUNT_KEY_END));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Error mounting archive archives, unsupported argument: 3"));
#endif
    const std::string long_folder(300, 'f');
    EXPECT_EQ(u32(E_VFS_ERROR_PATH_TOO_LONG), VfsMount(m_Vfs, "archives", 0, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PATH,
                                                       long_folder.c_str(), E_VFS_MOUNT_KEY_END));
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsMount(m_Vfs, "archives", 0, E_VFS_PROVIDER_ARCHIVE,
                                                        E_VFS_MOUNT_KEY_PATH, (m_Folder / "empty").c_str(),
                                                        E_VFS_MOUNT_KEY_END));
}

TEST_F(CArchiveProviderTest, AnEntryOutsideItsDataFileRefusesTheArchive)
{
    Write(0, {{"a.bin", "aaaa"}, {"b.bin", "bbbbbbbb"}});
    // Cut the data file so that the second entry points past its end.
    ASSERT_EQ(E_FILE_OK, FileSave((m_Folder / "game0.arc").c_str(), "aaaabb", 6));
    CLogCapture log;
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), Mount());
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Archive entry lies outside its data file"));
#endif
}
} // namespace
