// Null physics body table and the location body collector.
#include "game/resource/locationbodycollector.h"

u32 CNullPhysicsBodyTable::CreateBody(const CAabb& box)
{
    const u32 id = m_NextId++;
    m_Bodies[id].m_Box = box;
    return id;
}

bool CNullPhysicsBodyTable::DestroyBody(u32 id)
{
    return m_Bodies.erase(id) != 0;
}

void CNullPhysicsBodyTable::SetBodyProperty(u32 id, u32 key, u64 value)
{
    auto it = m_Bodies.find(id);
    if (it != m_Bodies.end())
        it->second.m_Properties[key] = value;
}

bool CNullPhysicsBodyTable::GetBodyProperty(u32 id, u32 key, u64* value) const
{
    auto it = m_Bodies.find(id);
    if (it == m_Bodies.end())
        return false;
    auto property = it->second.m_Properties.find(key);
    if (property == it->second.m_Properties.end())
        return false;
    *value = property->second;
    return true;
}

CLocationBodyCollector::CLocationBodyCollector(const CNullPhysicsBodyTable* world, u64 location, u32 capacity)
    : m_World(world), m_Location(location)
{
    m_Bodies.reserve(capacity);
}

void CLocationBodyCollector::AddHit(u32 body_id)
{
    u64 value = 0;
    if (m_World->GetBodyProperty(body_id, BODY_PROPERTY_LOCATION, &value) && value == m_Location)
        m_Bodies.push_back(body_id);
}

u32 LocationRemoveBodies(CNullPhysicsBodyTable* world, u64 location, const CAabb& box)
{
    if (!world)
        return 0;
    CLocationBodyCollector collector(world, location);
    world->QueryAabb(box, [&collector](u32 id) { collector.AddHit(id); });
    for (u32 id : collector.GetBodies())
        world->DestroyBody(id);
    return collector.GetNumHits();
}
