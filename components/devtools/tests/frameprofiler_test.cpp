// Frame profiler: recording while enabled or not, overflow of a frame, colours, thread categories and
// labels, and what the timeline, the status line and the history graph draw.
#include "components/devtools/frameprofiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "components/devtools/debugrecorder.h"
#include "libs/testsupport/logcapture.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

namespace
{
class FrameProfilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterContextName(1, "MainThread");
        m_Profiler.SetEnabled(true);
        m_Profiler.SetVisible(true);
        m_Profiler.UpdateCategories();
    }

    // Adds an event of the current frame lasting from start_ms to end_ms after the frame's start.
    void Add(const char* name, u32 timer, i32 context, f64 start_ms, f64 end_ms)
    {
        const f64 frequency = f64(TimerGetFrequency());
        const f64 base = m_Profiler.GetFrameBuffer(m_Profiler.GetFrameCounter()).m_StartTime * frequency;
        STimerBlock block = {u64(base + start_ms * frequency / 1000.0), u64(base + end_ms * frequency / 1000.0), name,
                             timer, context};
        m_Profiler.AddEvent(block);
    }
    // Closes the frame and the three after it, so that the timeline shows it.
    void ShowRecordedFrame()
    {
        for (int i = 0; i < 4; ++i)
            m_Profiler.EndFrame();
    }
    const SDebugPrimitive* FindText(const std::string& text) const
    {
        for (const SDebugPrimitive& primitive : m_Renderer.GetPrimitives())
            if (primitive.m_Kind == E_DEBUG_PRIMITIVE_TEXT_2D && primitive.m_Text == text)
                return &primitive;
        return nullptr;
    }

    CLogCapture m_Log;
    CDebugRecording m_Renderer; // installed as the debug renderer while the test runs
    CFrameProfiler m_Profiler;
};
} // namespace

TEST(FrameProfiler, DisabledProfilerOnlyCountsFramesAndKeepsLevelsBalanced)
{
    CFrameProfiler profiler;
    SProfilerScopeInfo info = {3, "Scope", __FILE__, __LINE__};
    FrameProfilerScopeBegin(0, 10, &info, nullptr);
    FrameProfilerScopeBegin(0, 11, &info, nullptr);
    EXPECT_EQ(FrameProfilerGetThreadStack().m_Level, 2u);
    FrameProfilerScopeEnd(0, 12, &info, nullptr);
    FrameProfilerScopeEnd(0, 13, &info, nullptr);
    EXPECT_EQ(FrameProfilerGetThreadStack().m_Level, 0u);
    profiler.EndFrame();
    profiler.EndFrame();
    EXPECT_EQ(profiler.GetFrameCounter(), 2u);
    EXPECT_EQ(profiler.GetFrameBuffer(0).m_Count.load(), 0u);
}

TEST(FrameProfiler, ScopesDeeperThanTwentyFourAreCountedNotRecorded)
{
    CFrameProfiler profiler;
    profiler.SetEnabled(true);
    SProfilerScopeInfo info = {5, "Deep", __FILE__, __LINE__};
    for (u64 i = 0; i < 30; ++i)
        FrameProfilerScopeBegin(0, i, &info, nullptr);
    EXPECT_EQ(FrameProfilerGetThreadStack().m_Level, 30u);
    for (u64 i = 0; i < 30; ++i)
        FrameProfilerScopeEnd(0, 100 + i, &info, nullptr);
    EXPECT_EQ(FrameProfilerGetThreadStack().m_Level, 0u);
    EXPECT_EQ(profiler.GetFrameBuffer(0).m_Count.load(), 24u);
    EXPECT_STREQ(profiler.GetFrameBuffer(0).m_Events[0].m_Name, "Deep");
    EXPECT_EQ(profiler.GetFrameBuffer(0).m_Events[0].m_TimerID, 5u);
}

TEST_F(FrameProfilerTest, OverfullFrameKeepsTheFirstEventsAndWarnsOnce)
{
    for (u32 i = 0; i < CFrameProfiler::E_MAX_EVENTS_PER_FRAME + 1; ++i)
        Add("Busy", 1, 1, 0.0, 0.001);
    m_Profiler.EndFrame();
    const CFrameProfiler::SFrameBuffer& closed = m_Profiler.GetFrameBuffer(m_Profiler.GetFrameCounter() - 1);
    // The last kept place was written and converted to seconds with the others.
    const CFrameProfiler::SEvent& last = closed.m_Events[CFrameProfiler::E_MAX_EVENTS_PER_FRAME - 1];
    EXPECT_NEAR(last.m_End.m_Seconds - last.m_Start.m_Seconds, 1e-6, 1e-7);
#if VD_LOG_ENABLED
    EXPECT_EQ(m_Log.Count("Too many events added last frame (32369 / 32368)"), 1u);
#endif
    m_Profiler.EndFrame();
#if VD_LOG_ENABLED
    EXPECT_EQ(m_Log.Count("Too many events added last frame"), 1u);
#endif
}

