// Crash reporter: fatal signals on an alternate stack write a local report folder (properties, log
// tail, call stack, added files) and start the error-window program FaultView; manual error reports.
#pragma once

#include "libs/corelibs/base/types.h"

/// User-interface type: "ui" (reporter's own window; on Linux the report is written and nothing is
/// shown), "msgbox" (FaultView), "none".
enum ECrashReportUiType : i32
{
    E_CRASHREPORT_UI_DEFAULT = 0,
    E_CRASHREPORT_UI_MSGBOX = 1,
    E_CRASHREPORT_UI_NONE = 2,
};

/// Settings flags.
enum : u32
{
    CRASHREPORT_FLAG_ENABLED = 1u << 0,
    CRASHREPORT_FLAG_SEND = 1u << 1,
    CRASHREPORT_FLAG_INSTALL_BIT2 = 1u << 2,
    CRASHREPORT_FLAG_SCREENSHOT = 1u << 3,
    CRASHREPORT_FLAG_DXDIAG = 1u << 4,
    CRASHREPORT_FLAG_NO_CALLSTACK = 1u << 5,
};

/// Crash-hook stages.
enum : i32
{
    E_CRASHREPORT_STAGE_CRASH = 0,
    E_CRASHREPORT_STAGE_MANUAL_REPORT = 1,
};

typedef void (*CrashReportCrashHook)(i32 stage, void* user_data);
/// Receives the address of a word holding the hook's user data.
typedef void (*CrashReportPropertyHook)(void** user_data_word);

struct SCrashReportSettings
{
    i32 m_ArgC = 0;
    const char* const* m_ArgV = nullptr;
    const char* m_ApplicationName = nullptr; ///< null: the executable's file name without extension
    const char* m_ApplicationVersion = nullptr;
    const char* m_ReportHost = nullptr;
    const char* m_ReportViewHost = nullptr;
    const char* m_Project = nullptr;
    i32 m_UiType = E_CRASHREPORT_UI_MSGBOX;
    u32 m_Flags = 0;
    i32 m_DumpKind = 0;
    CrashReportCrashHook m_CrashHook = nullptr;
    void* m_CrashHookUserData = nullptr;
    CrashReportPropertyHook m_PropertyHook = nullptr;
    void* m_PropertyHookUserData = nullptr;
    /// Folder that receives one sub-folder per report; null: "crashreports" beside the executable.
    const char* m_ReportFolder = nullptr;
};

/// Parameters FaultView is started with. Every text may be null.
struct SFaultViewParams
{
    i32 m_DialogType = 0; ///< 0 an assert, 1 to 14 a crash kind
    i32 m_ExitCodeOnFailure = 0;
    const char* m_Expression = nullptr;
    const char* m_Message = nullptr;
    const char* m_FileName = nullptr;
    u32 m_Line = 0;
    void* m_Callstack[32] = {};
    u32 m_CallstackLength = 0;
    const char* m_CustomCallstack = nullptr;
    const char* m_Url = nullptr;
};

/// Manual error report.
struct SCrashErrorReport
{
    const char* m_Message = nullptr;
    const char* m_FileName = nullptr;
    const char* m_Message2 = nullptr;
    u32 m_Line = 0;
    const char* m_CustomCallstack = nullptr;
    u32 m_Flags = 0; ///< bit 0 keep the user-interface type, bit 1 report every time
};

enum : u32
{
    CRASHREPORT_ERROR_KEEP_UI = 1u << 0,
    CRASHREPORT_ERROR_EVERY_TIME = 1u << 1,
};

/// One resolved frame of a call stack.
struct SCrashFrame
{
    const char* m_Function;
    const char* m_File;
    u32 m_Line;
};

/// Applies the command-line options, then installs the signal handlers (SIGSEGV, SIGBUS, SIGFPE,
/// SIGILL, SIGABRT) on an alternate stack of the calling thread. Not enabled: nothing is installed.
void CrashReportInstall(const SCrashReportSettings& settings);
/// Restores the previous signal handlers and destroys the context. Not installed: nothing.
void CrashReportUninstall();
/// Gives the calling thread an alternate signal stack; nothing without a context.
void CrashReportInstallThread();
/// Releases the calling thread's alternate signal stack; nothing without a context.
void CrashReportUninstallThread();
bool CrashReportIsInstalled();
/// The report-view address, or null without a context (or with sending off).
const char* CrashReportGetReportUrl();
/// The folder of the last written report, or null.
const char* CrashReportGetLastReportFolder();
/// Files a manual report: 0 filed, 1 sending off or already filed, 2 not installed.
i32 CrashReportGenerateErrorReport(const SCrashErrorReport& report);
/// Adds a file to be copied into every later report (at most 16; path at most 511 bytes).
void CrashReportAddFile(const char* path);
/// Adds or replaces a property written into every later report (at most 64).
void CrashReportAddProperty(const char* name, const char* value);
/// Raises the fatal signal of a crash kind (8 floating point, 9 illegal instruction, 7 abort, other
/// values an invalid memory access).
void CrashReportEmulateCrash(i32 kind);
void CrashReportEmulateCrash();

/// Starts FaultView with an argument array, hands it the call stack over an inherited pipe and waits
/// until it ends; returns its exit code, or m_ExitCodeOnFailure when it cannot be started.
i32 FaultViewLaunch(const SFaultViewParams& params);
/// Sets the FaultView program path (null: "FaultView" in the executable's folder).
void FaultViewSetProgramPath(const char* path);

/// Dialog type and message text for a crash kind (formatted into `message`, `size` bytes).
i32 CrashReportDescribeKind(i32 kind, i32 code, char* message, u32 size);
/// Crash kind of a fatal signal.
i32 CrashReportKindFromSignal(i32 signal_number);
/// Writes the frames after the error machinery's frames as "%-40s %s(%u)\r\n" (file without its
/// folder); returns the text length (cut to `size` - 1).
u32 CrashReportFormatCallstack(const SCrashFrame* frames, u32 count, i32 dialog_type, char* out, u32 size);

// Names the rest of the program uses.
inline void CrashReportInstallOnThread() { CrashReportInstallThread(); }
inline void CrashReportUninstallFromThread() { CrashReportUninstallThread(); }
inline bool CrashReporterIsActive() { return CrashReportIsInstalled(); }
inline i32 CrashReporterGenerateErrorReport(const SCrashErrorReport& report)
{
    return CrashReportGenerateErrorReport(report);
}
inline const char* CrashReporterGetReportUrl() { return CrashReportGetReportUrl(); }
