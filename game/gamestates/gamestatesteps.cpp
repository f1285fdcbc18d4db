// The steps the game states share each frame: pre-update, pre-render update, developer tools, pause
// status and the physics step, and their console switches.
#include "game/gamestates/gamestatesteps.h"

#include "components/appsystem/clock.h"
#include "components/devtools/cputimers.h"
#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/console/debugmenu.h"
#include "components/console/developertools.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "engine/math/vector.h"
#include "game/camera/gamecameramanager.h"
#include "game/gamestates/gamestate.h"
#include "game/settings/settingsmanager.h"
#include "game/ui/uimanager.h"
#include "game/worldservices/pauseutility.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

namespace
{
// Below this time scale the world is held still (deep slow motion) and no physics step is taken.
constexpr f32 MIN_PHYSICS_TIME_SCALE = 0.1f;
// Memory tag of the physics step.
constexpr u8 PHYSICS_STEP_MEMORY_TAG = 27;
// Memory tag of the developer tools' frame.
constexpr u8 DEVELOPER_TOOLS_MEMORY_TAG = 3;
// The setting that lets input stop while the input devices report it inactive.
constexpr i32 SUSPEND_INACTIVE_INPUT_SETTING = 35;
// Where the state-name overlay is printed, in pixels.
constexpr i32 STATE_NAME_X = 100;
constexpr i32 STATE_NAME_Y = 100;

bool InputManagersExist()
{
    return CInputDeviceManager::Instance && CInputManager::Instance;
}

// The collision records of the last step go to the object collision handler, then the physics list is
// cleared and the vehicle system processes its own collisions.
void ProcessCollisionArray()
{
    VD_PROFILE_SCOPE("ProcessCollisionArray");
    IPhysicsStepEvents* events = IPhysicsStepEvents::Instance;
    // Kept between steps (main thread only): its storage is reused rather than allocated every step.
    static std::vector<SPhysicsCollisionRecord> s_Records;
    std::vector<SPhysicsCollisionRecord>& records = s_Records;
    records.clear();
    if (events)
        events->CollectCollisions(records);
    if (IObjectCollisionHandler* handler = IObjectCollisionHandler::Instance)
    {
        handler->PrepareEffectLayer();
        for (const SPhysicsCollisionRecord& record : records)
            handler->ProcessCollision(record);
    }
    if (events)
        events->ClearCollisions();
    if (IGameVehicleCollisions* vehicles = IGameVehicleCollisions::Instance)
        vehicles->ProcessCollisions();
}
} // namespace

u32& GameStateDebugPhysicsUpdate()
{
    static u32 s_DebugPhysicsUpdate = 1;
    return s_DebugPhysicsUpdate;
}

bool& GameStateDebugGameStates()
{
    static bool s_DebugGameStates = false;
    return s_DebugGameStates;
}

bool GameStateRegisterConsoleVariables()
{
    Base::IConsole* console = Base::GetConsole();
    if (!console)
        return false;
    console->RegisterVariable(&GameStateDebugPhysicsUpdate(), "debug_physics_update", "Do game physics", 1, false);
    console->RegisterVariable(&GameStateDebugGameStates(), "debug_gamestates", "Toggle gamestate debugging", false);
    return true;
}

bool GameStateIsInputSuspended()
{
    const CSettingsManager* settings = CSettingsManager::Instance;
    if (!settings || settings->GetSettingValue(SUSPEND_INACTIVE_INPUT_SETTING) <= 0)
        return false;
    const IGameStateFrameServices* services = IGameStateFrameServices::Instance;
    return CInputDeviceManager::Instance && services && !services->IsInputActive();
}

