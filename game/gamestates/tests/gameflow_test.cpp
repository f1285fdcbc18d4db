// A headless start of the game: start-up services, Install, Init with every system created and
// initialised, the Frontend request, and a clean shutdown, over several worker counts.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "components/devtools/cputimers.h"
#include "components/devtools/debugserver.h"
#include "components/devtools/eventdebugger.h"
#include "components/gamesystem/gamesystemlist.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/system/assertcallback.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/debugtools/cpustatisticspanel.h"
#include "game/gamestates/gameflowevents.h"
#include "game/gamestates/gamestatefrontend.h"
#include "game/gamestates/gamestateinit.h"
#include "game/gamestates/gamestateload.h"
#include "game/gamestates/tests/quickbootgame.h"
#include "components/gamesystem/tests/logcapture.h"
#include "components/filesystem/fssetup.h"
#include "libs/testsupport/basetestsupport.h"
#include "components/base/iconsole.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gameworld/gameworld.h"
#include "game/resource/resourcesystems.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
TEST(GameFlowTest, HeadlessRunReachesTheFrontendAndShutsDownCleanly)
{
    struct SCase
    {
        const char* m_Workers;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"-j0", 0, "no workers: every wait runs queued work itself"},
        {"-j1", 1, "one worker"},
        {"-j2", 2, "two workers"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const AssertHandler test_handler = AssertGetHandler();
        const char* argv[] = {"VordaleKwy", c.m_Workers, "--disable-assert-dialog"};
        ASSERT_TRUE(GameStartup(3, argv));
        EXPECT_EQ(&AssertCallback, AssertGetHandler());
        AssertSetHandler(test_handler); // asserts keep failing this test
        ASSERT_NE(nullptr, CpuFragmentGetSystem());
        EXPECT_LE(CpuFragmentGetThreadCount(CpuFragmentGetSystem()), c.m_Expected);
        ASSERT_NE(nullptr, CGameSystemManager::Instance);
        {
            CGameFlow flow;
            const CGameSystemManager& manager = *CGameSystemManager::Instance;
            EXPECT_EQ(manager.GetCoreCount(), manager.GetSystems().size());
            EXPECT_EQ(CGameState::E_GAME_INSTALL, CGameState::GetState());

            // First frame: the install step requests Init, which is entered after the render update.
            flow.Update(1.0f / 30.0f);
            EXPECT_EQ(CGameState::E_GAME_INIT, CGameState::GetState());
            EXPECT_EQ(CGameState::E_GAME_INSTALL, CGameState::GetPreviousState());

            // Init hands the systems to its own thread; on a loaded machine that takes a varying number of
            // frames, so the bound is time, not a frame count.
            const u64 give_up = TimerGetTicks() + 120 * TIMER_FREQUENCY;
            while (CGameState::GetState() == CGameState::E_GAME_INIT && TimerGetTicks() < give_up)
                flow.Update(1.0f / 30.0f);
            EXPECT_EQ(CGameState::E_GAME_FRONTEND, CGameState::GetState());
            EXPECT_FALSE(CGameStateInit::IsThreadRunning());
            EXPECT_EQ(manager.GetCreators().size(), manager.GetSystems().size()) << "every creator made its system";
#if defined(VD_BUILD_DEVELOPMENT)
            EXPECT_EQ(69u, manager.GetSystems().size());
#endif
            for (const SGameSystemEntry& entry : manager.GetSystems())
                EXPECT_TRUE(entry.m_System && entry.m_System->GetHasBeenInitialized()) << entry.m_Name;
            flow.Shutdown();
            EXPECT_EQ(nullptr, CGameSystemManager::Instance);
        }
        GameServicesShutdown();
        EXPECT_EQ(nullptr, CpuFragmentGetSystem());
        AssertCallbackResetForTests();
        CGameState::Reset();
    }
}

// ---- Frame records ------------------------------------------------------------------------------------

