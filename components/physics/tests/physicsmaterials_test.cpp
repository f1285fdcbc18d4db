// Tests of the physics system's materials: the kit materials built from the material manager, variants,
// body properties, the game material at a tag or shape key through a body's remap, and the rotation
// between two directions.
#include <gtest/gtest.h>

#include <vector>

#include "components/physics/tests/physicstestsupport.h"
#include "engine/math/quaternion.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CTestMaterials : public IPfxMaterialManager
{
public:
    bool GetPhysicsMaterial(u32 id, f32* out_friction, f32* out_elasticity) override
    {
        if (id == 7)
            return false;
        *out_friction = id == 1 ? 1.5f : 0.5f;
        *out_elasticity = 0.25f;
        return true;
    }
};

class PhysicsMaterialsTest : public CPhysicsFixture
{
protected:
    SPhysicsMaterial Material(u32 id) const
    {
        SPhysicsMaterial material;
        EXPECT_TRUE(m_Physics->GetMaterial(id, &material));
        return material;
    }
    u32 MakeBody(SPhysicsKitShape* shape)
    {
        CPhysicsWorldWriteMark mark;
        SPhysicsKitBodyParams params;
        params.m_Shape = shape;
        u32 body = PHYSICS_INVALID_BODY_ID;
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(m_Physics->GetWorld(), &params, &body));
        PhysicsKitShapeRemoveReference(shape);
        return body;
    }
    void SetRemap(u32 body, const TPfxMaterialRemap* remap)
    {
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodySetProperty(m_Physics->GetWorld(), body, E_BODY_PROPERTY_MATERIAL_REMAP,
                                  u64(reinterpret_cast<uintptr_t>(remap)));
    }
    CTestMaterials m_Materials;
};

// Registration from the manager ---------------------------------------------------------------------------
TEST_F(PhysicsMaterialsTest, TheManagerFillsTheCodecsTable)
{
    SPhysicsMaterial none;
    EXPECT_FALSE(m_Physics->GetMaterial(0, &none)) << "no manager, no materials";
    m_Physics->SetMaterialManager(&m_Materials);
    EXPECT_EQ(&m_Materials, m_Physics->GetMaterialManager());
    EXPECT_FLOAT_EQ(1.0f, Material(0).m_MaxFriction) << "static friction 2f";
    EXPECT_FLOAT_EQ(2.0f, Material(1).m_MaxFriction) << "static friction min(2f, 2.0)";
    EXPECT_FLOAT_EQ(1.5f, Material(1).m_Friction);
    EXPECT_FLOAT_EQ(0.25f, Material(0).m_Elasticity);
    EXPECT_FLOAT_EQ(1.0f, Material(7).m_Friction) << "a material the manager lacks takes the default record";
    EXPECT_EQ(0u, Material(256).m_Flags);
    EXPECT_EQ(E_PHYSICSKIT_TRIGGER_NONE, Material(256).m_TriggerType);
    EXPECT_EQ(PHYSICS_MATERIAL_FLAG_TRIGGER, Material(257).m_Flags);
    EXPECT_EQ(E_PHYSICSKIT_TRIGGER_BROAD_PHASE, Material(257).m_TriggerType);
    EXPECT_EQ(PHYSICS_MATERIAL_FLAG_TRIGGER, Material(258).m_Flags);
    EXPECT_EQ(E_PHYSICSKIT_TRIGGER_NARROW_PHASE, Material(258).m_TriggerType);
    EXPECT_FALSE(m_Physics->GetMaterial(259, &none));
    const u32 library = PhysicsKitMaterialGetCount(ReadWorld());
    m_Physics->SetMaterialManager(&m_Materials);
    EXPECT_EQ(library, PhysicsKitMaterialGetCount(ReadWorld())) << "the same materials again share their entries";
}

