// Profiler tests: scopes and their depth, tracing events, limits and the limit hook, thread slots and
// re-initialisation, the 33rd thread, queries by name and the XML call graph.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Descriptors are static records that the profiler keeps a list of: tests take fresh ones from a
// process-long pool instead of the stack.
SProfilerScopeDesc* MakeDesc(const char* name)
{
    static SProfilerScopeDesc s_Pool[256];
    static u32 s_Used = 0;
    SProfilerScopeDesc* desc = &s_Pool[s_Used++ % 256];
    *desc = SProfilerScopeDesc{-1, 0, name, "game/world.cpp", 10, 0, nullptr};
    return desc;
}

// One initialised profiler per test; the record itself lives for the whole process.
class CProfilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SProfilerInitParams params;
        ProfilerInitDefaultParams(&params);
        params.m_NumEntries = 4;
        params.m_MaxEventsPerThread = 6;
        m_Profiler = ProfilerInit(params);
        ASSERT_NE(m_Profiler, nullptr);
        ProfilerSetThreadName(m_Profiler, "MainThread");
    }
    void TearDown() override
    {
        ProfilerSetLimitHook(m_Profiler, nullptr, nullptr);
        ProfilerDeinit(m_Profiler);
    }

    i32 Register(SProfilerScopeDesc* desc)
    {
        ProfilerRegisterScope(desc);
        return desc->m_Index;
    }

    SProfilerThreadSlot* MySlot() { return ProfilerGetThreadSlot(ProfilerGetThreadContext()); }

    std::string Xml()
    {
        FILE* file = tmpfile();
        ProfilerWriteXml(m_Profiler, file);
        std::string text(size_t(ftell(file)), '\0');
        rewind(file);
        size_t read = fread(text.data(), 1, text.size(), file);
        text.resize(read);
        fclose(file);
        return text;
    }

    SProfiler* m_Profiler = nullptr;
};

struct SLimitCalls
{
    u32 m_Calls = 0;
    SProfilerScopeReport m_Last = {};
};

void CountLimit(void* user_data, const SProfilerScopeReport* report)
{
    SLimitCalls* calls = static_cast<SLimitCalls*>(user_data);
    ++calls->m_Calls;
    calls->m_Last = *report;
}
} // namespace

// ---- Scopes and depth ----

TEST_F(CProfilerTest, EndWithoutBeginKeepsDepthZeroAndRecordsNothing)
{
    SProfilerScopeDesc& desc = *MakeDesc("Update");
    i32 index = Register(&desc);
    ASSERT_EQ(index, 0);
    ProfilerStartTracing(m_Profiler);
    ProfilerScopeEnd(index, 5);
    ASSERT_NE(MySlot(), nullptr);
    EXPECT_EQ(MySlot()->m_Depth, 0u);
    EXPECT_EQ(MySlot()->m_NumEvents, 0u);

    ProfilerScopeBegin(index, 10);
    ProfilerScopeBegin(index, 11);
    EXPECT_EQ(MySlot()->m_Depth, 2u);
    ProfilerScopeEnd(index, 12);
    ProfilerScopeEnd(index, 13);
    ProfilerScopeEnd(index, 14);
    EXPECT_EQ(MySlot()->m_Depth, 0u);
    ASSERT_EQ(MySlot()->m_NumEvents, 4u);
    EXPECT_EQ(MySlot()->m_Events[0].m_Index, PROFILER_EVENT_ENTER | 0u);
    EXPECT_EQ(MySlot()->m_Events[3].m_Index, 0u);
    EXPECT_EQ(MySlot()->m_Events[3].m_Time, 13u);
    ProfilerStopTracing(m_Profiler);
}

