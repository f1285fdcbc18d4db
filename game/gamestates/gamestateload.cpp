// The Load state: enter, exit, the time-sliced loading loop and its seven sub-state steps.
#include "game/gamestates/gamestateload.h"

#include <algorithm>
#include <memory>

#include "components/appsystem/clock.h"
#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/physics/physicssystem.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/gamestates/teleporthost.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/reserve/reserveworld.h"
#include "game/roads/roadmanager.h"
#include "game/sound/dialoguemanager.h"
#include "game/ui/uimanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

namespace
{
/// Per-update allowance of the loading loop and the streamer's budget in each pass.
constexpr u64 LOAD_LOOP_BUDGET_US = 30000;
constexpr u32 LOAD_STREAMER_BUDGET_US = 25000;
/// The loading screen's bar moves at most this much per second.
constexpr f32 LOAD_SHOWN_PROGRESS_RATE = 0.1f;
/// How long the spawn system stays in burst mode while the world settles, seconds.
constexpr f32 LOAD_SPAWN_BURST_SECONDS = 1.0f;
/// Memory tag of the loading work.
constexpr u8 LOAD_MEMORY_TAG = 25;

struct SLoadStatics
{
    bool m_Active = false;
    std::shared_ptr<Base::IConsole::SLoadingLock> m_Lock;
    i32 m_SubState = CGameStateLoad::EUnloadLocations;
    u64 m_SubStateStart[CGameStateLoad::ESubStateCount] = {};
    u64 m_SubStateEnd[CGameStateLoad::ESubStateCount] = {};
    u64 m_LoadStart = 0;
    u64 m_LoadEnd = 0;
    f32 m_ShownProgress = 0.0f;
    i32 m_UnloadBaseline = 0;
    i32 m_LocationBaseline = 0;
    SLoadDone m_Done;
    bool m_SpawnReset = true;
};

SLoadStatics s_Load;

/// The bar only moves forward within a load.
void SetProgress(f32 progress)
{
    s_Load.m_Done.m_Progress = std::max(s_Load.m_Done.m_Progress, progress);
}

/// Where the player starts: the local player's character when it exists, else the reserve's start.
CMatrix4f StartTransform()
{
    CMatrix4f start;
    if (CReserveWorld::Instance)
        start = CReserveWorld::Instance->GetDefaultStartTransform();
    if (CCharacterManager::Instance)
    {
        if (const CCharacter* character = CCharacterManager::Instance->GetLocalPlayerCharacter())
            character->GetTransform(start);
    }
    return start;
}

void StepUnloadLocations(const SLoadingStatus& status)
{
    VD_PROFILE_SCOPE("SubStateUnloadLocations");
    SetProgress(LoadingShare(f32(status.m_PendingLocations), f32(s_Load.m_UnloadBaseline)) * LOAD_PROGRESS_UNLOAD_SHARE);
    if (status.m_LocationsIdle && !status.m_FactoryDeletionsPending)
        s_Load.m_SubState = CGameStateLoad::ELoadStartPosition;
}

void StepLoadStartPosition(const SLoadingStatus& status)
{
    VD_PROFILE_SCOPE("SubStateLoadStartPosition");
    SetProgress(LOAD_PROGRESS_START_POSITION);
    if (!status.m_LocationsIdle)
        return;
    const CMatrix4f start = StartTransform();
    if (CGameCameraManager::Instance)
        CGameCameraManager::Instance->SetStartTransform(start);
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
    {
        landscape->SetFocusPosition(start.GetTranslation());
        landscape->SuspendPatchLoading(false);
    }
    s_Load.m_SubState = CGameStateLoad::ELoadingWorld;
    s_Load.m_LocationBaseline = 0;
}

void StepLoadingWorld(const SLoadingStatus& status, const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("SubStateLoadingWorld");
    CLandscapeManager* landscape = CLandscapeManager::Instance;
    VD_ASSERT_TEXT(landscape, "lm");
    SetProgress(LOAD_PROGRESS_WORLD);
    if (landscape)
        landscape->Update(info.m_StepTime, false);
    if (!status.m_StreamerIdle || !status.m_LandscapeIdle)
        return;
    if (CRoadManager* roads = LoadingGetRoadManager())
        roads->StartLoading();
    if (s_Load.m_LocationBaseline == 0)
        s_Load.m_LocationBaseline = std::max(status.m_PendingLocations, 1);
    s_Load.m_SubState = CGameStateLoad::ELoadingLocations;
}

void StepLoadingLocations(const SLoadingStatus& status)
{
    VD_PROFILE_SCOPE("SubStateLoadingLocations");
    SetProgress(LOAD_PROGRESS_LOCATIONS_FIRST + LoadingShare(f32(status.m_PendingLocations),
                                                             f32(s_Load.m_LocationBaseline)) *
                                                    LOAD_PROGRESS_LOCATIONS_SHARE);
    if (status.m_Teleporting || !status.m_StreamerIdle || !status.m_LocationsIdle)
        return;
    NEvent::CEvent& loaded = CGameState::GetLocationsLoadedEvents();
    if (loaded.IsBound())
    {
        // The listeners run first; the next pass moves on.
        CGameState::FireDeferredEvents(loaded);
        return;
    }
    s_Load.m_SubState = CGameStateLoad::EApplySaveData;
}

void StepApplySaveData(const SLoadingStatus& status)
{
    VD_PROFILE_SCOPE("SubStateApplySaveData");
    VD_ASSERT_TEXT(!status.m_Teleporting, "!IGameWorld::Instance->IsTeleporting()");
    s_Load.m_SubState = CGameStateLoad::EUpdateSpawning;
}

void StepUpdateSpawning(const SLoadingStatus& status)
{
    VD_PROFILE_SCOPE("SubStateUpdateSpawning");
    if (!status.m_CharacterExists || status.m_Teleporting)
        return;
    s_Load.m_Done.m_SpawnBaseline = status.m_PendingSpawnLoads;
    s_Load.m_SubState = CGameStateLoad::EDone;
}

void StepDone(const SLoadingStatus& status)
{
    VD_PROFILE_SCOPE("SubStateDone");
    MemoryScopePush(LOAD_MEMORY_TAG, "SubStateDone");
    NEvent::CEvent& done_events = CGameState::GetLoadDoneEvents();
    const ELoadDoneResult result = LoadDoneStep(status, done_events.IsBound(), s_Load.m_Done);
    if (result == E_LOAD_DONE_BUSY || result == E_LOAD_DONE_SETTLING)
        LoadingRaiseSpawnBurst(LOAD_SPAWN_BURST_SECONDS);
    if (result >= E_LOAD_DONE_HOLD && Base::CClock::Instance)
        Base::CClock::Instance->SetPaused(false);
    if (result == E_LOAD_DONE_FIRE_EVENTS)
        CGameState::FireDeferredEvents(done_events);
    if (result == E_LOAD_DONE_FINISH)
    {
        // The player's character stands as it was placed: no revive step exists for it yet.
        s_Load.m_SpawnReset = true;
        CGameState::RequestState(CGameState::E_GAME_RUN);
        s_Load.m_SubState = CGameStateLoad::ENone;
    }
    MemoryScopePop();
}

/// The loading overlay: the progress in whole percent and the systems' status lines.
void DrawOverlay()
{
    DebugPrintScreen(40, 10, LOADING_OVERLAY_WHITE, 1.0f, "PROGRESS %d%%", i32(s_Load.m_Done.m_Progress * 100.0f));
    LoadingDrawStatusLines(LoadingStatusGet(), true);
}

void RunSubState(const SLoadingStatus& status, const SGameUpdateInfo& info)
{
    switch (s_Load.m_SubState)
    {
    case CGameStateLoad::EUnloadLocations:
        StepUnloadLocations(status);
        break;
    case CGameStateLoad::ELoadStartPosition:
        StepLoadStartPosition(status);
        break;
    case CGameStateLoad::ELoadingWorld:
        StepLoadingWorld(status, info);
        break;
    case CGameStateLoad::ELoadingLocations:
        StepLoadingLocations(status);
        break;
    case CGameStateLoad::EApplySaveData:
        StepApplySaveData(status);
        break;
    case CGameStateLoad::EUpdateSpawning:
        StepUpdateSpawning(status);
        break;
    case CGameStateLoad::EDone:
        StepDone(status);
        break;
    default:
        break;
    }
}

/// Whole milliseconds between two counter values, in seconds.
f64 WholeMillisecondsAsSeconds(u64 from, u64 to)
{
    return f64((to - from) * 1000 / TIMER_FREQUENCY) * 0.001;
}
} // namespace

