// Tests of the Run state: the order of the game world's phases around the physics step and its write
// mark, the render path without a full renderer, the reserve world's done word, and enter and exit.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/appsystem/clock.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/tests/gamestaterun_testsupport.h"
#include "game/gamestates/worldcentre.h"
#include "game/gameworld/gameworld.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/testsupport/logcapturebase.h"

namespace
{
// A game world that notes each phase with the physics step count and write mark at that moment.
class CPhaseWorld final : public IGameWorld
{
public:
    explicit CPhaseWorld(const CPhysicsSystem& physics) : m_Physics(physics) {}

    struct SPhase
    {
        std::string m_Name;
        u64 m_PhysicsSteps;
        bool m_WriteMarked;
        f32 m_Time;
    };
    std::vector<SPhase> m_Phases;

    void UpdatePreSim(const SGameStepRecord& record) override { Note("PreSim", record.m_StepTime); }
    void UpdatePostSim(const SGameStepRecord& record) override { Note("PostSim", record.m_StepTime); }
    void UpdatePostCamera(const SGameStepRecord& record) override { Note("PostCamera", record.m_StepTime); }
    void UpdateRender(const SGameRenderRecord& record) override { Note("Render", record.m_RenderStep); }
    f32 GetRenderTimeValue() const override { return 1.0f; }

    boost::shared_ptr<CGameObject> CreateObject(u32, bool) override { return {}; }
    void RemoveObject(const boost::shared_ptr<CGameObject>&, f32, bool) override {}
    void CancelRemoveObject(const CGameObject*) override {}
    void CommitAddRemove() override {}
    CGameWorldObjectManager* GetObjectManager() override { return nullptr; }
    u32 AddUpdate(UpdateQueueFunction, CGameObject*, u16, u8, u8, bool, bool) override { return 0; }
    u32 ReplaceUpdate(UpdateQueueFunction, CGameObject*, u16, u8, u8, bool, bool) override { return 0; }
    u32 AddPhaseEntry(UpdateQueueFunction, CGameObject*) override { return 0; }
    void RemoveUpdates(const u32*, u32) override {}
    bool HasUpdate(const CGameObject*, u16) override { return false; }
    u16 GetUpdatePriority(u32) override { return 0; }
    bool IsObjectUnregistered(const CGameObject*) override { return true; }
    void Reset() override {}
    bool IsTeleporting() const override { return false; }
    void ReleaseLockedObjects() override {}
    void UpdateLoading(const SGameUpdateInfo&) override {}
    void UpdateLoadingPost(const SGameUpdateInfo&) override {}
    void Teleport(const STeleportRequest&) override {}
    void TeleportToSpawnPoint(ITeleportSpawnPoint*, const STeleportRequest&) override {}
    void BeginTeleportFade() override {}
    void TeleportImmediately(const CMatrix4f&, u32) override {}
    bool IsWorldStreamingSettled() const override { return true; }
    void FadeOutAndIn(f32, f32) override {}
    bool IsGameRunning() const override { return true; }
    bool SetTeleportHost(ITeleportHost*) override { return false; }

private:
    void Note(const char* name, f32 time)
    {
        m_Phases.push_back({name, m_Physics.GetStepCount(), m_Physics.IsMarked(CPhysicsSystem::WRITE), time});
    }
    const CPhysicsSystem& m_Physics;
};

class GameStateRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AiSetNavMeshQuery(&m_NavMesh);
        m_AiCharacter = boost::make_shared<CCharacter>();
        m_AiCharacter->GetAiEntity().Bind(&m_AiRecord);
        m_Characters.RegisterCharacter(m_AiCharacter);
    }
    void TearDown() override
    {
        CGameStateRun::Exit();
        AiSetNavMeshQuery(nullptr);
        m_Characters.Shutdown();
        EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
        EXPECT_TRUE(RunJobWordsAtRest());
        WorldCentreState() = SWorldCentreState();
    }
    static SGameUpdateInfo Frame(f32 dt)
    {
        SGameUpdateInfo info;
        info.m_StepTime = dt;
        info.m_CameraStepTime = dt;
        info.m_ClockFrameStep = dt;
        info.m_RenderStep = dt;
        return info;
    }

    CPhysicsSystem m_Physics;
    CPhaseWorld m_World{m_Physics};
    CCharacterManager m_Characters;
    CRecordingNavMesh m_NavMesh;
    SAiEntityData m_AiRecord;
    boost::shared_ptr<CCharacter> m_AiCharacter;
    TInstanceScope<CPhysicsSystem> m_PhysicsScope{&m_Physics};
    TInstanceScope<IGameWorld> m_WorldScope{&m_World};
    TInstanceScope<CCharacterManager> m_CharactersScope{&m_Characters};
};