TEST_F(CProfilerTest, UnregisteredOrUnknownIndicesDoNothing)
{
    SProfilerScopeDesc& desc = *MakeDesc("Update");
    Register(&desc);
    ProfilerStartTracing(m_Profiler);
    for (i32 index : {-1, 1, 1000})
    {
        SCOPED_TRACE(index);
        ProfilerScopeBegin(index, 1);
        ProfilerScopeAddTime(index, 5);
        EXPECT_EQ(MySlot()->m_Depth, 0u);
        EXPECT_EQ(MySlot()->m_NumEvents, 0u);
    }
    ProfilerStopTracing(m_Profiler);
}

TEST_F(CProfilerTest, EventsBeyondTheMaximumAreDropped)
{
    SProfilerScopeDesc& desc = *MakeDesc("Busy");
    i32 index = Register(&desc);
    ProfilerStartTracing(m_Profiler);
    for (u64 i = 0; i < 5; ++i)
    {
        ProfilerScopeBegin(index, i);
        ProfilerScopeEnd(index, i);
    }
    EXPECT_EQ(MySlot()->m_NumEvents, 6u);
    EXPECT_EQ(MySlot()->m_Depth, 0u);
    ProfilerStopTracing(m_Profiler);
}

TEST_F(CProfilerTest, HaltingHoldsOffNewOutermostScopes)
{
    SProfilerScopeDesc& desc = *MakeDesc("Update");
    i32 index = Register(&desc);
    ProfilerHaltThreads(m_Profiler);
    ProfilerScopeBegin(index, 1);
    EXPECT_EQ(MySlot()->m_Depth, 0u);
    ProfilerClearHalt(m_Profiler);
    ProfilerScopeBegin(index, 2);
    EXPECT_EQ(MySlot()->m_Depth, 1u);
    ProfilerScopeEnd(index, 3);
}

// ---- Time, limits and queries ----

TEST_F(CProfilerTest, LimitsAreWholeMillisecondsAndTheHookFiresAtTheLimit)
{
    SProfilerScopeDesc& desc = *MakeDesc("Physics");
    i32 index = Register(&desc);
    SLimitCalls calls;
    ProfilerSetLimitHook(m_Profiler, CountLimit, &calls);
    const u64 ms = TimerGetFrequency() / 1000;

    ProfilerScopeAddTimeWithLimit(index, ms, 2.9f);
    EXPECT_EQ(m_Profiler->m_Entries[index].m_LimitTicks, u32(2 * ms)) << "2.9 ms is a limit of 2 ms";
    EXPECT_EQ(calls.m_Calls, 0u);
    ProfilerScopeAddTime(index, ms);
    EXPECT_EQ(calls.m_Calls, 1u) << "total reaches the limit";
    EXPECT_EQ(calls.m_Last.m_Count, 2u);
    EXPECT_EQ(calls.m_Last.m_Ticks, 2 * ms);
    EXPECT_STREQ(calls.m_Last.m_Name, "Physics");

    ProfilerSetScopeLimit(m_Profiler, u32(index), 0.0f);
    ProfilerResetCounters(m_Profiler);
    ProfilerScopeAddTime(index, 0);
    EXPECT_EQ(calls.m_Calls, 2u) << "a limit of 0 reports every addition";

    SProfilerScopeReport report;
    ProfilerGetScopeInfo(m_Profiler, ProfilerGetThreadContext(), u32(index), &report);
    EXPECT_EQ(report.m_Count, 1u);
    EXPECT_EQ(report.m_Line, 10u);
}

#if !VD_BUILD_FINAL
TEST_F(CProfilerTest, BudgetScopesSetTheirLimitOnCloseAndSubMillisecondBudgetsAreNotApplied)
{
    SProfilerScopeDesc& over = *MakeDesc("GameWorld_PreSim");
    SProfilerScopeDesc& small = *MakeDesc("Effect_UpdatePreSim");
    {
        CProfilerScope scope(&over, 3.0f);
    }
    {
        CProfilerScope scope(&small, 0.1f);
    }
    const u64 ms = TimerGetFrequency() / 1000;
    ASSERT_GE(over.m_Index, 0);
    ASSERT_GE(small.m_Index, 0);
    EXPECT_EQ(m_Profiler->m_Entries[over.m_Index].m_LimitTicks, u32(3 * ms));
    EXPECT_EQ(m_Profiler->m_Entries[small.m_Index].m_LimitTicks, 0xFFFFFFFFu)
        << "0.1 ms would be a limit of 0, which reports every close";
    EXPECT_EQ(MySlot()->m_Accumulators[small.m_Index].m_Count, 1u);
}
#endif

