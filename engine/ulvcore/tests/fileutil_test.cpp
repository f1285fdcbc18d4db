// Path texts, the directory walk, line reading and the file-read and file-open logs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "engine/ulvcore/fileutil.h"
#include "engine/property/stream.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/file/path.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A fresh folder under the temporary folder, removed with everything in it at the end.
class CTempFolder
{
public:
    CTempFolder()
    {
        char* temp = PathGetTempDirectory(AllocatorGetDefault());
        char name[1024];
        DirectoryMakeTempName(name, sizeof(name), "fileutil", temp);
        AllocatorFree(AllocatorGetDefault(), temp);
        m_Path = name;
        DirectoryCreate(m_Path.c_str());
    }
    ~CTempFolder() { DirectoryRemoveTree(m_Path.c_str()); }
    std::string Join(const char* name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

std::string ReadWhole(const std::string& path)
{
    char* text = nullptr;
    if (FileLoadText(path.c_str(), AllocatorGetDefault(), &text, nullptr) != E_FILE_OK)
        return "<missing>";
    std::string result = text;
    AllocatorFree(AllocatorGetDefault(), text);
    return result;
}
} // namespace

// ---- Path texts -----------------------------------------------------------------------------------

TEST(FileUtil, FileNameRules)
{
    struct SCase
    {
        const char* m_Path;
        bool m_Lower;
        bool m_KeepExtension;
        bool m_KeepDirectory;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a/b.c/d.txt", false, false, false, "d", "directory and extension dropped"},
        {"a/b.c/d.txt", false, false, true, "a/b.c/d", "a dot in a directory is no extension"},
        {"a/b.c/d", false, false, true, "a/b.c/d", "a name without extension keeps its directory whole"},
        {"a\\B.TXT", true, true, false, "b.txt", "backslash separates; lower-cased"},
        {"/name.txt", false, true, false, "name.txt", "a single leading separator is dropped"},
        {"dir/.hidden", false, false, false, ".hidden", "a leading dot starts no extension"},
        {"x.tar.gz", false, false, false, "x.tar", "only the last dot counts"},
        {"", false, false, false, "", "empty path"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(GetFileNameFromPath(c.m_Path, c.m_Lower, c.m_KeepExtension, c.m_KeepDirectory), c.m_Expected);
        char buffer[64];
        u32 length = ExtractFileName(buffer, sizeof(buffer), c.m_Path, c.m_Lower, c.m_KeepExtension, c.m_KeepDirectory);
        EXPECT_EQ(length, std::strlen(c.m_Expected));
        EXPECT_STREQ(buffer, c.m_Expected);
    }
}

TEST(FileUtil, ExtractFileNameNeedsRoomForTheTerminator)
{
    char buffer[7] = "xxxxxx";
    EXPECT_EQ(ExtractFileName(buffer, 7, "dir/.hidden", false, false, false), 0u) << "7 characters need 8 bytes";
    EXPECT_STREQ(buffer, "xxxxxx") << "nothing written";
    char fits[8];
    EXPECT_EQ(ExtractFileName(fits, 8, "dir/.hidden", false, false, false), 7u);
    EXPECT_STREQ(fits, ".hidden");
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(ExtractFileName(nullptr, 8, "a", false, false, false), 0u);
    EXPECT_TRUE(recorder.Saw("buffer != NULL"));
#endif
}

TEST(FileUtil, GetFileNameReportsANameThatDoesNotFit)
{
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(GetFileName("dir\\sub/name.bin", false, buffer, sizeof(buffer)), buffer);
    EXPECT_STREQ(buffer, "name");
    EXPECT_EQ(GetFileName("dir/longername.bin", true, buffer, sizeof(buffer)), nullptr);
    EXPECT_STREQ(buffer, "") << "emptied when it does not fit";
    EXPECT_EQ(GetFileName("abcdefgh", true, buffer, 8), nullptr) << "a length equal to the room does not fit";
}

TEST(FileUtil, ExtensionsDirectoriesAndStripping)
{
    struct SCase
    {
        const char* m_Path;
        const char* m_Extension;
        const char* m_Directory;
        const char* m_Stripped;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"dir.old/file", "", "dir.old", "dir.old/file", "the last dot belongs to a directory"},
        {"dir/file.txt", "txt", "dir", "dir/file", "plain"},
        {"a\\b\\c.dds", "dds", "a\\b", "a\\b\\c", "backslashes"},
        {"noext", "", "", "noext", "no dot, no separator"},
        {"file.", "", "", "file", "a trailing dot"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(GetExtension(c.m_Path), c.m_Extension);
        EXPECT_EQ(GetDirectoryFromPath(c.m_Path, false), c.m_Directory);
        EXPECT_EQ(StripExtension(c.m_Path), c.m_Stripped);
    }
    EXPECT_EQ(GetDirectoryFromPath("Dir/Sub/f", true), "dir/sub");
}

TEST(FileUtil, HasExtensionComparesWithoutCaseUpToThePathsEnd)
{
    struct SCase
    {
        const char* m_Path;
        const char* m_Extension;
        bool m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a.DDS", "dds", true, "case ignored"},
        {"a.dd", "dds", true, "the path's extension may be the start of the text"},
        {"a.ddsc", "dds", false, "a longer extension differs"},
        {"a.tga", "dds", false, "different"},
        {"nodot", "dds", false, "no dot"},
        {"a.dds", nullptr, false, "null extension"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(HasExtension(c.m_Path, c.m_Extension), c.m_Expected);
    }
}

TEST(FileUtil, SeparatorsCaseAndNormalisation)
{
    EXPECT_EQ(ToForwardSlashes(std::string("a\\b\\c")), "a/b/c");
    EXPECT_EQ(ToBackslashes(std::string("a/b/c")), "a\\b\\c");
    EXPECT_EQ(ToLower(std::string("AbC")), "abc");
    EXPECT_EQ(ToUpper(std::string("AbC")), "ABC");
    EXPECT_EQ(NormalizePath("Data\\My Files/A B.TXT"), "data/my_files/a_b.txt");
    char text[] = "x-y-z";
    EXPECT_EQ(ReplaceChar(text, text + 5, '-', '+'), 5u);
    EXPECT_STREQ(text, "x+y+z");
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    ToForwardSlashes(static_cast<char*>(nullptr));
    EXPECT_TRUE(recorder.Saw("str != 0"));
#endif
}

// ---- Lines ----------------------------------------------------------------------------------------

namespace
{
std::vector<std::string> ReadAllLines(const std::string& text)
{
    CRamStream stream(static_cast<const void*>(text.data()), text.size());
    std::vector<std::string> lines;
    std::string line;
    while (ReadLine(stream, line))
    {
        lines.push_back(line);
        line.clear();
    }
    return lines;
}
} // namespace

TEST(FileUtil, ReadLineEnds)
{
    struct SCase
    {
        std::string m_Text;
        std::vector<std::string> m_Lines;
        const char* m_pWhy;
    };
    const std::string long_line(300, 'x');
    const std::string cr_at_chunk_end = std::string(254, 'y') + "\r\nz";
    const SCase cases[] = {
        {"a\r\n\r\nb", {"a", "b"}, "CR LF is one end; the empty line is passed over"},
        {"a\rb\nc", {"a", "b", "c"}, "a lone CR and a lone LF each end a line"},
        {"\n\n\nlast", {"last"}, "leading empty lines"},
        {"only", {"only"}, "no line end at all"},
        {"", {}, "nothing to read"},
        {long_line + "\nnext", {long_line, "next"}, "a line longer than one chunk"},
        {cr_at_chunk_end, {std::string(254, 'y'), "z"}, "CR as the chunk's last byte, LF in the next"},
        {std::string(255, 'w'), {std::string(255, 'w')}, "a line of exactly one chunk at the end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ReadAllLines(c.m_Text), c.m_Lines);
    }
}

TEST(FileUtil, ReadLineLeavesTheStreamAfterTheEnd)
{
    const char text[] = "ab\r\ncd";
    CRamStream stream(static_cast<const void*>(text), 6);
    std::string line = "pre:";
    ASSERT_TRUE(ReadLine(stream, line));
    EXPECT_EQ(line, "pre:ab") << "the line is appended to";
    EXPECT_EQ(stream.GetPosition(), 4u);
}

// ---- Directory walk -------------------------------------------------------------------------------

namespace
{
class CRecordingWalk : public CTraverseCallback
{
public:
    i32 OnDirectory(const char*, const SFileSearchEntry& entry, const char* full_path) override
    {
        m_Seen.push_back(std::string("D:") + entry.m_Name);
        m_FullPaths.push_back(full_path);
        return m_DirectoryVerdict;
    }
    i32 OnFile(const char*, const SFileSearchEntry& entry, const char*) override
    {
        m_Seen.push_back(std::string("F:") + entry.m_Name);
        m_Sizes.push_back(entry.m_Size);
        ++m_Files;
        return m_Files == m_StopAtFile ? 2 : 0;
    }
    std::vector<std::string> m_Seen;
    std::vector<std::string> m_FullPaths;
    std::vector<u64> m_Sizes;
    i32 m_DirectoryVerdict = 0;
    i32 m_Files = 0;
    i32 m_StopAtFile = -1;
};
} // namespace

TEST(FileUtil, DirectoryWalk)
{
    CTempFolder folder;
    ASSERT_EQ(FileSaveText(folder.Join("one.txt").c_str(), "1"), E_FILE_OK);
    ASSERT_EQ(FileSaveText(folder.Join("two.txt").c_str(), "22"), E_FILE_OK);
    ASSERT_EQ(FileSaveText(folder.Join(".skipped").c_str(), ""), E_FILE_OK);
    ASSERT_EQ(DirectoryCreate(folder.Join("sub").c_str()), E_DIRECTORY_RESULT_OK);
    ASSERT_EQ(FileSaveText(folder.Join("sub/three.txt").c_str(), "333"), E_FILE_OK);
    ASSERT_EQ(FileSaveText(folder.Join("sub/four.txt").c_str(), "4444"), E_FILE_OK);

    {
        CRecordingWalk walk;
        EXPECT_TRUE(ForEachFileInDirectory(&walk, folder.Path().c_str()));
        EXPECT_EQ(walk.m_Files, 4) << "files of the sub-directory are offered too";
        EXPECT_EQ(std::count(walk.m_Seen.begin(), walk.m_Seen.end(), "F:.skipped"), 0);
        ASSERT_EQ(walk.m_FullPaths.size(), 1u);
        EXPECT_EQ(walk.m_FullPaths[0], folder.Join("sub"));
    }
    {
        CRecordingWalk walk;
        walk.m_DirectoryVerdict = 1;
        EXPECT_TRUE(ForEachFileInDirectory(&walk, folder.Path().c_str()));
        EXPECT_EQ(walk.m_Files, 2) << "verdict 1 skips the directory";
    }
    {
        CRecordingWalk walk;
        walk.m_DirectoryVerdict = 5;
        EXPECT_FALSE(ForEachFileInDirectory(&walk, folder.Path().c_str())) << "any other verdict ends the walk";
    }
    {
        CRecordingWalk walk;
        walk.m_StopAtFile = 3;
        EXPECT_FALSE(ForEachFileInDirectory(&walk, folder.Path().c_str()));
        EXPECT_EQ(walk.m_Files, 3) << "the walk stops at the third file";
    }
    CRecordingWalk missing;
    EXPECT_TRUE(ForEachFileInDirectory(&missing, folder.Join("absent").c_str())) << "nothing found is no failure";
    EXPECT_TRUE(missing.m_Seen.empty());
}

TEST(FileUtil, DirectoryWalkDoesNotFollowALinkLoop)
{
    CTempFolder folder;
    ASSERT_EQ(DirectoryCreate(folder.Join("sub").c_str()), E_DIRECTORY_RESULT_OK);
    ASSERT_EQ(symlink("..", folder.Join("sub/up").c_str()), 0);
    CRecordingWalk walk;
    EXPECT_TRUE(ForEachFileInDirectory(&walk, folder.Path().c_str()));
    EXPECT_EQ(walk.m_Seen, (std::vector<std::string>{"D:sub", "D:up"})) << "the link is offered, not walked into";
}

// ---- Logs -----------------------------------------------------------------------------------------

TEST(FileUtil, FileReadLoggerUniqueAndAllModes)
{
    CTempFolder folder;
    const std::string unique = folder.Join("unique.txt");
    const std::string all = folder.Join("all.txt");

    ASSERT_NE(FileReadLoggerOpen(unique.c_str(), all.c_str()), nullptr);
    const char* reads[] = {"a.bin", "a.bin", "game0.arc", "b.bin", "game.tab", "a.bin"};
    for (const char* path : reads)
    {
        FileReadLog(path);
        FileReadLogUnique(path);
    }
    FileReadLoggerClose();
    EXPECT_EQ(ReadWhole(unique), "a.bin\nb.bin\na.bin\n") << "repeats in a row and archives are left out";
    EXPECT_EQ(ReadWhole(all), "a.bin\na.bin\ngame0.arc\nb.bin\ngame.tab\na.bin\n");

    const std::string shared = folder.Join("shared.txt");
    FileReadLoggerOpen(shared.c_str(), shared.c_str());
    FileReadLog("c.bin");
    FileReadLogUnique("c.bin");
    FileReadLog("d.arc");
    FileReadLoggerClose();
    EXPECT_EQ(ReadWhole(shared), "c.bin\n") << "one file: every write follows the unique rule";

    FileReadLog("after-close.bin"); // nothing open: nothing happens
}

TEST(FileUtil, FileOpenLogsShareAFileForEqualPaths)
{
    CTempFolder folder;
    const std::string path = folder.Join("open.txt");
    OpenFileOpenLogs(path.c_str(), path.c_str());
    EXPECT_TRUE(FileOpenLogsAreOpen());
    LogFileOpen("x.bin");
    LogSyncFileOpen("y.bin");
    CloseFileOpenLogs();
    EXPECT_FALSE(FileOpenLogsAreOpen());
    EXPECT_EQ(ReadWhole(path), "x.bin\ny.bin\n");
    LogFileOpen("z.bin");
    EXPECT_EQ(ReadWhole(path), "x.bin\ny.bin\n");
}
