// The Frontend state's entry, exit, frame update, render update and the requests other code sends it.
#include "game/gamestates/gamestatefrontend.h"

#include <cstring>
#include <utility>

#include "components/appsystem/clock.h"
#include "components/filesystem/fssetup.h"
#include "components/devtools/debugdraw.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatefrontendlocal.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/roads/roadmanager.h"
#include "game/sound/dialoguemanager.h"
#include "game/ui/uimanager.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

namespace
{
/// The reserve the trophy-lodge switch travels to: a return visit goes to the default reserve instead.
constexpr i32 LODGE_RESERVE = 5;
/// The event the Frontend posts on every enter (it has no name in the program).
constexpr u32 FRONTEND_ENTER_EVENT_HASH = 0x11D319E3u;
/// Per-update allowance of the loading loop, and each streamer call's budget.
constexpr u64 FRONTEND_LOOP_BUDGET_US = 30000;
constexpr u32 FRONTEND_STREAMER_BUDGET_US = 7500;
/// Log channel of the Frontend.
constexpr const char* FRONTEND_CHANNEL = "DEFAULT";

SFrontendStatics s_Frontend;

bool IsClockPaused()
{
    return Base::CClock::Instance && Base::CClock::Instance->IsPaused();
}

f32 SecondsBetween(u64 start, u64 end)
{
    return end > start ? f32(f64(end - start) / f64(TIMER_FREQUENCY)) : 0.0f;
}

/// The debug overlay: the sub-state's title at (40, 10) in white and, where the sub-state waits for
/// something, its status lines (red while busy, green when ready; timings yellow).
void DrawOverlay()
{
    const SFrontendStatics& s = s_Frontend;
    const CVector4f red(1.0f, 0.0f, 0.0f, 1.0f);
    const CVector4f green(0.0f, 1.0f, 0.0f, 1.0f);
    static const char* const TITLES[CGameStateFrontend::ESubStateCount] = {
        "AWAIT UNLOAD", "LOAD GLOBAL", nullptr, "LOGIN", nullptr, nullptr,
        "LOAD RESERVE", "LOAD SPAWN", nullptr, "MAIN MENU", "DONE", "QUIT"};
    switch (s.m_SubState)
    {
    case CGameStateFrontend::ESwitchReserve:
        if (s.m_StartMode != CGameStateFrontend::E_START_HOST)
            return;
        {
            // No online lobby, no network host and no handshake exist here: each stays red.
            const CBaseNetworkManager* network = CBaseNetworkManager::Instance;
            const bool connected = network && !network->IsOffline();
            DebugPrintScreen(40, 10, LOADING_OVERLAY_WHITE, 1.0f, "%s", "MULTIPLAYER CONNECT");
            DebugPrintScreen(50, 30, red, 1.0f, "%s", "Joining Lobby");
            DebugPrintScreen(50, 50, connected ? green : red, 1.0f, "%s", "Connecting to server");
            DebugPrintScreen(50, 70, red, 1.0f, "%s", "Waiting for Handshake");
        }
        return;
    case CGameStateFrontend::ELoadWait:
        DebugPrintScreen(40, 10, LOADING_OVERLAY_WHITE, 1.0f, "LOAD WAIT %d", i32(s.m_Wait.m_Progress * 100.0f));
        LoadingDrawStatusLines(LoadingStatusGet(), false);
        return;
    default:
        break;
    }
    if (s.m_SubState < 0 || s.m_SubState >= CGameStateFrontend::ESubStateCount || !TITLES[s.m_SubState])
        return;
    DebugPrintScreen(40, 10, LOADING_OVERLAY_WHITE, 1.0f, "%s", TITLES[s.m_SubState]);
    if (s.m_SubState == CGameStateFrontend::ELoadSpawn && !LoadingStatusGet().m_LocationsIdle)
        DebugPrintScreen(50, 30, red, 1.0f, "%s", "Waiting for location loading to become idle");
    else if (s.m_SubState == CGameStateFrontend::EMainMenu)
    {
        DebugPrintScreen(50, 30, LOADING_OVERLAY_YELLOW, 1.0f, "Login Time = %0.3f sec",
                         SecondsBetween(s.m_LoginStartTime, s.m_LoginEndTime));
        DebugPrintScreen(50, 50, LOADING_OVERLAY_YELLOW, 1.0f, "Load Time  = %0.3f sec",
                         SecondsBetween(s.m_SpawnLoadStartTime, s.m_MainMenuTime));
    }
    else if (s.m_SubState == CGameStateFrontend::EQuit)
        DebugPrintScreen(50, 150, LOADING_OVERLAY_YELLOW, 1.5f, "%s",
                         "RESETTING ONLINE PROFILE AND SHUTTING DOWN, PLEASE WAIT...");
}

/// The loading systems while the clock is paused: the developer tools, then up to 30 ms of physics and
/// streaming (or, while objects are still being deleted, the factory's background deletion).
void UpdateLoadingSystems(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateFrontend_GameSystems");
    const f32 dt = info.m_ClockFrameStep;
    GameState_PreUpdate(info);
    GameState_UpdateDeveloperTools(dt);
    // The login manager, the physics visual debugger and the online services take their places here
    // once they exist.
    LoadingUpdateFrameSystems(dt);

    VD_PROFILE_SCOPE("Streamer");
    if (s_Frontend.m_SubState == CGameStateFrontend::EAwaitUnload)
    {
        {
            CPhysicsWorldWriteMark mark;
            LoadingDeleteQueuedBackgroundObjects();
        }
        CGameState::UpdateDeletionOfRenderResources();
        return;
    }
    const u64 start = TimerGetTicks();
    const u64 budget = FRONTEND_LOOP_BUDGET_US * TIMER_FREQUENCY / 1000000ull;
    do
    {
        CPhysicsWorldWriteMark mark;
        GameState_UpdatePhysics(info.m_StepTime);
        if (s_Frontend.m_SubState == CGameStateFrontend::EReserveResources)
            FrontendRunSubState(info);
        GameStateDispatchEvents();
        if (CRoadManager* roads = LoadingGetRoadManager())
            roads->UpdateLoadQueue();
        LoadingStreamerUpdate(FRONTEND_STREAMER_BUDGET_US);
        if (s_Frontend.m_LandscapeRestarted && CLandscapeManager::Instance)
            CLandscapeManager::Instance->Update(dt, false);
        LoadingUpdateLocations();
        LoadingStreamerUpdate(FRONTEND_STREAMER_BUDGET_US);
    } while (TimerGetTicks() - start < budget);
    // The sound library's step, the spawn system and the effects take their places here once they exist.
    LoadingUpdatePostStreaming();
    CGameState::UpdateDeletionOfRenderResources();
}
} // namespace

