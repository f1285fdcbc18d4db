// The Frontend's sub-state handlers, from the title to the main menu and into Run, and the load wait's
// progress and readiness step.
#include <algorithm>
#include <utility>

#include "components/console/console.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatefrontend.h"
#include "game/gamestates/gamestatefrontendlocal.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"
#include "game/worldservices/worldtime.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

namespace
{
/// The load wait's shares of the loading bar.
constexpr f32 LOAD_WAIT_CHARACTER_SHARE = 0.05f;
constexpr f32 LOAD_WAIT_CLIMATE_SHARE = 0.05f;
constexpr f32 LOAD_WAIT_LOCATION_SHARE = 0.45f;
constexpr f32 LOAD_WAIT_LANDSCAPE_SHARE = 0.1f;
constexpr f32 LOAD_WAIT_SPAWN_SHARE = 0.2f;
constexpr f32 LOAD_WAIT_ROUND_SPAWN_SHARE = 0.1f;
constexpr f32 LOAD_WAIT_ROUND_OFFSET = 0.2f;
constexpr f32 LOAD_WAIT_SETTLE_SHARE = 0.05f;
/// How long the spawn system stays in burst mode while the reserve settles, seconds.
constexpr f32 SETTLE_SPAWN_BURST_SECONDS = 1.0f;
/// The hour a lodge visit starts at.
constexpr f32 LODGE_START_HOUR = 9.0f;
/// Events that have no name in the program: the game start with its reserve.
constexpr u32 START_GAME_EVENT_HASH = 0x25F97814u;
/// The UI group tags the main menu switches off (the second is the heads-up display group).
constexpr u32 MENU_HIDDEN_GROUP_TAG = 0x6704AFE4u;
constexpr u32 HUD_GROUP_TAG = 0x97B511F1u;

typedef CGameStateFrontend F;

SFrontendStatics& S()
{
    return FrontendStatics();
}

/// The reserve world's default reserve, never below 0.
i32 DefaultReserve()
{
    const i32 reserve = CReserveWorld::Instance ? CReserveWorld::Instance->GetDefaultReserve() : 0;
    return reserve < 0 ? 0 : reserve;
}

void UpdateAwaitUnload()
{
    VD_PROFILE_SCOPE("UpdateAwaitUnload");
    if (!LoadingFactoryHasPendingDeletions())
        F::SetSubState(F::ELoadGlobal);
}

void UpdateLoadGlobal()
{
    VD_PROFILE_SCOPE("UpdateLoadGlobal");
    // No title movie plays here: the title counts as finished at once.
    if (CConsole* console = CConsole::Instance)
    {
        i32 autostart = 0;
        bool demo = false;
        console->ReadButtfile(S().m_AutorunButtfile, &autostart, &demo);
        if (autostart != 0)
            S().m_QuickBoot = true;
    }
    if (S().m_StartMode != F::E_START_RETURN || S().m_QuickBoot || S().m_AutoStart)
        F::SetSubState(F::EReserveResources);
    else
        F::EnterPressStart();
}

void UpdatePressStart()
{
    VD_PROFILE_SCOPE("UpdatePressStart");
    if (FrontendIsPopupActive())
        return;
    if (COnlinePlatformSystemBase* online = COnlinePlatformSystemBase::Instance)
    {
        if (!online->GetAccountManager().IsAccountReady())
            return;
    }
    // Offline the account is logged in as soon as it is ready.
    F::SetSubState(F::ELogin);
}

void UpdateLogin()
{
    VD_PROFILE_SCOPE("UpdateLogin");
    if (FrontendIsPopupActive())
        return;
    S().m_LoginEndTime = TimerGetTicks();
    if (S().m_ReturnReason == F::E_RETURN_FORCED_LOGOUT && S().m_CurrentVisit > 1)
    {
        F::RequestGame(-1, F::E_START_RETURN, F::TCompletionCallback());
        S().m_ReturnReason = F::E_RETURN_NONE;
    }
    else
        F::SetSubState(F::EReserveResources);
}

void UpdateSwitchReserve()
{
    SFrontendStatics& s = S();
    LoadingPauseGame(true);
    i32 reserve = s.m_RequestedReserve < 0 ? DefaultReserve() : s.m_RequestedReserve;
    switch (s.m_StartMode)
    {
    case F::E_START_MENU:
    case F::E_START_TRAVEL:
        reserve = s.m_MenuReserve;
        break;
    case F::E_START_LODGE:
        if (CReserveWorld::Instance)
            CReserveWorld::Instance->ResetPlayerRecord();
        if (CWorldTime::Instance)
            CWorldTime::Instance->SetTimeOfDay(LODGE_START_HOUR);
        reserve = s.m_LodgeReserve;
        break;
    default:
        // Lobby and host loads take the requested reserve: there is no network session to ask.
        break;
    }
    CLandscapeManager* landscape = CLandscapeManager::Instance;
    if (s.m_StartMode != F::E_START_RETURN && landscape && !landscape->IsIdle())
        return;
    FrontendSuspendLandscape(true);
    GameStateDispatchEvents();
    if (IGameWorld::Instance)
        IGameWorld::Instance->Reset();
    if (CReserveWorld::Instance)
        CReserveWorld::Instance->BeginUnload();
    {
        CPhysicsWorldWriteMark mark;
        LoadingDeleteQueuedBackgroundObjects();
    }
    if (CReserveWorld::Instance)
        CReserveWorld::Instance->LoadReserve(reserve, CReserveWorld::TReserveCallback(),
                                             CReserveWorld::TReserveCallback());
    F::SetSubState(F::EAwaitUnload);
}

void UpdateLogout()
{
    // Offline the logout ends at once.
    if (FrontendIsPopupActive())
        return;
    S().m_SaveSettings = true;
    F::SetSubState(F::EAwaitUnload);
}

/// First visit: the reserve world's one-time set-up and its default reserve. False while a
/// notification is shown.
bool InitializeReserve()
{
    VD_PROFILE_SCOPE("CGameStateFrontend_InitializeReserve");
    CReserveWorld* reserves = CReserveWorld::Instance;
    if (S().m_CurrentVisit == 1 && reserves && !S().m_ReserveInitialized)
    {
        reserves->Initialize();
        S().m_ReserveInitialized = true;
        if (reserves->GetCurrentReserve() < 0)
            reserves->LoadReserve(DefaultReserve(), CReserveWorld::TReserveCallback(),
                                  CReserveWorld::TReserveCallback());
    }
    return !FrontendIsPopupActive();
}

void UpdateReserveResources(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("UpdateReserveResources");
    if (!InitializeReserve())
        return;
    CReserveWorld* reserves = CReserveWorld::Instance;
    if (reserves)
        reserves->UpdateReserveResources(info);
    const bool loaded = !reserves || (reserves->GetLoadState() == CReserveWorld::E_LOAD_STATE_LOADED &&
                                      reserves->GetPendingRequests() == 0);
    if (loaded)
        F::SetSubState(F::ELoadSpawn);
}

void UpdateLoadSpawn()
{
    VD_PROFILE_SCOPE("UpdateLoadSpawn");
    SFrontendStatics& s = S();
    s.m_SpawnLoadStartTime = TimerGetTicks();
    const SLoadingStatus status = LoadingStatusGet();
    if (!status.m_LocationsIdle)
        return;
    CReserveWorld* reserves = CReserveWorld::Instance;
    if (reserves)
        reserves->UpdateLocations();
    s.m_PlayerInfoPrepared = true;

    CMatrix4f start;
    if (reserves)
        start = reserves->GetDefaultStartTransform();
    if (CGameCameraManager::Instance)
        CGameCameraManager::Instance->SetStartTransform(start);
    CLandscapeManager* landscape = CLandscapeManager::Instance;
    if (landscape)
        landscape->SetFocusPosition(start.GetTranslation());

    CCharacter* character = CCharacterManager::Instance ? CCharacterManager::Instance->GetLocalPlayerCharacter() : nullptr;
    if (s.m_PlayerCharacterCreated && character)
        character->SetTransform(start);
    else if (CBaseNetworkManager::Instance)
        CBaseNetworkManager::Instance->SpawnLocalPlayer(start);

    s.m_Wait.m_LocationBaseline = std::max(status.m_PendingLocations, 1);
    FrontendSuspendLandscape(false);
    s.m_PlayerCharacterCreated = true;
    F::SetSubState(F::ELoadWait);
}

void SetGroupTag(const char* name, u32 hash, bool value)
{
    if (CUIManager::Instance)
        CUIManager::Instance->SetGroupVisibilityTag(name ? HashString(name) : hash, value, __FILE__, __LINE__);
}

/// The reserve is ready: into the main menu (a return load) or straight into Run (the other modes).
void FinishLoadWait(const SLoadingStatus& status)
{
    SFrontendStatics& s = S();
    LoadingPauseGame(false);
    if (s.m_AutoStart)
    {
        F::SetSubState(F::EMainMenu);
        F::MainMenuSelect(F::E_MENU_START, 0);
        return;
    }
    if (!s.m_QuickBoot && (status.m_SpawnActive || status.m_SpawnBurstTime > 0.0f))
        return;
    GameStatePostEvent("frontend.new.loaded");
    if (s.m_StartMode == F::E_START_RETURN)
    {
        s.m_MainMenuTime = TimerGetTicks();
        GameStatePostEvent("ui.frontend.menu.activate");
        F::SetSubState(F::EMainMenu);
        if (s.m_InputBlocked && CInputManager::Instance)
            CInputManager::Instance->GetContext().DecrementCount();
        s.m_InputBlocked = false;
        if (!s.m_QuickBoot && !s.m_AutoStart)
        {
            FrontendSetScene("title", false);
            SetGroupTag("pause", 0, false);
            SetGroupTag(nullptr, MENU_HIDDEN_GROUP_TAG, false);
            SetGroupTag(nullptr, HUD_GROUP_TAG, false);
            SetGroupTag("main", 0, true);
            if (CUIManager::Instance)
                CUIManager::Instance->SetVisibilityTag(HashString("main_menu"), true, __FILE__, __LINE__);
        }
    }
    else
        F::StartRun();
    if (s.m_Callback)
    {
        F::TCompletionCallback callback = std::move(s.m_Callback);
        s.m_Callback = F::TCompletionCallback();
        callback();
    }
}

void UpdateLoadWait()
{
    VD_PROFILE_SCOPE("UpdateLoadWait");
    const SLoadingStatus status = LoadingStatusGet();
    const EFrontendLoadWaitResult result = FrontendLoadWaitStep(status, S().m_QuickBoot, S().m_Wait);
    if (result == E_LOAD_WAIT_SETTLING)
        LoadingRaiseSpawnBurst(SETTLE_SPAWN_BURST_SECONDS);
    else if (result == E_LOAD_WAIT_DONE)
        FinishLoadWait(status);
}

void UpdateMainMenu()
{
    VD_PROFILE_SCOPE("UpdateMainMenu");
    if (S().m_QuickBoot)
        F::MainMenuSelect(F::E_MENU_START, 0);
}

void UpdateStartRun()
{
    VD_PROFILE_SCOPE("UpdateDone");
    if (S().m_Benchmark)
        GameStatePostEventWithU32("activate_benchmark", S().m_BenchmarkArgument);
    CGameState::RequestState(CGameState::E_GAME_RUN);
}

void UpdateQuit()
{
    VD_PROFILE_SCOPE("UpdateDone");
    // No online operations can be pending offline.
    GameStatePostEvent("quit_the_game");
}
} // namespace

