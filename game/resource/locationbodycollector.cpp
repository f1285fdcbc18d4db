// The location body collector and the body removal of a location's unload.
#include "game/resource/locationbodycollector.h"

#include "libs/profile/profiler.h"

CLocationBodyCollector::CLocationBodyCollector(const SPhysicsKitWorld* world, u64 location, u32 capacity)
    : m_World(world), m_Location(location)
{
    m_Bodies.reserve(capacity);
}

void CLocationBodyCollector::AddHit(u32 body_id)
{
    u64 value = 0;
    if (PhysicsKitBodyGetProperty(m_World, body_id, BODY_PROPERTY_LOCATION, &value) && value == m_Location)
        m_Bodies.push_back(body_id);
}

u32 LocationRemoveBodies(SPhysicsKitWorld* world, u64 location, const CAabb& box)
{
    if (!world)
        return 0;
    VD_PROFILE_SCOPE("LocationUnload_RemoveBodies");
    CLocationBodyCollector collector(world, location);
    {
        VD_PROFILE_SCOPE("LocationUnload_AABBQuery");
        LocationQueryAabb(world, box, [&collector](u32 id) { collector.AddHit(id); });
    }
    for (u32 id : collector.GetBodies())
        PhysicsKitBodyDestroy(world, id);
    return collector.GetNumHits();
}
