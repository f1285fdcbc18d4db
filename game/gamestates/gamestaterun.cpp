// The Run state's simulation step in its fixed order, and its enter and exit.
#include "game/gamestates/gamestaterun.h"

#include "components/appsystem/clock.h"
#include "components/devtools/cputimers.h"
#include "components/events/event.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/gameworld/gameworld.h"
#include "game/online/networkmanager.h"
#include "game/gamestates/gamestaterundebug.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/gamestates/posteffectparams.h"
#include "game/gamestates/teleporthost.h"
#include "game/gamestates/worldcentre.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/landscape/landscapemanager.h"
#include "game/settings/settingsmanager.h"
#include "game/sound/dialoguemanager.h"
#include "game/worldservices/multiplayerpoi.h"
#include "game/worldservices/vegetationinteraction.h"
#include "libs/io/streamer.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"
#include "game/worldservices/worldtime.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

namespace
{
/// The Run update's streamer allowance, microseconds.
constexpr u32 RUN_STREAMER_BUDGET_US = 2000;
// Profiler categories the thread's category is OR-ed with for the physics step.
constexpr u32 PROFILER_CATEGORY_PHYSICS = 8;
// Memory tag of the whole simulation step.
constexpr u8 RUN_UPDATE_MEMORY_TAG = 25;
// UI names known only by their hashes.
constexpr u32 UI_TAG_INGAME = 0x97B511F1u;
constexpr u32 UI_TAG_INGAME_OVERLAY = 0x6704AFE4u;
constexpr u32 UI_SCENE_INGAME_OVERLAY = 0x508AC7E2u;
// Posted once the Run state is entered.
constexpr u32 EVENT_RUN_STATE_ENTERED = 0xC10170F0u;

bool s_RunStateEntered = false;
CCamera s_CameraSnapshot;

SGameStepRecord StepRecord(const SGameUpdateInfo& info)
{
    SGameStepRecord record;
    record.m_StepTime = info.m_StepTime;
    record.m_ClockFrameStep = info.m_ClockFrameStep;
    record.m_Paused = info.m_Paused;
    return record;
}

void DispatchEvents()
{
    if (CEventSystem* events = CEventSystem::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("CEventSystem_DispatchEvents", 1.0f);
        CPhysicsWorldWriteMark mark;
        events->DispatchEvents();
    }
}

void RunPreSim(const SGameUpdateInfo& info)
{
    const f32 dt = info.m_StepTime;
    WaitForAIThread(true);
    {
        VD_PROFILE_SCOPE("RunRaycastThreads");
        RunRaycastThreads();
    }
    {
        VD_PROFILE_SCOPE("RunInputThread");
        RunInputThread(info);
    }
    {
        VD_PROFILE_SCOPE("WaitPreviousThreads");
        WaitPreviousThreads();
    }
    // The network player manager takes its place here once it exists.
    if (CBaseNetworkManager* network = CBaseNetworkManager::Instance)
    {
        VD_PROFILE_SCOPE("NetworkManager_Update_PreGame");
        CPhysicsWorldWriteMark mark;
        network->UpdatePreGame(dt);
    }
    // Online tasks, road decoration, water patches and the effect system's pre-simulation take their
    // places here once they exist.
    if (CWorldTime* world_time = CWorldTime::Instance)
    {
        {
            VD_PROFILE_SCOPE("WorldTime_Update");
            world_time->Update(dt);
        }
        VD_PROFILE_SCOPE("WorldTime_SetToD");
        if (NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance)
            graphics->SetTimeOfDay(world_time->GetTimeOfDay());
    }
    if (NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance)
    {
        VD_PROFILE_SCOPE("CCameraManager_Update");
        cameras->Update(info.m_CameraStepTime);
    }
    if (CCharacterManager* characters = CCharacterManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("CharacterManager_PreSim", 0.1f);
        characters->UpdatePreSim(dt);
    }
    if (CReserveWorld* reserve = CReserveWorld::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("ReserveWorld", 2.0f);
        CPhysicsWorldWriteMark mark;
        reserve->UpdatePreSim(info);
    }
    WaitForInputThread();
    if (CSettingsManager* settings = CSettingsManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("SettingsManager_Update", 0.1f);
        settings->Update();
    }
    // Login and streaming install take their places here once they exist.
    {
        VD_PROFILE_SCOPE_BUDGET("UpdatePostEffectsParams", 0.1f);
        UpdatePostEffectsParams();
    }
    // Critters, AI messages and the effects' physics models take their places here once they exist.
    if (CGameCameraManager* game_cameras = CGameCameraManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("CameraManager_UpdatePreChar", 0.1f);
        game_cameras->UpdatePreChar();
    }
    if (CDialogueManager* dialogue = CDialogueManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("DialogueManager_Update", 0.5f);
        dialogue->Update(dt, dt);
    }
    // Music, vehicles, operations and ammunition take their places here once they exist.
    DispatchEvents();
    // Player information, spawning, achievements and statistics take their places here once they exist.
    {
        VD_PROFILE_SCOPE_BUDGET("Streamer_Update", 2.0f);
        CPhysicsWorldWriteMark mark;
        if (StreamerGetInstance())
            StreamerUpdate(RUN_STREAMER_BUDGET_US);
    }
    {
        VD_PROFILE_SCOPE("UpdateDebug");
        CPhysicsWorldWriteMark mark;
        CGameStateRunDebug::UpdateDebug(info);
    }
    if (CMultiplayerPOIManager* points = CMultiplayerPOIManager::Instance)
        points->Update(dt, s_CameraSnapshot.GetTransform());
    // Vehicles, character variations and notification pop-ups take their places here once they exist.
}

void RunPostSim(const SGameUpdateInfo& info)
{
    const f32 dt = info.m_StepTime;
    {
        CPhysicsWorldWriteMark mark;
        UpdateCenterPosition();
    }
    CGameStateRunDebug::SetViewPoint(WorldCentreState().m_PlayerPosition, WorldCentreState().m_CameraDirection);
    // The effects' post-simulation step takes its place here once they exist.
    if (NGraphicsEngine::CLightManager::Instance)
    {
        VD_PROFILE_SCOPE("KickLightThread");
        KickLightThread(dt);
    }
    if (CCharacterManager* characters = CCharacterManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("CharacterManager_PostSim", 0.2f);
        CPhysicsWorldWriteMark mark;
        characters->UpdatePostSim(dt);
    }
    // A missing game camera manager has no camera job: neither kick nor sync.
    const bool camera_job = CGameCameraManager::Instance != nullptr;
    if (camera_job)
    {
        VD_PROFILE_SCOPE("KickCameraThread");
        KickCameraThread(info.m_CameraStepTime);
    }
    // Destruction, perception events and post-simulation rays take their places here once they exist.
    if (CBaseNetworkManager* network = CBaseNetworkManager::Instance)
    {
        // Awaited by the next update's WaitPreviousThreads.
        VD_PROFILE_SCOPE("NetworkManager_Update_PostSim");
        network->UpdatePostSim(dt);
    }
    // The sound library's UI objects take their place here once they exist.
    if (CUIManager* ui = CUIManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("UIManager_PostSimUpdate", 0.1f);
        ui->PostSimUpdate();
    }
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
    {
        VD_PROFILE_SCOPE("CLandscapeManager_UpdateEffects");
        landscape->UpdateEffects();
    }
    if (CVegetationInteraction* vegetation = CVegetationInteraction::Instance)
    {
        VD_PROFILE_SCOPE("VegetationInteraction_Update");
        vegetation->Update(dt);
    }
    // Matchmaking takes its place here once it exists.
    if (camera_job)
        SyncCameraThread();
    SyncLightThread();
    {
        VD_PROFILE_SCOPE("KickAIThread1");
        KickAIThread1(dt);
    }
    // The vehicles' post-update and the characters' physics-debugger step take their places here once
    // they exist.
    if (IGameWorld* world = IGameWorld::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("GameWorld_UpdatePostCamera", 1.0f);
        CPhysicsWorldWriteMark mark;
        world->UpdatePostCamera(StepRecord(info));
    }
    DispatchEvents();
    {
        CProfilerZone zone(__FILE__, __LINE__, "WaitForAIThread");
        WaitForAIThread(true);
    }

    SRunJobWords& words = GameStateRunJobWords();
    CReserveWorld* reserve = CReserveWorld::Instance;
    CpuFragmentStoreInt(&words.m_ReserveWorldDone, reserve ? 0 : 1);
    {
        VD_PROFILE_SCOPE("KickAIThread2");
        KickAIThread2(dt);
    }
    if (reserve)
    {
        VD_PROFILE_SCOPE("CReserveWorld");
        reserve->UpdateAsync(dt, s_CameraSnapshot.GetTransform());
    }
    // Set whatever the reserve world did: one that skipped its population step (not active) must not
    // leave AI job 2 waiting for ever.
    CpuFragmentStoreInt(&words.m_ReserveWorldDone, 1);
    // The backend, social and save-system continuations take their places here once they exist.
}
} // namespace

