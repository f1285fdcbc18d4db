// The file-system and streamer debug pages: sampling of the VFS thread's counters into rings and plots,
// the streamer's buffer bars, rate plots and request list, and the stream queue summary.
#include "game/debugpages/debugio.h"

#include <algorithm>
#include <cstdio>

#include "components/base/consoleregistry.h"
#include "components/devtools/debugdraw.h"
#include "components/console/debugmenu.h"
#include "game/resource/resourceloadermanager.h"
#include "libs/console/console.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/timer.h"

SDebugIoSwitches g_DebugIoSwitches = {};
SDebugIoState* g_DebugIoState = nullptr;

namespace
{
const CVector4f WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const CVector4f ORANGE(1.0f, 0.65f, 0.0f, 1.0f);
const CVector4f CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const CVector4f GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const CVector4f YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
constexpr f64 MIB = 1024.0 * 1024.0;
/// Update times kept before the window maximum is taken.
constexpr size_t UPDATE_WINDOW = 30;
/// The rate plots' range, matching the label that the page prints beside them.
constexpr f32 RATE_PLOT_MAXIMUM = 60.0f;

/// Request states run from E_REQ_STATE_NEW to E_REQ_STATE_FAILED; the pages know nothing beyond.
constexpr u32 STREAM_REQUEST_STATE_COUNT = E_REQ_STATE_FAILED + 1;

struct SConsoleSwitch
{
    const char* m_Name;
    const char* m_Help;
    const char* m_MenuPath;
    bool* m_Value;
};
const SConsoleSwitch SWITCHES[] = {
    {"io.debug.vfs", "Show the internal state of VFS", "Dev|IO|vfs", &g_DebugIoSwitches.m_Vfs},
    {"io.debug.streamer", "Show the internal state of the Streamer", "Dev|IO|streamer", &g_DebugIoSwitches.m_Streamer},
    {"io.debug.streamer.light", "Show the internal state of the Streamer (light weight)", "Dev|IO|streamer light",
     &g_DebugIoSwitches.m_StreamerLight},
};

i32 LineHeight(const SDebugIoState& state)
{
    return static_cast<i32>(state.m_TextScale * 22.0f);
}

void RingPush(SDebugIoRing& ring, u64 value)
{
    if (ring.m_Count == DEBUG_IO_RING_SIZE)
    {
        ring.m_Sum -= ring.m_Values[ring.m_ReadIndex];
        ring.m_ReadIndex = (ring.m_ReadIndex + 1) % DEBUG_IO_RING_SIZE;
        --ring.m_Count;
    }
    ring.m_Values[ring.m_WriteIndex] = value;
    ring.m_Sum += value;
    ring.m_WriteIndex = (ring.m_WriteIndex + 1) % DEBUG_IO_RING_SIZE;
    ++ring.m_Count;
}

void InitPlot(CHistoryPlotter& plot, i32 count, f32 maximum, const CVector4f& colour, f32 left, f32 bottom)
{
    plot.Init(count, 0.0f, maximum, colour);
    plot.m_Left = left;
    plot.m_Bottom = bottom;
}

void DrawFilledRect(f32 left, f32 top, f32 right, f32 bottom, const CVector4f& colour)
{
    if (g_DebugRenderer)
        g_DebugRenderer->DrawFilledRect2D(CVector2f(left, top), CVector2f(right, bottom), colour);
}

void DrawOutline(f32 left, f32 top, f32 right, f32 bottom, const CVector4f& colour)
{
    if (g_DebugRenderer)
        g_DebugRenderer->DrawRect2D(CVector2f(left, top), CVector2f(right, bottom), colour);
}

/// A buffer bar: filled by the share of the buffer that the stage moved this period (not clamped), then outlined.
void DrawBufferBar(f32 left, const SStreamerStageStats& stage, const CVector4f& colour)
{
    constexpr f32 TOP = 0.5555556f;
    constexpr f32 WIDTH = 0.046875f;
    constexpr f32 HEIGHT = 0.2083333f;
    if (stage.m_Bytes != 0 && stage.m_BufferSize != 0)
    {
        const f32 fill = HEIGHT * static_cast<f32>(f64(stage.m_Bytes) / f64(stage.m_BufferSize));
        DrawFilledRect(left, TOP, left + WIDTH, TOP + fill, colour);
    }
    DrawOutline(left, TOP, left + WIDTH, TOP + HEIGHT, WHITE);
}

f32 BufferShare(const SStreamerStageStats& stage)
{
    if (stage.m_BufferSize == 0)
        return 0.0f;
    return static_cast<f32>(std::min(f64(stage.m_Bytes) / f64(stage.m_BufferSize), 1.0));
}

/// The resource loader manager's counts of read buffers and requests.
void DrawResourceLoaderBufferStats(const CResourceLoaderManager& manager)
{
    SResourceLoaderBufferStats stats{};
    manager.GetBufferStats(&stats);
    const CVector4f colour(0.5f, 1.0f, 0.5f, 1.0f);
    DebugPrintScreen(630, 502, colour, 1.0f, "m_AsyncFileReadBuffers_Free: %zu", size_t(stats.m_BuffersFree));
    DebugPrintScreen(630, 524, colour, 1.0f, "m_AsyncFileReadBuffers_InUse: %zu", size_t(stats.m_BuffersInUse));
    DebugPrintScreen(630, 546, colour, 1.0f, "m_ResourceRequests_Free: %zu", size_t(stats.m_RequestsFree));
    DebugPrintScreen(630, 568, colour, 1.0f, "m_ResourceRequests_Canceled: %zu", size_t(stats.m_RequestsCanceled));
}

void CollectStreamRequest(void* user, const SStreamerRequest* request, bool need_decompression, u32 state)
{
    auto* requests = static_cast<std::vector<SDebugStreamRequest>*>(user);
    requests->push_back({request->m_Filename ? request->m_Filename : "", state, request->m_Priority,
                         need_decompression});
}

std::vector<SDebugStreamRequest> CollectStreamRequests()
{
    std::vector<SDebugStreamRequest> requests;
    StreamerEnumerateRequests(&requests, &CollectStreamRequest);
    return requests;
}
} // namespace

