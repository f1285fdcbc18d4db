// The program as a process: frame limit, help, unknown options, exit codes, bad data files, termination
// signals through the close path, the single-instance lock, and asserts in a run without a debugger.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "application/application.h"
#include "application/instancelock.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/base/log.h"

#if !defined(VORDALE_PROGRAM) || !defined(VORDALE_GAME_PROBE)
#error "VORDALE_PROGRAM and VORDALE_GAME_PROBE must name the built programs"
#endif

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The lines of a text.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// A private folder for one test: working directory of the program and its lock folder.
class CScratchFolder
{
public:
    CScratchFolder()
    {
        char pattern[] = "/tmp/vordale_app_XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made ? made : "";
    }
    ~CScratchFolder()
    {
        if (!m_Path.empty())
            DirectoryRemoveTree(m_Path.c_str());
    }
    std::string Sub(const char* name) const
    {
        std::string path = m_Path + "/" + name;
        mkdir(path.c_str(), 0700);
        return path;
    }
    std::string m_Path;
};

/// One run of the program: started in `folder` with the lock folder `locks`, its standard output and
/// error kept in files in `output_folder` (the working folder when empty).
class CProgramRun
{
public:
    CProgramRun(const std::string& folder, const std::string& locks, std::vector<std::string> args,
                const char* program = VORDALE_PROGRAM, std::vector<std::pair<const char*, const char*>> env = {},
                const std::string& output_folder = std::string())
        : m_Folder(folder), m_OutputFolder(output_folder.empty() ? folder : output_folder)
    {
        const std::string out = m_OutputFolder + "/stdout.txt";
        const std::string err = m_OutputFolder + "/stderr.txt";
        m_Pid = fork();
        if (m_Pid == 0)
        {
            if (chdir(folder.c_str()) != 0)
                _exit(120);
            i32 out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            i32 err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out_fd < 0 || err_fd < 0)
                _exit(121);
            dup2(out_fd, 1);
            dup2(err_fd, 2);
            setenv("XDG_RUNTIME_DIR", locks.c_str(), 1);
            for (const auto& [name, value] : env)
                setenv(name, value, 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program));
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(122);
        }
    }
    ~CProgramRun()
    {
        if (m_Pid > 0 && !m_Done)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    /// Waits for the end (killing the run after two minutes so that a hang fails instead of blocking).
    i32 Wait()
    {
        for (i32 i = 0; i < 12000 && !m_Done; ++i)
        {
            if (waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid)
                m_Done = true;
            else
                usleep(10000);
        }
        if (!m_Done)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, &m_Status, 0);
            m_Done = true;
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        return WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1000 - WTERMSIG(m_Status);
    }
    /// Waits until the log file holds `text`; false when the program ended or two minutes passed first.
    bool WaitForLog(const char* text)
    {
        return WaitUntil([&] { return Log().find(text) != std::string::npos; });
    }
    /// Waits until a termination signal closes the run in order: its frame loop where the build logs,
    /// else its log file being made (the signal handlers come before it).
    bool WaitUntilStarted()
    {
#if VD_LOG_ENABLED
        return WaitForLog("Entering the frame loop");
#else
        const std::string path = m_Folder + "/" + APPLICATION_LOG_FILE;
        return WaitUntil([&] {
            struct stat info;
            return stat(path.c_str(), &info) == 0;
        });
#endif
    }
    /// Waits until this run holds the flock() lock on the file `path`, as /proc/locks lists it.
    bool WaitForLock(const std::string& path)
    {
        return WaitUntil([&] {
            struct stat info;
            return stat(path.c_str(), &info) == 0 && HoldsLock(u64(info.st_ino));
        });
    }
    void Signal(i32 number) { kill(m_Pid, number); }
    std::string Log() const { return ReadFile(m_Folder + "/" + APPLICATION_LOG_FILE); }
    std::string Out() const { return ReadFile(m_OutputFolder + "/stdout.txt"); }
    std::string Err() const { return ReadFile(m_OutputFolder + "/stderr.txt"); }