void FrontendRunSubState(const SGameUpdateInfo& info)
{
    switch (S().m_SubState)
    {
    case F::EAwaitUnload:
        UpdateAwaitUnload();
        break;
    case F::ELoadGlobal:
        UpdateLoadGlobal();
        break;
    case F::EPressStart:
        UpdatePressStart();
        break;
    case F::ELogin:
        UpdateLogin();
        break;
    case F::ESwitchReserve:
        UpdateSwitchReserve();
        break;
    case F::ELogout:
        UpdateLogout();
        break;
    case F::EReserveResources:
        UpdateReserveResources(info);
        break;
    case F::ELoadSpawn:
        UpdateLoadSpawn();
        break;
    case F::ELoadWait:
        UpdateLoadWait();
        break;
    case F::EMainMenu:
        UpdateMainMenu();
        break;
    case F::EStartRun:
        UpdateStartRun();
        break;
    case F::EQuit:
        UpdateQuit();
        break;
    default:
        break;
    }
}

void CGameStateFrontend::MainMenuSelect(i32 kind, i32 value)
{
    SFrontendStatics& s = S();
    if (s.m_SubState != EMainMenu)
        return;
    switch (kind)
    {
    case E_MENU_RESERVE:
        s.m_MenuReserve = value;
        break;
    case E_MENU_LODGE:
        s.m_LodgeReserve = value;
        break;
    case E_MENU_START:
    {
        if (CReserveWorld::Instance)
            CReserveWorld::Instance->ResetPlayerRecord();
        StartRun();
        if (CEventSystem::Instance)
        {
            const i32 reserve = CReserveWorld::Instance ? std::max(CReserveWorld::Instance->GetCurrentReserve(), 0) : 0;
            NEvent::SEventArguments arguments;
            arguments.Set(1, &reserve);
            const NEvent::SEventId id(START_GAME_EVENT_HASH, 0);
            CEventSystem::Instance->SendEvents(&id, 1, arguments);
        }
        break;
    }
    default:
        break;
    }
}

