// The world's shape-tag codec: game material ids from shape tags and user data, the kit material
// registered for each game material, the layer a leaf's tag carries, and the process-wide terrain
// material table that the signed-distance terrain leaves are read through.
#pragma once

#include "libs/corelibs/base/types.h"
#include "platform/physicskit/physicskit.h"

/// Every valid game material id is below this (0-255 surfaces, 256-258 triggers).
constexpr u32 EGameMaterialId_TotalCount = 259;
/// The game material of a convex shape without user data, and of an unmatched terrain material.
constexpr u32 GAME_MATERIAL_UNTAGGED = 254;
/// The three trigger materials.
constexpr u32 GAME_MATERIAL_TRIGGER_0 = 256;
constexpr u32 GAME_MATERIAL_TRIGGER_BROAD_PHASE = 257;
constexpr u32 GAME_MATERIAL_TRIGGER_NARROW_PHASE = 258;

/// True exactly for the signed-distance shape kinds (16 and 17), whose tags are material keys.
inline bool IsSdfShapeType(i32 type)
{
    return type == E_PHYSICSKIT_SHAPE_USER_0 || type == E_PHYSICSKIT_SHAPE_USER_1;
}

class CShapeTagCodec
{
public:
    static constexpr u8 CODEC_TYPE = 3;

    /// The kit material table starts with every entry 0 (the kit's default material).
    CShapeTagCodec();

    /// The game material of a key on a shape of `shape_type`: type 16 the key (0xFFFF: 0), type 17 the
    /// terrain table's entry of the key (0xFFFF: 0), others the key's low byte. A result above 258 is
    /// reported ("m >= 0 && m < EGameMaterialId_TotalCount") and answered as 254.
    static u32 GetGameMaterialId(i32 shape_type, u64 key);
    /// The kit's decode: layer from an ordinary leaf's tag, material from the tag (signed-distance leaves,
    /// leaves below an extern mesh), else the body's own material, else the leaf's user data.
    void Decode(const SPhysicsKitShapeTagContext& context, SPhysicsKitDecodedTag& inout) const;
    /// A new body: as OnBodyShapeSet.
    void OnBodyCreated(SPhysicsKitWorld* world, u32 body_id) const;
    /// Gives a convex body without a material of its own the kit material of its shape's game material.
    void OnBodyShapeSet(SPhysicsKitWorld* world, u32 body_id) const;
    /// Writes the kit material of the shape's game material straight into the body.
    void SetBodyMaterialFromShape(SPhysicsKitWorld* world, u32 body_id, const SPhysicsKitShape* shape) const;
    /// Makes this codec the world's.
    void InstallIn(SPhysicsKitWorld* world) const;

    u16 GetHavokMaterialId(u32 game_material) const
    {
        return game_material < EGameMaterialId_TotalCount ? m_HavokMaterialIds[game_material] : 0;
    }
    void SetHavokMaterialId(u32 game_material, u16 kit_material);

private:
    u8 m_CodecType = CODEC_TYPE;
    u16 m_HavokMaterialIds[EGameMaterialId_TotalCount];
};

/// Entries of the terrain material table.
constexpr u32 TERRAIN_LANDSCAPE_MATERIAL_MAX_COUNT = 16384;
/// Stores the game material for a terrain material (index: the low 16 bits). -1 stores "none"; an index of
/// 16384 or more is reported and stores nothing; a game material above 255 is reported and its low byte kept.
void SetTerrainGameMaterial(u32 terrain_material, i32 game_material);
/// Every entry "none".
void ResetTerrainGameMaterials();
/// The game material of a terrain material, or -1 for "none" and for an index beyond the table.
i32 GetTerrainGameMaterial(u32 terrain_material);

/// The game material of one side of a contact or hit: the key is the tag on a signed-distance leaf and the
/// leaf's user data otherwise; the body's material remap (property 6) applies when it has one.
u32 GetContactGameMaterial(const SPhysicsKitWorld* world, u32 body_id, const SPhysicsKitLeaf& leaf);
