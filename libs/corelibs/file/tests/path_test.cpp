// Path translation, status queries and path text helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "libs/corelibs/file/path.h"
#include "libs/corelibs/file/tests/platformtest.h"

using vdtest::CScopedCurrentFolder;
using vdtest::CScopedEnvironment;
using vdtest::CTempFolder;
using vdtest::SCountingAllocator;

namespace
{
// Counts live blocks so that a test sees every allocation returned.
std::string Translate(const char* path, u64 size = ULV_MAX_PATH_LENGTH)
{
    std::vector<char> out(size);
    const char* result = PathInternalTranslatePath(path, out.data(), size);
    return result ? std::string(result) : std::string("<null>");
}
} // namespace

TEST(PathTranslate, MakesAbsoluteAndNormalises)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "w/v");
    CScopedCurrentFolder cd(temp / "w/v");
    const std::string cwd = temp / "w/v";
    const std::string parent = temp / "w";
    struct SCase
    {
        const char* m_Path;
        std::string m_Expected;
        const char* m_pWhy;
    } cases[] = {
        {"data/x", cwd + "/data/x", "relative paths join the current folder"},
        {"data\\x", cwd + "/data/x", "backslashes separate too"},
        {"a//b\\\\/c", cwd + "/a/b/c", "runs of separators collapse"},
        {"./a/./b/.", cwd + "/a/b/", "dot components vanish"},
        {".", cwd + "/", "a lone dot is the current folder"},
        {"../a", parent + "/a", "dot-dot removes the previous component"},
        {"a/b/../../c", cwd + "/c", "repeated dot-dot"},
        {"a/", cwd + "/a/", "a trailing separator is kept"},
        {"...", cwd + "/...", "three dots are a name"},
        {"a/..b/.c", cwd + "/a/..b/.c", "names starting with dots are kept"},
        {"/abs/../x", "/x", "absolute paths are normalised too"},
        {"/../../x", "/x", "dot-dot never climbs above the root"},
        {"\\x\\y", "/x/y", "a leading backslash is absolute"},
        {"", "<null>", "an empty path fails"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Translate(c.m_Path), c.m_Expected) << c.m_Path;
        if (c.m_Expected != "<null>")
        {
            EXPECT_EQ(Translate(c.m_Expected.c_str()), c.m_Expected) << "a translated path translates to itself";
        }
    }
}

