// Tests of the kit's world: the body buffer, stepping against Bullet driven directly, notifications, the
// shift of the world, constraints and body properties.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/physicskit/physicskit.h"
#include "platform/physicskit/tests/physicskittestsupport.h"

namespace
{
class PhysicsKitWorld : public CKitBaseFixture
{
protected:
    void SetUp() override
    {
        CKitBaseFixture::SetUp();
        SPhysicsKitWorldParams params;
        params.m_BodyCapacity = m_Capacity;
        params.m_BroadphaseAabb.m_Min = KitVector(-100, -100, -100);
        params.m_BroadphaseAabb.m_Max = KitVector(100, 100, 100);
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldCreate(&params, &m_World));
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateSphere(0.5f, &m_Sphere));
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateBox(KitVector(50, 1, 50), &m_Ground));
        SPhysicsKitWorldCallbacks callbacks;
        callbacks.m_User = this;
        callbacks.m_BodyAdded = [](void* user, SPhysicsKitWorld*, uint32_t body) { Log(user, "added", body); };
        callbacks.m_BodyRemoved = [](void* user, SPhysicsKitWorld*, uint32_t body) { Log(user, "removed", body); };
        callbacks.m_BodyDestroyed = [](void* user, SPhysicsKitWorld* world, uint32_t body) {
            Log(user, PhysicsKitBodyIsValid(world, body) ? "destroyed(valid)" : "destroyed(gone)", body);
        };
        callbacks.m_PreCollide = [](void* user, SPhysicsKitWorld*, float dt) {
            static_cast<PhysicsKitWorld*>(user)->m_StepTimes.push_back(dt);
            Log(user, "precollide", 0);
        };
        callbacks.m_SolveBegin = [](void* user, SPhysicsKitWorld*) { Log(user, "solve", 0); };
        callbacks.m_BodyExitedBroadphase = [](void* user, SPhysicsKitWorld*, uint32_t body) {
            Log(user, "exited", body);
        };
        callbacks.m_BodyActivation = [](void* user, SPhysicsKitWorld*, uint32_t body, bool active) {
            Log(user, active ? "woke" : "slept", body);
        };
        PhysicsKitWorldSetCallbacks(m_World, &callbacks);
    }
    void TearDown() override
    {
        PhysicsKitShapeRemoveReference(m_Sphere);
        PhysicsKitShapeRemoveReference(m_Ground);
        PhysicsKitWorldDestroy(m_World);
        EXPECT_EQ(m_Allocs, m_Frees) << "the world gave back every block";
        CKitBaseFixture::TearDown();
    }

    static void Log(void* user, const char* what, uint32_t body)
    {
        static_cast<PhysicsKitWorld*>(user)->m_Events.push_back(std::string(what) + " " + std::to_string(body));
    }

    uint32_t MakeBody(SPhysicsKitShape* shape, int32_t motion, float x, float y, float z, bool add = true)
    {
        SPhysicsKitBodyParams params;
        params.m_Shape = shape;
        params.m_MotionType = motion;
        params.m_Position = KitVector(x, y, z);
        uint32_t body = PHYSICSKIT_INVALID_ID;
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(m_World, &params, &body));
        if (add)
        {
            EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyAdd(m_World, body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false));
        }
        return body;
    }

    SPhysicsKitVector4 Position(uint32_t body) const
    {
        SPhysicsKitTransform t;
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyGetTransform(m_World, body, &t));
        return t.m_Translation;
    }

    uint32_t m_Capacity = 64;
    SPhysicsKitWorld* m_World = nullptr;
    SPhysicsKitShape* m_Sphere = nullptr;
    SPhysicsKitShape* m_Ground = nullptr;
    std::vector<std::string> m_Events;
    std::vector<float> m_StepTimes;
};

// Body buffer ------------------------------------------------------------------------------------------------
class PhysicsKitSmallWorld : public PhysicsKitWorld
{
protected:
    PhysicsKitSmallWorld() { m_Capacity = 3; }
};

