// The file-system and streamer debug pages: the VFS reading thread's share of time spent reading and
// its read speed, the streamer's buffers, rates and requests by stage, and a one-line stream queue summary.
#pragma once

#include <string>
#include <vector>

#include "game/debugpages/historyplotter.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"

constexpr u32 DEBUG_IO_RING_SIZE = 60;

/// The last DEBUG_IO_RING_SIZE samples with their running sum.
struct SDebugIoRing
{
    u64 m_WriteIndex;
    u64 m_ReadIndex;
    u64 m_Count;
    u64 m_Values[DEBUG_IO_RING_SIZE];
    u64 m_Sum;
};

/// The pages' state, one instance between DebugIoInit and DebugIoShutdown.
struct SDebugIoState
{
    f32 m_StreamingRate;
    f32 m_UnpackingRate;
    f32 m_CreatingRate;
    f32 m_StreamingTotalPeak;
    f32 m_UnpackingTotalPeak;
    f32 m_CreatingTotalPeak;
    CHistoryPlotter m_ReadSharePlot;
    SDebugIoRing m_BytesRing;
    SDebugIoRing m_ReadTimeRing;
    u64 m_PreviousCounters[6];
    CHistoryPlotter m_StreamBufferPlot;
    CHistoryPlotter m_DecompressionBufferPlot;
    CHistoryPlotter m_CreateBufferPlot;
    CHistoryPlotter m_StreamingRatePlot;
    CHistoryPlotter m_UnpackingRatePlot;
    CHistoryPlotter m_CreatingRatePlot;
    f32 m_TextScale;
    CVector4f m_TextColour;
    CVector4f m_RateTextColour;
    /// Frames the VFS page has skipped while the thread was busy without finishing a read, plus one.
    u32 m_PendingSamples;
    /// The streamer's update time: all-time peak, the maximum of the last full window, and the window.
    f64 m_UpdatePeak;
    f64 m_UpdateWindowMaximum;
    std::vector<f64> m_UpdateTimes;
};

/// The page switches. They live for the whole process (not in the state) because the debug menu and
/// the console keep their addresses after the pages are shut down.
struct SDebugIoSwitches
{
    bool m_Vfs;
    bool m_Streamer;
    bool m_StreamerLight;
};
extern SDebugIoSwitches g_DebugIoSwitches;

/// The pages' state; null outside DebugIoInit .. DebugIoShutdown.
extern SDebugIoState* g_DebugIoState;

/// One VFS request in flight as the page lists it.
struct SDebugVfsRequest
{
    std::string m_Path;
    u32 m_State; ///< 0 red, 1 yellow, 2 green, others white
};

/// What the VFS page reads from the file system in one frame.
struct SDebugVfsSnapshot
{
    SVfsStats m_Stats;
    bool m_Busy;
    std::vector<SDebugVfsRequest> m_Requests;
};

/// One stream request as the streamer pages list it.
struct SDebugStreamRequest
{
    std::string m_Filename;
    u32 m_State; ///< the request's state, 0 to 9
    i32 m_Priority;
    bool m_Flag; ///< the request needs decompression
};

/// What the streamer pages read from the streamer in one frame.
struct SDebugStreamerSnapshot
{
    SStreamerDebugInfo m_Info;
    std::vector<SDebugStreamRequest> m_Requests;
};

/// Creates the state and its plots, registers "io.debug.vfs", "io.debug.streamer" and
/// "io.debug.streamer.light" with the console library (when it runs) and adds "Dev|IO|..." menu entries
/// (when the menu exists). A second call does nothing.
void DebugIoInit();
/// Removes the console variables and destroys the state; nothing when there is none.
void DebugIoShutdown();
/// Draws the pages whose switches are on; nothing before DebugIoInit. A null VFS skips the VFS page.
void DebugIoUpdate(SVfs* vfs);

/// The VFS page over the file system's statistics and requests in flight (null: nothing).
void DrawVfsPage(SVfs* vfs);
/// The VFS page over one frame's snapshot.
void DrawVfsPageFrom(const SDebugVfsSnapshot& snapshot);
/// The streamer page over the running streamer (none: nothing).
void DrawStreamerPage();
void DrawStreamerPageFrom(const SDebugStreamerSnapshot& snapshot);
/// The stream queue summary line over the running streamer (none: nothing).
void DrawStreamQueueSummary();
void DrawStreamQueueSummaryFrom(const std::vector<SDebugStreamRequest>& requests);
/// The summary text (at most 1023 characters).
std::string FormatStreamQueueSummary(const std::vector<SDebugStreamRequest>& requests);
