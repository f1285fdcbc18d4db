// Start-up services of the game, the frame records and the frame step of the game-state machine.
#include "game/gamestates/gameflow.h"

#include <cmath>

#include "components/appsystem/clock.h"
#include "components/devtools/cputimers.h"
#include "components/events/event.h"
#include "components/devtools/eventdebugger.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "components/gamesystem/gamesystemlist.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/gamestates/gamestaterun.h"
#include "components/physics/physicssystem.h"
#include "game/gamestates/physicsstepevents.h"
#include "components/system/assertcallback.h"
#include "game/gamestates/gameflowevents.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatefrontend.h"
#include "game/gamestates/gamestateinit.h"
#include "game/gamestates/gamestateload.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "game/gamestates/gamestateobjects.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/gamestates/teleporthost.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
// The fragment system and event system this start-up made (not ones the program had made before).
SCpuFragmentSystem* s_OwnCpuFragments = nullptr;
CEventSystem* s_OwnEventSystem = nullptr;
/// Capacities of the event system's posting and destruction rings.
constexpr u32 GAME_EVENT_DISPATCH_CAPACITY = 4096;
constexpr u32 GAME_EVENT_DESTROY_CAPACITY = 4096;
/// A frame this close to a whole step still counts it (the frame time is a float sum).
constexpr f32 GAME_STEP_TOLERANCE = 1e-4f;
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
    if (!CEventSystem::Instance)
    {
        s_OwnEventSystem = new CEventSystem(GAME_EVENT_DISPATCH_CAPACITY, GAME_EVENT_DESTROY_CAPACITY);
        CEventSystem::Instance = s_OwnEventSystem;
        // The development build keeps the event history and feeds the event debugger from every send.
        if ((GameSystemCurrentBuild() & E_GAME_SYSTEM_BUILDS_DEV) != 0)
            s_OwnEventSystem->m_DebugHook = &NEvent::EventDiagnosticsHook;
    }
    CGameStateFrontend::ReadCommandLine(argc, argv);
    if (!CGameSystemManager::Instance)
        new CGameSystemManager();
    return true;
}

void GameServicesShutdown()
{
    CGameStateInit::JoinThread();
    delete CGameSystemManager::Instance;
    CGameState::ReleaseDeferredEvents();
    if (s_OwnEventSystem)
    {
        if (CEventSystem::Instance == s_OwnEventSystem)
            CEventSystem::Instance = nullptr;
        delete s_OwnEventSystem;
        s_OwnEventSystem = nullptr;
    }
    if (s_OwnCpuFragments)
    {
        CpuFragmentDestroySystem(s_OwnCpuFragments);
        s_OwnCpuFragments = nullptr;
    }
}

SGameFrameSteps GameFrameSteps(f32 frame_seconds, bool paused, f32 time_scale, f32* accumulator)
{
    SGameFrameSteps frame;
    const f32 dt = std::isfinite(frame_seconds) && frame_seconds > 0.0f ? frame_seconds : 0.0f;
    f32 carried = std::isfinite(*accumulator) && *accumulator > 0.0f ? *accumulator : 0.0f;
    carried += dt;
    while (carried + GAME_STEP_TOLERANCE >= GAME_SIMULATION_STEP && frame.m_Steps < GAME_MAX_STEPS_PER_FRAME)
    {
        carried -= GAME_SIMULATION_STEP;
        ++frame.m_Steps;
    }
    // A longer backlog is dropped rather than caught up over the following frames.
    if (carried >= GAME_SIMULATION_STEP)
        carried = 0.0f;
    if (carried < 0.0f)
        carried = 0.0f;
    *accumulator = carried;

    SGameUpdateInfo& info = frame.m_Info;
    info.m_StepTime = GAME_SIMULATION_STEP;
    info.m_CameraStepTime = GAME_SIMULATION_STEP;
    info.m_RawFrameTime = dt;
    info.m_Paused = paused;
    const f32 scale = std::isfinite(time_scale) && time_scale > 0.0f ? time_scale : 0.0f;
    info.m_ClockFrameStep = paused ? 0.0f : GAME_SIMULATION_STEP * scale;
    info.m_RenderStep = dt < GAME_MAX_RENDER_STEP ? dt : GAME_MAX_RENDER_STEP;
    info.m_FrameFraction = carried / GAME_SIMULATION_STEP;
    return frame;
}

