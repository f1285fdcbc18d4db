// The world's collision filter: the layer table and its default contents, the pair-batch filter, the
// layer dump and the word helpers that read and write bodies.
#include "components/physics/customgroupfilter.h"

#include <cstdio>
#include <initializer_list>

#include "platform/physicskit/physicskit.h"

namespace
{
constexpr u32 Bits(std::initializer_list<u32> layers)
{
    u32 mask = 0;
    for (u32 layer : layers)
        mask |= 1u << layer;
    return mask;
}

void Report(u32 id, const char* text)
{
    PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ASSERT, id, text, __FILE__, __LINE__);
}

const char* const s_LayerNames[30] = {
    "FULL_COLLISION", "NO_COLLISION", "STATIC", "TERRAIN", "DYNAMIC", "DESTRUCTION", "CHARACTER_COLLISION",
    "CHARACTER_GHOST_MODE", "CHARACTER_RAGDOLL", "CHARACTER_RAGDOLL_KEYFRAMED", "CHARACTER_ATTACHED_DYNAMIC_RB",
    "CHARACTER_RAGDOLL_PROXIES", "PARTICLE", "EXPLOSIVE", "PROJECTILE", "WEAPONS", "VEHICLE_COLLISION_WHEEL",
    "VEHICLE_COLLISION_DYNAMIC_ONLY", "VEHICLE_COLLISION", "VEHICLE_RAYCAST", "RAYCAST_DEFAULT",
    "RAYCAST_EVERYTHING_PHYSICAL", "RAYCAST_WHEELS", "SHAPEQUERY_DEFAULT", "SHAPEQUERY_TRIGGER",
    "SHAPEQUERY_EXPLOSION", "SHAPEQUERY_VEHICLES", "STATIC_AND_DESTRUCTION", "ALL_DYNAMIC_OBJECTS",
    "LISTENER_EFFECTS"};
} // namespace

const u32 g_DefaultLayerPartners[COLLISION_LUT_SIZE] = {
    0xFFFFFFFFu,
    Bits({0}),
    Bits({0, 4, 5, 6, 8, 10, 12, 13, 14, 15, 16, 18, 20, 21, 22, 23, 25, 27, 29}),
    Bits({0, 4, 5, 6, 8, 10, 12, 13, 14, 15, 18, 20, 21, 22, 23, 27, 29}),
    Bits({0, 2, 3, 4, 5, 6, 8, 10, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 28, 29}),
    Bits({0, 2, 3, 4, 5, 6, 8, 10, 13, 14, 15, 18, 20, 21, 22, 23, 25, 27, 28, 29}),
    Bits({0, 2, 3, 4, 5, 6, 10, 13, 14, 16, 17, 18, 21, 23, 24, 25, 28}),
    Bits({0, 21, 24}),
    Bits({0, 2, 3, 4, 5, 8, 13, 14, 16, 17, 18, 20, 21, 23, 25, 28}),
    Bits({0, 20, 21, 23, 28}),
    Bits({0, 2, 3, 4, 5, 6, 14, 16, 17, 18, 23, 25, 28}),
    Bits({0, 20, 21}),
    Bits({0, 2, 3}),
    Bits({0, 2, 3, 4, 5, 6, 8, 16, 17, 18, 25, 28}),
    Bits({0, 2, 3, 4, 5, 6, 8, 10, 16, 17, 18, 28}),
    Bits({0, 2, 3, 4, 5, 23, 24, 25, 28}),
    Bits({0, 2, 4, 6, 8, 10, 13, 14, 17, 18, 24, 26}),
    Bits({0, 4, 6, 8, 10, 13, 14, 16, 17, 18, 23, 24, 25, 26, 28}),
    Bits({0, 2, 3, 4, 5, 6, 8, 10, 13, 14, 16, 17, 18, 23, 24, 25, 26, 28}),
    Bits({0, 20, 21, 22}),
    Bits({0, 2, 3, 4, 5, 8, 9, 11, 19}),
    Bits({0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 19}),
    Bits({0, 2, 3, 4, 5, 19}),
    Bits({0, 2, 3, 4, 5, 6, 8, 9, 10, 15, 17, 18}),
    Bits({0, 4, 6, 7, 15, 16, 17, 18}),
    Bits({0, 2, 4, 5, 6, 8, 10, 13, 15, 17, 18}),
    Bits({0, 16, 17, 18}),
    Bits({0, 2, 3, 5}),
    Bits({0, 4, 5, 6, 8, 9, 10, 13, 14, 15, 17, 18}),
    Bits({0, 2, 3, 4, 5}),
    Bits({0, 30, 31}),
    Bits({0, 30, 31}),
};

