// The game's teleport host: its answers from the stand-in systems, a teleport within the reserve through
// the game world, and a teleport through the Load state in the quick-boot game on the sample data.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <vector>

#include "libs/testsupport/basetestsupport.h"
#include "components/gamesystem/tests/logcapture.h"
#include "components/graphics/graphicsengine.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateload.h"
#include "game/gamestates/teleporthost.h"
#include "game/gamestates/tests/quickbootgame.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"
#include "libs/corelibs/base/timer.h"

namespace
{
CMatrix4f At(f32 x, f32 y, f32 z)
{
    CMatrix4f matrix;
    matrix.SetTranslation(CVector3f(x, y, z));
    return matrix;
}

void ExpectAt(const CVector3f& expected, const CVector3f& actual, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// The stand-in systems the host reaches, with the local player's character, in the Run state.
class CTeleportHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGameState::Reset();
        CGameState::ChangeState(CGameState::E_GAME_RUN);
        CPhysicsSystem::Instance = &m_Physics;
        CInputManager::Instance = &m_Input;
        CUIManager::Instance = &m_UI;
        CLandscapeManager::Instance = &m_Landscape;
        CGameCameraManager::Instance = &m_GameCameras;
        ASSERT_TRUE(m_Cameras.Init(nullptr));
        NGraphicsEngine::CCameraManager::Instance = &m_Cameras;
        CCharacterManager::Instance = &m_Characters;
        ASSERT_TRUE(m_Network.Init(nullptr));
        CBaseNetworkManager::Instance = &m_Network;
        m_Character = boost::make_shared<CCharacter>();
        m_Character->SetPlayer(true, true);
        m_Characters.RegisterCharacter(m_Character);
        m_UI.AddVisibilityTag(CTeleporter::LOAD_UI_GROUP, true);
    }
    void TearDown() override
    {
        m_Host.SetPlayerControl(true);
        CBaseNetworkManager::Instance = nullptr;
        m_Characters.Shutdown();
        CCharacterManager::Instance = nullptr;
        NGraphicsEngine::CCameraManager::Instance = nullptr;
        CGameCameraManager::Instance = nullptr;
        CLandscapeManager::Instance = nullptr;
        CUIManager::Instance = nullptr;
        CInputManager::Instance = nullptr;
        CPhysicsSystem::Instance = nullptr;
        CGameStateLoad::Reset();
        CGameState::Reset();
    }

    CPhysicsSystem m_Physics;
    CInputManager m_Input;
    CUIManager m_UI;
    CLandscapeManager m_Landscape;
    CGameCameraManager m_GameCameras;
    NGraphicsEngine::CCameraManager m_Cameras;
    CCharacterManager m_Characters;
    CBaseNetworkManager m_Network;
    boost::shared_ptr<CCharacter> m_Character;
    CGameTeleportHost m_Host;
};

TEST_F(CTeleportHostTest, ControlIsTakenWithOneOwnBlockAndOnlyThatBlockIsGivenBack)
{
    struct SCase
    {
        u32 m_OtherBlockers;
        std::vector<bool> m_Calls; // SetPlayerControl arguments in order
        u32 m_BlockCount;
        bool m_HasControl;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, {false}, 1, false, "taking control blocks the input"},
        {0, {false, false, false}, 1, false, "taken every frame of a teleport, the input is blocked once"},
        {0, {false, true}, 0, true, "giving it back removes the block"},
        {0, {true}, 0, true, "giving back what was never taken removes nothing"},
        {1, {false, true}, 1, false, "a menu's block stays when the teleport gives control back"},
        {1, {true, true}, 1, false, "giving back never removes another's block"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CInputContext& context = m_Input.GetContext();
        for (u32 i = 0; i < c.m_OtherBlockers; ++i)
            context.IncrementCount();
        for (bool on : c.m_Calls)
            m_Host.SetPlayerControl(on);
        EXPECT_EQ(c.m_BlockCount, context.GetBlockCount());
        EXPECT_EQ(c.m_HasControl, m_Host.PlayerHasControl());
        m_Host.SetPlayerControl(true);
        for (u32 i = 0; i < c.m_OtherBlockers; ++i)
            context.DecrementCount();
        EXPECT_EQ(0u, context.GetBlockCount());
    }
}

