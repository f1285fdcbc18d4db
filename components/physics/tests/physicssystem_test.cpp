// Tests of the physics system's marks, system groups, step count, the flat-ground queries and their
// queues, and the tables.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "components/gamesystem/gamesystemmanager.h"
#include "components/physics/physicssystem.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// True when some recorded assert has the text in its expression or its message.
[[maybe_unused]] bool Saw(const CAssertRecorder& recorder, const char* text)
{
    for (const SRecordedAssert& a : recorder.Asserts())
        if (a.m_Expression.find(text) != std::string::npos || a.m_Message.find(text) != std::string::npos)
            return true;
    return false;
}

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override { CPhysicsSystem::Instance = &m_Physics; }
    void TearDown() override { CPhysicsSystem::Instance = nullptr; }
    CPhysicsSystem m_Physics;
};

// Marks ---------------------------------------------------------------------------------------------
TEST_F(PhysicsTest, ScopedMarksBalanceAndTellTheCallingThread)
{
    EXPECT_FALSE(m_Physics.IsMarked(CPhysicsSystem::READ));
    {
        CPhysicsWorldWriteMark write;
        EXPECT_TRUE(m_Physics.IsMarked(CPhysicsSystem::WRITE));
        EXPECT_FALSE(m_Physics.IsMarked(CPhysicsSystem::READ)) << "written, not read-only";
        bool other_sees_write = true;
        std::thread([&] { other_sees_write = m_Physics.IsMarked(CPhysicsSystem::WRITE); }).join();
        EXPECT_FALSE(other_sees_write);
        {
            CPhysicsWorldWriteRelease release;
            EXPECT_FALSE(m_Physics.IsMarked(CPhysicsSystem::WRITE));
            CPhysicsWorldReadMark read;
            EXPECT_TRUE(m_Physics.IsMarked(CPhysicsSystem::READ));
        }
        EXPECT_TRUE(m_Physics.IsMarked(CPhysicsSystem::WRITE));
    }
    EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
}

TEST_F(PhysicsTest, ScopedMarksUndoOnlyWhatTheyMarked)
{
    // A system made inside the scope was never marked: the scope's end leaves it alone (no assert).
    CPhysicsSystem::Instance = nullptr;
    {
        CPhysicsWorldWriteMark write;
        CPhysicsWorldReadMark read;
        CPhysicsSystem::Instance = &m_Physics;
    }
    EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
    // A system replaced inside the scope: the new one is not unmarked, the old one keeps its marks. (A
    // second system is reported, and shares the first's physics memory.)
    std::unique_ptr<CPhysicsSystem> made_second;
    {
        CAssertRecorder recorder;
        made_second = std::make_unique<CPhysicsSystem>();
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("s_PhysicsMemory == 0"));
#endif
    }
    CPhysicsSystem& other = *made_second;
    {
        CPhysicsWorldWriteMark write;
        CPhysicsWorldReadMark read;
        CPhysicsSystem::Instance = &other;
    }
    EXPECT_EQ(0u, other.GetOutstandingMarks());
    EXPECT_EQ(2u, m_Physics.GetOutstandingMarks());
    m_Physics.MarkWorld(true, false);
    m_Physics.MarkWorld(true, true);
    EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
    CPhysicsSystem::Instance = &m_Physics;
}

TEST_F(PhysicsTest, ImbalancedMarksAssert)
{
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        m_Physics.MarkWorld(true, false);
        EXPECT_TRUE(Saw(recorder, "unmarking a read mark"));
    }
    {
        CAssertRecorder recorder;
        m_Physics.MarkWorld(true, true);
        EXPECT_TRUE(Saw(recorder, "unmarking a write mark"));
    }
    {
        CAssertRecorder recorder;
        m_Physics.MarkWorld(false, true);
        std::thread([&] { m_Physics.MarkWorld(false, true); }).join();
        EXPECT_TRUE(Saw(recorder, "already marked for write"));
        m_Physics.MarkWorld(true, true);
    }
    {
        CAssertRecorder recorder;
        m_Physics.MarkWorld(false, false);
        m_Physics.Shutdown();
        EXPECT_TRUE(Saw(recorder, "marks held"));
        m_Physics.MarkWorld(true, false);
    }
#endif
    EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
}

TEST_F(PhysicsTest, WorldChangesAndSystemGroupsNeedTheWriteMark)
{
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        m_Physics.GetWorld();
        m_Physics.GetNewSystemGroup();
        EXPECT_TRUE(Saw(recorder, "You have to mark the world for write"));
        EXPECT_TRUE(Saw(recorder, "GetNewSystemGroup() called from non-main"));
    }
#endif
    CPhysicsWorldWriteMark write;
    const u32 first = m_Physics.GetNewSystemGroup();
    u32 group = first;
    for (u32 i = 0; i < 0xFFFF - first; ++i)
        group = m_Physics.GetNewSystemGroup();
    EXPECT_EQ(0xFFFFu, group);
    EXPECT_EQ(1u, m_Physics.GetNewSystemGroup()) << "wraps from 65535 to 1, never 0";
}

