// The null physics body table (bodies with a box and 64-bit properties, until physics exists) and
// the location body collector that finds the bodies a location created, to remove them on unload.
#pragma once

#include <map>
#include <vector>

#include "engine/math/box.h"
#include "libs/corelibs/base/types.h"

/// The body property key under which a body stores the pointer of the location that created it.
constexpr u32 BODY_PROPERTY_LOCATION = 16;

/// A table of bodies: ids, boxes and 64-bit properties; answers box queries.
class CNullPhysicsBodyTable
{
public:
    /// Adds a body with its box; returns its id.
    u32 CreateBody(const CAabb& box);
    /// Removes a body; false when the id is unknown.
    bool DestroyBody(u32 id);
    void SetBodyProperty(u32 id, u32 key, u64 value);
    /// True when the body has the property; `value` receives it.
    bool GetBodyProperty(u32 id, u32 key, u64* value) const;
    /// Calls `hit` for every body whose box overlaps [minimum, maximum].
    template <typename F>
    void QueryAabb(const CAabb& box, F&& hit) const
    {
        for (const auto& [id, body] : m_Bodies)
            if (body.m_Box.m_Min.x <= box.m_Max.x && box.m_Min.x <= body.m_Box.m_Max.x &&
                body.m_Box.m_Min.y <= box.m_Max.y && box.m_Min.y <= body.m_Box.m_Max.y &&
                body.m_Box.m_Min.z <= box.m_Max.z && box.m_Min.z <= body.m_Box.m_Max.z)
                hit(id);
    }
    u32 GetBodyCount() const { return u32(m_Bodies.size()); }

private:
    struct SBody
    {
        CAabb m_Box;
        std::map<u32, u64> m_Properties;
    };
    std::map<u32, SBody> m_Bodies;
    u32 m_NextId = 1;
};

/// Collects the ids of bodies in a box query whose location property matches one location.
class CLocationBodyCollector
{
public:
    CLocationBodyCollector(const CNullPhysicsBodyTable* world, u64 location, u32 capacity = 1000);

    /// A box-query hit: kept when the body's property 16 equals the location.
    void AddHit(u32 body_id);
    bool HasHit() const { return !m_Bodies.empty(); }
    u32 GetNumHits() const { return u32(m_Bodies.size()); }
    const std::vector<u32>& GetBodies() const { return m_Bodies; }

private:
    const CNullPhysicsBodyTable* m_World;
    u64 m_Location;
    std::vector<u32> m_Bodies;
};

/// Queries the box and destroys every body of the location in it; returns how many went.
u32 LocationRemoveBodies(CNullPhysicsBodyTable* world, u64 location, const CAabb& box);