TEST_F(CTeleportHostTest, ABlockOnAnInputManagerThatIsGoneIsForgotten)
{
    m_Host.SetPlayerControl(false);
    ASSERT_TRUE(m_Host.HoldsPlayerControl());
    {
        CInputManager other;
        CInputManager::Instance = &other;
        m_Host.SetPlayerControl(true);
        EXPECT_EQ(0u, other.GetContext().GetBlockCount()) << "the new context was never blocked";
        EXPECT_FALSE(m_Host.HoldsPlayerControl());
    }
    CInputManager::Instance = &m_Input;
    m_Input.GetContext().DecrementCount();
}

TEST_F(CTeleportHostTest, TheHostAnswersFromTheSystemsThatExist)
{
    EXPECT_TRUE(m_Host.IsInRunState());
    EXPECT_FALSE(m_Host.IsInLoadState());
    m_Host.RequestLoadState();
    EXPECT_EQ(CGameState::E_GAME_LOAD, CGameState::GetRequestedState());

    m_Host.SetPhysicsTeleportFlag(true);
    EXPECT_TRUE(m_Physics.IsTeleporting());
    m_Host.SetPhysicsTeleportFlag(false);
    EXPECT_FALSE(m_Physics.IsTeleporting());

    CGameStateLoad::SetSpawnResetFlag(true);
    m_Host.ClearLoadSpawnReset();
    EXPECT_FALSE(CGameStateLoad::GetSpawnResetFlag());

    m_Host.SetLoadScreenTag(true, "GameWorld", 961);
    EXPECT_TRUE(m_UI.IsGroupVisibilityTagSet(CTeleporter::LOAD_UI_GROUP));
    m_Host.SetLoadScreenTag(false, "GameWorld", -1);
    EXPECT_FALSE(m_UI.IsGroupVisibilityTagSet(CTeleporter::LOAD_UI_GROUP));

    EXPECT_TRUE(m_Host.HasPlayer());
    EXPECT_TRUE(m_Host.HasCharacter());
    m_Host.SetCharacterTransform(At(1.0f, 2.0f, 3.0f));
    ExpectAt(CVector3f(1.0f, 2.0f, 3.0f), m_Character->GetPosition(), "character");
    EXPECT_TRUE(m_Host.HasLandscape());
    EXPECT_TRUE(m_Host.IsLandscapeReady());
    EXPECT_TRUE(m_Host.AreLocationsIdle()) << "no world: no location loads";
}

TEST_F(CTeleportHostTest, TheCameraMovesAtOnceAndItsPositionComesFromTheGameCameraFirst)
{
    struct SCase
    {
        bool m_GameCameras;
        bool m_GraphicsCameras;
        CVector3f m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, true, CVector3f(5.0f, 6.0f, 7.0f), "both cameras move"},
        {false, true, CVector3f(5.0f, 6.0f, 7.0f), "without a game camera, the graphics camera answers"},
        {true, false, CVector3f(5.0f, 6.0f, 7.0f), "without graphics cameras, the game camera answers"},
        {false, false, CVector3f(0.0f, 0.0f, 0.0f), "no camera at all: the origin"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_GameCameras.SetStartTransform(CMatrix4f());
        m_Cameras.GetViewCamera().SetTransformImmediate(CMatrix4f());
        CGameCameraManager::Instance = c.m_GameCameras ? &m_GameCameras : nullptr;
        NGraphicsEngine::CCameraManager::Instance = c.m_GraphicsCameras ? &m_Cameras : nullptr;
        m_Host.MoveCameraTo(At(5.0f, 6.0f, 7.0f));
        ExpectAt(c.m_Expected, m_Host.GetCameraPosition(), "camera position");
        if (c.m_GraphicsCameras)
        {
            // At once: nothing left to interpolate from the old place.
            const CCamera& camera = m_Cameras.GetViewCamera();
            ExpectAt(CVector3f(5.0f, 6.0f, 7.0f), camera.GetTransform().GetTranslation(), "graphics camera");
        }
    }
}