// Step ----------------------------------------------------------------------------------------------
TEST_F(PhysicsTest, StepsOnceAtTheFixedLengthWhateverTheFrameTime)
{
    struct SCase
    {
        f32 m_Dt;
        bool m_Paused;
        u64 m_Steps;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.0f / 60.0f, false, 1, "short frame still steps once"},
        {0.5f, false, 1, "long frame steps only once"},
        {1e-5f, false, 0, "at the threshold: no step"},
        {0.0f, false, 0, "zero frame"},
        {-1.0f, false, 0, "negative frame"},
        {1.0f / 30.0f, true, 0, "paused"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const u64 before = m_Physics.GetStepCount();
        m_Physics.SetSimulationPaused(c.m_Paused);
        m_Physics.Update(c.m_Dt);
        EXPECT_EQ(c.m_Steps, m_Physics.GetStepCount() - before);
        EXPECT_DOUBLE_EQ(static_cast<f64>(m_Physics.GetStepCount()) * (1.0f / 30.0f), m_Physics.GetSimulatedTime());
    }
    m_Physics.SetSimulationPaused(false);
}

// Queries -------------------------------------------------------------------------------------------
TEST_F(PhysicsTest, RaysHitTheFlatGroundAtHeightZeroOrNothing)
{
    struct SCase
    {
        CVector3f m_Origin;
        CVector3f m_Dir;
        f32 m_Start;
        f32 m_End;
        bool m_Hit;
        f32 m_Fraction;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{5, 10, -3}, {0, -1, 0}, 0, 20, true, 0.5f, "straight down through the ground"},
        {{0, 10, 0}, {0, -1, 0}, 5, 15, true, 0.5f, "start distance moves the segment"},
        {{0, 10, 0}, {0, -1, 0}, 0, 5, false, 1.0f, "ends above the ground"},
        {{0, 10, 0}, {0, 1, 0}, 0, 100, false, 1.0f, "points up"},
        {{0, 10, 0}, {1, 0, 0}, 0, 100, false, 1.0f, "level above the ground"},
        {{0, -5, 0}, {0, 1, 0}, 0, 10, false, 1.0f, "from below: the ground is solid from above"},
        {{0, 0, 0}, {0, -1, 0}, 0, 1, true, 0.0f, "starts on the ground going down"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CCastRayInfo info;
        info.m_HitFraction = 0.25f;
        EXPECT_EQ(c.m_Hit, m_Physics.CastRay(c.m_Origin, c.m_Dir, c.m_Start, c.m_End, &info, 0, 20));
        EXPECT_FLOAT_EQ(c.m_Fraction, info.m_HitFraction);
        EXPECT_EQ(c.m_Hit ? PHYSICS_GROUND_BODY_ID : PHYSICS_INVALID_BODY_ID, info.m_HitBodyId);
        if (c.m_Hit)
        {
            EXPECT_EQ(CVector3f(0, 1, 0), info.m_Normal);
        }
    }
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    m_Physics.CastRay({0, 1, 0}, {0, -1, 0}, 0, 2, nullptr, 0x10000, 32);
    EXPECT_TRUE(Saw(recorder, "layer <= 31"));
    EXPECT_TRUE(Saw(recorder, "system_group <= 0xFFFF"));
#endif
}

TEST_F(PhysicsTest, RaycastQueueRunsOnTheStepAndAbortsTakeRequestsBack)
{
    CRaycastRequest down("down");
    CRaycastRequest aborted("aborted");
    CRaycastRequest too_short("too_short");
    EXPECT_EQ(CPhysicsQueuedRequest::E_STATE_IDLE, down.GetState());
    EXPECT_EQ(20u, down.m_Layer);
    EXPECT_EQ(254u, down.m_GameMaterial);
    down.m_Start = CVector3f(0, 4, 0);
    down.m_End = CVector3f(0, -4, 0);
    too_short.m_Start = CVector3f(0, 0.0001f, 0);
    too_short.m_End = CVector3f(0, -0.0001f, 0);
    aborted.m_Start = down.m_Start;
    aborted.m_End = down.m_End;

    CRaycastScheduler& scheduler = m_Physics.GetRaycastScheduler();
    scheduler.AddRequest(&down);
    scheduler.AddRequest(&aborted);
    scheduler.AddRequest(&too_short);
    EXPECT_TRUE(down.IsInProgress());
    EXPECT_FALSE(down.IsDone());
    scheduler.AbortRequest(&aborted);
    EXPECT_TRUE(aborted.IsDone());
    EXPECT_EQ(2u, scheduler.GetPendingCount());

    m_Physics.Update(1.0f / 30.0f);
    EXPECT_EQ(0u, scheduler.GetPendingCount());
    EXPECT_EQ(CPhysicsQueuedRequest::E_STATE_DONE, down.GetState());
    EXPECT_TRUE(down.m_Hit);
    EXPECT_FLOAT_EQ(0.5f, down.m_Info.m_HitFraction);
    EXPECT_EQ(0u, down.m_GameMaterial) << "the ground's material replaces the default";
    EXPECT_TRUE(too_short.IsDone());
    EXPECT_FALSE(too_short.m_Hit) << "shorter than 0.001 casts nothing";
    EXPECT_FALSE(aborted.m_Hit);

    down.Reset();
    EXPECT_EQ(CPhysicsQueuedRequest::E_STATE_IDLE, down.GetState());
    EXPECT_FALSE(down.m_Hit);
    EXPECT_EQ(1.0f, down.m_Info.m_HitFraction);
    scheduler.AbortRequest(&down); // not queued: left alone
    EXPECT_EQ(CPhysicsQueuedRequest::E_STATE_IDLE, down.GetState());
}

