// The Load state: reloads the world in place (a saved game, a new game, a world reload, the benchmark
// or a teleport to another reserve) through seven sub-states, then requests Run.
#pragma once

#include "game/gameobject/gameupdateinfo.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "libs/corelibs/base/types.h"

class CGameStateLoad
{
public:
    enum ESubState : i32
    {
        ENone = 0,
        EUnloadLocations = 1,
        ELoadStartPosition = 2,
        ELoadingWorld = 3,
        ELoadingLocations = 4,
        EApplySaveData = 5,
        EUpdateSpawning = 6,
        EDone = 7,
        ESubStateCount = 8,
    };

    /// Once per load (the active flag): takes the loading lock, pauses the game, releases the world's
    /// locked objects and starts unloading the locations.
    static void Enter();
    /// Once per load: logs each sub-state's duration and the load's, and releases the loading lock.
    static void Exit();
    /// One simulation step: up to 30 ms of loading work and sub-state steps; the settle countdown of
    /// EDone counts one step per update.
    static void Update(const SGameUpdateInfo& info);
    /// The Load state's handlers {Enter, Exit, Update} for the game-state machine (no render update).
    static SGameStateHandlers GetHandlers();

    /// "ENone" ... "EDone"; "Invalid State" for any other value.
    static const char* GetSubStateName(i32 sub_state);
    static i32 GetSubState();
    static bool IsActive();
    /// The loading bar's value, 0 to 1; it never falls within one load (1 once the load has ended).
    static f32 GetProgress();
    /// What the loading screen shows: follows the progress at no more than 0.1 per second.
    static f32 GetShownProgress();
    static i32 GetSettleCountdown();
    /// The flag the player's revive takes; the game world's teleport clears it for a teleport that
    /// keeps the player's state. Set again after each load.
    static bool GetSpawnResetFlag();
    static void SetSpawnResetFlag(bool reset);
    /// Everything back to the start of the process (tests and a restarted game).
    static void Reset();
};

/// Loading-bar bands of the Load state's sub-states.
constexpr f32 LOAD_PROGRESS_UNLOAD_SHARE = 0.25f;
constexpr f32 LOAD_PROGRESS_START_POSITION = 0.25f;
constexpr f32 LOAD_PROGRESS_WORLD = 0.3f;
constexpr f32 LOAD_PROGRESS_LOCATIONS_FIRST = 0.4f;
constexpr f32 LOAD_PROGRESS_LOCATIONS_SHARE = 0.45f;
constexpr f32 LOAD_PROGRESS_DONE_FIRST = 0.85f;
constexpr f32 LOAD_PROGRESS_DONE_SHARE = 0.15f;
/// Settle countdowns of EDone: on enter, and after anything was still busy.
constexpr i32 LOAD_SETTLE_FIRST = 5;
constexpr i32 LOAD_SETTLE_AFTER_BUSY = 10;

/// The settle state of EDone.
struct SLoadDone
{
    i32 m_SettleCountdown = LOAD_SETTLE_FIRST;
    bool m_EventsFired = false;
    i32 m_SpawnBaseline = 0;
    f32 m_Progress = 0.0f;
};

/// What one EDone step decided.
enum ELoadDoneResult : i32
{
    E_LOAD_DONE_BUSY = 0,        ///< something still loads or spawns: the countdown starts at 10 again
    E_LOAD_DONE_SETTLING = 1,    ///< counting down
    E_LOAD_DONE_HOLD = 2,        ///< counted down; the spawn burst has not run out yet
    E_LOAD_DONE_FIRE_EVENTS = 3, ///< counted down: fire the load-done events, then settle again
    E_LOAD_DONE_FINISH = 4,      ///< revive the player and request Run
};

/// One EDone step over the systems' status; `events_pending` says whether the load-done handle holds
/// events. Moves the countdown and the progress (which never falls).
ELoadDoneResult LoadDoneStep(const SLoadingStatus& status, bool events_pending, SLoadDone& done);