private:
    /// Polls `ready` every 10 ms; false when two minutes pass first, or when the program ends and it is
    /// still not so.
    template <class TReady>
    bool WaitUntil(TReady ready)
    {
        for (i32 i = 0; i < 12000; ++i)
        {
            if (ready())
                return true;
            if (waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid)
            {
                m_Done = true;
                return ready();
            }
            usleep(10000);
        }
        return false;
    }
    /// A line of /proc/locks reads "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
    bool HoldsLock(u64 inode) const
    {
        std::ifstream in("/proc/locks");
        for (std::string line; std::getline(in, line);)
        {
            std::istringstream words(line);
            std::string number, kind, mode, access, device;
            long long pid = 0;
            if (!(words >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK" || pid != m_Pid)
                continue;
            const std::size_t colon = device.rfind(':');
            if (colon != std::string::npos && std::strtoull(device.c_str() + colon + 1, nullptr, 10) == inode)
                return true;
        }
        return false;
    }

    std::string m_Folder;
    std::string m_OutputFolder;
    pid_t m_Pid = -1;
    i32 m_Status = 0;
    bool m_Done = false;
};

#if VD_LOG_ENABLED
bool EndsWithShutdownLine(const std::string& log)
{
    const std::string expected = std::string(APPLICATION_SHUTDOWN_LINE) + "\n";
    return log.size() >= expected.size() && log.compare(log.size() - expected.size(), expected.size(), expected) == 0;
}
#endif

/// The final build has no console: a start-up script cannot run there.
#if defined(VD_BUILD_FINAL)
constexpr bool kFinalBuild = true;
#else
constexpr bool kFinalBuild = false;
#endif

// ---- Frame limit and the normal quit path -----------------------------------------------------------

TEST(ProgramTest, FrameLimitRunsExactlyThatManyUpdatesAndQuitsNormally)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"), {"--frames=3", "--vfs-fs", VORDALE_DATA_DIR});
    EXPECT_EQ(0, run.Wait()) << run.Err();
#if VD_LOG_ENABLED
    const std::string log = run.Log();
    EXPECT_NE(std::string::npos, log.find("Frame loop ended after 3 frames")) << log;
    EXPECT_EQ(std::string::npos, log.find("ASSERT")) << "the sample data mounts cleanly: " << log;
    EXPECT_NE(std::string::npos, log.find("WM_QUIT received")) << "the limit ends through the close path";
    EXPECT_NE(std::string::npos, log.find("plug-in Shardpack_R loaded")) << log;
    EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
}

TEST(ProgramTest, TheGameStatesRunAndAnAutorunScriptDrivesTheConsoleWithWaits)
{
    CScratchFolder scratch;
    const std::string folder = scratch.Sub("run");
    {
        std::ofstream file(folder + "/steps.butt");
        file << "help\nwait.frames 5\nlist gfx\nwait.time 100\nhelp\n";
    }
    {
        std::ofstream file(folder + "/quick.butt");
        file << "wait.frames 2\n";
    }
    CProgramRun run(folder, scratch.Sub("locks"),
                    {"--frames=40", "--vfs-fs", VORDALE_DATA_DIR, "--autorun_buttfile=steps", "-buttfile=quick"});
    EXPECT_EQ(kFinalBuild ? 1 : 0, run.Wait()) << run.Err();
#if VD_LOG_ENABLED
    const std::string log = run.Log();
    const size_t init = log.find("GAME STATE INSTALL -> GAME STATE INIT");
    const size_t frontend = log.find("GAME STATE INIT -> GAME STATE FRONTEND");
    ASSERT_NE(std::string::npos, init) << log;
    ASSERT_NE(std::string::npos, frontend) << log;
    EXPECT_LT(init, frontend);
    // The start-up script runs at once, where waits are not commands; the autorun script steps with its waits.
    EXPECT_NE(std::string::npos, log.find("Illegal console command: wait.frames")) << log;
    const size_t list = log.find("<BUTT> Processing command: 'list gfx'");
    const size_t wait = log.find("[AUTOTEST] Waiting for 100 ms");
    const size_t last = log.rfind("<BUTT> Processing command: 'help'");
    ASSERT_NE(std::string::npos, list) << log;
    ASSERT_NE(std::string::npos, wait) << log;
    EXPECT_LT(frontend, list);
    EXPECT_LT(list, wait);
    EXPECT_LT(wait, last) << "the last line runs after the timed wait";
    EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
}