const char* GetCollisionLayerName(u32 layer)
{
    return layer < 30 ? s_LayerNames[layer] : "Unknown";
}

CCustomGroupCollisionFilter::CCustomGroupCollisionFilter()
{
    for (u32& mask : m_CollisionLut)
        mask = 0xFFFFFFFFu;
    (void)m_FilterType;
}

void CCustomGroupCollisionFilter::EnableLayerCollision(u32 layerA, u32 layerB)
{
    if (layerA >= COLLISION_LUT_SIZE)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_RANGE, "0 <= layerA && layerA < COLLISION_LUT_SIZE");
    if (layerB >= COLLISION_LUT_SIZE)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_RANGE, "0 <= layerB && layerB < COLLISION_LUT_SIZE");
    if (layerA >= COLLISION_LUT_SIZE || layerB >= COLLISION_LUT_SIZE)
        return;
    m_CollisionLut[layerA] |= 1u << layerB;
    m_CollisionLut[layerB] |= 1u << layerA;
}

void CCustomGroupCollisionFilter::DisableLayerCollision(u32 layerA, u32 layerB)
{
    if (layerA >= COLLISION_LUT_SIZE)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_RANGE, "0 <= layerA && layerA < COLLISION_LUT_SIZE");
    if (layerB >= COLLISION_LUT_SIZE)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_RANGE, "0 <= layerB && layerB < COLLISION_LUT_SIZE");
    if (layerA == 0)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO, "You are not allowed to disable collision of layer 0");
    if (layerB == 0)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO, "You are not allowed to disable collision of layer 0");
    if (layerA >= COLLISION_LUT_SIZE || layerB >= COLLISION_LUT_SIZE)
        return;
    m_CollisionLut[layerA] &= ~(1u << layerB);
    m_CollisionLut[layerB] &= ~(1u << layerA);
}

void CCustomGroupCollisionFilter::EnableLayerCollisionBits(u32 layerBitsA, u32 layerBitsB)
{
    if (layerBitsA == 0 && layerBitsB == 0)
        Report(E_COLLISION_FILTER_MESSAGE_NO_BITS, "layer bits not set");
    for (u32 i = 0; i < COLLISION_LUT_SIZE; ++i)
    {
        if (layerBitsA & (1u << i))
            m_CollisionLut[i] |= layerBitsB;
        if (layerBitsB & (1u << i))
            m_CollisionLut[i] |= layerBitsA;
    }
}

void CCustomGroupCollisionFilter::DisableLayerCollisionBits(u32 layerBitsA, u32 layerBitsB)
{
    if (layerBitsA == 0 && layerBitsB == 0)
        Report(E_COLLISION_FILTER_MESSAGE_NO_BITS, "layer bits not set");
    if (layerBitsA & 1u)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO, "You are not allowed to disable collision of layer 0");
    if (layerBitsB & 1u)
        Report(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO, "You are not allowed to disable collision of layer 0");
    for (u32 i = 0; i < COLLISION_LUT_SIZE; ++i)
    {
        if (layerBitsA & (1u << i))
            m_CollisionLut[i] &= ~layerBitsB;
        if (layerBitsB & (1u << i))
            m_CollisionLut[i] &= ~layerBitsA;
    }
}

