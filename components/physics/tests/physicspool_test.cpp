// Tests of the keep-alive call proxy, the physics worker pool and its task queue, the step's pre-collide
// work and the space splitter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "components/physics/keepalivecaller.h"
#include "components/physics/spacesplitter.h"
#include "components/physics/tests/physicstestsupport.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/fragmentscope.h"

namespace
{
// Keep-alive call proxy ---------------------------------------------------------------------------------------
TEST(KeepAliveCallerTest, PolledUntilFinishedIsReleasedWithoutWaiting)
{
    CFragmentTestScope fragments(2);
    CAssertRecorder recorder;
    std::atomic<u32> runs{0};
    std::atomic<u32> thread{0};
    {
        auto caller = MakeKeepAliveFunctorCaller([&] {
            ++runs;
            thread = ThreadGetCurrentID();
        });
        // A second functor type: its own trampoline, run independently.
        auto other = MakeKeepAliveFunctorCaller([&runs]() { runs += 10; });
        while (!caller->IsFinished() || !other->IsFinished())
            ThreadSleep(0);
        EXPECT_EQ(1, caller->m_Finished);
    }
    EXPECT_EQ(11u, runs.load()) << "each functor ran exactly once";
    EXPECT_NE(ThreadGetCurrentID(), thread.load()) << "the functor ran on a worker";
    EXPECT_EQ(0u, recorder.Count());
}

TEST(KeepAliveCallerTest, ReleasedAtOnceWaitsForTheWorkerAndReportsOnce)
{
    CFragmentTestScope fragments(1);
    CAssertRecorder recorder;
    std::atomic<bool> go{false};
    std::atomic<u32> runs{0};
    // The functor cannot finish before the release: it waits for a go that comes only later.
    std::thread later([&go] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        go = true;
    });
    {
        auto slow = MakeKeepAliveFunctorCaller([&] {
            while (!go.load())
                std::this_thread::yield();
            ++runs;
        });
    }
    EXPECT_EQ(1u, runs.load()) << "the release blocked until the functor had run, once";
    later.join();
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(1u, recorder.Count());
    EXPECT_EQ("ERROR: Have to wait for background task to finish.", recorder.Asserts()[0].m_Expression);
#endif
}

TEST(KeepAliveCallerTest, WithoutFragmentSystemTheFunctorRunsAtOnce)
{
    u32 runs = 0;
    auto caller = MakeKeepAliveFunctorCaller([&runs] { ++runs; });
    EXPECT_TRUE(caller->IsFinished());
    EXPECT_EQ(1u, runs);
}

// Task queue and pool ---------------------------------------------------------------------------------------------
class alignas(16) CCountingTask : public IPfxTask
{
public:
    void Process() override
    {
        ++m_Runs;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Threads.insert(PfxGetThreadIndex());
    }
    std::atomic<u32> m_Runs{0};
    std::mutex m_Lock;
    std::set<u32> m_Threads;
};

TEST(PfxThreadPoolTest, OneFragmentWorkerStartsNothing)
{
    CFragmentTestScope fragments(1);
    CPfxThreadPool pool;
    pool.Init(1, 0, 4096);
    EXPECT_EQ(1u, pool.GetNumThreads()) << "the step reports this plus the main thread";
    EXPECT_EQ(0u, pool.GetWorkerCount());
    CPfxTaskQueue queue;
    queue.Open();
    CCountingTask task;
    SPfxTaskGraphEntry entry{&task, 3};
    const i32 graph = queue.AddGraph(&entry, 1);
    pool.ProcessTaskQueue(&queue, CPfxTaskQueue::WAITING_MODE);
    EXPECT_EQ(0u, pool.GetActiveWorkers());
    pool.WaitForCompletion();
    EXPECT_EQ(0u, task.m_Runs.load()) << "with no worker active the wait does nothing, tasks or not";
    queue.ProcessGraph(graph);
    EXPECT_EQ(3u, task.m_Runs.load()) << "the main thread runs them all";
    queue.RemoveGraph(graph);
}

class PfxThreadPoolWorkersTest : public ::testing::TestWithParam<u32>
{
};