TEST(ProgramTest, QuickBootRunsFromInstallIntoRunAndPrintsTheRunSummary)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"),
                    {"--frames=300", "--vfs-fs", VORDALE_DATA_DIR, "-quickboot"});
    EXPECT_EQ(0, run.Wait()) << run.Err();
    const std::string out = run.Out();
    EXPECT_NE(std::string::npos,
              out.find("VordaleKwy run: GAME STATE INSTALL -> GAME STATE INIT -> GAME STATE FRONTEND -> GAME STATE RUN; "
                       "300 frames; "))
        << out;
    EXPECT_NE(std::string::npos, out.find(" ms per frame\n")) << out;
#if VD_LOG_ENABLED
    const std::string log = run.Log();
    const char* const order[] = {"GAME STATE INSTALL -> GAME STATE INIT", "GAME STATE INIT -> GAME STATE FRONTEND",
                                 "GAME STATE FRONTEND -> GAME STATE RUN", "Frame loop ended after 300 frames",
                                 "Run summary: GAME STATE INSTALL"};
    size_t at = 0;
    for (const char* line : order)
    {
        SCOPED_TRACE(line);
        const size_t found = log.find(line, at);
        ASSERT_NE(std::string::npos, found) << log;
        at = found;
    }
    EXPECT_EQ(std::string::npos, log.find("ASSERT")) << log;
    EXPECT_EQ(std::string::npos, log.find("GAME STATE LOAD")) << "nothing asked for a reload";
    // A clean run on the sample data has nothing to warn about. (A debug server port that another
    // program on the machine holds is the machine's affair, not the run's.)
    for (const std::string& text : {log, out})
    {
        for (const std::string& line : Lines(text))
        {
            if (line.find("WARNING") != std::string::npos || line.find("ERROR") != std::string::npos)
            {
                EXPECT_NE(std::string::npos, line.find("is in use")) << line;
            }
        }
    }
    EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
    EXPECT_EQ("", run.Err()) << "nothing failed";
}

TEST(ProgramTest, TheGameWorldComesUpOnTheSampleDataAndWarnsOnlyOfWhatIsMissing)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"), {"--frames=60", "--vfs-fs", VORDALE_DATA_DIR});
    EXPECT_EQ(0, run.Wait()) << run.Err();
#if VD_LOG_ENABLED
    const std::string log = run.Log();
    // The sample data holds the world's location list and factions: no line says they are missing.
    EXPECT_EQ(std::string::npos, log.find("No factions found!!!")) << log;
    EXPECT_EQ(std::string::npos, log.find("Could not load location information!!!")) << log;
    EXPECT_EQ(std::string::npos, log.find("ASSERT")) << log;
    EXPECT_EQ(std::string::npos, log.find("singleton is already created")) << log;
    EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
}

