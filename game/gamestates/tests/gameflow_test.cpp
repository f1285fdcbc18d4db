// A headless start of the game: start-up services, Install, Init with every system created and
// initialised, the Frontend request, and a clean shutdown, over several worker counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gamesystem/gamesystemmanager.h"
#include "components/system/assertcallback.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateinit.h"
#include "libs/corelibs/assert.h"
#include "libs/corelibs/timer.h"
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
} // namespace