TEST_P(PfxThreadPoolWorkersTest, WorkersAndTheMainThreadShareTheGraph)
{
    const u32 threads = GetParam();
    CFragmentTestScope fragments(threads);
    auto pool = std::make_unique<CPfxThreadPool>();
    pool->Init(threads, threads - 1, 4096);
    for (u32 j = 0; j < threads; ++j)
        ASSERT_NE(nullptr, pool->GetTimerStream(j)) << "every worker was prepared";
    pool->CollectThreadMemoryOnNextCompletion();
    CPfxTaskQueue queue;
    CCountingTask task;
    for (int step = 0; step < 3; ++step)
    {
        queue.Close();
        pool->WaitUntilIdle();
        queue.Open();
        pool->ProcessTaskQueue(&queue, CPfxTaskQueue::WAITING_MODE);
        SPfxTaskGraphEntry entry{&task, 200};
        const i32 graph = queue.AddGraph(&entry, 1);
        queue.ProcessGraph(graph);
        queue.RemoveGraph(graph);
        queue.Close();
        // A wait that finds no worker active does nothing, so the requests are cleared only when the
        // workers were still busy with this step's graph when the wait came.
        const bool busy = pool->GetActiveWorkers() > 0;
        pool->WaitForCompletion();
        for (u32 i = 0; busy && i < pool->GetWorkerCount(); ++i)
            EXPECT_EQ(0u, pool->GetWorker(i).m_CollectMemory) << "the wait clears the collect requests";
    }
    pool->WaitUntilIdle();
    EXPECT_EQ(0u, pool->GetActiveWorkers());
    EXPECT_EQ(600u, task.m_Runs.load()) << "each run exactly once";
    for (u32 index : task.m_Threads)
        EXPECT_LE(index, threads) << "pool threads are 1..N, the main thread 0";
    pool.reset();
    for (u32 j = 0; j < threads; ++j)
        EXPECT_EQ(E_CPU_FRAGMENT_THREAD_STATE_RUNNING, CpuFragmentGetThreadState(fragments.m_System, j))
            << "every worker runs again";
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, PfxThreadPoolWorkersTest, ::testing::Values(1u, 2u, 4u));

TEST(PfxThreadPoolTest, MoreThanElevenThreadsAreClampedAndUnsupportedCallsReport)
{
    CFragmentTestScope fragments(12);
    CAssertRecorder recorder;
    {
        CPfxThreadPool pool;
        pool.Init(12, 11, 4096);
        EXPECT_EQ(CPfxThreadPool::MAX_THREADS, pool.GetNumThreads());
        pool.SetNumThreads(3);
        pool.ProcessJobQueue();
        EXPECT_EQ(CPfxThreadPool::MAX_THREADS, pool.GetNumThreads());
        std::vector<CPfxThreadPool::STimerData> timers;
        pool.AppendTimerData(timers);
        EXPECT_EQ(11u, timers.size());
    }
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(3u, recorder.Count());
    EXPECT_EQ("m_ThreadCount <= MAX_THREADS", recorder.Asserts()[0].m_Expression);
    EXPECT_EQ("false", recorder.Asserts()[1].m_Expression);
    EXPECT_EQ("false && \"processJobQueue not implemented\"", recorder.Asserts()[2].m_Expression);
#endif
}

TEST(PfxTaskQueueTest, GraphsHaveLimits)
{
    CAssertRecorder recorder;
    CPfxTaskQueue queue;
    CCountingTask task;
    SPfxTaskGraphEntry huge{&task, 65536};
    EXPECT_EQ(-1, queue.AddGraph(&huge, 1));
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(1u, recorder.Count());
#endif
    SPfxTaskGraphEntry one{&task, 1};
    for (u32 i = 0; i < CPfxTaskQueue::MAX_GRAPHS; ++i)
        EXPECT_EQ(i32(i), queue.AddGraph(&one, 1));
    EXPECT_EQ(-1, queue.AddGraph(&one, 1)) << "eight graphs at a time";
    EXPECT_EQ(8u, queue.ProcessAvailable());
}

