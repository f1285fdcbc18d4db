// Tests of the world centre: the lead, the speed class, the object-pressure hysteresis, the vehicle
// speed factors, the camera branch and the physics re-centring.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>

#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/tests/gamestaterun_testsupport.h"
#include "game/gamestates/worldcentre.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(WorldCentre, LeadFollowsTheVelocityWithOneSecondTimeConstant)
{
    EXPECT_FLOAT_EQ(0.98333335f * 6.0f + 0.11666667f * 12.0f, WorldCentreLead(CVector3f(6, 0, 0), CVector3f(12, 0, 0)).x);

    struct SCase
    {
        CVector3f m_Start;
        CVector3f m_Velocity;
        CVector3f m_Settled;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0, 0, 0), CVector3f(10, 0, 0), CVector3f(70, 0, 0), "constant 10 m/s settles at 70 m ahead"},
        {CVector3f(35, -4, 12), CVector3f(0, 0, 0), CVector3f(0, 0, 0), "standing still decays to no lead"},
        {CVector3f(0, 0, 0), CVector3f(0, -3, 4), CVector3f(0, -21, 28), "each component on its own"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CVector3f lead = c.m_Start;
        for (int step = 0; step < 3600; ++step)
            lead = WorldCentreLead(lead, c.m_Velocity);
        EXPECT_NEAR(c.m_Settled.x, lead.x, 1e-2f);
        EXPECT_NEAR(c.m_Settled.y, lead.y, 1e-2f);
        EXPECT_NEAR(c.m_Settled.z, lead.z, 1e-2f);
    }
}

TEST(WorldCentre, MovementClassAndObjectPressureThresholds)
{
    struct SSpeedCase
    {
        f32 m_Speed;
        i32 m_Class;
        const char* m_pWhy;
    };
    const SSpeedCase speeds[] = {
        {40.0f, 1, "exactly 40 is still medium"},   {40.01f, 0, "just above 40 is fast"},
        {20.0f, -1, "exactly 20 is slow"},          {20.01f, 1, "just above 20 is medium"},
        {0.0f, -1, "standing"},
    };
    for (const SSpeedCase& c : speeds)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Class, WorldCentreMovementClass(c.m_Speed));
    }

    struct SCountCase
    {
        bool m_WasSet;
        i64 m_Count;
        bool m_Set;
        const char* m_pWhy;
    };
    const SCountCase counts[] = {
        {false, 150000, false, "150,000 does not set the flag"},
        {false, 150001, true, "150,001 sets it"},
        {true, 110000, true, "once set, 110,000 keeps it"},
        {true, 109999, false, "109,999 clears it"},
        {false, 130000, false, "between the limits a clear flag stays clear"},
        {true, 130000, true, "between the limits a set flag stays set"},
    };
    for (const SCountCase& c : counts)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Set, WorldCentreTooManyObjects(c.m_WasSet, c.m_Count));
    }
}

TEST(WorldCentre, PlayerStepSetsCentreClassAndVehicleFactors)
{
    struct SCase
    {
        f32 m_Speed;
        i32 m_VehicleKind;
        bool m_Paused;
        i64 m_Objects;
        f32 m_FactorA;
        f32 m_FactorB;
        i32 m_Class;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {45.0f, 0, false, 0, 0.5f, 0.0f, 0, "kind 0 at 45 m/s: factor A one half"},
        {90.0f, 4, false, 0, 1.0f, 0.0f, 0, "kind 4 far above: factor A capped at 1"},
        {36.0f, 1, false, 0, 0.0f, 0.2f, 1, "kind 1: factor B"},
        {36.0f, 3, false, 0, 0.0f, 0.2f, 1, "kind 3: factor B"},
        {36.0f, 2, false, 0, 0.0f, 0.0f, 1, "kind 2 has no factor"},
        {30.0f, 0, false, 0, 0.0f, 0.0f, 1, "no factor at 30 m/s or below"},
        {45.0f, -1, false, 0, 0.0f, 0.0f, 0, "on foot: no factor"},
        {45.0f, 0, false, 150001, 0.0f, 0.0f, 0, "too many objects: no factor"},
        {45.0f, 0, true, 0, 0.0f, 0.0f, -1, "paused: the velocity counts as zero"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SWorldCentreState state;
        SWorldCentrePlayerStep step;
        step.m_Position = CVector3f(100, 5, -20);
        step.m_Velocity = CVector3f(0, 0, c.m_Speed);
        step.m_VehicleKind = c.m_VehicleKind;
        step.m_Paused = c.m_Paused;
        step.m_ObjectCount = c.m_Objects;
        WorldCentreStepPlayer(state, step);
        EXPECT_FLOAT_EQ(c.m_FactorA, state.m_VehicleSpeedFactorA);
        EXPECT_FLOAT_EQ(c.m_FactorB, state.m_VehicleSpeedFactorB);
        EXPECT_EQ(c.m_Class, state.m_MovementClass);
        const f32 lead = c.m_Paused ? 0.0f : c.m_Speed * 0.11666667f;
        EXPECT_FLOAT_EQ(lead, state.m_LeadOffset.z);
        EXPECT_FLOAT_EQ(-20.0f + lead, state.m_StreamingCentre.z) << "centre = position + lead";
    }
}

TEST(WorldCentre, RecentresOnlyBeyond500MetresHorizontally)
{
    struct SCase
    {
        CVector3f m_Centre;
        bool m_Recenter;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(500, 0, 0), false, "exactly 500 m stays"},
        {CVector3f(500.01f, 0, 0), true, "just beyond moves"},
        {CVector3f(300, 0, 400), false, "500 m diagonally stays"},
        {CVector3f(0, 9000, 0), false, "height does not count"},
        {CVector3f(-400, 0, -400), true, "566 m diagonally moves"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Recenter, WorldCentreNeedsRecenter(CVector3f(), c.m_Centre));
    }
}

class WorldCentreUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WorldCentreState() = SWorldCentreState();
        CMatrix4f transform;
        transform.MakeCameraLookAt(CVector3f(10, 20, 30), CVector3f(0, 0, -1), CVector3f(0, 1, 0));
        m_Camera.SetTransformImmediate(transform);
        m_Camera.UpdateMatrices(1.0f);
        m_Cameras.SetCurrentCamera(&m_Camera);
    }
    void TearDown() override
    {
        m_Characters.Shutdown();
        WorldCentreState() = SWorldCentreState();
    }
    CCharacter* AddPlayer(const CVector3f& position, const CVector3f& velocity)
    {
        boost::shared_ptr<CCharacter> player = boost::make_shared<CCharacter>();
        player->SetPlayer(true, true);
        CMatrix4f world;
        world.SetTranslation(position);
        player->SetTransform(world);
        player->SetVelocity(velocity);
        m_Characters.RegisterCharacter(player);
        return player.get();
    }

    CCamera m_Camera;
    NGraphicsEngine::CCameraManager m_Cameras;
    CCharacterManager m_Characters;
    CPhysicsSystem m_Physics;
    TInstanceScope<NGraphicsEngine::CCameraManager> m_CamerasScope{&m_Cameras};
    TInstanceScope<CCharacterManager> m_CharactersScope{&m_Characters};
    TInstanceScope<CPhysicsSystem> m_PhysicsScope{&m_Physics};
};

TEST_F(WorldCentreUpdateTest, ActivePlayerLeadsTheCentreAndFarCentresMoveThePhysicsWorld)
{
    CCharacter* player = AddPlayer(CVector3f(800, 0, 0), CVector3f(12, 0, 0));
    UpdateCenterPosition();
    const SWorldCentreState& state = WorldCentreState();
    EXPECT_EQ(m_Camera.GetPosition(), state.m_PlayerPosition);
    EXPECT_EQ(m_Camera.GetTransform().GetAt(), state.m_CameraDirection);
    EXPECT_FLOAT_EQ(12.0f * 0.11666667f, state.m_LeadOffset.x);
    EXPECT_FLOAT_EQ(800.0f + 12.0f * 0.11666667f, state.m_StreamingCentre.x);
    EXPECT_EQ(state.m_StreamingCentre, m_Physics.GetWorldCentre()) << "more than 500 m from the origin";

    CMatrix4f world;
    world.SetTranslation(CVector3f(1200, 0, 0));
    player->SetTransform(world);
    player->SetVelocity(CVector3f());
    const CVector3f before = m_Physics.GetWorldCentre();
    UpdateCenterPosition();
    EXPECT_EQ(before, m_Physics.GetWorldCentre()) << "about 400 m away: the world stays";

    player->SetActive(false);
    UpdateCenterPosition();
    EXPECT_EQ(CVector3f(), state.m_LeadOffset) << "an inactive player leaves the camera branch";
    EXPECT_EQ(state.m_PlayerPosition, state.m_StreamingCentre);
    EXPECT_EQ(-1, state.m_MovementClass);
}

TEST_F(WorldCentreUpdateTest, WithoutACurrentCameraTheStepAssertsAndChangesNothing)
{
    AddPlayer(CVector3f(800, 0, 0), CVector3f(12, 0, 0));
    m_Cameras.SetCurrentCamera(nullptr);
    {
        CAssertRecorder recorder;
        UpdateCenterPosition();
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("cam != NULL"));
#endif
    }
    EXPECT_EQ(CVector3f(), WorldCentreState().m_StreamingCentre);
    EXPECT_EQ(CVector3f(), m_Physics.GetWorldCentre());
}
} // namespace
