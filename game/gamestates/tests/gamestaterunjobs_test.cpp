// Tests of the Run state's worker jobs over several worker counts: inline and queued kicks, AI job 2
// never inline, ray-cast batches of 20 with one listener job, the claim of the ray-cast queue, and
// the paused-clock rule for path finding and behaviour trees.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "components/appsystem/clock.h"
#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/tests/gamestaterun_testsupport.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"

namespace
{
// An AI controller that notes the thread it ran on.
class CThreadAvatar : public CAvatar
{
public:
    void UpdateAI(f32) override { m_Thread.store(ThreadGetCurrentID()); }
    std::atomic<u32> m_Thread{0};
};

struct SWorkerCase
{
    i32 m_Workers; ///< -1: no fragment system at all
    const char* m_pWhy;
};
const SWorkerCase WORKER_CASES[] = {
    {-1, "no fragment system"}, {0, "a system without workers"}, {1, "one worker"},
    {2, "two workers"},         {4, "four workers"},
};

class GameStateRunJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_AiCharacter = boost::make_shared<CCharacter>();
        m_AiCharacter->SetController(&m_Avatar);
        m_AiCharacter->GetAiEntity().Bind(&m_AiRecord);
        m_Characters.RegisterCharacter(m_AiCharacter);
        AiSetNavMeshQuery(&m_NavMesh);
    }
    void TearDown() override
    {
        AiSetNavMeshQuery(nullptr);
        m_Characters.Shutdown();
        GameStateRunSetListenerUpdate(nullptr);
        EXPECT_TRUE(RunJobWordsAtRest());
    }

    CThreadAvatar m_Avatar;
    CRecordingNavMesh m_NavMesh;
    SAiEntityData m_AiRecord;
    boost::shared_ptr<CCharacter> m_AiCharacter;
    CCharacterManager m_Characters;
    TInstanceScope<CCharacterManager> m_CharactersScope{&m_Characters};
};

TEST_F(GameStateRunJobsTest, BelowTwoWorkersTheShortJobsRunInlineAndAIJob2IsAlwaysQueued)
{
    CGameCameraManager camera_manager;
    NGraphicsEngine::CLightManager light_manager;
    TInstanceScope<CGameCameraManager> camera_scope(&camera_manager);
    TInstanceScope<NGraphicsEngine::CLightManager> light_scope(&light_manager);
    const u32 main_thread = ThreadGetCurrentID();
    for (const SWorkerCase& c : WORKER_CASES)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRunFragmentScope fragments(c.m_Workers);
        const bool inline_jobs = c.m_Workers < 2;
        m_Avatar.m_Thread = 0;
        m_NavMesh.m_Thread = 0;

        SGameUpdateInfo info;
        RunInputThread(info);
        KickCameraThread(0.02f);
        KickLightThread(0.02f);
        KickAIThread1(0.02f);
        const SRunJobWords& words = GameStateRunJobWords();
        if (inline_jobs)
        {
            EXPECT_EQ(1, CpuFragmentLoadInt(&words.m_Input)) << "done when the kick returns";
            EXPECT_EQ(1, CpuFragmentLoadInt(&words.m_Camera));
            EXPECT_EQ(1, CpuFragmentLoadInt(&words.m_Light));
            EXPECT_EQ(1, CpuFragmentLoadInt(&words.m_AIThread1));
            EXPECT_EQ(main_thread, m_Avatar.m_Thread.load());
        }
        WaitForInputThread();
        SyncCameraThread();
        SyncLightThread();
        WaitForAIThread(true);
        EXPECT_NE(0u, m_Avatar.m_Thread.load()) << "AI job 1 ran the avatar pass";
        if (!inline_jobs)
        {
            EXPECT_NE(main_thread, m_Avatar.m_Thread.load()) << "AI job 1 ran on a worker";
        }
        EXPECT_EQ(0, CpuFragmentLoadInt(&words.m_Camera)) << "the camera sync takes the word back";

        KickAIThread2(0.02f);
        if (c.m_Workers >= 1)
        {
            WaitForAIThread(true);
            EXPECT_NE(main_thread, m_NavMesh.m_Thread.load()) << "AI job 2 is queued even with one worker";
        }
        else
        {
            WaitForAIThread(false);
            EXPECT_EQ(main_thread, m_NavMesh.m_Thread.load()) << "nobody but the waiter can run it";
        }
        CpuFragmentStoreInt(&GameStateRunJobWords().m_Camera, 1);
    }
}

TEST_F(GameStateRunJobsTest, AIJob2WaitsForTheReserveWorldStep)
{
    CRunFragmentScope fragments(2);
    SRunJobWords& words = GameStateRunJobWords();
    CpuFragmentStoreInt(&words.m_ReserveWorldDone, 0);
    KickAIThread2(0.02f);
    std::atomic<bool> released{false};
    std::thread reserve_step([&] {
        ThreadSleep(10);
        released.store(true);
        CpuFragmentStoreInt(&words.m_ReserveWorldDone, 1);
    });
    WaitForAIThread(true);
    EXPECT_TRUE(released.load()) << "AI job 2 ended only after the reserve world's step";
    reserve_step.join();
}