SFrontendStatics& FrontendStatics()
{
    return s_Frontend;
}

void FrontendSuspendLandscape(bool suspend)
{
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
    {
        landscape->SuspendPatchLoading(suspend);
        landscape->SuspendUpdates(suspend);
    }
}

bool FrontendIsPopupActive()
{
    return CUIManager::Instance && CUIManager::Instance->IsSceneActive(HashString("notification_popup"));
}

void FrontendSetScene(const char* scene, bool active)
{
    CUIManager* ui = CUIManager::Instance;
    if (!ui)
        return;
    const u32 hash = HashString(scene);
    if (active && !ui->IsSceneActive(hash))
        ui->ActivateScene(hash);
    else if (!active)
        ui->DeactivateScene(hash);
}

void CGameStateFrontend::Enter()
{
    SFrontendStatics& s = s_Frontend;
    if (s.m_Entered)
        return;
    CGameState::RegisterDeferredEvent(CGameState::GetRunEnterEvents(), "mission.start_campaign");
    s.m_CurrentVisit = s.m_Visits + 1;
    if (s.m_StartMode == E_START_TRAVEL)
    {
        // A travel from Run: straight into the reserve switch, nothing reset.
        s.m_Entered = true;
        s.m_SubState = ESwitchReserve;
        ++s.m_Visits;
        return;
    }
    if (s.m_Visits == 0 && CInputManager::Instance)
    {
        CInputManager::Instance->GetContext().IncrementCount();
        s.m_InputBlocked = true;
    }
    s.m_EnterTime = TimerGetTicks();
    s.m_Entered = true;
    s.m_LandscapeRestarted = false;
    s.m_PlayerInfoPrepared = false;
    s.m_Wait = SFrontendLoadWait();

    FrontendSetScene("title", true);
    LoadingPauseGame(true);
    {
        CPhysicsWorldWriteMark mark;
        LoadingSetResourceLoading(true);
        CGameState::SetResourceLoaderDefaultBudget(RESOURCE_LOADER_DEFAULT_BUDGET_US);
        FrontendSuspendLandscape(true);
        if (CDialogueManager* dialogue = CDialogueManager::Instance)
            dialogue->ClearQueues();
        if (CReserveWorld* reserves = CReserveWorld::Instance)
            reserves->ResetPlayerRecord();
        GameStateDispatchEvents();
        if (IGameWorld::Instance)
            IGameWorld::Instance->Reset();
    }
    GameStatePostEventHash(FRONTEND_ENTER_EVENT_HASH);

    if (s.m_SubState != ELogout)
    {
        if (s.m_Visits > 0)
        {
            i32 reserve = CReserveWorld::Instance ? CReserveWorld::Instance->GetCurrentReserve() : 0;
            if (reserve == LODGE_RESERVE && CReserveWorld::Instance)
                reserve = CReserveWorld::Instance->GetDefaultReserve();
            RequestGame(reserve < 0 ? 0 : reserve, E_START_RETURN, TCompletionCallback());
            SetSubState(ESwitchReserve);
        }
        else
            SetSubState(EAwaitUnload);
    }
    ++s.m_Visits;
}

