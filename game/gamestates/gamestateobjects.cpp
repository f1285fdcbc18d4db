// Making and freeing the game's process-wide objects for the game system manager, and the pause
// utility's services over the game's systems.
#include "game/gamestates/gamestateobjects.h"

#include "components/devtools/debugserver.h"
#include "components/devtools/eventdebugger.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/camera/gamecameramanager.h"
#include "game/effects/slowmotionmanager.h"
#include "game/gameworld/gameworld.h"

namespace
{
// The pause utility with what it uses, made and freed together. The effect system that owns the
// slow-motion manager does not exist yet, so the manager is made here.
struct SPauseObjects
{
    CSlowMotionManager m_SlowMotion;
    CGamePauseServices m_Services{&m_SlowMotion};
    CGamePauseUtility m_Utility{&m_Services};
};
SPauseObjects* s_Pause = nullptr;

void CreatePauseUtility()
{
    if (s_Pause)
        return;
    s_Pause = new SPauseObjects();
    CGamePauseUtility::Instance = &s_Pause->m_Utility;
}

void DestroyPauseUtility()
{
    if (!s_Pause)
        return;
    if (CGamePauseUtility::Instance == &s_Pause->m_Utility)
        CGamePauseUtility::Instance = nullptr;
    delete s_Pause;
    s_Pause = nullptr;
}

// Objects made here are freed here; one that someone else made first is left to its maker.
CGameCameraManager* s_Camera = nullptr;
CDebugServer* s_DebugServer = nullptr;

void CreateGameCameraManager()
{
    if (CGameCameraManager::Instance)
        return;
    s_Camera = new CGameCameraManager();
    CGameCameraManager::Instance = s_Camera;
}

void ShutdownGameCameraManager()
{
    if (s_Camera)
        s_Camera->Shutdown();
}

void DestroyGameCameraManager()
{
    if (CGameCameraManager::Instance == s_Camera)
        CGameCameraManager::Instance = nullptr;
    delete s_Camera;
    s_Camera = nullptr;
}

void CreateDebugServer()
{
    if (g_DebugServer)
        return;
    s_DebugServer = new CDebugServer();
    g_DebugServer = s_DebugServer;
}

CEventDebugger* s_EventDebugger = nullptr;
u16 s_EventDebuggerPort = CEventDebugger::E_PORT;

void CreateEventDebugger()
{
    if (CEventDebugger::GetInstance())
        return;
    s_EventDebugger = new CEventDebugger();
    s_EventDebugger->SetupChannel(s_EventDebuggerPort);
}

void DestroyEventDebugger()
{
    delete s_EventDebugger;
    s_EventDebugger = nullptr;
}

void DestroyDebugServer()
{
    if (g_DebugServer == s_DebugServer)
        g_DebugServer = nullptr;
    delete s_DebugServer;
    s_DebugServer = nullptr;
}
} // namespace

void CGamePauseServices::RegisterSlowMotionCallback(SlowMotionCallback callback, u64 data, f32 threshold)
{
    if (!m_SlowMotion)
        return;
    // A null callback goes through as it is, for the slow-motion manager to report and drop.
    if (!callback)
    {
        m_SlowMotion->RegisterCallback(threshold, nullptr, nullptr);
        return;
    }
    m_Waiting.push_back({this, callback, data});
    m_SlowMotion->RegisterCallback(threshold, &OnThreshold, &m_Waiting.back());
}

void CGamePauseServices::OnThreshold(void* user)
{
    SWaiting* waiting = static_cast<SWaiting*>(user);
    const SlowMotionCallback callback = waiting->m_Callback;
    const u64 data = waiting->m_Data;
    waiting->m_Owner->m_Waiting.remove_if([waiting](const SWaiting& entry) { return &entry == waiting; });
    callback(data);
}

void CGamePauseServices::StartSlowMotion(f32 ramp_in, f32 hold, f32 ramp_out, f32 time_scale)
{
    if (m_SlowMotion)
        m_SlowMotion->Start(ramp_in, hold, ramp_out, time_scale);
}

bool CGamePauseServices::IsStreamerBusy() const
{
    return GameSystemStreamerBusy();
}

bool CGamePauseServices::AreLocationsBusy() const
{
    CGameWorld* world = dynamic_cast<CGameWorld*>(IGameWorld::Instance);
    return world && world->GetLocationSystem().GetLoadingState() != E_GAME_LOCATIONS_IDLE;
}

void GameStateInstallObjectHooks()
{
    SGameSystemManagerHooks hooks = GameSystemGetManagerHooks();
    // The debug server opens no port until an owner adds a channel; the event debugger opens its
    // channel on the loopback interface (development build only).
    hooks.m_DebugServer.m_Create = &CreateDebugServer;
    hooks.m_DebugServer.m_Destroy = &DestroyDebugServer;
    hooks.m_EventDebugger.m_Create = &CreateEventDebugger;
    hooks.m_EventDebugger.m_Destroy = &DestroyEventDebugger;
    hooks.m_GameCameraManager.m_Create = &CreateGameCameraManager;
    hooks.m_GameCameraManager.m_Shutdown = &ShutdownGameCameraManager;
    hooks.m_GameCameraManager.m_Destroy = &DestroyGameCameraManager;
    hooks.m_PauseUtility.m_Create = &CreatePauseUtility;
    hooks.m_PauseUtility.m_Destroy = &DestroyPauseUtility;
    GameSystemSetManagerHooks(&hooks);
}

void GameStateSetEventDebuggerPort(u16 port)
{
    s_EventDebuggerPort = port;
}

CSlowMotionManager* GameStateGetSlowMotionManager()
{
    return s_Pause ? &s_Pause->m_SlowMotion : nullptr;
}
