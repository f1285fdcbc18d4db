// The shape-tag codec and the terrain material table.
#include "components/physics/shapetagcodec.h"

#include "components/physics/havokcollisionfilter.h"
#include "components/physics/physicssystem.h"
#include "libs/corelibs/base/assert.h"

namespace
{
/// 255: the terrain material has no game material. Every entry starts that way.
struct STerrainTable
{
    STerrainTable()
    {
        for (u8& entry : m_Entries)
            entry = 0xFF;
    }
    u8 m_Entries[TERRAIN_LANDSCAPE_MATERIAL_MAX_COUNT];
};

STerrainTable& TerrainTable()
{
    static STerrainTable s_Table;
    return s_Table;
}

/// Convex kinds a body's material is chosen for: 0-4, 11 and 13.
constexpr u32 CONVEX_TYPE_MASK = 0x281Fu;

bool IsConvexMaterialType(i32 type)
{
    return type >= 0 && type <= 13 && ((CONVEX_TYPE_MASK >> type) & 1u) != 0;
}

void DecodeThunk(void* user, const SPhysicsKitShapeTagContext* context, SPhysicsKitDecodedTag* inout)
{
    static_cast<const CShapeTagCodec*>(user)->Decode(*context, *inout);
}
} // namespace

CShapeTagCodec::CShapeTagCodec()
{
    for (u16& id : m_HavokMaterialIds)
        id = 0;
    (void)m_CodecType;
}

u32 CShapeTagCodec::GetGameMaterialId(i32 shape_type, u64 key)
{
    u32 m = 0;
    if (shape_type == E_PHYSICSKIT_SHAPE_USER_0)
        m = key == 0xFFFF ? 0 : u32(key);
    else if (shape_type == E_PHYSICSKIT_SHAPE_USER_1)
    {
        if (key == 0xFFFF)
            return 0;
        m = u32(GetTerrainGameMaterial(u32(key & 0xFFFF)));
    }
    else
        m = u32(key & 0xFF);
    if (m >= EGameMaterialId_TotalCount)
    {
        // Never a table index: an unknown material reads as the untagged one.
        VD_ASSERT_TEXT(false, "m >= 0 && m < EGameMaterialId_TotalCount");
        return GAME_MATERIAL_UNTAGGED;
    }
    return m;
}

void CShapeTagCodec::Decode(const SPhysicsKitShapeTagContext& context, SPhysicsKitDecodedTag& inout) const
{
    const i32 root = context.m_RootType;
    const i32 leaf = context.m_HasLeaf ? context.m_Leaf.m_Type : root;
    const i32 parent = context.m_ParentType >= 0 ? context.m_ParentType : root;
    const u64 leaf_user_data = context.m_HasLeaf ? context.m_Leaf.m_UserData : 0;
    if (leaf < 0)
        return;
    const bool sdf = IsSdfShapeType(leaf);
    const bool below_extern_mesh = parent == E_PHYSICSKIT_SHAPE_EXTERN_MESH;
    if (!sdf && !below_extern_mesh && context.m_Tag != PHYSICSKIT_NO_SHAPE_TAG)
        inout.m_CollisionFilterInfo = SetFilterInfoLayer(u32(context.m_Tag & LAYER_MASK_SHIFTED), inout.m_CollisionFilterInfo);
    if (sdf || below_extern_mesh)
        inout.m_MaterialId = m_HavokMaterialIds[GetGameMaterialId(leaf, context.m_Tag)];
    else if (context.m_Body != PHYSICSKIT_INVALID_ID && context.m_BodyMaterial != PHYSICSKIT_INVALID_MATERIAL &&
             context.m_BodyMaterial != 0)
        inout.m_MaterialId = context.m_BodyMaterial;
    else
        inout.m_MaterialId = m_HavokMaterialIds[GetGameMaterialId(leaf, leaf_user_data)];
}

void CShapeTagCodec::OnBodyCreated(SPhysicsKitWorld* world, u32 body_id) const
{
    OnBodyShapeSet(world, body_id);
}

