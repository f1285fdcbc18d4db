// The Frontend state: its command line, its enter paths and requests, the load wait's progress and
// readiness, and the end of a load into the main menu or into Run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/events/event.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatefrontend.h"
#include "game/gamestates/gamestatefrontendlocal.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "game/gamestates/tests/gamestateloadready.h"

namespace
{
typedef CGameStateFrontend F;

class CFrontendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGameState::Reset();
        F::SetQuickBoot(false);
        F::SetAutoStart(false);
        F::Reset();
    }
    void TearDown() override
    {
        LoadingStatusSetSource(nullptr);
        F::Exit();
        F::Reset();
        F::SetQuickBoot(false);
        F::SetAutoStart(false);
        CGameState::Reset();
    }
};

// ---- Command line -------------------------------------------------------------------------------------

TEST_F(CFrontendTest, CommandLineWordsSetQuickBootAutoStartAndTheAutorunScript)
{
    struct SCase
    {
        std::vector<const char*> m_Words;
        bool m_QuickBoot;
        bool m_AutoStart;
        const char* m_Autorun;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, false, false, "autorun", "nothing given: the default script"},
        {{"-quickboot"}, true, false, "autorun", "single dash"},
        {{"--quickboot", "--autostart"}, true, true, "autorun", "double dashes"},
        {{"-autostart"}, false, true, "autorun", "auto start alone"},
        {{"-quickbootx", "quickboot"}, false, false, "autorun", "only the whole words count"},
        {{"--autorun_buttfile=steps"}, false, false, "steps", "the named script"},
        {{"--autorun_buttfile=two words"}, false, false, "two", "the name ends at a blank"},
        {{"--autorun_buttfile="}, false, false, "", "an empty name stays empty"},
        {{nullptr, "-quickboot"}, true, false, "autorun", "a null word is skipped"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        F::SetQuickBoot(false);
        F::SetAutoStart(false);
        F::ReadCommandLine(1, nullptr);
        FrontendStatics().m_AutorunButtfile = "autorun";
        std::vector<const char*> argv = {"VordaleKwy"};
        argv.insert(argv.end(), c.m_Words.begin(), c.m_Words.end());
        F::ReadCommandLine(i32(argv.size()), argv.data());
        EXPECT_EQ(c.m_QuickBoot, F::IsQuickBoot());
        EXPECT_EQ(c.m_AutoStart, F::IsAutoStart());
        EXPECT_STREQ(c.m_Autorun, F::GetAutorunButtfile());
    }
}

// ---- Enter, exit and requests ---------------------------------------------------------------------------

TEST_F(CFrontendTest, EnterAndExitActOncePerVisitAndAReturnVisitSwitchesReserves)
{
    std::vector<std::pair<i32, i32>> changes;
    static std::vector<std::pair<i32, i32>>* s_Changes = nullptr;
    s_Changes = &changes;
    F::SetSubStateObserver([](i32 old_state, i32 new_state) { s_Changes->push_back({old_state, new_state}); });

    F::Enter();
    F::Enter();
    EXPECT_TRUE(F::IsEntered());
    EXPECT_EQ(1u, F::GetVisitCount()) << "a second enter does nothing";
    EXPECT_EQ(F::EAwaitUnload, F::GetSubState()) << "the first visit starts by waiting for deletions";

    F::Exit();
    F::Exit();
    EXPECT_FALSE(F::IsEntered());

    // A return visit asks for the current reserve again in mode 0 and switches to it.
    changes.clear();
    F::Enter();
    EXPECT_EQ(2u, F::GetVisitCount());
    EXPECT_EQ(F::ESwitchReserve, F::GetSubState());
    EXPECT_EQ(F::E_START_RETURN, F::GetStartMode());
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(F::ESwitchReserve, changes.back().second);
    F::Exit();

    // A return visit whose last visit ended in a logout keeps waiting for the logout.
    F::SetSubState(F::ELogout);
    F::Enter();
    EXPECT_EQ(F::ELogout, F::GetSubState());
    F::SetSubStateObserver(nullptr);
}

