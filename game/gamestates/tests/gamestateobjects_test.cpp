// Tests of the game's process-wide objects: the manager makes and frees them through the hooks the game
// flow installs, the pause utility changes state through the game's services, and the Run state's
// camera job runs once the camera manager exists.
#include <gtest/gtest.h>

#include "components/devtools/debugserver.h"
#include "components/devtools/eventdebugger.h"
#include "components/gamesystem/gamesystemlist.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/camera/gamecameramanager.h"
#include "game/effects/slowmotionmanager.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateobjects.h"
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/tests/gamestaterun_testsupport.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
bool Development()
{
    return (GameSystemCurrentBuild() & E_GAME_SYSTEM_BUILDS_DEV) != 0;
}

// Installs the object hooks over empty ones and puts the hooks back afterwards.
class GameStateObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GameSystemGetManagerHooks();
        GameSystemSetManagerHooks(nullptr);
        GameStateInstallObjectHooks();
        // A free port: other tests may run at the same time.
        GameStateSetEventDebuggerPort(0);
    }
    void TearDown() override
    {
        GameSystemSetManagerHooks(&m_Saved);
        GameStateSetEventDebuggerPort(CEventDebugger::E_PORT);
        EXPECT_EQ(nullptr, CGamePauseUtility::Instance);
        EXPECT_EQ(nullptr, CGameCameraManager::Instance);
        EXPECT_EQ(nullptr, g_DebugServer);
        EXPECT_EQ(nullptr, CEventDebugger::GetInstance());
    }
    SGameSystemManagerHooks m_Saved;
};

TEST_F(GameStateObjectsTest, TheManagerMakesTheObjectsAfterCreationAndFreesThemAtTheEnd)
{
    {
        CGameSystemManager manager;
        manager.SetupCoreGameSystems(nullptr);
        manager.RegisterGameSystems();
        while (!manager.CreateGameSystems(4000))
        {
        }
        EXPECT_EQ(nullptr, CGameCameraManager::Instance) << "nothing before the post-creation step";
        manager.PostCreateGameSystems();
        EXPECT_NE(nullptr, CGameCameraManager::Instance);
        ASSERT_NE(nullptr, CGamePauseUtility::Instance);
        EXPECT_NE(nullptr, GameStateGetSlowMotionManager());
        EXPECT_EQ(Development(), g_DebugServer != nullptr) << "the debug server is a development tool";
        EXPECT_EQ(Development(), CEventDebugger::GetInstance() != nullptr) << "so is the event debugger";
        EXPECT_EQ(u32(CGamePauseUtility::E_PAUSE_RUNNING), CGamePauseUtility::Instance->GetPauseState());
    }
    EXPECT_EQ(nullptr, GameStateGetSlowMotionManager());
}

TEST_F(GameStateObjectsTest, ACameraManagerSomeoneElseMadeIsLeftToItsMaker)
{
    CGameCameraManager own;
    CGameCameraManager::Instance = &own;
    const SGameSystemManagerHooks& hooks = GameSystemGetManagerHooks();
    hooks.m_GameCameraManager.m_Create();
    EXPECT_EQ(&own, CGameCameraManager::Instance);
    hooks.m_GameCameraManager.m_Shutdown();
    hooks.m_GameCameraManager.m_Destroy();
    EXPECT_EQ(&own, CGameCameraManager::Instance);
    CGameCameraManager::Instance = nullptr;
}

TEST_F(GameStateObjectsTest, TheGameFlowInstallsTheObjectHooksAndKeepsTheOthers)
{
    SGameSystemManagerHooks hooks;
    hooks.m_WaitPreviousThreads = [] {};
    GameSystemSetManagerHooks(&hooks);
    {
        CGameFlow flow;
        const SGameSystemManagerHooks& installed = GameSystemGetManagerHooks();
        EXPECT_NE(nullptr, installed.m_GameCameraManager.m_Create);
        EXPECT_NE(nullptr, installed.m_PauseUtility.m_Create);
        EXPECT_NE(nullptr, installed.m_DebugServer.m_Create);
        EXPECT_NE(nullptr, installed.m_EventDebugger.m_Create);
        EXPECT_NE(nullptr, installed.m_WaitPreviousThreads);
    }
    CGameState::Reset();
}

// The pause utility and its slow-motion manager as the pause hook makes them.
class GamePauseUtilityTest : public GameStateObjectsTest
{
protected:
    void SetUp() override
    {
        GameStateObjectsTest::SetUp();
        GameSystemGetManagerHooks().m_PauseUtility.m_Create();
        m_Pause = CGamePauseUtility::Instance;
        m_SlowMotion = GameStateGetSlowMotionManager();
        ASSERT_NE(nullptr, m_Pause);
        ASSERT_NE(nullptr, m_SlowMotion);
    }
    void TearDown() override
    {
        GameSystemGetManagerHooks().m_PauseUtility.m_Destroy();
        GameStateObjectsTest::TearDown();
    }
    // Steps the slow-motion manager as the game world's step would, in steps of `dt`.
    void StepSlowMotion(f32 seconds, f32 dt)
    {
        for (f32 t = 0.0f; t < seconds; t += dt)
            m_SlowMotion->Update(dt);
    }
    CGamePauseUtility* m_Pause = nullptr;
    CSlowMotionManager* m_SlowMotion = nullptr;
};

