// The on-screen frame profiler: every profiler scope closed on any thread becomes a timed event of
// its frame; a timeline of one frame (one row per thread), per-timer totals of one thread category and
// a history graph of one timer are drawn through the debug renderer.
#pragma once

#include <atomic>

#include "libs/corelibs/base/types.h"

struct SProfilerScopeInfo;
struct SProfilerEntry;

/// One open scope of a thread, and the record of a closed one handed to CFrameProfiler::AddEvent.
struct STimerBlock
{
    u64 m_Start;
    u64 m_End;
    const char* m_Name;
    u32 m_TimerID;
    i32 m_ContextID;
};

/// A thread's stack of open scopes: 24 recorded levels; deeper levels are counted only.
struct STimerBlockStack
{
    static constexpr u32 E_MAX_LEVELS = 24;
    STimerBlock m_Blocks[E_MAX_LEVELS];
    u32 m_Level;
};

/// Creates the profile library's context, installs the frame profiler's scope and thread callbacks and
/// names the calling thread "MainThread".
void FrameProfilerSetup();
/// Destroys the context made by FrameProfilerSetup.
void FrameProfilerShutdown();
/// The thread-named callback: records the name pointer for the context (the text is not copied).
void RegisterContextName(u32 context_id, const char* name);
/// The scope callbacks (also callable directly).
void FrameProfilerScopeBegin(u32 context_id, u64 time, const SProfilerScopeInfo* info, SProfilerEntry* entry);
void FrameProfilerScopeEnd(u32 context_id, u64 time, const SProfilerScopeInfo* info, SProfilerEntry* entry);
/// The calling thread's open-scope stack.
const STimerBlockStack& FrameProfilerGetThreadStack();

class CFrameProfiler
{
public:
    static constexpr u32 s_MaxContextID = 32;
    static constexpr u32 E_MAX_EVENTS_PER_FRAME = 32368;
    static constexpr u32 E_FRAME_BUFFERS = 5;
    static constexpr u32 E_FRAMES_SHOWN = 2;

    union UTime
    {
        u64 m_Ticks;
        f64 m_Seconds;
    };
    struct SEvent
    {
        UTime m_Start;
        UTime m_End;
        const char* m_Name;
        u32 m_TimerID;
        i32 m_ContextID;
        u32 m_ColorIndex;
    };
    struct SFrameBuffer
    {
        SEvent* m_Events;
        std::atomic<u32> m_Count;
        f64 m_StartTime;
    };
    struct STimerTotal
    {
        u32 m_Category;
        u32 m_TimerID;
        f64 m_Total;
        u32 m_Count;
        u32 m_ColorIndex;
        const char* m_Name;
    };
    struct SColor
    {
        f32 m_R, m_G, m_B, m_A;
    };

    /// Disabled and invisible; nothing is allocated until the first enable. One instance at a time.
    CFrameProfiler();
    ~CFrameProfiler();
    CFrameProfiler(const CFrameProfiler&) = delete;
    CFrameProfiler& operator=(const CFrameProfiler&) = delete;

    /// The live instance, or null.
    static CFrameProfiler* GetInstance() { return s_Instance; }

    /// Enabling allocates every table on first use.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Enabled; }
    void SetVisible(bool visible) { m_Visible = visible; }
    bool IsVisible() const { return m_Visible; }
    /// Names a context whose scopes belong to `frame` rather than the current frame.
    void SetDelayedContext(i32 context_id, u32 frame);

    /// Records one closed scope in its frame (lock-free); dropped beyond the per-frame maximum.
    void AddEvent(const STimerBlock& block);
    /// Closes the current frame (ticks become seconds) and opens the next.
    void EndFrame();
    /// Gives newly named contexts their row labels and categories.
    void UpdateCategories();
    /// Draws the timeline, the totals and the history graph.
    void Render();
    /// Controller input: timer selection, category, sorting, show-all and list freezing.
    void HandleInput(f32 dt, bool previous_timer, bool next_timer, bool previous_category, bool next_category,
                     bool change_sorting, bool toggle_show_all, bool toggle_list_clearing);