// ---- Lifetime -------------------------------------------------------------------------------------

void DebugIoInit()
{
    if (g_DebugIoState)
        return;
    SDebugIoState* state = new SDebugIoState{};
    InitPlot(state->m_ReadSharePlot, 60, 1.0f, ORANGE, 0.1f, 0.9f);
    state->m_ReadSharePlot.m_Width = 0.8f;
    state->m_ReadSharePlot.m_Height = 0.5f;
    InitPlot(state->m_StreamBufferPlot, 250, 1.0f, CYAN, 0.5f, 0.9f);
    InitPlot(state->m_DecompressionBufferPlot, 250, 1.0f, GREEN, 0.5f, 0.9f);
    InitPlot(state->m_CreateBufferPlot, 250, 1.0f, ORANGE, 0.5f, 0.9f);
    InitPlot(state->m_StreamingRatePlot, 60, RATE_PLOT_MAXIMUM, CYAN, 0.0f, 0.9f);
    InitPlot(state->m_UnpackingRatePlot, 60, RATE_PLOT_MAXIMUM, GREEN, 0.0f, 0.9f);
    InitPlot(state->m_CreatingRatePlot, 60, RATE_PLOT_MAXIMUM, ORANGE, 0.0f, 0.9f);
    state->m_TextScale = 0.6f;
    state->m_TextColour = WHITE;
    state->m_RateTextColour = CVector4f(0.8f, 1.0f, 0.698f, 1.0f);
    state->m_PendingSamples = 1;
    g_DebugIoState = state;

    for (const SConsoleSwitch& entry : SWITCHES)
    {
        if (g_ConsoleContext)
        {
            const EConsoleResult consoleresult = ConsoleVarAdd(g_ConsoleContext, entry.m_Name, 1, entry.m_Value,
                                                               E_CONSOLE_VAR_BOOL, entry.m_Help, nullptr);
            VD_ASSERT(consoleresult == E_CONSOLE_RESULT_OK);
            (void)consoleresult;
        }
        // The menu keeps the entry for the process; a second Init after a shutdown finds it taken.
        if (CDebugMenu::Instance && !CDebugMenu::Instance->FindEntry(entry.m_MenuPath))
            CDebugMenu::Instance->AddBool(entry.m_Value, entry.m_MenuPath);
    }
}