TEST(GameFlowTest, FramesSplitIntoFixedStepsWithTheRestAsTheFrameFraction)
{
    const f32 step = GAME_SIMULATION_STEP;
    struct SCase
    {
        f32 m_Carried;
        f32 m_Frame;
        bool m_Paused;
        f32 m_TimeScale;
        u32 m_Steps;
        f32 m_Fraction;
        f32 m_Carry;
        f32 m_RenderStep;
        f32 m_ClockStep;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, step, false, 1.0f, 1, 0.0f, 0.0f, step, step, "one step per frame at the step rate"},
        {0.0f, step * 0.5f, false, 1.0f, 0, 0.5f, step * 0.5f, step * 0.5f, step, "half a step: none yet"},
        {step * 0.5f, step * 0.5f, false, 1.0f, 1, 0.0f, 0.0f, step * 0.5f, step, "the carried half completes one"},
        {0.0f, step * 2.5f, false, 1.0f, 2, 0.5f, step * 0.5f, step * 2.5f, step, "two steps and half left over"},
        {0.0f, 2.0f, false, 1.0f, GAME_MAX_STEPS_PER_FRAME, 0.0f, 0.0f, 1.0f, step,
         "a long stall: at most four steps, the backlog dropped, the render step capped at 1 s"},
        {0.0f, step, true, 1.0f, 1, 0.0f, 0.0f, step, 0.0f, "paused: the clock does not move"},
        {0.0f, step, false, 0.5f, 1, 0.0f, 0.0f, step, step * 0.5f, "slow motion scales the clock's step"},
        {0.0f, -1.0f, false, 1.0f, 0, 0.0f, 0.0f, 0.0f, step, "a negative frame time counts as 0"},
        {0.0f, std::numeric_limits<f32>::quiet_NaN(), false, 1.0f, 0, 0.0f, 0.0f, 0.0f, step,
         "a frame time that is not a number counts as 0"},
        {std::numeric_limits<f32>::infinity(), step, false, 1.0f, 1, 0.0f, 0.0f, step, step,
         "a broken carry is dropped"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        f32 carried = c.m_Carried;
        const SGameFrameSteps frame = GameFrameSteps(c.m_Frame, c.m_Paused, c.m_TimeScale, &carried);
        EXPECT_EQ(c.m_Steps, frame.m_Steps);
        EXPECT_NEAR(c.m_Fraction, frame.m_Info.m_FrameFraction, 1e-3f);
        EXPECT_NEAR(c.m_Carry, carried, 1e-5f);
        EXPECT_FLOAT_EQ(c.m_RenderStep, frame.m_Info.m_RenderStep);
        EXPECT_FLOAT_EQ(c.m_ClockStep, frame.m_Info.m_ClockFrameStep);
        EXPECT_FLOAT_EQ(step, frame.m_Info.m_StepTime);
        EXPECT_EQ(c.m_Paused, frame.m_Info.m_Paused);
    }
    // Many frames of exactly one step never skip or double a step through rounding.
    f32 carried = 0.0f;
    for (i32 i = 0; i < 10000; ++i)
        ASSERT_EQ(1u, GameFrameSteps(step, false, 1.0f, &carried).m_Steps) << "frame " << i;
}

// ---- Game events --------------------------------------------------------------------------------------

TEST(GameFlowTest, ReloadEventsRequestTheLoadStateOnlyFromRun)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        CGameEventHandler handler;
        struct SCase
        {
            CGameState::EGameState m_State;
            const char* m_Event;
            CGameState::EGameState m_Requested;
            const char* m_pWhy;
        };
        const SCase cases[] = {
            {CGameState::E_GAME_RUN, "load_game", CGameState::E_GAME_LOAD, "loading a game from play"},
            {CGameState::E_GAME_RUN, "__reload_world", CGameState::E_GAME_LOAD, "reloading the world"},
            {CGameState::E_GAME_RUN, "new_game", CGameState::E_GAME_LOAD, "a new game"},
            {CGameState::E_GAME_RUN, "continue_game", CGameState::E_GAME_LOAD, "continuing"},
            {CGameState::E_GAME_RUN, "activate_benchmark", CGameState::E_GAME_LOAD, "the benchmark"},
            {CGameState::E_GAME_FRONTEND, "load_game", CGameState::E_GAME_NONE, "the Frontend goes only to Run"},
            {CGameState::E_GAME_LOAD, "__reload_world", CGameState::E_GAME_NONE, "no reload inside a load"},
            {CGameState::E_GAME_RUN, "some_other_event", CGameState::E_GAME_NONE, "other events are not ours"},
        };
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.m_pWhy);
            CGameState::Reset();
            CGameState::ChangeState(c.m_State);
            NEvent::SendEventsByName(c.m_Event);
            EXPECT_EQ(c.m_Requested, CGameState::GetRequestedState());
        }
        EXPECT_FALSE(handler.IsQuitRequested());
        NEvent::SendEventsByName("quit_the_game");
        EXPECT_TRUE(handler.IsQuitRequested());
    }
    CGameState::Reset();
    CEventSystem::Instance = nullptr;
}