TEST_F(PhysicsKitSmallWorld, BodyZeroIsFixedAndIdsAreHandedOutUntilTheBufferIsFull)
{
    EXPECT_TRUE(PhysicsKitBodyIsValid(m_World, PHYSICSKIT_FIXED_BODY_ID));
    EXPECT_FALSE(PhysicsKitBodyIsInBroadphase(m_World, PHYSICSKIT_FIXED_BODY_ID));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_FIXED_BODY, PhysicsKitBodyDestroy(m_World, PHYSICSKIT_FIXED_BODY_ID));
    EXPECT_EQ(1u, PhysicsKitWorldGetBodyCount(m_World));
    EXPECT_EQ(1u, MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 0, 0, false));
    EXPECT_EQ(2u, MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 0, 0, false));
    SPhysicsKitBodyParams params;
    params.m_Shape = m_Sphere;
    uint32_t body = 0;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_BODY_BUFFER_FULL, PhysicsKitBodyCreate(m_World, &params, &body));
    EXPECT_EQ(PHYSICSKIT_INVALID_ID, body);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyDestroy(m_World, 1));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(m_World, &params, &body));
    EXPECT_EQ(1u, body) << "a freed id is handed out again";
    struct SCase
    {
        uint32_t m_Id;
        const char* m_Why;
    };
    const SCase invalid[] = {{3, "beyond the buffer"}, {PHYSICSKIT_INVALID_ID, "the invalid id"}};
    for (const SCase& c : invalid)
    {
        SCOPED_TRACE(c.m_Why);
        EXPECT_FALSE(PhysicsKitBodyIsValid(m_World, c.m_Id));
        EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_BODY, PhysicsKitBodyAdd(m_World, c.m_Id, 0, false));
        EXPECT_EQ(-1, PhysicsKitBodyGetShapeType(m_World, c.m_Id));
    }
    EXPECT_EQ(2u, CountMessages(E_PHYSICSKIT_MESSAGE_ID_INVALID_BODY));
}

TEST_F(PhysicsKitWorld, NonFiniteTransformsAreRefusedAndReported)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SPhysicsKitBodyParams params;
    params.m_Shape = m_Sphere;
    params.m_Position = KitVector(0, nan, 0);
    uint32_t body = 0;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_NON_FINITE, PhysicsKitBodyCreate(m_World, &params, &body));
    EXPECT_EQ(1u, PhysicsKitWorldGetBodyCount(m_World));
    body = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 1, 2, 3);
    SPhysicsKitQuaternion bad;
    bad.w = std::numeric_limits<float>::infinity();
    EXPECT_EQ(E_PHYSICSKIT_RESULT_NON_FINITE, PhysicsKitBodySetTransform(m_World, body, KitVector(0, 0, 0), bad));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_NON_FINITE, PhysicsKitWorldShift(m_World, KitVector(nan, 0, 0)));
    EXPECT_EQ(2.0f, Position(body).y) << "nothing moved";
    EXPECT_EQ(3u, CountMessages(E_PHYSICSKIT_MESSAGE_ID_NON_FINITE_TRANSFORM)) << "one report per refusal";
}

// Stepping ---------------------------------------------------------------------------------------------------
TEST_F(PhysicsKitWorld, AStepMovesBodiesExactlyAsBulletDrivenDirectly)
{
    // The same scene in Bullet itself: ground box and a falling sphere, 8 solver iterations.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld direct(&dispatcher, &broadphase, &solver, &configuration);
    direct.setGravity(btVector3(0, -9.81f, 0));
    direct.getSolverInfo().m_numIterations = 8;
    btBoxShape ground_shape(btVector3(50, 1, 50));
    btSphereShape sphere_shape(0.5f);
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &ground_shape));
    btVector3 inertia;
    sphere_shape.calculateLocalInertia(1, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &sphere_shape, inertia);
    info.m_startWorldTransform.setOrigin(btVector3(0.25f, 3, 0));
    btRigidBody sphere(info);
    direct.addRigidBody(&ground);
    direct.addRigidBody(&sphere);

    MakeBody(m_Ground, E_PHYSICSKIT_MOTION_STATIC, 0, 0, 0);
    const uint32_t body = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0.25f, 3, 0);
    for (int i = 0; i < 60; ++i)
    {
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldStep(m_World, 1.0f / 30.0f));
        direct.stepSimulation(1.0f / 30.0f, 0, 1.0f / 30.0f);
        const btVector3& expected = sphere.getWorldTransform().getOrigin();
        const SPhysicsKitVector4 got = Position(body);
        ASSERT_FLOAT_EQ(float(expected.y()), got.y) << "step " << i;
        ASSERT_FLOAT_EQ(float(expected.x()), got.x) << "step " << i;
    }
    EXPECT_NEAR(1.5f, Position(body).y, 0.05f) << "resting on the ground";
    direct.removeRigidBody(&sphere);
    direct.removeRigidBody(&ground);
}

TEST_F(PhysicsKitWorld, EachStepIsOneStepOfTheGivenLengthWithItsPhasesInOrder)
{
    MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 10, 0);
    m_Events.clear();
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldStep(m_World, 0.1f));
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldStep(m_World, 1.0f / 30.0f));
    ASSERT_EQ(2u, m_StepTimes.size()) << "no sub-steps, whatever the length";
    EXPECT_FLOAT_EQ(0.1f, m_StepTimes[0]);
    EXPECT_FLOAT_EQ(1.0f / 30.0f, m_StepTimes[1]);
    const std::vector<std::string> expected = {"precollide 0", "solve 0", "precollide 0", "solve 0"};
    EXPECT_EQ(expected, m_Events);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT, PhysicsKitWorldStep(m_World, std::nanf("")));
}