void DebugIoShutdown()
{
    if (!g_DebugIoState)
        return;
    for (const SConsoleSwitch& entry : SWITCHES)
    {
        if (g_ConsoleContext)
        {
            const EConsoleResult consoleresult = ConsoleVarRemove(g_ConsoleContext, entry.m_Name);
            VD_ASSERT(consoleresult == E_CONSOLE_RESULT_OK);
            (void)consoleresult;
        }
    }
    delete g_DebugIoState;
    g_DebugIoState = nullptr;
}

void DebugIoUpdate(SVfs* vfs)
{
    if (!g_DebugIoState)
        return;
    if (g_DebugIoSwitches.m_Vfs)
        DrawVfsPage(vfs);
    if (g_DebugIoSwitches.m_Streamer)
        DrawStreamerPage();
    if (g_DebugIoSwitches.m_StreamerLight)
        DrawStreamQueueSummary();
    const CResourceLoaderManager* manager = CResourceLoaderManager::Instance();
    if (manager && manager->m_ShowBufferStats)
        DrawResourceLoaderBufferStats(*manager);
}

// ---- VFS page -------------------------------------------------------------------------------------

void DrawVfsPage(SVfs* vfs)
{
    if (!vfs)
        return;
    SDebugVfsSnapshot snapshot{};
    VfsGetStats(vfs, &snapshot.m_Stats);
    snapshot.m_Busy = VfsGetStatus(vfs) == E_VFS_STATUS_BUSY;
    VfsEnumerateAsyncRequests(vfs, &snapshot.m_Requests, [](void* user, const SVfsAsyncRequestInfo* info) {
        static_cast<std::vector<SDebugVfsRequest>*>(user)->push_back({info->m_Path ? info->m_Path : "", info->m_State});
    });
    DrawVfsPageFrom(snapshot);
}