// Counts the runs of "CallProxy" that the workers (or a waiting main thread) make.
std::atomic<u32> s_CallProxyRuns{0};
void CountCallProxy(u32 hash, void*)
{
    if (hash == HashString("CallProxy"))
        s_CallProxyRuns.fetch_add(1);
}
std::atomic<u32> s_ListenerRuns{0};
void CountListener()
{
    s_ListenerRuns.fetch_add(1);
}

TEST_F(GameStateRunJobsTest, RayCastsRunInBatchesOfTwentyAndTheLastStartsTheListener)
{
    struct SCase
    {
        u32 m_Requests;
        u32 m_Batches;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, "nothing queued: no batch and no listener"},
        {20, 1, "exactly one batch"},
        {21, 2, "one more starts a second batch"},
        {45, 3, "batches of 20, 20 and 5"},
    };
    const i32 worker_counts[] = {0, 1, 4};
    GameStateRunSetListenerUpdate(CountListener);
    for (i32 workers : worker_counts)
    {
        CRunFragmentScope fragments(workers);
        CpuFragmentSetBeginCallback(CountCallProxy, nullptr);
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.m_pWhy);
            SCOPED_TRACE(workers);
            CPhysicsSystem physics;
            TInstanceScope<CPhysicsSystem> physics_scope(&physics);
            std::vector<std::unique_ptr<CRaycastRequest>> requests;
            for (u32 i = 0; i < c.m_Requests; ++i)
            {
                requests.push_back(std::make_unique<CRaycastRequest>("test"));
                requests.back()->m_Start = CVector3f(f32(i), 10, 0);
                requests.back()->m_End = CVector3f(f32(i), -10, 0);
                physics.GetRaycastScheduler().AddRequest(requests.back().get());
            }
            s_CallProxyRuns = 0;
            s_ListenerRuns = 0;
            RunRaycastThreads();
            CRaycastRequest late("late");
            late.m_Start = CVector3f(0, 10, 0);
            late.m_End = CVector3f(0, -10, 0);
            physics.GetRaycastScheduler().AddRequest(&late);
            RunRaycastThreads(); // the claim is still open: no second set of batches
            WaitForRaycastThreads();

            const u32 listener_jobs = c.m_Batches > 0 ? 1 : 0;
            EXPECT_EQ(listener_jobs, s_ListenerRuns.load());
            if (workers > 0 || c.m_Batches == 0)
            {
                EXPECT_EQ(c.m_Batches + listener_jobs, s_CallProxyRuns.load());
            }
            for (const std::unique_ptr<CRaycastRequest>& request : requests)
            {
                EXPECT_TRUE(request->IsDone());
                EXPECT_TRUE(request->m_Hit) << "the ground plane is hit";
            }
            EXPECT_TRUE(late.IsInProgress()) << "queued after the claim: left for the next one";
            EXPECT_EQ(1u, physics.GetRaycastScheduler().GetPendingCount());
            EXPECT_FALSE(physics.GetRaycastScheduler().IsProcessing());
            physics.GetRaycastScheduler().AbortRequest(&late);
        }
        CpuFragmentSetBeginCallback(nullptr, nullptr);
    }
}

TEST_F(GameStateRunJobsTest, TheSphereJobRunsQueuedSphereTests)
{
    for (const SWorkerCase& c : WORKER_CASES)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRunFragmentScope fragments(c.m_Workers);
        CPhysicsSystem physics;
        TInstanceScope<CPhysicsSystem> physics_scope(&physics);
        CSphereCollisionRequest sphere("test");
        sphere.m_Center = CVector3f(0, 0.5f, 0);
        sphere.m_Radius = 1.0f;
        physics.GetSphereCollisionScheduler().AddRequest(&sphere);
        RunRaycastThreads();
        WaitForRaycastThreads();
        EXPECT_TRUE(sphere.IsDone());
        EXPECT_TRUE(sphere.m_Hit);
    }
}

TEST_F(GameStateRunJobsTest, PausedClockStopsTreesOnlyWhenTheOptionIsOff)
{
    struct SCase
    {
        bool m_Paused;
        bool m_Option;
        bool m_RunTrees;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, false, true, "running clock: trees run"},
        {true, false, false, "paused clock, option off: no path finding or trees"},
        {true, true, true, "paused clock, option on: trees run"},
    };
    Base::CClock clock;
    TInstanceScope<Base::CClock> clock_scope(&clock);
    CRunFragmentScope fragments(1);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        clock.SetPaused(c.m_Paused);
        GameStateRunTreesDuringPause() = c.m_Option;
        EXPECT_EQ(c.m_RunTrees, GameStateRunShouldRunTrees());
        m_Avatar.m_Thread = 0;
        m_NavMesh.m_Thread = 0;
        KickAIThread1(0.02f);
        KickAIThread2(0.02f);
        WaitForAIThread(true);
        EXPECT_NE(0u, m_Avatar.m_Thread.load()) << "the character passes run whatever the clock";
        EXPECT_NE(0u, m_NavMesh.m_Thread.load());
    }
    GameStateRunTreesDuringPause() = false;
}
} // namespace
