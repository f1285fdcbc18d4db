// Tests of the game-state machine: the validity table, names, requests applied in the post-render
// step, exit and enter order, and the Init state's exit rule and thread affinity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/events/event.h"
#include "components/gamesystem/tests/logcapture.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateinit.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::vector<std::string> s_Calls;

template <int N>
void Enter()
{
    s_Calls.push_back("enter " + std::to_string(N) + " current " + std::to_string(CGameState::GetState()) +
                      " previous " + std::to_string(CGameState::GetPreviousState()));
}
template <int N>
void Exit()
{
    s_Calls.push_back("exit " + std::to_string(N) + " current " + std::to_string(CGameState::GetState()));
}

class CGameStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGameState::Reset();
        CGameStateInit::ResetSubState();
        s_Calls.clear();
        CGameState::SetStateHandlers(CGameState::E_GAME_FRONTEND, {Enter<2>, Exit<2>, nullptr});
        CGameState::SetStateHandlers(CGameState::E_GAME_LOAD, {Enter<3>, Exit<3>, nullptr});
        CGameState::SetStateHandlers(CGameState::E_GAME_RUN, {Enter<4>, Exit<4>, nullptr});
    }
    void TearDown() override { CGameState::Reset(); }
};

TEST_F(CGameStateTest, TransitionTable)
{
    using S = CGameState;
    const i32 states[] = {S::E_GAME_INSTALL, S::E_GAME_INIT, S::E_GAME_FRONTEND, S::E_GAME_LOAD,
                          S::E_GAME_RUN,     S::E_GAME_STARTUP, 7};
    // allowed[current] is the one target each current state allows (-1: none, with the error line).
    const i32 allowed[] = {S::E_GAME_INIT, S::E_GAME_FRONTEND, S::E_GAME_RUN, S::E_GAME_RUN, S::E_GAME_LOAD, -1, -1};
    for (size_t c = 0; c < ARRAY_LENGTH(states); ++c)
    {
        CGameState::ChangeState(CGameState::EGameState(states[c]));
        ASSERT_EQ(states[c], CGameState::GetState());
        for (i32 target = S::E_GAME_INSTALL; target <= S::E_GAME_NONE; ++target)
        {
            SCOPED_TRACE(std::string(CGameState::GetStateName(states[c])) + " -> " + CGameState::GetStateName(target));
            CLogCapture log;
            EXPECT_EQ(target == allowed[c], CGameState::IsValidTransition(CGameState::EGameState(target)));
            EXPECT_EQ(LOGGED(allowed[c] < 0 ? 1u : 0u), log.Count("DEFAULT: Invalid gamestate transition"));
        }
    }
}

TEST_F(CGameStateTest, StateNames)
{
    struct SCase
    {
        i32 m_State;
        const char* m_Name;
    };
    const SCase cases[] = {
        {0, "GAME STATE INSTALL"}, {1, "GAME STATE INIT"},    {2, "GAME STATE FRONTEND"}, {3, "GAME STATE LOAD"},
        {4, "GAME STATE RUN"},     {5, "GAME STATE STARTUP"}, {6, "GAME STATE UNKNOWN"},  {-1, "GAME STATE UNKNOWN"},
    };
    for (const SCase& c : cases)
        EXPECT_STREQ(c.m_Name, CGameState::GetStateName(c.m_State)) << c.m_State;
}

TEST_F(CGameStateTest, RequestsTakeEffectInThePostRenderStepAndTheLaterWins)
{
    CGameState::ChangeState(CGameState::E_GAME_RUN);
    s_Calls.clear();
    CGameState::RequestState(CGameState::E_GAME_FRONTEND);
    CGameState::RequestState(CGameState::E_GAME_LOAD);
    EXPECT_EQ(CGameState::E_GAME_RUN, CGameState::GetState()) << "nothing happens before the post-render step";
    GameState_PostUpdateRender(0.016f);
    EXPECT_EQ(CGameState::E_GAME_LOAD, CGameState::GetState());
    EXPECT_EQ(CGameState::E_GAME_NONE, CGameState::GetRequestedState());
    const std::vector<std::string> expected = {"exit 4 current 4", "enter 3 current 3 previous 4"};
    EXPECT_EQ(expected, s_Calls);
}

