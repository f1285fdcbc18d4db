// The file-system set-up: default and command-line mounts, HTTP sources and their "latest" build,
// the build-version check, the main-thread read warning, the access trace and the streamer's errors.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "components/filesystem/file.h"
#include "components/filesystem/fssetup.h"
#include "libs/testsupport/basetestsupport.h"
#include "libs/testsupport/logcapture.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"
#include "libs/network/httpserver.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A data folder holding the build version file, the memory system, and the set-up undone at the end.
class FsSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Data.Write(VFS_BUILD_VERSION_FILE, "build 1");
        m_Data.Write("data.txt", "from data");
    }
    void TearDown() override { VfsShutdown(); }

    /// Runs the set-up over "VordaleKwy" and the given arguments.
    SVfs* Setup(std::vector<std::string> arguments, const char* prefix = "")
    {
        arguments.insert(arguments.begin(), "VordaleKwy");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        return VfsSetup(prefix, i32(argv.size()), argv.data());
    }
    std::string DataOption() const { return "--vfs-fs=" + m_Data.Path(); }

    /// The text of a file read through the set-up's VFS, "<missing>" when it cannot be read.
    static std::string ReadThroughVfs(const char* path)
    {
        u64 size = 0;
        if (VfsGetFileSize(GetVfs(), path, &size) != E_VFS_ERROR_OK)
            return "<missing>";
        std::string text(size, '\0');
        u64 read = 0;
        VfsReadFile(GetVfs(), path, 0, text.data(), size, &read);
        text.resize(read);
        return text;
    }

    CMemorySystemScope m_Memory;
    CBaseTestFolder m_Data;
};

