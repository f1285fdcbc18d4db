// The location body collector: finds the physics bodies a location created (their location property
// holds the location), to remove them from the world when the location unloads.
#pragma once

#include <vector>

#include "engine/math/box.h"
#include "libs/corelibs/base/types.h"
#include "components/physics/physicssystem.h"

/// The body property key under which a body stores the pointer of the location that created it.
constexpr u32 BODY_PROPERTY_LOCATION = PHYSICS_BODY_PROPERTY_LOCATION;

/// Collects the ids of bodies in a box query whose location property matches one location.
class CLocationBodyCollector
{
public:
    CLocationBodyCollector(const CPhysicsBodyTable* world, u64 location, u32 capacity = 1000);

    /// A box-query hit: kept when the body's property 16 equals the location.
    void AddHit(u32 body_id);
    bool HasHit() const { return !m_Bodies.empty(); }
    u32 GetNumHits() const { return u32(m_Bodies.size()); }
    const std::vector<u32>& GetBodies() const { return m_Bodies; }

private:
    const CPhysicsBodyTable* m_World;
    u64 m_Location;
    std::vector<u32> m_Bodies;
};

/// Queries the box and destroys every body of the location in it, one id per call; returns how many
/// went. The caller holds the world's write mark. A null table does nothing.
u32 LocationRemoveBodies(CPhysicsBodyTable* world, u64 location, const CAabb& box);