TEST_F(PhysicsMaterialsTest, VariantsCopyTheSourceWithNewFrictionAndRestitution)
{
    m_Physics->SetMaterialManager(&m_Materials);
    const u16 source = Material(GAME_MATERIAL_TRIGGER_NARROW_PHASE).m_KitMaterialId;
    struct SCase
    {
        f32 m_Friction;
        f32 m_Static;
        const char* m_pWhy;
    };
    const SCase cases[] = {{1.5f, 2.0f, "capped at 2"}, {0.5f, 1.0f, "twice the friction"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u16 id = 0;
        ASSERT_TRUE(m_Physics->CreateMaterialVariant(&id, source, 0.75f, c.m_Friction, false));
        SPhysicsKitMaterial variant;
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitMaterialGet(ReadWorld(), id, &variant));
        EXPECT_FLOAT_EQ(c.m_Static, PhysicsKitFloatFromHalf(variant.m_StaticFriction));
        EXPECT_FLOAT_EQ(c.m_Friction, PhysicsKitFloatFromHalf(variant.m_DynamicFriction));
        EXPECT_FLOAT_EQ(0.75f, PhysicsKitFloatFromHalf(variant.m_Restitution));
        EXPECT_EQ(E_PHYSICSKIT_TRIGGER_NARROW_PHASE, variant.m_TriggerType) << "the rest is the source's";
        EXPECT_TRUE(variant.m_Exclusive);
        u16 again = 0;
        ASSERT_TRUE(m_Physics->CreateMaterialVariant(&again, source, 0.75f, c.m_Friction, false));
        EXPECT_NE(id, again) << "exclusive variants are never shared";
    }
    u16 shared_a = 0;
    u16 shared_b = 0;
    ASSERT_TRUE(m_Physics->CreateMaterialVariant(&shared_a, source, 0.1f, 0.1f, true));
    ASSERT_TRUE(m_Physics->CreateMaterialVariant(&shared_b, source, 0.1f, 0.1f, true));
    EXPECT_EQ(shared_a, shared_b);
    CAssertRecorder recorder;
    u16 out = 99;
    EXPECT_FALSE(m_Physics->CreateMaterialVariant(&out, PHYSICSKIT_INVALID_MATERIAL, 0, 0, true));
    EXPECT_FALSE(m_Physics->CreateMaterialVariant(&out, 1000, 0, 0, true));
    EXPECT_EQ(99u, out);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(2u, recorder.Count());
#endif
}

// Game material at a tag or key -------------------------------------------------------------------------------
TEST_F(PhysicsMaterialsTest, TagsAndKeysGoThroughTheBodysRemap)
{
    SPhysicsKitShape* sphere = nullptr;
    PhysicsKitShapeCreateSphere(1.0f, &sphere);
    PhysicsKitShapeSetUserData(sphere, 0x0109);
    const u32 body = MakeBody(sphere);
    EXPECT_EQ(0x23u, m_Physics->GetMaterialFromShapeTag(body, 0x4123)) << "no remap: the codec's material";
    EXPECT_EQ(9u, m_Physics->GetMaterialAtShapeKey(body, PHYSICSKIT_NO_SHAPE_KEY)) << "key -1: the root's user data";
    TPfxMaterialRemap remap{{0x23, 200}, {9, 3}};
    SetRemap(body, &remap);
    EXPECT_EQ(200u, m_Physics->GetMaterialFromShapeTag(body, 0x4123));
    EXPECT_EQ(0x24u, m_Physics->GetMaterialFromShapeTag(body, 0x24)) << "a remap without the material keeps it";
    EXPECT_EQ(3u, GetMaterialOfHit(SPfxMaterialHit{body, PHYSICSKIT_NO_SHAPE_KEY, 0}));
    EXPECT_EQ(200u, GetMaterialOfHit(SPfxMaterialHit{body, 5, 0x23})) << "a hit's tag wins over its key";
    {
        CPhysicsWorldWriteMark mark;
        m_Physics->ClearBodyMaterialRemap(body);
        m_Physics->ClearBodyMaterialRemap(PHYSICS_INVALID_BODY_ID);
    }
    EXPECT_EQ(nullptr, GetBodyMaterialRemap(ReadWorld(), body));
    EXPECT_EQ(0x23u, m_Physics->GetMaterialFromShapeTag(body, 0x23));
}

TEST_F(PhysicsMaterialsTest, ContactMaterialsUseTheTagOnRoadLeavesAndUserDataElsewhere)
{
    SPhysicsKitShape* road = nullptr;
    PhysicsKitShapeCreateUserBox(E_PHYSICSKIT_SHAPE_USER_0, SPhysicsKitVector4{1, 1, 1, 0}, 37, &road);
    PhysicsKitShapeSetUserData(road, 0x0105);
    const u32 body = MakeBody(road);
    SPhysicsKitLeaf leaf;
    ASSERT_TRUE(PhysicsKitShapeGetLeaf(PhysicsKitBodyGetShape(ReadWorld(), body), PHYSICSKIT_NO_SHAPE_KEY, &leaf));
    EXPECT_EQ(37u, GetContactGameMaterial(ReadWorld(), body, leaf)) << "a road leaf: the contact's tag";
    SPhysicsKitShape* sphere = nullptr;
    PhysicsKitShapeCreateSphere(1.0f, &sphere);
    PhysicsKitShapeSetUserData(sphere, 0x0109);
    const u32 ball = MakeBody(sphere);
    ASSERT_TRUE(PhysicsKitShapeGetLeaf(PhysicsKitBodyGetShape(ReadWorld(), ball), PHYSICSKIT_NO_SHAPE_KEY, &leaf));
    EXPECT_EQ(9u, GetContactGameMaterial(ReadWorld(), ball, leaf)) << "other leaves: their user data's low byte";
    TPfxMaterialRemap remap{{9, 11}};
    SetRemap(ball, &remap);
    EXPECT_EQ(11u, GetContactGameMaterial(ReadWorld(), ball, leaf)) << "through the body's remap";
}

