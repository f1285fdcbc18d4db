// The game-state machine: the current top-level state, requests applied once per frame after the
// render update, the exit of the old state and the enter of the new one, and the validity table that
// the game's event handling consults.
#pragma once

#include "components/events/event.h"
#include "game/gameobject/gameupdateinfo.h"
#include "libs/corelibs/base/types.h"

/// Enter, exit, update and render update of a state that lives outside this library (Frontend, Load,
/// Run); each may be null.
struct SGameStateHandlers
{
    void (*m_Enter)() = nullptr;
    void (*m_Exit)() = nullptr;
    void (*m_Update)(const SGameUpdateInfo& info) = nullptr;
    void (*m_UpdateRender)(const SGameUpdateInfo& info) = nullptr;
};

class CGameState
{
public:
    enum EGameState : i32
    {
        E_GAME_INSTALL = 0,
        E_GAME_INIT = 1,
        E_GAME_FRONTEND = 2,
        E_GAME_LOAD = 3,
        E_GAME_RUN = 4,
        E_GAME_STARTUP = 5,
        E_GAME_NONE = 6, ///< no change requested
    };

    /// The current state (any thread may read it; it changes only in the post-render step).
    static EGameState GetState();
    /// The state that was current before the last change.
    static EGameState GetPreviousState();
    /// Stores a request (a later request of the same frame replaces it); no validity check.
    static void RequestState(EGameState state);
    /// The pending request, E_GAME_NONE when none.
    static EGameState GetRequestedState();
    /// Install allows only Init, Init only Frontend, Frontend only Run, Load only Run, Run only Load. A
    /// current state of Startup or any other value logs "Invalid gamestate transition" and gives false.
    static bool IsValidTransition(EGameState state);
    static bool CanRequestState(EGameState state) { return IsValidTransition(state); }
    /// "GAME STATE INSTALL" ... "GAME STATE STARTUP"; "GAME STATE UNKNOWN" for any other value.
    static const char* GetStateName(i32 state);
    /// The transition: nothing for the current state; else the old state's exit, the switch, and the
    /// new state's enter (Init's sub-state reset first). The table is not consulted.
    static void ChangeState(EGameState state);
    /// Deletes the render resources queued for deletion once the draw thread has finished its frame.
    static void UpdateDeletionOfRenderResources();

    /// Installs the handlers of Frontend, Load or Run (other states are built in and ignore this).
    static void SetStateHandlers(EGameState state, const SGameStateHandlers& handlers);
    /// Runs the installed update of the current state when it is Frontend, Load or Run.
    static void UpdateExternalState(const SGameUpdateInfo& info);
    /// Runs the installed render update of the current state when it is Frontend, Load or Run.
    static void UpdateExternalStateRender(const SGameUpdateInfo& info);
    /// True when the state has an installed update (Frontend, Load or Run).
    static bool HasStateUpdate(EGameState state);
    /// Runs the installed update / render update of one state (nothing when none is installed).
    static void UpdateState(EGameState state, const SGameUpdateInfo& info);
    static void UpdateStateRender(EGameState state, const SGameUpdateInfo& info);
    /// Back to Install with no request and no handlers (tests and a restarted game).
    static void Reset();

    /// The deferred event handles: events registered into them are sent once, with an empty argument
    /// record, at a fixed point (Run enter; the Load state's end of location loading; the Load state's
    /// last sub-state), after which the handle is empty again.
    static NEvent::CEvent& GetRunEnterEvents();
    static NEvent::CEvent& GetLocationsLoadedEvents();
    static NEvent::CEvent& GetLoadDoneEvents();
    /// Adds the named events to a deferred handle (nothing without an event system); an event bound
    /// already is not added twice.
    static void RegisterDeferredEvent(NEvent::CEvent& handle, const char* name);
    /// Sends every event of the handle with an empty argument record, then empties it. Works on a copy,
    /// so a listener may register new events into the handle while it runs.
    static void FireDeferredEvents(NEvent::CEvent& handle);
    /// Empties the three handles (at shutdown, before the event system goes).
    static void ReleaseDeferredEvents();

    /// The budget newly created resource loaders take, in microseconds (5000 at start; the Init state
    /// raises it to 25000, the Frontend, Load and Run enters set 5000).
    static u32 GetResourceLoaderDefaultBudget();
    static void SetResourceLoaderDefaultBudget(u32 budget_us);
};

/// Default and start-up budgets of new resource loaders.
constexpr u32 RESOURCE_LOADER_DEFAULT_BUDGET_US = 5000;

/// Event helpers that do nothing while no event system exists: post for the next dispatch (by names or
/// by hash), send at once, and dispatch what was posted.
void GameStatePostEvent(const char* names);
void GameStatePostEventHash(u32 hash);
/// Posts one named event with one 32-bit argument (kept in the event system's posted-argument room).
void GameStatePostEventWithU32(const char* name, u32 value);
void GameStateSendEvents(const char* names);
void GameStateDispatchEvents();

/// The install step (state Install's update): requests Init.
void GameState_InstallUpdate();
/// The post-render step, once per frame after the render update: the game camera manager's and the
/// sound library's post-render steps, the pending request applied and cleared, then the graphics
/// engine's animation step with `render_step`.
void GameState_PostUpdateRender(f32 render_step);
