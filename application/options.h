// The program's option record, filled once from the command line, and the help text that lists the
// options. Options that later systems read for themselves stay in the argument list for them.
#pragma once

#include <cstdio>

#include "libs/corelibs/base/types.h"

/// Display options as the command line gives them; -1 (or an empty text) means "not given".
struct SDisplayOptions
{
    u8 m_Failsafe = 0;
    u8 m_Fullscreen = 0;
    u8 m_Windowed = 0;
    u8 m_Borderless = 0;
    u8 m_NoLandscape = 0;
    u8 m_GraphicsPreset = 0;
    i32 m_Width = -1;
    i32 m_Height = -1;
    i32 m_RefreshRate = -1;
    i32 m_VSync = -1;
    i32 m_Adapter = -1;
    i32 m_Aniso = -1;
    i32 m_ShadowResolution = -1;
    i32 m_Ssao = -1;
    i32 m_PostEffects = -1;
    f32 m_LodFactor = -1.0f;
    i32 m_Vignette = -1;
    char m_WorldScene[260] = {};
};

/// Crash-reporter options; -1 means "not given" (the reporter keeps its default).
struct SCrashReporterOptions
{
    i32 m_Enabled = -1;
    i32 m_SendReport = -1;
    char m_UiType[16] = {};
    char m_Host[256] = {};
};

/// Everything the program reads from its own command line.
struct SProgramOptions
{
    SDisplayOptions m_Display;
    SCrashReporterOptions m_CrashReporter;
    u8 m_Help = 0;
    u8 m_UacAdmin = 0;
    u8 m_OpenAutomate = 0;
    u8 m_AllowMultipleInstances = 0;
    u8 m_DisableInputWhenOutOfFocus = 0;
    u8 m_Window = 0;
    u8 m_IgnoreAllAsserts = 0;
    u8 m_ConsoleMenu = 0;
    /// 1 = benchmark run; read by the game's start of the run, with its 32-bit argument.
    u8 m_BenchmarkMode = 0;
    u32 m_BenchmarkArgument = 0;
    /// Number after the first "-j" argument; CPU_FRAGMENT_THREADS_UNLIMITED without one.
    u32 m_CpuFragmentThreads = 0xFFFFFF;
    /// Frames to run before a close message is posted; 0 = no limit.
    u32 m_Frames = 0;
    /// Reserve number recorded by scrub files; 255 when not given.
    u32 m_ReserveNumber = 255;
    /// Text after the last "-buttfile=" (start-up script), "" without one.
    char m_Buttfile[260] = {};
    /// Text after "-bookmark=" (player-start override), "" without one.
    char m_Bookmark[128] = {};
};

/// Worker count asked for when "-j" is not given.
constexpr u32 CPU_FRAGMENT_THREADS_UNLIMITED = 0xFFFFFF;

/// The outcome of parsing: 0 on success; otherwise the index of the offending argument.
struct SProgramOptionsResult
{
    bool m_Ok = true;
    i32 m_BadArgument = 0;
    /// What is wrong with it, for the error line.
    char m_Message[320] = {};
};

/// Fills `options` from argv[1..argc). Unknown arguments are left for the systems that read them; a
/// known option with a malformed or out-of-range value fails with the argument's index and a message.
SProgramOptionsResult ProgramOptionsParse(i32 argc, const char* const* argv, SProgramOptions* options);

/// Writes the help text (every option this program reads, one per line) to `file`.
void ProgramOptionsPrintHelp(FILE* file);

/// True when any argument equals `name` exactly.
bool ProgramOptionsHas(i32 argc, const char* const* argv, const char* name);