void DrawVfsPageFrom(const SDebugVfsSnapshot& snapshot)
{
    SDebugIoState* state = g_DebugIoState;
    if (!state)
        return;
    const i32 line = LineHeight(*state);
    const SVfsStats& stats = snapshot.m_Stats;
    const u64 counters[6] = {stats.m_LockWaitTicks, stats.m_ReadTicks, stats.m_SizeTicks,
                             stats.m_InfoTicks,     stats.m_IdleTicks, stats.m_BytesRead};

    f64 speed = 0.0;
    if (state->m_ReadTimeRing.m_Sum != 0)
        speed = f64(state->m_BytesRing.m_Sum) / (f64(state->m_ReadTimeRing.m_Sum) / f64(TimerGetFrequency())) / MIB;
    DebugPrintScreen(600, 50, WHITE, 0.7f, "VFSAsync Thread: Graph is %% spent reading. : Read speed is = %.2fMB/s",
                     speed);

    static const CVector4f REQUEST_COLOURS[3] = {
        {1.0f, 0.2f, 0.2f, 1.0f}, {1.0f, 1.0f, 0.2f, 1.0f}, {0.2f, 1.0f, 0.2f, 1.0f}};
    i32 y = 50 + line;
    for (const SDebugVfsRequest& request : snapshot.m_Requests)
    {
        const CVector4f& colour = request.m_State < 3 ? REQUEST_COLOURS[request.m_State] : state->m_TextColour;
        DebugPrintScreen(600, y, colour, state->m_TextScale, "%s", request.m_Path.c_str());
        y += line;
    }

    const u64* previous = state->m_PreviousCounters;
    const u64 total = (counters[0] + counters[1] + counters[2] + counters[3] + counters[4]) -
                      (previous[0] + previous[1] + previous[2] + previous[3] + previous[4]);
    const u64 read = counters[1] - previous[1];
    const u64 bytes = counters[5] - previous[5];

    if (read != 0)
    {
        const f32 share = total != 0 ? static_cast<f32>(f64(read) / f64(total)) : 1.0f;
        for (u32 i = 0; i < state->m_PendingSamples; ++i)
            state->m_ReadSharePlot.AddValue(share);
        state->m_PendingSamples = 1;
    }
    else if (!snapshot.m_Busy)
    {
        state->m_ReadSharePlot.AddValue(0.0f);
        state->m_PendingSamples = 1;
    }
    else
    {
        // Busy without a finished read: the next read sample is repeated for the frames skipped here.
        ++state->m_PendingSamples;
    }

    state->m_ReadSharePlot.Draw();

    if (state->m_PendingSamples == 1)
    {
        RingPush(state->m_BytesRing, bytes);
        RingPush(state->m_ReadTimeRing, read);
        std::copy(counters, counters + 6, state->m_PreviousCounters);
    }
}

// ---- Streamer page --------------------------------------------------------------------------------

void DrawStreamerPage()
{
    if (!g_DebugIoState || !StreamerGetInstance())
        return;
    SDebugStreamerSnapshot snapshot{};
    StreamerGetDebugInfo(&snapshot.m_Info);
    snapshot.m_Requests = CollectStreamRequests();
    DrawStreamerPageFrom(snapshot);
}

