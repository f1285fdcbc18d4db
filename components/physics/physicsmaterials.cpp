// The physics system's materials: the kit material of every game material built from the game's material
// manager, material variants, body properties, and the game material at a body's shape tag or shape key
// through the body's material remap.
#include <cmath>

#include "components/physics/physicssystem.h"
#include "engine/math/quaternion.h"
#include "libs/corelibs/base/assert.h"

namespace
{
/// The kit material of a friction and restitution: static friction min(2f, 2), both combined by average.
SPhysicsKitMaterial MakeKitMaterial(f32 friction, f32 restitution)
{
    SPhysicsKitMaterial material;
    material.m_DynamicFriction = PhysicsKitHalfFromFloat(friction);
    const f32 twice = friction * 2.0f;
    material.m_StaticFriction = PhysicsKitHalfFromFloat(twice < 2.0f ? twice : 2.0f);
    material.m_Restitution = PhysicsKitHalfFromFloat(restitution);
    material.m_FrictionCombine = E_PHYSICSKIT_COMBINE_AVG;
    material.m_RestitutionCombine = E_PHYSICSKIT_COMBINE_AVG;
    return material;
}

const char* const kStageText =
    "m_simulationStage == SIMULATION_DONE || m_simulationStage == SIMULATION_POST_SOLVE || "
    "(m_simulationStage&allowedStates) != 0";
} // namespace

void CPhysicsSystem::SetMaterialManager(IPfxMaterialManager* manager)
{
    m_MaterialManager = manager;
    if (!manager || !m_World)
        return;
    VD_ASSERT_TEXT(!PhysicsKitWorldIsStepping(m_World), kStageText);
    if (PhysicsKitWorldIsStepping(m_World))
        return;
    for (u32 id = 0; id < EGameMaterialId_TotalCount; ++id)
    {
        const SPfxGameMaterialRecord record = GetGameMaterialRecord(id);
        SPhysicsKitMaterial material = MakeKitMaterial(record.m_Friction, record.m_Elasticity);
        if (id == GAME_MATERIAL_TRIGGER_BROAD_PHASE || id == GAME_MATERIAL_TRIGGER_NARROW_PHASE)
        {
            material.m_TriggerType =
                id == GAME_MATERIAL_TRIGGER_BROAD_PHASE ? E_PHYSICSKIT_TRIGGER_BROAD_PHASE : E_PHYSICSKIT_TRIGGER_NARROW_PHASE;
            material.m_Flags |= PHYSICS_MATERIAL_FLAG_TRIGGER;
        }
        u16 kit_id = 0;
        if (PhysicsKitMaterialAdd(m_World, &material, &kit_id) == E_PHYSICSKIT_RESULT_OK)
            m_ShapeTagCodec.SetHavokMaterialId(id, kit_id);
    }
    m_MaterialsRegistered = true;
}

bool CPhysicsSystem::GetMaterial(u32 game_material, SPhysicsMaterial* out) const
{
    if (!m_MaterialsRegistered || game_material >= EGameMaterialId_TotalCount || !out)
        return false;
    const u16 kit_id = m_ShapeTagCodec.GetHavokMaterialId(game_material);
    SPhysicsKitMaterial material;
    if (PhysicsKitMaterialGet(m_World, kit_id, &material) != E_PHYSICSKIT_RESULT_OK)
        return false;
    out->m_Friction = PhysicsKitFloatFromHalf(material.m_DynamicFriction);
    out->m_MaxFriction = PhysicsKitFloatFromHalf(material.m_StaticFriction);
    out->m_Elasticity = PhysicsKitFloatFromHalf(material.m_Restitution);
    out->m_Flags = material.m_Flags;
    out->m_TriggerType = material.m_TriggerType;
    out->m_KitMaterialId = kit_id;
    return true;
}