// Pre-collide work ------------------------------------------------------------------------------------------------
class CTestVehicle : public IPfxPreCollideVehicle
{
public:
    bool QualifiesForPreCollide() const override { return m_Qualifies; }
    void PreCollideTask(f32 step) override { m_TaskSteps.push_back(step); }
    void EndPreCollide(const SPfxVehicleStepInfo& step) override { m_Ends.push_back(step); }
    bool IsInContact() const override { return true; }
    void ResetContactState(bool in_contact) override { m_Resets.push_back(in_contact); }
    bool m_Qualifies = true;
    std::vector<f32> m_TaskSteps;
    std::vector<SPfxVehicleStepInfo> m_Ends;
    std::vector<bool> m_Resets;
};

class CTestVehiclePart : public IPfxPreCollideVehiclePart
{
public:
    bool QualifiesForPreCollide() const override { return true; }
    void PreCollideTask(f32) override { ++m_Tasks; }
    void RollStepFlags() override { ++m_Rolls; }
    u32 m_Tasks = 0;
    u32 m_Rolls = 0;
};

using PreCollideTest = CPhysicsFixture;

TEST_F(PreCollideTest, AnEmptyWorldRunsExactlyTheTwoProgramTasks)
{
    m_Physics->Update(0.02f);
    EXPECT_EQ(1u, m_Physics->GetStepCount());
    EXPECT_EQ(2u, m_Physics->GetLastPreCollideTaskCount());
}

TEST_F(PreCollideTest, VehiclesPartsAndBuoyancyBatchesJoinTheGraph)
{
    static std::vector<u32> s_Batches;
    s_Batches.clear();
    SPhysicsSystemHooks hooks;
    hooks.m_BuoyancyTask = [](void*, const u32*, u32 count, f32) { s_Batches.push_back(count); };
    PhysicsSetSystemHooks(&hooks);
    for (u32 i = 0; i < 40; ++i)
        MakeTestBody(*m_Physics, CVector3f(f32(i) * 3.0f, 50.0f, 0.0f), true);
    CTestVehicle vehicle;
    CTestVehicle parked;
    parked.m_Qualifies = false;
    CTestVehiclePart part;
    m_Physics->RegisterVehicle(&vehicle);
    m_Physics->RegisterVehicle(&parked);
    m_Physics->RegisterVehiclePart(&part);
    m_Physics->Update(0.02f);
    PhysicsSetSystemHooks(nullptr);
    EXPECT_EQ(2u + 1u + 1u + 2u, m_Physics->GetLastPreCollideTaskCount());
    EXPECT_EQ((std::vector<u32>{32, 8}), s_Batches) << "32 awake bodies per batch, the last takes the rest";
    ASSERT_EQ(1u, vehicle.m_Ends.size());
    EXPECT_FLOAT_EQ(CPhysicsSystem::STEP_SECONDS, vehicle.m_TaskSteps[0]);
    EXPECT_FLOAT_EQ(30.0f, vehicle.m_Ends[0].m_InvStepLength);
    EXPECT_EQ(std::vector<bool>{true}, vehicle.m_Resets);
    EXPECT_TRUE(parked.m_Ends.empty()) << "a vehicle that does not qualify gets no task";
    EXPECT_EQ(1u, part.m_Tasks);
    EXPECT_EQ(1u, part.m_Rolls);
    m_Physics->UnregisterVehicle(&vehicle);
    m_Physics->UnregisterVehicle(&parked);
    m_Physics->UnregisterVehiclePart(&part);
}

TEST(VehicleStepInfoTest, ZeroLengthGivesAllZeros)
{
    const SPfxVehicleStepInfo zero = MakeVehicleStepInfo(0.0f);
    EXPECT_EQ(0.0f, zero.m_Start);
    EXPECT_EQ(0.0f, zero.m_StepLength);
    EXPECT_EQ(0.0f, zero.m_StepLength2);
    EXPECT_EQ(0.0f, zero.m_InvStepLength);
    EXPECT_FLOAT_EQ(2.0f, MakeVehicleStepInfo(0.5f).m_InvStepLength);
}

