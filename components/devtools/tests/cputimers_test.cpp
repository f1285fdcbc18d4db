// CPU statistics timers: which slot a mark lands in and when peaks are published.
#include "components/devtools/cputimers.h"

#include <gtest/gtest.h>

#include "libs/corelibs/base/timer.h"

namespace
{
// Ticks for a duration in milliseconds.
u64 Ms(f64 ms)
{
    return u64(ms * f64(TimerGetFrequency()) / 1000.0);
}
} // namespace

TEST(CpuStatistics, NamesOfTheFifteenTimers)
{
    EXPECT_STREQ(CCpuStatistics::GetTimerName(0), "Frame");
    EXPECT_STREQ(CCpuStatistics::GetTimerName(7), "Physics");
    EXPECT_STREQ(CCpuStatistics::GetTimerName(14), "WaitForUI");
    EXPECT_STREQ(CCpuStatistics::GetTimerName(15), "");
}

TEST(CpuStatistics, MarksOfTheCurrentSlotAreReadTwoUpdatesLater)
{
    CCpuStatistics stats;
    stats.SetTicks(1, -1, 0, Ms(4.0)); // current slot 0
    stats.Update();                    // reads slot 1
    EXPECT_FLOAT_EQ(stats.GetCurrent(1), 0.0f);
    stats.Update(); // reads slot 2
    EXPECT_FLOAT_EQ(stats.GetCurrent(1), 0.0f);
    stats.Update(); // reads slot 0
    EXPECT_NEAR(stats.GetCurrent(1), 4.0f, 1e-3f);

    // Real marks land in the slot that is current when they are made.
    CCpuStatistics marked;
    marked.MarkBegin(0);
    marked.MarkEnd(0);
    EXPECT_EQ(marked.GetCurrentSlot(), 0);
}

TEST(CpuStatistics, PeaksArePublishedEveryThirtyUpdates)
{
    CCpuStatistics stats;
    // Every frame writes its duration into the current slot; frame 10 is the slowest.
    auto frame = [&](f64 ms) {
        stats.SetTicks(0, -1, 0, Ms(ms));
        stats.Update();
    };
    for (int i = 0; i < 29; ++i)
        frame(i == 10 ? 9.0 : 1.0);
    EXPECT_FLOAT_EQ(stats.GetPeak(0), 0.0f) << "nothing published before the 30th update";
    frame(1.0);
    EXPECT_NEAR(stats.GetPeak(0), 9.0f, 1e-3f);
    for (int i = 0; i < 29; ++i)
        frame(2.0);
    EXPECT_NEAR(stats.GetPeak(0), 9.0f, 1e-3f) << "held until the next publication";
    frame(2.0);
    EXPECT_NEAR(stats.GetPeak(0), 2.0f, 1e-3f);
}
