// Tests of the kit's collision parts: halves, the material library, tagged shapes and their leaves, the
// pair filter in the broad phase, contacts without a codec, hard keyframes and the space splitter's cells.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physicskit/physicskit.h"
#include "platform/physicskit/tests/physicskittestsupport.h"

namespace
{
class PhysicsKitCollide : public CKitBaseFixture
{
protected:
    void SetUp() override
    {
        CKitBaseFixture::SetUp();
        SPhysicsKitWorldParams params;
        params.m_BodyCapacity = 16;
        params.m_BroadphaseAabb.m_Min = KitVector(-100, -100, -100);
        params.m_BroadphaseAabb.m_Max = KitVector(100, 100, 100);
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldCreate(&params, &m_World));
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateSphere(0.5f, &m_Sphere));
    }
    void TearDown() override
    {
        PhysicsKitShapeRemoveReference(m_Sphere);
        PhysicsKitWorldDestroy(m_World);
        EXPECT_EQ(m_Allocs, m_Frees) << "every block went back";
        CKitBaseFixture::TearDown();
    }
    uint32_t Body(SPhysicsKitShape* shape, int32_t motion, float y, uint32_t word, uint16_t material = 0)
    {
        SPhysicsKitBodyParams params;
        params.m_Shape = shape;
        params.m_MotionType = motion;
        params.m_Position = KitVector(0, y, 0);
        params.m_CollisionFilterInfo = word;
        params.m_MaterialId = material;
        uint32_t body = PHYSICSKIT_INVALID_ID;
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(m_World, &params, &body));
        PhysicsKitBodyAdd(m_World, body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
        return body;
    }
    std::vector<SPhysicsKitContactReport> Step(int steps)
    {
        std::vector<SPhysicsKitContactReport> reports;
        PhysicsKitWorldSetContactReport(
            m_World,
            [](void* user, const SPhysicsKitContactReport* r) {
                static_cast<std::vector<SPhysicsKitContactReport>*>(user)->push_back(*r);
            },
            &reports);
        for (int i = 0; i < steps; ++i)
            PhysicsKitWorldStep(m_World, 1.0f / 30.0f);
        PhysicsKitWorldSetContactReport(m_World, nullptr, nullptr);
        return reports;
    }
    SPhysicsKitWorld* m_World = nullptr;
    SPhysicsKitShape* m_Sphere = nullptr;
};

TEST(PhysicsKitHalf, HalvesAreTheUpperBitsTruncated)
{
    EXPECT_EQ(0x3F80u, PhysicsKitHalfFromFloat(1.0f));
    EXPECT_EQ(0x4000u, PhysicsKitHalfFromFloat(2.0f));
    EXPECT_FLOAT_EQ(0.69921875f, PhysicsKitFloatFromHalf(PhysicsKitHalfFromFloat(0.7f))) << "truncated, not rounded";
}

TEST_F(PhysicsKitCollide, TheMaterialLibrarySharesEqualMaterialsAndRefusesBadIds)
{
    EXPECT_EQ(1u, PhysicsKitMaterialGetCount(m_World)) << "the default material 0";
    SPhysicsKitMaterial material;
    material.m_DynamicFriction = PhysicsKitHalfFromFloat(0.8f);
    uint16_t a = 0;
    uint16_t b = 0;
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitMaterialAdd(m_World, &material, &a));
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitMaterialAdd(m_World, &material, &b));
    EXPECT_EQ(a, b) << "equal shared materials share one id";
    material.m_Exclusive = true;
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitMaterialAdd(m_World, &material, &b));
    EXPECT_NE(a, b);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_MATERIAL, PhysicsKitMaterialGet(m_World, 500, &material));
    const uint32_t body = Body(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0, 0);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_MATERIAL, PhysicsKitBodySetMaterial(m_World, body, 500));
    EXPECT_EQ(0u, PhysicsKitBodyGetMaterial(m_World, body));
    EXPECT_EQ(PHYSICSKIT_INVALID_MATERIAL, PhysicsKitBodyGetMaterial(m_World, 15));
    while (PhysicsKitMaterialGetCount(m_World) < PHYSICSKIT_MAX_MATERIALS)
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitMaterialAdd(m_World, &material, &b));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_MATERIAL_LIBRARY_FULL, PhysicsKitMaterialAdd(m_World, &material, &b));
}