TEST_F(CTeleportHostTest, WithoutPlayerOrSystemsTheHostAnswersNoAndSkipsTheirSteps)
{
    CBaseNetworkManager::Instance = nullptr;
    CCharacterManager::Instance = nullptr;
    CPhysicsSystem::Instance = nullptr;
    CInputManager::Instance = nullptr;
    CUIManager::Instance = nullptr;
    CLandscapeManager::Instance = nullptr;
    EXPECT_FALSE(m_Host.HasPlayer());
    EXPECT_FALSE(m_Host.HasCharacter());
    EXPECT_FALSE(m_Host.PlayerHasControl());
    EXPECT_FALSE(m_Host.HasLandscape());
    EXPECT_FALSE(m_Host.IsLandscapeReady());
    // Nothing to reach: each step does nothing.
    m_Host.SetPhysicsTeleportFlag(true);
    m_Host.SetPlayerControl(false);
    EXPECT_FALSE(m_Host.HoldsPlayerControl());
    m_Host.SetCharacterTransform(At(1.0f, 1.0f, 1.0f));
    m_Host.SetLoadScreenTag(true, "GameWorld", 961);
    m_Host.PostEvent("game_teleporting_initiated");
    m_Host.SendEvent("__specialobject_cancel");
    EXPECT_FALSE(m_Physics.IsTeleporting());
    ExpectAt(CVector3f(0.0f, 0.0f, 0.0f), m_Character->GetPosition(), "character");
}

SGameStepRecord PostSimStep()
{
    SGameStepRecord record;
    record.m_StepTime = GAME_SIMULATION_STEP;
    record.m_ClockFrameStep = GAME_SIMULATION_STEP;
    return record;
}

// A teleport within the reserve through the game world and this host, one post-simulation phase per frame.
TEST_F(CTeleportHostTest, ATeleportWithinTheReserveMovesThePlayerAndGivesControlBack)
{
    struct SCase
    {
        bool m_Fade;
        f32 m_FadeOut;
        u32 m_Flags;
        u32 m_OtherBlockers;
        bool m_ControlBack;
        bool m_SpawnResetAfter;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, 0.0f, 0, 0, true, true, "no fade: the move is due at once"},
        {true, 0.3f, 0, 0, true, true, "a fade: the move waits for the fade-out"},
        {false, 0.0f, E_TELEPORT_FLAG_KEEP_CONTROL_AWAY, 0, false, false,
         "control stays away and the Load state's spawn reset is cleared"},
        {true, 0.1f, 0, 1, false, true, "a menu's block outlasts the teleport"},
    };
    CGameWorld world;
    ASSERT_TRUE(world.SetTeleportHost(&m_Host));
    EXPECT_TRUE(world.IsGameRunning()) << "the game's host knows the Run state";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CGameStateLoad::SetSpawnResetFlag(true);
        m_Character->SetTransform(At(0.0f, 0.0f, 0.0f));
        m_Host.MoveCameraTo(At(0.0f, 0.0f, 0.0f));
        for (u32 i = 0; i < c.m_OtherBlockers; ++i)
            m_Input.GetContext().IncrementCount();
        STeleportRequest request;
        request.m_Target = At(40.0f, 2.0f, -30.0f);
        request.m_Fade = c.m_Fade;
        request.m_FadeOutTime = c.m_FadeOut;
        request.m_Flags = c.m_Flags;
        world.Teleport(request);
        EXPECT_TRUE(m_Physics.IsTeleporting()) << "physics stops at the request";

        bool control_taken = false;
        u32 frames = 0;
        for (; world.IsTeleporting() && frames < 100; ++frames)
        {
            world.UpdatePostSim(PostSimStep());
            control_taken = control_taken || m_Host.HoldsPlayerControl() || c.m_OtherBlockers > 0;
            if (world.IsTeleporting())
            {
                EXPECT_TRUE(m_Physics.IsTeleporting());
            }
        }
        ASSERT_FALSE(world.IsTeleporting());
        EXPECT_TRUE(control_taken) << "the player had no control while teleporting";
        ExpectAt(CVector3f(40.0f, 2.0f, -30.0f), m_Character->GetPosition(), "character");
        ExpectAt(CVector3f(40.0f, 2.0f, -30.0f), m_Host.GetCameraPosition(), "camera");
        ExpectAt(CVector3f(40.0f, 2.0f, -30.0f), m_Cameras.GetViewCamera().GetTransform().GetTranslation(),
                 "graphics camera");
        EXPECT_EQ(c.m_ControlBack, m_Host.PlayerHasControl());
        EXPECT_EQ(c.m_SpawnResetAfter, CGameStateLoad::GetSpawnResetFlag());
        world.UpdatePostSim(PostSimStep());
        EXPECT_FALSE(m_Physics.IsTeleporting()) << "physics runs again once the teleport is over";

        m_Host.SetPlayerControl(true);
        for (u32 i = 0; i < c.m_OtherBlockers; ++i)
            m_Input.GetContext().DecrementCount();
    }
    EXPECT_TRUE(world.SetTeleportHost(nullptr));
}

