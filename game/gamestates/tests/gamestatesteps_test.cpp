// The shared steps of the playing states: when the physics step runs, its console switch, the write
// mark it requires, its collision, damage and callback processing, and the frame order of the
// developer tools and the physics step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/appsystem/clock.h"
#include "components/base/consoleregistry.h"
#include "components/console/keyboardrouter.h"
#include "components/physics/physicssystem.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/worldservices/pauseutility.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
typedef std::vector<std::string> CCallLog;

class GameStateStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPhysicsSystem::Instance = &m_Physics;
        Base::CClock::Instance = &m_Clock;
        GameStateDebugPhysicsUpdate() = 1;
    }
    void TearDown() override
    {
        GameStateDebugPhysicsUpdate() = 1;
        Base::CClock::Instance = nullptr;
        CPhysicsSystem::Instance = nullptr;
    }
    /// One physics step as the game flow takes it: under the world's write mark.
    void MarkedStep(f32 dt)
    {
        m_Physics.MarkWorld(false, true);
        GameState_UpdatePhysics(dt);
        m_Physics.MarkWorld(true, true);
    }
    CPhysicsSystem m_Physics;
    Base::CClock m_Clock;
};

TEST_F(GameStateStepsTest, PhysicsStepsOnlyAtFullEnoughTimeScaleWithTheSwitchOn)
{
    struct SCase
    {
        f32 m_TimeScale;
        u32 m_Switch;
        f32 m_Dt;
        bool m_Paused;
        u64 m_Steps;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.0f, 1, 1.0f / 30.0f, false, 1, "normal frame: one fixed step"},
        {0.1f, 1, 1.0f / 30.0f, false, 1, "time scale exactly at the limit still steps"},
        {0.09f, 1, 1.0f / 30.0f, false, 0, "deep slow motion holds the world still"},
        {1.0f, 0, 1.0f / 30.0f, false, 0, "debug_physics_update 0 stops the step"},
        {1.0f, 2, 1.0f / 30.0f, false, 0, "only the value 1 lets physics run"},
        {1.0f, 1, 1e-6f, false, 0, "a step time below 1e-5 s takes no step"},
        {1.0f, 1, 1.0f / 30.0f, true, 0, "a paused simulation takes no step"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Clock.m_TimeScale = c.m_TimeScale;
        GameStateDebugPhysicsUpdate() = c.m_Switch;
        m_Physics.SetSimulationPaused(c.m_Paused);
        const u64 before = m_Physics.GetStepCount();
        MarkedStep(c.m_Dt);
        EXPECT_EQ(c.m_Steps, m_Physics.GetStepCount() - before);
    }
}

TEST_F(GameStateStepsTest, MissingSystemsAreSkipped)
{
    Base::CClock::Instance = nullptr;
    MarkedStep(1.0f / 30.0f);
    EXPECT_EQ(1u, m_Physics.GetStepCount()) << "no clock: time runs at full scale";
    CPhysicsSystem::Instance = nullptr;
    GameState_UpdatePhysics(1.0f / 30.0f);
    EXPECT_EQ(1u, m_Physics.GetStepCount());
}

TEST_F(GameStateStepsTest, StepWithoutTheWriteMarkAsserts)
{
    CAssertRecorder recorder;
    GameState_UpdatePhysics(1.0f / 30.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("You have to mark the world for write"));
#endif
}

TEST_F(GameStateStepsTest, SwitchIsRegisteredOnTheConsole)
{
    EXPECT_FALSE(GameStateRegisterConsoleVariables()) << "no console yet";
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    EXPECT_TRUE(GameStateRegisterConsoleVariables());
    EXPECT_NE(nullptr, console.FindVariable("debug_physics_update"));
    Base::SetConsole(nullptr);
}
} // namespace

