// The main body: session start, log, options, help and benchmark mode, the platform-independent
// set-up, the single-instance and relaunch locks, the window, the frame loop and the shutdown in the
// reverse order. Every step that was done is undone, also when a later step fails.
#include <cstdio>
#include <cstring>

#include "application/application.h"
#include "application/instancelock.h"
#include "application/usageidentity.h"
#include "application/window.h"
#include "components/filesystem/argfile.h"
#include "components/base/basehelpers.h"
#include "components/devtools/debugdraw.h"
#include "components/events/event.h"
#include "components/devtools/eventdebugger.h"
#include "components/filesystem/file.h"
#include "components/filesystem/fssetup.h"
#include "components/devtools/telemetry.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "libs/crashreport/crashreport.h"
#include "libs/hashstring/hashstring.h"
#include "libs/message/message.h"
#include "libs/profile/profiler.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/cpuinfo.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memoryutil.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
constexpr const char* kChannel = "APPLICATION";
/// Memory tag of the per-frame scope ("Game").
constexpr u8 kFrameMemoryTag = 25;
/// Frame pacing of the headless loop: about 60 frames per second.
constexpr u64 kFrameTicks = TIMER_FREQUENCY / 60;
/// How long a starting instance waits for one that is relaunching itself.
constexpr u32 kRelaunchWaitMs = 5000;
/// Message ports the program can have, and the memory of the message bins (32 to 256-byte blocks).
constexpr u32 kMaxMessagePorts = 64;
constexpr u64 kMessageBinMemory[] = {64 << 10, 64 << 10, 128 << 10, 256 << 10};
constexpr u32 kFirstMessageBin = 5;

SProgramOptions g_Options;
SApplicationGameHooks g_GameHooks;
u64 g_SessionStartTicks = 0;
u32 g_FrameCount = 0;
char g_StartupButtfile[260] = {};

/// What the set-up has done so far, so that the shutdown undoes exactly that.
struct SMainState
{
    FILE* m_LogFile = nullptr;
    bool m_SignalsInstalled = false;
    bool m_DebugRenderer = false;
    SCpuFragmentSystem* m_CpuFragments = nullptr;
    SInstanceLock m_InstanceLock;
    bool m_GameStarted = false;
    IApplicationGame* m_Game = nullptr;
    bool m_WindowCreated = false;
    AssertHandler m_PreviousAssertHandler = nullptr;
    bool m_AssertHandlerInstalled = false;
    bool m_HashStrings = false;
    bool m_MessageSystem = false;
    bool m_CrashReporter = false;
    SVfs* m_Vfs = nullptr;
};

/// "--ignore-all-asserts": every failed check is logged and the program goes on.
bool IgnoringAssertHandler(const char* file, u32 line, const char* expression, const char* message)
{
    LogAssertHandler(file, line, expression, message);
    return false;
}

bool OpenLogFile(SMainState* state)
{
    state->m_LogFile = std::fopen(APPLICATION_LOG_FILE, "w");
    if (!state->m_LogFile)
    {
        VD_LOG_ERROR(kChannel, "Could not open the log file %s", APPLICATION_LOG_FILE);
        return false;
    }
    if (SLogStream* stream = LogGetStream(LogGetContext(), 1))
    {
        stream->m_File = state->m_LogFile;
        stream->m_Level = E_LOG_INFO;
        stream->m_ShowTime = 1;
        stream->m_ShowLocation = 0;
    }
    return true;
}

void CloseLogFile(SMainState* state)
{
    if (!state->m_LogFile)
        return;
    if (SLogStream* stream = LogGetStream(LogGetContext(), 1))
        stream->m_File = nullptr;
    std::fclose(state->m_LogFile);
    state->m_LogFile = nullptr;
}

bool SetupCpuFragments(SMainState* state)
{
    CMemoryScope scope(0, "SetupCpuFragments");
    state->m_CpuFragments = CreateCpuFragmentSystem("", g_Options.m_CpuFragmentThreads);
    if (!state->m_CpuFragments)
        return false;
    const u32 loaded = CpuFragmentLoadBundle(APPLICATION_PLUGIN_NAME);
    if (loaded != E_CPU_FRAGMENT_RESULT_OK)
    {
        VD_LOG_ERROR(kChannel, "Could not load the plug-in %s: %s", APPLICATION_PLUGIN_NAME,
                     CpuFragmentGetResultName(loaded));
        return false;
    }
    VD_LOG_INFO(kChannel, "CPU fragments: %u workers, plug-in %s loaded",
                CpuFragmentGetThreadCount(state->m_CpuFragments), APPLICATION_PLUGIN_NAME);
    return true;
}