TEST_F(GameStateRunTest, WorldPhasesSurroundOnePhysicsStepUnderTheWriteMark)
{
    const i32 worker_counts[] = {-1, 0, 1, 4};
    for (i32 workers : worker_counts)
    {
        SCOPED_TRACE(workers);
        CRunFragmentScope fragments(workers);
        m_World.m_Phases.clear();
        const u64 steps = m_Physics.GetStepCount();
        CGameStateRun::Update(Frame(1.0f / 30.0f));
        ASSERT_EQ(3u, m_World.m_Phases.size());
        const char* names[] = {"PreSim", "PostSim", "PostCamera"};
        const u64 physics_steps[] = {steps, steps + 1, steps + 1};
        for (u32 i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(names[i], m_World.m_Phases[i].m_Name);
            EXPECT_EQ(physics_steps[i], m_World.m_Phases[i].m_PhysicsSteps);
            EXPECT_TRUE(m_World.m_Phases[i].m_WriteMarked);
            EXPECT_FLOAT_EQ(1.0f / 30.0f, m_World.m_Phases[i].m_Time);
        }
        EXPECT_EQ(0u, m_Physics.GetOutstandingMarks());
        CGameStateRun::UpdateRenderOrLight(Frame(1.0f / 30.0f));
        EXPECT_TRUE(RunJobWordsAtRest()) << "the render update awaited AI job 2";
    }
}

TEST_F(GameStateRunTest, WithoutAFullRendererTheRenderUpdateTakesTheLightPath)
{
    NGraphicsEngine::CGraphicsEngine graphics;
    TInstanceScope<NGraphicsEngine::CGraphicsEngine> graphics_scope(&graphics);
    CRunFragmentScope fragments(2);
    CGameStateRun::Update(Frame(1.0f / 30.0f));
    m_World.m_Phases.clear();
    CGameStateRun::UpdateRenderOrLight(Frame(1.0f / 30.0f));
    EXPECT_TRUE(m_World.m_Phases.empty()) << "the light path makes no render data";
    EXPECT_TRUE(RunJobWordsAtRest());

    CGameStateRun::UpdateRender(Frame(0.05f));
    ASSERT_EQ(1u, m_World.m_Phases.size());
    EXPECT_EQ("Render", m_World.m_Phases[0].m_Name);
    EXPECT_FLOAT_EQ(0.05f, m_World.m_Phases[0].m_Time);
}

TEST_F(GameStateRunTest, MissingSystemsAreSkipped)
{
    IGameWorld::Instance = nullptr;
    CPhysicsSystem::Instance = nullptr;
    CCharacterManager::Instance = nullptr;
    CRunFragmentScope fragments(1);
    CGameStateRun::Update(Frame(1.0f / 30.0f));
    CGameStateRun::UpdateRenderOrLight(Frame(1.0f / 30.0f));
    EXPECT_EQ(0u, m_Physics.GetStepCount());
    EXPECT_EQ(0, m_NavMesh.m_Calls.load());
}

TEST_F(GameStateRunTest, AReserveWorldThatSkipsItsStepStillReleasesAIJob2)
{
    struct SCase
    {
        bool m_ReserveWorld;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, "no reserve world: the word is set before AI job 2 starts"},
        {true, "a reserve world that is not active does no population step"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CReserveWorld reserve;
        CReserveWorld::Instance = c.m_ReserveWorld ? &reserve : nullptr;
        CRunFragmentScope fragments(1);
        const i32 before = m_NavMesh.m_Calls.load();
        CGameStateRun::Update(Frame(1.0f / 30.0f));
        EXPECT_EQ(1, CpuFragmentLoadInt(&GameStateRunJobWords().m_ReserveWorldDone));
        WaitForAIThread(true);
        EXPECT_EQ(before + 1, m_NavMesh.m_Calls.load()) << "AI job 2 ran to its end";
        CReserveWorld::Instance = nullptr;
    }
}

class CAutotestLog : public CLogCaptureBase
{
public:
    CAutotestLog() { Start(); }
    ~CAutotestLog() override { Stop(); }
    i32 m_ReadyLines = 0;

protected:
    void OnLine(i32, const char* channel, const char* message) override
    {
        if (std::string(channel) == "AUTOTEST" && std::string(message).find("ON_GAMESTATE_ENTER_READY") != std::string::npos)
            ++m_ReadyLines;
    }
};

