// Tests of the shape-tag codec (game materials of keys, the decode of a leaf's tag, the body-created
// material), the terrain material table, and tagged leaves in the world's contacts.
#include <gtest/gtest.h>

#include <vector>

#include "components/physics/shapetagcodec.h"
#include "components/physics/tests/physicstestsupport.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Game material of a key --------------------------------------------------------------------------------
TEST(ShapeTagCodecTest, GameMaterialOfAKeyDependsOnTheShapeKind)
{
    SetTerrainGameMaterial(40, 12);
    struct SCase
    {
        i32 m_Type;
        u64 m_Key;
        u32 m_Want;
        bool m_Reported;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_PHYSICSKIT_SHAPE_USER_0, 37, 37, false, "a road primitive's key is the material"},
        {E_PHYSICSKIT_SHAPE_USER_0, 0xFFFF, 0, false, "an untagged road primitive is material 0"},
        {E_PHYSICSKIT_SHAPE_USER_1, 0xFFFF, 0, false, "an untagged terrain leaf is material 0, unchecked"},
        {E_PHYSICSKIT_SHAPE_USER_1, 40, 12, false, "a terrain leaf goes through the terrain table"},
        {E_PHYSICSKIT_SHAPE_USER_1, 41, GAME_MATERIAL_UNTAGGED, true, "an unmapped terrain material is reported"},
        {E_PHYSICSKIT_SHAPE_BOX, 300, 44, false, "ordinary shapes keep the low byte"},
        {E_PHYSICSKIT_SHAPE_USER_0, 300, GAME_MATERIAL_UNTAGGED, true, "a road key past 258 is reported"},
        {E_PHYSICSKIT_SHAPE_USER_0, 258, 258, false, "the last trigger material is valid"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        EXPECT_EQ(c.m_Want, CShapeTagCodec::GetGameMaterialId(c.m_Type, c.m_Key));
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(c.m_Reported ? 1u : 0u, recorder.Count());
        if (c.m_Reported && recorder.Count() == 1)
        {
            EXPECT_EQ("m >= 0 && m < EGameMaterialId_TotalCount", recorder.Asserts()[0].m_Expression);
        }
#endif
    }
    ResetTerrainGameMaterials();
}

// Decode ---------------------------------------------------------------------------------------------------
TEST(ShapeTagCodecTest, DecodeReadsTagsAsMaterialKeysOrLayers)
{
    CShapeTagCodec codec;
    for (u32 id = 0; id < EGameMaterialId_TotalCount; ++id)
        codec.SetHavokMaterialId(id, u16(1000 + id));
    const u32 word = 0x00050004u; // group 5, layer 4
    struct SCase
    {
        i32 m_Leaf;
        i32 m_Parent;
        u64 m_Tag;
        u64 m_LeafUserData;
        u16 m_BodyMaterial;
        u16 m_WantMaterial;
        u32 m_WantWord;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_PHYSICSKIT_SHAPE_USER_0, E_PHYSICSKIT_SHAPE_USER_0, 37, 0, 0, 1037, word,
         "a road leaf's tag is its material; the filter word is untouched although 37 has low bits"},
        {E_PHYSICSKIT_SHAPE_USER_1, E_PHYSICSKIT_SHAPE_STATIC_COMPOUND, 0xFFFF, 0, 0, 1000, word,
         "an untagged terrain leaf gets entry 0"},
        {E_PHYSICSKIT_SHAPE_TRIANGLE, E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, 0x0123, 9, 0, 1009, 0x00050003u,
         "an ordinary mesh leaf: layer 3 from the tag, material from the leaf's user data"},
        {E_PHYSICSKIT_SHAPE_TRIANGLE, E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, 0x0123, 9, 12, 12, 0x00050003u,
         "a body's own material wins, the layer still comes from the tag"},
        {E_PHYSICSKIT_SHAPE_TRIANGLE, E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, 0xFFFF, 9, 0, 1009, word,
         "an untagged ordinary leaf keeps the layer"},
        {E_PHYSICSKIT_SHAPE_TRIANGLE, E_PHYSICSKIT_SHAPE_EXTERN_MESH, 0x1A05, 9, 0, 1005, word,
         "below an extern mesh the tag's low byte is the material and the layer is kept"},
        {E_PHYSICSKIT_SHAPE_SPHERE, E_PHYSICSKIT_SHAPE_SPHERE, 0xFFFF, 0, PHYSICSKIT_INVALID_MATERIAL, 1000, word,
         "no material and no user data: entry of material 0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SPhysicsKitShapeTagContext context;
        context.m_Tag = c.m_Tag;
        context.m_Body = 3;
        context.m_BodyMaterial = c.m_BodyMaterial;
        context.m_RootType = c.m_Parent;
        context.m_ParentType = c.m_Parent;
        context.m_Leaf.m_Type = c.m_Leaf;
        context.m_Leaf.m_UserData = c.m_LeafUserData;
        context.m_Leaf.m_Tag = c.m_Tag;
        context.m_HasLeaf = true;
        SPhysicsKitDecodedTag decoded{c.m_BodyMaterial, word, 77};
        codec.Decode(context, decoded);
        EXPECT_EQ(c.m_WantMaterial, decoded.m_MaterialId);
        EXPECT_EQ(c.m_WantWord, decoded.m_CollisionFilterInfo);
        EXPECT_EQ(77u, decoded.m_UserData) << "the user data is never touched";
    }
    // Neither leaf nor root: nothing is written.
    SPhysicsKitShapeTagContext empty;
    SPhysicsKitDecodedTag untouched{5, word, 1};
    codec.Decode(empty, untouched);
    EXPECT_EQ(5u, untouched.m_MaterialId);
    EXPECT_EQ(word, untouched.m_CollisionFilterInfo);
}