    // Inspection.
    u32 GetFrameCounter() const { return m_FrameCounter; }
    const SFrameBuffer& GetFrameBuffer(u32 slot) const { return m_FrameBuffers[slot % E_FRAME_BUFFERS]; }
    const char* GetShortName(u32 context_id) const { return context_id < s_MaxContextID ? m_ShortNames[context_id] : nullptr; }
    i32 GetContextCategory(u32 context_id) const { return context_id < s_MaxContextID ? m_ContextToCategory[context_id] : -1; }
    const char* GetCategoryName(u32 category) const { return category < m_MaxCategories ? m_CategoryNames[category] : nullptr; }
    const SColor& GetColor(u32 index) const { return m_Colors[index % m_ColorVariations]; }
    const STimerTotal* GetTimerTotal(u32 timer_id) const { return timer_id < m_MaxEntryID && m_TimerTotals ? m_TimerTotals[timer_id] : nullptr; }
    const char* GetSelection() const { return m_Selection; }
    i32 GetCategoryCursor() const { return m_CategoryCursor; }
    i32 GetHistoryCursor() const { return m_HistoryCursor; }
    f32 GetHistory(u32 timer_id, i32 column) const { return m_History[timer_id * m_HistoryLength + u32(column)]; }
    void SetSortMode(u32 mode) { m_SortMode = mode; }
    u32 GetSortMode() const { return m_SortMode; }
    bool IsFrozen() const { return m_Frozen; }
    bool IsShowingAll() const { return m_ShowAll; }

    const u32 m_MaxEntryID = 2048;
    const u32 m_MaxCategories = 16;
    const u32 m_HistoryLength = 1024;
    const u32 m_ColorVariations = 256;

private:
    void Allocate();
    void RenderTimeLine();
    void RenderTotals();
    void RenderHistory();
    i32 ShownCategory() const;
    bool IsListed(const STimerTotal& total) const;

    static CFrameProfiler* s_Instance;

    bool m_Enabled = false;
    bool m_Visible = false;
    bool m_Allocated = false;
    char* m_CategoryNames[16] = {};
    char* m_ShortNames[s_MaxContextID] = {};
    i32 m_ContextToCategory[s_MaxContextID];
    i32 m_RowContexts[s_MaxContextID] = {};
    u32 m_RowCount = 0;
    std::atomic<u32> m_FrameCounter{0};
    i32 m_DelayedContext = -1;
    u32 m_DelayedFrame = 0;
    SFrameBuffer m_FrameBuffers[E_FRAME_BUFFERS] = {};
    f64 m_TicksPerSecond;

    // Layout in pixels of a 1280 x 720 reference screen.
    f32 m_TimeRange = 50.0f;
    f32 m_TimeOffset = 0.0f;
    f32 m_LeftMargin = 70.0f;
    f32 m_Top = 60.0f;
    f32 m_RowHeight = 16.0f;
    f32 m_RowGap = 6.0f;
    f32 m_TimelineWidth = 1280.0f - 2.5f * 70.0f;
    f32 m_ListBottom = 576.0f;
    f32 m_ScreenHeight = 720.0f;
    f32 m_ScreenWidth = 1280.0f;
    f32 m_GraphHeight = 144.0f;

    u32 m_SortMode = 0;
    const char* m_Selection = "NONE";
    i32 m_CategoryCursor = 1;
    bool m_ShowAll = false;
    f32 m_KeyRepeatTimer = 0.0f;
    bool m_Frozen = false;
    STimerTotal** m_TimerTotals = nullptr;
    STimerTotal** m_TotalList = nullptr;
    u32 m_TotalCount = 0;
    f32* m_History = nullptr;
    i32 m_HistoryCursor = 0;
    SColor* m_Colors = nullptr;
};