TEST_F(CProfilerTest, QueriesByNameAddUpEntriesSharingTheName)
{
    SProfilerScopeDesc& first = *MakeDesc("Draw");
    SProfilerScopeDesc& second = *MakeDesc("Draw");
    SProfilerScopeDesc& other = *MakeDesc("Sound");
    i32 a = Register(&first);
    i32 b = Register(&second);
    Register(&other);
    ProfilerScopeAddTime(a, 10);
    ProfilerScopeAddTime(b, 5);
    ProfilerScopeAddTime(b, 5);

    EXPECT_EQ(ProfilerCountEntriesWithName(m_Profiler, "Draw"), 2u);
    EXPECT_EQ(ProfilerCountEntriesWithName(m_Profiler, "Nothing"), 0u);
    SProfilerScopeReport report;
    ProfilerGetScopeInfoByName(m_Profiler, ProfilerGetThreadContext(), "Draw", &report);
    EXPECT_EQ(report.m_Index, PROFILER_SCOPE_INDEX_SEVERAL);
    EXPECT_EQ(report.m_Count, 3u);
    EXPECT_EQ(report.m_Ticks, 20u);
    EXPECT_EQ(report.m_NumMatches, 2u);
    ProfilerGetScopeInfoByName(m_Profiler, ProfilerGetThreadContext(), "Sound", &report);
    EXPECT_EQ(report.m_Index, 2);
    EXPECT_EQ(ProfilerHashName("Draw"), m_Profiler->m_Entries[a].m_NameHash);
}

TEST_F(CProfilerTest, EntriesRunOutCleanly)
{
    SProfilerScopeDesc* descs[5] = {MakeDesc("a"), MakeDesc("b"), MakeDesc("c"), MakeDesc("d"), MakeDesc("e")};
    for (SProfilerScopeDesc* desc : descs)
        Register(desc);
    EXPECT_EQ(descs[3]->m_Index, 3);
    EXPECT_EQ(descs[4]->m_Index, -1) << "no entry left: the place is not measured";
    EXPECT_EQ(ProfilerGetNumEntries(m_Profiler), 4u);
    ProfilerScopeBegin(descs[4]->m_Index, 1);
    EXPECT_EQ(MySlot()->m_Depth, 0u);
}

// ---- Threads ----

TEST_F(CProfilerTest, AThreadRegistersAgainAfterReinitialisation)
{
    u32 before = ProfilerGetThreadContext();
    ASSERT_NE(before, 0u);
    EXPECT_EQ(ProfilerFindThread(m_Profiler, "MainThread"), i32(before));
    ProfilerDeinit(m_Profiler);
    SProfilerInitParams params;
    ProfilerInitDefaultParams(&params);
    m_Profiler = ProfilerInit(params);
    EXPECT_EQ(ProfilerGetNumThreads(m_Profiler), 0u);
    SProfilerScopeDesc& desc = *MakeDesc("Again");
    i32 index = Register(&desc);
    ProfilerScopeBegin(index, 1);
    EXPECT_EQ(ProfilerGetNumThreads(m_Profiler), 1u);
    u32 after = ProfilerGetThreadContext();
    EXPECT_GT(after, before);
    EXPECT_EQ(MySlot()->m_Depth, 1u);
    ProfilerScopeEnd(index, 2);
}

