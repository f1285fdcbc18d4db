// The Frontend state: between start-up and play, and where the game returns to switch reserves. Its
// twelve sub-states take the game from the title through the global data, the reserve's resources and
// the player's spawn to the main menu, and on into Run.
#pragma once

#include <functional>

#include "game/gameobject/gameupdateinfo.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "libs/corelibs/base/types.h"

class CGameStateFrontend
{
public:
    enum ESubState : i32
    {
        EAwaitUnload = 0,
        ELoadGlobal = 1,
        EPressStart = 2,
        ELogin = 3,
        ESwitchReserve = 4,
        ELogout = 5,
        EReserveResources = 6,
        ELoadSpawn = 7,
        ELoadWait = 8,
        EMainMenu = 9,
        EStartRun = 10,
        EQuit = 11,
        ESubStateCount = 12,
    };
    /// How a reserve load was asked for (RequestGame).
    enum EStartMode : i32
    {
        E_START_RETURN = 0, ///< the current or default reserve; the main menu follows
        E_START_MENU = 1,
        E_START_TRAVEL = 2, ///< also requests the Frontend at once
        E_START_LODGE = 3,
        E_START_LOBBY = 4,
        E_START_HOST = 5,
    };
    /// Why the game came back to the Frontend.
    enum EReturnReason : i32
    {
        E_RETURN_NONE = 0,
        E_RETURN_FORCED_LOGOUT = 1,
        E_RETURN_GAME_EVENT = 2,
    };
    /// The main menu's choices (MainMenuSelect kinds).
    enum EMenuSelect : i32
    {
        E_MENU_RESERVE = 0,
        E_MENU_START = 1,
        E_MENU_LODGE = 2,
    };
    typedef std::function<void()> TCompletionCallback;

    /// Once per visit (the entered flag): resets for a new load and picks the first sub-state.
    static void Enter();
    /// Once per visit: unpauses and hands the world over to play.
    static void Exit();
    /// One simulation step: the sub-state's handler, then either the whole Run update (clock running or
    /// main menu) or the loading systems and up to 30 ms of streaming.
    static void Update(const SGameUpdateInfo& info);
    /// One render update: the Run render update while the clock runs (or in the main menu), else the
    /// loading screen's systems.
    static void UpdateRender(const SGameUpdateInfo& info);

    /// Stores the sub-state and returns the old one; from the second visit on also keeps the landscape
    /// updates off from ELoadSpawn until the load wait ends.
    static i32 SetSubState(i32 sub_state);
    static i32 GetSubState();
    /// The sub-state's name ("EAwaitUnload" ...; "Unknown" for any other value).
    static const char* GetSubStateName(i32 sub_state);

    /// Asks for a reserve load in a start mode; the callback runs once when the load has finished.
    static void RequestGame(i32 reserve, i32 mode, TCompletionCallback callback);
    /// The main menu's choice: kind 0 menu reserve, 1 start the game, 2 lodge reserve; only in
    /// EMainMenu, any other kind is ignored.
    static void MainMenuSelect(i32 kind, i32 value);
    /// Starts the login (with `flag`), stamps its start and switches to ELogin.
    static void StartLogin(bool flag);
    /// Switches to ELoadWait and resets the start mode (the online layer calls it).
    static void EnterLoadWait();
    static void EnterPressStart();
    /// Posts "frontend.start_game" and switches to EStartRun.
    static void StartRun();
    static void Quit();

    /// Reads "-quickboot"/"--quickboot", "-autostart"/"--autostart" and "--autorun_buttfile=NAME".
    static void ReadCommandLine(i32 argc, const char* const* argv);
    static void SetQuickBoot(bool on);
    static bool IsQuickBoot();
    static void SetAutoStart(bool on);
    static bool IsAutoStart();
    static void SetReturnReason(i32 reason);
    /// Benchmark mode: the start of play posts "activate_benchmark" with the benchmark's argument.
    static void SetBenchmark(bool on, u32 argument);
    /// The autorun script's name ("autorun" unless the command line names one).
    static const char* GetAutorunButtfile();

    static bool IsEntered();
    static u32 GetVisitCount();
    static i32 GetStartMode();
    /// The loading bar's value, 0 to 1; it never falls within one load.
    static f32 GetProgress();
    /// Everything but the command-line settings back to the start of the process (a new game flow,
    /// tests); releases the input block of a first visit.
    static void Reset();
    /// Called with (old, new) on every sub-state change (tests follow the order through it).
    typedef void (*SubStateObserver)(i32 old_sub_state, i32 new_sub_state);
    static void SetSubStateObserver(SubStateObserver observer);
};

/// The counters of the load wait: the location and spawn baselines, the spawn rounds, the settle
/// countdown and the progress.
struct SFrontendLoadWait
{
    i32 m_LocationBaseline = 1;
    i32 m_SpawnMaximum = 1;
    i32 m_PreviousSpawnCount = 0;
    i32 m_SpawnRounds = 0;
    i32 m_SettleCountdown = FRONTEND_SETTLE_UPDATES_DEFAULT;
    f32 m_Progress = 0.0f;

    static constexpr i32 FRONTEND_SETTLE_UPDATES_DEFAULT = 30;
};

/// What one load-wait step decided.
enum EFrontendLoadWaitResult : i32
{
    E_LOAD_WAIT_BUSY = 0,     ///< not ready: the countdown starts again
    E_LOAD_WAIT_SETTLING = 1, ///< ready, counting down (the spawn system stays in burst mode)
    E_LOAD_WAIT_HOLD = 2,     ///< counted down, but spawning has not started yet
    E_LOAD_WAIT_DONE = 3,     ///< the reserve is ready
};

/// One update of the load wait over the systems' status: moves the counters and the progress (which
/// never falls) and says whether the reserve is ready.
EFrontendLoadWaitResult FrontendLoadWaitStep(const SLoadingStatus& status, bool quick_boot, SFrontendLoadWait& wait);
