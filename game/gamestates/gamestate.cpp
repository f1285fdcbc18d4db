// The game-state machine and its post-render step.
#include "game/gamestates/gamestate.h"

#include <atomic>

#include "components/events/eventnames.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/camera/gamecameramanager.h"
#include "game/gamestates/gamestateinit.h"
#include "game/gamestates/gamestatesteps.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/profile/profiler.h"

namespace
{
std::atomic<i32> s_Current{CGameState::E_GAME_INSTALL};
i32 s_Previous = CGameState::E_GAME_INSTALL;
i32 s_Requested = CGameState::E_GAME_NONE;
SGameStateHandlers s_Handlers[CGameState::E_GAME_RUN + 1];
u32 s_ResourceLoaderDefaultBudget = RESOURCE_LOADER_DEFAULT_BUDGET_US;
NEvent::CEvent s_RunEnterEvents;
NEvent::CEvent s_LocationsLoadedEvents;
NEvent::CEvent s_LoadDoneEvents;

const SGameStateHandlers* ExternalHandlers(i32 state)
{
    return state >= CGameState::E_GAME_FRONTEND && state <= CGameState::E_GAME_RUN ? &s_Handlers[state] : nullptr;
}
} // namespace

CGameState::EGameState CGameState::GetState()
{
    return EGameState(s_Current.load(std::memory_order_acquire));
}

CGameState::EGameState CGameState::GetPreviousState()
{
    return EGameState(s_Previous);
}

void CGameState::RequestState(EGameState state)
{
    s_Requested = state;
}

CGameState::EGameState CGameState::GetRequestedState()
{
    return EGameState(s_Requested);
}

bool CGameState::IsValidTransition(EGameState state)
{
    switch (GetState())
    {
    case E_GAME_INSTALL:
        return state == E_GAME_INIT;
    case E_GAME_INIT:
        return state == E_GAME_FRONTEND;
    case E_GAME_FRONTEND:
    case E_GAME_LOAD:
        return state == E_GAME_RUN;
    case E_GAME_RUN:
        return state == E_GAME_LOAD;
    default:
        VD_LOG_ERROR("DEFAULT", "Invalid gamestate transition");
        return false;
    }
}

const char* CGameState::GetStateName(i32 state)
{
    switch (state)
    {
    case E_GAME_INSTALL:
        return "GAME STATE INSTALL";
    case E_GAME_INIT:
        return "GAME STATE INIT";
    case E_GAME_FRONTEND:
        return "GAME STATE FRONTEND";
    case E_GAME_LOAD:
        return "GAME STATE LOAD";
    case E_GAME_RUN:
        return "GAME STATE RUN";
    case E_GAME_STARTUP:
        return "GAME STATE STARTUP";
    default:
        return "GAME STATE UNKNOWN";
    }
}

void CGameState::ChangeState(EGameState state)
{
    // A request for the current state changes nothing but is still timed.
    VD_PROFILE_SCOPE("GameState_ChangeState");
    const i32 current = GetState();
    if (state == current)
        return;
    if (current == E_GAME_INIT)
        CGameStateInit::Exit();
    else if (const SGameStateHandlers* handlers = ExternalHandlers(current); handlers && handlers->m_Exit)
        handlers->m_Exit();

    s_Previous = current;
    s_Current.store(state, std::memory_order_release);
    VD_LOG_INFO("DEFAULT", "%s -> %s", GetStateName(current), GetStateName(state));

    if (state == E_GAME_INIT)
    {
        CGameStateInit::ResetSubState();
        CGameStateInit::Enter();
    }
    else if (const SGameStateHandlers* handlers = ExternalHandlers(state); handlers && handlers->m_Enter)
        handlers->m_Enter();
}

void CGameState::SetStateHandlers(EGameState state, const SGameStateHandlers& handlers)
{
    if (ExternalHandlers(state))
        s_Handlers[state] = handlers;
}

void CGameState::UpdateExternalState(const SGameUpdateInfo& info)
{
    UpdateState(GetState(), info);
}

void CGameState::UpdateExternalStateRender(const SGameUpdateInfo& info)
{
    UpdateStateRender(GetState(), info);
}

bool CGameState::HasStateUpdate(EGameState state)
{
    const SGameStateHandlers* handlers = ExternalHandlers(state);
    return handlers && handlers->m_Update;
}

void CGameState::UpdateState(EGameState state, const SGameUpdateInfo& info)
{
    if (const SGameStateHandlers* handlers = ExternalHandlers(state); handlers && handlers->m_Update)
        handlers->m_Update(info);
}

