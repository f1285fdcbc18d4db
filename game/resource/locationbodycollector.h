// The location body collector: finds the physics bodies a location created (their location property
// holds the location), to remove them from the world when the location unloads.
#pragma once

#include <vector>

#include "engine/math/box.h"
#include "libs/corelibs/base/types.h"
#include "platform/physicskit/physicskit.h"

/// The body property key under which a body stores the pointer of the location that created it.
constexpr u32 BODY_PROPERTY_LOCATION = 16;

/// Collects the ids of bodies in a box query whose location property matches one location.
class CLocationBodyCollector
{
public:
    CLocationBodyCollector(const SPhysicsKitWorld* world, u64 location, u32 capacity = 1000);

    /// A box-query hit: kept when the body's property 16 equals the location.
    void AddHit(u32 body_id);
    bool HasHit() const { return !m_Bodies.empty(); }
    u32 GetNumHits() const { return u32(m_Bodies.size()); }
    const std::vector<u32>& GetBodies() const { return m_Bodies; }

private:
    const SPhysicsKitWorld* m_World;
    u64 m_Location;
    std::vector<u32> m_Bodies;
};

/// Calls `hit` with every body of the world (the fixed body aside) whose box overlaps `box`.
template <typename F>
void LocationQueryAabb(const SPhysicsKitWorld* world, const CAabb& box, F&& hit)
{
    const u32 capacity = PhysicsKitWorldGetBodyCapacity(world);
    for (u32 body = 1; body < capacity; ++body)
    {
        SPhysicsKitAabb aabb;
        if (!PhysicsKitBodyIsValid(world, body) || PhysicsKitBodyGetAabb(world, body, &aabb) != E_PHYSICSKIT_RESULT_OK)
            continue;
        if (aabb.m_Min.x <= box.m_Max.x && box.m_Min.x <= aabb.m_Max.x && aabb.m_Min.y <= box.m_Max.y &&
            box.m_Min.y <= aabb.m_Max.y && aabb.m_Min.z <= box.m_Max.z && box.m_Min.z <= aabb.m_Max.z)
            hit(body);
    }
}

/// Queries the box and destroys every body of the location in it, one id per call; returns how many
/// went. The caller holds the world's write mark. A null world does nothing.
u32 LocationRemoveBodies(SPhysicsKitWorld* world, u64 location, const CAabb& box);