// ---- Quick boot into Run, then a reload ---------------------------------------------------------------

std::vector<i32> s_FrontendOrder;

TEST(GameFlowTest, QuickBootRunsTheFrontendIntoRunAndAReloadGoesThroughLoadBackToRun)
{
    // The game runs on the build's sample data through the data road, as the program does.
    CMemorySystemScope memory;
    ASSERT_NO_FATAL_FAILURE(QuickBootStart());
    EXPECT_TRUE(CGameStateFrontend::IsQuickBoot());
    {
        CGameFlow flow;
        s_FrontendOrder.clear();
        CGameStateFrontend::SetSubStateObserver([](i32, i32 sub_state) { s_FrontendOrder.push_back(sub_state); });
        const u64 give_up = TimerGetTicks() + 120 * TIMER_FREQUENCY;
        auto run_until = [&](CGameState::EGameState state, f32* progress_floor, f32 (*progress)()) {
            while (CGameState::GetState() != state && TimerGetTicks() < give_up)
            {
                ASSERT_TRUE(flow.Update(GAME_SIMULATION_STEP));
                if (progress_floor)
                {
                    EXPECT_GE(progress(), *progress_floor) << "the loading bar never moves back";
                    *progress_floor = progress();
                }
            }
            ASSERT_EQ(state, CGameState::GetState());
        };

        run_until(CGameState::E_GAME_FRONTEND, nullptr, nullptr);
        f32 frontend_progress = 0.0f;
        u32 frontend_frames = 0;
        while (CGameState::GetState() == CGameState::E_GAME_FRONTEND && TimerGetTicks() < give_up)
        {
            ASSERT_TRUE(flow.Update(GAME_SIMULATION_STEP));
            ++frontend_frames;
            if (CGameStateFrontend::GetSubState() <= CGameStateFrontend::ELoadWait)
            {
                EXPECT_GE(CGameStateFrontend::GetProgress(), frontend_progress);
                frontend_progress = CGameStateFrontend::GetProgress();
            }
        }
        ASSERT_EQ(CGameState::E_GAME_RUN, CGameState::GetState());
        // The reserve's location archive streamed in and its runtime container became game objects.
        ASSERT_NE(nullptr, CReserveWorld::Instance);
        EXPECT_TRUE(CReserveWorld::Instance->IsLoaded());
        EXPECT_EQ(0, CReserveWorld::Instance->GetCurrentReserve());
        EXPECT_FALSE(CReserveWorld::Instance->GetObjects().empty());
        typedef CGameStateFrontend F;
        const std::vector<i32> expected = {F::EAwaitUnload, F::ELoadGlobal, F::EReserveResources, F::ELoadSpawn,
                                           F::ELoadWait,    F::EMainMenu,   F::EStartRun};
        EXPECT_EQ(expected, s_FrontendOrder);
        EXPECT_GE(frontend_frames, 30u) << "the load wait settles for 30 updates";
        EXPECT_GT(frontend_progress, 0.8f);
        EXPECT_FALSE(CGameStateFrontend::IsEntered());
        CGameStateFrontend::SetSubStateObserver(nullptr);

        // A reload from play: Run -> Load -> Run, with the loading lock held only while loading.
        const char* const reloads[] = {"load_game", "__reload_world"};
        for (const char* reload : reloads)
        {
            SCOPED_TRACE(reload);
            CLogCapture log;
            const u32 locks = Base::IConsole::SLoadingLock::GetLiveCount();
            GameStatePostEvent(reload);
            run_until(CGameState::E_GAME_LOAD, nullptr, nullptr);
            EXPECT_EQ(locks + 1, Base::IConsole::SLoadingLock::GetLiveCount());
            f32 load_progress = 0.0f;
            run_until(CGameState::E_GAME_RUN, &load_progress, &CGameStateLoad::GetProgress);
            EXPECT_EQ(locks, Base::IConsole::SLoadingLock::GetLiveCount());
            EXPECT_FLOAT_EQ(1.0f, CGameStateLoad::GetProgress());
            EXPECT_EQ(LOGGED(1u), log.Count("GAME STATE RUN -> GAME STATE LOAD"));
            EXPECT_EQ(LOGGED(1u), log.Count("GAME STATE LOAD -> GAME STATE RUN"));
            EXPECT_EQ(LOGGED(7u), log.Count("LOADING: Substate "));
            EXPECT_EQ(LOGGED(1u), log.Count("GameStateLoad completed in"));
            EXPECT_TRUE(CReserveWorld::Instance->IsLoaded());
            EXPECT_FALSE(CReserveWorld::Instance->GetObjects().empty()) << "the reserve's objects are back";
        }
        const std::vector<i32> states = {CGameState::E_GAME_INSTALL, CGameState::E_GAME_INIT,
                                         CGameState::E_GAME_FRONTEND, CGameState::E_GAME_RUN,
                                         CGameState::E_GAME_LOAD,    CGameState::E_GAME_RUN,
                                         CGameState::E_GAME_LOAD,    CGameState::E_GAME_RUN};
        EXPECT_EQ(states, flow.GetStatesReached());

        // The quit event ends the frame loop.
        GameStatePostEvent("quit_the_game");
        flow.Update(GAME_SIMULATION_STEP);
        EXPECT_FALSE(flow.Update(GAME_SIMULATION_STEP));
        flow.Shutdown();
    }
    QuickBootStop();
}
TEST(GameFlowTest, TheRunFrameGoesThroughTheEventDebuggersHookAndStampsTheCpuStatistics)
{
    CMemorySystemScope memory;
    ASSERT_NO_FATAL_FAILURE(QuickBootStart());
    {
        CGameFlow flow;
        const u64 give_up = TimerGetTicks() + 120 * TIMER_FREQUENCY;
        while (CGameState::GetState() != CGameState::E_GAME_RUN && TimerGetTicks() < give_up)
            ASSERT_TRUE(flow.Update(GAME_SIMULATION_STEP));
        ASSERT_EQ(CGameState::E_GAME_RUN, CGameState::GetState());

        // The development build made the event debugger with its channel; a tool connects and resumes it.
        CEventDebugger* debugger = CEventDebugger::GetInstance();
        ASSERT_EQ((GameSystemCurrentBuild() & E_GAME_SYSTEM_BUILDS_DEV) != 0, debugger != nullptr);
        if (debugger)
        {
            ASSERT_NE(0u, debugger->GetChannel());
            debugger->OnChannelEvent(E_DEBUG_CHANNEL_CONNECTED, nullptr, 0);
            const u8 resume[4] = {E_EVENT_DEBUGGER_RESUME, 0, 0, 0};
            EXPECT_EQ(4, debugger->OnChannelEvent(E_DEBUG_CHANNEL_DATA, resume, 4));
            NEvent::CEvent seen;
            seen.RegisterByName("test.frame.seen", NEvent::EVENT_SIGNATURE_ANY, true);
            // Each frame dispatches the event posted before it.
            u32 recorded = 0;
            for (u32 frame = 0; frame < 5; ++frame)
            {
                GameStatePostEvent("test.frame.seen");
                ASSERT_TRUE(flow.Update(GAME_SIMULATION_STEP));
                for (const SEventDebuggerRecord& record : debugger->GetRecords())
                    recorded += record.m_Hash == HashString("test.frame.seen") ? 1 : 0;
                debugger->Flush();
            }
            EXPECT_EQ(5u, recorded);
        }
        for (u32 frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(flow.Update(GAME_SIMULATION_STEP));

        // The CPU statistics panel shows the Run state's phases.
        const CCpuStatistics& cpu = CCpuStatistics::Get();
        for (u32 timer : {E_CPU_TIMER_UPDATE_ALL, E_CPU_TIMER_PRESIM_SYSTEMS, E_CPU_TIMER_PHYSICS,
                          E_CPU_TIMER_CAMERA, E_CPU_TIMER_RENDER_SYSTEMS})
        {
            SCOPED_TRACE(CCpuStatistics::GetTimerName(timer));
            EXPECT_GT(cpu.GetCurrent(timer), 0.0f);
        }
        const std::vector<std::string> lines = CCpuStatisticsPanel::FormatLines(cpu);
        ASSERT_EQ(16u, lines.size());
        EXPECT_EQ("CPU Statistics", lines[0]);
        EXPECT_NE(std::string::npos, lines[1 + E_CPU_TIMER_PRESIM_SYSTEMS].find("PresimSystems"));
        flow.Shutdown();
    }
    QuickBootStop();
}
} // namespace
