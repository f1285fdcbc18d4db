// The frame profiler: per-thread scope stacks, lock-free event recording per frame, categories per
// thread name, and the drawing of timeline, totals and history.
#include "components/devtools/frameprofiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "components/devtools/debugdraw.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

CFrameProfiler* CFrameProfiler::s_Instance = nullptr;

// The range checks keep their usual text, written with these names and mixing signed and unsigned.
typedef u32 uint32;
typedef i32 int32;
#pragma GCC diagnostic ignored "-Wsign-compare"

namespace
{
// ---- Context names: the profile library names each profiled thread's context ----
struct SContextNames
{
    std::mutex m_Mutex;
    const char* m_Names[CFrameProfiler::s_MaxContextID] = {};
};
SContextNames& ContextNames()
{
    static SContextNames names;
    return names;
}

thread_local STimerBlockStack s_TimerBlockStack = {};

SProfilerContext s_SetupContext = {};
bool s_SetupDone = false;

constexpr f32 MS_PER_FRAME_60HZ = 16.666666f;

CVector4f ToDebug(const CFrameProfiler::SColor& c)
{
    return CVector4f(c.m_R, c.m_G, c.m_B, c.m_A);
}
const CVector4f WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const CVector4f GREEN(0.0f, 1.0f, 0.0f, 1.0f);
} // namespace

// ---- Set-up and callbacks ----

void RegisterContextName(u32 context_id, const char* name)
{
    VD_ASSERT_TEXT(context_id < (i32)CFrameProfiler::s_MaxContextID, "context_id < (int32)s_MaxContextID");
    if (context_id >= CFrameProfiler::s_MaxContextID)
        return;
    SContextNames& names = ContextNames();
    std::lock_guard<std::mutex> lock(names.m_Mutex);
    names.m_Names[context_id] = name;
}

void FrameProfilerScopeBegin(u32, u64 time, const SProfilerScopeInfo*, SProfilerEntry*)
{
    STimerBlockStack& stack = s_TimerBlockStack;
    const u32 level = stack.m_Level++;
    CFrameProfiler* profiler = CFrameProfiler::GetInstance();
    if (profiler && profiler->IsEnabled() && level < STimerBlockStack::E_MAX_LEVELS)
        stack.m_Blocks[level].m_Start = time;
}

void FrameProfilerScopeEnd(u32 context_id, u64 time, const SProfilerScopeInfo* info, SProfilerEntry* entry)
{
    STimerBlockStack& stack = s_TimerBlockStack;
    VD_ASSERT_TEXT(stack.m_Level != 0, "s_TimerBlockStack->m_Level != 0");
    if (stack.m_Level == 0)
        return;
    const u32 level = --stack.m_Level;
    CFrameProfiler* profiler = CFrameProfiler::GetInstance();
    if (!profiler || !profiler->IsEnabled() || level >= STimerBlockStack::E_MAX_LEVELS)
        return;
    STimerBlock& block = stack.m_Blocks[level];
    block.m_End = time;
    block.m_Name = entry && entry->m_Name ? entry->m_Name : (info ? info->m_Name : nullptr);
    block.m_TimerID = info ? u32(info->m_Index) : 0;
    block.m_ContextID = i32(context_id);
    profiler->AddEvent(block);
}

const STimerBlockStack& FrameProfilerGetThreadStack()
{
    return s_TimerBlockStack;
}

void FrameProfilerSetup()
{
    if (s_SetupDone)
        return;
    ProfilerContextLoad(&s_SetupContext);
    SProfilerInitParams params;
    ProfilerInitDefaultParams(&params);
    params.m_NumEntries = 2048;
    params.m_MaxEventsPerThread = 65535;
    SProfiler* profiler = ProfilerInit(params);
    if (profiler)
    {
        ProfilerSetScopeBeginCallback(profiler, &FrameProfilerScopeBegin);
        ProfilerSetScopeEndCallback(profiler, &FrameProfilerScopeEnd);
        ProfilerSetThreadNamedCallback(profiler, &RegisterContextName);
        ProfilerSetThreadName(profiler, "MainThread");
    }
    s_SetupDone = true;
}

