// Location archives written by the project's own writer: header checks, table parsing with its
// bounds checks, and the per-chunk creation window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/locationarchive.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::vector<u8> Bytes(u32 count, u8 value)
{
    return std::vector<u8>(count, value);
}

CLocationToc ReadBack(const std::vector<u8>& archive)
{
    CLocationToc toc;
    EXPECT_EQ(LocationArchiveReadToc(archive.data(), archive.size(), archive.size(), "test.blo", &toc),
              E_LOCATION_ARCHIVE_OK);
    return toc;
}

TEST(LocationArchive, WrittenArchivesReadBackInTableOrder)
{
    const std::vector<SLocationArchiveFile> files = {
        {"textures/a.ddsc", Bytes(100, 1), false},
        {"shared/b.modelc", {}, true},
        {"models/c.vmodc", Bytes(7, 3), false},
        {"empty.trim", {}, false},
    };
    const std::vector<u8> archive = LocationArchiveWrite(files);
    u32 version = 0;
    u32 toc_size = 0;
    ASSERT_EQ(LocationArchiveReadHeader(archive.data(), archive.size(), &version, &toc_size), E_LOCATION_ARCHIVE_OK);
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(toc_size % 16, 0u);

    const CLocationToc toc = ReadBack(archive);
    ASSERT_EQ(toc.GetCount(), 4u);
    for (u32 i = 0; i < toc.GetCount(); ++i)
    {
        SCOPED_TRACE(files[i].m_Name);
        const SLocationTocEntry& entry = toc.m_Entries[i];
        EXPECT_STREQ(toc.GetName(i), files[i].m_Name.c_str());
        EXPECT_EQ(entry.m_Type, u32(E_LRT_Unresolved));
        EXPECT_FALSE(entry.m_OutsideArchive);
        if (files[i].m_External)
        {
            EXPECT_EQ(entry.m_Offset, 0u);
            continue;
        }
        ASSERT_EQ(entry.m_Size, files[i].m_Data.size());
        EXPECT_EQ(std::vector<u8>(archive.begin() + entry.m_Offset, archive.begin() + entry.m_Offset + entry.m_Size),
                  files[i].m_Data);
    }
}

TEST(LocationArchive, BadHeadersAndTablesAreRefused)
{
    std::vector<u8> good = LocationArchiveWrite({{"a.ddsc", Bytes(4, 1), false}});
    struct SCase
    {
        u32 m_At;
        u8 m_Value;
        u64 m_Size;
        ELocationArchiveResult m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 5, 0, E_LOCATION_ARCHIVE_NO_HEADER, "magic length other than 4"},
        {4, 'X', 0, E_LOCATION_ARCHIVE_NO_HEADER, "magic other than SARC"},
        {0, 4, 15, E_LOCATION_ARCHIVE_NO_HEADER, "shorter than the header"},
        {15, 0x10, 0, E_LOCATION_ARCHIVE_BAD_TOC_SIZE, "table larger than the data"},
        {8, 3, 0, E_LOCATION_ARCHIVE_OK, "other versions are read the same way"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u8> archive = good;
        archive[c.m_At] = c.m_Value;
        const u64 size = c.m_Size ? c.m_Size : archive.size();
        CLocationToc toc;
        CAssertRecorder asserts;
        EXPECT_EQ(LocationArchiveReadToc(archive.data(), size, size, "bad.blo", &toc), c.m_Result);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(asserts.Saw("version == 2"), c.m_At == 8) << "only another version is asserted";
#endif
    }
    CLocationToc toc;
    EXPECT_EQ(LocationArchiveReadToc(nullptr, 0, 0, "empty.blo", &toc), E_LOCATION_ARCHIVE_NO_HEADER);
    EXPECT_STREQ(LocationArchiveResultName(E_LOCATION_ARCHIVE_BAD_TOC_SIZE), "E_LOCATION_ARCHIVE_BAD_TOC_SIZE");
}

TEST(LocationArchive, EntriesReachingPastTheArchiveAreFlagged)
{
    std::vector<u8> archive = LocationArchiveWrite({{"a.ddsc", Bytes(32, 1), false}, {"b.ddsc", Bytes(32, 2), false}});
    CLocationToc toc = ReadBack(archive);
    const u32 b_offset = toc.m_Entries[1].m_Offset;
    // The archive lost its last 8 bytes: b now reaches past the end.
    archive.resize(archive.size() - 8);
    CLocationToc cut;
    ASSERT_EQ(LocationArchiveReadToc(archive.data(), archive.size(), archive.size(), "cut.blo", &cut),
              E_LOCATION_ARCHIVE_OK);
    EXPECT_FALSE(cut.m_Entries[0].m_OutsideArchive);
    EXPECT_TRUE(cut.m_Entries[1].m_OutsideArchive);
    // It is counted with the chunk that holds its start, never waited for.
    EXPECT_EQ(LocationArchiveCountWindow(cut, 0, archive.size()), 2u);
    EXPECT_EQ(LocationArchiveCountWindow(cut, 0, b_offset), 1u);
}

TEST(LocationArchive, OverlongNamesReadAsEmpty)
{
    std::vector<u8> archive = LocationArchiveWrite({{std::string(1025, 'n'), Bytes(4, 1), false}});
    CLogCapture log;
    CLocationToc toc;
    EXPECT_EQ(LocationArchiveReadToc(archive.data(), archive.size(), archive.size(), "long.blo", &toc),
              E_LOCATION_ARCHIVE_OK);
    EXPECT_EQ(log.Count("ULVCORE: File contains possible corrupt string with strlen(1025): 'long.blo'"), LOGGED(1));
    ASSERT_FALSE(toc.m_Entries.empty());
    EXPECT_STREQ(toc.GetName(0), "");
    for (const SLocationTocEntry& entry : toc.m_Entries)
        if (entry.m_Offset)
        {
            EXPECT_TRUE(entry.m_OutsideArchive || u64(entry.m_Offset) + entry.m_Size <= archive.size());
        }
}

TEST(LocationArchive, WindowsFollowTheChunks)
{
    // a [.., 64), an external file, b straddling the first chunk's end, c in the second chunk.
    const std::vector<SLocationArchiveFile> files = {
        {"a.ddsc", Bytes(64, 1), false},
        {"ext.modelc", {}, true},
        {"b.ddsc", Bytes(64, 2), false},
        {"c.ddsc", Bytes(16, 3), false},
    };
    const std::vector<u8> archive = LocationArchiveWrite(files);
    const CLocationToc toc = ReadBack(archive);
    const u64 a_end = toc.m_Entries[0].m_Offset + 64;
    const u64 b_start = toc.m_Entries[2].m_Offset;
    const u64 first = b_start + 32; // b straddles this chunk's end

    struct SCase
    {
        u64 m_Start;
        u64 m_Size;
        u32 m_Count;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, archive.size(), 4, "the whole archive in one chunk"},
        {0, first, 2, "a and the external file; b straddles the end"},
        {b_start, archive.size() - b_start, 2, "the next chunk starts where b starts: b and c whole"},
        {0, a_end, 2, "a chunk ending exactly at a's end holds a whole"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(LocationArchiveCountWindow(toc, c.m_Start, c.m_Size), c.m_Count);
    }
}
} // namespace
