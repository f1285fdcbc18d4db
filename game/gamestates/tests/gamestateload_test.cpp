// The Load state: the loading-bar bands, the settle countdown of its last sub-state, the deferred
// load events, the loading lock and the log lines of a finished load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/events/event.h"
#include "components/base/iconsole.h"
#include "components/gamesystem/tests/logcapture.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateload.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "game/gamestates/tests/gamestateloadready.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
typedef CGameStateLoad L;

// ---- Shares and the settle step -----------------------------------------------------------------------

TEST(LoadProgress, ShareOfAPhaseIsClampedAndAZeroBaselineGivesNothing)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct SCase
    {
        f32 m_Remaining;
        f32 m_Total;
        f32 m_Share;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, 4.0f, 1.0f, "all done"},
        {1.0f, 4.0f, 0.75f, "three quarters done"},
        {4.0f, 4.0f, 0.0f, "nothing done"},
        {6.0f, 4.0f, 0.0f, "more remaining than at the start: not below 0"},
        {-2.0f, 4.0f, 1.0f, "a negative count: not above 1"},
        {0.0f, 0.0f, 0.0f, "0 of 0 is not a number: 0"},
        {3.0f, 0.0f, 0.0f, "work remaining over a zero baseline: 0"},
        {nan, 4.0f, 0.0f, "a count that is not a number: 0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_FLOAT_EQ(c.m_Share, LoadingShare(c.m_Remaining, c.m_Total));
    }
}

/// Steps EDone until it finishes (or `limit` steps), recording the results.
std::vector<ELoadDoneResult> StepsUntilFinish(SLoadDone& done, const SLoadingStatus& status, bool* events_pending,
                                              u32 limit = 40)
{
    std::vector<ELoadDoneResult> results;
    while (results.size() < limit)
    {
        results.push_back(LoadDoneStep(status, *events_pending, done));
        if (results.back() == E_LOAD_DONE_FIRE_EVENTS)
            *events_pending = false;
        if (results.back() == E_LOAD_DONE_FINISH)
            break;
    }
    return results;
}

TEST(LoadOverlay, TheStreamerStateNamesEachBusyFlagInOrder)
{
    struct SCase
    {
        u32 m_Flags;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x00, "idle ", "no flag"},
        {0x02, "reading ", "one flag"},
        {0x15, "getinfo decompressing asyncstatus ", "flags in bit order"},
        {0x20, "", "a flag past the five words adds none"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(LoadingStreamerStateText(c.m_Flags), c.m_Text);
    }
}