/// The crash reporter's hook: before the error window of a crash, the last sent events go to
/// "eventhistory.txt" in the debug output folder.
void ProgramCrashHook(i32 stage, void*)
{
    if (stage == E_CRASHREPORT_STAGE_CRASH && CEventSystem::Instance && HasDebugOutputFolder())
        NEvent::WriteEventHistory((GetDebugOutputFolder() + "eventhistory.txt").c_str());
}

/// Log file, build banner, assert options, start-up values, hash-name registry, message ports,
/// profiler, crash reporter, debug drawing, the file system, and the CPU-fragment system with the
/// plug-in.
bool PlatformIndependentSetup(SMainState* state, i32 argc, char** argv)
{
    if (!OpenLogFile(state))
        return false;
    VD_LOG_INFO(kChannel, "%s", GetBuildBanner());
    UsageIdentityInit();
    VD_LOG_INFO(kChannel, "Session %s started by %s; %d command-line arguments", s_SessionUuid,
                s_UserName[0] ? s_UserName : "an unknown user", argc - 1);
    for (i32 i = 1; i < argc; ++i)
        VD_LOG_INFO(kChannel, "  argument %d: %s", i, argv[i]);

    if (g_Options.m_IgnoreAllAsserts)
    {
        state->m_PreviousAssertHandler = AssertSetHandler(&IgnoringAssertHandler);
        state->m_AssertHandlerInstalled = true;
    }

    SNPrintf(g_StartupButtfile, sizeof(g_StartupButtfile), "%s", g_Options.m_Buttfile);
    g_ConsoleMenu = g_Options.m_ConsoleMenu != 0;
    g_ReserveNumber = g_Options.m_ReserveNumber;
    SNPrintf(s_PlayerStartOverride, sizeof(s_PlayerStartOverride), "%s", g_Options.m_Bookmark);

    SHashStringCreateParams hash_params;
    hash_params.m_ArgC = argc;
    hash_params.m_ArgV = argv;
    hash_params.m_Allocator = AllocatorGetDefault();
    HashStringCreate(hash_params);
    state->m_HashStrings = true;

    SMessageCreateParams message_params;
    message_params.m_Allocator = AllocatorGetDefault();
    message_params.m_MaxNumPorts = kMaxMessagePorts;
    if (MessageCreateSystem(message_params) != E_MESSAGE_RESULT_OK)
    {
        VD_LOG_ERROR(kChannel, "Could not create the message system");
        return false;
    }
    state->m_MessageSystem = true;
    for (u32 i = 0; i < ARRAY_LENGTH(kMessageBinMemory); ++i)
        MessageAddMemory(kFirstMessageBin + i, kMessageBinMemory[i]);

    // The profiler's context library is part of the program and loaded before the program starts.
    VD_LOG_INFO(kChannel, "Profiler %s", ProfilerGet() ? "available" : "not available");

    SCrashReportSettings crash;
    crash.m_ArgC = argc;
    crash.m_ArgV = argv;
    crash.m_ApplicationName = "VordaleKwy";
    crash.m_ApplicationVersion = GetBuildBanner();
    crash.m_Flags = CRASHREPORT_FLAG_ENABLED;
    crash.m_CrashHook = &ProgramCrashHook;
    CrashReportInstall(crash);
    state->m_CrashReporter = true;
    VD_LOG_INFO(kChannel, "Crash reporter %s", CrashReportIsInstalled() ? "installed" : "off");

    DebugRendererCreate();
    state->m_DebugRenderer = true;

    // The one virtual file system (mounts from "--vfs-*" or the defaults, the build version check and
    // the streamer); files are read through it.
    state->m_Vfs = VfsSetup("", argc, argv);
    if (!state->m_Vfs)
    {
        VD_LOG_ERROR(kChannel, "The file system could not be set up");
        return false;
    }
    SetFileHackVfs(state->m_Vfs);
    return SetupCpuFragments(state);
}