TEST_F(CGameStateTest, RequestForTheCurrentStateOnlyClearsTheRequest)
{
    CGameState::ChangeState(CGameState::E_GAME_FRONTEND);
    s_Calls.clear();
    CGameState::RequestState(CGameState::E_GAME_FRONTEND);
    GameState_PostUpdateRender(0.016f);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(CGameState::E_GAME_NONE, CGameState::GetRequestedState());
    EXPECT_EQ(CGameState::E_GAME_FRONTEND, CGameState::GetState());
}

TEST_F(CGameStateTest, ChangeStateDoesNotConsultTheTable)
{
    CGameState::ChangeState(CGameState::E_GAME_FRONTEND);
    CGameState::ChangeState(CGameState::E_GAME_LOAD);
    EXPECT_EQ(CGameState::E_GAME_LOAD, CGameState::GetState());
    EXPECT_EQ(CGameState::E_GAME_FRONTEND, CGameState::GetPreviousState());
}

TEST_F(CGameStateTest, InitEnterResetsItsSubStateAndItsExitChecksIt)
{
    struct SCase
    {
        i32 m_SubState;
        u32 m_Asserts;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CGameStateInit::ENotStarted, 0, "never started"},
        {CGameStateInit::EDone, 0, "done"},
        {CGameStateInit::ECreatingSystems, 1, "left while creating"},
        {CGameStateInit::EInitializingSystems, 1, "left while initialising"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CGameStateInit::SetSubState(CGameStateInit::EDone);
        CGameState::ChangeState(CGameState::E_GAME_INIT);
        EXPECT_EQ(CGameStateInit::ENotStarted, CGameStateInit::GetSubState());
        CGameStateInit::SetSubState(c.m_SubState);
        CAssertRecorder recorder;
        CGameState::ChangeState(CGameState::E_GAME_FRONTEND);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(c.m_Asserts, recorder.Count());
        if (c.m_Asserts)
        {
            EXPECT_TRUE(recorder.Saw("s_SubState == EDone || s_SubState == ENotStarted"));
        }
#endif
    }
}

TEST_F(CGameStateTest, LeavingInitSendsThePayloadCheckEventAtOnce)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        struct SListener : NEvent::CEventHandler
        {
            void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&) override
            {
                m_Seen.push_back(record->GetName());
            }
            std::vector<std::string> m_Seen;
        } listener;
        NEvent::CEvent receive;
        receive.RegisterByName("sis_payload_package_check", NEvent::EVENT_SIGNATURE_ANY, true);
        listener.Subscribe(receive);
        CGameState::ChangeState(CGameState::E_GAME_INIT);
        CGameStateInit::SetSubState(CGameStateInit::EDone);
        CGameState::ChangeState(CGameState::E_GAME_FRONTEND);
        EXPECT_EQ(std::vector<std::string>{"sis_payload_package_check"}, listener.m_Seen) << "sent, not posted";
        listener.Unsubscribe(receive);
    }
    CEventSystem::Instance = nullptr;
}

TEST(GameStateInitTest, InitThreadStaysOffTheFirstProcessor)
{
    struct SCase
    {
        u64 m_Process;
        u64 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0xFF, 0xFE, "eight processors: all but the first"},
        {0x1, 0, "one processor: no affinity"},
        {0x8, 0, "one processor that is not the first: no affinity either"},
        {0x3, 0x2, "two processors"},
        {~u64(0), ~u64(1), "every bit"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Expected, InitThreadAffinityMask(c.m_Process));
    }
}
} // namespace