TEST_F(FrameProfilerTest, ColoursFollowTheNameAndAreNeverDark)
{
    Add("Same", 1, 1, 0.0, 1.0);
    Add("Same", 2, 1, 1.0, 2.0);
    const CFrameProfiler::SFrameBuffer& frame = m_Profiler.GetFrameBuffer(m_Profiler.GetFrameCounter());
    EXPECT_EQ(frame.m_Events[0].m_ColorIndex, frame.m_Events[1].m_ColorIndex);
    for (u32 i = 0; i < m_Profiler.m_ColorVariations; ++i)
    {
        const CFrameProfiler::SColor& c = m_Profiler.GetColor(i);
        EXPECT_GE(std::sqrt(c.m_R * c.m_R + c.m_G * c.m_G + c.m_B * c.m_B + c.m_A * c.m_A), 1.25f) << i;
    }
}

TEST_F(FrameProfilerTest, ThreadLabelsAndSharedCategories)
{
    RegisterContextName(2, "Worker3");
    RegisterContextName(3, "Worker3");
    RegisterContextName(4, "Io");
    m_Profiler.UpdateCategories();
    struct SCase
    {
        u32 m_Context;
        const char* m_Label;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, "Main", "MainThread gives its first four characters"},
        {2, "Wor3", "a final digit follows the first three characters"},
        {4, "Io", "short names stay whole"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(m_Profiler.GetShortName(c.m_Context), c.m_Label);
    }
    EXPECT_EQ(m_Profiler.GetContextCategory(2), m_Profiler.GetContextCategory(3));
    EXPECT_NE(m_Profiler.GetContextCategory(1), m_Profiler.GetContextCategory(2));
    EXPECT_STREQ(m_Profiler.GetCategoryName(u32(m_Profiler.GetContextCategory(1))), "MainThread");
}

TEST_F(FrameProfilerTest, TimelineDrawsTheBarOfTheOldestFrame)
{
    Add("Bar", 7, 1, 10.0, 20.0);
    ShowRecordedFrame();
    m_Profiler.Render();
    const f32 x0 = (10.0f / 50.0f * 1105.0f + 110.0f) / 1280.0f;
    const f32 x1 = (20.0f / 50.0f * 1105.0f + 110.0f) / 1280.0f;
    bool found = false;
    for (const SDebugPrimitive& p : m_Renderer.GetPrimitives())
        if (p.m_Kind == E_DEBUG_PRIMITIVE_RECT_2D && std::fabs(p.m_X0 - x0) < 1e-4f && std::fabs(p.m_X1 - x1) < 1e-4f)
        {
            found = true;
            EXPECT_NEAR(p.m_Y0, 60.0f / 720.0f, 1e-5f);
            EXPECT_NEAR(p.m_Y1, 76.0f / 720.0f, 1e-5f);
        }
    EXPECT_TRUE(found);
    ASSERT_NE(m_Profiler.GetTimerTotal(7), nullptr);
    EXPECT_NEAR(m_Profiler.GetTimerTotal(7)->m_Total, 0.010, 1e-6);
    EXPECT_NE(FindText("Main"), nullptr) << "row label";
    EXPECT_NE(FindText("MainThread:"), nullptr) << "category header";
}

TEST_F(FrameProfilerTest, UnknownSortModeShowsXInWhite)
{
    m_Profiler.SetSortMode(7);
    m_Profiler.Render();
    const SDebugPrimitive* status = FindText("Sort Mode: XXXXX");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->m_Colour0.m_R, 1.0f);
    EXPECT_EQ(status->m_Colour0.m_G, 1.0f);
    EXPECT_EQ(status->m_Colour0.m_B, 1.0f);
    m_Profiler.SetSortMode(1);
    m_Renderer.Clear();
    m_Profiler.Render();
    ASSERT_NE(FindText("Sort Mode: Time"), nullptr);
    EXPECT_EQ(FindText("Sort Mode: Time")->m_Colour0.m_G, 0.5f);
}