void CGameStateRun::Update(const SGameUpdateInfo& info)
{
    CProfilerZone zone(__FILE__, __LINE__, "CGameStateRun::Update");
    VD_PROFILE_SCOPE("GameStateRun_Update");
    MemoryScopePush(RUN_UPDATE_MEMORY_TAG, "CGameStateRun::Update");
    UpdatePausedStatus(info);
    const NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
    if (const CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr)
        s_CameraSnapshot = *camera;

    // Each stage stamps its frame phase for the CPU statistics.
    CCpuStatistics& cpu = CCpuStatistics::Get();
    cpu.MarkBegin(E_CPU_TIMER_PRESIM_SYSTEMS);
    {
        VD_PROFILE_SCOPE("Update/PreSim");
        RunPreSim(info);
    }
    cpu.MarkEnd(E_CPU_TIMER_PRESIM_SYSTEMS);
    cpu.MarkBegin(E_CPU_TIMER_PRESIM_OBJECTS);
    if (IGameWorld* world = IGameWorld::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("GameWorld_PreSim", 3.0f);
        CPhysicsWorldWriteMark mark;
        world->UpdatePreSim(StepRecord(info));
    }
    cpu.MarkEnd(E_CPU_TIMER_PRESIM_OBJECTS);
    DispatchEvents();
    cpu.MarkBegin(E_CPU_TIMER_PHYSICS);
    {
        VD_PROFILE_SCOPE_BUDGET("PhysicsUpdate", 1.0f);
        CPhysicsWorldWriteMark mark;
        const u32 category = ProfilerGetThreadCategory();
        ProfilerSetThreadCategory(category | PROFILER_CATEGORY_PHYSICS);
        GameState_UpdatePhysics(info.m_StepTime);
        ProfilerSetThreadCategory(category);
    }
    cpu.MarkEnd(E_CPU_TIMER_PHYSICS);
    cpu.MarkBegin(E_CPU_TIMER_POSTSIM_OBJECTS);
    if (IGameWorld* world = IGameWorld::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("GameWorld_UpdatePostSim", 5.0f);
        CPhysicsWorldWriteMark mark;
        world->UpdatePostSim(StepRecord(info));
    }
    cpu.MarkEnd(E_CPU_TIMER_POSTSIM_OBJECTS);
    DispatchEvents();
    // Phase 9 is the PostSim table.
    cpu.MarkBegin(E_CPU_TIMER_CAMERA);
    {
        VD_PROFILE_SCOPE("Update/PostSim");
        RunPostSim(info);
    }
    cpu.MarkEnd(E_CPU_TIMER_CAMERA);
    MemoryScopePop();
}

