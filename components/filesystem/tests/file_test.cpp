// File streams over a VFS: whole-file open, failures, the lower-case report, writing, and the
// stream that feeds a standard output stream.
#include <gtest/gtest.h>

#include <sstream>

#include "components/filesystem/file.h"
#include "libs/testsupport/basetestsupport.h"
#include "libs/testsupport/logcapture.h"
#include "libs/io/vfs.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A VFS over a scratch folder, installed as the file hack's VFS for one test.
class FileStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
        ASSERT_EQ(VfsMount(m_Vfs, "data", 1, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(),
                           E_VFS_MOUNT_KEY_END),
                  u32(E_VFS_ERROR_OK));
        SetFileHackVfs(m_Vfs);
    }
    void TearDown() override
    {
        SetFileHackVfs(nullptr);
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
    }

    CBaseTestFolder m_Folder;
    SVfs* m_Vfs = nullptr;
};

/// Truncates the file on disk when the VFS starts reading it, so the read delivers fewer bytes than
/// the size asked for beforehand.
void TruncateOnReadStart(const SVfsEvent* event, void* user)
{
    if (event->m_Event == E_VE_READ_START)
    {
        // Cut short in place, under the reader's open descriptor.
        CScopedFile file(static_cast<const std::string*>(user)->c_str(), E_FILE_MODE_WRITE);
        file.Write("ab", 2);
    }
}
} // namespace

TEST_F(FileStream, OpensAndReadsAWholeFile)
{
    m_Folder.Write("settings/a.txt", "0123456789");
    CFile file("settings/a.txt");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsOK());
    EXPECT_EQ(file.GetSize(), 10u);
    EXPECT_EQ(file.GetName(), "settings/a.txt");
    char buffer[4] = {};
    u64 read = 0;
    EXPECT_EQ(file.Read(buffer, 1, 4, &read), E_STREAM_OK);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    file.SeekFromEnd(2);
    EXPECT_EQ(file.GetPosition(), 8u);
    EXPECT_EQ(file.Read(buffer, 1, 4, &read), E_STREAM_END);
    EXPECT_EQ(read, 2u);
    EXPECT_TRUE(file.IsEof());
    file.SetPosition(1);
    file.Skip(2);
    EXPECT_EQ(file.GetPosition(), 3u);

    EXPECT_EQ(file.GetTypeId(), CStream::StaticTypeId()) << "a file reports the stream's type";
    EXPECT_TRUE(file.IsKindOf(CStream::StaticTypeId()));
}

TEST_F(FileStream, AnEmptyFileOpensAndEndsAtOnce)
{
    m_Folder.Write("empty.bin", "");
    CFile file;
    EXPECT_FALSE(file.IsOpen()) << "closed until opened";
    ASSERT_TRUE(file.Open("empty.bin"));
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_TRUE(file.IsEof());
    char byte = 0;
    u64 read = 7;
    EXPECT_EQ(file.Read(&byte, 1, 1, &read), E_STREAM_END);
    EXPECT_EQ(read, 0u);
}

TEST_F(FileStream, AMissingFileFailsWithAWarning)
{
    CLogCapture log;
    CFile file("absent.bin");
    EXPECT_FALSE(file.IsOpen());
    char byte = 0;
    u64 read = 7;
    EXPECT_EQ(file.Read(&byte, 1, 1, &read), E_STREAM_NOTHING_TO_READ);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.GetPosition(), 0u);
#if VD_LOG_ENABLED
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].m_Message, "FileHack: Failed to open file 'absent.bin'");
    EXPECT_EQ(log.Lines()[0].m_Channel, "I/O");
    EXPECT_EQ(log.Lines()[0].m_Severity, E_LOG_WARNING);
#endif
}

TEST_F(FileStream, AShortTransferFails)
{
    m_Folder.Write("shrinks.bin", "0123456789");
    const std::string path = m_Folder.Join("shrinks.bin");
    VfsSetEventCallback(m_Vfs, &TruncateOnReadStart, const_cast<std::string*>(&path));
    CLogCapture log;
    CFile file("shrinks.bin");
    EXPECT_FALSE(file.IsOpen());
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("FileHack: Failed to transfer file 'shrinks.bin'"));
#endif
    VfsSetEventCallback(m_Vfs, nullptr, nullptr);
}

TEST_F(FileStream, AMixedCaseNameOfALowerCaseFileIsReported)
{
    m_Folder.Write("textures/grass.ddsc", "x");
    CLogCapture log;
    struct SCase
    {
        const char* m_Path;
        bool m_Exists;
        bool m_Reported;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"textures/grass.ddsc", true, false, "the name as stored"},
        {"Textures/Grass.DDSC", false, true, "Linux names are case-sensitive: reported, not found"},
        {"Textures/Other.DDSC", false, false, "no lower-case file either: missing, no report"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        log.Clear();
        EXPECT_EQ(FileHack::FileExists(c.m_Path), c.m_Exists);
        EXPECT_EQ(FileHack::GetFileSize(c.m_Path), c.m_Exists ? 1u : 0u);
        CFile file(c.m_Path);
        EXPECT_EQ(file.IsOpen(), c.m_Exists);
#if VD_LOG_ENABLED
        const std::string report = std::string("'") + c.m_Path + "' does not exist but a lowercase version of it does.";
        EXPECT_EQ(log.Count(report.c_str()), c.m_Reported ? 3u : 0u) << "exists, size and open each report";
#endif
    }
}

TEST_F(FileStream, WritingIsRefusedAndReportedAsAFailure)
{
    m_Folder.Write("a.bin", "abc");
    CFile file("a.bin");
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    u64 written = 99;
    EXPECT_NE(file.Write("xyz", 1, 3, &written), E_STREAM_OK);
    EXPECT_EQ(written, 0u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("false"));
#endif
    char buffer[3];
    u64 read = 0;
    file.Read(buffer, 1, 3, &read);
    EXPECT_EQ(std::string(buffer, 3), "abc") << "the contents are unchanged";
}

TEST(FileStreamWithoutVfs, OpenAssertsAndFails)
{
    SetFileHackVfs(nullptr);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    CFile file("anything");
    EXPECT_FALSE(file.IsOpen());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("s_Vfs"));
#endif
    EXPECT_FALSE(FileHack::FileExists("anything"));
}

TEST(OStreamStream, WritesEveryByteToTheOutput)
{
    std::ostringstream text;
    COStreamStream stream(text);
    u64 written = 0;
    EXPECT_EQ(stream.Write("ab\0c", 2, 2, &written), E_STREAM_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(text.str(), std::string("ab\0c", 4));
    char byte;
    u64 read = 9;
    EXPECT_EQ(stream.Read(&byte, 1, 1, &read), E_STREAM_NOTHING_TO_READ);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(stream.GetTypeId(), COStreamStream::StaticTypeId());
    EXPECT_TRUE(stream.IsKindOf(CStream::StaticTypeId()));

    std::ostream no_buffer(nullptr);
    COStreamStream dropped(no_buffer);
    EXPECT_EQ(dropped.Write("xyz", 1, 3, &written), E_STREAM_OK);
    EXPECT_EQ(written, 3u) << "without a buffer every byte still counts as written";
}