bool CPhysicsSystem::CreateMaterialVariant(u16* out_id, u16 source, f32 restitution, f32 friction, bool shared)
{
    if (!m_World || !out_id)
        return false;
    VD_ASSERT_TEXT(!PhysicsKitWorldIsStepping(m_World), kStageText);
    SPhysicsKitMaterial material;
    if (source == PHYSICSKIT_INVALID_MATERIAL || PhysicsKitMaterialGet(m_World, source, &material) != E_PHYSICSKIT_RESULT_OK)
    {
        VD_ASSERT_TEXT(false, "Invalid material ID");
        return false;
    }
    const SPhysicsKitMaterial values = MakeKitMaterial(friction, restitution);
    material.m_DynamicFriction = values.m_DynamicFriction;
    material.m_StaticFriction = values.m_StaticFriction;
    material.m_Restitution = values.m_Restitution;
    material.m_Exclusive = !shared;
    return PhysicsKitMaterialAdd(m_World, &material, out_id) == E_PHYSICSKIT_RESULT_OK;
}

SPfxGameMaterialRecord CPhysicsSystem::GetGameMaterialRecord(u32 game_material) const
{
    SPfxGameMaterialRecord record;
    if (m_MaterialManager)
        m_MaterialManager->GetPhysicsMaterial(game_material, &record.m_Friction, &record.m_Elasticity);
    return record;
}

u32 CPhysicsSystem::GetMaterialFromShapeTag(u32 body_id, u64 tag) const
{
    VD_ASSERT_TEXT(body_id != PHYSICS_INVALID_BODY_ID, "body_id.isValid()");
    const SPhysicsKitShape* root = PhysicsKitBodyGetShape(m_World, body_id);
    const u32 material = CShapeTagCodec::GetGameMaterialId(PhysicsKitShapeGetType(root), tag);
    return PhysicsRemapGameMaterial(m_World, body_id, material);
}

u32 CPhysicsSystem::GetMaterialAtShapeKey(u32 body_id, u32 key) const
{
    const SPhysicsKitShape* root = PhysicsKitBodyGetShape(m_World, body_id);
    SPhysicsKitLeaf leaf;
    const bool found = PhysicsKitShapeGetLeaf(root, key, &leaf);
    VD_ASSERT_TEXT(found || !root, "leaf shape collected for the key");
    u64 tag = 0;
    if (found)
        tag = IsSdfShapeType(leaf.m_Type) ? u64(key) : leaf.m_UserData;
    return GetMaterialFromShapeTag(body_id, tag);
}

void CPhysicsSystem::ClearBodyMaterialRemap(u32 body_id)
{
    if (body_id == PHYSICS_INVALID_BODY_ID)
        return;
    SPhysicsKitWorld* world = GetWorld();
    if (world)
        PhysicsKitBodyClearProperty(world, body_id, E_BODY_PROPERTY_MATERIAL_REMAP);
}

bool CPhysicsSystem::SetSizedProperty(u32 body_id, u32 key, u64 value, u8 size, bool mark)
{
    if (!m_World)
        return false;
    const auto known = m_PropertySizes.emplace(key, size).first;
    if (known->second != size)
    {
        VD_ASSERT_TEXT(false, "Property size mismatch");
        return false;
    }
    if (mark)
        MarkWorld(false, true);
    SPhysicsKitWorld* world = GetWorld();
    const bool ok = PhysicsKitBodySetProperty(world, body_id, key, value) == E_PHYSICSKIT_RESULT_OK;
    if (mark)
        MarkWorld(true, true);
    return ok;
}

void CPhysicsSystem::SetBodyProperty(u32 body_id, u32 key, u32 value)
{
    SetSizedProperty(body_id, key, value, 4, true);
}

void CPhysicsSystem::SetBodyProperty(u32 body_id, u32 key, i32 value)
{
    SetSizedProperty(body_id, key, u64(u32(value)), 4, true);
}

void CPhysicsSystem::SetBodyProperty(u32 body_id, u32 key, f32 value)
{
    u32 bits = 0;
    static_assert(sizeof(bits) == sizeof(value), "a float property is 4 bytes");
    __builtin_memcpy(&bits, &value, sizeof(bits));
    SetSizedProperty(body_id, key, bits, 4, true);
}