void FrameProfilerShutdown()
{
    if (!s_SetupDone)
        return;
    ProfilerContextUnload(&s_SetupContext, 0, 0);
    s_SetupContext = SProfilerContext{};
    s_SetupDone = false;
}

// ---- The profiler ----

CFrameProfiler::CFrameProfiler() : m_TicksPerSecond(f64(TimerGetFrequency()))
{
    VD_ASSERT(s_Instance == 0);
    for (i32& category : m_ContextToCategory)
        category = -1;
    s_Instance = this;
}

CFrameProfiler::~CFrameProfiler()
{
    if (s_Instance == this)
        s_Instance = nullptr;
    for (char* name : m_CategoryNames)
        delete[] name;
    for (char* name : m_ShortNames)
        delete[] name;
    if (!m_Allocated)
        return;
    for (u32 i = 0; i < m_MaxEntryID; ++i)
        delete m_TimerTotals[i];
    delete[] m_TimerTotals;
    delete[] m_TotalList;
    for (SFrameBuffer& buffer : m_FrameBuffers)
        delete[] buffer.m_Events;
    delete[] m_History;
    delete[] m_Colors;
}

void CFrameProfiler::Allocate()
{
    for (SFrameBuffer& buffer : m_FrameBuffers)
    {
        buffer.m_Events = new SEvent[E_MAX_EVENTS_PER_FRAME];
        buffer.m_Count = 0;
        buffer.m_StartTime = 0.0;
    }
    m_TimerTotals = new STimerTotal*[m_MaxEntryID]();
    m_TotalList = new STimerTotal*[m_MaxEntryID]();
    m_History = new f32[m_MaxEntryID * m_HistoryLength]();
    m_Colors = new SColor[m_ColorVariations];
    u32 colors_added = 0;
    for (u32 g = 0; g < 8; ++g)
        for (u32 r = 0; r < 8; ++r)
            for (u32 b = 0; b < 4; ++b)
            {
                SColor color = {f32(r * 32) / 255.0f, f32(g * 32) / 255.0f, f32(b * 64) / 255.0f, 1.0f};
                const f32 length = std::sqrt(color.m_R * color.m_R + color.m_G * color.m_G + color.m_B * color.m_B +
                                             color.m_A * color.m_A);
                // No bar is drawn in a dark colour.
                if (length < 1.25f)
                    color = {1.0f - color.m_R, 1.0f - color.m_G, 1.0f - color.m_B, 2.0f - color.m_A};
                m_Colors[g * 32 + r * 4 + b] = color;
                ++colors_added;
            }
    VD_ASSERT(colors_added == m_ColorVariations);
    m_Allocated = true;
}

void CFrameProfiler::SetEnabled(bool enabled)
{
    if (enabled && !m_Allocated)
        Allocate();
    m_Enabled = enabled;
}

void CFrameProfiler::SetDelayedContext(i32 context_id, u32 frame)
{
    m_DelayedContext = context_id;
    m_DelayedFrame = frame;
}

void CFrameProfiler::AddEvent(const STimerBlock& block)
{
    if (!m_Enabled)
        return;
    VD_ASSERT_TEXT(block.m_Name != 0, "Block.m_Name != 0");
    if (!block.m_Name)
        return;
    VD_ASSERT_TEXT(strlen(block.m_Name) > 0, "strlen(Block.m_Name) > 0");
    if (!block.m_Name[0])
        return;
    SEvent event;
    event.m_Name = block.m_Name;
    event.m_TimerID = block.m_TimerID;
    event.m_ContextID = block.m_ContextID;
    event.m_ColorIndex = HashString(block.m_Name) % m_ColorVariations;
    event.m_Start.m_Ticks = block.m_Start;
    event.m_End.m_Ticks = block.m_End;
    u32 frame = m_FrameCounter;
    if (block.m_ContextID == m_DelayedContext && m_DelayedFrame != frame)
    {
        // That frame may already be closed: its times are converted at once.
        frame = m_DelayedFrame;
        event.m_Start.m_Seconds = f64(block.m_Start) / m_TicksPerSecond;
        event.m_End.m_Seconds = f64(block.m_End) / m_TicksPerSecond;
    }
    SFrameBuffer& buffer = m_FrameBuffers[frame % E_FRAME_BUFFERS];
    const u32 place = buffer.m_Count.fetch_add(1);
    if (place < E_MAX_EVENTS_PER_FRAME)
        buffer.m_Events[place] = event;
}