TEST_F(PreCollideTest, KeyframesAreAppliedOnceAndRemovedBodiesSkipped)
{
    const u32 moved = MakeTestBody(*m_Physics, CVector3f(0, 50, 0), true);
    const u32 removed = MakeTestBody(*m_Physics, CVector3f(10, 50, 0), true);
    {
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodyDestroy(m_Physics->GetWorld(), removed);
    }
    g_KeyframeInfos[0] = SKeyframeInfo{removed, 0.1f, CQuaternion(0, 0, 0, 1), CVector3f(0, 0, 0)};
    g_KeyframeInfos[1] = SKeyframeInfo{PHYSICS_INVALID_BODY_ID, 0.1f, CQuaternion(0, 0, 0, 1), CVector3f()};
    g_KeyframeInfos[2] = SKeyframeInfo{moved, CPhysicsSystem::STEP_SECONDS, CQuaternion(0, 0, 0, 1), CVector3f(3, 50, 0)};
    g_NumKeyframeInfos = 1500;
    m_Physics->Update(0.02f);
    EXPECT_EQ(0u, g_NumKeyframeInfos.load());
    EXPECT_NEAR(3.0f, TestBodyPhysicsPosition(*m_Physics, moved).x, 0.05f) << "one step lands on the target";
    EXPECT_FALSE(PhysicsKitBodyIsValid(ReadWorld(), removed));
    for (SKeyframeInfo& info : g_KeyframeInfos)
        info = SKeyframeInfo();
}

TEST_F(PreCollideTest, ThePoolLendsFragmentWorkersToTheStep)
{
    TearDown();
    CFragmentTestScope fragments(3);
    m_Physics = std::make_unique<CPhysicsSystem>();
    CPhysicsFixture::SetUp();
    ASSERT_NE(nullptr, m_Physics->GetThreadPool());
    EXPECT_EQ(3u, m_Physics->GetThreadPool()->GetNumThreads());
    EXPECT_EQ(2u, m_Physics->GetThreadPool()->GetWorkerCount());
    for (u32 i = 0; i < 10; ++i)
        MakeTestBody(*m_Physics, CVector3f(f32(i) * 3.0f, 5.0f, 0.0f), true);
    for (int frame = 0; frame < 5; ++frame)
        m_Physics->Update(0.02f);
    EXPECT_EQ(5u, m_Physics->GetStepCount());
    {
        CPhysicsWorldWriteMark mark;
        EXPECT_EQ(10u, PhysicsKitWorldGetSpaceSplitter(m_Physics->GetWorld())->m_BodyCount) << "the splitter saw them";
    }
    CPhysicsFixture::TearDown();
}

// Space splitter -----------------------------------------------------------------------------------------------------
SPhysicsKitSpaceSplitter Splitter(u32 cells, std::initializer_list<i32> weights)
{
    SPhysicsKitSpaceSplitter splitter;
    splitter.m_CellCount = cells;
    u32 i = 0;
    for (i32 w : weights)
        splitter.m_Weights[i++] = w;
    for (u32 k = 0; k < PHYSICSKIT_MAX_SPLITTER_CELLS; ++k)
        splitter.m_Centres[k] = SPhysicsKitVector4{f32(k), f32(k) * 2.0f, 1.0f, 0.0f};
    return splitter;
}

bool IsFarAway(const SPhysicsKitVector4& c)
{
    return c.x == SPACE_SPLITTER_FAR_AWAY && c.y == SPACE_SPLITTER_FAR_AWAY && c.z == SPACE_SPLITTER_FAR_AWAY &&
           c.w == SPACE_SPLITTER_FAR_AWAY;
}