// Terrain table --------------------------------------------------------------------------------------------
TEST(TerrainGameMaterialTest, LookupsStoresAndBadIndices)
{
    ResetTerrainGameMaterials();
    EXPECT_EQ(-1, GetTerrainGameMaterial(0)) << "before any terrain every lookup answers -1";
    EXPECT_EQ(-1, GetTerrainGameMaterial(16383));
    SetTerrainGameMaterial(7, i32(GAME_MATERIAL_UNTAGGED));
    EXPECT_EQ(254, GetTerrainGameMaterial(7)) << "a terrain material without a match answers 254";
    EXPECT_EQ(254, GetTerrainGameMaterial(0x10007)) << "only the low 16 bits index";
    SetTerrainGameMaterial(7, -1);
    EXPECT_EQ(-1, GetTerrainGameMaterial(7));
    {
        CAssertRecorder recorder;
        SetTerrainGameMaterial(16384, 3);
        SetTerrainGameMaterial(9, 300);
#if VD_ASSERTS_ENABLED
        ASSERT_EQ(2u, recorder.Count());
        EXPECT_EQ("terrain_material < TERRAIN_LANDSCAPE_MATERIAL_MAX_COUNT", recorder.Asserts()[0].m_Expression);
        EXPECT_EQ("game_material >= 0 && game_material < 256", recorder.Asserts()[1].m_Expression);
#endif
    }
    EXPECT_EQ(-1, GetTerrainGameMaterial(16384)) << "no entry past the table, nothing read";
    EXPECT_EQ(44, GetTerrainGameMaterial(9)) << "the low byte of a game material past 255";
    ResetTerrainGameMaterials();
    EXPECT_EQ(-1, GetTerrainGameMaterial(9));
}

// The codec in the world ---------------------------------------------------------------------------------------
class CCodecMaterials : public IPfxMaterialManager
{
public:
    bool GetPhysicsMaterial(u32 id, f32* out_friction, f32* out_elasticity) override
    {
        *out_friction = 0.25f + f32(id) / 512.0f;
        *out_elasticity = 0.0f;
        return true;
    }
};