#if VD_LOG_ENABLED
/// The answers the console logged for each run of `command` in a script, in order (the first warning
/// line of channel BUTTCMD after the command's processing line).
std::vector<std::string> ScriptAnswers(const std::string& log, const std::string& command)
{
    std::vector<std::string> answers;
    const std::string processing = "<BUTT> Processing command: '" + command + "'";
    for (size_t at = log.find(processing); at != std::string::npos; at = log.find(processing, at + 1))
    {
        const size_t warning = log.find("WARNING:  BUTTCMD:", at);
        if (warning == std::string::npos)
            break;
        const size_t end = log.find('\n', warning);
        const std::string line = log.substr(warning, end == std::string::npos ? std::string::npos : end - warning);
        const size_t colon = line.rfind(": ");
        answers.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return answers;
}
#endif

TEST(ProgramTest, TheRunStateAdvancesTheWorldClockAndTheMadeSystemsBringTheirSwitches)
{
    CScratchFolder scratch;
    const std::string folder = scratch.Sub("run");
    {
        // The world clock runs in the Run state (while the game clock is not paused); the dialogue
        // manager, the resource budgets and the road meshes bring their switches.
        std::ofstream file(folder + "/clock.butt");
        file << "wait.frames 60\nSettings.Time.SetTimeOfDay\nSettings.Time.Speed_Multiplier 1000\nwait.frames 30\n"
                "Settings.Time.SetTimeOfDay\n"
                "show_dialogue_controllers 1\nresources.showbudgets 1\nroad_meshrender\nbuildinfo 1\n";
    }
    CProgramRun run(folder, scratch.Sub("locks"),
                    {"--frames=200", "--vfs-fs", VORDALE_DATA_DIR, "-quickboot", "--autorun_buttfile=clock"});
    EXPECT_EQ(0, run.Wait()) << run.Err();
#if VD_LOG_ENABLED
    const std::string log = run.Log();
    const size_t run_state = log.find("GAME STATE FRONTEND -> GAME STATE RUN");
    ASSERT_NE(std::string::npos, run_state) << log;
    EXPECT_LT(run_state, log.find("<BUTT> Processing command: 'Settings.Time.SetTimeOfDay'")) << log;
    const std::vector<std::string> times = ScriptAnswers(log, "Settings.Time.SetTimeOfDay");
    ASSERT_EQ(2u, times.size()) << log;
    // 30 steps of 1/30 s at 1000 times real time: more than a quarter of an hour.
    EXPECT_GT(std::atof(times[1].c_str()), std::atof(times[0].c_str()) + 0.25) << log;
    // The road meshes' switch exists once the road manager is initialised; its settings files are in
    // the sample data, so no error is logged.
    // The game object's version information brings "buildinfo".
    for (const char* command :
         {"show_dialogue_controllers 1", "resources.showbudgets 1", "road_meshrender", "buildinfo 1"})
    {
        SCOPED_TRACE(command);
        EXPECT_EQ(std::vector<std::string>{"true"}, ScriptAnswers(log, command)) << log;
    }
    EXPECT_EQ(std::string::npos, log.find("ERROR")) << log;
    EXPECT_EQ(std::string::npos, log.find("ASSERT")) << log;
    EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
}

TEST(ProgramTest, ArgumentFileWordsJoinTheCommandLine)
{
    CScratchFolder scratch;
    const std::string folder = scratch.Sub("run");
    {
        std::ofstream file(folder + "/commandline.txt");
        file << "--frames=4\r\n-allowmultipleinstances\n";
    }
    CProgramRun run(folder, scratch.Sub("locks"), {"--vfs-fs", VORDALE_DATA_DIR});
    EXPECT_EQ(0, run.Wait()) << run.Err();
#if VD_LOG_ENABLED
    const std::string log = run.Log();
    EXPECT_NE(std::string::npos, log.find("Frame loop ended after 4 frames")) << log;
    EXPECT_NE(std::string::npos, log.find("argument 4: -allowmultipleinstances")) << log;
#endif
}

// ---- Exit codes and messages -------------------------------------------------------------------------

TEST(ProgramTest, ExitCodesAndMessages)
{
    struct SCase
    {
        std::vector<std::string> m_Args;
        i32 m_ExitCode;
        const char* m_Stdout;
        const char* m_Stderr;
        const char* m_Why;
    };
    const SCase cases[] = {
        {{"/h"}, 0, "-allowmultipleinstances", "", "help lists the options and exits 0"},
        {{"--help"}, 0, "--autorun_buttfile=NAME", "", "--help is /h"},
        {{"-h"}, 0, "--vfs-fs FOLDER", "", "-h is /h"},
        {{"--frames=2", "/h"}, 0, "--frames=N", "", "help wins over a run"},
        {{"-openautomate"}, 1, "", "ERROR: OA not initialized.", "the benchmark kit never initialises here"},
        {{"--frames=0"}, 1, "", "bad command-line argument '--frames=0'", "a frame limit must be positive"},
        {{"--frames=abc"}, 1, "", "expected a whole number", "a malformed number is refused"},
        {{"/width=99999"}, 1, "", "/width=99999", "an out-of-range width is refused"},
        {{"--crash-report-uitype", "popup"}, 1, "", "ui, msgbox or none", "unknown crash dialog type"},
        {{"--frames=1", "--vfs-fs", VORDALE_DATA_DIR, "-quickboot", "--hashstring-server", "nowhere:1", "-mem_tag"},
         0, "", "", "the options of the program's systems are known"},
        {{"--frames=20", "--vfs-fs", VORDALE_DATA_DIR, "-buttfile=nothere"}, 1, "",
         kFinalBuild ? "VordaleKwy: the run failed: the start-up script could not be run: this build has no console"
                        : "VordaleKwy: the run failed: the start-up script could not be read",
         "a start-up script that is not there"},
        {{"--frames=20", "--vfs-fs", VORDALE_DATA_DIR, "-buttfile=../outside"}, 1, "",
         kFinalBuild ? "this build has no console" : "the start-up script could not be read",
         "a start-up script outside the working folder"},
    };
    CScratchFolder scratch;
    i32 index = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        const std::string name = "run" + std::to_string(index++);
        CProgramRun run(scratch.Sub(name.c_str()), scratch.Sub("locks"), c.m_Args);
        EXPECT_EQ(c.m_ExitCode, run.Wait()) << run.Err();
        EXPECT_NE(std::string::npos, run.Out().find(c.m_Stdout)) << run.Out();
        EXPECT_NE(std::string::npos, run.Err().find(c.m_Stderr)) << run.Err();
    }
}