TEST_F(CTeleportHostTest, WhileLoadingATeleportAdvancesOnTheStepTimeAndHoldsTheLoadUntilTheMove)
{
    struct SCase
    {
        bool m_ThroughLoad;
        bool m_Fade;
        bool m_HoldsFirst;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, true, true, "through load with a fade: the load waits for the fade-out and the move"},
        {true, false, false, "through load without a fade: the move is made in the first loading step"},
        {false, true, false, "a teleport that does not go through load never holds the load"},
    };
    CGameWorld world;
    ASSERT_TRUE(world.SetTeleportHost(&m_Host));
    SGameUpdateInfo info;
    info.m_StepTime = GAME_SIMULATION_STEP;
    info.m_ClockFrameStep = 0.0f; // the game clock stands still while loading
    info.m_Paused = true;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CGameState::Reset();
        CGameState::ChangeState(CGameState::E_GAME_RUN);
        m_Character->SetTransform(At(0.0f, 0.0f, 0.0f));
        STeleportRequest request;
        request.m_Target = At(-70.0f, 3.0f, 90.0f);
        request.m_ThroughLoad = c.m_ThroughLoad;
        request.m_Fade = c.m_Fade;
        request.m_FadeOutTime = 0.2f;
        world.Teleport(request);
        CGameState::ChangeState(CGameState::E_GAME_LOAD);

        std::vector<bool> holds;
        for (u32 frames = 0; world.IsTeleporting() && frames < 100; ++frames)
        {
            GameTeleportHostUpdateLoading(info);
            holds.push_back(GameTeleportHostHoldsLoad());
        }
        ASSERT_FALSE(world.IsTeleporting()) << "the teleport ends while loading";
        ASSERT_FALSE(holds.empty());
        EXPECT_EQ(c.m_HoldsFirst, holds.front());
        EXPECT_FALSE(holds.back()) << "the load goes on once the player has moved";
        ExpectAt(CVector3f(-70.0f, 3.0f, 90.0f), m_Character->GetPosition(), "character");
        EXPECT_TRUE(m_Physics.IsTeleporting()) << "set until the step after the end";
        GameTeleportHostUpdateLoading(info);
        EXPECT_FALSE(m_Physics.IsTeleporting()) << "one more step clears the physics teleport flag";
        m_Physics.SetTeleporting(true);
        GameTeleportHostUpdateLoading(info);
        EXPECT_FALSE(m_Physics.IsTeleporting());
    }
    EXPECT_TRUE(world.SetTeleportHost(nullptr));
}

// ---- The quick-boot game on the sample data ----------------------------------------------------------