/// The single-instance lock, passed through the relaunch lock so that a starting instance waits for
/// one that is re-executing itself. False when another instance runs (unless allowed) or a lock
/// cannot be taken.
bool TakeInstanceLocks(SMainState* state)
{
    SInstanceLock relaunch;
    const EInstanceLockResult relaunch_result = InstanceLockAcquireWait(&relaunch, RELAUNCH_LOCK_NAME, kRelaunchWaitMs);
    if (relaunch_result == E_INSTANCE_LOCK_ERROR)
        VD_LOG_WARNING(kChannel, "Could not open the relaunch lock %s", relaunch.m_Path);
    bool ok = true;
    if (!g_Options.m_AllowMultipleInstances)
    {
        const EInstanceLockResult result = InstanceLockAcquire(&state->m_InstanceLock, INSTANCE_LOCK_NAME);
        if (result == E_INSTANCE_LOCK_BUSY)
        {
            std::fprintf(stderr, "VordaleKwy: another instance is already running (lock %s)\n",
                         state->m_InstanceLock.m_Path);
            VD_LOG_ERROR(kChannel, "Another instance is already running (lock %s)", state->m_InstanceLock.m_Path);
            ok = false;
        }
        else if (result == E_INSTANCE_LOCK_ERROR)
        {
            std::fprintf(stderr, "VordaleKwy: could not open the instance lock %s\n", state->m_InstanceLock.m_Path);
            VD_LOG_ERROR(kChannel, "Could not open the instance lock %s", state->m_InstanceLock.m_Path);
            ok = false;
        }
    }
    InstanceLockRelease(&relaunch);
    return ok;
}

/// Creates the window, makes the game and applies the display mode.
bool MainInit(SMainState* state, i32 argc, char** argv)
{
    CMemoryScope scope(0, "MainInit");
    DisplayConfigApplyOptions(&g_DisplayConfig, g_Options.m_Display);
    SMainWindow* window = WindowCreate(g_DisplayConfig.m_WindowTitle, g_DisplayConfig.m_Width, g_DisplayConfig.m_Height);
    state->m_WindowCreated = true;
    g_DisplayConfig.m_Window = window;
    VD_LOG_INFO(kChannel, "Window created (headless) %dx%d", window->m_Width, window->m_Height);
    if (g_GameHooks.m_CreateGame)
    {
        state->m_Game = g_GameHooks.m_CreateGame(argc, argv);
        if (!state->m_Game)
        {
            VD_LOG_ERROR(kChannel, "The game could not be created");
            return false;
        }
    }
    return true;
}

/// Pumps, tracks focus and runs one update per pass inside a frame memory scope until WM_QUIT or
/// until the game asks to stop. With "--frames=N" a close message is posted after the Nth update.
void RunFrameLoop(SMainState* state)
{
    VD_LOG_INFO(kChannel, "Entering the frame loop");
    bool focused = true;
    u64 frame_start = TimerGetTicks();
    for (;;)
    {
        SWindowMessage message;
        bool quit = false;
        while (WindowPeekMessage(&message))
        {
            if (message.m_Message == WM_QUIT)
            {
                quit = true;
                break;
            }
            MainWindowProc(message.m_Message, message.m_WParam, message.m_LParam);
        }
        if (quit)
        {
            VD_LOG_INFO(kChannel, "WM_QUIT received");
            break;
        }

        const SMainWindow* window = WindowGet();
        const bool now_focused = window && window->m_Focused;
        if (now_focused != focused)
        {
            focused = now_focused;
            VD_LOG_INFO(kChannel, "Focus %s", focused ? "gained" : "lost");
        }

        bool keep_running = true;
        {
            CMemoryScope frame_scope(kFrameMemoryTag, "Frame");
            if (state->m_Game)
                keep_running = state->m_Game->Update();
        }
        ++g_FrameCount;
        const u64 now = TimerGetTicks();
        if (g_DebugRenderer)
            g_DebugRenderer->Update(f32(f64(now - frame_start) / f64(TIMER_FREQUENCY)));
        if (!keep_running)
        {
            VD_LOG_INFO(kChannel, "The game asked to stop");
            break;
        }
        if (g_Options.m_Frames && g_FrameCount == g_Options.m_Frames)
            WindowPostMessage(WM_CLOSE, 0, 0);

        // Headless there is no display to wait for: hold the frame rate here.
        const u64 elapsed = TimerGetTicks() - frame_start;
        if (elapsed < kFrameTicks)
            ThreadSleep(u32((kFrameTicks - elapsed) * 1000 / TIMER_FREQUENCY));
        frame_start = TimerGetTicks();
    }
    VD_LOG_INFO(kChannel, "Frame loop ended after %u frames", g_FrameCount);
}

