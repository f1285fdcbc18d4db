// The binding of the optional telemetry profiling client: settings, connection, the capture mask of
// zone groups with its console commands, the per-thread zone mask, messages and the plot registry.
// The client library is not available on this platform, so every call into it is skipped; the
// settings, commands and registry still work.
#pragma once

#include "libs/corelibs/base/types.h"

struct SThread;

/// Error of a missing client library.
constexpr i32 TELEMETRY_ERROR_NO_LIBRARY = 3;
/// Error of a file target that is not a plain name inside the capture folder.
constexpr i32 TELEMETRY_ERROR_BAD_CAPTURE_NAME = 1000;
/// Folder (relative to the working directory) that file captures are written into.
constexpr const char* TELEMETRY_CAPTURE_FOLDER = "telemetry_captures/";
constexpr u16 TELEMETRY_DEFAULT_PORT = 4719;
constexpr u32 TELEMETRY_DEFAULT_CAPTURE_MASK = 0x00000FFF;
constexpr u32 TELEMETRY_TARGET_SIZE = 256;
constexpr u32 TELEMETRY_ARENA_SIZE = 0x600000;
constexpr u32 TELEMETRY_MAX_PLOTS = 64;

enum ETelemetryConnection : u32
{
    E_TELEMETRY_CONNECTION_TCP = 0,
    E_TELEMETRY_CONNECTION_FILE = 2,
};

enum ETelemetryPlotKind : u32
{
    E_TELEMETRY_PLOT_INT = 0,
    E_TELEMETRY_PLOT_FLOAT = 1,
    E_TELEMETRY_PLOT_INT_FUNCTION = 2,
    E_TELEMETRY_PLOT_FLOAT_FUNCTION = 3,
};

typedef i32 (*TelemetryIntGetter)();
typedef f32 (*TelemetryFloatGetter)();

/// One registered plot.
struct STelemetryPlot
{
    char m_Name[64];
    u32 m_Kind; ///< ETelemetryPlotKind
    const void* m_Source;
    u32 m_Mask;
};

/// Reads the telemetry options ("-tm_server:<target>", "-tm_record", "-tm_file", "-tm_enable_group
/// <group>") and initialises the client library. False, after the warning "FAILED to initialize
/// telemetry system (err=%d)", when the library is missing or fails; everything then does nothing.
bool TelemetryInit(const char* application_name, i32 argc, const char* const* argv);
/// Opens the connection with the current settings: 0, or the error (logged).
i32 TelemetryConnect();
/// False without the library; otherwise the library's answer.
bool TelemetryIsConnected();
/// Closes the connection, shuts the library down and frees its arena.
void TelemetryShutdown();
/// On the first call only: registers the group commands, "telemetry.connect" and
/// "telemetry.disconnect" with the process-wide console.
void TelemetryRegisterCommands();

/// The calling thread's zone mask.
u32 GetThreadProfileCategory();
/// Replaces the calling thread's zone mask; returns the thread's record (null for a thread the core
/// library does not know).
SThread* SetThreadProfileCategory(u32 value);
u32 GetTelemetryCaptureMask();
void SetTelemetryCaptureMask(u32 mask);

/// The connection target (host, address or capture name), port and kind.
const char* TelemetryGetTarget();
u16 TelemetryGetPort();
u32 TelemetryGetConnectionKind();
/// The group bit of a group name ("threads" is 0x2000); 0 for an unknown name.
u32 TelemetryGroupBit(const char* group);
/// True for a capture name that stays inside the capture folder: not empty, at most 255 characters,
/// printable, no separator and no "..".
bool TelemetryIsCaptureName(const char* name);

void TelemetryNameThread(const char* name);
void TelemetryNameCurrentThread();
/// Marks a point in the capture (does nothing).
void TelemetryMarker(const char* name);
/// Sends a log line as a telemetry message (severities 1 to 5 only).
void TelemetryLogSink(i32 severity, const char* channel, const char* text);

/// Plot registry: the entry of the same source is reused, else one is appended (nothing when 64 are
/// registered). The name becomes "group/name(unit)", "group/name" or the bare name, cut to 63
/// characters. Source and name must not be null.
void TelemetryPlotInt(const i32* source, u32 mask, const char* name, const char* group, const char* unit);
void TelemetryPlotFloat(const f32* source, u32 mask, const char* name, const char* group, const char* unit);
void TelemetryPlotIntFunction(TelemetryIntGetter source, u32 mask, const char* name, const char* group,
                              const char* unit);
void TelemetryPlotFloatFunction(TelemetryFloatGetter source, u32 mask, const char* name, const char* group,
                                const char* unit);
/// Removes the entry of that source (the last entry takes its place).
void TelemetryUnplot(const void* source);
u32 TelemetryGetPlotCount();
/// The entry at `index`, or null past the count.
const STelemetryPlot* TelemetryGetPlot(u32 index);
