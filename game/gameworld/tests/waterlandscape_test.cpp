// Water extensions (contacts, impacts, static splashes, the manager's lifetime) and landscape
// extensions (wind occlusion, vegetation zones).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/gameworld/landscapeextensions.h"
#include "components/base/consoleregistry.h"
#include "components/base/consolevariable.h"
#include "components/console/debugmenu.h"
#include "game/gameworld/waterextensions.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
void CollectImpact(const SWaterImpact& impact, void* user_data)
{
    static_cast<std::vector<SWaterImpact>*>(user_data)->push_back(impact);
}
} // namespace

TEST(WaterExtensionsTest, TheContactPastOneHundredTwentyEightIsDropped)
{
    std::unique_ptr<CWaterExtensionsManager> manager = std::make_unique<CWaterExtensionsManager>();
    std::vector<SWaterImpact> impacts;
    manager->SetImpactCallback(CollectImpact, &impacts);
    const f32 position[3] = {1.0f, 1024.0f, 2.0f};
    const f32 velocity[3] = {3.0f, -4.0f, 0.0f};
    for (u32 i = 0; i < WATER_CONTACT_CAPACITY; ++i)
        ASSERT_NE(nullptr, manager->AddWaterContact(position, velocity, 50.0f, 0));
    EXPECT_EQ(nullptr, manager->AddWaterContact(position, velocity, 50.0f, 0));
    EXPECT_EQ(129u, manager->GetContactCount()) << "the count keeps counting calls";
    EXPECT_EQ(128u, manager->UpdateWaterCollisions());
    EXPECT_EQ(0u, manager->GetContactCount());
    ASSERT_EQ(128u, impacts.size());
    // Speed 5 of 10 at half the maximum mass: impulse 0.5 x 0.5; velocity keeps its length.
    EXPECT_FLOAT_EQ(0.25f, impacts[0].m_Impulse);
    EXPECT_FLOAT_EQ(3.0f, impacts[0].m_Velocity[0]);
    EXPECT_FLOAT_EQ(-4.0f, impacts[0].m_Velocity[1]);
    EXPECT_FLOAT_EQ(1.0f, impacts[0].m_RippleEndRadius) << "min(start radius, max(end x w x 0.01, end))";
}

TEST(WaterExtensionsTest, ContactsStartImpactsOnlyForKnownKindsAboveTheThresholdWithAFreeSlot)
{
    std::unique_ptr<CWaterExtensionsManager> manager = std::make_unique<CWaterExtensionsManager>();
    struct SCase
    {
        f32 m_Speed;
        i32 m_Kind;
        u32 m_Started;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {5.0f, 0, 1, "default kind"},
        {5.0f, 1, 1, "big-object kind"},
        {5.0f, 2, 0, "another kind is stored but starts nothing"},
        {0.5f, 0, 0, "at the threshold"},
        {0.0f, 1, 0, "a resting object"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const f32 position[3] = {0.0f, 0.0f, 0.0f};
        const f32 velocity[3] = {0.0f, 0.0f, c.m_Speed};
        ASSERT_NE(nullptr, manager->AddWaterContact(position, velocity, 10.0f, c.m_Kind));
        EXPECT_EQ(c.m_Started, manager->UpdateWaterCollisions());
    }
    // The big-object pool has 64 slots until they are recycled.
    const f32 position[3] = {0.0f, 0.0f, 0.0f};
    const f32 velocity[3] = {0.0f, 0.0f, 5.0f};
    for (u32 i = 0; i < 100; ++i)
        manager->AddWaterContact(position, velocity, 10.0f, 1);
    EXPECT_EQ(63u, manager->UpdateWaterCollisions());
    manager->RecycleImpactSlots();
    manager->AddWaterContact(position, velocity, 10.0f, 1);
    EXPECT_EQ(1u, manager->UpdateWaterCollisions());
}

TEST(WaterExtensionsTest, StaticSplashesNeedASteepSurfaceFacingTheWind)
{
    std::unique_ptr<CWaterExtensionsManager> manager = std::make_unique<CWaterExtensionsManager>();
    const f32 wind[2] = {1.0f, 0.0f};
    const f32 point[3] = {5.0f, 1024.0f, 6.0f};
    struct SCase
    {
        f32 m_Normal[3];
        bool m_Accepted;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{0.0f, 1.0f, 0.0f}, false, "flat water or ground, whatever the wind"},
        {{1.0f, 0.0f, 0.0f}, true, "a wall facing the wind"},
        {{-1.0f, 0.0f, 0.0f}, false, "a wall facing away from the wind"},
        {{0.6f, 0.8f, 0.0f}, false, "too flat: |y| is not below 0.7"},
        {{0.15f, 0.0f, 0.98f}, false, "facing 0.15 is not above 0.2"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Accepted, manager->HandleStaticSplashHit(point, c.m_Normal, wind));
    }
    EXPECT_EQ(1u, manager->GetStaticPointsInUse());
}

