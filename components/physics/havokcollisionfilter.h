// The collision filter word every body and query carries (layer, subsystem id, no-collide id, system
// group), its packing helpers and the collision layers with their display names.
#pragma once

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/types.h"

constexpr u32 LAYER_MASK_SHIFTED = 31;
constexpr u32 SUBSYSTEM_ID_MASK_SHIFTED = 31;
constexpr u32 NOCOLLIDE_ID_MASK_SHIFTED = 31;
constexpr u32 SYSTEM_GROUP_MASK_SHIFTED = 0xFFFF;
/// Number of collision layers.
constexpr u32 COLLISION_LUT_SIZE = 32;

/// Collision layers; 30 and 31 have no name.
enum EPfxLayer : u32
{
    EPFX_LAYER_FULL_COLLISION = 0,
    EPFX_LAYER_NO_COLLISION = 1,
    EPFX_LAYER_STATIC = 2,
    EPFX_LAYER_TERRAIN = 3,
    EPFX_LAYER_DYNAMIC = 4,
    EPFX_LAYER_DESTRUCTION = 5,
    EPFX_LAYER_CHARACTER_COLLISION = 6,
    EPFX_LAYER_CHARACTER_GHOST_MODE = 7,
    EPFX_LAYER_CHARACTER_RAGDOLL = 8,
    EPFX_LAYER_CHARACTER_RAGDOLL_KEYFRAMED = 9,
    EPFX_LAYER_CHARACTER_ATTACHED_DYNAMIC_RB = 10,
    EPFX_LAYER_CHARACTER_RAGDOLL_PROXIES = 11,
    EPFX_LAYER_PARTICLE = 12,
    EPFX_LAYER_EXPLOSIVE = 13,
    EPFX_LAYER_PROJECTILE = 14,
    EPFX_LAYER_WEAPONS = 15,
    EPFX_LAYER_VEHICLE_COLLISION_WHEEL = 16,
    EPFX_LAYER_VEHICLE_COLLISION_DYNAMIC_ONLY = 17,
    EPFX_LAYER_VEHICLE_COLLISION = 18,
    EPFX_LAYER_VEHICLE_RAYCAST = 19,
    EPFX_LAYER_RAYCAST_DEFAULT = 20,
    EPFX_LAYER_RAYCAST_EVERYTHING_PHYSICAL = 21,
    EPFX_LAYER_RAYCAST_WHEELS = 22,
    EPFX_LAYER_SHAPEQUERY_DEFAULT = 23,
    EPFX_LAYER_SHAPEQUERY_TRIGGER = 24,
    EPFX_LAYER_SHAPEQUERY_EXPLOSION = 25,
    EPFX_LAYER_SHAPEQUERY_VEHICLES = 26,
    EPFX_LAYER_STATIC_AND_DESTRUCTION = 27,
    EPFX_LAYER_ALL_DYNAMIC_OBJECTS = 28,
    EPFX_LAYER_LISTENER_EFFECTS = 29,
};

/// The display name of a layer ("NO_COLLISION"); "Unknown" for 30, 31 and any other number.
const char* GetCollisionLayerName(u32 layer);

// The helpers report a value beyond its field and then pack it masked to the field, so that it never
// spills into the next one.

/// layer + systemGroup * 65536 + subsystemID * 32 + noCollideID * 1024.
inline u32 MakeCollisionFilterInfo(u32 layer, u32 systemGroup, u32 subsystemID = 0, u32 noCollideID = 0)
{
    VD_ASSERT_TEXT(layer <= LAYER_MASK_SHIFTED, "layer <= LAYER_MASK_SHIFTED");
    VD_ASSERT_TEXT(systemGroup <= SYSTEM_GROUP_MASK_SHIFTED, "systemGroup <= SYSTEM_GROUP_MASK_SHIFTED");
    VD_ASSERT_TEXT(subsystemID <= SUBSYSTEM_ID_MASK_SHIFTED, "subsystemID <= SUBSYSTEM_ID_MASK_SHIFTED");
    VD_ASSERT_TEXT(noCollideID <= NOCOLLIDE_ID_MASK_SHIFTED, "noCollideID <= NOCOLLIDE_ID_MASK_SHIFTED");
    return (layer & LAYER_MASK_SHIFTED) | ((systemGroup & SYSTEM_GROUP_MASK_SHIFTED) << 16) |
           ((subsystemID & SUBSYSTEM_ID_MASK_SHIFTED) << 5) | ((noCollideID & NOCOLLIDE_ID_MASK_SHIFTED) << 10);
}

