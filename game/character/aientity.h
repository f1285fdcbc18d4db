// The character's handle into the AI world's entity records and the nav-mesh query the AI passes use
// to place characters on the navigation mesh.
#pragma once

#include <mutex>

#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// Flag word bit of an AI entity that stands on the navigation mesh.
constexpr u32 AI_ENTITY_FLAG_ON_NAV_MESH = 1u << 3;
/// Face reference of "no face".
constexpr i32 AI_NAV_MESH_NO_FACE = -1;

/// The AI world's record of one entity.
struct SAiEntityData
{
    u32 m_Flags = 0;
    CVector3f m_NavMeshPosition;
    i32 m_NavMeshFace = AI_NAV_MESH_NO_FACE;
};

/// A handle into the AI world: the record it names, or none once the AI world dropped it (stale).
class CAiCharacterEntity
{
public:
    /// Points the handle at a record (null makes it stale); the record is not owned.
    void Bind(SAiEntityData* data) { m_Data = data; }
    /// The record, or null for a stale handle. The caller holds AiWorldLock() while it uses it.
    SAiEntityData* GetEntityData() const { return m_Data; }

private:
    SAiEntityData* m_Data = nullptr;
};

/// The lock of the AI world's entity records.
std::mutex& AiWorldLock();

/// The navigation-mesh query of the AI system's pathfinder.
class INavMeshQuery
{
public:
    virtual ~INavMeshQuery() = default;
    /// The nearest mesh point to `position` within `horizontal_range` and `vertical_range`; false when
    /// there is none. `out_face` gets the face reference (AI_NAV_MESH_NO_FACE when none was found).
    virtual bool FindNearestPoint(const CVector3f& position, f32 horizontal_range, f32 vertical_range,
                                  CVector3f* out_point, i32* out_face) = 0;
};

/// The query of the running AI system, or null while there is none.
INavMeshQuery* AiGetNavMeshQuery();
/// Installs the query (null removes it); the AI system calls it when it starts and stops.
void AiSetNavMeshQuery(INavMeshQuery* query);