TEST_F(FrameProfilerTest, GraphShowsTheNewestSampleAtTheRightEdge)
{
    Add("Hunt", 9, 1, 0.0, 5.0);
    ShowRecordedFrame();
    m_Profiler.Render();
    m_Profiler.HandleInput(1.0f / 30.0f, false, true, false, false, false, false, false);
    EXPECT_STREQ(m_Profiler.GetSelection(), "Hunt");
    m_Renderer.Clear();
    m_Profiler.Render();
    const f32 right = 1274.0f / 1280.0f;
    const f32 top = (720.0f - 144.0f + 20.0f) / 720.0f;
    bool found = false;
    for (const SDebugPrimitive& p : m_Renderer.GetPrimitives())
        if (p.m_Kind == E_DEBUG_PRIMITIVE_LINE_2D && p.m_Colour0.m_G == 1.0f && p.m_Colour0.m_R == 0.0f &&
            std::fabs(p.m_X1 - right) < 1e-5f)
        {
            found = true;
            EXPECT_NEAR(p.m_Y1, top, 1e-4f) << "5 ms reaches the top line";
        }
    EXPECT_TRUE(found);
    EXPECT_NE(FindText("5.0ms"), nullptr);
}

TEST_F(FrameProfilerTest, FrozenListKeepsTotalsAndHistoryCursor)
{
    Add("Keep", 4, 1, 0.0, 2.0);
    ShowRecordedFrame();
    m_Profiler.Render();
    ASSERT_NE(m_Profiler.GetTimerTotal(4), nullptr);
    const i32 cursor = m_Profiler.GetHistoryCursor();
    m_Profiler.HandleInput(0.0f, false, false, false, false, false, false, true);
    EXPECT_TRUE(m_Profiler.IsFrozen());
    m_Profiler.EndFrame(); // the frame shown now holds nothing
    m_Profiler.Render();
    EXPECT_NEAR(m_Profiler.GetTimerTotal(4)->m_Total, 0.002, 1e-6);
    EXPECT_EQ(m_Profiler.GetTimerTotal(4)->m_Count, 1u);
    EXPECT_EQ(m_Profiler.GetHistoryCursor(), cursor);
}

TEST_F(FrameProfilerTest, InputMovesSelectionCategoryAndSorting)
{
    Add("Alpha", 1, 1, 0.0, 1.0);
    Add("Beta", 2, 1, 1.0, 2.0);
    Add("Tiny", 3, 1, 2.0, 2.00001);
    ShowRecordedFrame();
    m_Profiler.Render();
    m_Profiler.HandleInput(0.05f, false, true, false, false, false, false, false);
    EXPECT_STREQ(m_Profiler.GetSelection(), "Alpha");
    // The key repeat timer swallows the next press.
    m_Profiler.HandleInput(0.05f, false, true, false, false, false, false, false);
    EXPECT_STREQ(m_Profiler.GetSelection(), "Alpha");
    m_Profiler.HandleInput(0.06f, false, true, false, false, false, false, false);
    m_Profiler.HandleInput(0.05f, false, true, false, false, false, false, false);
    EXPECT_STREQ(m_Profiler.GetSelection(), "Beta");
    // Totals below 0.1 ms are not listed unless all are shown.
    m_Profiler.HandleInput(0.2f, false, true, false, false, false, false, false);
    m_Profiler.HandleInput(0.05f, false, true, false, false, false, false, false);
    EXPECT_STREQ(m_Profiler.GetSelection(), "Beta");

    m_Profiler.HandleInput(0.0f, false, false, true, false, false, false, false);
    EXPECT_EQ(m_Profiler.GetCategoryCursor(), 0);
    m_Profiler.HandleInput(0.0f, false, false, true, false, false, false, false);
    EXPECT_EQ(m_Profiler.GetCategoryCursor(), 0) << "clamped";

    m_Profiler.HandleInput(0.0f, false, false, false, false, true, false, false);
    EXPECT_EQ(m_Profiler.GetSortMode(), 1u);
    m_Profiler.HandleInput(0.0f, false, false, false, false, true, true, false);
    EXPECT_EQ(m_Profiler.GetSortMode(), 2u);
    EXPECT_TRUE(m_Profiler.IsShowingAll());
    m_Profiler.HandleInput(0.0f, false, false, false, false, true, false, false);
    EXPECT_EQ(m_Profiler.GetSortMode(), 0u);
}

// Builds without profiling have no profile scopes.
#if !VD_BUILD_FINAL
TEST(FrameProfilerSetup, ProfiledScopesReachTheProfilerWithTheMainThreadNamed)
{
    FrameProfilerSetup();
    CFrameProfiler profiler;
    profiler.SetEnabled(true);
    {
        VD_PROFILE_SCOPE("SetupScope");
    }
    const CFrameProfiler::SFrameBuffer& frame = profiler.GetFrameBuffer(0);
    ASSERT_EQ(frame.m_Count.load(), 1u);
    EXPECT_STREQ(frame.m_Events[0].m_Name, "SetupScope");
    profiler.UpdateCategories();
    const i32 context = frame.m_Events[0].m_ContextID;
    EXPECT_STREQ(profiler.GetShortName(u32(context)), "Main");
    FrameProfilerShutdown();
}
#endif