TEST(SpaceSplitterTest, BalancingMergesSplitsOrLeavesAlone)
{
    SPhysicsKitSpaceSplitter even = Splitter(4, {9, 9, 9, 9});
    SpaceSplitterBalanceCells(even, 4);
    for (u32 k = 0; k < 4; ++k)
    {
        EXPECT_EQ(9, even.m_Weights[k]) << "wanted 4 (36 >> 3): nothing merges or splits";
        EXPECT_EQ(f32(k), even.m_Centres[k].x);
    }

    SPhysicsKitSpaceSplitter heavy = Splitter(8, {30, 2, 1, 0, 0, 0, 0, 0});
    SpaceSplitterBalanceCells(heavy, 8);
    EXPECT_EQ(15, heavy.m_Weights[0]);
    EXPECT_EQ(15, heavy.m_Weights[3]) << "the lowest empty cell takes half";
    EXPECT_FLOAT_EQ(0.0f + 256.0f / 8388608.0f, heavy.m_Centres[3].x);
    EXPECT_FLOAT_EQ(1.0f + 256.0f / 8388608.0f, heavy.m_Centres[3].z);
    EXPECT_TRUE(IsFarAway(heavy.m_Centres[4]));

    SPhysicsKitSpaceSplitter many = Splitter(4, {1, 1, 1, 5});
    SpaceSplitterBalanceCells(many, 4);
    EXPECT_EQ(0, many.m_Weights[0]) << "the lowest of the lightest merges";
    EXPECT_EQ(6, many.m_Weights[3]) << "into the heaviest";
    EXPECT_TRUE(IsFarAway(many.m_Centres[0]));
}

TEST(SpaceSplitterTest, OptimisationCentresCellsOnTheirMotions)
{
    struct SCase
    {
        u8 m_Weight;
        f32 m_WantX;
        const char* m_pWhy;
    };
    // The sum of positions is divided by the total weight: the centre is the position only for weight 1.
    const SCase cases[] = {{1, 4.0f, "weight 1: its own position"}, {2, 2.0f, "weight 2: half of it"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SPhysicsKitSpaceSplitter splitter;
        splitter.m_CellCount = 8;
        SPhysicsKitMotionSample sample;
        sample.m_Position = SPhysicsKitVector4{4.0f, 2.0f, -6.0f, 0.0f};
        sample.m_Weight = c.m_Weight;
        SpaceSplitterOptimize(splitter, &sample, 1);
        EXPECT_EQ(1u, splitter.m_BodyCount);
        EXPECT_FLOAT_EQ(c.m_WantX, splitter.m_Centres[0].x);
        EXPECT_EQ(i32(c.m_Weight), splitter.m_Weights[0]);
        for (u32 k = 1; k < 8; ++k)
            EXPECT_TRUE(IsFarAway(splitter.m_Centres[k]));
    }
}

TEST(SpaceSplitterTest, WeightlessMotionsOtherTypesAndNoMotions)
{
    SPhysicsKitSpaceSplitter splitter;
    splitter.m_CellCount = 4;
    SPhysicsKitMotionSample weightless;
    weightless.m_Position = SPhysicsKitVector4{1, 1, 1, 0};
    weightless.m_Weight = 0;
    SpaceSplitterOptimize(splitter, &weightless, 1);
    for (u32 k = 0; k < 4; ++k)
    {
        EXPECT_EQ(0, splitter.m_Weights[k]) << "it moves its cell's sum, not its weight";
        EXPECT_TRUE(IsFarAway(splitter.m_Centres[k]));
    }

    SPhysicsKitSpaceSplitter other;
    other.m_Type = 5;
    other.m_CellCount = 4;
    SPhysicsKitMotionSample spread[3];
    for (u32 i = 0; i < 3; ++i)
        spread[i].m_Position = SPhysicsKitVector4{f32(i) * 100.0f, 0, 0, 0};
    SpaceSplitterOptimize(other, spread, 3);
    EXPECT_EQ(3, other.m_Weights[0]) << "a type other than 1 or 2 puts every motion in cell 0";
    EXPECT_FLOAT_EQ(100.0f, other.m_Centres[0].x);

    SPhysicsKitSpaceSplitter none;
    none.m_CellCount = 16;
    SpaceSplitterOptimize(none, nullptr, 0);
    EXPECT_EQ(0u, none.m_BodyCount);
    for (u32 k = 0; k < 16; ++k)
        EXPECT_TRUE(IsFarAway(none.m_Centres[k]));
}
} // namespace