/// A local HTTP server answering each path from a table, polled on a thread of its own.
class CLatestServer
{
public:
    CLatestServer()
    {
        EXPECT_EQ(HttpServerCreate(0, &CLatestServer::OnRequest, this, &m_Server), 0);
        HttpServerSetChunked(m_Server, false);
        m_Thread = std::thread([this] {
            while (!m_Stop.load())
            {
                HttpServerPoll(m_Server);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~CLatestServer()
    {
        m_Stop = true;
        m_Thread.join();
        HttpServerDestroy(m_Server);
    }
    u16 Port() const { return HttpServerGetPort(m_Server); }
    /// The answer to the next requests (set before the set-up runs, so no lock is needed).
    std::string m_Answer;

private:
    static void OnRequest(const char* path, void* user, SHttpServerRequest* request)
    {
        CLatestServer* self = static_cast<CLatestServer*>(user);
        if (std::strcmp(path, "/builds/latest") != 0)
        {
            HttpServerRequestSetHTTPStatusCode(request, 404);
            HttpServerRequestWrite(request, "no", 2);
            return;
        }
        HttpServerRequestWrite(request, self->m_Answer.data(), self->m_Answer.size());
    }

    SHttpServer* m_Server = nullptr;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
} // namespace

TEST_F(FsSetup, ANullArgumentVectorCreatesNothing)
{
    CLogCapture log;
    EXPECT_EQ(VfsSetup("", 0, nullptr), nullptr);
    EXPECT_EQ(GetVfs(), nullptr);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("No command line arguments specified!"));
#endif
}

TEST_F(FsSetup, WithoutOptionsTheDefaultsAreMounted)
{
    // The working directory is the third default; the prefix leads to the drop zone and the archives.
    m_Data.Write("dropzone/data.txt", "from the drop zone");
    m_Data.Write("dropzone/only_dropzone.txt", "dz");
    CWorkingDirectoryScope cwd(m_Data.Path());
    CLogCapture log;
    SVfs* vfs = nullptr;
    {
        CAssertRecorder recorder; // no "archives_linux64" folder holds archives: that mount fails
        vfs = Setup({"--unrelated-option", "word"}, m_Data.Prefix().c_str());
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 1u);
        EXPECT_TRUE(recorder.Saw("ret == E_VFS_ERROR_OK"));
#endif
    }
    ASSERT_NE(vfs, nullptr);
    EXPECT_EQ(GetVfs(), vfs);
    EXPECT_EQ(VfsSetupGetMountCount(), 3u);
    EXPECT_FALSE(VfsSetupMountedFromCommandLine());
    EXPECT_EQ(VfsFindMount(vfs, "dropzone"), u32(E_VFS_ERROR_OK));
    EXPECT_EQ(VfsFindMount(vfs, "mount2"), u32(E_VFS_ERROR_OK));
    EXPECT_EQ(ReadThroughVfs("data.txt"), "from the drop zone") << "the drop zone (100) is asked before mount2 (995)";
    EXPECT_EQ(ReadThroughVfs("only_dropzone.txt"), "dz");
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw((std::string("No archives found in: ") + m_Data.Prefix() + "archives_linux64").c_str()))
        << "the archive set is looked for under the Linux platform name";
#endif

    // With nothing mounted from the command line the archive sets are mounted.
    const SVfsArchiveSet sets[] = {{"dlc/extra", "dlc", 900}};
    {
        CAssertRecorder recorder;
        VfsMountArchiveSets(sets, 1);
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("dlc archives failed to mount! (path was: dlc/extra)"));
#endif
    EXPECT_EQ(VfsSetupGetMountCount(), 3u) << "a failed archive set is not counted";
}

TEST_F(FsSetup, TwoFileSystemOptionsAndTheDropZone)
{
    CBaseTestFolder dropzone_parent;
    dropzone_parent.Write("my_dropzone/override.txt", "over");
    const std::string dropzone = dropzone_parent.Join("my_dropzone");
    CLogCapture log;
    ASSERT_NE(Setup({"--vfs-fs", dropzone, DataOption()}), nullptr);
    EXPECT_TRUE(IsDropzoneMounted());
    EXPECT_TRUE(VfsSetupMountedFromCommandLine());
    EXPECT_EQ(VfsSetupGetMountCount(), 2u);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw(("Mounting file system: " + dropzone + " as 'dropzone' with priority 1000").c_str()));
    EXPECT_TRUE(log.Saw(("Mounting file system: " + m_Data.Path() + " as 'mount1' with priority 1001").c_str()));
#endif
    EXPECT_EQ(VfsFindMount(GetVfs(), "mount2"), u32(E_VFS_ERROR_MOUNT_NOT_FOUND)) << "no default is mounted";
    EXPECT_EQ(ReadThroughVfs("override.txt"), "over");

    log.Clear();
    const SVfsArchiveSet sets[] = {{"dlc/extra", "dlc", 900}};
    VfsMountArchiveSets(sets, 1);
    EXPECT_TRUE(log.Lines().empty()) << "archive sets are left alone after command-line mounts";
}

TEST_F(FsSetup, MissingBuildVersionIsReported)
{
    CBaseTestFolder empty;
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    ASSERT_NE(Setup({"--vfs-fs=" + empty.Path()}), nullptr) << "the set-up goes on";
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Asserts()[0].m_Message.rfind("Could not find build version; did you mount a vfs? ", 0), 0u);
#endif
}

TEST_F(FsSetup, HttpArchiveIsMountedWhenTheHostArrives)
{
    CLogCapture log;
    {
        // No HTTP archive provider exists on this platform: every such mount fails its check.
        CAssertRecorder recorder;
        Setup({DataOption(), "--vfs-build=builds/1", "--vfs-port=8080", "--vfs-host=host.local", "--vfs-build",
               "builds/2", "--vfs-host=ignored", "--vfs-port=9"});
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("ret == E_VFS_ERROR_OK"));
#endif
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Mounting http archive: http//host.local:8080/builds/1 as 'mount1' with priority 1001"))
        << "mounted once, after the third option";
    EXPECT_TRUE(log.Saw("Mounting http archive: http//host.local:8080/builds/2 as 'mount2' with priority 1002"))
        << "a later build reuses the host and the port";
    EXPECT_EQ(log.Count("Mounting http archive"), 2u);
#endif
    EXPECT_STREQ(VfsSetupGetHttpArchiveName(), "mount2");
    EXPECT_EQ(VfsSetupGetMountCount(), 3u);
    EXPECT_EQ(VfsRefreshHttpArchive(), u32(E_VFS_ERROR_MOUNT_NOT_FOUND)) << "the archive mount did not succeed";
}