void CGameStateFrontend::Exit()
{
    SFrontendStatics& s = s_Frontend;
    if (!s.m_Entered)
        return;
    s.m_Entered = false;
    // From here on a synchronous read on the main thread is an error.
    SetMainThreadReadSeverity(E_LOG_ERROR);
    FrontendSetScene("title", false);
    LoadingPauseGame(false);
    WaitForAIThread(false);
    if (CPhysicsSystem::Instance)
        WaitForRaycastThreads();
    {
        CPhysicsWorldWriteMark mark;
        LoadingSetResourceLoading(false);
    }
    s.m_ExitTime = TimerGetTicks();
    s.m_StartMode = E_START_RETURN;
}

void CGameStateFrontend::Update(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateFrontend_Update");
    SFrontendStatics& s = s_Frontend;
    WaitForAIThread(true);
    if (CPhysicsSystem::Instance)
        WaitForRaycastThreads();
    {
        CPhysicsWorldWriteMark mark;
        GameStateDispatchEvents();
        if (s.m_Restart)
        {
            SetSubState(ESwitchReserve);
            s.m_Restart = false;
        }
        FrontendRunSubState(info);
    }
    s.m_SaveSettings = false;
    // The world behind the menu lives whenever the clock runs.
    if (!IsClockPaused() || s.m_SubState == EMainMenu)
        GameFlowUpdateRunState(info);
    else
        UpdateLoadingSystems(info);
}

void CGameStateFrontend::UpdateRender(const SGameUpdateInfo& info)
{
    SFrontendStatics& s = s_Frontend;
    DrawOverlay();
    if (IsClockPaused() && s.m_SubState != EMainMenu)
    {
        // The UI's render passes take their place here once the UI draws.
        VD_PROFILE_SCOPE("GameStateFrontend_UpdateRender_Paused");
        if (CLandscapeManager* landscape = CLandscapeManager::Instance)
        {
            VD_PROFILE_SCOPE("GameStateFrontend_UpdateRender_LandscapeManager");
            if (!s.m_LandscapeRestarted &&
                (s.m_SubState == ELoadWait || (s.m_SubState == ELoadSpawn && s.m_ReturnReason != E_RETURN_NONE)))
            {
                FrontendSuspendLandscape(false);
                s.m_LandscapeRestarted = true;
            }
            VD_PROFILE_SCOPE_BUDGET("LandscapeManager_Update", 3.0f);
            landscape->Update(info.m_StepTime, false);
        }
        VD_PROFILE_SCOPE("SyncVideoManager");
        return;
    }
    VD_PROFILE_SCOPE("GameStateFrontend_UpdateRender_NoPause");
    GameFlowUpdateRunStateRender(info);
    VD_PROFILE_SCOPE("WaitForAIThread");
    WaitForAIThread(false);
}

i32 CGameStateFrontend::SetSubState(i32 sub_state)
{
    SFrontendStatics& s = s_Frontend;
    const i32 old = s.m_SubState;
    s.m_SubState = sub_state;
    // From the second visit on the landscape holds still while the player is placed.
    if (s.m_CurrentVisit >= 2)
    {
        if (sub_state == ELoadSpawn)
            FrontendSuspendLandscape(true);
        if (old == ELoadWait)
            FrontendSuspendLandscape(false);
    }
    if (s.m_Observer && old != sub_state)
        s.m_Observer(old, sub_state);
    return old;
}

i32 CGameStateFrontend::GetSubState()
{
    return s_Frontend.m_SubState;
}

const char* CGameStateFrontend::GetSubStateName(i32 sub_state)
{
    static const char* const kNames[ESubStateCount] = {
        "EAwaitUnload",      "ELoadGlobal", "EPressStart", "ELogin",    "ESwitchReserve", "ELogout",
        "EReserveResources", "ELoadSpawn",  "ELoadWait",   "EMainMenu", "EStartRun",      "EQuit"};
    return sub_state >= 0 && sub_state < ESubStateCount ? kNames[sub_state] : "Unknown";
}