class ShapeTagCodecWorldTest : public CPhysicsFixture
{
protected:
    void SetUp() override
    {
        CPhysicsFixture::SetUp();
        m_Physics->SetMaterialManager(&m_Materials);
    }
    u16 KitMaterial(u32 game_material) const { return m_Physics->GetShapeTagCodec().GetHavokMaterialId(game_material); }
    u32 MakeBody(SPhysicsKitShape* shape, i32 motion, const CVector3f& p, u32 word, u16 material = 0)
    {
        CPhysicsWorldWriteMark mark;
        SPhysicsKitBodyParams params;
        params.m_Shape = shape;
        params.m_MotionType = motion;
        params.m_Position = SPhysicsKitVector4{p.x, p.y, p.z, 0.0f};
        params.m_CollisionFilterInfo = word;
        params.m_MaterialId = material;
        u32 body = PHYSICS_INVALID_BODY_ID;
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(m_Physics->GetWorld(), &params, &body));
        PhysicsKitBodyAdd(m_Physics->GetWorld(), body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
        PhysicsKitShapeRemoveReference(shape);
        return body;
    }
    static SPhysicsKitShape* Sphere(u64 user_data = 0)
    {
        SPhysicsKitShape* shape = nullptr;
        PhysicsKitShapeCreateSphere(0.5f, &shape);
        PhysicsKitShapeSetUserData(shape, user_data);
        return shape;
    }
    /// A flat 40 m square of two triangles at y = 0, each with the tag.
    static SPhysicsKitShape* Floor(i32 type, u64 tag, u64 user_data)
    {
        const SPhysicsKitVector4 v[4] = {{-20, 0, -20, 0}, {20, 0, -20, 0}, {20, 0, 20, 0}, {-20, 0, 20, 0}};
        const u32 indices[6] = {0, 2, 1, 0, 3, 2};
        const u64 tags[2] = {tag, tag};
        SPhysicsKitShape* shape = nullptr;
        EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateMesh(type, v, 4, indices, 2, tags, &shape));
        PhysicsKitShapeSetUserData(shape, user_data);
        return shape;
    }
    std::vector<SPhysicsKitContactReport> Step(u32 steps)
    {
        std::vector<SPhysicsKitContactReport> reports;
        CPhysicsWorldWriteMark mark;
        PhysicsKitWorldSetContactReport(
            m_Physics->GetWorld(),
            [](void* user, const SPhysicsKitContactReport* r) {
                static_cast<std::vector<SPhysicsKitContactReport>*>(user)->push_back(*r);
            },
            &reports);
        for (u32 i = 0; i < steps; ++i)
            PhysicsKitWorldStep(m_Physics->GetWorld(), CPhysicsSystem::STEP_SECONDS);
        PhysicsKitWorldSetContactReport(m_Physics->GetWorld(), nullptr, nullptr);
        return reports;
    }
    CCodecMaterials m_Materials;
};

TEST_F(ShapeTagCodecWorldTest, NewBodiesGetTheMaterialOfTheirShape)
{
    const u32 plain = MakeBody(Sphere(), E_PHYSICSKIT_MOTION_DYNAMIC, CVector3f(0, 5, 0), 4);
    const u32 tagged = MakeBody(Sphere(0x0107), E_PHYSICSKIT_MOTION_DYNAMIC, CVector3f(3, 5, 0), 4);
    const u32 own = MakeBody(Sphere(0x0107), E_PHYSICSKIT_MOTION_DYNAMIC, CVector3f(6, 5, 0), 4, KitMaterial(30));
    const u32 mesh = MakeBody(Floor(E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, 0xFFFF, 0x05), E_PHYSICSKIT_MOTION_STATIC,
                              CVector3f(0, 0, 0), 2);
    EXPECT_EQ(KitMaterial(GAME_MATERIAL_UNTAGGED), PhysicsKitBodyGetMaterial(ReadWorld(), plain))
        << "an untagged sphere with material 0 gets entry 254";
    EXPECT_EQ(KitMaterial(7), PhysicsKitBodyGetMaterial(ReadWorld(), tagged)) << "user data 0x0107: material 7";
    EXPECT_EQ(KitMaterial(30), PhysicsKitBodyGetMaterial(ReadWorld(), own)) << "a material of its own is kept";
    EXPECT_EQ(0u, PhysicsKitBodyGetMaterial(ReadWorld(), mesh)) << "a compressed mesh is never changed";
}