TEST(WaterExtensionsTest, WithEveryStaticRecordInUseTheOldestIsReused)
{
    std::unique_ptr<CWaterExtensionsManager> manager = std::make_unique<CWaterExtensionsManager>();
    const f32 wind[2] = {1.0f, 0.0f};
    const f32 normal[3] = {1.0f, 0.0f, 0.0f};
    for (u32 i = 0; i <= WATER_STATIC_POINT_COUNT; ++i)
    {
        const f32 point[3] = {f32(i), 0.0f, 0.0f};
        ASSERT_TRUE(manager->HandleStaticSplashHit(point, normal, wind));
    }
    EXPECT_EQ(WATER_STATIC_POINT_COUNT, manager->GetStaticPointsInUse());
    EXPECT_FLOAT_EQ(1.0f, manager->GetStaticPoint(0).m_Position[0]) << "hit 0 was the oldest and was reused";
    EXPECT_FLOAT_EQ(32.0f, manager->GetStaticPoint(WATER_STATIC_POINT_COUNT - 1).m_Position[0]);
}

TEST(WaterExtensionsTest, OneManagerPerProcessAndNoHandOverWithoutIt)
{
    const f32 zero[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(nullptr, WaterProxyAddWaterContact(zero, zero, 1.0f, 0));
    CWaterExtensionsManager* first = WaterExtensionsCreate();
    EXPECT_EQ(first, WaterExtensionsCreate());
    EXPECT_NE(nullptr, WaterProxyAddWaterContact(zero, zero, 1.0f, 0));
    EXPECT_EQ(1u, first->GetContactCount());
    WaterExtensionsDestroy();
    EXPECT_EQ(nullptr, WaterExtensionsGetInstance());
    EXPECT_FLOAT_EQ(1024.0f, WaterProxyGetSeaLevel());
}

TEST(WaterExtensionsTest, TheDebugMenuEditsTheTunablesAndItsEntriesLeaveWithTheManager)
{
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    {
        CDebugMenu menu;
        CWaterExtensionsManager* manager = WaterExtensionsCreate();
        for (const char* path : {"Dev|Graphics|Water|SlashEnable", "Dev|Graphics|Water|BigObjectImpactEffectEndStrenght",
                                 "Dev|Graphics|Water|StaticImpactEffectTime"})
            EXPECT_NE(nullptr, menu.FindEntry(path)) << path;
        std::string answer;
        console.FindCommand("Dev.Graphics.Water.DefaultImpactEffectStartRadius")->Execute({"2.5"}, answer);
        EXPECT_FLOAT_EQ(2.5f, manager->m_Default.m_StartRadius);
        WaterExtensionsDestroy();
        EXPECT_EQ(nullptr, menu.FindEntry("Dev|Graphics|Water|SlashEnable"));
        EXPECT_EQ(nullptr, console.FindCommand("Dev.Graphics.Water.DefaultImpactEffectStartRadius"))
            << "the variables pointed into the manager";
    }
    Base::SetConsole(nullptr);
}

// ---- Landscape extensions --------------------------------------------------------------------------------

TEST(WaterExtensionsTest, WaveSplashVariablesAppearOnTheFirstUpdateWithSplashesOnAndLeaveWithTheManager)
{
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    const char* const names[] = {"SlashSpeedMod", "SlashHeightCheck", "SlashHeightRadius", "UpdateWindDirectionEnable"};
    {
        CWaterExtensionsManager manager;
        for (i32 frame = 0; frame < 3; ++frame)
            manager.UpdateWaveSplashes();
        EXPECT_FALSE(manager.AreWaveSplashVariablesRegistered()) << "splashes are off";
        for (const char* name : names)
            EXPECT_EQ(nullptr, console.FindVariable(name)) << name;

        manager.m_SlashEnable = true;
        manager.UpdateWaveSplashes();
        manager.UpdateWaveSplashes();
        EXPECT_TRUE(manager.AreWaveSplashVariablesRegistered());
        for (const char* name : names)
        {
            SCOPED_TRACE(name);
            const Base::SConsoleVariable* variable = console.FindVariable(name);
            ASSERT_NE(nullptr, variable);
            EXPECT_EQ(std::string("Dev|Graphics|Water|") + name, variable->m_MenuPath);
        }
        EXPECT_EQ(&manager.m_SlashSpeedMod, console.FindVariable("SlashSpeedMod")->m_Address);
        EXPECT_FLOAT_EQ(1.0f, f32(console.FindVariable("SlashHeightRadius")->m_Step));
    }
    // The variables pointed into the manager: they go with it.
    for (const char* name : names)
        EXPECT_EQ(nullptr, console.FindVariable(name)) << name;
    Base::SetConsole(nullptr);
}

TEST(WindOcclusionTest, TargetsFollowTheHitFraction)
{
    struct SCase
    {
        f32 m_Fraction;
        f32 m_Target;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.01f, 1.0f, "a hit right at the listener"},
        {0.02f, 1.0f, "0.02 is not above 0.02"},
        {0.5f, 0.2601f, "(1 - 0.49) squared"},
        {1.0f, 0.0f, "no hit"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(c.m_Target, WindOcclusionTarget(c.m_Fraction), 1e-5f);
    }
}

TEST(WindOcclusionTest, TheStoredValueMovesAHundredthPerUpdate)
{
    CLandscapeExtensions landscape;
    u32 updates = 0;
    while (landscape.GetWindOcclusion() < 1.0f && updates < 1000)
    {
        landscape.StepWindOcclusion(1.0f);
        ++updates;
    }
    EXPECT_EQ(100u, updates);
    EXPECT_FLOAT_EQ(1.0f, landscape.StepWindOcclusion(5.0f)) << "stays within [0, 1]";
    EXPECT_NEAR(0.99f, landscape.StepWindOcclusion(0.0f), 1e-6f);
}

TEST(WindOcclusionTest, TheRayRunsAgainstTheWindFromTheListener)
{
    struct SRay
    {
        f32 m_From[3];
        f32 m_To[3];
        u32 m_Casts = 0;
    } ray;
    SWindOcclusionInputs inputs;
    inputs.m_Listener[0] = 10.0f;
    inputs.m_Listener[1] = 1030.0f;
    inputs.m_Listener[2] = -4.0f;
    inputs.m_Wind[0] = 2.0f;
    inputs.m_Wind[1] = 0.0f;
    inputs.m_Wind[2] = 0.0f;
    inputs.m_UserData = &ray;
    inputs.m_CastRay = [](const f32* from, const f32* to, void* user_data) {
        SRay* r = static_cast<SRay*>(user_data);
        std::copy(from, from + 3, r->m_From);
        std::copy(to, to + 3, r->m_To);
        ++r->m_Casts;
        return 0.5f;
    };
    CLandscapeExtensions landscape;
    u32 state = 12345;
    for (u32 i = 0; i < 50; ++i)
    {
        landscape.UpdateWindOcclusion(&inputs, &state);
        f32 dx = ray.m_To[0] - ray.m_From[0];
        f32 dz = ray.m_To[2] - ray.m_From[2];
        f32 length = std::sqrt(dx * dx + dz * dz);
        EXPECT_LT(dx, 0.0f) << "downwind of the listener is upwind of the ray: the ray points against the wind";
        EXPECT_GE(length, 9.5f);
        EXPECT_LE(length, 30.5f);
        EXPECT_LE(ray.m_To[1], 1030.0f + 4.0f + 0.01f);
        EXPECT_GE(ray.m_To[1], 1030.0f - 1.0f - 0.01f);
    }
    EXPECT_EQ(50u, ray.m_Casts);
    EXPECT_NEAR(0.2601f, landscape.GetWindOcclusion(), 1e-5f) << "reached the target of a half-way hit";
    EXPECT_FLOAT_EQ(landscape.GetWindOcclusion(), landscape.UpdateWindOcclusion(nullptr, &state));
}

TEST(WindOcclusionTest, DrawsStayInTheirRanges)
{
    u32 state = 1;
    for (u32 i = 0; i < 10000; ++i)
    {
        f32 u1, u2, u3;
        WindOcclusionDraw(&state, &u1, &u2, &u3);
        ASSERT_GE(u1, -1.0f);
        ASSERT_LT(u1, 1.0f);
        ASSERT_GE(u2, -1.0f);
        ASSERT_LT(u2, 1.0f);
        ASSERT_GE(u3, 1.0f);
        ASSERT_LT(u3, 2.0f);
    }
    for (f32 a = -3.1f; a <= 3.1f; a += 0.1f)
        EXPECT_NEAR(std::sin(a), FastSin(a), 0.002f);
}

namespace
{
class CZoneHost : public IVegetationZoneHost
{
public:
    void LoadZone(u32 slot, const char* path) override
    {
        m_Paths.push_back(path);
        m_Status[slot] = 1;
    }
    i32 GetLoadingStatus(u32 slot) const override { return m_Status[slot]; }
    void AdvanceLoading(u32 slot, void*) override { ++m_Advances[slot]; }
    void ReleaseZone(u32 slot) override { ++m_Releases[slot]; }
    void AnnounceZoneLoaded(u32 zone) override { m_Announced.push_back(zone); }

    std::vector<std::string> m_Paths;
    std::vector<u32> m_Announced;
    i32 m_Status[VEGETATION_ZONE_COUNT] = {};
    i32 m_Advances[VEGETATION_ZONE_COUNT] = {};
    i32 m_Releases[VEGETATION_ZONE_COUNT] = {};
};
} // namespace

TEST(VegetationZoneTest, AFinishedZoneReannouncesEveryLoadedZone)
{
    CZoneHost host;
    CVegetationZoneCallback zones(&host);
    EXPECT_TRUE(zones.OnLoadZone("worlds/main", 2));
    EXPECT_TRUE(zones.OnLoadZone("worlds/main", 5));
    EXPECT_FALSE(zones.OnLoadZone("worlds/main", 8)) << "zones are 0 to 7";
    EXPECT_EQ((std::vector<std::string>{"worlds/main/zone_2/vegetation_2.bl", "worlds/main/zone_5/vegetation_5.bl"}),
              host.m_Paths);
    zones.Update(nullptr);
    EXPECT_EQ(1, host.m_Advances[2]);
    host.m_Status[2] = 4;
    zones.Update(nullptr);
    EXPECT_EQ(E_VEGETATION_ZONE_LOADED, zones.GetZoneState(2));
    EXPECT_EQ(std::vector<u32>{2}, host.m_Announced);
    host.m_Status[5] = 4;
    zones.Update(nullptr);
    EXPECT_EQ((std::vector<u32>{2, 2, 5}), host.m_Announced);

    zones.OnUnloadAllZones();
    for (u32 zone = 0; zone < VEGETATION_ZONE_COUNT; ++zone)
    {
        EXPECT_EQ(E_VEGETATION_ZONE_NONE, zones.GetZoneState(zone));
        EXPECT_EQ(1, host.m_Releases[zone]) << "every slot is released, loaded or not";
    }

    std::string long_root(300, 'x');
    CAssertRecorder recorder;
    EXPECT_FALSE(zones.OnLoadZone(long_root.c_str(), 1));
    EXPECT_EQ(E_VEGETATION_ZONE_NONE, zones.GetZoneState(1));
}