void DrawStreamerPageFrom(const SDebugStreamerSnapshot& snapshot)
{
    SDebugIoState* state = g_DebugIoState;
    if (!state)
        return;
    const i32 line = LineHeight(*state);
    const SStreamerDebugInfo& info = snapshot.m_Info;
    const bool decompression = info.m_Unpacking.m_BufferSize != 0;
    const f32 scale = state->m_TextScale;

    DrawBufferBar(0.859375f, info.m_Reading, GREEN);
    DrawBufferBar(0.9140625f, info.m_Creating, YELLOW);

    state->m_StreamBufferPlot.AddValue(BufferShare(info.m_Reading));
    if (decompression)
        state->m_DecompressionBufferPlot.AddValue(BufferShare(info.m_Unpacking));
    state->m_CreateBufferPlot.AddValue(BufferShare(info.m_Creating));
    state->m_StreamBufferPlot.Draw();
    if (decompression)
        state->m_DecompressionBufferPlot.Draw();
    state->m_CreateBufferPlot.Draw();

    DebugPrintScreen(820, 680, state->m_TextColour, scale, "BufferUsage: Max sizes are:");
    if (decompression)
        DebugPrintScreen(820, 700, state->m_TextColour, scale, " stream/create: %.1f Mb  decomp: %.1f Mb",
                         f64(info.m_Reading.m_BufferSize) / MIB, f64(info.m_Unpacking.m_BufferSize) / MIB);
    else
        DebugPrintScreen(820, 700, state->m_TextColour, scale, " stream/create: %.1f Mb  decomp: - Mb",
                         f64(info.m_Reading.m_BufferSize) / MIB);

    state->m_StreamingRatePlot.AddValue(state->m_StreamingRate);
    if (decompression)
        state->m_UnpackingRatePlot.AddValue(state->m_UnpackingRate);
    state->m_CreatingRatePlot.AddValue(state->m_CreatingRate);
    state->m_StreamingRatePlot.Draw();
    if (decompression)
        state->m_UnpackingRatePlot.Draw();
    state->m_CreatingRatePlot.Draw();
    DebugPrintScreen(320, 680, state->m_TextColour, scale, "Speeds (mb/s): Max is 60 mb/s");

    const f64 update = info.m_LastUpdateMs;
    state->m_UpdatePeak = std::max(state->m_UpdatePeak, update);
    state->m_UpdateTimes.push_back(update);
    if (state->m_UpdateTimes.size() > UPDATE_WINDOW)
    {
        state->m_UpdateWindowMaximum = *std::max_element(state->m_UpdateTimes.begin(), state->m_UpdateTimes.end());
        state->m_UpdateTimes.clear();
    }
    DebugPrintScreen(30, 70, state->m_TextColour, scale, "Time spent in update: %.3f (%.3f) : %.3f ms", update,
                     state->m_UpdateWindowMaximum, state->m_UpdatePeak);
    // The streamer counts the updates that had work; that count stands in for the frames since the flip.
    DebugPrintScreen(30, 70 + line, state->m_TextColour, scale, "Frames since last flip: %u",
                     static_cast<u32>(info.m_BusyUpdates));

    state->m_StreamingRate = static_cast<f32>(info.m_Reading.m_MiBPerSecond);
    if (decompression)
        state->m_UnpackingRate = static_cast<f32>(info.m_Unpacking.m_MiBPerSecond);
    state->m_CreatingRate = static_cast<f32>(info.m_Creating.m_MiBPerSecond);
    state->m_StreamingTotalPeak = std::max(state->m_StreamingTotalPeak, state->m_StreamingRate);
    state->m_UnpackingTotalPeak = std::max(state->m_UnpackingTotalPeak, state->m_UnpackingRate);
    state->m_CreatingTotalPeak = std::max(state->m_CreatingTotalPeak, state->m_CreatingRate);

    i32 y = 70 + 2 * line;
    const CVector4f& rate_colour = state->m_RateTextColour;
    DebugPrintScreen(30, y, rate_colour, scale, "Streaming: %.3f  mb/s    Graph Peak: %.3f  mb/s  Total Peak: %.3f",
                     f64(state->m_StreamingRate), f64(state->m_StreamingRatePlot.m_Peak),
                     f64(state->m_StreamingTotalPeak));
    if (decompression)
    {
        y += line;
        DebugPrintScreen(30, y, rate_colour, scale,
                         "Unpacking: %.3f  mb/s    Graph Peak: %.3f  mb/s  Total Peak: %.3f",
                         f64(state->m_UnpackingRate), f64(state->m_UnpackingRatePlot.m_Peak),
                         f64(state->m_UnpackingTotalPeak));
    }
    y += line;
    DebugPrintScreen(30, y, rate_colour, scale, "Creating: %.3f  mb/s    Graph Peak: %.3f  mb/s  Total Peak: %.3f",
                     f64(state->m_CreatingRate), f64(state->m_CreatingRatePlot.m_Peak),
                     f64(state->m_CreatingTotalPeak));
    y += 2 * line;
    DebugPrintScreen(30, y, state->m_TextColour, scale, "Left to right order dictates the time line for a request");
    const i32 base = y + 2 * line;

    // The five groups: title line and the rows that follow it, each advancing on its own.
    struct SGroup
    {
        const char* m_Title;
        i32 m_TitleLine;
        CVector4f m_Colour;
        i32 m_RowY;
    };
    SGroup groups[5] = {
        {"Creating", 0, YELLOW, 0},
        {"Decompressing", 3, ORANGE, 0},
        {"Streaming", 6, GREEN, 0},
        {"Getting Info", 9, CYAN, 0},
        {"Pending", 13, WHITE, 0},
    };
    for (SGroup& group : groups)
    {
        DebugPrintScreen(30, base + group.m_TitleLine * line, group.m_Colour, scale, "%s", group.m_Title);
        group.m_RowY = base + (group.m_TitleLine + 1) * line;
    }
    // Group of each request state: 0 creating, 1 decompressing, 2 streaming, 3 getting info, 4 pending.
    static const u32 GROUP_OF_STATE[STREAM_REQUEST_STATE_COUNT] = {4, 3, 4, 2, 2, 1, 1, 0, 0, 0};
    for (const SDebugStreamRequest& request : snapshot.m_Requests)
    {
        const u32 debug_state = request.m_State;
        VD_ASSERT_TEXT(debug_state < STREAM_REQUEST_STATE_COUNT,
                       "state >= E_DSRS_PENDING && state < E_DSRS_NUM_STATES");
        if (debug_state >= STREAM_REQUEST_STATE_COUNT)
            continue;
        CVector4f colour = state->m_TextColour;
        if (debug_state == E_REQ_STATE_GETINFO || debug_state == E_REQ_STATE_DONE_READING ||
            debug_state == E_REQ_STATE_DONE_UNPACKING || debug_state == E_REQ_STATE_DONE_CREATING)
            colour = CVector4f(0.5f, 0.5f, 0.5f, 1.0f);
        else if (debug_state == E_REQ_STATE_FAILED)
            colour = CVector4f(1.0f, 0.5f, 1.0f, 1.0f);
        else if (request.m_Flag)
            colour = CVector4f(0.5f, 1.0f, 0.5f, 1.0f);
        SGroup& group = groups[GROUP_OF_STATE[debug_state]];
        DebugPrintScreen(40, group.m_RowY, colour, scale, "%s", request.m_Filename.c_str());
        group.m_RowY += line;
    }
}

