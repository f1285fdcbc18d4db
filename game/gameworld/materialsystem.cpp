// Game materials: record defaults, reading the materials file by hashed keys, lookups by id and name,
// and material effect tables from their precomputed blob or the per-material keys.
#include "game/gameworld/materialsystem.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "components/filesystem/runtimecontainerloader.h"
#include "components/filesystem/sourcenames.h"
#include "engine/property/variant.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"

namespace
{
using enum NVariant::EType;

CMaterialSystem* g_MaterialSystem = nullptr;

void ReadFloat(const SRuntimeContainerInstance& child, u32 key, f32& field)
{
    SRuntimeContainerProperty property = child.FindProperty(key);
    if (property.GetType() == T_VARIANT_FLOAT)
        field = property.GetFloat();
}

void ReadVec4(const SRuntimeContainerInstance& child, u32 key, f32* field)
{
    SRuntimeContainerProperty property = child.FindProperty(key);
    if (property.GetType() == T_VARIANT_VEC4)
        std::memcpy(field, property.GetVec4(), 4 * sizeof(f32));
}

void ReadSwitch(const SRuntimeContainerInstance& child, u32 key, bool& field)
{
    SRuntimeContainerProperty property = child.FindProperty(key);
    if (property.GetType() == T_VARIANT_INTEGER)
        field = property.GetInt() != 0;
}

const u32 KEY_UID = 0x6A9DFD76;
const u32 KEY_NAME = 0xD31AB684;
const u32 s_FactorKeys[12] = {0xE9D02887, 0xE4DA217B, 0xA2A61F09, 0x409F3794, 0x3D376294, 0x78F1C56B,
                              0xF21B1D5F, 0xFCC05E7A, 0x606AB4C3, 0xFA8DCD91, 0x6B44F6D7, 0xB7331524};
const u32 s_ExtraKeys[6] = {0xFB6EBCB1, 0x85D27A32, 0x33263B6F, 0xE79FF532, 0xA3B24B6B, 0x9C4D523D};
const u32 s_ParamKeys[6] = {0xDF16032E, 0x93CC812F, 0x73418764, 0x1866A228, 0x1F734E01, 0xB04DDBBB};

// The four hashes derived from the name: lower case, as written, "VFX_<name>" and "SFX_<name>".
void ComputeNameHashes(SGameMaterial& material)
{
    std::string lower = material.m_Name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    material.m_LowerNameHash = HashString(lower.c_str());
    material.m_NameHash = HashString(material.m_Name.c_str());
    char effect[512];
    std::snprintf(effect, sizeof(effect), "VFX_%s", material.m_Name.c_str());
    material.m_VisualEffectHash = HashString(effect);
    effect[0] = 'S';
    material.m_SoundEffectHash = HashString(effect);
}

void ReadMaterial(const SRuntimeContainerInstance& child, SGameMaterial& material, i32 uid)
{
    material.m_Uid = uid;
    SRuntimeContainerProperty name = child.FindProperty(KEY_NAME);
    if (name.GetType() == T_VARIANT_STRING)
        material.m_Name = name.GetString();
    ComputeNameHashes(material);
    ReadFloat(child, HashString("density"), material.m_Density);
    ReadFloat(child, HashString("damping"), material.m_Damping);
    ReadFloat(child, HashString("transparency"), material.m_Transparency);
    ReadFloat(child, 0x3AECB183, material.m_Param3AECB183);
    ReadFloat(child, 0x03242684, material.m_Param03242684);
    ReadVec4(child, 0xCB0107EF, material.m_VectorCB0107EF);
    ReadFloat(child, 0x7A7A3891, material.m_Param7A7A3891);
    ReadFloat(child, 0xA6607F4F, material.m_ParamA6607F4F);
    ReadVec4(child, 0xED8714AF, material.m_VectorED8714AF);
    ReadFloat(child, 0xA6CCB9FD, material.m_ParamA6CCB9FD);
    ReadFloat(child, 0x55F9DA02, material.m_Param55F9DA02);
    ReadFloat(child, 0x89B6789E, material.m_Param89B6789E);
    ReadSwitch(child, 0xE617113B, material.m_SwitchE617113B);
    ReadSwitch(child, 0xA2563A4E, material.m_SwitchA2563A4E);
    ReadFloat(child, HashString("roughness"), material.m_Roughness);
    ReadFloat(child, 0xB3E806FC, material.m_ParamB3E806FC);
    for (u32 i = 0; i < 6; ++i)
        ReadFloat(child, s_ParamKeys[i], material.m_Params[i]);
    ReadFloat(child, HashString("friction"), material.m_Physics.m_Friction);
    for (u32 i = 0; i < 12; ++i)
        ReadFloat(child, s_FactorKeys[i], material.m_Physics.m_Factors[i]);
    for (u32 i = 0; i < 6; ++i)
        ReadFloat(child, s_ExtraKeys[i], material.m_Physics.m_Extra[i]);
    ReadFloat(child, HashString("elasticity"), material.m_Physics.m_Elasticity);
    ReadFloat(child, HashString("dirt"), material.m_Dirt);
}
} // namespace

CMaterialSystem::CMaterialSystem()
{
    for (SGameMaterial& material : m_Materials)
        ComputeNameHashes(material);
}

const SGameMaterial& CMaterialSystem::GetMaterial(u32 id) const
{
    return m_Materials[id < GAME_MATERIAL_DEFAULT ? id : GAME_MATERIAL_DEFAULT];
}

