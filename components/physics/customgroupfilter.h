// The world's collision filter: decides from two collision filter words whether two bodies (or a query and
// a body) may touch, holds the 32-layer table and the system-group counter, and filters the broad phase's
// pair batches.
#pragma once

#include "components/physics/havokcollisionfilter.h"
#include "libs/corelibs/base/types.h"

struct SPhysicsKitWorld;

/// Kit message ids of the filter's own checks.
enum ECollisionFilterMessageId : u32
{
    E_COLLISION_FILTER_MESSAGE_LAYER_RANGE = 0x2A1F0001u,
    E_COLLISION_FILTER_MESSAGE_LAYER_ZERO = 0x2A1F0002u,
    E_COLLISION_FILTER_MESSAGE_NO_BITS = 0x2A1F0003u,
    E_COLLISION_FILTER_MESSAGE_INVALID_BODY = 0x2A1F0004u,
};

/// One broad-phase pair of body ids.
struct SPfxBodyIdPair
{
    u32 m_BodyA;
    u32 m_BodyB;
};

class CCustomGroupCollisionFilter
{
public:
    /// The kit's filter-type value of this filter.
    static constexpr u32 FILTER_TYPE = 2;

    /// Every layer collides with every layer; system-group counter 0.
    CCustomGroupCollisionFilter();

    /// Different groups or group 0: the layer table. One non-zero group: only when a subsystem id is set,
    /// neither side's subsystem id is the other's no-collide id, and the layers are equal.
    bool IsCollisionEnabled(u32 a, u32 b) const
    {
        // Both answers are computed and one is selected without a branch: the broad phase's pairs come
        // in no predictable order.
        const bool table = ((m_CollisionLut[a & 31] >> (b & 31)) & 1u) != 0;
        const u32 group_a = a >> 16;
        const bool same_group = (group_a == (b >> 16)) & (group_a != 0);
        const u32 sub_a = (a >> 5) & 31;
        const u32 sub_b = (b >> 5) & 31;
        const bool within = ((sub_a | sub_b) != 0) & (sub_a != ((b >> 10) & 31)) & (sub_b != ((a >> 10) & 31)) &
                            ((a & 31) == (b & 31));
        return (same_group & within) | (!same_group & table);
    }

    /// Sets both bits of the pair; a layer above 31 is reported and nothing changes.
    void EnableLayerCollision(u32 layerA, u32 layerB);
    /// Clears both bits of the pair; layer 0 is reported and the change still applied.
    void DisableLayerCollision(u32 layerA, u32 layerB);
    void EnableLayerCollisionBits(u32 layerBitsA, u32 layerBitsB);
    void DisableLayerCollisionBits(u32 layerBitsA, u32 layerBitsB);
    /// The mask of layers that layer `layer` collides with (0 for a layer above 31).
    u32 GetLayerMask(u32 layer) const { return layer < COLLISION_LUT_SIZE ? m_CollisionLut[layer] : 0; }

    /// Keeps the collidable pairs at the front, in order, and answers how many. A pair naming an invalid,
    /// out-of-range or dead body is reported and dropped.
    u32 FilterBodyPairs(const SPhysicsKitWorld* world, SPfxBodyIdPair* pairs, u32 count) const;
    /// The query-against-body test: the query's word first.
    bool IsQueryCollisionEnabled(u32 query_info, u32 body_info) const { return IsCollisionEnabled(query_info, body_info); }
    /// The body-id pair test and the remaining three-argument test of the kit's interface: always yes.
    bool IsBodyIdPairCollisionEnabled(u32, u32) const { return true; }

    /// Brings the table to the game's defaults: layers 1-29 cut off from all but layer 0, then the 140
    /// pairs of the default table.
    void BuildDefaultLayerTable();
    /// Installs the filter as the kit world's pair filter.
    void InstallIn(SPhysicsKitWorld* world) const;

    /// The next system group after the counter (wraps from 65535 to 1).
    u32 NextSystemGroup();

    /// Writes the layer table as text (30 by 30 answers); false when the file cannot be opened.
    bool DumpCollisionLayers(const char* path) const;

private:
    u32 m_FilterType = FILTER_TYPE;
    u16 m_NextSystemGroup = 0;
    u32 m_CollisionLut[COLLISION_LUT_SIZE];
};

/// The partner mask of each layer in the default table.
extern const u32 g_DefaultLayerPartners[COLLISION_LUT_SIZE];
