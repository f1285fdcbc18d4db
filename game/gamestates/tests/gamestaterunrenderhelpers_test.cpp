// Tests of the Run state's render helpers: the night light's colour, placement and switch, the spot
// shadow slices with their up vectors and the eight-slice limit, and the shadow clamp options.
#include <gtest/gtest.h>

#include <cmath>

#include "game/gamestates/gamestaterunrenderhelpers.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(GameStateRunRenderHelpers, NightLightColourPlacementAndSwitch)
{
    struct SCase
    {
        f32 m_Red, m_Green, m_Blue;
        f32 m_Range;
        CVector3f m_Colour;
        bool m_Enabled;
        const char* m_pWhy;
    };
    const f32 mid = std::pow(128.0f / 255.0f, 2.2f);
    const SCase cases[] = {
        {255, 255, 255, 10.0f, CVector3f(1, 1, 1), true, "white is linear one"},
        {128, 0, 0, 10.0f, CVector3f(mid, 0, 0), true, "(value / 255)^2.2 per channel"},
        {255, 255, 255, 0.1f, CVector3f(1, 1, 1), false, "range 0.1 is off whatever the colour"},
        {20, 20, 20, 10.0f, CVector3f(std::pow(20.0f / 255.0f, 2.2f), std::pow(20.0f / 255.0f, 2.2f),
                                      std::pow(20.0f / 255.0f, 2.2f)), false, "all channels at most 0.01: off"},
        {-30, 0, 255, 10.0f, CVector3f(0, 0, 1), true, "a negative value gives no light on its channel"},
    };
    CMatrix4f camera;
    camera.MakeCameraLookAt(CVector3f(100, 10, 50), CVector3f(0, 0, -1), CVector3f(0, 1, 0));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SNightLightSettings settings;
        settings.m_Red = c.m_Red;
        settings.m_Green = c.m_Green;
        settings.m_Blue = c.m_Blue;
        settings.m_Range = c.m_Range;
        settings.m_Intensity = 3.0f;
        settings.m_OffsetForward = 2.0f;
        settings.m_OffsetSide = 1.0f;
        settings.m_OffsetUp = 0.5f;
        SNightLight light;
        NightLightUpdate(&light, settings, camera);
        EXPECT_NEAR(c.m_Colour.x, light.m_Colour.x, 1e-5f);
        EXPECT_NEAR(c.m_Colour.y, light.m_Colour.y, 1e-5f);
        EXPECT_NEAR(c.m_Colour.z, light.m_Colour.z, 1e-5f);
        EXPECT_EQ(c.m_Enabled, light.m_Enabled);
        EXPECT_EQ(c.m_Range, light.m_Range);
        EXPECT_EQ(3.0f, light.m_Intensity);
        // Looking along -z: 2 m ahead, 1 m to the camera's right (its x axis), 0.5 m up.
        const CVector3f expected = CVector3f(100, 10, 50) - camera.GetAt() * 2.0f + camera.GetRow(0) * 1.0f +
                                   CVector3f(0, 0.5f, 0);
        EXPECT_NEAR(expected.x, light.m_Position.x, 1e-4f);
        EXPECT_NEAR(expected.y, light.m_Position.y, 1e-4f);
        EXPECT_NEAR(expected.z, light.m_Position.z, 1e-4f);
        EXPECT_NEAR(48.0f, light.m_Position.z, 1e-4f) << "ahead of the camera";
    }
}

TEST(GameStateRunRenderHelpers, NightLightReportsAMissingLightAndANegativeRange)
{
    CAssertRecorder recorder;
    NightLightUpdate(nullptr, SNightLightSettings(), CMatrix4f());
    SNightLight light;
    SNightLightSettings settings;
    settings.m_Range = -1.0f;
    settings.m_Red = 255.0f;
    NightLightUpdate(&light, settings, CMatrix4f());
    EXPECT_FALSE(light.m_Enabled);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_NightLight != 0x0"));
    EXPECT_TRUE(recorder.Saw("range >= 0.0f"));
#endif
}

TEST(GameStateRunRenderHelpers, SpotShadowSlicesFollowTheSunSlicesUpToEight)
{
    SShadowLight lights[12];
    for (u32 i = 0; i < 12; ++i)
    {
        lights[i].m_Position = CVector3f(f32(i), 5, 0);
        lights[i].m_Direction = CVector3f(1, 0, 0);
        lights[i].m_ConeAngle = 0.4f;
        lights[i].m_Near = 0.001f;
        lights[i].m_Range = 20.0f;
        lights[i].m_CastsShadows = true;
    }
    lights[1].m_CastsShadows = false;
    lights[2].m_Direction = CVector3f(0, -1, 0);
    SShadowSlice slices[RUN_MAX_SHADOW_SLICES];
    EXPECT_EQ(8u, PlanSpotShadowSlices(lights, 12, 4, slices));
    const u32 expected_lights[] = {0, 2, 3, 4};
    for (u32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(4 + i, slices[4 + i].m_Index);
        EXPECT_EQ(&lights[expected_lights[i]], slices[4 + i].m_Light) << "a light without shadows is passed over";
        EXPECT_FLOAT_EQ(0.8f, slices[4 + i].m_Fov) << "twice the cone angle";
        EXPECT_FLOAT_EQ(0.01f, slices[4 + i].m_Near) << "the near plane is at least 0.01";
        EXPECT_FLOAT_EQ(20.0f, slices[4 + i].m_Far);
    }
    EXPECT_EQ(CVector3f(0, 0, 1), slices[5].m_Up) << "a light pointing straight down";
    EXPECT_EQ(CVector3f(0, 1, 0), slices[4].m_Up);

    EXPECT_EQ(8u, PlanSpotShadowSlices(lights, 12, 8, slices)) << "the sun took every slice";
    EXPECT_EQ(2u, PlanSpotShadowSlices(lights, 3, 0, slices));
}

TEST(GameStateRunRenderHelpers, ShadowClampFollowsItsOptions)
{
    EXPECT_TRUE(GameStateRunClampShadows());
    EXPECT_FLOAT_EQ(-0.12f, GameStateRunShadowClamp());
    GameStateRunClampShadows() = false;
    EXPECT_FLOAT_EQ(1.0f, GameStateRunShadowClamp());
    GameStateRunClampShadows() = true;
}
} // namespace
