// Profiler utilities: the budget file, the budget check with its violations log, the over-limit
// overlay, the trace command and its file names.
#include <gtest/gtest.h>

#include <ctime>

#include "components/appsystem/clock.h"
#include "components/devtools/frameprofiler.h"
#include "game/debugtools/profilerutil.h"
#include "game/debugtools/tests/debugtoolstestsupport.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr u32 MAIN_CONTEXT = 7;

/// The profile library's record, made once for the whole test program (it can be made only once).
void UseProfiler()
{
    static const bool s_Made = [] {
        FrameProfilerSetup();
        return true;
    }();
    (void)s_Made;
}

/// A scratch folder with a budget file and a util reading it; violations go to the folder.
class ProfilerUtilTest : public ::testing::Test
{
protected:
    void Make(const std::string& budget_text)
    {
        m_Util.reset();
        m_Folder.Write("settings/budgetscopes.txt", budget_text);
        SProfilerUtilParams params;
        params.m_ViolationsPath = m_Folder.Join("budget_violations.json");
        m_Util = std::make_unique<CProfilerUtil>(params);
        RegisterContextName(MAIN_CONTEXT, "MainThread");
        if (CFrameProfiler* profiler = m_Util->GetFrameProfiler())
            profiler->UpdateCategories();
    }
    /// Records an event of `ms` milliseconds named `scope` on the main context in the open frame.
    void AddTime(const char* scope, f32 ms)
    {
        STimerBlock block{1000, 1000 + u64(ms * f32(TimerGetFrequency() / 1000)), scope, 0, i32(MAIN_CONTEXT)};
        m_Util->GetFrameProfiler()->AddEvent(block);
    }
    std::string Violations() { return m_Folder.Read("budget_violations.json"); }

    CScratchFolder m_Folder;
    CTestConsole m_Console;
    std::unique_ptr<CProfilerUtil> m_Util;
};

// ---- Budget file ----

TEST_F(ProfilerUtilTest, BudgetLinesAreReadWithDefaultsAndSharedContexts)
{
    CDebugToolsLog log;
    Make("MainThread Update 2.5\n"
         "x\n"
         "\n"
         "MainThread Render\r\n"
         "Loneword\n"
         "Worker Jobs 0.25\n");
    struct SCase
    {
        const char* m_Context;
        const char* m_Scope;
        f32 m_Budget;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"MainThread", "Update", 2.5f, "three fields"},
        {"MainThread", "Render", 1.0f, "two fields get 1 ms; the carriage return is not part of the name"},
        {"Worker", "Jobs", 0.25f, "a line of one word and a line of one character are passed over"},
    };
    ASSERT_EQ(m_Util->GetBudgetCount(), u32(ARRAY_LENGTH(cases)));
    for (u32 i = 0; i < ARRAY_LENGTH(cases); ++i)
    {
        SCOPED_TRACE(cases[i].m_pWhy);
        const SBudgetEntry& entry = m_Util->GetBudget(i);
        EXPECT_STREQ(entry.m_Context, cases[i].m_Context);
        EXPECT_STREQ(entry.m_Scope, cases[i].m_Scope);
        EXPECT_FLOAT_EQ(entry.m_Budget, cases[i].m_Budget);
    }
    EXPECT_EQ(m_Util->GetBudget(0).m_Context, m_Util->GetBudget(1).m_Context) << "one interned context";
    EXPECT_EQ(m_Util->GetContextCount(), 2u);
    EXPECT_TRUE(m_Util->HasViolationsFile());
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("line 5 names no scope"));
#endif
}

TEST_F(ProfilerUtilTest, OversizedBudgetFilesStopAtCapacityWithoutOverflow)
{
    CDebugToolsLog log;
    std::string text;
    for (i32 i = 0; i < 70; ++i)
        text += "Ctx Scope" + std::to_string(i) + " 1\n";
    text += std::string(300, 'c') + " scope 1\n";
    Make(text);
    EXPECT_EQ(m_Util->GetBudgetCount(), CProfilerUtil::MAX_BUDGET_ENTRIES);
    EXPECT_STREQ(m_Util->GetBudget(63).m_Scope, "Scope63");
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("more than 64 budget lines"));
#endif
}