void CGameState::UpdateStateRender(EGameState state, const SGameUpdateInfo& info)
{
    if (const SGameStateHandlers* handlers = ExternalHandlers(state); handlers && handlers->m_UpdateRender)
        handlers->m_UpdateRender(info);
}

NEvent::CEvent& CGameState::GetRunEnterEvents()
{
    return s_RunEnterEvents;
}

NEvent::CEvent& CGameState::GetLocationsLoadedEvents()
{
    return s_LocationsLoadedEvents;
}

NEvent::CEvent& CGameState::GetLoadDoneEvents()
{
    return s_LoadDoneEvents;
}

void CGameState::RegisterDeferredEvent(NEvent::CEvent& handle, const char* name)
{
    if (!CEventSystem::Instance)
        return;
    NEvent::CEvent named;
    named.RegisterByName(name, NEvent::EVENT_SIGNATURE_ANY, false);
    if (!named.IsBound())
        return;
    // Registered again on every visit of a state: keep one binding per event.
    bool all_bound = handle.IsBound();
    for (u32 i = 0; all_bound && i < named.GetCount(); ++i)
    {
        bool found = false;
        for (u32 j = 0; !found && j < handle.GetCount(); ++j)
            found = handle.GetIndex(j) == named.GetIndex(i);
        all_bound = found;
    }
    if (!all_bound)
        handle.RegisterFrom(named);
}

void CGameState::FireDeferredEvents(NEvent::CEvent& handle)
{
    if (!handle.IsBound())
        return;
    NEvent::CEvent fired(handle);
    handle.Reset();
    fired.Send();
    fired.Reset();
}

void CGameState::ReleaseDeferredEvents()
{
    s_RunEnterEvents.Reset();
    s_LocationsLoadedEvents.Reset();
    s_LoadDoneEvents.Reset();
}

u32 CGameState::GetResourceLoaderDefaultBudget()
{
    return s_ResourceLoaderDefaultBudget;
}

void CGameState::SetResourceLoaderDefaultBudget(u32 budget_us)
{
    s_ResourceLoaderDefaultBudget = budget_us;
}

void GameStatePostEvent(const char* names)
{
    if (CEventSystem::Instance && names && *names)
        PostEventByName(names);
}

void GameStatePostEventHash(u32 hash)
{
    if (CEventSystem::Instance)
        PostEventByHash(hash);
}

void GameStatePostEventWithU32(const char* name, u32 value)
{
    CEventSystem* events = CEventSystem::Instance;
    NEvent::SEventId id;
    if (!events || NEvent::ParseEventNames(name, &id, 1) != 1)
        return;
    u32* room = static_cast<u32*>(events->AllocPostedArguments(sizeof(u32)));
    if (!room)
        return;
    *room = value;
    NEvent::SEventArguments arguments;
    arguments.Set(1, room);
    // The dispatch owns the unresolved handle and frees it.
    events->PostEvent(new NEvent::CEvent(&id, 1), arguments);
}

void GameStateSendEvents(const char* names)
{
    if (CEventSystem::Instance && names && *names)
        NEvent::SendEventsByName(names);
}

void GameStateDispatchEvents()
{
    if (CEventSystem::Instance)
        CEventSystem::Instance->DispatchPostedEvents();
}

void CGameState::Reset()
{
    s_Current.store(E_GAME_INSTALL, std::memory_order_release);
    s_Previous = E_GAME_INSTALL;
    s_Requested = E_GAME_NONE;
    s_ResourceLoaderDefaultBudget = RESOURCE_LOADER_DEFAULT_BUDGET_US;
    for (SGameStateHandlers& handlers : s_Handlers)
        handlers = SGameStateHandlers();
}

void GameState_InstallUpdate()
{
    MemoryScopePush(GAME_SYSTEM_MEMORY_TAG, "GameState_Install");
    CGameState::RequestState(CGameState::E_GAME_INIT);
    MemoryScopePop();
}

void GameState_PostUpdateRender(f32 render_step)
{
    VD_PROFILE_SCOPE("GameState_PostUpdateRender");
    IGameStateFrameServices* services = IGameStateFrameServices::Instance;
    if (services && CGameCameraManager::Instance)
    {
        VD_PROFILE_SCOPE("GameCameraManager_PostUpdateRender");
        services->CameraPostUpdateRender();
    }
    if (services)
    {
        VD_PROFILE_SCOPE("SoundLibrary_FinishUpdateRender");
        services->SoundFinishUpdateRender();
    }
    const CGameState::EGameState requested = CGameState::GetRequestedState();
    if (requested != CGameState::E_GAME_NONE)
    {
        CGameState::ChangeState(requested);
        CGameState::RequestState(CGameState::E_GAME_NONE);
    }
    if (services)
        services->GraphicsAdvanceAnimation(render_step);
}