TEST_F(ShapeTagCodecWorldTest, ALeafsLayerDropsItsContactsAndMaterialsAreAveraged)
{
    // The floor body is STATIC (2); its triangles' tags say TERRAIN (3). A wheel (16) meets STATIC, not
    // TERRAIN: the broad phase pairs them, the tagged contacts are dropped and the wheel falls through.
    MakeBody(Floor(E_PHYSICSKIT_SHAPE_COMPRESSED_MESH, 0x0103, 0x0A), E_PHYSICSKIT_MOTION_STATIC, CVector3f(0, 0, 0),
             EPFX_LAYER_STATIC);
    const u32 wheel = MakeBody(Sphere(0x14), E_PHYSICSKIT_MOTION_DYNAMIC, CVector3f(0, 0.45f, 0),
                               EPFX_LAYER_VEHICLE_COLLISION_WHEEL);
    const u32 crate = MakeBody(Sphere(0x14), E_PHYSICSKIT_MOTION_DYNAMIC, CVector3f(5, 0.45f, 0), EPFX_LAYER_DYNAMIC);
    const std::vector<SPhysicsKitContactReport> reports = Step(20);
    bool wheel_dropped = false;
    bool crate_kept = false;
    for (const SPhysicsKitContactReport& r : reports)
    {
        const bool has_wheel = r.m_BodyA == wheel || r.m_BodyB == wheel;
        const bool has_crate = r.m_BodyA == crate || r.m_BodyB == crate;
        const SPhysicsKitDecodedTag& floor_side = (r.m_BodyA == wheel || r.m_BodyA == crate) ? r.m_B : r.m_A;
        EXPECT_EQ(u32(EPFX_LAYER_TERRAIN), floor_side.m_CollisionFilterInfo & 31) << "the tag's layer";
        EXPECT_EQ(KitMaterial(0x0A), floor_side.m_MaterialId) << "material from the mesh's user data";
        wheel_dropped |= has_wheel && r.m_Dropped;
        if (has_crate && !r.m_Dropped)
        {
            crate_kept = true;
            const f32 floor_friction = PhysicsKitFloatFromHalf(PhysicsKitHalfFromFloat(0.25f + 10.0f / 512.0f));
            const f32 crate_friction = PhysicsKitFloatFromHalf(PhysicsKitHalfFromFloat(0.25f + 20.0f / 512.0f));
            EXPECT_FLOAT_EQ((floor_friction + crate_friction) * 0.5f, r.m_Friction) << "the average of the two";
        }
    }
    EXPECT_TRUE(wheel_dropped);
    EXPECT_TRUE(crate_kept);
    EXPECT_LT(TestBodyPhysicsPosition(*m_Physics, wheel).y, -1.0f) << "the wheel fell through the terrain leaves";
    EXPECT_GT(TestBodyPhysicsPosition(*m_Physics, crate).y, 0.3f) << "the crate rests on them";
}

TEST_F(ShapeTagCodecWorldTest, TriggerMaterialsReportContactsWithoutResponse)
{
    SPhysicsKitVector4 half{10, 0.5f, 10, 0};
    SPhysicsKitShape* box = nullptr;
    PhysicsKitShapeCreateBox(half, &box);
    MakeBody(box, E_PHYSICSKIT_MOTION_STATIC, CVector3f(0, -0.5f, 0), EPFX_LAYER_STATIC,
             KitMaterial(GAME_MATERIAL_TRIGGER_NARROW_PHASE));
    const u32 ball = MakeBody(Sphere(), E_PHYSICSKIT_MOTION_DYNAMIC, CVector3f(0, 0.6f, 0), EPFX_LAYER_DYNAMIC);
    EXPECT_FALSE(Step(30).empty()) << "the trigger still hears of the ball";
    EXPECT_LT(TestBodyPhysicsPosition(*m_Physics, ball).y, -1.0f) << "but does not hold it";
}
} // namespace