inline u32 SetFilterInfoLayer(u32 newLayer, u32 info)
{
    VD_ASSERT_TEXT(newLayer <= LAYER_MASK_SHIFTED, "newLayer <= LAYER_MASK_SHIFTED");
    return (newLayer & LAYER_MASK_SHIFTED) | (info & ~LAYER_MASK_SHIFTED);
}

inline u32 SetFilterInfoSubsystemID(u32 newSubsystemID, u32 info)
{
    VD_ASSERT_TEXT(newSubsystemID <= SUBSYSTEM_ID_MASK_SHIFTED, "newSubsystemID <= SUBSYSTEM_ID_MASK_SHIFTED");
    return (info & ~(SUBSYSTEM_ID_MASK_SHIFTED << 5)) | ((newSubsystemID & SUBSYSTEM_ID_MASK_SHIFTED) << 5);
}

inline u32 SetFilterInfoNoCollideID(u32 newNoCollideID, u32 info)
{
    VD_ASSERT_TEXT(newNoCollideID <= NOCOLLIDE_ID_MASK_SHIFTED, "newNoCollideID <= NOCOLLIDE_ID_MASK_SHIFTED");
    return (info & ~(NOCOLLIDE_ID_MASK_SHIFTED << 10)) | ((newNoCollideID & NOCOLLIDE_ID_MASK_SHIFTED) << 10);
}

inline u32 SetFilterInfoSystemGroup(u32 newSystemGroup, u32 info)
{
    VD_ASSERT_TEXT(newSystemGroup <= SYSTEM_GROUP_MASK_SHIFTED, "newSystemGroup <= SYSTEM_GROUP_MASK_SHIFTED");
    return ((newSystemGroup & SYSTEM_GROUP_MASK_SHIFTED) << 16) | (info & 0xFFFFu);
}

/// Keeps the subsystem id, the no-collide id and bit 15 of `info`.
inline u32 SetFilterInfoLayerAndSystemGroup(u32 layer, u32 newSystemGroup, u32 info)
{
    VD_ASSERT_TEXT(newSystemGroup <= SYSTEM_GROUP_MASK_SHIFTED, "newSystemGroup <= SYSTEM_GROUP_MASK_SHIFTED");
    return (layer & LAYER_MASK_SHIFTED) | ((newSystemGroup & SYSTEM_GROUP_MASK_SHIFTED) << 16) | (info & 0xFFE0u);
}

inline u32 GetFilterInfoLayer(u32 info)
{
    return info & LAYER_MASK_SHIFTED;
}
inline u32 GetFilterInfoSubsystemID(u32 info)
{
    return (info >> 5) & SUBSYSTEM_ID_MASK_SHIFTED;
}
inline u32 GetFilterInfoNoCollideID(u32 info)
{
    return (info >> 10) & NOCOLLIDE_ID_MASK_SHIFTED;
}
inline u32 GetFilterInfoSystemGroup(u32 info)
{
    return info >> 16;
}

struct SPhysicsKitWorld;
/// The body's filter word; asserts "body_id.isValid()" (0 for an invalid body).
u32 GetBodyCollisionFilterInfo(const SPhysicsKitWorld* world, u32 body_id);
/// Writes the body's filter word (nothing changes when it already has it); asserts "body_id.isValid()".
void SetBodyCollisionFilterInfo(u32 info, SPhysicsKitWorld* world, u32 body_id);