const SPhysicsMaterialBlock* CMaterialSystem::GetPhysicsMaterial(u32 id) const
{
    return &GetMaterial(id).m_Physics;
}

bool CMaterialSystem::GetPhysicsMaterial(u32 id, f32* out_friction, f32* out_elasticity)
{
    const SPhysicsMaterialBlock& block = GetMaterial(id).m_Physics;
    if (out_friction)
        *out_friction = block.m_Friction;
    if (out_elasticity)
        *out_elasticity = block.m_Elasticity;
    return true;
}

f32 CMaterialSystem::GetPrecipitation(f32* value0, f32* value1) const
{
    // No weather system feeds the game yet: no precipitation.
    if (value0)
        *value0 = 0.0f;
    if (value1)
        *value1 = 0.0f;
    return 0.0f;
}

i32 CMaterialSystem::FindMaterialByName(const char* name) const
{
    if (!name)
        return -1;
    for (u32 id = 0; id < EGameMaterialId_Count; ++id)
        if (m_Materials[id].m_Name == name)
            return i32(id);
    return -1;
}

const char* CMaterialSystem::GetMaterialName(u32 id) const
{
    return id < EGameMaterialId_Count ? m_Materials[id].m_Name.c_str() : "Unknown";
}

bool CMaterialSystem::LoadFromContainer(const SRuntimeContainerInstance& root)
{
    SRuntimeContainerInstance list = root.FindChild(GAME_MATERIAL_LIST_HASH);
    if (!list.IsValid())
        return false;
    for (u32 i = 0, count = list.GetChildCount(); i < count; ++i)
    {
        SRuntimeContainerInstance child = list.GetChild(i);
        SRuntimeContainerProperty uid = child.FindProperty(KEY_UID);
        if (uid.GetType() != T_VARIANT_INTEGER)
            continue;
        i32 value = uid.GetInt();
        if (value < 0 || value >= i32(EGameMaterialId_Count))
            continue;
        ReadMaterial(child, m_Materials[value], value);
    }
    for (SGameMaterial& material : m_Materials)
        if (material.m_Uid == -1)
            material = m_Materials[GAME_MATERIAL_DEFAULT];
    return true;
}

bool LoadGameMaterials(CMaterialSystem* material_system)
{
    if (!material_system)
        return false;
    CRuntimeContainerLoader loader("settings/game_materials.bin");
    if (!loader.GetRoot())
        return false;
    return material_system->LoadFromContainer(*loader.GetRoot());
}

CMaterialSystem* MaterialSystemGetInstance()
{
    return g_MaterialSystem;
}

void MaterialSystemSetInstance(CMaterialSystem* material_system)
{
    g_MaterialSystem = material_system;
}

bool LoadMaterialEffectTable(SMaterialEffectTable* table, const SRuntimeContainerInstance& properties,
                             const void* owner, const CMaterialSystem* mat_sys)
{
    table->m_Owner = owner;
    SRuntimeContainerProperty blob = properties.FindProperty(MATERIAL_EFFECT_TABLE_BLOB_HASH);
    if (blob.GetType() == T_VARIANT_VEC_BYTES)
    {
        const u8* first = nullptr;
        u32 count = blob.GetBytes(&first);
        VD_ASSERT_TEXT(count == sizeof(table->m_LoadInfo), "count == sizeof(m_LoadInfo)");
        if (count != sizeof(table->m_LoadInfo))
        {
            std::memset(table->m_LoadInfo, 0, sizeof(table->m_LoadInfo));
            return false;
        }
        std::memcpy(table->m_LoadInfo, first, sizeof(table->m_LoadInfo));
        return true;
    }

    VD_LOG_WARNING("Performance", "Using slower editor only material effect table loading code path in non-editor builds");
    VD_ASSERT(mat_sys && "Material system is missing");
    if (!mat_sys)
        return false;
    for (u32 id = 0; id < EGameMaterialId_Count; ++id)
    {
        const SGameMaterial& material = mat_sys->GetRecord(id);
        SMaterialEffectLoadInfo& entry = table->m_LoadInfo[id];
        u32 effect = 0;
        if (!GetPathHash(properties, material.m_VisualEffectHash, &effect))
            effect = 0;
        entry.m_EffectHash = effect;
        std::memset(entry.m_SoundEvent, 0, sizeof(entry.m_SoundEvent));
        SRuntimeContainerProperty sound = properties.FindProperty(material.m_SoundEffectHash);
        if (sound.GetType() == T_VARIANT_VEC_BYTES)
        {
            const u8* first = nullptr;
            if (sound.GetBytes(&first) == sizeof(entry.m_SoundEvent))
                std::memcpy(entry.m_SoundEvent, first, sizeof(entry.m_SoundEvent));
        }
    }
    static const u8 s_NoSound[16] = {};
    const SMaterialEffectLoadInfo fallback = table->m_LoadInfo[GAME_MATERIAL_DEFAULT];
    for (SMaterialEffectLoadInfo& entry : table->m_LoadInfo)
    {
        if (entry.m_EffectHash == 0)
            entry.m_EffectHash = fallback.m_EffectHash;
        if (std::memcmp(entry.m_SoundEvent, s_NoSound, sizeof(s_NoSound)) == 0)
            std::memcpy(entry.m_SoundEvent, fallback.m_SoundEvent, sizeof(entry.m_SoundEvent));
    }
    return true;
}
