// The executable's own path and folder, the module path, and running another program.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "libs/corelibs/file/process.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// The test program's path as the kernel reports it.
std::string ExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, length) : std::string();
}
} // namespace

TEST(ProcessPath, ExecutablePathAndFolder)
{
    const std::string expected = ExecutablePath();
    ASSERT_FALSE(expected.empty());
    const std::string folder = expected.substr(0, expected.rfind('/'));
    const i32 length = i32(expected.size());
    struct SCase
    {
        u32 m_BufferSize;
        const char* m_Path;   // expected buffer text for the path query
        const char* m_Folder; // expected buffer text for the folder query
        i32 m_FolderResult;
        const char* m_pWhy;
    } cases[] = {
        {u32(length + 1), expected.c_str(), folder.c_str(), i32(folder.size()), "room for the terminator"},
        {u32(length), "", "", length, "exactly the path's length: no room for the terminator"},
        {4, "", "", length, "far too small"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string buffer(c.m_BufferSize, '#');
        EXPECT_EQ(ProcessGetExecutablePath(buffer.data(), c.m_BufferSize), length);
        EXPECT_STREQ(buffer.c_str(), c.m_Path);
        buffer.assign(c.m_BufferSize, '#');
        EXPECT_EQ(ProcessGetExecutableDirectory(buffer.data(), c.m_BufferSize), c.m_FolderResult);
        EXPECT_STREQ(buffer.c_str(), c.m_Folder);
    }
    EXPECT_EQ(ProcessGetExecutablePath(nullptr, 0), length) << "no buffer: only the length";

    char small[8];
    EXPECT_EQ(GetExecutablePath(small, sizeof(small)), 0u) << "the alias reports a path that does not fit as 0";
    std::string big(PATH_MAX, '\0');
    EXPECT_EQ(GetExecutablePath(big.data(), PATH_MAX), u32(length));
    EXPECT_STREQ(big.c_str(), expected.c_str());

#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(ProcessGetExecutablePath(small, 0), -1);
    EXPECT_TRUE(recorder.Saw("outpath_size > 0"));
#endif
}

TEST(ProcessPath, QueriesWriteNoTerminatorAndReportTheFolder)
{
    const std::string expected = ExecutablePath();
    const i32 length = i32(expected.size());
    std::string buffer(expected.size() + 4, '#');

    u32 folder = 12345;
    EXPECT_EQ(ProcessQueryExecutablePath(buffer.data(), u32(length - 1), &folder), length);
    EXPECT_EQ(buffer, std::string(expected.size() + 4, '#')) << "too small: nothing written";
    EXPECT_EQ(folder, 12345u);

    EXPECT_EQ(ProcessQueryExecutablePath(buffer.data(), u32(length), &folder), length);
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);
    EXPECT_EQ(buffer.substr(expected.size()), "####") << "no terminator";
    EXPECT_EQ(folder, u32(expected.rfind('/')));

    // The tests link the core library statically, so the calling code lives in the executable.
    buffer.assign(expected.size() + 4, '#');
    folder = 0;
    EXPECT_EQ(ProcessQueryModulePath(buffer.data(), u32(buffer.size()), &folder), length);
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);
    EXPECT_EQ(folder, u32(expected.rfind('/')));
}

TEST(ProcessRun, ArgumentsReachTheProgramUnchanged)
{
    struct SCase
    {
        std::vector<const char*> m_Argv;
        EFileResult m_Result;
        i32 m_ExitCode;
        const char* m_pWhy;
    } cases[] = {
        {{"/bin/true"}, E_FILE_OK, 0, "success"},
        {{"/bin/false"}, E_FILE_OK, 1, "a failing program's exit code"},
        {{"/usr/bin/test", "a;b $(x) `y` *", "=", "a;b $(x) `y` *"}, E_FILE_OK, 0,
         "shell characters are passed as they are, not interpreted"},
        {{"/usr/bin/test", "a", "=", "b"}, E_FILE_OK, 1, "arguments are compared by the program"},
        {{"/bin/sh", "-c", "kill -9 $$"}, E_FILE_OK, 128 + 9, "ended by a signal"},
        {{"/no/such/program"}, E_FILE_NOT_FOUND, -7, "a missing program"},
        {{"true"}, E_FILE_NOT_FOUND, -7, "no search along PATH"},
    };
    for (SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        c.m_Argv.push_back(nullptr);
        i32 exit_code = -7;
        EXPECT_EQ(ProcessRunAndWait(c.m_Argv.data(), &exit_code), c.m_Result);
        EXPECT_EQ(exit_code, c.m_ExitCode);
    }
}