void CGameStateRun::Enter()
{
    // The game world exists from Init on; the first Run enter gives it the game's teleport host.
    GameTeleportHostAttach();
    if (s_RunStateEntered)
        return;
    if (CUIManager* ui = CUIManager::Instance)
    {
        ui->SetGroupVisibilityTag(UI_TAG_INGAME, true, __FILE__, __LINE__);
        ui->SetVisibilityTag(UI_TAG_INGAME, true, __FILE__, __LINE__);
        ui->SetGroupVisibilityTag(HashString("main"), false, __FILE__, __LINE__);
        ui->SetVisibilityTag(HashString("main"), false, __FILE__, __LINE__);
        ui->SetGroupVisibilityTag(HashString("load"), false, __FILE__, __LINE__);
        ui->SetVisibilityTag(HashString("load"), false, __FILE__, __LINE__);
        ui->DeactivateScene(HashString("intro"));
        ui->ActivateScene(UI_TAG_INGAME);
        if (ui->IsSceneActive(HashString("pause")))
            ui->SetGroupVisibilityTag(HashString("pause"), false, __FILE__, __LINE__);
    }
    s_RunStateEntered = true;
    WorldCentreState().m_LeadOffset = CVector3f();
    CGameState::SetResourceLoaderDefaultBudget(RESOURCE_LOADER_DEFAULT_BUDGET_US);
    // The post-effect setting, the location system's limit and the effect system's updates are set here
    // once those systems exist.
    if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
        physics->SetSimulationPaused(false);
    if (Base::CClock* clock = Base::CClock::Instance)
        clock->SetPaused(false);
    if (CWorldTime* world_time = CWorldTime::Instance)
        world_time->m_SpeedMultiplier = 1.0f;
    if (CGameCameraManager* game_cameras = CGameCameraManager::Instance)
        game_cameras->SetInPlay(1);
    // The bug-report command joins here once it exists.
    if (CEventSystem::Instance)
        NEvent::SendEventsByName("on_gamestaterun_enter");
    VD_LOG_INFO("AUTOTEST", "ON_GAMESTATE_ENTER_READY");
    if (CEventSystem::Instance)
    {
        CPhysicsWorldWriteMark mark;
        NEvent::PostEvent(EVENT_RUN_STATE_ENTERED);
    }
    WorldCentreReset();
}