TEST_F(ProfilerUtilTest, LongNamesAndTooManyContextsAreRefused)
{
    CDebugToolsLog log;
    std::string text = std::string(256, 'c') + " scope 1\nctx " + std::string(300, 's') + " 2\n";
    for (i32 i = 0; i < 64; ++i)
        text += "Ctx" + std::to_string(i) + " Scope 1\n";
    {
#if VD_ASSERTS_ENABLED
        CAssertRecorder recorder;
#endif
        Make(text);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("m_NofContextNames<m_MaxContextNames"));
#endif
    }
    EXPECT_EQ(m_Util->GetContextCount(), 63u) << "the 64th distinct context is refused";
    EXPECT_EQ(m_Util->GetBudgetCount(), 63u) << "and so are both lines with over-long names";
    EXPECT_STREQ(m_Util->GetBudget(0).m_Context, "Ctx0");
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("longer than 255"));
    EXPECT_TRUE(log.Saw("too many contexts"));
#endif
}

TEST(ProfilerUtilFile, AMissingBudgetFileGivesNoEntriesAndNoViolationsFile)
{
    CScratchFolder folder;
    SProfilerUtilParams params;
    params.m_ViolationsPath = folder.Join("budget_violations.json");
    CProfilerUtil util(params);
    EXPECT_EQ(util.GetBudgetCount(), 0u);
    EXPECT_FALSE(util.HasViolationsFile());
    util.Update();
    EXPECT_EQ(folder.Read("budget_violations.json"), "<missing>");
}

// ---- Budget check and violations ----

TEST_F(ProfilerUtilTest, ARunOverBudgetIsWrittenWhenItEnds)
{
    Make("MainThread Update 2\nMainThread Render 1\n");
    CScreenTextCapture screen;
    // Update n makes frame number n + 1: frames 10-12 are over budget, 13 within.
    for (u32 update = 1; update <= 12; ++update)
    {
        if (update >= 9 && update <= 11)
            AddTime("Update", update == 10 ? 4.5f : 3.0f);
        AddTime("Update", 0.5f);
        m_Util->Update();
    }
    EXPECT_EQ(m_Util->GetFrameNumber(), 13u);
    EXPECT_EQ(Violations(), "{\"start_frame\":10, \"end_frame\":12, \"context\":\"MainThread\", \"entry\":\"Update\", "
                            "\"worst_time:\":5.00, \"budget\":2.00}");
    EXPECT_EQ(m_Util->GetBudget(0).m_FirstFrame, 0u);
    EXPECT_EQ(m_Util->GetBudget(0).m_LastFrame, 12u);

    // A second run is appended after a comma and a line break.
    AddTime("Render", 1.5f);
    m_Util->Update();
    m_Util->Update();
    EXPECT_NE(Violations().find("2.00},\n{\"start_frame\":14, \"end_frame\":14, \"context\":\"MainThread\", "
                                "\"entry\":\"Render\""),
              std::string::npos)
        << Violations();
}

TEST_F(ProfilerUtilTest, TheListingShowsRecentOverrunsWithTheContextOnce)
{
    Make("MainThread Update 2\nMainThread Render 1\nOther Job 1\n");
    for (u32 update = 1; update <= 11; ++update)
    {
        if (update >= 9)
            AddTime("Update", 3.0f);
        m_Util->Update();
    }
    // Frame 12 was the last over budget: listed while the frame number is below 162.
    for (u32 frame = 13; frame <= 161; ++frame)
        m_Util->Update();
    {
        CScreenTextCapture screen;
        m_Util->Update(); // frame 162: no longer listed
        EXPECT_EQ(screen.Find("Update"), nullptr);
    }
    // Early frames list every entry, the context in red above consecutive entries of it.
    Make("MainThread Update 2\nMainThread Render 1\nOther Job 1\n");
    CScreenTextCapture screen;
    m_Util->Update();
    ASSERT_EQ(screen.m_Texts.size(), 5u);
    struct SCase
    {
        i32 m_Y;
        const char* m_Text;
        f32 m_Red;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {500, "MainThread", 1.0f, "context heading in red"},
        {516, "Update 0.00 ( 2)", 0.5f, "entry in grey"},
        {532, "Render 0.00 ( 1)", 0.5f, "same context: no second heading"},
        {548, "Other", 1.0f, "a new context gets its heading"},
        {564, "Job 0.00 ( 1)", 0.5f, "16 pixels per line"},
    };
    for (u32 i = 0; i < ARRAY_LENGTH(cases); ++i)
    {
        SCOPED_TRACE(cases[i].m_pWhy);
        EXPECT_EQ(screen.m_Texts[i].m_X, 820);
        EXPECT_EQ(screen.m_Texts[i].m_Y, cases[i].m_Y);
        EXPECT_EQ(screen.m_Texts[i].m_Text, cases[i].m_Text);
        EXPECT_FLOAT_EQ(screen.m_Texts[i].m_Colour[0], cases[i].m_Red);
    }
}

