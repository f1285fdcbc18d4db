// Argument arrays from the command line and "commandline.txt".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/filesystem/argfile.h"
#include "libs/testsupport/basetestsupport.h"
#include "libs/testsupport/logcapture.h"
#include "libs/corelibs/base/allocator.h"

namespace
{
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
    CBaseTestFolder folder;
    i32 count = -1;
    EXPECT_EQ(Collect(BuildArgumentsFromText("game.exe  --a   b ", folder.Prefix().c_str(), &count), count),
              (std::vector<std::string>{"game.exe", "--a", "b"}))
        << "runs of spaces give no empty words";
    const char* given[] = {"game", "with space"};
    EXPECT_EQ(Collect(BuildArgumentsFromArray(2, given, folder.Prefix().c_str(), &count), count),
              (std::vector<std::string>{"game", "with space"}))
        << "array entries are copied whole";
    EXPECT_EQ(Collect(BuildArgumentsFromText("", folder.Prefix().c_str(), &count), count), std::vector<std::string>{});
    EXPECT_EQ(count, 0);
}

TEST(ArgFile, FileWordsFollowTheRealOnesAndAreLogged)
{
    CBaseTestFolder folder;
    folder.Write(ARGUMENT_FILE_NAME, "--vfs-fs=data\r\n-mem_debug\n");
    CLogCapture log;
    i32 count = 0;
    const char* given[] = {"game", "--x"};
    EXPECT_EQ(Collect(BuildArgumentsFromArray(2, given, folder.Prefix().c_str(), &count), count),
              (std::vector<std::string>{"game", "--x", "--vfs-fs=data", "-mem_debug"}));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("'--vfs-fs=data'"));
    EXPECT_TRUE(log.Saw("'-mem_debug'"));
    EXPECT_FALSE(log.Saw("'--x'")) << "only the file's words are logged";
#endif
    EXPECT_EQ(Collect(BuildArgumentsFromText("game", folder.Prefix().c_str(), &count), count),
              (std::vector<std::string>{"game", "--vfs-fs=data", "-mem_debug"}));
}

TEST(ArgFile, ReadArgumentFileTurnsLineEndsIntoSpaces)
{
    CBaseTestFolder folder;
    i32 words = -1;
    EXPECT_EQ(ReadArgumentFile(folder.Prefix().c_str(), &words), nullptr);
    EXPECT_EQ(words, 0);
    folder.Write(ARGUMENT_FILE_NAME, "a\r\nb c\n");
    char* text = ReadArgumentFile(folder.Prefix().c_str(), &words);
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
