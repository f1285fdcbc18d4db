// The reserve-world stand-in: a load reports the reserve loaded once, an invalid reserve fails.
#include <gtest/gtest.h>

#include "game/reserve/reserveworld.h"

TEST(ReserveWorld, LoadSwitchesToTheReserveAndCallsBackOnce)
{
    CReserveWorld world;
    i32 loaded = -2;
    u32 calls = 0;
    ASSERT_TRUE(world.LoadReserve(0, [&](i32 r) { loaded = r; ++calls; }, nullptr));
    EXPECT_EQ(world.GetCurrentReserve(), -1);
    world.BeginUnload();
    world.BeginSwitch();
    SGameUpdateInfo info;
    world.UpdateReserveResources(info);
    world.UpdateReserveResources(info);
    EXPECT_TRUE(world.IsLoaded());
    EXPECT_EQ(world.GetCurrentReserve(), 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(calls, 1u);
}

TEST(ReserveWorld, InvalidReserveFailsWithoutChangingState)
{
    CReserveWorld world;
    i32 failed = 0;
    EXPECT_FALSE(world.LoadReserve(3, nullptr, [&](i32 r) { failed = r; }));
    EXPECT_FALSE(world.LoadReserve(-1, nullptr, nullptr));
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(world.GetLoadState(), CReserveWorld::E_LOAD_STATE_IDLE);
}