TEST_F(PhysicsKitCollide, TaggedShapesCheckTheirInputAndNameTheirLeaves)
{
    const SPhysicsKitVector4 v[3] = {KitVector(0, 0, 0), KitVector(1, 0, 0), KitVector(0, 0, 1)};
    const uint32_t good[3] = {0, 2, 1};
    const uint32_t bad[3] = {0, 2, 3};
    const uint64_t tags[1] = {0x42};
    SPhysicsKitShape* mesh = nullptr;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT,
              PhysicsKitShapeCreateMesh(E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, v, 3, bad, 1, tags, &mesh))
        << "an index past the vertices";
    const SPhysicsKitVector4 nan[3] = {KitVector(std::nanf(""), 0, 0), v[1], v[2]};
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT,
              PhysicsKitShapeCreateMesh(E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, nan, 3, good, 1, tags, &mesh));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT, PhysicsKitShapeCreateMesh(E_PHYSICSKIT_SHAPE_BOX, v, 3, good, 1, tags, &mesh));
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateMesh(E_PHYSICSKIT_SHAPE_EXTERN_MESH, v, 3, good, 1, tags, &mesh));
    PhysicsKitShapeSetUserData(mesh, 0x77);
    SPhysicsKitLeaf leaf;
    ASSERT_TRUE(PhysicsKitShapeGetLeaf(mesh, 0, &leaf));
    EXPECT_EQ(E_PHYSICSKIT_SHAPE_TRIANGLE, leaf.m_Type);
    EXPECT_EQ(0x42u, leaf.m_Tag);
    EXPECT_EQ(0x77u, leaf.m_UserData) << "a triangle carries its mesh's user data";
    EXPECT_FALSE(PhysicsKitShapeGetLeaf(mesh, 1, &leaf)) << "no second triangle";
    SPhysicsKitBodyParams dynamic_mesh;
    dynamic_mesh.m_Shape = mesh;
    dynamic_mesh.m_MotionType = E_PHYSICSKIT_MOTION_DYNAMIC;
    uint32_t body = 0;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT, PhysicsKitBodyCreate(m_World, &dynamic_mesh, &body))
        << "the engine moves no mesh";

    SPhysicsKitShape* compound = nullptr;
    SPhysicsKitShape* children[2] = {m_Sphere, mesh};
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT,
              PhysicsKitShapeCreateCompound(E_PHYSICSKIT_SHAPE_STATIC_COMPOUND, children, nullptr, nullptr, 2, &compound))
        << "compound children are convex";
    SPhysicsKitShape* user = nullptr;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT, PhysicsKitShapeCreateUserBox(3, KitVector(1, 1, 1), 5, &user));
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateUserBox(E_PHYSICSKIT_SHAPE_USER_0, KitVector(1, 1, 1), 5, &user));
    children[1] = user;
    const uint64_t child_tags[2] = {7, 9};
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateCompound(E_PHYSICSKIT_SHAPE_STATIC_COMPOUND, children, nullptr,
                                                                    child_tags, 2, &compound));
    EXPECT_EQ(1u, PhysicsKitShapeGetChildKeyBits(compound));
    ASSERT_TRUE(PhysicsKitShapeGetLeaf(compound, 0x80000000u, &leaf));
    EXPECT_EQ(E_PHYSICSKIT_SHAPE_USER_0, leaf.m_Type);
    EXPECT_EQ(9u, leaf.m_Tag) << "the compound's tag of the child";
    ASSERT_TRUE(PhysicsKitShapeGetLeaf(compound, PHYSICSKIT_NO_SHAPE_KEY, &leaf));
    EXPECT_EQ(E_PHYSICSKIT_SHAPE_STATIC_COMPOUND, leaf.m_Type);
    PhysicsKitShapeRemoveReference(user);
    PhysicsKitShapeRemoveReference(compound);
    PhysicsKitShapeRemoveReference(mesh);
}