u32 CCustomGroupCollisionFilter::FilterBodyPairs(const SPhysicsKitWorld* world, SPfxBodyIdPair* pairs, u32 count) const
{
    SPhysicsKitBodyTable table;
    PhysicsKitWorldGetBodyTable(world, &table);
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const SPfxBodyIdPair pair = pairs[i];
        if (pair.m_BodyA >= table.m_Capacity || pair.m_BodyB >= table.m_Capacity ||
            (table.m_Valid[pair.m_BodyA] & table.m_Valid[pair.m_BodyB]) == 0) [[unlikely]]
        {
            const bool a_ok = pair.m_BodyA < table.m_Capacity && table.m_Valid[pair.m_BodyA];
            const u32 bad = a_ok ? pair.m_BodyB : pair.m_BodyA;
            Report(E_COLLISION_FILTER_MESSAGE_INVALID_BODY, bad == PHYSICSKIT_INVALID_ID ? "m_value != (TYPE)INVALID_VALUE"
                                                            : bad >= table.m_Capacity   ? "i >= 0 && i < m_size"
                                                                                        : "body.isValid()");
            continue;
        }
        // Written always, kept by the count: no branch on the answer.
        pairs[kept] = pair;
        kept += IsCollisionEnabled(table.m_FilterInfos[pair.m_BodyA], table.m_FilterInfos[pair.m_BodyB]) ? 1u : 0u;
    }
    return kept;
}

void CCustomGroupCollisionFilter::BuildDefaultLayerTable()
{
    for (u32 layer = 1; layer <= 29; ++layer)
        DisableLayerCollisionBits(1u << layer, 0xFFFFFFFEu);
    VD_ASSERT_TEXT(!IsCollisionEnabled(EPFX_LAYER_NO_COLLISION, EPFX_LAYER_NO_COLLISION),
                   "!IsCollisionEnabled(EPFX_LAYER_NO_COLLISION, EPFX_LAYER_NO_COLLISION)");
    for (u32 a = 1; a < COLLISION_LUT_SIZE; ++a)
        for (u32 b = a; b < COLLISION_LUT_SIZE; ++b)
            if ((g_DefaultLayerPartners[a] >> b) & 1u)
                EnableLayerCollision(a, b);
}

namespace
{
bool FilterThunk(void* user, uint32_t a, uint32_t b)
{
    return static_cast<const CCustomGroupCollisionFilter*>(user)->IsCollisionEnabled(a, b);
}
} // namespace

void CCustomGroupCollisionFilter::InstallIn(SPhysicsKitWorld* world) const
{
    SPhysicsKitCollisionFilter filter;
    filter.m_IsCollisionEnabled = &FilterThunk;
    filter.m_User = const_cast<CCustomGroupCollisionFilter*>(this);
    PhysicsKitWorldSetCollisionFilter(world, &filter);
}

u32 CCustomGroupCollisionFilter::NextSystemGroup()
{
    ++m_NextSystemGroup;
    if (m_NextSystemGroup == 0)
        m_NextSystemGroup = 1;
    return m_NextSystemGroup;
}

bool CCustomGroupCollisionFilter::DumpCollisionLayers(const char* path) const
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "Name,");
    for (u32 layer = 0; layer < 30; ++layer)
        std::fprintf(file, "%s (%d),", GetCollisionLayerName(layer), int(layer));
    std::fprintf(file, "\n");
    for (u32 row = 0; row < 30; ++row)
    {
        std::fprintf(file, "%s (%d),", GetCollisionLayerName(row), int(row));
        for (u32 column = 0; column < 30; ++column)
            std::fprintf(file, "%s,", IsCollisionEnabled(row, column) ? "Yes" : "No");
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0;
}

u32 GetBodyCollisionFilterInfo(const SPhysicsKitWorld* world, u32 body_id)
{
    VD_ASSERT_TEXT(body_id != PHYSICSKIT_INVALID_ID, "body_id.isValid()");
    return PhysicsKitBodyGetCollisionFilterInfo(world, body_id);
}

void SetBodyCollisionFilterInfo(u32 info, SPhysicsKitWorld* world, u32 body_id)
{
    VD_ASSERT_TEXT(body_id != PHYSICSKIT_INVALID_ID, "body_id.isValid()");
    PhysicsKitBodySetCollisionFilterInfo(world, body_id, info);
}