void CFrameProfiler::EndFrame()
{
    if (!m_Enabled)
    {
        ++m_FrameCounter;
        return;
    }
    SFrameBuffer& buffer = m_FrameBuffers[m_FrameCounter % E_FRAME_BUFFERS];
    u32 count = buffer.m_Count;
    if (count >= E_MAX_EVENTS_PER_FRAME)
    {
        if (m_Visible)
            VD_LOG_WARNING("FPROF", "Too many events added last frame (%u / %u)", count, E_MAX_EVENTS_PER_FRAME);
        count = E_MAX_EVENTS_PER_FRAME;
    }
    for (u32 i = 0; i < count; ++i)
    {
        SEvent& event = buffer.m_Events[i];
        event.m_Start.m_Seconds = f64(event.m_Start.m_Ticks) / m_TicksPerSecond;
        event.m_End.m_Seconds = f64(event.m_End.m_Ticks) / m_TicksPerSecond;
    }
    ++m_FrameCounter;
    SFrameBuffer& next = m_FrameBuffers[m_FrameCounter % E_FRAME_BUFFERS];
    next.m_Count = 0;
    next.m_StartTime = f64(TimerGetTicks()) / m_TicksPerSecond;
}

void CFrameProfiler::UpdateCategories()
{
    if (!m_Enabled)
        return;
    const char* names[s_MaxContextID];
    {
        SContextNames& table = ContextNames();
        std::lock_guard<std::mutex> lock(table.m_Mutex);
        std::memcpy(names, table.m_Names, sizeof(names));
    }
    for (u32 i = 0; i < s_MaxContextID; ++i)
    {
        if (!names[i] || m_ShortNames[i])
            continue;
        const char* name = names[i];
        const size_t length = std::strlen(name);
        char* short_name = new char[32]();
        if (length > 0 && name[length - 1] >= '0' && name[length - 1] <= '9')
        {
            const size_t head = std::min<size_t>(3, length - 1);
            std::memcpy(short_name, name, head);
            short_name[head] = name[length - 1];
        }
        else
            std::memcpy(short_name, name, std::min<size_t>(4, length));
        char* full_name = new char[32]();
        std::memcpy(full_name, name, std::min<size_t>(31, length));
        u32 id = 0;
        while (id < m_MaxCategories && m_CategoryNames[id] && std::strcmp(m_CategoryNames[id], full_name) != 0)
            ++id;
        VD_ASSERT(id < m_MaxCategories);
        if (id < m_MaxCategories)
        {
            m_ContextToCategory[i] = i32(id);
            if (m_CategoryNames[id])
                delete[] full_name;
            else
                m_CategoryNames[id] = full_name;
        }
        else
            delete[] full_name;
        m_ShortNames[i] = short_name;
    }
}

i32 CFrameProfiler::ShownCategory() const
{
    if (m_CategoryCursor < 0 || u32(m_CategoryCursor) >= s_MaxContextID)
        return -1;
    return m_ContextToCategory[m_CategoryCursor];
}

bool CFrameProfiler::IsListed(const STimerTotal& total) const
{
    return total.m_Total >= 1e-4 || m_ShowAll;
}