ELoadDoneResult LoadDoneStep(const SLoadingStatus& status, bool events_pending, SLoadDone& done)
{
    const f32 spawned = LoadingShare(f32(status.m_PendingSpawnLoads), f32(done.m_SpawnBaseline));
    done.m_Progress = std::max(done.m_Progress, LOAD_PROGRESS_DONE_FIRST + spawned * LOAD_PROGRESS_DONE_SHARE);
    const bool busy = status.m_PendingSpawnLoads > 0 || status.m_Teleporting || !status.m_StreamerIdle ||
                      !status.m_LocationsIdle || !status.m_RoadQueueEmpty || status.m_ClimateLoading ||
                      !status.m_LandscapeIdle || !status.m_HasController || !status.m_CharacterExists;
    if (busy)
    {
        done.m_SettleCountdown = LOAD_SETTLE_AFTER_BUSY;
        return E_LOAD_DONE_BUSY;
    }
    const i32 old = done.m_SettleCountdown;
    // Stays at 0 once run out, so that a hold does not start a long countdown again.
    done.m_SettleCountdown = std::max(old - 1, 0);
    if (old >= 2)
        return E_LOAD_DONE_SETTLING;
    if (!done.m_EventsFired && status.m_SpawnBurstTime > 0.0f)
        return E_LOAD_DONE_HOLD;
    if (events_pending)
    {
        done.m_EventsFired = true;
        done.m_SettleCountdown = LOAD_SETTLE_AFTER_BUSY;
        return E_LOAD_DONE_FIRE_EVENTS;
    }
    done.m_EventsFired = false;
    return E_LOAD_DONE_FINISH;
}