TEST_F(ProfilerUtilTest, APausedClockStopsTheCountButStillLists)
{
    Make("MainThread Update 2\n");
    Base::CClock clock;
    Base::CClock::Instance = &clock;
    clock.SetPaused(true);
    CScreenTextCapture screen;
    AddTime("Update", 9.0f);
    m_Util->Update();
    Base::CClock::Instance = nullptr;
    EXPECT_EQ(m_Util->GetFrameNumber(), 1u);
    EXPECT_EQ(m_Util->GetBudget(0).m_FirstFrame, 0u) << "nothing measured";
    EXPECT_NE(screen.Find("Update"), nullptr);
}

TEST_F(ProfilerUtilTest, TheFrameProfilerSwitchStopsTheCheck)
{
    Make("MainThread Update 2\n");
    ASSERT_NE(m_Console.FindCommand("debug_fprof"), nullptr);
    ASSERT_NE(m_Console.FindCommand("frame_profiler"), nullptr);
    m_Console.Run("debug_fprof");
    EXPECT_TRUE(m_Util->IsFrameProfilerOn());
    m_Util->Update();
    EXPECT_EQ(m_Util->GetFrameNumber(), 1u);
    m_Console.Run("frame_profiler");
    EXPECT_FALSE(m_Util->IsFrameProfilerOn());
    m_Util->Update();
    EXPECT_EQ(m_Util->GetFrameNumber(), 2u);
}

TEST(ProfilerUtilFormat, ViolationTextsAreEscapedForJson)
{
    struct SCase
    {
        const char* m_Context;
        const char* m_Scope;
        bool m_First;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"Main", "Up", true,
         "{\"start_frame\":3, \"end_frame\":4, \"context\":\"Main\", \"entry\":\"Up\", \"worst_time:\":1.25, "
         "\"budget\":1.00}",
         "the first object has nothing before it"},
        {"Main", "Up", false,
         ",\n{\"start_frame\":3, \"end_frame\":4, \"context\":\"Main\", \"entry\":\"Up\", \"worst_time:\":1.25, "
         "\"budget\":1.00}",
         "later objects follow a comma and a line break"},
        {"Ma\"in", "U\\p\x01", true,
         "{\"start_frame\":3, \"end_frame\":4, \"context\":\"Ma\\\"in\", \"entry\":\"U\\\\p\\u0001\", "
         "\"worst_time:\":1.25, \"budget\":1.00}",
         "quotes, back slashes and control characters cannot break the object"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char scope[32];
        std::snprintf(scope, sizeof(scope), "%s", c.m_Scope);
        SBudgetEntry entry{c.m_Context, scope, 1.0f, 1.25f, 3, 4};
        EXPECT_EQ(CProfilerUtil::FormatViolation(c.m_First, entry), c.m_Expected);
    }
}

// ---- Over-limit overlay ----

TEST(ProfilerUtilOverlay, OverLimitReportsTakeFreeSlotsAndAgeWhileShown)
{
    CScratchFolder folder;
    CProfilerUtil util;
    const f32 one_ms = f32(TimerGetFrequency() / 1000);
    auto report = [&](i32 index, f32 limit_ms, f32 elapsed_ms) {
        SProfilerScopeReport r = {};
        r.m_Index = index;
        r.m_LimitTicks = u32(limit_ms * one_ms);
        r.m_Name = "Scope";
        r.m_Ticks = u64(elapsed_ms * one_ms);
        util.OnScopeOverLimit(r);
    };
    report(4, 2.0f, 3.0f);
    report(4, 2.0f, 9.0f); // same scope: unchanged
    for (i32 i = 10; i < 30; ++i)
        report(i, 1.0f, 1.0f);
    SProfilerScopeReport huge = {};
    huge.m_Index = 99;
    huge.m_LimitTicks = 0xFFFFFFFFu;
    util.OnScopeOverLimit(huge);

    EXPECT_EQ(util.GetScopeViolationSlot(0).m_Index, 4);
    EXPECT_FLOAT_EQ(util.GetScopeViolationSlot(0).m_Elapsed, 3.0f);
    EXPECT_EQ(util.GetScopeViolationSlot(15).m_Index, 24) << "16 slots; later reports are dropped";

    util.m_ShowBudgetScopes = true;
    CScreenTextCapture screen;
    util.Update();
    ASSERT_EQ(screen.m_Texts.size(), 16u);
    EXPECT_EQ(screen.m_Texts[0].m_Text, "Scope, ( 3.00 ms ), 2.00 ms, 150 %");
    EXPECT_EQ(screen.m_Texts[0].m_X, 50);
    EXPECT_EQ(screen.m_Texts[0].m_Y, 130);
    EXPECT_EQ(screen.m_Texts[1].m_Y, 146);
    for (i32 frame = 0; frame < 99; ++frame)
        util.Update();
    EXPECT_EQ(util.GetScopeViolationSlot(0).m_Index, -1) << "freed after 100 shown frames";
}