void CFrameProfiler::Render()
{
    if (!m_Enabled)
        return;
    static SProfilerScopeDesc s_RenderScope = {-1, 0, "render_FrameProfiler", __FILE__, __LINE__, 0, nullptr};
    if (s_RenderScope.m_Index < 0 && ProfilerGet())
        ProfilerRegisterScope(&s_RenderScope);
    const u64 render_start = TimerGetTicks();
    ProfilerScopeBegin(s_RenderScope.m_Index, render_start);

    const f32 sx = 1.0f / 1280.0f;
    const f32 sy = 1.0f / 720.0f;
    if (m_Visible)
    {
        VD_ASSERT(g_DebugRenderer != NULL);
    }
    if (m_Visible && g_DebugRenderer)
    {
        const f32 help_x = 1280.0f - 600.0f;
        g_DebugRenderer->DrawText("[D-PAD UP/DOWN] to select timer, [D-PAD LEFT/RIGHT] to select category",
                                  CVector2f(help_x * sx, 2.0f * sy), GREEN, 0.5f, 0);
        g_DebugRenderer->DrawText("[BACK] to close, [Y] to change sorting, [B] toggle list clearing",
                                  CVector2f(help_x * sx, 12.0f * sy), GREEN, 0.5f, 0);
        g_DebugRenderer->DrawText("[LEFT-STICK-BUTTON] + [X] simultaneously to toggle player control on/off",
                                  CVector2f(help_x * sx, 22.0f * sy), GREEN, 0.5f, 0);
        const char* mode_name = "XXXXX";
        CVector4f mode_colour = WHITE;
        switch (m_SortMode)
        {
        case 0: mode_name = "Name"; mode_colour = GREEN; break;
        case 1: mode_name = "Time"; mode_colour = CVector4f(1.0f, 0.5f, 0.0f, 1.0f); break;
        case 2: mode_name = "Block ID"; mode_colour = CVector4f(1.0f, 0.0f, 0.0f, 1.0f); break;
        default: break;
        }
        g_DebugRenderer->DrawScreenText(CVector2f(12.0f * sx, 12.0f * sy), mode_colour, 0, 0.75f, "Sort Mode: %s",
                                        mode_name);
        g_DebugRenderer->DrawScreenText(CVector2f(12.0f * sx, 27.0f * sy), WHITE, 0, 0.75f, "Current Selection: %s",
                                        m_Selection);

        const u32 lines = u32(std::ceil(m_TimeRange / MS_PER_FRAME_60HZ));
        const CVector4f grey(0.65f, 0.65f, 0.65f, 1.0f);
        for (u32 k = 1; lines >= 2 && k < lines; ++k)
        {
            const f32 x = f32(k) * MS_PER_FRAME_60HZ / m_TimeRange * m_TimelineWidth + m_LeftMargin + 40.0f;
            const f32 y0 = m_Top - m_RowGap;
            const f32 y1 = (m_RowHeight + m_RowGap) * f32(m_RowCount) + m_Top;
            g_DebugRenderer->DrawLine2D(CVector2f(x * sx, y0 * sy - 0.005f), CVector2f(x * sx, y1 * sy + 0.005f), grey,
                                        grey);
        }
    }
    if (!m_Frozen)
    {
        for (u32 i = 0; i < m_TotalCount; ++i)
        {
            m_TotalList[i]->m_Total = 0.0;
            m_TotalList[i]->m_Count = 0;
        }
    }
    RenderTimeLine();
    if (m_Visible)
    {
        RenderTotals();
        RenderHistory();
    }
    const u64 render_end = TimerGetTicks();
    ProfilerScopeAddTimeWithLimit(s_RenderScope.m_Index, render_end - render_start, 16.6f);
    ProfilerScopeEnd(s_RenderScope.m_Index, render_end);
}