/// The last part of the shutdown: the shutdown line, then the log file is closed.
void PlatformIndependentShutdownNoEditor(SMainState* state)
{
    TelemetryShutdown();
    if (state->m_CpuFragments)
    {
        CpuFragmentDestroySystem(state->m_CpuFragments);
        state->m_CpuFragments = nullptr;
    }
    if (state->m_DebugRenderer)
    {
        DebugRendererDestroy();
        state->m_DebugRenderer = false;
    }
    if (state->m_CrashReporter)
    {
        CrashReportUninstall();
        state->m_CrashReporter = false;
    }
    if (state->m_MessageSystem)
    {
        MessageDestroySystem();
        state->m_MessageSystem = false;
    }
    if (state->m_HashStrings)
    {
        HashStringDestroy();
        state->m_HashStrings = false;
    }
    if (state->m_AssertHandlerInstalled)
    {
        AssertSetHandler(state->m_PreviousAssertHandler);
        state->m_AssertHandlerInstalled = false;
    }
    VD_LOG_INFO(kChannel, "%s", APPLICATION_SHUTDOWN_LINE);
    CloseLogFile(state);
    // The usage-metrics client is destroyed here once the program has one.
}

/// Undoes the set-up in reverse: the game, the window, the game services, the file system, the
/// platform-independent part, then the instance lock.
void Shutdown(SMainState* state, bool* out_restart)
{
    if (state->m_Game)
    {
        *out_restart = state->m_Game->IsRestartRequested();
        state->m_Game->Shutdown();
        if (g_GameHooks.m_DestroyGame)
            g_GameHooks.m_DestroyGame(state->m_Game);
        state->m_Game = nullptr;
    }
    if (state->m_SignalsInstalled)
    {
        WindowRemoveSignalHandlers();
        state->m_SignalsInstalled = false;
    }
    if (state->m_WindowCreated)
    {
        WindowDestroy();
        g_DisplayConfig.m_Window = nullptr;
        state->m_WindowCreated = false;
    }
    if (state->m_GameStarted && g_GameHooks.m_GameServicesShutdown)
        g_GameHooks.m_GameServicesShutdown();
    state->m_GameStarted = false;
    if (state->m_Vfs)
    {
        SetFileHackVfs(nullptr);
        VfsShutdown();
        state->m_Vfs = nullptr;
    }
    PlatformIndependentShutdownNoEditor(state);
    InstanceLockRelease(&state->m_InstanceLock);
}
} // namespace

SDisplayConfig g_DisplayConfig;
bool g_ConsoleMenu = false;
u32 g_ReserveNumber = 255;
char s_PlayerStartOverride[128] = {};

void ApplicationSetGameHooks(const SApplicationGameHooks* hooks)
{
    g_GameHooks = hooks ? *hooks : SApplicationGameHooks();
}

const SProgramOptions& ApplicationGetOptions()
{
    return g_Options;
}

u32 ApplicationGetFrameCount()
{
    return g_FrameCount;
}

void SetSessionStartTime()
{
    g_SessionStartTicks = TimerGetTicks();
}

u64 GetSessionStartTime()
{
    return g_SessionStartTicks;
}

const char* GetBuildBanner()
{
#if VD_BUILD_DEVELOPMENT
#define VD_CONFIGURATION_NAME "development"
#elif VD_BUILD_PROFILE
#define VD_CONFIGURATION_NAME "profile"
#else
#define VD_CONFIGURATION_NAME "final"
#endif
    return "VordaleKwy linux64 " VD_CONFIGURATION_NAME " build, code built " __DATE__ " " __TIME__;
#undef VD_CONFIGURATION_NAME
}

const char* GetStartupButtfile()
{
    return g_StartupButtfile;
}

void ClearStartupButtfile()
{
    g_StartupButtfile[0] = '\0';
}