void CGameStateRun::Exit()
{
    if (!s_RunStateEntered)
        return;
    if (CUIManager* ui = CUIManager::Instance)
    {
        ui->SetGroupVisibilityTag(HashString("pause"), false, __FILE__, __LINE__);
        ui->SetGroupVisibilityTag(UI_TAG_INGAME_OVERLAY, false, __FILE__, __LINE__);
        ui->SetGroupVisibilityTag(UI_TAG_INGAME, false, __FILE__, __LINE__);
        ui->DeactivateScene(UI_SCENE_INGAME_OVERLAY);
        ui->SetGroupVisibilityTag(HashString("load"), false, __FILE__, __LINE__);
    }
    // The local player's Run-exit step runs here once the character core exists.
    s_RunStateEntered = false;
    WaitForAIThread(false);
    if (CPhysicsSystem::Instance)
        WaitForRaycastThreads();
    // The behaviour trees' flushing pass, the live projectiles, the effect system and the skinning
    // fragments are stopped here once they exist.
    WorldCentreState().m_MovementClass = -1;
}

bool CGameStateRun::IsEntered()
{
    return s_RunStateEntered;
}

void CGameStateRun::Install()
{
    CGameState::SetStateHandlers(CGameState::E_GAME_RUN, GetHandlers());
    SGameSystemManagerHooks hooks = GameSystemGetManagerHooks();
    // The manager waits for the previous frame's jobs before it marks the physics world for writing.
    hooks.m_WaitPreviousThreads = &WaitPreviousThreads;
    GameSystemSetManagerHooks(&hooks);
    SRunDebugHooks debug_hooks;
    debug_hooks.m_PostEffectTuningPage = &RunPostEffectTuningPageHook;
    CGameStateRunDebug::SetHooks(&debug_hooks);
}

SGameStateHandlers CGameStateRun::GetHandlers()
{
    SGameStateHandlers handlers;
    handlers.m_Enter = &CGameStateRun::Enter;
    handlers.m_Exit = &CGameStateRun::Exit;
    handlers.m_Update = &CGameStateRun::Update;
    handlers.m_UpdateRender = &CGameStateRun::UpdateRenderOrLight;
    return handlers;
}

const CCamera& CGameStateRun::GetCameraSnapshot()
{
    return s_CameraSnapshot;
}