TEST_F(CFrontendTest, ATravelRequestAsksForTheFrontendAndEntersStraightIntoTheReserveSwitch)
{
    F::Enter();
    F::Exit();
    CGameState::ChangeState(CGameState::E_GAME_RUN);

    i32 calls = 0;
    F::RequestGame(3, F::E_START_TRAVEL, [&calls] { ++calls; });
    EXPECT_EQ(CGameState::E_GAME_FRONTEND, CGameState::GetRequestedState());
    EXPECT_EQ(F::E_START_TRAVEL, F::GetStartMode());
    FrontendStatics().m_Wait.m_Progress = 0.5f;
    F::Enter();
    EXPECT_EQ(F::ESwitchReserve, F::GetSubState());
    EXPECT_EQ(0.5f, F::GetProgress()) << "a travel keeps its load values: none of the resets run";
    EXPECT_EQ(3, FrontendStatics().m_MenuReserve) << "the travel's reserve is the one loaded";
    EXPECT_EQ(0, calls) << "the callback waits for the end of the load";
    F::Exit();
    EXPECT_EQ(F::E_START_RETURN, F::GetStartMode()) << "exit resets the start mode";
}

TEST_F(CFrontendTest, RequestsOutsideTheirPlaceChangeNothing)
{
    F::Enter();
    F::SetSubState(F::ELoadWait);
    FrontendStatics().m_MenuReserve = 1;
    F::MainMenuSelect(F::E_MENU_RESERVE, 4);
    F::MainMenuSelect(F::E_MENU_START, 0);
    EXPECT_EQ(F::ELoadWait, F::GetSubState()) << "the main menu's choice acts only in the main menu";
    EXPECT_EQ(1, FrontendStatics().m_MenuReserve);

    F::RequestGame(2, 9, F::TCompletionCallback());
    EXPECT_EQ(F::E_START_RETURN, F::GetStartMode()) << "an unknown start mode is refused";
    EXPECT_FALSE(FrontendStatics().m_Restart);

    F::SetSubState(F::EMainMenu);
    F::MainMenuSelect(F::E_MENU_LODGE, 5);
    F::MainMenuSelect(7, 1);
    EXPECT_EQ(5, FrontendStatics().m_LodgeReserve);
    EXPECT_EQ(F::EMainMenu, F::GetSubState()) << "an unknown kind is ignored";
    F::MainMenuSelect(F::E_MENU_START, 0);
    EXPECT_EQ(F::EStartRun, F::GetSubState());
}

// ---- The load wait ----------------------------------------------------------------------------------------

TEST_F(CFrontendTest, LoadWaitProgressOnlyRisesAndTheReserveIsReadyAfterThirtySettledUpdates)
{
    // Locations come in, spawning starts, rises again once the locations are in (a new round), and
    // drains; the world then settles.
    struct SStep
    {
        i32 m_Locations;
        i32 m_Spawns;
        bool m_Active;
    };
    const SStep steps[] = {{8, 0, false}, {6, 0, false}, {6, 2, true}, {3, 4, true}, {0, 3, true}, {0, 6, true},
                           {0, 9, true},  {0, 5, true},  {0, 4, true}, {0, 2, true}, {0, 0, true}};
    SFrontendLoadWait wait;
    wait.m_LocationBaseline = 8;
    f32 last = 0.0f;
    for (const SStep& step : steps)
    {
        SLoadingStatus status = ReadyWorld();
        status.m_PendingLocations = step.m_Locations;
        status.m_LocationsIdle = step.m_Locations == 0;
        status.m_PendingSpawnLoads = step.m_Spawns;
        status.m_SpawnActive = step.m_Active;
        // The streamer keeps the world busy through the sequence: no settling yet.
        status.m_StreamerIdle = false;
        FrontendLoadWaitStep(status, false, wait);
        EXPECT_GE(wait.m_Progress, last) << "locations " << step.m_Locations << " spawns " << step.m_Spawns;
        last = wait.m_Progress;
    }
    EXPECT_EQ(2, wait.m_SpawnRounds) << "the counts rose twice after the locations were in";

    SLoadingStatus settled = ReadyWorld();
    settled.m_SpawnActive = true;
    i32 settling = 0;
    EFrontendLoadWaitResult result = E_LOAD_WAIT_BUSY;
    while ((result = FrontendLoadWaitStep(settled, false, wait)) == E_LOAD_WAIT_SETTLING)
    {
        ++settling;
        EXPECT_GE(wait.m_Progress, last);
        last = wait.m_Progress;
        ASSERT_LT(settling, 100);
    }
    EXPECT_EQ(29, settling) << "ready on the 30th settled update";
    EXPECT_EQ(E_LOAD_WAIT_DONE, result);
    EXPECT_GT(wait.m_Progress, 0.99f) << "two spawn rounds and the settle all but fill the bar";
    EXPECT_LE(wait.m_Progress, 1.0f);
    EXPECT_EQ(E_LOAD_WAIT_DONE, FrontendLoadWaitStep(settled, false, wait))
        << "a run-out countdown stays run out (it does not wrap into another long settle)";
    EXPECT_EQ(0, wait.m_SettleCountdown);
}