TEST_F(CProfilerTest, TheThirtyThirdThreadIsRefusedCleanly)
{
    SProfilerScopeDesc& desc = *MakeDesc("Work");
    i32 index = Register(&desc);
    ProfilerGetThreadContext(); // the main thread takes slot 0
    std::vector<u32> ids(PROFILER_MAX_THREADS, 1);
    for (u32 i = 0; i < PROFILER_MAX_THREADS; ++i)
    {
        std::thread worker([&, i] {
            ProfilerScopeBegin(index, 1);
            ProfilerScopeAddTime(index, 3);
            ProfilerScopeEnd(index, 2);
            ids[i] = ProfilerGetThreadContext();
        });
        worker.join();
    }
    EXPECT_EQ(ProfilerGetNumThreads(m_Profiler), PROFILER_MAX_THREADS);
    EXPECT_NE(ids[30], 0u);
    EXPECT_EQ(ids[31], 0u) << "the 33rd thread has no slot";
    EXPECT_EQ(ProfilerGetThreadSlot(0), nullptr);
}

// ---- XML ----

TEST_F(CProfilerTest, XmlWithoutEventsStillHasEveryThreadElement)
{
    SProfilerScopeDesc& desc = *MakeDesc("Update");
    Register(&desc);
    ProfilerScopeAddTimeWithLimit(desc.m_Index, 1, 3.0f);
    std::thread worker([this] { ProfilerSetThreadName(m_Profiler, "Worker"); });
    worker.join();
    ProfilerStartTracing(m_Profiler);
    ProfilerStopTracing(m_Profiler);
    EXPECT_EQ(Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<callgraph>\n<functions>\nUpdate 3.00\n"
                     "</functions>\n<framestart>\n</framestart>\n"
                     "<trace thread=\"MainThread\">\n</trace>\n<trace thread=\"Worker\">\n</trace>\n</callgraph>\n");
}

TEST_F(CProfilerTest, XmlHasEventsMarksAndThreadStarts)
{
    SProfilerScopeDesc& desc = *MakeDesc("Update");
    i32 index = Register(&desc);
    ProfilerStartTracing(m_Profiler);
    const u64 second = TimerGetFrequency();
    ProfilerMarkThreadStart(m_Profiler, ProfilerGetThreadContext(), second / 2);
    ProfilerScopeBegin(index, second);
    ProfilerScopeEnd(index, 2 * second);
    ProfilerStopTracing(m_Profiler);
    std::string xml = Xml();
    EXPECT_NE(xml.find("Update 0.00\n"), std::string::npos) << "no limit writes 0";
    EXPECT_NE(xml.find("<threadstart thread=\"MainThread\">\n0.500000\n</threadstart>\n"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<trace thread=\"MainThread\">\nE 0 1.000000\nL 0 2.000000\n</trace>\n"), std::string::npos)
        << xml;
}

TEST_F(CProfilerTest, FrameMarksStopAtTheirCapacity)
{
    for (u32 i = 0; i < PROFILER_MAX_MARKS + 3; ++i)
        ProfilerMarkFrame(m_Profiler);
    EXPECT_EQ(m_Profiler->m_NumFrameMarks, PROFILER_MAX_MARKS);
}

#if !VD_BUILD_FINAL // the scope object is compiled out of the final build
TEST_F(CProfilerTest, ScopeObjectRegistersOnFirstUse)
{
    for (int i = 0; i < 3; ++i)
    {
        VD_PROFILE_SCOPE("Looped");
    }
    SProfilerScopeReport report;
    ProfilerGetScopeInfoByName(m_Profiler, ProfilerGetThreadContext(), "Looped", &report);
    EXPECT_EQ(report.m_Count, 3u);
    EXPECT_EQ(MySlot()->m_Depth, 0u);
}
#endif

#if VD_ASSERTS_ENABLED
TEST_F(CProfilerTest, StoppingWithoutTracingIsReported)
{
    CAssertRecorder recorder;
    ProfilerStopTracing(m_Profiler);
    EXPECT_TRUE(recorder.Saw("profiler->m_Tracing == 1"));
}
#endif
