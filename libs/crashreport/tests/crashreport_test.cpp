// Crash reporter tests: crash kinds, call-stack text, FaultView start-up with its argument array and
// pipe, real crashes in child processes with their local report folders, and manual reports.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/corelibs/base/log.h"
#include "libs/crashreport/crashreport.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A scratch folder removed with its contents at the end of the test.
class CCrashReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vd_crashreport_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        FaultViewSetProgramPath(VD_FAULTVIEW_PATH);
    }
    void TearDown() override
    {
        CrashReportUninstall();
        FaultViewSetProgramPath(nullptr);
        std::string command = "rm -rf '" + m_Folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Runs `body` in a child whose standard output goes to out.txt and standard input is empty;
    // returns the child's wait status.
    template <typename F>
    int RunChild(F body)
    {
        std::string out = m_Folder + "/out.txt";
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0)
        {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDOUT_FILENO);
            int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, STDIN_FILENO);
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    SCrashReportSettings Settings(i32 ui_type)
    {
        SCrashReportSettings settings;
        settings.m_ApplicationName = "CrashTest";
        settings.m_ApplicationVersion = "1.0.0";
        settings.m_ReportHost = "reports.example";
        settings.m_ReportViewHost = "view.example";
        settings.m_Project = "kzt";
        settings.m_UiType = ui_type;
        settings.m_Flags = CRASHREPORT_FLAG_ENABLED;
        settings.m_ReportFolder = m_ReportFolder.c_str();
        return settings;
    }

    std::string m_Folder;
    std::string m_ReportFolder;
};

void WriteMarker(i32 stage, void* user_data)
{
    std::string path = std::string(static_cast<const char*>(user_data)) + "/hook_" + std::to_string(stage);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    close(fd);
}

// Writes to a page that has no access rights: a real invalid memory access.
void CrashOnPurpose()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}
} // namespace

// ---- Crash kinds and call-stack text ----

TEST(CrashReportKinds, DialogTypeAndMessagePerKind)
{
    struct SCase
    {
        i32 m_Kind;
        i32 m_Code;
        i32 m_DialogType;
        const char* m_Message;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 5, 1, "SEH exception (5)", "kind 0 carries the exception code"},
        {7, 0, 8, "Abort.", "abort"},
        {8, 0, 9, "Floating point exception.", "floating point"},
        {11, 0, 12, "Invalid memory access or segmentation fault.", "segmentation fault"},
        {12, 0, 13, "Termination request.", "last named kind"},
        {13, 0, 14, "Unknown exception type (13)", "first kind without a name"},
        {-4, 0, 14, "Unknown exception type (-4)", "negative kind"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char message[1024];
        EXPECT_EQ(CrashReportDescribeKind(c.m_Kind, c.m_Code, message, sizeof(message)), c.m_DialogType);
        EXPECT_STREQ(message, c.m_Message);
    }
    EXPECT_EQ(CrashReportKindFromSignal(SIGSEGV), 11);
    EXPECT_EQ(CrashReportKindFromSignal(SIGBUS), 11);
    EXPECT_EQ(CrashReportKindFromSignal(SIGABRT), 7);
    EXPECT_EQ(CrashReportKindFromSignal(SIGFPE), 8);
    EXPECT_EQ(CrashReportKindFromSignal(SIGILL), 9);
}