TEST_F(CFrontendTest, LoadWaitReadinessAndItsProgressShares)
{
    struct SCase
    {
        SLoadingStatus m_Status;
        bool m_QuickBoot;
        i32 m_Rounds;
        EFrontendLoadWaitResult m_Result;
        f32 m_Progress;
        const char* m_pWhy;
    };
    SLoadingStatus ready = ReadyWorld();
    SLoadingStatus busy_world = ReadyWorld();
    busy_world.m_StreamerIdle = false;
    busy_world.m_LocationsIdle = false;
    busy_world.m_RoadQueueEmpty = false;
    busy_world.m_ClimateLoading = true;
    busy_world.m_PendingLocations = 4;
    SLoadingStatus no_character = ready;
    no_character.m_CharacterExists = false;
    SLoadingStatus landscape_busy = ready;
    landscape_busy.m_LandscapeIdle = false;
    SLoadingStatus spawning = ready;
    spawning.m_PendingSpawnLoads = 2;
    spawning.m_SpawnActive = true;
    SLoadingStatus waiting_spawns = ready;
    waiting_spawns.m_PendingSpawnLoads = 2;
    const SCase cases[] = {
        // all shares: character 0.05, climate 0.05, locations 0.45, landscape 0.1, spawns 0.2
        {ready, false, 0, E_LOAD_WAIT_SETTLING, 0.85f, "all in: settling starts"},
        {no_character, false, 0, E_LOAD_WAIT_BUSY, 0.8f, "no player character yet"},
        {no_character, true, 0, E_LOAD_WAIT_BUSY, 0.8f, "quick boot still waits for the character"},
        {landscape_busy, true, 0, E_LOAD_WAIT_BUSY, 0.75f, "quick boot still waits for the landscape"},
        // busy world: 0.05 + 0 (climate) + (1 - 4/8) x 0.45 + 0.1 + 0.2
        {busy_world, false, 0, E_LOAD_WAIT_BUSY, 0.575f, "streamer, locations, roads and climate busy"},
        {busy_world, true, 0, E_LOAD_WAIT_SETTLING, 0.575f, "quick boot ignores them"},
        {spawning, false, 0, E_LOAD_WAIT_SETTLING, 0.65f, "active spawning counts as settled; nothing spawned yet"},
        {waiting_spawns, false, 0, E_LOAD_WAIT_BUSY, 0.65f, "spawns queued but the spawn system idle"},
        {spawning, false, 1, E_LOAD_WAIT_SETTLING, 0.85f, "after a round the spawn share is 0.1 over 0.2"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SFrontendLoadWait wait;
        wait.m_LocationBaseline = 8;
        wait.m_SpawnRounds = c.m_Rounds;
        wait.m_SettleCountdown = 12;
        EXPECT_EQ(c.m_Result, FrontendLoadWaitStep(c.m_Status, c.m_QuickBoot, wait));
        EXPECT_NEAR(c.m_Progress, wait.m_Progress, 1e-5f);
        EXPECT_EQ(c.m_Result == E_LOAD_WAIT_BUSY ? 30 : 11, wait.m_SettleCountdown)
            << "anything busy starts the countdown again";
    }
}

// ---- The end of a load ------------------------------------------------------------------------------------

TEST_F(CFrontendTest, AFinishedLoadGoesToTheMenuOrIntoRunAndCallsTheCallbackOnce)
{
    struct SCase
    {
        i32 m_Mode;
        bool m_QuickBoot;
        bool m_AutoStart;
        i32 m_SubState;
        i32 m_Calls;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {F::E_START_RETURN, false, false, F::EMainMenu, 1, "a return load shows the main menu"},
        {F::E_START_RETURN, true, false, F::EMainMenu, 1, "quick boot reaches the menu too (it starts from there)"},
        {F::E_START_MENU, false, false, F::EStartRun, 1, "a load from the menu goes into Run"},
        {F::E_START_RETURN, false, true, F::EStartRun, 0, "auto start goes through the menu at once, no callback"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        F::Reset();
        F::SetQuickBoot(c.m_QuickBoot);
        F::SetAutoStart(c.m_AutoStart);
        LoadingStatusSetSource([] { return ReadyWorld(); });
        F::Enter();
        i32 calls = 0;
        FrontendStatics().m_StartMode = c.m_Mode;
        FrontendStatics().m_Callback = [&calls] { ++calls; };
        F::SetSubState(F::ELoadWait);
        SGameUpdateInfo info;
        for (i32 update = 0; update < 40 && F::GetSubState() == F::ELoadWait; ++update)
            FrontendRunSubState(info);
        EXPECT_EQ(c.m_SubState, F::GetSubState());
        EXPECT_EQ(c.m_Calls, calls);
        FrontendRunSubState(info);
        EXPECT_EQ(c.m_Calls, calls) << "called once, then gone";
        F::Exit();
    }
}

TEST_F(CFrontendTest, TheStartOfPlayRequestsRunAndInBenchmarkModePostsTheBenchmarkWithItsArgument)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        struct SListener : NEvent::CEventHandler
        {
            void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override
            {
                std::string seen = record->GetName();
                if (arguments.Has<u32>(1))
                    seen += " " + std::to_string(*arguments.Get<u32>(1));
                m_Seen.push_back(seen);
            }
            std::vector<std::string> m_Seen;
        } listener;
        NEvent::CEvent receive;
        receive.RegisterByName("activate_benchmark frontend.start_game", NEvent::EVENT_SIGNATURE_ANY, true);
        listener.Subscribe(receive);
        struct SCase
        {
            bool m_Benchmark;
            std::vector<std::string> m_Seen;
            const char* m_pWhy;
        };
        const SCase cases[] = {
            {false, {"frontend.start_game"}, "a plain start"},
            {true, {"frontend.start_game", "activate_benchmark 7"}, "benchmark mode with its argument"},
        };
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.m_pWhy);
            listener.m_Seen.clear();
            CGameState::Reset();
            F::SetBenchmark(c.m_Benchmark, 7);
            F::Enter();
            F::SetSubState(F::EMainMenu);
            F::MainMenuSelect(F::E_MENU_START, 0);
            EXPECT_EQ(F::EStartRun, F::GetSubState());
            FrontendRunSubState(SGameUpdateInfo());
            EXPECT_EQ(CGameState::E_GAME_RUN, CGameState::GetRequestedState());
            events.DispatchPostedEvents();
            EXPECT_EQ(c.m_Seen, listener.m_Seen);
            F::Exit();
        }
        F::SetBenchmark(false, 0);
        listener.Unsubscribe(receive);
        receive.Reset();
        CGameState::ReleaseDeferredEvents();
    }
    CEventSystem::Instance = nullptr;
}
} // namespace