TEST(LoadProgress, TheSettleCountsFiveStepsFirstAndTenAfterAnythingWasBusy)
{
    struct SCase
    {
        SLoadingStatus m_Busy;
        u32 m_BusySteps;
        bool m_EventsPending;
        u32 m_Steps;
        const char* m_pWhy;
    };
    SLoadingStatus spawning = ReadyWorld();
    spawning.m_PendingSpawnLoads = 3;
    SLoadingStatus streaming = ReadyWorld();
    streaming.m_StreamerIdle = false;
    SLoadingStatus no_controller = ReadyWorld();
    no_controller.m_HasController = false;
    SLoadingStatus teleporting = ReadyWorld();
    teleporting.m_Teleporting = true;
    const SCase cases[] = {
        {ReadyWorld(), 0, false, 5, "nothing to wait for: the first settle of 5"},
        {spawning, 2, false, 2 + 10, "pending spawns: 10 after the last one"},
        {streaming, 1, false, 1 + 10, "the streamer busy once"},
        {no_controller, 3, false, 3 + 10, "no controller for the player yet"},
        {teleporting, 1, false, 1 + 10, "a teleport under way"},
        {ReadyWorld(), 0, true, 5 + 10, "load-done events: fired at the end of the settle, then 10 more"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SLoadDone done;
        for (u32 i = 0; i < c.m_BusySteps; ++i)
            EXPECT_EQ(E_LOAD_DONE_BUSY, LoadDoneStep(c.m_Busy, c.m_EventsPending, done));
        bool events = c.m_EventsPending;
        const std::vector<ELoadDoneResult> results = StepsUntilFinish(done, ReadyWorld(), &events);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(E_LOAD_DONE_FINISH, results.back());
        EXPECT_EQ(c.m_Steps, c.m_BusySteps + results.size());
        const bool fired = std::find(results.begin(), results.end(), E_LOAD_DONE_FIRE_EVENTS) != results.end();
        EXPECT_EQ(c.m_EventsPending, fired) << "the events go before the finish";
        EXPECT_FALSE(done.m_EventsFired) << "cleared for the next load";
    }
}

TEST(LoadProgress, ARunningSpawnBurstHoldsTheEndUntilItRunsOut)
{
    SLoadDone done;
    SLoadingStatus burst = ReadyWorld();
    burst.m_SpawnBurstTime = 0.5f;
    for (i32 i = 0; i < 4; ++i)
        EXPECT_EQ(E_LOAD_DONE_SETTLING, LoadDoneStep(burst, false, done));
    EXPECT_EQ(E_LOAD_DONE_HOLD, LoadDoneStep(burst, false, done));
    EXPECT_EQ(E_LOAD_DONE_HOLD, LoadDoneStep(burst, false, done)) << "the countdown does not wrap while held";
    EXPECT_EQ(E_LOAD_DONE_FINISH, LoadDoneStep(ReadyWorld(), false, done));
}

// ---- The state --------------------------------------------------------------------------------------------

/// What the scripted systems report: locations pending while the locations load.
struct SScript
{
    i32 m_PendingLocations = 0;
    bool m_StreamerBusy = false;
};
SScript s_Script;

SLoadingStatus ScriptedStatus()
{
    SLoadingStatus status = ReadyWorld();
    status.m_PendingLocations = s_Script.m_PendingLocations;
    // Only the location loading waits for the locations; the unload before it has nothing to unload.
    status.m_LocationsIdle = L::GetSubState() != L::ELoadingLocations || s_Script.m_PendingLocations == 0;
    status.m_StreamerIdle = !s_Script.m_StreamerBusy;
    status.m_StreamerBusyFlags = s_Script.m_StreamerBusy ? 2 : 0;
    return status;
}

class CLoadStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGameState::Reset();
        L::Reset();
        s_Script = SScript();
        CPhysicsSystem::Instance = &m_Physics;
        CCharacterManager::Instance = &m_Characters;
        CLandscapeManager::Instance = &m_Landscape;
        LoadingStatusSetSource(&ScriptedStatus);
    }
    void TearDown() override
    {
        L::Exit();
        L::Reset();
        LoadingStatusSetSource(nullptr);
        CLandscapeManager::Instance = nullptr;
        CCharacterManager::Instance = nullptr;
        CPhysicsSystem::Instance = nullptr;
        CGameState::Reset();
    }
    /// Updates until Run is requested (at most `limit`); the number of updates.
    u32 UpdatesUntilRun(u32 limit = 60)
    {
        SGameUpdateInfo info;
        info.m_StepTime = 1.0f / 30.0f;
        info.m_ClockFrameStep = 1.0f / 30.0f;
        u32 updates = 0;
        while (CGameState::GetRequestedState() != CGameState::E_GAME_RUN && updates < limit)
        {
            L::Update(info);
            ++updates;
        }
        return updates;
    }

    CPhysicsSystem m_Physics;
    CCharacterManager m_Characters;
    CLandscapeManager m_Landscape;
    CGameWorld m_World;
};

TEST_F(CLoadStateTest, EnteringTwiceTakesOneLoadingLockAndTheExitReleasesIt)
{
    const u32 before = Base::IConsole::SLoadingLock::GetLiveCount();
    L::Enter();
    L::Enter();
    EXPECT_TRUE(L::IsActive());
    EXPECT_EQ(before + 1, Base::IConsole::SLoadingLock::GetLiveCount());
    EXPECT_EQ(L::EUnloadLocations, L::GetSubState());
    EXPECT_TRUE(m_Physics.IsSimulationPaused());
    CLogCapture log;
    L::Exit();
    L::Exit();
    EXPECT_FALSE(L::IsActive());
    EXPECT_EQ(before, Base::IConsole::SLoadingLock::GetLiveCount());
    EXPECT_EQ(LOGGED(1u), log.Count("GameStateLoad completed in")) << "a second exit does nothing";
    EXPECT_FLOAT_EQ(1.0f, L::GetProgress());
}