void GameFlowUpdateRunState(const SGameUpdateInfo& info)
{
    // The Run state's debug update runs the developer tools; without a Run update they run here.
    if (CGameState::HasStateUpdate(CGameState::E_GAME_RUN))
    {
        CGameState::UpdateState(CGameState::E_GAME_RUN, info);
        return;
    }
    GameState_UpdateDeveloperTools(info.m_ClockFrameStep);
    GameStateDispatchEvents();
    UpdatePausedStatus(info);
    CPhysicsWorldWriteMark mark;
    GameState_UpdatePhysics(info.m_StepTime);
}

void GameFlowUpdateRunStateRender(const SGameUpdateInfo& info)
{
    CGameState::UpdateStateRender(CGameState::E_GAME_RUN, info);
}

CGameFlow::CGameFlow()
{
    GameStateInstallSystemManagerHooks();
    GameStateInstallObjectHooks();
    CGameState::Reset();
    CGameStateFrontend::Reset();
    CGameStateLoad::Reset();
    SGameStateHandlers frontend;
    frontend.m_Enter = &CGameStateFrontend::Enter;
    frontend.m_Exit = &CGameStateFrontend::Exit;
    frontend.m_Update = &CGameStateFrontend::Update;
    frontend.m_UpdateRender = &CGameStateFrontend::UpdateRender;
    CGameState::SetStateHandlers(CGameState::E_GAME_FRONTEND, frontend);
    CGameState::SetStateHandlers(CGameState::E_GAME_LOAD, CGameStateLoad::GetHandlers());
    m_StatesReached.push_back(CGameState::GetState());
    EnsureEventHandler();
    CGameStateRun::Install();
    GameTeleportHostInstall();
    GamePhysicsStepEventsInstall();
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

void CGameFlow::EnsureEventHandler()
{
    if (!m_Events && CEventSystem::Instance && !m_ShutDown)
        m_Events = std::make_unique<CGameEventHandler>();
}

bool CGameFlow::Update(f32 dt)
{
    EnsureEventHandler();
    const Base::CClock* clock = Base::CClock::Instance;
    const SGameFrameSteps frame =
        GameFrameSteps(dt, clock && clock->IsPaused(), clock ? clock->m_TimeScale : 1.0f, &m_Accumulator);
    m_LastInfo = frame.m_Info;
    const CGameState::EGameState state = CGameState::GetState();
    CCpuStatistics& cpu = CCpuStatistics::Get();
    cpu.MarkBegin(E_CPU_TIMER_UPDATE_ALL);
    for (u32 step = 0; step < frame.m_Steps; ++step)
    {
        switch (state)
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
            if (!m_ConsoleVariablesRegistered)
                m_ConsoleVariablesRegistered = GameStateRegisterConsoleVariables();
            if (state == CGameState::E_GAME_RUN)
                GameFlowUpdateRunState(frame.m_Info);
            else
                CGameState::UpdateState(state, frame.m_Info);
            break;
        default:
            break;
        }
    }
    cpu.MarkEnd(E_CPU_TIMER_UPDATE_ALL);

    GameState_PreUpdateRender(frame.m_Info);
    if (state == CGameState::E_GAME_RUN)
        GameFlowUpdateRunStateRender(frame.m_Info);
    else if (state == CGameState::E_GAME_FRONTEND)
        CGameState::UpdateStateRender(state, frame.m_Info);
    GameState_PostUpdateRender(frame.m_Info.m_RenderStep);

    if (CGameState::GetState() != m_StatesReached.back())
        m_StatesReached.push_back(CGameState::GetState());
    // The frame's phases are stamped: the CPU statistics take the frame measured two frames ago.
    cpu.Update();
    return !(m_Events && m_Events->IsQuitRequested());
}

void CGameFlow::Shutdown()
{
    if (m_ShutDown)
        return;
    m_ShutDown = true;
    // The handler unsubscribes while the event system still exists.
    m_Events.reset();
    CGameStateInit::JoinThread();
    // The states let go of what they hold in the systems (the Frontend's input block, the loading lock).
    CGameStateFrontend::Reset();
    CGameStateLoad::Reset();
    GameTeleportHostUninstall();
    GamePhysicsStepEventsUninstall();
    delete CGameSystemManager::Instance;
}