EFrontendLoadWaitResult FrontendLoadWaitStep(const SLoadingStatus& status, bool quick_boot, SFrontendLoadWait& wait)
{
    f32 base = status.m_CharacterExists ? LOAD_WAIT_CHARACTER_SHARE : 0.0f;
    if (!status.m_ClimateLoading)
        base += LOAD_WAIT_CLIMATE_SHARE;
    const bool landscape_idle = status.m_LandscapeIdle;
    const i32 locations = status.m_PendingLocations;
    const i32 spawns = status.m_PendingSpawnLoads;
    wait.m_SpawnMaximum = std::max(std::max(wait.m_SpawnMaximum, spawns), 1);
    const bool spawning = status.m_SpawnActive || status.m_SpawnBurstTime > 0.0f;

    const f32 m = LoadingShare(f32(locations), f32(std::max(wait.m_LocationBaseline, 1))) * LOAD_WAIT_LOCATION_SHARE +
                  (landscape_idle ? base + LOAD_WAIT_LANDSCAPE_SHARE : base);
    // A spawn count that rises again once the locations are in is a new round of spawning.
    if (spawning && locations == 0 && wait.m_PreviousSpawnCount >= 1 && wait.m_PreviousSpawnCount < spawns)
    {
        ++wait.m_SpawnRounds;
        wait.m_SpawnMaximum = spawns;
    }
    wait.m_PreviousSpawnCount = spawns;
    const f32 u = LoadingShare(f32(spawns), f32(wait.m_SpawnMaximum));
    f32 v = m + (wait.m_SpawnRounds >= 1 ? u * LOAD_WAIT_ROUND_SPAWN_SHARE + LOAD_WAIT_ROUND_OFFSET
                                          : u * LOAD_WAIT_SPAWN_SHARE);

    const bool world_settled = (spawning || spawns <= 0) && status.m_LocationsIdle && !status.m_ClimateLoading &&
                               status.m_RoadQueueEmpty && status.m_StreamerIdle;
    const bool ready = status.m_CharacterExists && landscape_idle && (quick_boot || world_settled);
    if (!ready)
    {
        wait.m_Progress = std::max(wait.m_Progress, v);
        wait.m_SettleCountdown = SFrontendLoadWait::FRONTEND_SETTLE_UPDATES_DEFAULT;
        return E_LOAD_WAIT_BUSY;
    }
    const i32 old = wait.m_SettleCountdown;
    // The countdown stays at 0 once run out, so that a later wait does not start it again.
    wait.m_SettleCountdown = std::max(old - 1, 0);
    if (old >= 2)
    {
        if (wait.m_SpawnRounds > 1)
            v += LoadingShare(f32(wait.m_SettleCountdown), f32(SFrontendLoadWait::FRONTEND_SETTLE_UPDATES_DEFAULT)) *
                 LOAD_WAIT_SETTLE_SHARE;
        wait.m_Progress = std::max(wait.m_Progress, v);
        return E_LOAD_WAIT_SETTLING;
    }
    wait.m_Progress = std::max(wait.m_Progress, v);
    if (quick_boot || spawning || spawns < 1)
        return E_LOAD_WAIT_DONE;
    return E_LOAD_WAIT_HOLD;
}