TEST(TeleportHostGameTest, ATeleportThroughTheLoadStateCompletesAndTheLoadStartsWhereItLeadsTo)
{
    CMemorySystemScope memory;
    ASSERT_NO_FATAL_FAILURE(QuickBootStart());
    // The graphics camera manager's camera is the one the teleport moves.
    NGraphicsEngine::GraphicsRegisterSystems();
    {
        CGameFlow flow;
        const u64 give_up = TimerGetTicks() + 120 * TIMER_FREQUENCY;
        auto run_while = [&](auto&& busy) {
            while (busy() && TimerGetTicks() < give_up)
                ASSERT_TRUE(flow.Update(GAME_SIMULATION_STEP));
        };
        run_while([] { return CGameState::GetState() != CGameState::E_GAME_RUN; });
        ASSERT_EQ(CGameState::E_GAME_RUN, CGameState::GetState());
        IGameWorld* world = IGameWorld::Instance;
        ASSERT_NE(nullptr, world);
        EXPECT_TRUE(world->IsGameRunning()) << "the Run enter installed the game's host";
        CCharacter* character = CCharacterManager::Instance->GetLocalPlayerCharacter();
        ASSERT_NE(nullptr, character);

        // Within the reserve, with a fade.
        STeleportRequest near;
        near.m_Target = At(character->GetPosition().x + 30.0f, 5.0f, character->GetPosition().z + 40.0f);
        near.m_Fade = true;
        near.m_FadeOutTime = 0.2f;
        world->Teleport(near);
        run_while([&] { return world->IsTeleporting(); });
        ASSERT_FALSE(world->IsTeleporting());
        ExpectAt(near.m_Target.GetTranslation(), character->GetPosition(), "character");
        ExpectAt(near.m_Target.GetTranslation(), GameTeleportHostGet().GetCameraPosition(), "camera");
        flow.Update(GAME_SIMULATION_STEP);
        EXPECT_FALSE(CPhysicsSystem::Instance->IsTeleporting());
        EXPECT_TRUE(GameTeleportHostGet().PlayerHasControl());

        // Far away, through the Load state: Run -> Load -> Run.
        CLogCapture log;
        const size_t states_before = flow.GetStatesReached().size();
        STeleportRequest far;
        far.m_Target = At(2500.0f, 12.0f, -1800.0f);
        far.m_ThroughLoad = true;
        far.m_Fade = true;
        far.m_FadeOutTime = 0.2f;
        world->Teleport(far);
        EXPECT_EQ(CGameState::E_GAME_LOAD, CGameState::GetRequestedState());
        run_while([&] { return world->IsTeleporting() || CGameState::GetState() != CGameState::E_GAME_RUN; });
        ASSERT_EQ(CGameState::E_GAME_RUN, CGameState::GetState());
        ASSERT_FALSE(world->IsTeleporting());
        const std::vector<i32> expected = {CGameState::E_GAME_LOAD, CGameState::E_GAME_RUN};
        EXPECT_EQ(expected, std::vector<i32>(flow.GetStatesReached().begin() + states_before,
                                             flow.GetStatesReached().end()));
        ExpectAt(far.m_Target.GetTranslation(), character->GetPosition(), "character");
        ExpectAt(far.m_Target.GetTranslation(), GameTeleportHostGet().GetCameraPosition(), "camera");
        ExpectAt(far.m_Target.GetTranslation(), CLandscapeManager::Instance->GetFocusPosition(),
                 "the load's start: the landscape's focus");
        EXPECT_EQ(0u, log.Count("Teleporting the player too far")) << "a far teleport through load is expected";
        EXPECT_EQ(LOGGED(1u), log.Count("GameStateLoad completed in"));
        flow.Update(GAME_SIMULATION_STEP);
        EXPECT_FALSE(CPhysicsSystem::Instance->IsTeleporting());
        EXPECT_TRUE(CReserveWorld::Instance->IsLoaded());

        flow.Shutdown();
        EXPECT_FALSE(GameTeleportHostGet().HoldsPlayerControl());
    }
    QuickBootStop();
}
} // namespace