TEST(PathTranslate, FitsTheBufferWithItsTerminator)
{
    struct SCase
    {
        u64 m_Length;
        bool m_Fits;
        const char* m_pWhy;
    } cases[] = {
        {ULV_MAX_PATH_LENGTH - 2, true, "well inside the buffer"},
        {ULV_MAX_PATH_LENGTH - 1, true, "exactly the buffer with the terminator"},
        {ULV_MAX_PATH_LENGTH, false, "one byte too long"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string path = "/" + std::string(c.m_Length - 1, 'a');
        std::vector<char> out(ULV_MAX_PATH_LENGTH);
        errno = 0;
        const char* result = PathInternalTranslatePath(path.c_str(), out.data(), out.size());
        EXPECT_EQ(result != nullptr, c.m_Fits);
        if (!c.m_Fits)
        {
            EXPECT_EQ(errno, ENAMETOOLONG);
        }
    }
}

TEST(PathText, NormalizeSlashes)
{
    struct SCase
    {
        const char* m_In;
        const char* m_Out;
        const char* m_pWhy;
    } cases[] = {
        {"a\\\\b//c/", "a/b/c", "mixed runs collapse and the trailing slash goes"},
        {"\\\\server\\share\\", "/server/share", "a network-style name keeps one leading slash"},
        {"/", "", "a lone slash becomes empty"},
        {"//", "", "a run of slashes alone becomes empty"},
        {"", "", "empty stays empty"},
        {"a/b", "a/b", "already normal"},
        {"/abs//x", "/abs/x", "absolute path keeps its root"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string text = c.m_In;
        EXPECT_EQ(PathNormalizeSlashes(text.data()), text.data());
        EXPECT_STREQ(text.c_str(), c.m_Out);
    }
}

TEST(PathText, FileNameAndExtension)
{
    struct SCase
    {
        const char* m_Path;
        const char* m_FileName;
        const char* m_Extension;
        const char* m_pWhy;
    } cases[] = {
        {"a/b\\c", "c", "", "the later of both separators"},
        {"c", "c", "", "a bare name"},
        {"dir.old/file", "file", "", "a dot before the last separator is no extension"},
        {"a.tar.gz", "a.tar.gz", "gz", "the last dot wins"},
        {"dir/", "", "", "a trailing separator gives an empty name"},
        {".bashrc", ".bashrc", "bashrc", "a leading dot counts"},
        {"x.", "x.", "", "a trailing dot gives an empty extension"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(PathGetFileName(c.m_Path), c.m_FileName);
        const char* extension = PathGetExtension(c.m_Path);
        EXPECT_STREQ(extension, c.m_Extension);
        EXPECT_GE(extension, c.m_Path);
        EXPECT_LE(extension, c.m_Path + std::strlen(c.m_Path)) << "points into the text";
    }
}

TEST(PathText, AbsoluteSeparatorsAndLowerCase)
{
    struct SCase
    {
        const char* m_Path;
        bool m_Absolute;
        const char* m_pWhy;
    } cases[] = {
        {"/x", true, "a POSIX absolute path"},
        {"\\x", true, "a leading backslash"},
        {"./x", false, "explicitly relative"},
        {"C:x", false, "drive letters mean nothing here"},
        {"x", false, "a bare name"},
        {"", false, "empty"},
        {nullptr, false, "null"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(PathIsAbsolute(c.m_Path), c.m_Absolute);
    }
    EXPECT_TRUE(PathIsSeparator('/'));
    EXPECT_TRUE(PathIsSeparator('\\'));
    EXPECT_FALSE(PathIsSeparator(':'));
    char text[] = "Data/Textures/A.DDS";
    EXPECT_STREQ(PathToLower(text), "data/textures/a.dds");
    EXPECT_EQ(PathToLower(nullptr), nullptr);
}

TEST(PathText, DotComponents)
{
    struct SCase
    {
        const char* m_Text;
        u32 m_At;
        bool m_Dot;
        bool m_DotDot;
        const char* m_pWhy;
    } cases[] = {
        {"./a", 0, true, false, "dot and separator at the start"},
        {".", 0, false, false, "a lone dot at the start is not taken"},
        {"../a", 0, false, true, "dot-dot and separator at the start"},
        {"..", 0, false, false, "a lone dot-dot at the start is not taken"},
        {"a/./b", 2, true, false, "dot between separators"},
        {"a/.", 2, true, false, "dot at the end"},
        {"a/../b", 2, false, true, "dot-dot between separators"},
        {"a\\..", 2, false, true, "dot-dot at the end after a backslash"},
        {"a/.b", 2, false, false, "a hidden name"},
        {"a/...", 2, false, false, "three dots"},
        {"a./b", 1, false, false, "dot ending a name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(PathIsDotComponent(c.m_Text, c.m_Text + c.m_At), c.m_Dot);
        EXPECT_EQ(PathIsDotDotComponent(c.m_Text, c.m_Text + c.m_At), c.m_DotDot);
    }
}

TEST(PathMakeAbsolute, ResolvesAgainstTheCurrentFolder)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "w/v");
    CScopedCurrentFolder cd(temp / "w/v");
    const std::string cwd = temp / "w/v";
    SCountingAllocator counting;
    struct SCase
    {
        const char* m_Path;
        std::string m_Expected;
        const char* m_pWhy;
    } cases[] = {
        {"../a", temp / "w/a", "dot-dot removes the last folder"},
        {"./x/./y", cwd + "/x/y", "dot components are skipped"},
        {"a//b\\c", cwd + "/a/b/c", "separator runs become one slash"},
        {"x/.", cwd + "/x/", "a trailing dot component ends the text"},
        {".", cwd + "/.", "a lone dot is not a component at the start"},
        {"/abs/../x", "/abs/../x", "an absolute path is copied unchanged"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char* result = PathMakeAbsolute(c.m_Path, &counting.m_Base);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.m_Expected.c_str());
        AllocatorFree(&counting.m_Base, result);
    }
    EXPECT_EQ(counting.m_Live, 0);
}

TEST(PathMakeAbsolute, RefusesToClimbAboveTheRoot)
{
    SCountingAllocator counting;
    CScopedCurrentFolder cd("/tmp");
    char* one_up = PathMakeAbsolute("../x", &counting.m_Base);
    ASSERT_NE(one_up, nullptr);
    EXPECT_STREQ(one_up, "/x");
    AllocatorFree(&counting.m_Base, one_up);
    EXPECT_EQ(PathMakeAbsolute("../../x", &counting.m_Base), nullptr);
    EXPECT_EQ(counting.m_Live, 0) << "the buffer of a refused path is freed";
}

TEST(PathStat, ReportsKindSizeAndErrors)
{
    CTempFolder temp;
    vdtest::WriteFile(temp / "file", "12345");
    std::filesystem::create_directory(temp / "folder");
    const std::string too_long_name = temp / std::string(300, 'n');
    const std::string too_long_path = "/" + std::string(ULV_MAX_PATH_LENGTH + 10, 'p');
    struct SCase
    {
        std::optional<std::string> m_Path;
        EPathResult m_Result;
        u32 m_Flags;
        u64 m_Size;
        const char* m_pWhy;
    } cases[] = {
        {std::nullopt, E_PATH_RESULT_INVALID_ARGUMENT, 0, 0, "null path"},
        {"", E_PATH_RESULT_INVALID_ARGUMENT, 0, 0, "empty path"},
        {temp / "missing", E_PATH_RESULT_PATH_NOT_FOUND, 0, 0, "missing file"},
        {temp / "file/below", E_PATH_RESULT_PATH_NOT_FOUND, 0, 0, "a file used as a folder"},
        {temp / "file", E_PATH_RESULT_OK, E_PATH_FLAG_FILE, 5, "a file: bit 1 and its size"},
        {temp / "folder", E_PATH_RESULT_OK, E_PATH_FLAG_DIRECTORY, 0, "a folder: bit 0, size 0"},
        {too_long_name, E_PATH_RESULT_PATH_TO_LONG, 0, 0, "a name longer than the system allows"},
        {too_long_path, E_PATH_RESULT_PATH_TO_LONG, 0, 0, "a path longer than any buffer"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const char* path = c.m_Path ? c.m_Path->c_str() : nullptr;
        SPathInfo info;
        std::memset(&info, 0xCD, sizeof(info));
        EXPECT_EQ(PathStat(path, &info), c.m_Result);
        EXPECT_EQ(info.m_Flags, c.m_Flags);
        EXPECT_EQ(info.m_Size, c.m_Size);
        EXPECT_EQ(PathIsFile(path), c.m_Flags == E_PATH_FLAG_FILE);
        EXPECT_EQ(PathIsDirectory(path), c.m_Flags == E_PATH_FLAG_DIRECTORY);
    }
}

TEST(PathStat, TimesUseHundredNanosecondsSince1601)
{
    CTempFolder temp;
    const std::string file = temp / "timed";
    vdtest::WriteFile(file, "x");
    // 2001-09-09 01:46:40.0000005 UTC for both access and modification.
    const timespec times[2] = {{1000000000, 500}, {1000000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    SPathInfo info;
    ASSERT_EQ(PathStat(file.c_str(), &info), E_PATH_RESULT_OK);
    const u64 expected = (1000000000ull + 11644473600ull) * 10000000ull + 5;
    EXPECT_EQ(info.m_WriteTime, expected);
    EXPECT_EQ(info.m_AccessTime, expected);
    EXPECT_NE(info.m_CreationTime, 0u);
}

TEST(PathStat, ResultNames)
{
    struct SCase
    {
        u32 m_Result;
        const char* m_Name;
    } cases[] = {
        {0, "E_PATH_RESULT_OK"},
        {1, "E_PATH_RESULT_PATH_NOT_FOUND"},
        {2, "E_PATH_RESULT_PATH_TO_LONG"},
        {3, "E_PATH_RESULT_PERMISSION_DENIED"},
        {4, "Unknown result!"},
        {5, "E_PATH_RESULT_UNKNOWN_ERROR"},
        {6, "E_PATH_RESULT_PLATFORM_UNSUPPORTED"},
        {7, "Unknown result!"},
        {0xFFFFFFFFu, "Unknown result!"},
    };
    for (const SCase& c : cases)
        EXPECT_STREQ(PathGetResultName(c.m_Result), c.m_Name) << c.m_Result;
}

TEST(PathFolders, CurrentFolderWithExtraRoom)
{
    CTempFolder temp;
    CScopedCurrentFolder cd(temp.Path());
    SCountingAllocator counting;
    u64 length = 0;
    char* folder = PathGetCurrentDirectoryEx(&counting.m_Base, 7, &length);
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, temp.Path().c_str());
    EXPECT_EQ(length, temp.Path().size());
    EXPECT_EQ(counting.m_LastSize, temp.Path().size() + 7 + 1);
    AllocatorFree(&counting.m_Base, folder);
    char* plain = PathGetCurrentDirectory(&counting.m_Base);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, temp.Path().c_str());
    AllocatorFree(&counting.m_Base, plain);
    EXPECT_EQ(counting.m_Live, 0);
}

TEST(PathFolders, TemporaryFolderFromTheEnvironment)
{
    struct SCase
    {
        std::optional<std::string> m_TmpDir;
        std::optional<std::string> m_Temp;
        std::optional<std::string> m_Tmp;
        const char* m_Expected;
        const char* m_pWhy;
    } cases[] = {
        {"/t1", "/t2", "/t3", "/t1", "TMPDIR comes first"},
        {std::nullopt, "/t2", "/t3", "/t2", "then TEMP"},
        {std::nullopt, std::nullopt, "/t3", "/t3", "then TMP"},
        {"", "/t2", std::nullopt, "/t2", "an empty value counts as unset"},
        {std::nullopt, std::nullopt, std::nullopt, "/tmp", "none set: the system's temporary folder"},
        {"relative/dir", std::nullopt, std::nullopt, "relative/dir", "the text is returned as it is"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CScopedEnvironment tmpdir("TMPDIR", c.m_TmpDir);
        CScopedEnvironment temp("TEMP", c.m_Temp);
        CScopedEnvironment tmp("TMP", c.m_Tmp);
        char* folder = PathGetTempDirectory(AllocatorGetDefault());
        ASSERT_NE(folder, nullptr);
        EXPECT_STREQ(folder, c.m_Expected);
        AllocatorFree(AllocatorGetDefault(), folder);
    }
}

TEST(PathFolders, AccessTestUsesThePathAsGiven)
{
    CTempFolder temp;
    vdtest::WriteFile(temp / "file", "x");
    EXPECT_TRUE(PathIsAccessible((temp / "file").c_str(), 0));
    EXPECT_TRUE(PathIsAccessible((temp / "file").c_str(), 1));
    EXPECT_FALSE(PathIsAccessible((temp / "missing").c_str(), 0));
    EXPECT_FALSE(PathIsAccessible(nullptr, 0));
    if (!vdtest::RunningAsRoot())
    {
        chmod((temp / "file").c_str(), 0444);
        EXPECT_FALSE(PathIsAccessible((temp / "file").c_str(), 2));
    }
}