TEST_F(GameStateRunTest, EnterAndExitHappenOnceEach)
{
    CUIManager ui;
    const u32 ingame = 0x97B511F1u;
    ui.AddVisibilityTag(ingame, true);
    ui.AddVisibilityTag(ingame, false);
    ui.AddVisibilityTag(HashString("main"), true);
    ui.SetGroupVisibilityTag(HashString("main"), true, __FILE__, __LINE__);
    TInstanceScope<CUIManager> ui_scope(&ui);
    Base::CClock clock;
    clock.SetPaused(true);
    TInstanceScope<Base::CClock> clock_scope(&clock);
    m_Physics.SetSimulationPaused(true);
    WorldCentreState().m_LeadOffset = CVector3f(5, 0, 0);
    WorldCentreState().m_TooManyObjects = true;

    CAutotestLog log;
    CGameStateRun::Exit();
    EXPECT_FALSE(ui.IsVisibilityTagSet(ingame)) << "exit without enter does nothing";

    CGameStateRun::Enter();
    EXPECT_TRUE(CGameStateRun::IsEntered());
    EXPECT_TRUE(ui.IsGroupVisibilityTagSet(ingame));
    EXPECT_TRUE(ui.IsVisibilityTagSet(ingame));
    EXPECT_FALSE(ui.IsGroupVisibilityTagSet(HashString("main")));
    EXPECT_TRUE(ui.IsSceneActive(ingame));
    EXPECT_FALSE(clock.IsPaused());
    EXPECT_FALSE(m_Physics.IsSimulationPaused());
    EXPECT_EQ(CVector3f(), WorldCentreState().m_LeadOffset);
    EXPECT_FALSE(WorldCentreState().m_TooManyObjects);
    EXPECT_EQ(-1, WorldCentreState().m_MovementClass);

    // A second enter changes nothing: the UI keeps what happened since.
    ui.SetVisibilityTag(ingame, false, __FILE__, __LINE__);
    CGameStateRun::Enter();
    EXPECT_FALSE(ui.IsVisibilityTagSet(ingame));
#if VD_LOG_ENABLED
    EXPECT_EQ(1, log.m_ReadyLines);
#endif

    CGameStateRun::Exit();
    EXPECT_FALSE(CGameStateRun::IsEntered());
    EXPECT_FALSE(ui.IsGroupVisibilityTagSet(ingame));
    ui.SetGroupVisibilityTag(ingame, true, __FILE__, __LINE__);
    CGameStateRun::Exit();
    EXPECT_TRUE(ui.IsGroupVisibilityTagSet(ingame)) << "a second exit does nothing";
}

TEST_F(GameStateRunTest, ExitReturnsOnlyOnceAIJob2HasFinished)
{
    CRunFragmentScope fragments(2);
    CGameStateRun::Enter();
    SRunJobWords& words = GameStateRunJobWords();
    CpuFragmentStoreInt(&words.m_ReserveWorldDone, 0);
    const i32 before = m_NavMesh.m_Calls.load();
    KickAIThread2(0.02f);
    std::thread reserve_step([&] {
        ThreadSleep(10);
        CpuFragmentStoreInt(&words.m_ReserveWorldDone, 1);
    });
    CGameStateRun::Exit();
    EXPECT_EQ(1, CpuFragmentLoadInt(&words.m_AIThread2));
    EXPECT_EQ(before + 1, m_NavMesh.m_Calls.load());
    reserve_step.join();
}

TEST_F(GameStateRunTest, TheGameFlowInstallsTheRunState)
{
    {
        CGameFlow flow;
        CGameState::ChangeState(CGameState::E_GAME_RUN);
        EXPECT_TRUE(CGameStateRun::IsEntered());
        const u64 steps = m_Physics.GetStepCount();
        flow.Update(1.0f / 30.0f);
        EXPECT_EQ(steps + 1, m_Physics.GetStepCount()) << "one physics step per Run frame";
        EXPECT_EQ(3u, m_World.m_Phases.size());
    }
    CGameState::Reset();
}

TEST_F(GameStateRunTest, TheGameFlowGivesTheManagerTheWaitForTheRunJobs)
{
    CGameFlow flow;
    const SGameSystemManagerHooks& hooks = GameSystemGetManagerHooks();
    ASSERT_NE(nullptr, hooks.m_WaitPreviousThreads);
    CRunFragmentScope fragments(2);
    std::vector<std::unique_ptr<CRaycastRequest>> requests;
    for (u32 i = 0; i < 25; ++i)
    {
        requests.push_back(std::make_unique<CRaycastRequest>("test"));
        requests.back()->m_Start = CVector3f(0, 10, f32(i));
        requests.back()->m_End = CVector3f(0, -10, f32(i));
        m_Physics.GetRaycastScheduler().AddRequest(requests.back().get());
    }
    RunRaycastThreads();
    // As the manager's shutdown does: wait for the batches, which read the world, then mark it.
    hooks.m_WaitPreviousThreads();
    m_Physics.MarkWorld(false, true);
    m_Physics.MarkWorld(true, true);
    for (const std::unique_ptr<CRaycastRequest>& request : requests)
        EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(m_Physics.GetRaycastScheduler().IsProcessing());
    CGameState::Reset();
}
} // namespace