TEST(ProgramTest, EachUnknownOptionIsWarnedOnceAndTheRunGoesOn)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"),
                    {"--frames=2", "--frame=60", "--vfs-fs", VORDALE_DATA_DIR, "/whatever", "--frame=60", "-quickbot",
                     "--crash-report-uitype", "none", "--hashstring-server", "nowhere:1"});
    EXPECT_EQ(0, run.Wait()) << run.Err();
    const std::string console = run.Out() + run.Err();
    const char* const unknown[] = {"--frame=60", "/whatever", "-quickbot"};
    for (const char* option : unknown)
    {
        SCOPED_TRACE(option);
        const std::string line = std::string("nknown option '") + option + "' ignored";
        const size_t at = console.find(line);
        ASSERT_NE(std::string::npos, at) << console;
        EXPECT_EQ(std::string::npos, console.find(line, at + 1)) << "once, however often it is given";
    }
    for (const char* known : {"'none'", "'nowhere:1'", "'--vfs-fs'"})
        EXPECT_EQ(std::string::npos, console.find(known)) << "a value is no option of its own: " << console;
}

// ---- Bad data files ------------------------------------------------------------------------------------

/// The sample data set's files, each read by the program in a quick-boot run.
const char* const kSampleDataFiles[] = {
    "settings/build_version.bin",
    "worlds/allworlds.worldconfigc",
    "locations/world.bin",
    "locations/reserves/vordalen_valley.blo",
    "settings/road_logic.bin",
    "settings/road_presets.bin",
    "settings/road_rendering.bin",
    "sound/vocals_settings.vocals_settingsc",
    "settings/game_materials.bin",
    "settings/factions.bin",
};