void CGameStateLoad::Enter()
{
    if (s_Load.m_Active)
        return;
    s_Load.m_Active = true;
    s_Load.m_Lock = std::make_shared<Base::IConsole::SLoadingLock>();
    for (u32 i = 0; i < ESubStateCount; ++i)
        s_Load.m_SubStateStart[i] = s_Load.m_SubStateEnd[i] = 0;
    s_Load.m_Done = SLoadDone();
    s_Load.m_ShownProgress = 0.0f;
    LoadingSetResourceLoading(true);
    s_Load.m_LoadStart = TimerGetTicks();
    s_Load.m_LoadEnd = 0;

    VD_ASSERT_TEXT(CPhysicsSystem::Instance != nullptr, "CPhysicsSystem::Instance != 0x0");
    VD_ASSERT_TEXT(CCharacterManager::Instance != nullptr, "CCharacterManager::Instance != 0x0");
    VD_ASSERT_TEXT(IGameWorld::Instance != nullptr, "IGameWorld::Instance != 0x0");

    GameStateSendEvents("game_loading_initiated");
    if (CUIManager::Instance)
        CUIManager::Instance->SetGroupVisibilityTag(HashString("load"), true, __FILE__, __LINE__);
    LoadingPauseGame(true);
    if (CDialogueManager* dialogue = CDialogueManager::Instance)
        dialogue->ClearQueues();
    {
        CPhysicsWorldWriteMark mark;
        if (IGameWorld::Instance)
            IGameWorld::Instance->ReleaseLockedObjects();
        s_Load.m_UnloadBaseline = LoadingStatusGet().m_PendingLocations;
        if (IGameWorld::Instance)
            IGameWorld::Instance->Reset();
    }
    CGameState::SetResourceLoaderDefaultBudget(RESOURCE_LOADER_DEFAULT_BUDGET_US);
    s_Load.m_SubState = EUnloadLocations;
    s_Load.m_SubStateStart[EUnloadLocations] = TimerGetTicks();
    if (CLandscapeManager::Instance)
        CLandscapeManager::Instance->SuspendPatchLoading(true);
}

void CGameStateLoad::Exit()
{
    if (!s_Load.m_Active)
        return;
    s_Load.m_Active = false;
    s_Load.m_Done.m_Progress = 1.0f;
    const u64 now = TimerGetTicks();
    for (i32 i = EUnloadLocations; i < ESubStateCount; ++i)
    {
        if (!s_Load.m_SubStateStart[i])
            continue;
        // A sub-state cut short by the exit ends now.
        const u64 end = s_Load.m_SubStateEnd[i] >= s_Load.m_SubStateStart[i] ? s_Load.m_SubStateEnd[i] : now;
        VD_LOG_INFO("LOADING", "Substate %s took %0.2f seconds", GetSubStateName(i),
                    WholeMillisecondsAsSeconds(s_Load.m_SubStateStart[i], end));
    }
    if (Base::IConsole* console = Base::GetConsole())
        console->SetEnabled(false);
    GameStatePostEvent("game_loading_completed");
    s_Load.m_LoadEnd = TimerGetTicks();
    const u64 microseconds = (s_Load.m_LoadEnd - s_Load.m_LoadStart) * 1000000ull / TIMER_FREQUENCY;
    VD_LOG_INFO("DEFAULT", "GameStateLoad completed in %0.2f seconds!!!", f64(microseconds) * 0.000001);
    LoadingSetResourceLoading(false);
    s_Load.m_Lock.reset();
}