TEST_F(FsSetup, HttpAsyncFileSystemCooldowns)
{
    struct SCase
    {
        std::vector<std::string> m_Options;
        const char* m_Line;
        bool m_OrderBroken;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"--vfs-fshost=fs.local", "--vfs-port=81", "--vfs-build=b7"},
         "Mounting http async file system: http://fs.local:81/b7 as 'mount1' with priority 1001 with warning/fatal "
         "cooldowns: 5000/10000",
         false, "the default cool-downs"},
        {{"--vfs-timeout-warning=7000", "--vfs-timeout-fatal=6000", "--vfs-fshost=fs.local", "--vfs-port=81",
          "--vfs-build=b7"},
         "cooldowns: 7000/6000", true, "a fatal cool-down below the warning one"},
        {{"--vfs-timeout-warning=100", "--vfs-timeout-warning=200", "--vfs-fshost=fs", "--vfs-port=81",
          "--vfs-build=b"},
         "cooldowns: 100/10000", false, "the first warning cool-down is kept"},
        {{"--vfs-fshost=fs.local", "--vfs-host=archive.local", "--vfs-port=81", "--vfs-build=b7"},
         "Mounting http archive: http//archive.local:81/b7", false, "with both hosts the build becomes an archive"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<std::string> options = {DataOption()};
        options.insert(options.end(), c.m_Options.begin(), c.m_Options.end());
        CLogCapture log;
        {
            CAssertRecorder recorder;
            Setup(options);
#if VD_ASSERTS_ENABLED
            EXPECT_EQ(recorder.Saw("vfs_fatal_timeout >= vfs_warning_timeout"), c.m_OrderBroken);
#endif
        }
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Line));
#endif
        VfsShutdown();
    }
}

TEST_F(FsSetup, BadOptionValuesAreRefused)
{
    CLogCapture log;
    const std::string long_host(300, 'h');
    Setup({DataOption(), "--vfs-port=99999", "--vfs-host=" + long_host, "--vfs-build=b"});
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("--vfs-port: '99999' is not a port number"));
    EXPECT_TRUE(log.Saw("--vfs-host: the text is longer than 255 characters and is ignored"));
    EXPECT_FALSE(log.Saw("Mounting http archive"));
#endif
}

