// Tests of the idle landscape: readiness, the flat terrain, no water and no weather.
#include <gtest/gtest.h>

#include "game/landscape/landscapemanager.h"

namespace
{
TEST(LandscapeManager, IsIdleAndReadyRightAfterLoadingAWorld)
{
    CLandscapeManager landscape;
    ASSERT_TRUE(landscape.LoadWorld("worlds/reserve_0", nullptr, "climate"));
    EXPECT_EQ("worlds/reserve_0", landscape.GetWorldName());
    EXPECT_TRUE(landscape.IsIdle());
    EXPECT_TRUE(landscape.IsReady());
    EXPECT_FALSE(landscape.AreClimateZonesLoading());
    landscape.Update(0.033f, false);
    landscape.SuspendUpdates(true);
    landscape.Update(0.033f, false);
    landscape.Update(0.033f, true);
    EXPECT_EQ(2u, landscape.GetUpdateCount()) << "a suspended update runs only when forced";
    EXPECT_TRUE(landscape.IsIdle());
}

TEST(LandscapeManager, FlatTerrainNoWaterNoWeather)
{
    const CVector3f points[] = {{0, 0, 0}, {1000, 50, -2000}, {-1e6f, -10, 1e6f}};
    for (const CVector3f& p : points)
    {
        EXPECT_EQ(0.0f, GetTerrainHeight(p));
        f32 water = 5.0f;
        EXPECT_FALSE(GetWaterHeight(p, &water));
    }
    CLandscapeManager landscape;
    EXPECT_EQ(nullptr, landscape.GetAtmosphere()->GetWeather());
    EXPECT_EQ(0.0f, landscape.GetPrecipitationIntensity(0));
    EXPECT_EQ(0.0f, landscape.GetPrecipitationIntensity(1));
}

TEST(LandscapeManager, KeepsACopyOfTheTerrainSystemData)
{
    CLandscapeManager landscape;
    u8 bytes[] = {1, 2, 3};
    landscape.SetTerrainSystemData("terrain/world.terrainsystemc", bytes, sizeof(bytes));
    bytes[0] = 9;
    ASSERT_EQ(3u, landscape.GetTerrainSystemData().size());
    EXPECT_EQ(1u, landscape.GetTerrainSystemData()[0]);
    landscape.SetTerrainSystemData("x", nullptr, 100);
    EXPECT_TRUE(landscape.GetTerrainSystemData().empty()) << "null data with a size copies nothing";
}
} // namespace