void CGameStateLoad::Update(const SGameUpdateInfo& info)
{
    // A running teleport moves first, so that the load places the player's start where the teleport
    // took it; until it has moved, the load waits.
    if (GameTeleportHostStepLoading(info))
        return;
    MemoryScopePush(LOAD_MEMORY_TAG, "GameStateLoad_Update");
    VD_PROFILE_SCOPE("GameStateLoad_Update");
    const f32 dt = info.m_ClockFrameStep;
    DrawOverlay();
    GameState_PreUpdate(info);
    GameState_UpdateDeveloperTools(dt);
    // The network manager's updates and the online services take their places here once they exist.
    LoadingUpdateFrameSystems(dt);
    {
        CPhysicsWorldWriteMark mark;
        VD_PROFILE_SCOPE("CEventSystem_DispatchEvents");
        GameStateDispatchEvents();
    }
    const u64 start = TimerGetTicks();
    const u64 budget = LOAD_LOOP_BUDGET_US * TIMER_FREQUENCY / 1000000ull;
    while (s_Load.m_SubState != ENone && TimerGetTicks() - start < budget)
    {
        {
            CPhysicsWorldWriteMark mark;
            GameState_UpdatePhysics(info.m_StepTime);
        }
        {
            CPhysicsWorldWriteMark mark;
            VD_PROFILE_SCOPE("StreamerUpdate");
            LoadingStreamerUpdate(LOAD_STREAMER_BUDGET_US);
        }
        {
            CPhysicsWorldReadMark mark;
            if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
                physics->GetRaycastScheduler().Step();
        }
        {
            CPhysicsWorldWriteMark mark;
            if (CRoadManager* roads = LoadingGetRoadManager())
                roads->UpdateLoadQueue();
            // The game world's loading update steps its game-location system.
            if (IGameWorld* world = IGameWorld::Instance)
            {
                world->UpdateLoading(info);
                world->UpdateLoadingPost(info);
            }
        }
        if (CUIManager* ui = CUIManager::Instance)
            ui->PostSimUpdate();
        const i32 old = s_Load.m_SubState;
        {
            CPhysicsWorldWriteMark mark;
            RunSubState(LoadingStatusGet(), info);
        }
        if (s_Load.m_SubState != old)
        {
            const u64 now = TimerGetTicks();
            s_Load.m_SubStateEnd[old] = now;
            s_Load.m_SubStateStart[s_Load.m_SubState] = now;
        }
        // The settle countdown counts updates: one step of it per update.
        if (old == EDone)
            break;
    }
    // The bar follows the progress at a bounded rate.
    const f32 shown = std::min(s_Load.m_ShownProgress + dt * LOAD_SHOWN_PROGRESS_RATE, s_Load.m_Done.m_Progress);
    s_Load.m_ShownProgress = std::clamp(shown, 0.0f, 1.0f);
    CGameState::UpdateDeletionOfRenderResources();
    MemoryScopePop();
}

const char* CGameStateLoad::GetSubStateName(i32 sub_state)
{
    static const char* const kNames[ESubStateCount] = {"ENone",         "EUnloadLocations", "ELoadStartPosition",
                                                       "ELoadingWorld", "ELoadingLocations", "EApplySaveData",
                                                       "EUpdateSpawning", "EDone"};
    return sub_state >= 0 && sub_state < ESubStateCount ? kNames[sub_state] : "Invalid State";
}

i32 CGameStateLoad::GetSubState()
{
    return s_Load.m_SubState;
}

bool CGameStateLoad::IsActive()
{
    return s_Load.m_Active;
}

f32 CGameStateLoad::GetProgress()
{
    return s_Load.m_Done.m_Progress;
}

f32 CGameStateLoad::GetShownProgress()
{
    return s_Load.m_ShownProgress;
}

i32 CGameStateLoad::GetSettleCountdown()
{
    return s_Load.m_Done.m_SettleCountdown;
}

bool CGameStateLoad::GetSpawnResetFlag()
{
    return s_Load.m_SpawnReset;
}

void CGameStateLoad::SetSpawnResetFlag(bool reset)
{
    s_Load.m_SpawnReset = reset;
}

SGameStateHandlers CGameStateLoad::GetHandlers()
{
    SGameStateHandlers handlers;
    handlers.m_Enter = &CGameStateLoad::Enter;
    handlers.m_Exit = &CGameStateLoad::Exit;
    handlers.m_Update = &CGameStateLoad::Update;
    return handlers;
}

void CGameStateLoad::Reset()
{
    s_Load = SLoadStatics();
}
