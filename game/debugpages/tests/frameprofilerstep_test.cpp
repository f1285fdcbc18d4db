// The frame profiler step: the pause countdown, the hold override and enabling.
#include "game/debugpages/frameprofilerstep.h"

#include <gtest/gtest.h>

#include "components/devtools/frameprofiler.h"

namespace
{
TEST(FrameProfilerStep, CountdownClearsThePauseRequestWhenItEnds)
{
    CFrameProfiler profiler;
    struct SCase
    {
        i32 m_Countdown;
        bool m_Hold;
        i32 m_CountdownAfter;
        bool m_RequestAfter;
        bool m_Paused;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {3, false, 2, true, true, "counting down keeps the request"},
        {1, false, -1, false, false, "reaching 0 drops the request"},
        {-1, false, -1, true, true, "no countdown: the request holds"},
        {5, true, 4, true, false, "hold keeps the profiler running"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SFrameProfilerStepState state;
        state.m_Countdown = c.m_Countdown;
        state.m_PauseRequest = true;
        StepFrameProfiler(&profiler, state, 1.0f / 30.0f, c.m_Hold);
        EXPECT_EQ(state.m_Countdown, c.m_CountdownAfter);
        EXPECT_EQ(state.m_PauseRequest, c.m_RequestAfter);
        EXPECT_EQ(state.m_Paused, c.m_Paused);
        EXPECT_TRUE(profiler.IsEnabled());
    }
    SFrameProfilerStepState state;
    StepFrameProfiler(nullptr, state, 0.1f, false);
    EXPECT_FALSE(state.m_Paused) << "no profiler: nothing happens";
}
} // namespace