TEST_F(PhysicsTest, QueueMisuseAsserts)
{
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    {
        CRaycastRequest request("still_queued");
        m_Physics.GetRaycastScheduler().AddRequest(&request);
        m_Physics.GetRaycastScheduler().AddRequest(&request);
        EXPECT_TRUE(Saw(recorder, "!request->IsInProgress()"));
        EXPECT_EQ(1u, m_Physics.GetRaycastScheduler().GetPendingCount());
        m_Physics.GetRaycastScheduler().AbortRequest(&request);
    }
    EXPECT_FALSE(Saw(recorder, "destroyed while in progress"));
    {
        CSphereCollisionRequest request("leaked");
        request.SetState(CPhysicsQueuedRequest::E_STATE_QUEUED);
    }
    EXPECT_TRUE(Saw(recorder, "request 'leaked' destroyed while in progress"));
#endif
}

TEST_F(PhysicsTest, RayRequestValidity)
{
    struct SCase
    {
        CVector3f m_Start;
        CVector3f m_End;
        bool m_Valid;
        const char* m_pWhy;
    };
    const f32 inf = std::numeric_limits<f32>::infinity();
    const SCase cases[] = {
        {{0, 0, 0}, {0, 1, 0}, true, "one metre"},
        {{0, 0, 0}, {0, 0.01f, 0}, false, "too short"},
        {{0, 0, 0}, {20000, 0, 0}, false, "longer than 10 km"},
        {{0, 0, 0}, {inf, 0, 0}, false, "not finite"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRaycastRequest request("validity");
        request.m_Start = c.m_Start;
        request.m_End = c.m_End;
        EXPECT_EQ(c.m_Valid, request.IsValid());
    }
}

TEST_F(PhysicsTest, SphereQueueTestsAgainstTheGround)
{
    CSphereCollisionRequest touching("touching");
    touching.m_Center = CVector3f(3, 0.5f, 3);
    touching.m_Radius = 2.0f;
    CSphereCollisionRequest above("above");
    above.m_Center = CVector3f(0, 5, 0);
    above.m_Radius = 1.0f;
    m_Physics.GetSphereCollisionScheduler().AddRequest(&touching);
    m_Physics.GetSphereCollisionScheduler().AddRequest(&above);
    m_Physics.Update(0.1f);
    EXPECT_TRUE(touching.IsDone());
    EXPECT_TRUE(touching.m_Hit);
    EXPECT_FLOAT_EQ(1.5f, touching.m_Depth);
    EXPECT_TRUE(above.IsDone());
    EXPECT_FALSE(above.m_Hit);
}

// Tables --------------------------------------------------------------------------------------------
TEST_F(PhysicsTest, GameMaterialNamesNeedATable)
{
    EXPECT_EQ(-1, m_Physics.GetGameMaterialId("mud")) << "no game-material table installed";
}

} // namespace

namespace
{
// Registration --------------------------------------------------------------------------------------
TEST(PhysicsRegistration, TheManagerMakesThePhysicsSystemThroughItsCreator)
{
    PhysicsRegisterSystem();
    {
        CGameSystemManager manager;
        manager.RegisterCoreGameSystems();
        Base::IAppSystemCreator* creator = nullptr;
        for (const SGameSystemCreatorEntry& entry : manager.GetCreators())
            if (std::string(entry.m_Name) == "CPhysicsSystem")
                creator = entry.m_Creator;
        ASSERT_NE(nullptr, creator);
        Base::IAppSystem* system = creator->Create();
        ASSERT_NE(nullptr, system);
        EXPECT_STREQ("CPhysicsSystem", system->GetName());
        EXPECT_EQ(system, static_cast<Base::IAppSystem*>(CPhysicsSystem::Instance));
        creator->Destroy(system);
        EXPECT_EQ(nullptr, CPhysicsSystem::Instance);
    }
    GameSystemClearCreatorFactories();
}
} // namespace