TEST_F(GamePauseUtilityTest, APauseForTimeStopsAtOnceAndResumesToRunningWhenTheTimeIsUp)
{
    m_Pause->PauseForTime(1.0f);
    EXPECT_TRUE(m_Pause->IsPaused()) << "no slow-down: paused at once";
    struct SCase
    {
        f32 m_Step;
        bool m_Holding;
        u32 m_State;
        const char* m_pWhy;
    };
    const SCase steps[] = {
        {0.4f, true, CGamePauseUtility::E_PAUSE_PAUSED, "0.6 s left"},
        {0.4f, true, CGamePauseUtility::E_PAUSE_PAUSED, "0.2 s left"},
        {0.4f, false, CGamePauseUtility::E_PAUSE_RUNNING, "time up: without a slow-down it runs again at once"},
        {0.4f, false, CGamePauseUtility::E_PAUSE_RUNNING, "nothing holds any more"},
    };
    for (const SCase& c : steps)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Holding, m_Pause->Update(c.m_Step));
        EXPECT_EQ(c.m_State, m_Pause->GetPauseState());
    }
    EXPECT_FLOAT_EQ(1.0f, m_SlowMotion->GetTimeScale()) << "no ramp was started";
}

bool s_KeepPaused = true;
u32 s_CallbackCalls = 0;
bool KeepPausedWhileSet(u64 data)
{
    EXPECT_EQ(7u, data);
    ++s_CallbackCalls;
    return s_KeepPaused;
}

TEST_F(GamePauseUtilityTest, ASlowedPauseIsReachedByTheRampAndRampsBackWhenTheCallbackLetsGo)
{
    s_KeepPaused = true;
    s_CallbackCalls = 0;
    m_Pause->SetPauseCallback(&KeepPausedWhileSet, 7, true);
    EXPECT_EQ(u32(CGamePauseUtility::E_PAUSE_SLOWING_DOWN), m_Pause->GetPauseState());
    EXPECT_FALSE(m_Pause->Update(1.0f / 30.0f)) << "slowing down is not a pause yet";
    EXPECT_EQ(0u, s_CallbackCalls);

    StepSlowMotion(1.5f, 0.1f);
    EXPECT_EQ(u32(CGamePauseUtility::E_PAUSE_SLOWING_DOWN), m_Pause->GetPauseState()) << "ramp not full yet";
    StepSlowMotion(0.6f, 0.1f);
    EXPECT_TRUE(m_Pause->IsPaused()) << "the full ramp fires the utility's callback";

    EXPECT_TRUE(m_Pause->Update(1.0f / 30.0f));
    s_KeepPaused = false;
    EXPECT_TRUE(m_Pause->Update(1.0f / 30.0f)) << "the callback's last answer still holds this update";
    EXPECT_TRUE(m_Pause->IsPaused());
    EXPECT_FALSE(m_Pause->Update(1.0f / 30.0f));
    EXPECT_EQ(u32(CGamePauseUtility::E_PAUSE_RESUMING), m_Pause->GetPauseState());
    EXPECT_FLOAT_EQ(CGamePauseUtility::RESUME_TIME, m_SlowMotion->GetRemainingTime()) << "0.8 s back to normal";
    EXPECT_EQ(2u, s_CallbackCalls);
}

u64 s_ThresholdData = 0;
void NoteThreshold(u64 data)
{
    s_ThresholdData = data;
}

TEST_F(GamePauseUtilityTest, TheScriptsSlowMotionCallbackFiresAtItsThresholdWithItsData)
{
    s_ThresholdData = 0;
    s_KeepPaused = true;
    m_Pause->PauseWithCallback(&KeepPausedWhileSet, 7, &NoteThreshold, 42, 0.85f);
    StepSlowMotion(1.0f, 0.1f);
    EXPECT_EQ(0u, s_ThresholdData) << "half-way is below 0.85";
    StepSlowMotion(1.1f, 0.1f);
    EXPECT_EQ(42u, s_ThresholdData);
    EXPECT_TRUE(m_Pause->IsPaused());
    EXPECT_EQ(0u, m_SlowMotion->GetPendingCallbackCount());
}

TEST_F(GamePauseUtilityTest, WithoutAnActionMapAPauseUntilActionIsRefusedAndReported)
{
    CAssertRecorder recorder;
    EXPECT_FALSE(m_Pause->PauseUntilAction(1, 5, false, false));
    EXPECT_EQ(u32(CGamePauseUtility::E_PAUSE_RUNNING), m_Pause->GetPauseState());
    EXPECT_EQ(-1, m_Pause->GetAction());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Null action map"));
#endif
}

// The Run state's camera job: kicked and synced in each update once the camera manager exists.
TEST_F(GameStateObjectsTest, TheRunStatesCameraJobRunsOnceTheCameraManagerExists)
{
    struct SCase
    {
        bool m_Camera;
        i32 m_Workers;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, 2, "no camera manager: no camera job"},
        {true, -1, "no fragment system: the job runs inline"},
        {true, 1, "one worker: the job runs on the main thread"},
        {true, 4, "workers: the job runs on one of them and is synced"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRunFragmentScope fragments(c.m_Workers);
        if (c.m_Camera)
            GameSystemGetManagerHooks().m_GameCameraManager.m_Create();
        CpuFragmentStoreInt(&GameStateRunJobWords().m_Camera, 1);
        SGameUpdateInfo info;
        info.m_StepTime = info.m_CameraStepTime = info.m_ClockFrameStep = info.m_RenderStep = 1.0f / 30.0f;
        CGameStateRun::Update(info);
        CGameStateRun::UpdateRenderOrLight(info);
        // The sync spins until the job has set its word, then clears it for the next frame.
        EXPECT_EQ(c.m_Camera ? 0 : 1, CpuFragmentLoadInt(&GameStateRunJobWords().m_Camera));
        EXPECT_TRUE(RunJobWordsAtRest());
        CGameStateRun::Exit();
        GameSystemGetManagerHooks().m_GameCameraManager.m_Destroy();
    }
    CpuFragmentStoreInt(&GameStateRunJobWords().m_Camera, 1);
}
} // namespace