// ---- Traces ----

TEST(ProfilerUtilTrace, TraceNamesFollowTheRequestOrTheCounterAndTime)
{
    struct tm time = {};
    time.tm_mon = 2;
    time.tm_mday = 3;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    struct SCase
    {
        const char* m_Requested;
        u32 m_Counter;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"", 0, "trace0_0303_140509.xml", "default name"},
        {"", 1, "trace1_0303_140509.xml", "a second trace in the same second differs by the counter"},
        {"mine", 7, "mine.xml", "a requested name gets .xml"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(CProfilerUtil::MakeTracePath(c.m_Requested, c.m_Counter, time), c.m_Expected);
    }
}

TEST(ProfilerUtilTrace, TheCommandRequestsATraceWithACutName)
{
    CTestConsole console;
    CProfilerUtil util;
    Base::IConsoleCommand* command = console.FindCommand("debug_DumpProfilerTrace");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetCommandType(), u32(Base::IConsoleCommand::CT_Command));
    std::string help;
    command->GetHelp(help);
    EXPECT_EQ(help, "Dumps a profiler trace to argument-file. If empty default.");
    EXPECT_EQ(console.Run("debug_DumpProfilerTrace", {std::string(400, 'n')}), "");
    EXPECT_TRUE(util.IsTraceRequested());
    EXPECT_EQ(util.GetTraceFrames(), 0xFFFFu);
}

TEST(ProfilerUtilTrace, SixteenFramesAreTracedAndWritten)
{
    UseProfiler();
    ASSERT_NE(ProfilerGet(), nullptr);
    CScratchFolder folder;
    CDebugToolsLog log;
    {
        CProfilerUtil util;
        util.RequestTrace(folder.Join("capture"));
        for (u32 frame = 0; frame < CProfilerUtil::TRACE_FRAMES; ++frame)
        {
            util.Update();
            EXPECT_TRUE(ProfilerIsTracing(ProfilerGet()));
        }
        util.Update();
        EXPECT_FALSE(ProfilerIsTracing(ProfilerGet()));
        EXPECT_NE(folder.Read("capture.xml").find("<callgraph"), std::string::npos);

        util.RequestTrace(folder.Join("no/such/folder/capture"));
        for (u32 frame = 0; frame <= CProfilerUtil::TRACE_FRAMES; ++frame)
            util.Update();
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("could not be saved!"));
#endif
}
} // namespace

#include "components/physics/physicssystem.h"
#include "components/console/console.h"
#include "components/console/debugcoordinates.h"
#include "game/debugtools/debugtoolsgame.h"