TEST_F(CLoadStateTest, EnteringWithoutTheCoreSystemsReportsEach)
{
    CPhysicsSystem::Instance = nullptr;
    CCharacterManager::Instance = nullptr;
    CAssertRecorder recorder;
    L::Enter();
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(2u, recorder.Count());
    EXPECT_TRUE(recorder.Saw("CPhysicsSystem::Instance != 0x0"));
    EXPECT_TRUE(recorder.Saw("CCharacterManager::Instance != 0x0"));
#endif
    EXPECT_TRUE(L::IsActive()) << "the load goes on";
}

TEST_F(CLoadStateTest, AQuietLoadSettlesFiveUpdatesAndLogsEverySubState)
{
    CLogCapture log;
    L::Enter();
    EXPECT_EQ(5u, UpdatesUntilRun());
    EXPECT_EQ(L::ENone, L::GetSubState());
    EXPECT_GE(L::GetProgress(), LOAD_PROGRESS_DONE_FIRST);
    L::Exit();
#if VD_LOG_ENABLED
    for (i32 sub_state = L::EUnloadLocations; sub_state <= L::EDone; ++sub_state)
    {
        SCOPED_TRACE(L::GetSubStateName(sub_state));
        EXPECT_EQ(1u, log.Count(std::string("LOADING: Substate ") + L::GetSubStateName(sub_state) + " took "));
    }
    EXPECT_EQ(1u, log.Count("DEFAULT: GameStateLoad completed in "));
    EXPECT_LT(log.IndexOf("Substate EDone took"), log.IndexOf("GameStateLoad completed in"));
#endif
}

TEST_F(CLoadStateTest, LocationLoadingMovesTheBarThroughItsBandAndItNeverFalls)
{
    s_Script.m_PendingLocations = 4;
    L::Enter();
    SGameUpdateInfo info;
    info.m_StepTime = 1.0f / 30.0f;
    struct SStep
    {
        i32 m_Pending;
        i32 m_SubState;
        f32 m_Progress;
        const char* m_pWhy;
    };
    const SStep steps[] = {
        {4, L::ELoadingLocations, 0.4f, "the locations start loading with 4 pending"},
        {2, L::ELoadingLocations, 0.625f, "half of them in"},
        {6, L::ELoadingLocations, 0.625f, "more pending than at the start: the bar holds"},
        {0, L::EDone, 0.85f, "all in: on to the settle"},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.m_pWhy);
        s_Script.m_PendingLocations = step.m_Pending;
        L::Update(info);
        EXPECT_EQ(step.m_SubState, L::GetSubState());
        EXPECT_NEAR(step.m_Progress, L::GetProgress(), 1e-5f);
    }
    EXPECT_LE(L::GetShownProgress(), L::GetProgress());
}

TEST_F(CLoadStateTest, DeferredEventsFireAtTheEndOfTheLocationsAndBeforeTheSwitchToRun)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        struct SListener : NEvent::CEventHandler
        {
            void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&) override
            {
                m_Seen.push_back(std::string(record->GetName()) + " " +
                                 std::to_string(CGameState::GetRequestedState() == CGameState::E_GAME_RUN));
            }
            std::vector<std::string> m_Seen;
        } listener;
        NEvent::CEvent receive;
        receive.RegisterByName("test.locations_in test.load_done", NEvent::EVENT_SIGNATURE_ANY, true);
        listener.Subscribe(receive);
        CGameState::RegisterDeferredEvent(CGameState::GetLocationsLoadedEvents(), "test.locations_in");
        CGameState::RegisterDeferredEvent(CGameState::GetLoadDoneEvents(), "test.load_done");
        CGameState::RegisterDeferredEvent(CGameState::GetLoadDoneEvents(), "test.load_done");

        L::Enter();
        EXPECT_EQ(5u + 10u, UpdatesUntilRun()) << "the settle starts again at 10 after the events";
        const std::vector<std::string> expected = {"test.locations_in 0", "test.load_done 0"};
        EXPECT_EQ(expected, listener.m_Seen) << "each once, and before Run was requested";
        EXPECT_FALSE(CGameState::GetLoadDoneEvents().IsBound()) << "the handle is empty after firing";
        L::Exit();
        listener.Unsubscribe(receive);
        receive.Reset();
        CGameState::ReleaseDeferredEvents();
    }
    CEventSystem::Instance = nullptr;
}
} // namespace