TEST_F(FsSetup, LatestBuildComesFromTheServerAndIsChecked)
{
    CLatestServer server;
    const std::string port = "--vfs-port=" + std::to_string(server.Port());
    struct SCase
    {
        const char* m_Answer;
        const char* m_Mounted; ///< the build path mounted, null: nothing mounted
        const char* m_pWhy;
    };
    const std::string too_long(300, 'b');
    const SCase cases[] = {
        {"builds/1234\n", "builds/1234", "a relative path; the line end is dropped"},
        {"../../etc", nullptr, "a parent step"},
        {"/etc/passwd", nullptr, "an absolute path"},
        {"http://elsewhere/build", nullptr, "a scheme and host"},
        {"builds/\x01x", nullptr, "a control character"},
        {too_long.c_str(), nullptr, "longer than 255 characters"},
        {"", nullptr, "an empty answer"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        server.m_Answer = c.m_Answer;
        CLogCapture log;
        {
            CAssertRecorder recorder;
            Setup({DataOption(), "--vfs-host=127.0.0.1", port, "--vfs-build=builds/latest"});
        }
#if VD_LOG_ENABLED
        if (c.m_Mounted)
            EXPECT_TRUE(log.Saw((std::string("/") + c.m_Mounted + " as 'mount1'").c_str()));
        else
            EXPECT_TRUE(log.Saw("Not mounting http archive 'mount1' from 127.0.0.1: the latest build is unknown"));
        EXPECT_EQ(log.Saw("Mounting http archive"), c.m_Mounted != nullptr);
#endif
        EXPECT_STREQ(VfsSetupGetHttpArchivePath(), c.m_Mounted ? c.m_Mounted : "");
        VfsShutdown();
    }
}

TEST_F(FsSetup, LatestBuildWithoutAServerIsNotMounted)
{
    u16 closed_port = 0;
    {
        CLatestServer gone;
        closed_port = gone.Port();
    }
    CLogCapture log;
    {
        CAssertRecorder recorder;
        Setup({DataOption(), "--vfs-host=127.0.0.1", "--vfs-port=" + std::to_string(closed_port),
               "--vfs-build=builds/latest"});
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Failed to update http archive"));
    EXPECT_FALSE(log.Saw("Mounting http archive"));
#endif
    EXPECT_STREQ(VfsSetupGetHttpArchivePath(), "");
}

TEST_F(FsSetup, RefreshWithoutAnHttpArchive)
{
    EXPECT_EQ(VfsRefreshHttpArchive(), u32(E_VFS_ERROR_MOUNT_NOT_FOUND)) << "before the set-up";
    Setup({DataOption()});
    EXPECT_EQ(VfsRefreshHttpArchive(), u32(E_VFS_ERROR_MOUNT_NOT_FOUND));
}

TEST_F(FsSetup, MainThreadReadsWarnUnlessAPermissionIsHeld)
{
    Setup({DataOption()});
    SetFileHackVfs(GetVfs());
    EndStartupSyncReading();
    CLogCapture log;
    {
        CFile file("data.txt");
        EXPECT_TRUE(file.IsOpen());
    }
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("Reading file data.txt on main thread. This will hitch."), 2u) << "at open and read start";
    EXPECT_EQ(log.Lines().back().m_Channel, "IO");
    EXPECT_EQ(log.Lines().back().m_Severity, E_LOG_WARNING);
#endif
    log.Clear();
    {
        CFileSyncReadingScope outer("reloading settings", __FILE__, __LINE__);
        {
            CFileSyncReadingScope inner("Reload Climate", __FILE__, __LINE__);
            CFile file("data.txt");
        }
        CFile file("data.txt");
    }
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("This will hitch."), 0u) << "silent while either scope lives";
    EXPECT_TRUE(log.Saw("'Reload Climate'."));
#endif
    SetMainThreadReadSeverity(E_LOG_ERROR);
    log.Clear();
    {
        CFile file("data.txt");
    }
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("This will hitch."), 2u);
    EXPECT_EQ(log.Lines().back().m_Severity, E_LOG_ERROR);
#endif
    SetMainThreadReadSeverity(E_LOG_WARNING);

    bool warned_off_main = false;
    std::thread reader([&] {
        CLogCapture other;
        CFile file("data.txt");
        warned_off_main = other.Saw("This will hitch.");
    });
    reader.join();
    EXPECT_FALSE(warned_off_main) << "only the main thread is warned about";

    // Give the permission back for the tests that follow, as the start-up state has it.
    static CFileSyncReadingScope s_Restored("tests after the main-thread warning test", __FILE__, __LINE__);
    EXPECT_TRUE(IsCFileSyncReadingEnabled());
}

TEST_F(FsSetup, ShutdownReturnsToTheStartingState)
{
    SVfs* vfs = Setup({DataOption()});
    SetFileHackVfs(GetVfs());
    {
        CLogCapture log;
        EXPECT_EQ(Setup({DataOption()}), vfs) << "a second set-up keeps the first";
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw("The VFS is set up already"));
#endif
        EXPECT_EQ(VfsSetupGetMountCount(), 1u);
    }
    VfsShutdown();
    EXPECT_EQ(GetVfs(), nullptr);
    EXPECT_EQ(VfsSetupGetMountCount(), 0u);
    EXPECT_FALSE(VfsSetupMountedFromCommandLine());
    EXPECT_EQ(GetFileHackVfs(), nullptr) << "files are not read through a destroyed VFS";
    VfsShutdown(); // nothing left: nothing happens
    ASSERT_NE(Setup({DataOption()}), nullptr) << "the streamer and the VFS can be made again";
}