TEST_F(PhysicsKitCollide, TheFilterDecidesPairsAndContactsKeepTheEnginesDefaults)
{
    SPhysicsKitShape* ground = nullptr;
    PhysicsKitShapeCreateBox(KitVector(20, 1, 20), &ground);
    Body(ground, E_PHYSICSKIT_MOTION_STATIC, -1, 2);
    const uint32_t ball = Body(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 0.45f, 3);
    PhysicsKitShapeRemoveReference(ground);
    const std::vector<SPhysicsKitContactReport> free_reports = Step(2);
    ASSERT_FALSE(free_reports.empty()) << "without a filter every pair collides";
    EXPECT_FALSE(free_reports[0].m_Dropped);
    EXPECT_FLOAT_EQ(0.25f, free_reports[0].m_Friction) << "default materials keep the engine's combination";

    SPhysicsKitCollisionFilter filter;
    filter.m_IsCollisionEnabled = [](void*, uint32_t a, uint32_t b) { return (a & 31) != 3 && (b & 31) != 3; };
    PhysicsKitWorldSetCollisionFilter(m_World, &filter);
    EXPECT_TRUE(Step(2).empty()) << "the filter's answer holds for pairs found before it came";
    PhysicsKitBodySetCollisionFilterInfo(m_World, ball, 4);
    EXPECT_FALSE(Step(2).empty()) << "a new word is asked again";
    SPhysicsKitBodyTable table;
    PhysicsKitWorldGetBodyTable(m_World, &table);
    EXPECT_EQ(4u, table.m_FilterInfos[ball]);
    EXPECT_EQ(1u, table.m_Valid[ball]);
    PhysicsKitBodyDestroy(m_World, ball);
    EXPECT_EQ(0u, table.m_Valid[ball]);
    EXPECT_EQ(1u, table.m_Valid[0]) << "the fixed body is always valid";
}

TEST_F(PhysicsKitCollide, HardKeyframesAndActiveMotions)
{
    const uint32_t body = Body(m_Sphere, E_PHYSICSKIT_MOTION_DYNAMIC, 10, 0);
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT,
              PhysicsKitBodyApplyHardKeyframe(m_World, body, KitVector(0, 10, 0), SPhysicsKitQuaternion(), 0.0f));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_NON_FINITE, PhysicsKitBodyApplyHardKeyframe(m_World, body, KitVector(std::nanf(""), 0, 0),
                                                                              SPhysicsKitQuaternion(), 0.1f));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_BODY,
              PhysicsKitBodyApplyHardKeyframe(m_World, 9, KitVector(0, 0, 0), SPhysicsKitQuaternion(), 0.1f));
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK,
              PhysicsKitBodyApplyHardKeyframe(m_World, body, KitVector(2, 10, 0), SPhysicsKitQuaternion(), 0.5f));
    SPhysicsKitVector4 velocity;
    PhysicsKitBodyGetLinearVelocity(m_World, body, &velocity);
    EXPECT_FLOAT_EQ(4.0f, velocity.x);
    PhysicsKitBodySetSplitterWeight(m_World, body, 3);
    SPhysicsKitMotionSample samples[2];
    ASSERT_EQ(1u, PhysicsKitWorldGetActiveMotions(m_World, samples, 2));
    EXPECT_EQ(3u, samples[0].m_Weight);
    EXPECT_FLOAT_EQ(10.0f, samples[0].m_Position.y);
    uint32_t ids[2] = {};
    ASSERT_EQ(1u, PhysicsKitWorldGetActiveBodies(m_World, ids, 2));
    EXPECT_EQ(body, ids[0]);
}

TEST(PhysicsKitSplitter, CellsByTypeAndNearestCentre)
{
    SPhysicsKitSpaceSplitter splitter;
    splitter.m_CellCount = 3;
    splitter.m_Centres[0] = KitVector(0, 0, 0);
    splitter.m_Centres[1] = KitVector(10, 0, 0);
    splitter.m_Centres[2] = KitVector(0, 100, 1);
    splitter.m_Centres[3] = KitVector(0, 50, 0); // past the cell count: never chosen
    EXPECT_EQ(1u, PhysicsKitSpaceSplitterGetCell(&splitter, KitVector(8, 0, 0)));
    EXPECT_EQ(2u, PhysicsKitSpaceSplitterGetCell(&splitter, KitVector(0, 60, 0)));
    splitter.m_Type = 2;
    EXPECT_EQ(0u, PhysicsKitSpaceSplitterGetCell(&splitter, KitVector(0, 60, 0))) << "type 2 ignores height";
    splitter.m_Type = 7;
    EXPECT_EQ(0u, PhysicsKitSpaceSplitterGetCell(&splitter, KitVector(10, 0, 0)));
    splitter.m_Type = 1;
    splitter.m_CellCount = 0;
    EXPECT_EQ(0u, PhysicsKitSpaceSplitterGetCell(&splitter, KitVector(10, 0, 0)));
}
} // namespace