TEST(ProgramTest, EveryDamagedSampleDataFileIsRefusedByNameAndTheRunEndsWithTheBadDataCode)
{
    enum EDamage
    {
        E_EMPTY,
        E_TRUNCATED,
        E_FLIPPED,
    };
    struct SCase
    {
        EDamage m_Damage;
        const char* m_pWhy;
    };
    const SCase damages[] = {
        {E_EMPTY, "emptied"}, {E_TRUNCATED, "cut to half its length"}, {E_FLIPPED, "every bit flipped"}};
    struct SRun
    {
        std::string m_File;
        const char* m_Damage;
        std::unique_ptr<CProgramRun> m_Run;
    };
    CScratchFolder scratch;
    std::vector<SRun> runs;
    for (const char* file : kSampleDataFiles)
    {
        for (const SCase& c : damages)
        {
            // A copy of the sample data with the one file damaged.
            const std::string name = "case" + std::to_string(runs.size());
            const std::string data = scratch.Sub((name + "_data").c_str());
            std::filesystem::copy(VORDALE_DATA_DIR, data, std::filesystem::copy_options::recursive);
            const std::string path = data + "/" + file;
            std::string bytes = ReadFile(path);
            ASSERT_FALSE(bytes.empty()) << path;
            if (c.m_Damage == E_EMPTY)
                bytes.clear();
            else if (c.m_Damage == E_TRUNCATED)
                bytes.resize(bytes.size() / 2);
            else
                for (char& byte : bytes)
                    byte = char(~byte);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            runs.push_back({file, c.m_pWhy, nullptr});
        }
    }
    // The runs go side by side, a few at a time.
    constexpr size_t kAtOnce = 6;
    for (size_t first = 0; first < runs.size(); first += kAtOnce)
    {
        const size_t end = std::min(runs.size(), first + kAtOnce);
        for (size_t i = first; i < end; ++i)
        {
            const std::string name = "case" + std::to_string(i);
            const std::vector<std::string> args = {"--frames=90", "-quickboot", "--vfs-fs",
                                                   scratch.m_Path + "/" + name + "_data"};
            runs[i].m_Run = std::make_unique<CProgramRun>(scratch.Sub(name.c_str()),
                                                          scratch.Sub((name + "_locks").c_str()), args);
        }
        for (size_t i = first; i < end; ++i)
        {
            SRun& r = runs[i];
            SCOPED_TRACE(r.m_File + " " + r.m_Damage);
            EXPECT_EQ(E_APPLICATION_EXIT_BAD_DATA, r.m_Run->Wait()) << r.m_Run->Err();
            const std::string err = r.m_Run->Err();
            const std::string summary = "VordaleKwy: the data set is bad: 1 data file was refused: " + r.m_File;
            EXPECT_NE(std::string::npos, err.find(summary + "\n")) << err;
#if VD_LOG_ENABLED
            const std::string log = r.m_Run->Log();
            const std::string line = "Refused data file '" + r.m_File + "': ";
            const size_t at = log.find(line);
            EXPECT_NE(std::string::npos, at) << log;
            EXPECT_EQ(std::string::npos, log.find(line, at + 1)) << "one line: " << log;
            EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
            r.m_Run.reset();
        }
    }
}

// ---- Termination signals -----------------------------------------------------------------------------

TEST(ProgramTest, TerminationSignalsCloseTheWindowAndShutDownInOrder)
{
    struct SCase
    {
        i32 m_Signal;
        const char* m_Why;
    };
    const SCase cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT (Ctrl+C)"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        CScratchFolder scratch;
        CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"), {"--vfs-fs", VORDALE_DATA_DIR});
        ASSERT_TRUE(run.WaitUntilStarted()) << run.Err();
        run.Signal(c.m_Signal);
        EXPECT_EQ(0, run.Wait()) << run.Err();
#if VD_LOG_ENABLED
        const std::string log = run.Log();
        EXPECT_NE(std::string::npos, log.find("Termination signal received; closing the window")) << log;
        EXPECT_NE(std::string::npos, log.find("WM_QUIT received")) << log;
        EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif
    }
}

// ---- Single instance ---------------------------------------------------------------------------------