void CGameStateFrontend::RequestGame(i32 reserve, i32 mode, TCompletionCallback callback)
{
    if (mode < E_START_RETURN || mode > E_START_HOST)
    {
        VD_LOG_ERROR(FRONTEND_CHANNEL, "RequestGame: unknown start mode %d", mode);
        return;
    }
    SFrontendStatics& s = s_Frontend;
    s.m_StartMode = mode;
    s.m_Callback = std::move(callback);
    s.m_Restart = true;
    s.m_PopupAcknowledged = false;
    s.m_PopupHandle = -1;
    s.m_RequestedReserve = reserve;
    if (CReserveWorld::Instance)
        CReserveWorld::Instance->BeginSwitch();
    if (mode == E_START_RETURN)
    {
        s.m_SubState = EMainMenu;
        GameStatePostEvent("network.leavegame");
        return;
    }
    FrontendSetScene("title", false);
    if (mode == E_START_TRAVEL)
    {
        s.m_MenuReserve = reserve;
        CGameState::RequestState(CGameState::E_GAME_FRONTEND);
    }
}

void CGameStateFrontend::StartLogin(bool)
{
    // Offline there is no login service: the login starts and ends at once.
    s_Frontend.m_LoginStartTime = TimerGetTicks();
    SetSubState(ELogin);
}

void CGameStateFrontend::EnterLoadWait()
{
    SetSubState(ELoadWait);
    s_Frontend.m_StartMode = E_START_RETURN;
}

void CGameStateFrontend::EnterPressStart()
{
    SetSubState(EPressStart);
}

void CGameStateFrontend::StartRun()
{
    GameStatePostEvent("frontend.start_game");
    SetSubState(EStartRun);
}

void CGameStateFrontend::Quit()
{
    SetSubState(EQuit);
}

void CGameStateFrontend::ReadCommandLine(i32 argc, const char* const* argv)
{
    static const char kAutorun[] = "--autorun_buttfile=";
    for (i32 i = 1; i < argc && argv; ++i)
    {
        const char* word = argv[i];
        if (!word)
            continue;
        if (std::strcmp(word, "-quickboot") == 0 || std::strcmp(word, "--quickboot") == 0)
            s_Frontend.m_QuickBoot = true;
        else if (std::strcmp(word, "-autostart") == 0 || std::strcmp(word, "--autostart") == 0)
            s_Frontend.m_AutoStart = true;
        else if (std::strncmp(word, kAutorun, sizeof(kAutorun) - 1) == 0)
        {
            // The name runs up to the next blank.
            const char* name = word + sizeof(kAutorun) - 1;
            s_Frontend.m_AutorunButtfile.assign(name, std::strcspn(name, " \t"));
        }
    }
}

void CGameStateFrontend::SetQuickBoot(bool on)
{
    s_Frontend.m_QuickBoot = on;
}

bool CGameStateFrontend::IsQuickBoot()
{
    return s_Frontend.m_QuickBoot;
}

void CGameStateFrontend::SetAutoStart(bool on)
{
    s_Frontend.m_AutoStart = on;
}

bool CGameStateFrontend::IsAutoStart()
{
    return s_Frontend.m_AutoStart;
}

void CGameStateFrontend::SetBenchmark(bool on, u32 argument)
{
    s_Frontend.m_Benchmark = on;
    s_Frontend.m_BenchmarkArgument = argument;
}

void CGameStateFrontend::SetReturnReason(i32 reason)
{
    s_Frontend.m_ReturnReason = reason;
}

const char* CGameStateFrontend::GetAutorunButtfile()
{
    return s_Frontend.m_AutorunButtfile.c_str();
}

bool CGameStateFrontend::IsEntered()
{
    return s_Frontend.m_Entered;
}

u32 CGameStateFrontend::GetVisitCount()
{
    return s_Frontend.m_Visits;
}

i32 CGameStateFrontend::GetStartMode()
{
    return s_Frontend.m_StartMode;
}

f32 CGameStateFrontend::GetProgress()
{
    return s_Frontend.m_Wait.m_Progress;
}

void CGameStateFrontend::Reset()
{
    if (s_Frontend.m_InputBlocked && CInputManager::Instance)
        CInputManager::Instance->GetContext().DecrementCount();
    SFrontendStatics fresh;
    fresh.m_QuickBoot = s_Frontend.m_QuickBoot;
    fresh.m_AutoStart = s_Frontend.m_AutoStart;
    fresh.m_AutorunButtfile = s_Frontend.m_AutorunButtfile;
    fresh.m_Benchmark = s_Frontend.m_Benchmark;
    fresh.m_BenchmarkArgument = s_Frontend.m_BenchmarkArgument;
    s_Frontend = std::move(fresh);
}

void CGameStateFrontend::SetSubStateObserver(SubStateObserver observer)
{
    s_Frontend.m_Observer = observer;
}
