// Start-up services of the game and the frame step of the game-state machine.
#include "game/gamestates/gameflow.h"

#include "components/gamesystem/cpufragmentstartup.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/system/assertcallback.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateinit.h"
#include "libs/cpufragment/cpufragment.h"

bool GameStartup(i32 argc, const char* const* argv)
{
    SetupAssertCallback(argc, argv);
    SCpuFragmentSystem* system = CreateCpuFragmentSystem("", CpuFragmentRequestedWorkers(argc, argv));
    if (!system)
        return false;
    if (!CGameSystemManager::Instance)
        new CGameSystemManager();
    return true;
}

void GameServicesShutdown()
{
    CGameStateInit::JoinThread();
    delete CGameSystemManager::Instance;
    if (SCpuFragmentSystem* system = CpuFragmentGetSystem())
        CpuFragmentDestroySystem(system);
}

CGameFlow::CGameFlow()
{
    CGameState::Reset();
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
    switch (CGameState::GetState())
    {
    case CGameState::E_GAME_INSTALL:
        GameState_InstallUpdate();
        break;
    case CGameState::E_GAME_INIT:
        CGameStateInit::Update();
        break;
    case CGameState::E_GAME_FRONTEND:
    case CGameState::E_GAME_LOAD:
    case CGameState::E_GAME_RUN:
        CGameState::UpdateExternalState(dt);
        break;
    default:
        break;
    }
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