TEST(CrashReportCallstack, SkipsErrorMachineryFrames)
{
    const SCrashFrame with_dispatcher[] = {
        {"CrashSignalHandler", "/x/libcrash.so", 0},
        {"__restore_rt", "/lib/libc.so.6", 0},
        {"Update", "/game/src/world.cpp", 42},
    };
    const SCrashFrame with_raise[] = {
        {"pthread_kill", "/lib/libc.so.6", 0},
        {"raise", "/lib/libc.so.6", 0},
        {"abort", "/lib/libc.so.6", 0},
    };
    const SCrashFrame plain[] = {{"A", "a.cpp", 1}, {nullptr, nullptr, 0}};
    struct SCase
    {
        const SCrashFrame* m_Frames;
        u32 m_Count;
        i32 m_DialogType;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {with_dispatcher, 3, 12, "Update                                   world.cpp(42)\r\n",
         "frames after the signal trampoline, file without its folder"},
        {with_raise, 3, 8, "abort                                    libc.so.6(0)\r\n", "abort skips up to raise"},
        {with_raise, 3, 1, "pthread_kill                             libc.so.6(0)\r\n"
                           "raise                                    libc.so.6(0)\r\n"
                           "abort                                    libc.so.6(0)\r\n",
         "raise is machinery only for the signal kinds"},
        {plain, 2, 12, "A                                        a.cpp(1)\r\n??                                       (0)\r\n",
         "no machinery frame: everything, unknown names as ??"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char text[4096];
        u32 length = CrashReportFormatCallstack(c.m_Frames, c.m_Count, c.m_DialogType, text, sizeof(text));
        EXPECT_STREQ(text, c.m_Expected);
        EXPECT_EQ(length, strlen(c.m_Expected));
    }
}

TEST(CrashReportCallstack, CutToTheBuffer)
{
    std::vector<SCrashFrame> frames(32, SCrashFrame{"SomeRatherLongFunctionName", "file.cpp", 1234});
    char text[100];
    u32 length = CrashReportFormatCallstack(frames.data(), u32(frames.size()), 0, text, sizeof(text));
    EXPECT_EQ(length, sizeof(text) - 1);
    EXPECT_EQ(strlen(text), sizeof(text) - 1);
}

// ---- FaultView ----

TEST_F(CCrashReportTest, FaultViewReceivesTextsUnchangedAndTheCallStackOverThePipe)
{
    int status = RunChild([] {
        SFaultViewParams params;
        params.m_DialogType = 0;
        params.m_Expression = "a == \"b\"";
        params.m_Message = "say \"hi\" $(rm -rf /) `x`";
        params.m_FileName = "/src/game.cpp";
        params.m_Line = 77;
        params.m_Callstack[0] = reinterpret_cast<void*>(&CrashOnPurpose);
        params.m_CallstackLength = 1;
        _exit(FaultViewLaunch(params));
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no terminal: the dialog continues";
    std::string out = ReadFile(m_Folder + "/out.txt");
    EXPECT_NE(out.find("Assertion failed"), std::string::npos) << out;
    EXPECT_NE(out.find("Expression: a == \"b\""), std::string::npos) << out;
    EXPECT_NE(out.find("Message:    say \"hi\" $(rm -rf /) `x`"), std::string::npos) << out;
    EXPECT_NE(out.find("File:       /src/game.cpp(77)"), std::string::npos) << out;
    EXPECT_NE(out.find("Call stack:"), std::string::npos) << out;
    EXPECT_NE(out.find("crashreport_tests(0)"), std::string::npos) << out;
}

TEST_F(CCrashReportTest, AMissingFaultViewGivesTheFallbackExitCode)
{
    FaultViewSetProgramPath((m_Folder + "/NoSuchFaultView").c_str());
    SFaultViewParams params;
    params.m_ExitCodeOnFailure = 7;
    params.m_Message = "m";
    params.m_Callstack[0] = reinterpret_cast<void*>(&CrashOnPurpose);
    params.m_CallstackLength = 1;
    EXPECT_EQ(FaultViewLaunch(params), 7);
}

// ---- Crashes in a child process ----

TEST_F(CCrashReportTest, ACrashWritesTheReportFolderAndStartsFaultView)
{
    m_ReportFolder = m_Folder + "/reports";
    std::string folder = m_Folder;
    int status = RunChild([&] {
        if (!LogInitialized())
            LogInit(SLogInitParams());
        SCrashReportSettings settings = Settings(E_CRASHREPORT_UI_MSGBOX);
        settings.m_CrashHook = WriteMarker;
        settings.m_CrashHookUserData = const_cast<char*>(folder.c_str());
        CrashReportInstall(settings);
        CrashReportAddProperty("Level", "forest");
        VD_LOG_WARNING("TEST", "last words before the crash");
        CrashOnPurpose();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the process still dies of its signal";
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::vector<std::string> reports = SubFolders(m_ReportFolder);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = m_ReportFolder + "/" + reports[0];
    std::string properties = ReadFile(report + "/properties.txt");
    EXPECT_NE(properties.find("Error=Invalid memory access or segmentation fault."), std::string::npos) << properties;
    EXPECT_NE(properties.find("AppName=CrashTest"), std::string::npos) << properties;
    EXPECT_NE(properties.find("CrashUUID=" + reports[0]), std::string::npos) << properties;
    EXPECT_NE(properties.find("Level=forest"), std::string::npos) << properties;
#if VD_LOG_ENABLED
    EXPECT_NE(ReadFile(report + "/log.txt").find("last words before the crash"), std::string::npos);
#endif
    EXPECT_FALSE(ReadFile(report + "/callstack.txt").empty());
    EXPECT_TRUE(Exists(m_Folder + "/hook_0"));

    std::string out = ReadFile(m_Folder + "/out.txt");
    EXPECT_NE(out.find("The program has crashed"), std::string::npos) << out;
    EXPECT_NE(out.find("Message:    Invalid memory access or segmentation fault."), std::string::npos) << out;
    EXPECT_NE(out.find("Report:     " + report), std::string::npos) << out;
}

TEST_F(CCrashReportTest, UiTypeNoneRunsNoFaultViewButCallsTheHook)
{
    m_ReportFolder = m_Folder + "/reports";
    std::string folder = m_Folder;
    int status = RunChild([&] {
        SCrashReportSettings settings = Settings(E_CRASHREPORT_UI_MSGBOX);
        const char* argv[] = {"game", "--crash-report-uitype", "none"};
        settings.m_ArgC = 3;
        settings.m_ArgV = argv;
        settings.m_CrashHook = WriteMarker;
        settings.m_CrashHookUserData = const_cast<char*>(folder.c_str());
        CrashReportInstall(settings);
        abort();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(Exists(m_Folder + "/hook_0"));
    EXPECT_EQ(ReadFile(m_Folder + "/out.txt").find("The program has crashed"), std::string::npos);
    std::vector<std::string> reports = SubFolders(m_ReportFolder);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(ReadFile(m_ReportFolder + "/" + reports[0] + "/properties.txt").find("Error=Abort."), std::string::npos);
}

// ---- Options and manual reports ----

TEST_F(CCrashReportTest, OptionsEnableAndDisableLaterOnesWin)
{
    m_ReportFolder = m_Folder + "/reports";
    struct SCase
    {
        u32 m_Flags;
        std::vector<const char*> m_Args;
        bool m_Installed;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CRASHREPORT_FLAG_ENABLED, {}, true, "enabled by the settings"},
        {0, {}, false, "not enabled (a debugger was attached)"},
        {0, {"--enable-crash-reporter"}, true, "the option installs it anyway"},
        {CRASHREPORT_FLAG_ENABLED, {"--disable-crash-reporter"}, false, "disabled on the command line"},
        {0, {"--disable-crash-reporter", "--enable-crash-reporter"}, true, "later options win"},
        {CRASHREPORT_FLAG_ENABLED, {"--crash-report-uitype", "bogus"}, true, "a bad value keeps the setting"},
        {CRASHREPORT_FLAG_ENABLED, {"--crash-reporter-host"}, true, "a missing host keeps the setting"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SCrashReportSettings settings = Settings(E_CRASHREPORT_UI_NONE);
        settings.m_Flags = c.m_Flags;
        settings.m_ArgC = i32(c.m_Args.size());
        settings.m_ArgV = c.m_Args.data();
        CrashReportInstall(settings);
        EXPECT_EQ(CrashReportIsInstalled(), c.m_Installed);
        CrashReportUninstall();
    }
}

TEST_F(CCrashReportTest, ReportUrlOnlyWithSending)
{
    m_ReportFolder = m_Folder + "/reports";
    SCrashReportSettings settings = Settings(E_CRASHREPORT_UI_NONE);
    CrashReportInstall(settings);
    EXPECT_EQ(CrashReportGetReportUrl(), nullptr);
    CrashReportUninstall();

    settings.m_Flags |= CRASHREPORT_FLAG_SEND;
    CrashReportInstall(settings);
    ASSERT_NE(CrashReportGetReportUrl(), nullptr);
    EXPECT_EQ(std::string(CrashReportGetReportUrl()).rfind("https://view.example/kzt/crashreporter/reports?error=", 0),
              0u);
}

TEST_F(CCrashReportTest, ManualReportsFileOnceUnlessAskedEveryTime)
{
    m_ReportFolder = m_Folder + "/reports";
    SCrashErrorReport report;
    report.m_Message = "texture missing";
    report.m_Message2 = "rock.dds";
    report.m_FileName = "loader.cpp";
    report.m_Line = 12;
    report.m_CustomCallstack = "frame one\nframe two\n";
    EXPECT_EQ(CrashReportGenerateErrorReport(report), 2) << "not installed";

    SCrashReportSettings settings = Settings(E_CRASHREPORT_UI_MSGBOX);
    std::string folder = m_Folder;
    settings.m_CrashHook = WriteMarker;
    settings.m_CrashHookUserData = const_cast<char*>(folder.c_str());
    CrashReportInstall(settings);
    EXPECT_EQ(CrashReportGenerateErrorReport(report), 1) << "sending off";
    CrashReportUninstall();

    settings.m_Flags |= CRASHREPORT_FLAG_SEND;
    CrashReportInstall(settings);
    std::string url_before = CrashReportGetReportUrl();
    EXPECT_EQ(CrashReportGenerateErrorReport(report), 0);
    EXPECT_TRUE(Exists(m_Folder + "/hook_1"));
    EXPECT_NE(std::string(CrashReportGetReportUrl()), url_before) << "a new crash id after a report";
    ASSERT_NE(CrashReportGetLastReportFolder(), nullptr);
    std::string last = CrashReportGetLastReportFolder();
    EXPECT_EQ(ReadFile(last + "/callstack.txt"), "frame one\nframe two\n");
    EXPECT_NE(ReadFile(last + "/properties.txt").find("Error=texture missing, rock.dds"), std::string::npos);

    EXPECT_EQ(CrashReportGenerateErrorReport(report), 1) << "only the first report of the run";
    report.m_Flags = CRASHREPORT_ERROR_EVERY_TIME;
    EXPECT_EQ(CrashReportGenerateErrorReport(report), 0);
    EXPECT_EQ(SubFolders(m_ReportFolder).size(), 2u);
}