// ---- Stream queue summary -------------------------------------------------------------------------

std::string FormatStreamQueueSummary(const std::vector<SDebugStreamRequest>& requests)
{
    constexpr i32 PRIORITY_COUNT = 7;
    i32 priorities[PRIORITY_COUNT] = {};
    i32 pending = 0, reading = 0, decompressing = 0, creating = 0;
    for (const SDebugStreamRequest& request : requests)
    {
        if (request.m_Priority >= 0 && request.m_Priority < PRIORITY_COUNT)
            ++priorities[request.m_Priority];
        switch (request.m_State)
        {
        case E_REQ_STATE_NEW: ++pending; break;
        case E_REQ_STATE_READING:
        case E_REQ_STATE_DONE_READING: ++reading; break;
        case E_REQ_STATE_UNPACKING:
        case E_REQ_STATE_DONE_UNPACKING: ++decompressing; break;
        case E_REQ_STATE_CREATING:
        case E_REQ_STATE_DONE_CREATING: ++creating; break;
        default: break;
        }
    }
    char text[1024];
    i32 length = snprintf(text, sizeof(text), "Stream queue: Prio ");
    auto append = [&](const char* format, auto... args) {
        if (length >= 0 && length < static_cast<i32>(sizeof(text)))
        {
            const i32 written = snprintf(text + length, sizeof(text) - length, format, args...);
            length = written < 0 ? length : std::min<i32>(length + written, sizeof(text) - 1);
        }
    };
    for (i32 count : priorities)
        append("%d ", count);
    append("\nPending %02d  ", pending);
    append("\nReading %02d  ", reading);
    append("\nDecompr %02d  ", decompressing);
    append("\nCreating %02d  ", creating);
    append("%s%s%s%s", pending ? "\n  Pending" : "\n !Pending", reading ? "  Reading" : " !Reading",
           decompressing ? "  Decompressing" : " !Decompressing", creating ? "  Creating" : " !Creating");
    return std::string(text);
}

void DrawStreamQueueSummary()
{
    if (!StreamerGetInstance())
        return;
    DrawStreamQueueSummaryFrom(CollectStreamRequests());
}

void DrawStreamQueueSummaryFrom(const std::vector<SDebugStreamRequest>& requests)
{
    DebugPrintScreen(220, 40, GREEN, 1.0f, "%s", FormatStreamQueueSummary(requests).c_str());
}