void GameState_PreUpdate(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameState_PreUpdate");
    CCpuStatistics::Get().MarkBegin(E_CPU_TIMER_PREUPDATE);
    IGameStateFrameServices* services = IGameStateFrameServices::Instance;
    if (services)
    {
        services->UIProcessStaticInput();
        {
            VD_PROFILE_SCOPE("SoundLibrary_UpdatePreSim");
            services->SoundStartPreSimJob();
        }
        services->UpdateSteamAccount();
        if (services->GetInputDeviceStatus() != 0 && services->IsDeviceChangePending())
        {
            services->HandleDeviceChange();
            services->ClearDeviceChangePending();
        }
    }
    if (GameStateDebugGameStates())
    {
        VD_PROFILE_SCOPE("DebugGameStates");
        DebugPrintScreen(STATE_NAME_X, STATE_NAME_Y, CVector4f(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, "%s",
                         CGameState::GetStateName(CGameState::GetState()));
    }
    if (services && InputManagersExist() && !GameStateIsInputSuspended())
    {
        VD_PROFILE_SCOPE("InputMgr_Update");
        services->InputUpdate(info.m_StepTime);
    }
    if (services && CUIManager::Instance)
        services->UIUpdateInputTime(info.m_ClockFrameStep);
    if (services)
    {
        {
            VD_PROFILE_SCOPE("SoundLibrary_WaitForPreSimJob");
            services->SoundWaitForPreSimJob();
        }
        services->UIEndPreUpdate();
    }
    CCpuStatistics::Get().MarkEnd(E_CPU_TIMER_PREUPDATE);
}

void GameState_PreUpdateRender(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameState_PreUpdateRender");
    IGameStateFrameServices* services = IGameStateFrameServices::Instance;
    if (!services)
        return;
    if (InputManagersExist() && !GameStateIsInputSuspended())
    {
        VD_PROFILE_SCOPE("InputMgr_Update");
        services->InputUpdateRender(info.m_StepTime);
    }
    if (CGameCameraManager::Instance)
    {
        VD_PROFILE_SCOPE("GameCameraManager_UpdateRender");
        services->CameraUpdateRender(info.m_RenderStep, info.m_FrameFraction, info.m_ClockFrameStep);
    }
    VD_PROFILE_SCOPE("GameSoundLibrary_BeginUpdateRender");
    services->SoundBeginUpdateRender(info.m_RenderStep, info.m_ClockFrameStep, info.m_FrameFraction);
}

void GameState_UpdatePhysics(f32 dt)
{
    MemoryScopePush(PHYSICS_STEP_MEMORY_TAG, "GameState_UpdatePhysics");
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    const f32 time_scale = Base::CClock::Instance ? Base::CClock::Instance->m_TimeScale : 1.0f;
    if (time_scale >= MIN_PHYSICS_TIME_SCALE && physics && GameStateDebugPhysicsUpdate() == 1)
    {
        VD_PROFILE_SCOPE("GameState_UpdatePhysics");
        physics->Update(dt);
    }
    // The step's timer streams start empty every frame.
    if (physics)
        physics->ResetHavokTimers();
    // Collisions, damage and the callbacks run even while the step is held, so that what the last
    // step reported is never left behind.
    if (physics)
        ProcessCollisionArray();
    if (IDamageListenerSystem* damage = IDamageListenerSystem::Instance)
    {
        VD_PROFILE_SCOPE("CDamageListener_ProcessEvents");
        damage->ProcessEvents();
    }
    if (physics)
    {
        VD_PROFILE_SCOPE("FirePostSimulationCallback");
        const bool marked = physics->IsMarked(CPhysicsSystem::WRITE);
        VD_ASSERT_TEXT(marked, "IsMarked(WRITE) && \"You have to mark the world for write to access non-const "
                               "pointer to world.\"");
        // Callbacks change the world: without the write mark they would race the workers.
        if (marked && IPhysicsStepEvents::Instance)
            IPhysicsStepEvents::Instance->FirePostSimulationCallbacks(dt);
    }
    MemoryScopePop();
}

void GameStateInstallSystemManagerHooks()
{
    SGameSystemManagerHooks hooks = GameSystemGetManagerHooks();
    hooks.m_MarkPhysicsWorldForWrite = [](bool unmark) {
        CPhysicsSystem* physics = CPhysicsSystem::Instance;
        if (!physics)
            return false;
        physics->MarkWorld(unmark, true);
        return true;
    };
    GameSystemSetManagerHooks(&hooks);
}

void GameState_UpdateDeveloperTools(f32 dt)
{
    // Tools may change the world (spawn commands, hot keys): they run under the write mark.
    CPhysicsWorldWriteMark physics_mark;
    MemoryScopePush(DEVELOPER_TOOLS_MEMORY_TAG, "GameState_UpdateDeveloperTools");
    DeveloperToolsUpdate(dt);
    MemoryScopePop();
}

u32 GetPauseReasons()
{
    u32 reasons = 0;
    const IGameStateFrameServices* services = IGameStateFrameServices::Instance;
    if (services && CGameCameraManager::Instance && services->IsCameraPausing())
        reasons |= E_PAUSE_REASON_CAMERA;
    if (services && CDebugMenu::Instance && services->IsDebugMenuPausing())
        reasons |= E_PAUSE_REASON_DEBUG_MENU;
    if (services && services->IsEventHandlerPausing())
        reasons |= E_PAUSE_REASON_EVENT_HANDLER;
    if (CGamePauseUtility::Instance && CGamePauseUtility::Instance->IsPaused())
        reasons |= E_PAUSE_REASON_PAUSE_UTILITY;
    return reasons;
}

void UpdatePausedStatus(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdatePausedStatus");
    const CGameState::EGameState state = CGameState::GetState();
    if (state != CGameState::E_GAME_FRONTEND && state != CGameState::E_GAME_RUN)
        return;
    if (CGamePauseUtility::Instance)
        CGamePauseUtility::Instance->Update(info.m_CameraStepTime);
    // Sampled once: a reason that came and went within the frame leaves the clock running.
    const u32 reasons = GetPauseReasons();
    if (Base::CClock::Instance)
        Base::CClock::Instance->SetPaused(reasons != 0);
}

void UpdatePausedStatus(f32 step_time)
{
    SGameUpdateInfo info;
    info.m_StepTime = step_time;
    info.m_CameraStepTime = step_time;
    UpdatePausedStatus(info);
}

void CGameState::UpdateDeletionOfRenderResources()
{
    CProfilerZone zone(__FILE__, __LINE__, "CGameState::UpdateDeletionOfRenderResources");
    VD_PROFILE_SCOPE("CGameState_UpdateDeletionOfRenderResources");
    IGameStateFrameServices* services = IGameStateFrameServices::Instance;
    if (!services)
        return;
    // Only once the draw thread is idle may its resources go: game code can then release render
    // objects at any time during the frame.
    services->WaitForDrawThread();
    services->ReleaseOcclusionVolumeItems();
    services->DeleteQueuedModelInstances();
}