TEST(ProgramTest, SecondInstanceIsRefusedAndLeavesTheFirstOnesFilesUntouched)
{
    CScratchFolder scratch;
    const std::string locks = scratch.Sub("locks");
    // Both start in the same folder, where the first one writes its log.
    const std::string folder = scratch.Sub("run");
    CProgramRun first(folder, locks, {"--vfs-fs", VORDALE_DATA_DIR});
    ASSERT_TRUE(first.WaitUntilStarted()) << first.Err();
    ASSERT_TRUE(first.WaitForLock(locks + "/" + INSTANCE_LOCK_NAME)) << first.Err();
#if VD_LOG_ENABLED
    ASSERT_TRUE(first.WaitForLog("GAME STATE INIT -> GAME STATE FRONTEND")) << first.Err();
#endif
    const std::string log_before = first.Log();

    const std::string second_folder = scratch.Sub("second");
    {
        CProgramRun second(folder, locks, {"--frames=1", "--vfs-fs", VORDALE_DATA_DIR}, VORDALE_PROGRAM, {},
                           second_folder);
        EXPECT_EQ(1, second.Wait());
        EXPECT_NE(std::string::npos, second.Err().find("another instance is already running")) << second.Err();
    }
    // The running one's log is what it would have been alone: what it held before, followed only by its
    // own later lines.
    first.Signal(SIGTERM);
    EXPECT_EQ(0, first.Wait());
    const std::string log = first.Log();
    EXPECT_EQ(0u, log.rfind(log_before, 0)) << "the refused start truncated nothing: " << log;
#if VD_LOG_ENABLED
    EXPECT_EQ(log.find("Session "), log.rfind("Session ")) << "one run's log: " << log;
    EXPECT_EQ(std::string::npos, log.find("another instance")) << log;
    EXPECT_TRUE(EndsWithShutdownLine(log)) << log;
#endif

    // With the first one gone, the lock is free again.
    CProgramRun third(scratch.Sub("third"), locks, {"--frames=1", "--vfs-fs", VORDALE_DATA_DIR});
    EXPECT_EQ(0, third.Wait()) << third.Err();
}

TEST(ProgramTest, InstancesThatAllowOthersRunSideBySide)
{
    CScratchFolder scratch;
    const std::string locks = scratch.Sub("locks");
    CProgramRun first(scratch.Sub("first"), locks, {"-allowmultipleinstances", "--vfs-fs", VORDALE_DATA_DIR});
    ASSERT_TRUE(first.WaitUntilStarted()) << first.Err();
    CProgramRun second(scratch.Sub("second"), locks,
                       {"-allowmultipleinstances", "--frames=2", "--vfs-fs", VORDALE_DATA_DIR});
    EXPECT_EQ(0, second.Wait()) << second.Err();
    first.Signal(SIGTERM);
    EXPECT_EQ(0, first.Wait()) << first.Err();
}

// ---- The game's part in the frame loop, and the restart --------------------------------------------

TEST(ProgramTest, TheGameIsStartedUpdatedOncePerFrameAndShutDownInOrder)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"), {"--frames=3", "--vfs-fs", VORDALE_DATA_DIR},
                    VORDALE_GAME_PROBE);
    EXPECT_EQ(0, run.Wait()) << run.Err();
    // In this order, each once.
    const std::string out = run.Out();
    std::size_t at = 0;
    for (const char* step : {"game startup\n", "game shutdown after 3 updates\n", "game services shutdown\n"})
    {
        const std::size_t found = out.find(step, at);
        ASSERT_NE(std::string::npos, found) << step << " in " << out;
        EXPECT_EQ(std::string::npos, out.find(step, found + 1)) << step;
        at = found;
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(EndsWithShutdownLine(run.Log())) << run.Log();
#endif
}

TEST(ProgramTest, TheGameCanEndTheLoop)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"), {"--vfs-fs", VORDALE_DATA_DIR}, VORDALE_GAME_PROBE,
                    {{"VORDALE_PROBE_STOP", "2"}});
    EXPECT_EQ(0, run.Wait()) << run.Err();
    EXPECT_NE(std::string::npos, run.Out().find("game shutdown after 2 updates")) << run.Out();
#if VD_LOG_ENABLED
    EXPECT_NE(std::string::npos, run.Log().find("The game asked to stop")) << run.Log();
    EXPECT_TRUE(EndsWithShutdownLine(run.Log())) << run.Log();
#endif
}