void CPhysicsSystem::SetBodyProperty(u32 body_id, u32 key, IPfxInstance* instance)
{
    SetSizedProperty(body_id, key, u64(reinterpret_cast<uintptr_t>(instance)), 8, true);
}

void CPhysicsSystem::SetCharacterBodyProperty(u32 body_id, IPfxInstance* character)
{
    // Key 6 is the material remap; the character instance is the body's instance, key 1.
    SetSizedProperty(body_id, E_BODY_PROPERTY_PFX_INSTANCE, u64(reinterpret_cast<uintptr_t>(character)), 8, false);
}

bool CPhysicsSystem::DumpCollisionLayers() const
{
#if VD_BUILD_DEVELOPMENT
    return m_CollisionFilter.DumpCollisionLayers("havok_layers.txt");
#else
    return false;
#endif
}

const TPfxMaterialRemap* GetBodyMaterialRemap(const SPhysicsKitWorld* world, u32 body_id)
{
    u64 value = 0;
    if (!PhysicsKitBodyGetProperty(world, body_id, E_BODY_PROPERTY_MATERIAL_REMAP, &value))
        return nullptr;
    return reinterpret_cast<const TPfxMaterialRemap*>(static_cast<uintptr_t>(value));
}

u32 PhysicsRemapGameMaterial(const SPhysicsKitWorld* world, u32 body_id, u32 game_material)
{
    const TPfxMaterialRemap* remap = GetBodyMaterialRemap(world, body_id);
    if (!remap)
        return game_material;
    const auto it = remap->find(game_material);
    return it == remap->end() ? game_material : it->second;
}

u32 GetMaterialOfHit(const SPfxMaterialHit& hit)
{
    const CPhysicsSystem* physics = CPhysicsSystem::Instance;
    if (!physics)
        return 0;
    return hit.m_ShapeTag != 0 ? physics->GetMaterialFromShapeTag(hit.m_BodyId, hit.m_ShapeTag)
                               : physics->GetMaterialAtShapeKey(hit.m_BodyId, hit.m_ShapeKey);
}

u16 GetCompoundChildIndex(const SPhysicsKitShape* shape, u32 key)
{
    VD_ASSERT_TEXT(shape != nullptr, "shape");
    const i32 type = PhysicsKitShapeGetType(shape);
    const bool compound = type == E_PHYSICSKIT_SHAPE_STATIC_COMPOUND || type == E_PHYSICSKIT_SHAPE_DYNAMIC_COMPOUND;
    VD_ASSERT_TEXT(compound, "(shape->getType() == hknpShapeType::STATIC_COMPOUND) || (shape->getType() == "
                             "hknpShapeType::DYNAMIC_COMPOUND)");
    const u32 bits = PhysicsKitShapeGetChildKeyBits(shape);
    if (!compound || bits == 0)
        return 0;
    return u16(key >> (32 - bits));
}

CMatrix4f MakeRotationBetween(const CVector3f& u, const CVector3f& v)
{
    CMatrix4f result;
    if (u.GetLengthSqrd() <= 1e-5f || v.GetLengthSqrd() <= 1e-5f)
        return result;
    const CVector3f a = u * (1.0f / std::sqrt(u.GetLengthSqrd()));
    const CVector3f b = v * (1.0f / std::sqrt(v.GetLengthSqrd()));
    const f32 d = a.Dot(b);
    const f32 twice = 2.0f * (1.0f + d);
    if (!(twice > 0.0f))
        return result; // opposite directions: no defined rotation
    const f32 s = 1.0f / std::sqrt(twice);
    const CVector3f axis = a.Cross(b) * s;
    const CQuaternion q(axis.x, axis.y, axis.z, twice * s * 0.5f);
    q.ToMatrix(result);
    result.SetTranslation(CVector3f());
    return result;
}
