// Start-up services of the game and the frame step of the game-state machine.
#include "game/gamestates/gameflow.h"

#include "components/gamesystem/cpufragmentstartup.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/system/assertcallback.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateinit.h"
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestatesteps.h"
#include "components/physics/physicssystem.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
// The fragment system this start-up made (not one the program had made before).
SCpuFragmentSystem* s_OwnCpuFragments = nullptr;
} // namespace

bool GameStartup(i32 argc, const char* const* argv)
{
    SetupAssertCallback(argc, argv);
    if (!CpuFragmentGetSystem())
    {
        s_OwnCpuFragments = CreateCpuFragmentSystem("", CpuFragmentRequestedWorkers(argc, argv));
        if (!s_OwnCpuFragments)
            return false;
    }
    if (!CGameSystemManager::Instance)
        new CGameSystemManager();
    return true;
}

void GameServicesShutdown()
{
    CGameStateInit::JoinThread();
    delete CGameSystemManager::Instance;
    if (s_OwnCpuFragments)
    {
        CpuFragmentDestroySystem(s_OwnCpuFragments);
        s_OwnCpuFragments = nullptr;
    }
}

CGameFlow::CGameFlow()
{
    GameStateInstallSystemManagerHooks();
    CGameState::Reset();
    CGameStateRun::Install();
    if (CGameSystemManager* manager = CGameSystemManager::Instance)
    {
        SAppSystemInitParams params;
        manager->SetupCoreGameSystems(&params);
    }
}

CGameFlow::~CGameFlow()
{
    Shutdown();
}

bool CGameFlow::Update(f32 dt)
{
    SGameUpdateInfo info;
    info.m_StepTime = dt;
    info.m_CameraStepTime = dt;
    info.m_RawFrameTime = dt;
    info.m_ClockFrameStep = dt;
    info.m_RenderStep = dt < 1.0f ? dt : 1.0f;
    switch (CGameState::GetState())
    {
    case CGameState::E_GAME_INSTALL:
        GameState_InstallUpdate();
        break;
    case CGameState::E_GAME_INIT:
        CGameStateInit::Update();
        break;
    case CGameState::E_GAME_RUN:
        // The Run state's update takes the pause status, the physics step and (in its debug update) the
        // developer tools in its own frame order.
        if (!m_ConsoleVariablesRegistered)
            m_ConsoleVariablesRegistered = GameStateRegisterConsoleVariables();
        CGameState::UpdateExternalState(info);
        break;
    case CGameState::E_GAME_FRONTEND:
    case CGameState::E_GAME_LOAD:
        if (!m_ConsoleVariablesRegistered)
            m_ConsoleVariablesRegistered = GameStateRegisterConsoleVariables();
        GameState_UpdateDeveloperTools(dt);
        UpdatePausedStatus(dt);
        CGameState::UpdateExternalState(info);
        if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
        {
            physics->MarkWorld(false, true);
            GameState_UpdatePhysics(dt);
            physics->MarkWorld(true, true);
        }
        else
            GameState_UpdatePhysics(dt);
        break;
    default:
        break;
    }
    CGameState::UpdateExternalStateRender(info);
    GameState_PostUpdateRender(dt);
    return true;
}

void CGameFlow::Shutdown()
{
    if (m_ShutDown)
        return;
    m_ShutDown = true;
    CGameStateInit::JoinThread();
    delete CGameSystemManager::Instance;
}
