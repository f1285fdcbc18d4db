// Tests of the compressed archive provider: stored files, whole and block-wise reads of deflated files
// (with and without fragment workers), and corrupt or cut stored data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/archivewriter.h"
#include "libs/io/tests/iotestsupport.h"
#include "libs/io/vfs.h"

namespace
{
/// Compressible bytes that still differ along the file, so that a wrong offset shows.
std::vector<u8> MakeContent(u32 size)
{
    std::vector<u8> content(size);
    u32 state = 12345;
    for (u32 i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        content[i] = u8((i / 7) ^ ((state >> 24) & 3));
    }
    return content;
}

constexpr u32 BLOCK_SIZE = 0x10000;

class CCompressedArchiveTest : public ::testing::TestWithParam<u32>
{
protected:
    void SetUp() override
    {
        m_Big = MakeContent(700000); // several 128 KiB input blocks and many table blocks
        m_Raw = MakeContent(5000);
        const SArchiveWriterFile files[] = {
            {"big.bin", m_Big.data(), u32(m_Big.size()), true},
            {"raw.bin", m_Raw.data(), u32(m_Raw.size()), false},
        };
        SArchiveWriterOptions options;
        options.m_Compressed = true;
        options.m_BlockSize = BLOCK_SIZE;
        ASSERT_TRUE(ArchiveWrite(m_Folder.Path().c_str(), 0, files, 2, options));
    }
    u32 Mount()
    {
        return VfsMount(m_Vfs, "packed", 0, E_VFS_PROVIDER_COMPRESSED_ARCHIVE, E_VFS_MOUNT_KEY_PATH,
                        m_Folder.Path().c_str(), E_VFS_MOUNT_KEY_END);
    }
    CFragmentSystemScope m_Fragments{GetParam()};
    CVfsScope m_Scope;
    SVfs* m_Vfs = m_Scope.m_Vfs;
    CScratchFolder m_Folder;
    std::vector<u8> m_Big;
    std::vector<u8> m_Raw;
};

TEST_P(CCompressedArchiveTest, StoredFilesReadRawAtAnyOffset)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    for (u64 offset : {0ull, 1ull, 4999ull, 6000ull})
    {
        SCOPED_TRACE(offset);
        std::vector<u8> buffer(100);
        u64 bytes = 0;
        ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsReadFile(m_Vfs, "raw.bin", offset, buffer.data(), buffer.size(), &bytes));
        const u64 expected = offset < m_Raw.size() ? std::min<u64>(100, m_Raw.size() - offset) : 0;
        ASSERT_EQ(expected, bytes);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + bytes, m_Raw.begin() + std::min<u64>(offset, m_Raw.size())));
    }
}

TEST_P(CCompressedArchiveTest, DeflatedFilesInflateWholeAndFromBlockStarts)
{
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    u64 size = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsGetFileSize(m_Vfs, "big.bin", &size));
    EXPECT_EQ(m_Big.size(), size) << "the size is the uncompressed size";

    struct SCase
    {
        u64 m_Offset;
        u64 m_Size;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 700000, "the whole file into a buffer of its size"},
        {BLOCK_SIZE, 700000 - BLOCK_SIZE, "from the second block's start to the end"},
        {5 * BLOCK_SIZE, 1000, "a short read from a later block"},
        {0, 300000, "a prefix: inflating stops when the buffer is full"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u8> buffer(c.m_Size);
        u64 bytes = 0;
        ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsReadFile(m_Vfs, "big.bin", c.m_Offset, buffer.data(), c.m_Size, &bytes));
        ASSERT_EQ(c.m_Size, bytes);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), m_Big.begin() + c.m_Offset));
    }

    // The same through the asynchronous path.
    std::vector<u8> buffer(m_Big.size());
    u32 id = 0;
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsReadFileAsync(m_Vfs, "big.bin", 0, buffer.data(), buffer.size(), &id));
    u64 bytes = 0;
    EXPECT_EQ(u32(E_VFS_ERROR_OK), VfsWaitForAsyncRequest(m_Vfs, id, &bytes));
    EXPECT_EQ(m_Big.size(), bytes);
    EXPECT_EQ(m_Big, buffer);
}