TEST(ProgramTest, ARestartReExecutesTheProgramWithItsOriginalArguments)
{
    CScratchFolder scratch;
    CProgramRun run(scratch.Sub("run"), scratch.Sub("locks"),
                    {"--frames=2", "alpha beta", "/windowed", "--vfs-fs", VORDALE_DATA_DIR}, VORDALE_GAME_PROBE,
                    {{"VORDALE_PROBE_RESTART", "1"}});
    EXPECT_EQ(0, run.Wait()) << run.Err();
    const std::vector<std::string> lines = Lines(run.Out());
    ASSERT_GE(lines.size(), 2u) << run.Out();
    std::vector<std::string> starts;
    for (const std::string& line : lines)
        if (line.rfind("run ", 0) == 0)
            starts.push_back(line);
    ASSERT_EQ(2u, starts.size()) << run.Out();
    const std::string pid_and_args = starts[0].substr(starts[0].find(" pid "));
    EXPECT_EQ("run 0", starts[0].substr(0, 5));
    EXPECT_EQ("run 1" + pid_and_args, starts[1]) << "same process, same arguments, one of them with a blank";
    EXPECT_NE(std::string::npos, pid_and_args.find(": --frames=2 alpha beta /windowed --vfs-fs ")) << pid_and_args;
    EXPECT_NE(std::string::npos, run.Out().find("VordaleKwy: restarting")) << run.Out();
#if VD_LOG_ENABLED
    EXPECT_TRUE(EndsWithShutdownLine(run.Log())) << "the restarted run shut down in order too";
#endif
}

// ---- Asserts without a debugger ----------------------------------------------------------------------

TEST(ProgramTest, ARunWithoutItsDataSetEndsAtOnceSayingSo)
{
    // "--vfs-fs" naming a folder that is not there, or a start in an empty folder: the file-system set-up
    // finds no build version. Its failed assert is logged without a debugger and does not kill the run.
    CScratchFolder scratch;
    const std::string missing = scratch.m_Path + "/no_such_folder";
    const std::vector<std::string> cases[] = {{"--frames=2", "--vfs-fs", missing}, {"--frames=2"}};
    i32 index = 0;
    for (const std::vector<std::string>& args : cases)
    {
        SCOPED_TRACE(args.size() == 1 ? "an empty folder" : "a folder that is not there");
        CProgramRun run(scratch.Sub(("run" + std::to_string(index++)).c_str()), scratch.Sub("locks"), args);
        EXPECT_EQ(E_APPLICATION_EXIT_BAD_DATA, run.Wait()) << "not killed by SIGTRAP: " << run.Err();
        const std::string err = run.Err();
        const std::string line = "VordaleKwy: the data set could not be mounted: settings/build_version.bin was not "
                                 "found (give the data folder with --vfs-fs=FOLDER, or start the program in it)\n";
        EXPECT_EQ(line, err) << "one line says so";
        EXPECT_EQ(std::string::npos, run.Out().find("VordaleKwy run:")) << "no game ran: " << run.Out();
#if VD_ASSERTS_ENABLED
        EXPECT_NE(std::string::npos, run.Log().find("Could not find build version")) << run.Log();
#endif
#if VD_LOG_ENABLED
        EXPECT_EQ(std::string::npos, run.Log().find("Entering the frame loop")) << run.Log();
        EXPECT_TRUE(EndsWithShutdownLine(run.Log())) << run.Log();
#endif
    }
}

#if VD_ASSERTS_ENABLED
TEST(ProgramTest, AnAssertWithoutADebuggerDoesNotKillTheProcess)
{
    struct SCase
    {
        bool m_LogHandler;
        const char* m_Why;
    };
    const SCase cases[] = {
        {true, "the log's handler, as the program installs it, asks for a break"},
        {false, "no handler at all asks for a break too"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        const pid_t pid = fork();
        if (pid == 0)
        {
            AssertSetHandler(nullptr);
            if (c.m_LogHandler)
            {
                SLogInitParams params;
                LogInit(params);
            }
            const i32 two = 2;
            VD_ASSERT(two == 3);
            _exit(7);
        }
        ASSERT_GT(pid, 0);
        i32 status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(7, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
}
#endif

// ---- Memory check at the entry -----------------------------------------------------------------------

TEST(ProgramTest, EntryNeedsHalfAGibibyteOfAvailableMemory)
{
    struct SCase
    {
        u64 m_Available;
        bool m_Enough;
        const char* m_Why;
    };
    const SCase cases[] = {
        {0, false, "nothing available"},
        {(u64(512) << 20) - 1, false, "one byte short"},
        {u64(512) << 20, true, "exactly 512 MiB"},
        {u64(64) << 30, true, "plenty"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        EXPECT_EQ(c.m_Enough, ProgramEntryHasEnoughMemory(c.m_Available));
    }
}

} // namespace