void CFrameProfiler::RenderTimeLine()
{
    VD_PROFILE_SCOPE("FrameProfiler_RenderTimeLine");
    const f32 sx = 1.0f / 1280.0f;
    const f32 sy = 1.0f / 720.0f;
    std::sort(m_RowContexts, m_RowContexts + m_RowCount);
    const bool draw = m_Visible && g_DebugRenderer;
    f64 origin = 0.0;
    f64 lag = 0.0;
    for (u32 i = 0; i + 1 < E_FRAMES_SHOWN; ++i)
    {
        const u32 slot = (m_FrameCounter - E_FRAME_BUFFERS + 1 + i) % E_FRAME_BUFFERS;
        const SFrameBuffer& buffer = m_FrameBuffers[slot];
        if (i == 0)
        {
            origin = f64(m_TimeOffset) + buffer.m_StartTime * 1000.0;
            lag = (m_FrameBuffers[(slot + 2) % E_FRAME_BUFFERS].m_StartTime - buffer.m_StartTime) * 1000.0;
        }
        const u32 count = std::min<u32>(buffer.m_Count, E_MAX_EVENTS_PER_FRAME);
        for (u32 e = 0; e < count; ++e)
        {
            const SEvent& event = buffer.m_Events[e];
            f64 s = event.m_Start.m_Seconds * 1000.0 - origin;
            f64 t = event.m_End.m_Seconds * 1000.0 - origin;
            if (s > 2.0 * m_TimeRange || t > 2.0 * m_TimeRange)
                continue;
            if (event.m_ContextID == m_DelayedContext)
            {
                s -= lag;
                t -= lag;
            }
            s = std::max(s, 0.0);
            t = std::max(t, 0.0);
            u32 row = 0;
            while (row < m_RowCount && m_RowContexts[row] != event.m_ContextID)
                ++row;
            if (row == m_RowCount && m_RowCount < s_MaxContextID)
                m_RowContexts[m_RowCount++] = event.m_ContextID;
            if (draw)
            {
                const f32 x0 = f32(s / m_TimeRange) * m_TimelineWidth + m_LeftMargin + 40.0f;
                const f32 x1 = f32(t / m_TimeRange) * m_TimelineWidth + m_LeftMargin + 40.0f;
                const f32 y0 = (m_RowHeight + m_RowGap) * f32(row) + m_Top;
                const f32 y1 = y0 + m_RowHeight;
                if (std::strcmp(event.m_Name, m_Selection) == 0)
                    g_DebugRenderer->DrawFilledRect2D(CVector2f(x0 * sx, (y0 - 4.0f) * sy),
                                                      CVector2f(x1 * sx, (y1 + 4.0f) * sy), WHITE);
                if (event.m_End.m_Seconds - event.m_Start.m_Seconds > 1e-4)
                    g_DebugRenderer->DrawFilledRect2D(CVector2f(x0 * sx, y0 * sy), CVector2f(x1 * sx, y1 * sy),
                                                      ToDebug(m_Colors[event.m_ColorIndex % m_ColorVariations]));
            }
            if (i == 0 && !m_Frozen)
            {
                VD_ASSERT_TEXT((uint32)event.m_TimerID < m_MaxEntryID, "(uint32)entry_id < m_MaxEntryID");
                VD_ASSERT(event.m_ContextID < (int32)s_MaxContextID);
                if (event.m_TimerID >= m_MaxEntryID || event.m_ContextID < 0 || u32(event.m_ContextID) >= s_MaxContextID)
                    continue;
                STimerTotal*& total = m_TimerTotals[event.m_TimerID];
                if (!total)
                {
                    total = new STimerTotal();
                    m_TotalList[m_TotalCount++] = total;
                }
                total->m_Category = u32(m_ContextToCategory[event.m_ContextID]);
                total->m_TimerID = event.m_TimerID;
                total->m_ColorIndex = event.m_ColorIndex;
                total->m_Name = event.m_Name;
                total->m_Total += event.m_End.m_Seconds - event.m_Start.m_Seconds;
                total->m_Count += 1;
            }
        }
    }
}

