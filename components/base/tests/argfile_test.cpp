// Argument arrays from the command line and "commandline.txt".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/base/argfile.h"
#include "engine/ulvcore/tests/logcapture.h"
#include "libs/corelibs/allocator.h"
#include "libs/corelibs/directory.h"
#include "libs/corelibs/file.h"
#include "libs/corelibs/path.h"

namespace
{
/// A fresh folder (its path ends in "/") removed at the end.
class CArgFolder
{
public:
    CArgFolder()
    {
        char* temp = PathGetTempDirectory(AllocatorGetDefault());
        char name[1024];
        DirectoryMakeTempName(name, sizeof(name), "argfile", temp);
        AllocatorFree(AllocatorGetDefault(), temp);
        m_Path = name;
        DirectoryCreate(m_Path.c_str());
        m_Prefix = m_Path + "/";
    }
    ~CArgFolder() { DirectoryRemoveTree(m_Path.c_str()); }
    void Write(const char* text) const { FileSaveText((m_Prefix + ARGUMENT_FILE_NAME).c_str(), text); }
    const char* Prefix() const { return m_Prefix.c_str(); }

private:
    std::string m_Path;
    std::string m_Prefix;
};

/// The words of an argument array, which it frees; the count is read after the array was built.
std::vector<std::string> Collect(char** arguments, const i32& count)
{
    std::vector<std::string> words;
    for (i32 i = 0; i < count; ++i)
        words.push_back(arguments[i]);
    FreeArguments(count, arguments);
    return words;
}
} // namespace

TEST(ArgFile, WithoutAFileTheResultIsTheCommandLine)
{
    CArgFolder folder;
    i32 count = -1;
    EXPECT_EQ(Collect(BuildArgumentsFromText("game.exe  --a   b ", folder.Prefix(), &count), count),
              (std::vector<std::string>{"game.exe", "--a", "b"}))
        << "runs of spaces give no empty words";
    const char* given[] = {"game", "with space"};
    EXPECT_EQ(Collect(BuildArgumentsFromArray(2, given, folder.Prefix(), &count), count),
              (std::vector<std::string>{"game", "with space"}))
        << "array entries are copied whole";
    EXPECT_EQ(Collect(BuildArgumentsFromText("", folder.Prefix(), &count), count), std::vector<std::string>{});
    EXPECT_EQ(count, 0);
}

TEST(ArgFile, FileWordsFollowTheRealOnesAndAreLogged)
{
    CArgFolder folder;
    folder.Write("--vfs-fs=data\r\n-mem_debug\n");
    CLogCapture log;
    i32 count = 0;
    const char* given[] = {"game", "--x"};
    EXPECT_EQ(Collect(BuildArgumentsFromArray(2, given, folder.Prefix(), &count), count),
              (std::vector<std::string>{"game", "--x", "--vfs-fs=data", "-mem_debug"}));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("'--vfs-fs=data'"));
    EXPECT_TRUE(log.Saw("'-mem_debug'"));
    EXPECT_FALSE(log.Saw("'--x'")) << "only the file's words are logged";
#endif
    EXPECT_EQ(Collect(BuildArgumentsFromText("game", folder.Prefix(), &count), count),
              (std::vector<std::string>{"game", "--vfs-fs=data", "-mem_debug"}));
}

TEST(ArgFile, ReadArgumentFileTurnsLineEndsIntoSpaces)
{
    CArgFolder folder;
    i32 words = -1;
    EXPECT_EQ(ReadArgumentFile(folder.Prefix(), &words), nullptr);
    EXPECT_EQ(words, 0);
    folder.Write("a\r\nb c\n");
    char* text = ReadArgumentFile(folder.Prefix(), &words);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a  b c ");
    EXPECT_EQ(words, 3);
    AllocatorFree(AllocatorGetDefault(), text);

    const std::string long_folder(600, 'x');
    EXPECT_EQ(ReadArgumentFile(long_folder.c_str(), &words), nullptr) << "a path over 512 bytes is refused";
}

TEST(ArgFile, CountAndSplitWords)
{
    EXPECT_EQ(CountWords(nullptr), 0);
    EXPECT_EQ(CountWords("   "), 0);
    EXPECT_EQ(CountWords(" one two  three "), 3);
    char* arguments[4] = {};
    i32 count = 1;
    arguments[0] = nullptr;
    SplitWords("x  y", &count, arguments);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(arguments[1], "x");
    EXPECT_STREQ(arguments[2], "y");
    AllocatorFree(AllocatorGetDefault(), arguments[1]);
    AllocatorFree(AllocatorGetDefault(), arguments[2]);
}