TEST_P(CCompressedArchiveTest, CorruptStoredDataFailsTheRead)
{
    // Give the deflate stream's first block the reserved block type.
    void* data = nullptr;
    u64 arc_size = 0;
    ASSERT_EQ(E_FILE_OK, FileLoad((m_Folder / "game0.arc").c_str(), AllocatorGetDefault(), &data, &arc_size));
    u8* bytes = static_cast<u8*>(data);
    bytes[0] = u8(0xFF);
    ASSERT_EQ(E_FILE_OK, FileSave((m_Folder / "game0.arc").c_str(), bytes, arc_size));
    AllocatorFree(AllocatorGetDefault(), data);
    ASSERT_EQ(u32(E_VFS_ERROR_OK), Mount());
    CLogCapture log;
    std::vector<u8> buffer(m_Big.size());
    u64 read = 0;
    EXPECT_EQ(u32(E_VFS_ERROR_DECOMPRESSION_FAILED), VfsReadFile(m_Vfs, "big.bin", 0, buffer.data(), buffer.size(), &read));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("inflate failed - Unexpected errorcode from zlib"));
#endif
}

TEST_P(CCompressedArchiveTest, StoredDataThatEndsMidStreamIsAFailure)
{
    // A table whose stored size stops halfway through the deflate stream.
    void* packed = nullptr;
    u32 packed_size = 0;
    ASSERT_TRUE(DeflateRaw(m_Big.data(), u32(m_Big.size()), AllocatorGetDefault(), &packed, &packed_size));
    const std::string cut(static_cast<const char*>(packed), packed_size / 2);
    AllocatorFree(AllocatorGetDefault(), packed);
    // Entry: stored as given, uncompressed size as the whole file.
    std::vector<u8> tab = {'T', 'A', 'B', 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const char* name = "cut.bin";
    const u32 fields[] = {HashString(name), 0, u32(cut.size()), u32(m_Big.size())};
    tab.insert(tab.end(), reinterpret_cast<const u8*>(fields), reinterpret_cast<const u8*>(fields) + sizeof(fields));
    CScratchFolder folder;
    ASSERT_EQ(E_FILE_OK, FileSave((folder / "game0.tab").c_str(), tab.data(), tab.size()));
    ASSERT_EQ(E_FILE_OK, FileSave((folder / "game0.arc").c_str(), cut.data(), cut.size()));
    ASSERT_EQ(u32(E_VFS_ERROR_OK), VfsMount(m_Vfs, "cut", 0, E_VFS_PROVIDER_COMPRESSED_ARCHIVE, E_VFS_MOUNT_KEY_PATH,
                                            folder.Path().c_str(), E_VFS_MOUNT_KEY_END));
    std::vector<u8> buffer(m_Big.size());
    u64 read = 0;
    CLogCapture log;
    EXPECT_EQ(u32(E_VFS_ERROR_DECOMPRESSION_FAILED), VfsReadFile(m_Vfs, "cut.bin", 0, buffer.data(), buffer.size(), &read));
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, CCompressedArchiveTest, ::testing::Values(0u, 1u, 4u));

TEST(CompressedArchiveMountTest, ArgumentsAndMissingArchives)
{
    CVfsScope scope;
    SVfs* vfs = scope.m_Vfs;
    CScratchFolder folder;
    CLogCapture log;
    EXPECT_EQ(u32(E_VFS_ERROR_INVAL), VfsMount(vfs, "c", 0, E_VFS_PROVIDER_COMPRESSED_ARCHIVE,
                                               E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX, 2, E_VFS_MOUNT_KEY_END));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Unknown key 6"));
#endif
    EXPECT_EQ(u32(E_VFS_ERROR_FILE_NOT_FOUND), VfsMount(vfs, "c", 0, E_VFS_PROVIDER_COMPRESSED_ARCHIVE,
                                                        E_VFS_MOUNT_KEY_PATH, folder.Path().c_str(), E_VFS_MOUNT_KEY_END));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("No archives found in:"));
#endif
}
} // namespace