namespace
{
TEST(DebugToolsGame, TheToolsWaitForAConsoleAndGoBeforeIt)
{
    DebugToolsGameFrameStep();
    EXPECT_EQ(DebugToolsGetProfilerUtil(), nullptr) << "no console yet";
    {
        CTestConsole console;
        DebugToolsShowBudgetScopes() = true;
        DebugToolsGameFrameStep();
        ASSERT_NE(DebugToolsGetProfilerUtil(), nullptr);
        EXPECT_TRUE(DebugToolsGetProfilerUtil()->m_ShowBudgetScopes);
        for (const char* name : {"mem.dump", "mem.dump.menu", "setmode", "debug_PrintBudget", "debug_fprof",
                                 "debug_physics_draw", "debug_DrawInactiveCollisionAgents"})
            EXPECT_NE(console.FindCommand(name), nullptr) << name;
        std::string answer;
        console.FindCommand("debug_physics_drawtrigger")->Execute({"1"}, answer);
        EXPECT_TRUE(CPhysicsSystem::s_DebugDrawTriggers) << "the game states' physics toggles are registered";
        EXPECT_FALSE(CPhysicsSystem::s_DebugDraw);
        CPhysicsSystem::s_DebugDrawTriggers = false;
        DebugToolsGameShutdown();
        EXPECT_EQ(DebugToolsGetProfilerUtil(), nullptr);
        for (const char* name : {"mem.dump", "setmode", "debug_PrintBudget", "debug_DumpProfilerTrace",
                                 "debug_physics_draw"})
            EXPECT_EQ(console.FindCommand(name), nullptr) << name;
        DebugToolsShowBudgetScopes() = false;
    }
}
TEST(DebugToolsGame, TheGameConsoleGetsTheBugTrackerCommandsAndTheCoordinatesStartEmpty)
{
    {
        CConsole console;
        DebugToolsGameFrameStep();
        for (const char* name : {"bugsmine", "bugsshow", "bugsteleport", "bugshide"})
            EXPECT_NE(console.FindCommand(name), nullptr) << name;
        EXPECT_FALSE(DebugToolsGetCoordinates().m_Enabled) << "no coordinates file";
        EXPECT_TRUE(DebugToolsGetCoordinates().m_Entries.empty());
        DebugToolsGameShutdown();
    }
}
} // namespace

namespace
{
SProfilerScopeDesc s_OverDesc = {-1, 0, "OverScope", __FILE__, __LINE__, 0, nullptr};
SProfilerScopeDesc s_OneMsDesc = {-1, 0, "OneMsScope", __FILE__, __LINE__, 0, nullptr};
SProfilerScopeDesc s_WithinDesc = {-1, 0, "WithinScope", __FILE__, __LINE__, 0, nullptr};

TEST(ProfilerUtilOverlay, MainThreadBudgetsShowOverrunsAndWithAllTheRest)
{
    UseProfiler();
    ASSERT_NE(ProfilerGet(), nullptr);
    CScratchFolder folder;
    CProfilerUtil util;
    util.m_MainThreadBudgets = true;
    for (SProfilerScopeDesc* desc : {&s_OverDesc, &s_OneMsDesc, &s_WithinDesc})
        ProfilerRegisterScope(desc);
    ASSERT_GE(s_WithinDesc.m_Index, 0);
    const u64 ms = TimerGetFrequency() / 1000;
    auto measure = [&] {
        const u32 context = ProfilerGetThreadContext();
        ProfilerScopeAddTimeWithLimitForContext(context, s_OverDesc.m_Index, 3 * ms, 2.0f);
        ProfilerScopeAddTimeWithLimitForContext(context, s_OneMsDesc.m_Index, ms / 2, 1.0f);
        ProfilerScopeAddTimeWithLimitForContext(context, s_WithinDesc.m_Index, ms, 5.0f);
    };
    struct SCase
    {
        bool m_All;
        const char* m_Name;
        bool m_Shown;
        f32 m_Red;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, "OverScope", true, 1.0f, "over its limit: shown in red"},
        {false, "WithinScope", false, 0.0f, "within its limit and not all: not shown"},
        {false, "OneMsScope", false, 0.0f, "a one-millisecond limit within: not shown"},
        {true, "WithinScope", true, 0.0f, "with all: shown in green"},
        {true, "OneMsScope", false, 0.0f, "a one-millisecond limit within: not shown even with all"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        util.m_MainThreadBudgetsAll = c.m_All;
        measure();
        CScreenTextCapture screen;
        util.Update();
        const SScreenText* row = screen.Find(c.m_Name);
        ASSERT_EQ(row != nullptr, c.m_Shown);
        if (row)
        {
            EXPECT_FLOAT_EQ(row->m_Colour[0], c.m_Red);
        }
        if (c.m_All)
        {
            EXPECT_NE(screen.Find("TOTALS: "), nullptr);
        }
    }
    CScreenTextCapture screen;
    measure();
    util.Update();
    const SScreenText* over = screen.Find("( 3.00 ms )");
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->m_Text, "( 3.00 ms ), 2.00 ms, 150%");
}
} // namespace