void CFrameProfiler::RenderTotals()
{
    VD_PROFILE_SCOPE("CFrameProfiler_RenderTotals");
    if (!g_DebugRenderer)
        return;
    const f32 sx = 1.0f / 1280.0f;
    const f32 sy = 1.0f / 720.0f;
    for (u32 row = 0; row < m_RowCount; ++row)
    {
        const i32 index_id = m_RowContexts[row];
        VD_ASSERT(index_id < (int32)s_MaxContextID);
        const char* label = index_id >= 0 && u32(index_id) < s_MaxContextID && m_ShortNames[index_id]
                                ? m_ShortNames[index_id]
                                : "Unknown";
        g_DebugRenderer->DrawText(label,
                                  CVector2f(std::floor(m_LeftMargin - 10.0f) * sx,
                                            std::floor((m_RowHeight + m_RowGap) * f32(row) + m_Top) * sy),
                                  WHITE, 0.75f, 0);
    }
    const u32 mode = m_SortMode;
    std::stable_sort(m_TotalList, m_TotalList + m_TotalCount, [mode](const STimerTotal* a, const STimerTotal* b) {
        if (a->m_Category != b->m_Category)
            return a->m_Category < b->m_Category;
        if (mode == 0)
            return std::strcmp(a->m_Name, b->m_Name) < 0;
        if (mode == 1)
            return a->m_Total != b->m_Total ? a->m_Total > b->m_Total : a->m_TimerID < b->m_TimerID;
        return a->m_TimerID < b->m_TimerID;
    });

    const i32 shown = ShownCategory();
    const f32 header_y = f32(i32((m_RowHeight + m_RowGap) * f32(m_RowCount) + m_Top));
    if (shown >= 0 && u32(shown) < m_MaxCategories)
        g_DebugRenderer->DrawScreenText(CVector2f(f32(i32(m_LeftMargin)) * sx, header_y * sy), WHITE, 0, 0.75f, "%s:",
                                        m_CategoryNames[shown] ? m_CategoryNames[shown] : "UNNAMED CATEGORY");
    else
        g_DebugRenderer->DrawText("-----", CVector2f(f32(i32(m_LeftMargin)) * sx, header_y * sy), WHITE, 0.75f, 0);

    const f32 y0 = header_y + 17.0f;
    f32 x = m_LeftMargin;
    if (m_ShowAll)
    {
        const i32 per_column = 1 + i32((m_ListBottom - y0) / 12.0f);
        i32 position = -1;
        for (u32 i = 0; i < m_TotalCount; ++i)
            if (std::strcmp(m_TotalList[i]->m_Name, m_Selection) == 0)
            {
                position = i32(i);
                break;
            }
        const i32 v = position < 0 ? 0 : position / per_column;
        const i32 columns = i32(m_TimelineWidth / 350.0f);
        if (columns > 0 && v >= columns)
            x += f32(v % columns - v) * 350.0f;
    }
    f32 y = y0;
    for (u32 i = 0; i < m_TotalCount; ++i)
    {
        const STimerTotal& total = *m_TotalList[i];
        if (i32(total.m_Category) != shown || !IsListed(total))
            continue;
        if (y > m_ListBottom)
        {
            x += 350.0f;
            y = y0;
        }
        char text[128];
        if (total.m_Count >= 2)
            std::snprintf(text, sizeof(text), "%-30.30s%02.2f %ux", total.m_Name, total.m_Total * 1000.0, total.m_Count);
        else
            std::snprintf(text, sizeof(text), "%-30.30s%02.2f", total.m_Name, total.m_Total * 1000.0);
        CVector4f colour = total.m_Count == 0 ? CVector4f(0.25f, 0.25f, 0.25f, 1.0f)
                                                 : ToDebug(m_Colors[total.m_ColorIndex % m_ColorVariations]);
        if (std::strcmp(total.m_Name, m_Selection) == 0)
        {
            g_DebugRenderer->DrawText("->", CVector2f((x - 16.0f) * sx, (y + 8.0f) * sy), WHITE, 0.55f, 0);
            g_DebugRenderer->DrawText(text, CVector2f(x * sx, (y + 8.0f) * sy), WHITE, 0.55f, 0);
            y += 16.0f;
        }
        else
            g_DebugRenderer->DrawText(text, CVector2f(x * sx, y * sy), colour, 0.55f, 0);
        y += 12.0f;
    }
}