namespace
{
TEST_F(GameStateStepsTest, FlowTakesOnePhysicsStepPerFrameInThePlayingStates)
{
    struct SCase
    {
        CGameState::EGameState m_State;
        const char* m_pWhy;
    };
    // The Frontend and Load states pause physics and pump it inside their own loading loops.
    const SCase cases[] = {
        {CGameState::E_GAME_RUN, "run"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CGameFlow flow;
        CGameState::ChangeState(c.m_State);
        const u64 before = m_Physics.GetStepCount();
        for (int frame = 0; frame < 3; ++frame)
            flow.Update(1.0f / 30.0f);
        EXPECT_EQ(3u, m_Physics.GetStepCount() - before);
        EXPECT_EQ(0u, m_Physics.GetOutstandingMarks()) << "the write mark is released after the step";
        flow.Update(1e-6f);
        EXPECT_EQ(3u, m_Physics.GetStepCount() - before) << "a near-zero frame takes no step";
    }
    CGameState::Reset();
}
} // namespace

namespace
{
// Records each frame's router poll with the physics step count at that moment.
class CRecordingRouter final : public Base::IKeyboardRouter
{
public:
    explicit CRecordingRouter(const CPhysicsSystem& physics) : m_Physics(physics) {}
    void Update() override
    {
        m_StepsAtPoll.push_back(m_Physics.GetStepCount());
        m_Marked = m_Marked && m_Physics.IsMarked(CPhysicsSystem::WRITE);
    }
    void AddListener(IListener*) override {}
    void RemoveListener(IListener*) override {}
    void OnKeyDown(u32) override {}
    void OnChar(u32) override {}
    const CPhysicsSystem& m_Physics;
    std::vector<u64> m_StepsAtPoll;
    bool m_Marked = true;
};

TEST_F(GameStateStepsTest, FlowRunsTheDeveloperToolsOncePerFrameBeforeThePhysicsStep)
{
    CRecordingRouter router(m_Physics);
    Base::IKeyboardRouter::Instance = &router;
    {
        CGameFlow flow;
        CGameState::ChangeState(CGameState::E_GAME_RUN);
        for (int frame = 0; frame < 3; ++frame)
            flow.Update(1.0f / 30.0f);
    }
    Base::IKeyboardRouter::Instance = nullptr;
    CGameState::Reset();
    EXPECT_EQ((std::vector<u64>{0, 1, 2}), router.m_StepsAtPoll);
    EXPECT_TRUE(router.m_Marked) << "the tools run under the physics write mark";
    EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
}
} // namespace

namespace
{
// Pause services with a slow-motion manager and nothing else busy.
class CIdlePauseServices final : public IPauseServices
{
public:
    bool HasSlowMotionManager() const override { return true; }
    void RegisterSlowMotionCallback(SlowMotionCallback, u64, f32) override {}
    void StartSlowMotion(f32, f32, f32, f32) override {}
    bool HasActionMap() const override { return false; }
    bool IsActionMapActive() const override { return false; }
    bool HasActionFired(i32) const override { return false; }
    f32 GetSpawnBurstTime() const override { return 0.0f; }
    void SetSpawnBurstTime(f32) override {}
    bool HasPendingSpawnLoads() const override { return false; }
    bool IsStreamerBusy() const override { return false; }
    bool AreLocationsBusy() const override { return false; }
};

bool HoldWhileSet(u64 data)
{
    return *reinterpret_cast<bool*>(data);
}

TEST_F(GameStateStepsTest, PausedStatusFollowsThePauseUtilityInFrontendAndRunOnly)
{
    struct SCase
    {
        CGameState::EGameState m_State;
        bool m_Pause;
        bool m_ClockPaused;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CGameState::E_GAME_RUN, true, true, "run: a held pause stops the clock"},
        {CGameState::E_GAME_FRONTEND, true, true, "frontend: a held pause stops the clock"},
        {CGameState::E_GAME_LOAD, true, false, "load: the pause status is not updated"},
        {CGameState::E_GAME_RUN, false, false, "run: no pause lets a paused clock run again"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CIdlePauseServices services;
        CGamePauseUtility utility(&services);
        CGamePauseUtility::Instance = &utility;
        bool hold = true;
        utility.SetPauseCallback(&HoldWhileSet, reinterpret_cast<u64>(&hold), false);
        if (c.m_Pause)
            utility.SetPauseState(CGamePauseUtility::E_PAUSE_PAUSED);
        m_Clock.SetPaused(!c.m_Pause);
        CGameState::ChangeState(c.m_State);
        UpdatePausedStatus(1.0f / 30.0f);
        EXPECT_EQ(c.m_ClockPaused, m_Clock.IsPaused());
        CGamePauseUtility::Instance = nullptr;
        CGameState::Reset();
    }
    EXPECT_EQ(0u, GetPauseReasons()) << "no pause utility, no reason";
}
} // namespace

namespace
{
// The physics step's collision, damage and callback processing, logged in one list.
class CRecordingPhysicsEvents final : public IPhysicsStepEvents,
                                      public IObjectCollisionHandler,
                                      public IGameVehicleCollisions,
                                      public IDamageListenerSystem
{
public:
    void CollectCollisions(std::vector<SPhysicsCollisionRecord>& out) override
    {
        m_Log.push_back("CollectCollisions");
        for (u8 tag : m_Pending)
        {
            SPhysicsCollisionRecord record = {};
            record.m_Data[0] = tag;
            out.push_back(record);
        }
    }
    void ClearCollisions() override
    {
        m_Log.push_back("ClearCollisions");
        m_Pending.clear();
    }
    void FirePostSimulationCallbacks(f32 dt) override { m_Log.push_back("PostSimulation " + std::to_string(dt)); }
    void PrepareEffectLayer() override { m_Log.push_back("PrepareEffectLayer"); }
    void ProcessCollision(const SPhysicsCollisionRecord& record) override
    {
        m_Log.push_back("Collision" + std::to_string(record.m_Data[0]));
    }
    void ProcessCollisions() override { m_Log.push_back("VehicleCollisions"); }
    void ProcessEvents() override { m_Log.push_back("DamageEvents"); }

    CCallLog m_Log;
    std::vector<u8> m_Pending;
};

// The step fixture with the collision, damage and callback interfaces installed.
class GameStatePhysicsEventsTest : public GameStateStepsTest
{
protected:
    void SetUp() override
    {
        GameStateStepsTest::SetUp();
        IPhysicsStepEvents::Instance = &m_Events;
        IObjectCollisionHandler::Instance = &m_Events;
        IGameVehicleCollisions::Instance = &m_Events;
        IDamageListenerSystem::Instance = &m_Events;
    }
    void TearDown() override
    {
        IPhysicsStepEvents::Instance = nullptr;
        IObjectCollisionHandler::Instance = nullptr;
        IGameVehicleCollisions::Instance = nullptr;
        IDamageListenerSystem::Instance = nullptr;
        GameStateStepsTest::TearDown();
    }
    CRecordingPhysicsEvents m_Events;
};

TEST_F(GameStatePhysicsEventsTest, CollisionsDamageAndCallbacksRunWhetherOrNotTheWorldSteps)
{
    struct SCase
    {
        f32 m_TimeScale;
        u32 m_Switch;
        u64 m_Steps;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.0f, 1, 1, "a normal frame"},
        {0.09f, 1, 0, "deep slow motion: no step, the rest still runs"},
        {1.0f, 0, 0, "debug_physics_update 0: no step, the rest still runs"},
    };
    const CCallLog expected = {
        "CollectCollisions", "PrepareEffectLayer", "Collision7",   "Collision9", "ClearCollisions",
        "VehicleCollisions", "DamageEvents",       "PostSimulation " + std::to_string(0.05f),
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Events.m_Log.clear();
        m_Events.m_Pending = {7, 9};
        m_Clock.m_TimeScale = c.m_TimeScale;
        GameStateDebugPhysicsUpdate() = c.m_Switch;
        const u64 before = m_Physics.GetStepCount();
        MarkedStep(0.05f);
        EXPECT_EQ(c.m_Steps, m_Physics.GetStepCount() - before);
        EXPECT_EQ(expected, m_Events.m_Log);
        EXPECT_TRUE(m_Events.m_Pending.empty()) << "the collision list is cleared";
    }
}

TEST_F(GameStatePhysicsEventsTest, MissingHandlersAreSkippedAndTheListIsStillCleared)
{
    IObjectCollisionHandler::Instance = nullptr;
    IGameVehicleCollisions::Instance = nullptr;
    IDamageListenerSystem::Instance = nullptr;
    m_Events.m_Pending = {3};
    MarkedStep(0.05f);
    EXPECT_EQ((CCallLog{"CollectCollisions", "ClearCollisions", "PostSimulation " + std::to_string(0.05f)}), m_Events.m_Log);

    m_Events.m_Log.clear();
    CPhysicsSystem::Instance = nullptr;
    IDamageListenerSystem::Instance = &m_Events;
    GameState_UpdatePhysics(0.05f);
    EXPECT_EQ((CCallLog{"DamageEvents"}), m_Events.m_Log) << "no physics system: only the damage listener";
}

TEST_F(GameStatePhysicsEventsTest, CallbacksAreNotFiredWithoutTheWriteMark)
{
    CAssertRecorder recorder;
    GameState_UpdatePhysics(0.05f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("IsMarked(WRITE)"));
#endif
    EXPECT_EQ((CCallLog{"CollectCollisions", "PrepareEffectLayer", "ClearCollisions", "VehicleCollisions",
                        "DamageEvents"}),
              m_Events.m_Log)
        << "everything but the callbacks still runs";
}
} // namespace