TEST_F(PhysicsMaterialsTest, CompoundKeysNameChildrenAndTheirMaterials)
{
    std::vector<SPhysicsKitShape*> children(200);
    for (u32 i = 0; i < children.size(); ++i)
    {
        PhysicsKitShapeCreateSphere(0.1f, &children[i]);
        PhysicsKitShapeSetUserData(children[i], i);
    }
    SPhysicsKitShape* compound = nullptr;
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateCompound(E_PHYSICSKIT_SHAPE_DYNAMIC_COMPOUND, children.data(),
                                                                    nullptr, nullptr, u32(children.size()), &compound));
    for (SPhysicsKitShape* child : children)
        PhysicsKitShapeRemoveReference(child);
    EXPECT_EQ(8u, PhysicsKitShapeGetChildKeyBits(compound));
    EXPECT_EQ(0x12u, GetCompoundChildIndex(compound, 0x12345678u));
    const u32 body = MakeBody(compound);
    EXPECT_EQ(0x12u, m_Physics->GetMaterialAtShapeKey(body, 0x12345678u)) << "the child's user data";
    SPhysicsKitShape* sphere = nullptr;
    PhysicsKitShapeCreateSphere(1.0f, &sphere);
    CAssertRecorder recorder;
    EXPECT_EQ(0u, GetCompoundChildIndex(sphere, 0x12345678u)) << "not a compound";
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(1u, recorder.Count());
#endif
    PhysicsKitShapeRemoveReference(sphere);
}

// Body properties ---------------------------------------------------------------------------------------------
TEST_F(PhysicsMaterialsTest, BodyPropertiesKeepOneSizePerKeyAndCharactersUseTheInstanceKey)
{
    const u32 body = MakeTestBody(*m_Physics, CVector3f(0, 5, 0), true);
    m_Physics->SetBodyProperty(body, E_BODY_PROPERTY_WATER_STATE, 4u);
    u64 value = 0;
    ASSERT_TRUE(PhysicsKitBodyGetProperty(ReadWorld(), body, E_BODY_PROPERTY_WATER_STATE, &value));
    EXPECT_EQ(4u, value);
    EXPECT_EQ(0u, m_Physics->GetOutstandingMarks()) << "each setter unmarks what it marked";
    {
        CAssertRecorder recorder;
        CTestPfxInstance instance(EPFX_ID_RIGIDBODY, body);
        m_Physics->SetBodyProperty(body, E_BODY_PROPERTY_WATER_STATE, &instance);
#if VD_ASSERTS_ENABLED
        ASSERT_EQ(1u, recorder.Count());
        EXPECT_EQ("Property size mismatch", recorder.Asserts()[0].m_Expression);
#endif
    }
    ASSERT_TRUE(PhysicsKitBodyGetProperty(ReadWorld(), body, E_BODY_PROPERTY_WATER_STATE, &value));
    EXPECT_EQ(4u, value) << "the mismatched value was refused";

    CTestPfxInstance character(EPFX_ID_CHARACTER, body);
    {
        CPhysicsWorldWriteMark mark;
        m_Physics->SetCharacterBodyProperty(body, &character);
    }
    EXPECT_EQ(&character, GetPfxInstanceFromBodyId(body));
    EXPECT_FALSE(PhysicsKitBodyGetProperty(ReadWorld(), body, E_BODY_PROPERTY_MATERIAL_REMAP, nullptr))
        << "key 6 stays the material remap's";
}

// Rotation between two directions -------------------------------------------------------------------------------
TEST(MakeRotationBetweenTest, TurnsOneDirectionOntoTheOther)
{
    const CMatrix4f identity;
    const CMatrix4f zero = MakeRotationBetween(CVector3f(0, 0, 0), CVector3f(1, 0, 0));
    const CMatrix4f tiny = MakeRotationBetween(CVector3f(1, 0, 0), CVector3f(0.001f, 0, 0));
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
        {
            EXPECT_EQ(identity.m[r][c], zero.m[r][c]);
            EXPECT_EQ(identity.m[r][c], tiny.m[r][c]);
        }
    const CMatrix4f turn = MakeRotationBetween(CVector3f(2, 0, 0), CVector3f(0, 3, 0));
    const CVector3f x_axis = turn.GetRow(0);
    EXPECT_NEAR(0.0f, x_axis.x, 1e-6f);
    EXPECT_NEAR(1.0f, x_axis.y, 1e-6f) << "x turns onto y";
    EXPECT_NEAR(0.0f, turn.GetTranslation().GetLength(), 0.0f);
}
} // namespace
