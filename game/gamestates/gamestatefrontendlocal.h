// The Frontend state's own values, shared by its entry/update code and its sub-state handlers.
#pragma once

#include <string>

#include "game/gamestates/gamestatefrontend.h"

/// Everything the Frontend keeps across updates and visits (main thread only).
struct SFrontendStatics
{
    i32 m_SubState = CGameStateFrontend::ELoadGlobal;
    bool m_Entered = false;
    u32 m_Visits = 0;       ///< enters so far
    u32 m_CurrentVisit = 0; ///< the number of the visit under way (1 for the first)
    i32 m_StartMode = CGameStateFrontend::E_START_RETURN;
    i32 m_RequestedReserve = -1;
    i32 m_MenuReserve = 0;
    i32 m_LodgeReserve = 0;
    bool m_Restart = false;
    i32 m_ReturnReason = CGameStateFrontend::E_RETURN_NONE;
    bool m_QuickBoot = false;
    bool m_AutoStart = false;
    bool m_SaveSettings = false;
    bool m_LandscapeRestarted = false;
    bool m_InputBlocked = false;
    i64 m_PopupHandle = -1;
    bool m_PopupAcknowledged = false;
    bool m_PlayerInfoPrepared = false;
    bool m_PlayerCharacterCreated = false; ///< process-long
    bool m_ReserveInitialized = false;     ///< process-long
    SFrontendLoadWait m_Wait;
    u64 m_EnterTime = 0;
    u64 m_LoginStartTime = 0;
    u64 m_LoginEndTime = 0;
    u64 m_SpawnLoadStartTime = 0;
    u64 m_MainMenuTime = 0;
    u64 m_ExitTime = 0;
    CGameStateFrontend::TCompletionCallback m_Callback;
    std::string m_AutorunButtfile = "autorun";
    bool m_Benchmark = false; ///< from the program's options
    u32 m_BenchmarkArgument = 0;
    CGameStateFrontend::SubStateObserver m_Observer = nullptr;
};

SFrontendStatics& FrontendStatics();
/// Runs the handler of the current sub-state.
void FrontendRunSubState(const SGameUpdateInfo& info);
/// True while the UI scene "notification_popup" is active.
bool FrontendIsPopupActive();
/// Suspends or resumes the landscape manager's patch loading and its updates (when it exists).
void FrontendSuspendLandscape(bool suspend);
/// Activates or deactivates a UI scene by name (when the UI manager exists).
void FrontendSetScene(const char* scene, bool active);
