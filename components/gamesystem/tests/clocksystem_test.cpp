// Tests of the engine clock's registration: the manager's "CClock" creator makes the clock singleton,
// and the clock it made pauses game time.
#include <gtest/gtest.h>

#include "components/appsystem/clock.h"
#include "components/gamesystem/clocksystem.h"
#include "components/gamesystem/tests/registeredsystem.h"
#include "libs/corelibs/base/timer.h"

namespace
{
u64 s_Ticks = 0;
u64 FakeCounter()
{
    return s_Ticks;
}

TEST(ClockRegistration, TheManagerMakesTheEngineClockWhosePauseStopsGameTime)
{
    ClockRegisterSystem();
    Base::CClock::SetCounterSource(&FakeCounter);
    u64 game_ms_running = 0;
    u64 game_ms_paused = 0;
    const SRegisteredSystemRun run = RunRegisteredSystem(
        "CClock", [] { return static_cast<Base::IAppSystem*>(Base::CClock::Instance); },
        [&](Base::IAppSystem*) {
            Base::CClock* clock = Base::CClock::Instance;
            for (u32 i = 0; i < 20; ++i)
            {
                s_Ticks += TIMER_FREQUENCY / 10;
                clock->Update();
            }
            game_ms_running = clock->GetGameTimeMs();
            clock->SetPaused(true);
            for (u32 i = 0; i < 20; ++i)
            {
                s_Ticks += TIMER_FREQUENCY / 10;
                clock->Update();
            }
            game_ms_paused = clock->GetGameTimeMs();
        });
    Base::CClock::SetCounterSource(nullptr);
    GameSystemClearCreatorFactories();

    EXPECT_TRUE(run.m_CreatorFound);
    ASSERT_TRUE(run.m_Created);
    EXPECT_EQ("CClock", run.m_Name);
    EXPECT_TRUE(run.m_InstanceWhileAlive);
    EXPECT_TRUE(run.m_Init);
    EXPECT_TRUE(run.m_InstanceClearedAfter);
    EXPECT_GT(game_ms_running, 0u);
    EXPECT_EQ(game_ms_running, game_ms_paused) << "a paused clock keeps game time still";
}
} // namespace