TEST_F(PhysicsKitWorld, TheWorldRefusesChangesOfItsBodyListFromInsideAStep)
{
    const uint32_t body = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 10, 0);
    SPhysicsKitWorldCallbacks callbacks;
    struct SSeen
    {
        SPhysicsKitWorld* m_World;
        uint32_t m_Body;
        int32_t m_Remove;
        int32_t m_Step;
        bool m_Stepping;
    } seen{m_World, body, 0, 0, false};
    callbacks.m_User = &seen;
    callbacks.m_PreCollide = [](void* user, SPhysicsKitWorld* world, float) {
        SSeen* s = static_cast<SSeen*>(user);
        s->m_Remove = PhysicsKitBodyRemove(world, s->m_Body, 0);
        s->m_Step = PhysicsKitWorldStep(world, 0.1f);
        s->m_Stepping = PhysicsKitWorldIsStepping(world);
    };
    PhysicsKitWorldSetCallbacks(m_World, &callbacks);
    PhysicsKitWorldStep(m_World, 0.1f);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_STEPPING, seen.m_Remove);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_STEPPING, seen.m_Step);
    EXPECT_TRUE(seen.m_Stepping);
    EXPECT_FALSE(PhysicsKitWorldIsStepping(m_World));
    EXPECT_TRUE(PhysicsKitBodyIsAdded(m_World, body));
}

// Notifications -------------------------------------------------------------------------------------------------
TEST_F(PhysicsKitWorld, BodyNotificationsFollowAddRemoveAndDestroy)
{
    const uint32_t now = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 10, 0);
    const uint32_t later = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 5, 10, 0, false);
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyAdd(m_World, later, E_PHYSICSKIT_ACTIVATION_ACTIVATE, true));
    EXPECT_TRUE(PhysicsKitBodyIsAdded(m_World, later)) << "a waiting body counts as added";
    EXPECT_FALSE(PhysicsKitBodyIsInBroadphase(m_World, later));
    PhysicsKitWorldHousekeep(m_World);
    EXPECT_TRUE(PhysicsKitBodyIsInBroadphase(m_World, later));
    PhysicsKitBodyDestroy(m_World, now);
    const uint32_t never = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 10, 0, false);
    PhysicsKitBodyAdd(m_World, never, 0, true);
    PhysicsKitBodyRemove(m_World, never, 0);
    PhysicsKitWorldStep(m_World, 0.01f);
    const std::vector<std::string> expected = {"added 1",         "added 2",          "removed 1",
                                               "destroyed(valid) 1", "precollide 0", "solve 0"};
    EXPECT_EQ(expected, m_Events) << "a body removed before it joined is never reported";
}

TEST_F(PhysicsKitWorld, ABodyLeavingTheBroadphaseIsReportedOncePerLeaving)
{
    const uint32_t body = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 99.0f, 0, 0);
    PhysicsKitBodySetLinearVelocity(m_World, body, KitVector(60, 9.81f * 0.5f, 0));
    for (int i = 0; i < 5; ++i)
        PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
    EXPECT_EQ(1, std::count(m_Events.begin(), m_Events.end(), "exited 1"));
    EXPECT_FALSE(PhysicsKitBodyIsInBroadphase(m_World, body));
    // Back inside and out again: a second report.
    SPhysicsKitQuaternion identity;
    PhysicsKitBodySetTransform(m_World, body, KitVector(0, 0, 0), identity);
    PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
    EXPECT_TRUE(PhysicsKitBodyIsInBroadphase(m_World, body));
    PhysicsKitBodySetTransform(m_World, body, KitVector(0, 200, 0), identity);
    PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
    EXPECT_EQ(2, std::count(m_Events.begin(), m_Events.end(), "exited 1"));
}

TEST_F(PhysicsKitWorld, ABodyThatComesToRestReportsSleepAndWakesWhenPushed)
{
    MakeBody(m_Ground, E_PHYSICSKIT_MOTION_STATIC, 0, 0, 0);
    const uint32_t body = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 1.5f, 0);
    for (int i = 0; i < 150 && std::count(m_Events.begin(), m_Events.end(), "slept 2") == 0; ++i)
        PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
    ASSERT_EQ(1, std::count(m_Events.begin(), m_Events.end(), "slept 2"));
    EXPECT_FALSE(PhysicsKitBodyIsActive(m_World, body));
    EXPECT_EQ(0u, PhysicsKitWorldGetActiveBodyCount(m_World));
    PhysicsKitBodySetLinearVelocity(m_World, body, KitVector(1, 0, 0));
    PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
    EXPECT_EQ(1, std::count(m_Events.begin(), m_Events.end(), "woke 2"));
}