void CFrameProfiler::RenderHistory()
{
    if (!m_Frozen)
    {
        m_HistoryCursor = (m_HistoryCursor + 1) % i32(m_HistoryLength);
        for (u32 i = 0; i < m_TotalCount; ++i)
        {
            const u32 id = m_TotalList[i]->m_TimerID;
            VD_ASSERT_TEXT(id * m_HistoryLength + m_HistoryCursor < m_MaxEntryID * m_HistoryLength, "i*m_HistoryLength + m_HistoryCursor < (int)m_MaxEntryID*m_HistoryLength");
            m_History[id * m_HistoryLength + u32(m_HistoryCursor)] = f32(m_TotalList[i]->m_Total);
        }
    }
    const i32 shown = ShownCategory();
    const STimerTotal* graph = nullptr;
    for (u32 id = 0; id < m_MaxEntryID && !graph; ++id)
    {
        const STimerTotal* total = m_TimerTotals[id];
        if (total && std::strcmp(total->m_Name, m_Selection) == 0 && i32(total->m_Category) == shown)
            graph = total;
    }
    if (!graph)
        return;
    VD_ASSERT(g_DebugRenderer != NULL);
    if (!g_DebugRenderer)
        return;
    const f32 sx = 1.0f / 1280.0f;
    const f32 sy = 1.0f / 720.0f;
    const f32 right = m_ScreenWidth - 6.0f;
    const f32 bottom = m_ScreenHeight - 6.0f;
    const f32 top = m_ScreenHeight - m_GraphHeight + 20.0f;
    const CVector4f grey(0.7f, 0.7f, 0.7f, 1.0f);
    for (u32 j = 0; j <= 4; ++j)
    {
        const f32 y = bottom + f32(j) * (top - bottom) / 4.0f;
        g_DebugRenderer->DrawLine2D(CVector2f(5.0f * sx, y * sy), CVector2f(right * sx, y * sy), grey, grey);
    }
    g_DebugRenderer->DrawScreenText(CVector2f((right - 60.0f) * sx, top * sy), grey, 0, 0.75f, "%2.1fms", 5.0);
    const f32 step = (right - 5.0f) / f32(m_HistoryLength);
    const f32* row = m_History + graph->m_TimerID * m_HistoryLength;
    const i32 length = i32(m_HistoryLength);
    for (i32 k = 0; k + 1 < length; ++k)
    {
        const i32 frame = ((m_HistoryCursor - k) % length + length) % length;
        const i32 prev_frame = ((m_HistoryCursor - k - 1) % length + length) % length;
        VD_ASSERT(frame >= 0 && frame < m_HistoryLength);
        VD_ASSERT(prev_frame >= 0 && prev_frame < m_HistoryLength);
        const f32 y_new = bottom + (top - bottom) * 0.2f * row[frame] * 1000.0f;
        const f32 y_old = bottom + (top - bottom) * 0.2f * row[prev_frame] * 1000.0f;
        g_DebugRenderer->DrawLine2D(CVector2f((right - f32(k + 1) * step) * sx, y_old * sy),
                                    CVector2f((right - f32(k) * step) * sx, y_new * sy), GREEN, GREEN);
    }
}

void CFrameProfiler::HandleInput(f32 dt, bool previous_timer, bool next_timer, bool previous_category,
                                 bool next_category, bool change_sorting, bool toggle_show_all,
                                 bool toggle_list_clearing)
{
    if ((previous_timer || next_timer) && m_TotalCount > 0)
    {
        if (m_KeyRepeatTimer > 0.0f)
        {
            m_KeyRepeatTimer -= dt < 1e-4f ? 1.0f / 30.0f : dt;
            return;
        }
        m_KeyRepeatTimer = 0.1f;
        i32 m = -1;
        for (u32 i = 0; i < m_TotalCount; ++i)
            if (std::strcmp(m_TotalList[i]->m_Name, m_Selection) == 0)
            {
                m = i32(i);
                break;
            }
        const i32 shown = ShownCategory();
        const STimerTotal* found = nullptr;
        if (next_timer)
        {
            for (i32 i = m + 1; i < i32(m_TotalCount) && !found; ++i)
                if (i32(m_TotalList[i]->m_Category) == shown && IsListed(*m_TotalList[i]))
                    found = m_TotalList[i];
        }
        else if (m >= 1)
        {
            for (i32 i = m - 1; i >= 0 && !found; --i)
                if (i32(m_TotalList[i]->m_Category) == shown && IsListed(*m_TotalList[i]))
                    found = m_TotalList[i];
        }
        if (found)
            m_Selection = found->m_Name;
    }
    if ((previous_category || next_category) && m_MaxCategories != 0)
    {
        if (previous_category)
            --m_CategoryCursor;
        if (next_category)
            ++m_CategoryCursor;
        m_CategoryCursor = std::clamp(m_CategoryCursor, 0, i32(m_MaxCategories) - 1);
        m_Selection = "NONE";
        const i32 shown = ShownCategory();
        if (shown >= 0 && u32(shown) < m_MaxCategories)
        {
            for (u32 i = 0; i < m_TotalCount; ++i)
                if (i32(m_TotalList[i]->m_Category) == shown)
                {
                    m_Selection = m_TotalList[i]->m_Name;
                    break;
                }
        }
    }
    if (change_sorting)
        m_SortMode = m_SortMode == 0 ? 1 : (m_SortMode == 1 ? 2 : 0);
    if (toggle_show_all)
        m_ShowAll = !m_ShowAll;
    if (toggle_list_clearing)
        m_Frozen = !m_Frozen;
}
