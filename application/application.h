// The program: its entry (memory first), the main body (set-up, locks, window, frame loop, shutdown,
// restart), the interface the game installs to take part in the frame loop, and the process-wide
// values that the rest of the program reads.
#pragma once

#include "application/options.h"
#include "libs/corelibs/base/types.h"

struct SCpuFragmentSystem;

/// The game as the frame loop sees it. Installed through ApplicationSetGameHooks.
class IApplicationGame
{
public:
    virtual ~IApplicationGame() = default;
    /// One frame; false ends the frame loop.
    virtual bool Update() = 0;
    /// Read after the loop ended: true re-executes the program after shutdown.
    virtual bool IsRestartRequested() const = 0;
    /// Releases the game's systems (before the game object is destroyed).
    virtual void Shutdown() = 0;
};

/// How the program brings the game up and down; every member may be null (then that step is skipped).
struct SApplicationGameHooks
{
    /// Before the window: the game's start-up services. False fails the start-up (exit code 1).
    bool (*m_GameStartup)(i32 argc, char** argv) = nullptr;
    /// After the window: makes the game object, or null when it cannot (exit code 1).
    IApplicationGame* (*m_CreateGame)(i32 argc, char** argv) = nullptr;
    /// Destroys the game object after its Shutdown.
    void (*m_DestroyGame)(IApplicationGame* game) = nullptr;
    /// After the game object is gone: the game's start-up services are shut down.
    void (*m_GameServicesShutdown)() = nullptr;
};

/// Installs the game's hooks (copied); null removes them. Call before ProgramEntry.
void ApplicationSetGameHooks(const SApplicationGameHooks* hooks);

/// Exit codes of the program.
enum EApplicationExit : i32
{
    E_APPLICATION_EXIT_OK = 0,
    E_APPLICATION_EXIT_FAILURE = 1,
};

/// Least available physical memory the program starts with.
constexpr u64 PROGRAM_MIN_AVAILABLE_MEMORY = u64(512) << 20;
/// The log file, written in the working directory.
constexpr const char* APPLICATION_LOG_FILE = "VordaleKwy.log";
/// The last line the shutdown writes to the log file.
constexpr const char* APPLICATION_SHUTDOWN_LINE = "SHUTDOWN almost complete. (PlatformIndependentShutdownNoEditor)";
/// The plug-in library of CPU fragments, loaded from the program's folder.
constexpr const char* APPLICATION_PLUGIN_NAME = "Shardpack_R";

/// The program: memory options ("-mem_reserve -mem_debug -mem_panic_util", then "memory.cfg", then
/// the command line), the memory check, MemoryInit, the main body, MemoryShutdown, and the restart
/// (execv of /proc/self/exe with argv) when the game asked for one. Returns the exit code.
i32 ProgramEntry(i32 argc, char** argv);
/// True when `available` bytes of physical memory are enough to start.
bool ProgramEntryHasEnoughMemory(u64 available);

/// The main body after the memory system: everything from the session start time to the shutdown.
/// Sets *out_restart when the program must re-execute itself. `memory_options_ok` false logs that a
/// memory option was malformed.
i32 WinMain(i32 argc, char** argv, bool memory_options_ok, bool* out_restart);

/// The options of this run (defaults before WinMain has parsed them).
const SProgramOptions& ApplicationGetOptions();
/// Frames the loop has run in this process.
u32 ApplicationGetFrameCount();

/// Records the performance-counter value at which this session started.
void SetSessionStartTime();
/// The value SetSessionStartTime recorded (0 before).
u64 GetSessionStartTime();

/// The build-identification line written to the log at start.
const char* GetBuildBanner();

/// The display configuration the graphics engine reads and writes.
struct SDisplayConfig
{
    char m_WindowTitle[64] = "Corvane Engine";
    void* m_Cursors[4] = {};
    void* m_Window = nullptr;
    i32 m_FullscreenWidth = 1920;
    i32 m_FullscreenHeight = 1080;
    i32 m_WindowedWidth = 1920;
    i32 m_WindowedHeight = 1080;
    u8 m_Fullscreen = 0;
    i32 m_Width = 1920;
    i32 m_Height = 1080;
    i32 m_PresentInterval = 0;
    i32 m_Adapter = -1;
    i32 m_RefreshRate = 0;
    u16 m_DisplayOption = 0;
    u8 m_VSync = 0;
    u8 m_TextureStreamingEnabled = 1;
    u32 m_TexturePoolSizeMiB = 0;
    u32 m_TextureStreamingValues[2] = {};
    u32 m_TextureSizeLimit = 0;
    u8 m_Force30Fps = 0;
};
extern SDisplayConfig g_DisplayConfig;
/// Applies the command line's display options to a display configuration.
void DisplayConfigApplyOptions(SDisplayConfig* config, const SDisplayOptions& options);


/// Start-up script name: the text after the last "-buttfile=". RunStartupButtfile reads and clears it.
const char* GetStartupButtfile();
void ClearStartupButtfile();
/// "consolemenu" on the command line: console commands without menu paths are listed under "Console|".
extern bool g_ConsoleMenu;
/// "reserve=N": the reserve number recorded by scrub files (255 when not given).
extern u32 g_ReserveNumber;
/// "-bookmark=NAME": the player-start override.
extern char s_PlayerStartOverride[128];

/// Opens a memory scope for its lifetime.
class CMemoryScope
{
public:
    CMemoryScope(u8 tag, const char* label);
    ~CMemoryScope();
    CMemoryScope(const CMemoryScope&) = delete;
    CMemoryScope& operator=(const CMemoryScope&) = delete;
};
