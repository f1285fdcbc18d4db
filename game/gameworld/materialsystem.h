// Game materials: 256 records read from "settings/game_materials.bin" (id 254 is the default), the
// material-manager interface the physics system reads, and the loading of material effect tables.
#pragma once

#include <string>

#include "components/physics/physicssystem.h"
#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/types.h"

/// Number of game material ids and the default material's id.
constexpr u32 EGameMaterialId_Count = 256;
constexpr u32 GAME_MATERIAL_DEFAULT = 254;
/// The hashed name of the material list inside the materials file.
constexpr u32 GAME_MATERIAL_LIST_HASH = 0x40400421;
/// The property of a material effect table that holds its precomputed entries.
constexpr u32 MATERIAL_EFFECT_TABLE_BLOB_HASH = 0xAB772F9C;

/// What the physics system reads of a material: friction, twelve factors (1.0 by default), six more
/// values (0 by default) and the elasticity.
struct SPhysicsMaterialBlock
{
    f32 m_Friction = 1.0f;
    f32 m_Factors[12] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    f32 m_Extra[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    f32 m_Elasticity = 0.2f;
};
static_assert(sizeof(SPhysicsMaterialBlock) == 20 * 4, "the physics block is 20 floats");

/// One game material.
struct SGameMaterial
{
    i32 m_Uid = -1;
    std::string m_Name;
    u32 m_LowerNameHash = 0;
    u32 m_NameHash = 0;
    u32 m_SoundEffectHash = 0;
    u32 m_VisualEffectHash = 0;
    f32 m_Density = 0.0f;
    f32 m_Damping = 0.0f;
    f32 m_Transparency = 0.0f;
    f32 m_Param3AECB183 = 0.0f;
    f32 m_Param03242684 = 0.0f;
    f32 m_VectorCB0107EF[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    f32 m_Param7A7A3891 = 0.0f;
    f32 m_ParamA6607F4F = 0.0f;
    f32 m_VectorED8714AF[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    f32 m_ParamA6CCB9FD = 1.0f;
    f32 m_Param55F9DA02 = 1.0f;
    f32 m_Param89B6789E = -1.0f;
    bool m_SwitchE617113B = true;
    bool m_SwitchA2563A4E = false;
    f32 m_Roughness = 0.0f;
    f32 m_ParamB3E806FC = 1.0f;
    f32 m_Params[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    SPhysicsMaterialBlock m_Physics;
    f32 m_Dirt = 0.0f;
};

/// The game's materials; the physics system reads them as its material manager.
class CMaterialSystem : public IPfxMaterialManager
{
public:
    /// 256 default records.
    CMaterialSystem();

    /// The physics system's view: friction and elasticity of the physics block (ids above 253 give
    /// the default's). Always true.
    bool GetPhysicsMaterial(u32 id, f32* out_friction, f32* out_elasticity) override;

    /// The physics block of a material; ids above 253 give the default's.
    const SPhysicsMaterialBlock* GetPhysicsMaterial(u32 id) const;
    /// Writes the current weather's two precipitation values (0 without weather); returns the second.
    f32 GetPrecipitation(f32* value0, f32* value1) const;
    /// The lowest id whose name equals the text exactly (case-sensitive), -1 when none.
    i32 FindMaterialByName(const char* name) const;
    /// The record's name; "Unknown" for ids above 255.
    const char* GetMaterialName(u32 id) const;

    /// The record of an id; ids above 253 give record 254.
    const SGameMaterial& GetMaterial(u32 id) const;
    /// The record stored at an id (ids above 255 give record 254).
    const SGameMaterial& GetRecord(u32 id) const { return m_Materials[id < EGameMaterialId_Count ? id : GAME_MATERIAL_DEFAULT]; }
    /// Fills the records from a materials container (its material list child); records the file
    /// does not define become copies of record 254. False (defaults kept) without the list.
    bool LoadFromContainer(const SRuntimeContainerInstance& root);

private:
    SGameMaterial m_Materials[EGameMaterialId_Count];
};

/// Reads "settings/game_materials.bin" into the material system; false (defaults kept) when the file
/// is missing, unreadable or holds no material list.
bool LoadGameMaterials(CMaterialSystem* material_system);

/// The material system the physics side and effect tables use (set by the game world), or null.
CMaterialSystem* MaterialSystemGetInstance();
void MaterialSystemSetInstance(CMaterialSystem* material_system);

/// One material's effect references in a material effect table.
struct SMaterialEffectLoadInfo
{
    u32 m_EffectHash;     // visual effect resource hash, 0 = none
    u8 m_SoundEvent[16];  // sound event id, all zero = none
};
static_assert(sizeof(SMaterialEffectLoadInfo) == 20, "entries are 20 bytes");

/// The per-material effect references of an effect owner.
struct SMaterialEffectTable
{
    SMaterialEffectLoadInfo m_LoadInfo[EGameMaterialId_Count] = {};
    const void* m_Owner = nullptr;
};
static_assert(sizeof(SMaterialEffectTable::m_LoadInfo) == 5120, "the precomputed blob is 5120 bytes");

/// Fills the table from its owner's properties: the precomputed 5120-byte blob when present, else
/// (with a "Performance" warning) from the material system's per-material keys. A blob of another size
/// is a data error: asserted, and the table is left empty. False when the table could not be filled.
bool LoadMaterialEffectTable(SMaterialEffectTable* table, const SRuntimeContainerInstance& properties,
                             const void* owner, const CMaterialSystem* mat_sys = MaterialSystemGetInstance());