TEST_F(FsSetup, CsvAccessTraceKeepsEveryLineWhole)
{
    CWorkingDirectoryScope cwd(m_Data.Path());
    Setup({DataOption()});
    SetFileHackVfs(GetVfs());
    VfsStartCsvLog();
    {
        CFile file("data.txt");
    }
    // Lines longer than the format buffer, and more of them than the memory buffer holds.
    const std::string long_path = "deep/" + std::string(1500, 'p') + ".bin";
    for (i32 i = 0; i < 60; ++i)
    {
        SVfsEvent event = {E_VE_READ_END, long_path.c_str(), i, 10, "root", 100};
        VfsCsvLogCallback(&event, nullptr);
    }
    SVfsEvent odd = {99, "odd.bin", 0, 0, "root", 0};
    VfsCsvLogCallback(&odd, nullptr);
    VfsStopCsvLog();
    VfsStopCsvLog(); // stopped already: nothing happens

    const std::string trace = m_Data.Read("vfs_linux64.csv");
    EXPECT_NE(trace.find("E_VE_READ_START, "), std::string::npos);
    EXPECT_NE(trace.find(", data.txt, " + m_Data.Path() + ", 0\n"), std::string::npos);
    size_t whole_lines = 0;
    for (size_t at = trace.find(long_path + ", root, "); at != std::string::npos;
         at = trace.find(long_path + ", root, ", at + 1))
        ++whole_lines;
    EXPECT_EQ(whole_lines, 60u) << "no line is cut and none is lost when the buffer fills";
    EXPECT_NE(trace.find("UNKNOWN ERROR, "), std::string::npos);
    EXPECT_NE(trace.find(", 59\n"), std::string::npos) << "the last line is there, in order";
}

TEST_F(FsSetup, FileOpenLogsGetTheReadPaths)
{
    const std::string opens = m_Data.Join("opens.txt");
    Setup({DataOption(), "--vfs-logfileopen=" + opens, "--vfs-logsyncopen", opens});
    SetFileHackVfs(GetVfs());
    {
        CFile file("data.txt");
    }
    VfsShutdown();
    EXPECT_EQ(m_Data.Read("opens.txt").rfind("data.txt\n", 0), 0u);
}

TEST_F(FsSetup, StreamerErrorsExceptMissingPatches)
{
    Setup({DataOption()});
    CLogCapture log;
    const char* names[] = {"patches/patch_3.bin", "other/missing.bin"};
    for (const char* name : names)
    {
        SStreamerRequest request;
        StreamerRequestInit(&request, name, 0, nullptr);
        i32 id = -1;
        ASSERT_EQ(StreamerLoadResource(&request, [](SStreamerCreateInfo*) {}, &id), u32(E_SR_OK));
    }
    for (i32 i = 0; i < 1000 && !log.Saw("other/missing.bin"); ++i)
    {
        StreamerUpdate(20000);
        std::this_thread::yield();
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Streaming failed for 'other/missing.bin': E_SE_FILE_NOT_FOUND (0)"));
    EXPECT_FALSE(log.Saw("patch_3")) << "optional patch files are not reported";
#endif
}

TEST(FsSetupNames, EventNamesAndBuildPaths)
{
    EXPECT_STREQ(VfsEventName(E_VE_OPEN), "E_VE_OPEN");
    EXPECT_STREQ(VfsEventName(E_VE_READ_END), "E_VE_READ_END");
    EXPECT_STREQ(VfsEventName(4), "UNKNOWN ERROR");
    EXPECT_TRUE(VfsIsValidBuildPath("builds/2026-12-17 nightly"));
    EXPECT_FALSE(VfsIsValidBuildPath("\\\\server\\share"));
    EXPECT_FALSE(VfsIsValidBuildPath(nullptr));
}