void DisplayConfigApplyOptions(SDisplayConfig* config, const SDisplayOptions& options)
{
    if (options.m_Fullscreen)
        config->m_Fullscreen = 1;
    if (options.m_Windowed || options.m_Borderless || options.m_Failsafe)
        config->m_Fullscreen = 0;
    if (options.m_Width > 0)
        config->m_Width = config->m_Fullscreen ? (config->m_FullscreenWidth = options.m_Width)
                                               : (config->m_WindowedWidth = options.m_Width);
    if (options.m_Height > 0)
        config->m_Height = config->m_Fullscreen ? (config->m_FullscreenHeight = options.m_Height)
                                                : (config->m_WindowedHeight = options.m_Height);
    if (options.m_RefreshRate > 0)
        config->m_RefreshRate = options.m_RefreshRate;
    if (options.m_VSync >= 0)
    {
        config->m_VSync = options.m_VSync > 0;
        config->m_PresentInterval = options.m_VSync;
    }
    if (options.m_Adapter >= 0)
        config->m_Adapter = options.m_Adapter;
}

CMemoryScope::CMemoryScope(u8 tag, const char* label)
{
    MemoryScopePush(tag, label);
}

CMemoryScope::~CMemoryScope()
{
    MemoryScopePop();
}

i32 WinMain(i32 argc, char** argv, bool memory_options_ok, bool* out_restart)
{
    *out_restart = false;
    g_FrameCount = 0;
    SetSessionStartTime();
    SLogInitParams log_params;
    LogInit(log_params);
    ThreadAttachCurrent("MainThread");
    if (!memory_options_ok)
        VD_LOG_ERROR(kChannel, "Malformed -mem_trace destination; memory tracing options ignored in part");

    // The command line and the words of "commandline.txt" in the working directory; a restart re-executes
    // with the original arguments only.
    i32 argument_count = 0;
    char** arguments = BuildArgumentsFromArray(argc, argv, "", &argument_count);
    argc = argument_count;
    argv = arguments;
    const SProgramOptionsResult parsed = ProgramOptionsParse(argc, argv, &g_Options);
    i32 exit_code = E_APPLICATION_EXIT_OK;
    SMainState state;
    if (!parsed.m_Ok)
    {
        std::fprintf(stderr, "VordaleKwy: %s\n", parsed.m_Message);
        exit_code = E_APPLICATION_EXIT_FAILURE;
    }
    else if (g_Options.m_Help)
    {
        ProgramOptionsPrintHelp(stdout);
    }
    else if (g_Options.m_OpenAutomate)
    {
        // The benchmark-automation kit does not exist on this platform: it is never initialised, and
        // its command loop cannot run.
        COpenAutomateImpl::Instance().SetMode(true);
        COpenAutomateImpl::Instance().BenchmarkStarted();
        exit_code = E_APPLICATION_EXIT_FAILURE;
    }
    else
    {
        // From here on SIGINT and SIGTERM ask for a close; one that comes during the set-up closes the
        // window at its first frame.
        WindowInstallSignalHandlers();
        state.m_SignalsInstalled = true;
        if (g_Options.m_UacAdmin)
            VD_LOG_WARNING(kChannel, "--uac_admin: an elevated relaunch does not exist here; running as is");
        bool ok = PlatformIndependentSetup(&state, argc, argv) && TakeInstanceLocks(&state);
        if (ok && g_GameHooks.m_GameStartup)
        {
            ok = g_GameHooks.m_GameStartup(argc, argv);
            state.m_GameStarted = ok;
            if (!ok)
                VD_LOG_ERROR(kChannel, "The game's start-up failed");
        }
        ok = ok && MainInit(&state, argc, argv);
        if (ok)
        {
            // Telemetry binds its outside library when it is present (it is not on this platform).
            TelemetryInit(GetBuildBanner(), argc, argv);
            RunFrameLoop(&state);
        }
        else
            exit_code = E_APPLICATION_EXIT_FAILURE;
        Shutdown(&state, out_restart);
        if (*out_restart)
            std::fprintf(stdout, "VordaleKwy: restarting\n");
    }
    std::fflush(stdout);
    FreeArguments(argument_count, arguments);
    ThreadDetachCurrent();
    LogShutdown();
    return exit_code;
}