// Shift ------------------------------------------------------------------------------------------------------------
TEST_F(PhysicsKitWorld, AShiftMovesEveryBodyAndKeepsMotionAndConstraints)
{
    const uint32_t moving = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 10, 20, 30);
    const uint32_t outside = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_STATIC, 1, 2, 3, false);
    const uint32_t hanging = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 5, 0);
    uint32_t rope = PHYSICSKIT_INVALID_ID;
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitConstraintCreateBallSocket(m_World, hanging, PHYSICSKIT_FIXED_BODY_ID,
                                                                           KitVector(0, 1, 0), KitVector(0, 6, 0), &rope));
    PhysicsKitBodySetLinearVelocity(m_World, moving, KitVector(1, 0, 0));
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldShift(m_World, KitVector(-50, 0, 25)));
    EXPECT_EQ(-40.0f, Position(moving).x);
    EXPECT_EQ(55.0f, Position(moving).z);
    EXPECT_EQ(-49.0f, Position(outside).x) << "bodies outside the world move too";
    SPhysicsKitVector4 velocity;
    PhysicsKitBodyGetLinearVelocity(m_World, moving, &velocity);
    EXPECT_EQ(1.0f, velocity.x);
    for (int i = 0; i < 30; ++i)
        PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
    EXPECT_NEAR(-50.0f, Position(hanging).x, 0.01f) << "still hanging from its shifted pivot";
    EXPECT_NEAR(5.0f, Position(hanging).y, 0.05f);
}

// Constraints ---------------------------------------------------------------------------------------------------------
TEST_F(PhysicsKitWorld, ConstraintsActOnlyWhileEnabledAndBothBodiesAreInTheWorld)
{
    const uint32_t a = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 5, 0);
    const uint32_t b = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 7, 0);
    uint32_t c = PHYSICSKIT_INVALID_ID;
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK,
              PhysicsKitConstraintCreateBallSocket(m_World, a, b, KitVector(0, 1, 0), KitVector(0, -1, 0), &c));
    EXPECT_TRUE(PhysicsKitConstraintIsActing(m_World, c));
    PhysicsKitConstraintSetEnabled(m_World, c, false);
    EXPECT_FALSE(PhysicsKitConstraintIsActing(m_World, c));
    PhysicsKitConstraintSetEnabled(m_World, c, true);
    PhysicsKitBodyRemove(m_World, b, 0);
    EXPECT_FALSE(PhysicsKitConstraintIsActing(m_World, c));
    PhysicsKitBodyAdd(m_World, b, 0, false);
    EXPECT_TRUE(PhysicsKitConstraintIsActing(m_World, c));
    PhysicsKitBodyDestroy(m_World, b);
    EXPECT_TRUE(PhysicsKitConstraintIsValid(m_World, c)) << "the constraint stays, naming a missing body";
    EXPECT_FALSE(PhysicsKitConstraintIsActing(m_World, c));
    uint32_t body_a = 0;
    uint32_t body_b = 0;
    PhysicsKitConstraintGetBodies(m_World, c, &body_a, &body_b);
    EXPECT_EQ(a, body_a);
    EXPECT_EQ(b, body_b);
    PhysicsKitWorldStep(m_World, 1.0f / 30.0f); // no engine object left behind to touch
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitConstraintDestroy(m_World, c));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_CONSTRAINT, PhysicsKitConstraintDestroy(m_World, c));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_BODY,
              PhysicsKitConstraintCreateBallSocket(m_World, a, b, KitVector(0, 0, 0), KitVector(0, 0, 0), &c));
}

// Properties ------------------------------------------------------------------------------------------------------------
TEST_F(PhysicsKitWorld, PropertiesAreKeyedPerBodyAndBounded)
{
    const uint32_t body = MakeBody(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 0, 0, false);
    uint64_t value = 7;
    EXPECT_FALSE(PhysicsKitBodyGetProperty(m_World, body, 1, &value));
    EXPECT_EQ(7u, value);
    for (uint32_t key = 0; key < PHYSICSKIT_MAX_BODY_PROPERTIES; ++key)
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodySetProperty(m_World, body, key, key * 10));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_PROPERTY_FULL, PhysicsKitBodySetProperty(m_World, body, 99, 1));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodySetProperty(m_World, body, 3, 33)) << "replacing fits";
    EXPECT_TRUE(PhysicsKitBodyGetProperty(m_World, body, 3, &value));
    EXPECT_EQ(33u, value);
    PhysicsKitBodyClearProperty(m_World, body, 3);
    EXPECT_FALSE(PhysicsKitBodyGetProperty(m_World, body, 3, &value));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodySetProperty(m_World, body, 99, 1));
    EXPECT_FALSE(PhysicsKitBodyGetProperty(m_World, PHYSICSKIT_INVALID_ID, 1, &value));
}
} // namespace