void CShapeTagCodec::OnBodyShapeSet(SPhysicsKitWorld* world, u32 body_id) const
{
    VD_ASSERT_TEXT(body_id != PHYSICSKIT_INVALID_ID, "m_value != (TYPE)INVALID_VALUE");
    VD_ASSERT_TEXT(body_id < PhysicsKitWorldGetBodyCapacity(world), "i >= 0 && i < m_size");
    VD_ASSERT_TEXT(PhysicsKitBodyIsValid(world, body_id), "body.isValid()");
    const SPhysicsKitShape* shape = PhysicsKitBodyGetShape(world, body_id);
    if (!shape || !IsConvexMaterialType(PhysicsKitShapeGetType(shape)))
        return;
    const u16 current = PhysicsKitBodyGetMaterial(world, body_id);
    if (current != 0 && current != PHYSICSKIT_INVALID_MATERIAL)
        return;
    SetBodyMaterialFromShape(world, body_id, shape);
}

void CShapeTagCodec::SetBodyMaterialFromShape(SPhysicsKitWorld* world, u32 body_id, const SPhysicsKitShape* shape) const
{
    if (!shape)
        return;
    const u64 user_data = PhysicsKitShapeGetUserData(shape);
    const u32 game_material =
        user_data != 0 ? GetGameMaterialId(PhysicsKitShapeGetType(shape), user_data) : GAME_MATERIAL_UNTAGGED;
    PhysicsKitBodySetMaterial(world, body_id, m_HavokMaterialIds[game_material]);
}

void CShapeTagCodec::InstallIn(SPhysicsKitWorld* world) const
{
    SPhysicsKitShapeTagCodec codec;
    codec.m_Decode = &DecodeThunk;
    codec.m_User = const_cast<CShapeTagCodec*>(this);
    PhysicsKitWorldSetShapeTagCodec(world, &codec);
}

void CShapeTagCodec::SetHavokMaterialId(u32 game_material, u16 kit_material)
{
    if (game_material < EGameMaterialId_TotalCount)
        m_HavokMaterialIds[game_material] = kit_material;
}

// Terrain material table ----------------------------------------------------------------------------------
void SetTerrainGameMaterial(u32 terrain_material, i32 game_material)
{
    const u32 index = terrain_material & 0xFFFF;
    if (index >= TERRAIN_LANDSCAPE_MATERIAL_MAX_COUNT)
    {
        VD_ASSERT_TEXT(false, "terrain_material < TERRAIN_LANDSCAPE_MATERIAL_MAX_COUNT");
        return;
    }
    u8 stored = 0xFF;
    if (game_material != -1)
    {
        VD_ASSERT_TEXT(game_material >= 0 && game_material < 256, "game_material >= 0 && game_material < 256");
        stored = u8(u32(game_material) & 0xFF);
    }
    TerrainTable().m_Entries[index] = stored;
}

void ResetTerrainGameMaterials()
{
    for (u8& entry : TerrainTable().m_Entries)
        entry = 0xFF;
}

i32 GetTerrainGameMaterial(u32 terrain_material)
{
    const u32 index = terrain_material & 0xFFFF;
    if (index >= TERRAIN_LANDSCAPE_MATERIAL_MAX_COUNT)
        return -1;
    const u8 entry = TerrainTable().m_Entries[index];
    return entry == 0xFF ? -1 : i32(entry);
}

u32 GetContactGameMaterial(const SPhysicsKitWorld* world, u32 body_id, const SPhysicsKitLeaf& leaf)
{
    const SPhysicsKitShape* root = PhysicsKitBodyGetShape(world, body_id);
    const u64 key = IsSdfShapeType(leaf.m_Type) ? leaf.m_Tag : leaf.m_UserData;
    const u32 material = CShapeTagCodec::GetGameMaterialId(PhysicsKitShapeGetType(root), key);
    return PhysicsRemapGameMaterial(world, body_id, material);
}
