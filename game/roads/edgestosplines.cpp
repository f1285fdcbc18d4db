// CEdgesToSplines: forwards the road-information questions of road-graph walkers.
#include "game/roads/edgestosplines.h"

#include "libs/corelibs/base/assert.h"

const CCardinalSpline* CEdgesToSplines::GetSpline(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    VD_ASSERT(m_CardinalSplineFinder);
    return m_CardinalSplineFinder ? m_CardinalSplineFinder->GetSpline(road_graph, edge_id) : nullptr;
}

f32 CEdgesToSplines::GetRadius(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    VD_ASSERT(m_CardinalSplineFinder);
    return m_CardinalSplineFinder ? m_CardinalSplineFinder->GetRadius(road_graph, edge_id) : 0.0f;
}

f32 CEdgesToSplines::GetRunoffWidth(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    VD_ASSERT(m_CardinalSplineFinder);
    return m_CardinalSplineFinder ? m_CardinalSplineFinder->GetRunoffWidth(road_graph, edge_id) : 0.0f;
}

u32 CEdgesToSplines::GetNumLanes(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    VD_ASSERT(m_CardinalSplineFinder);
    return m_CardinalSplineFinder ? m_CardinalSplineFinder->GetNumLanes(road_graph, edge_id) : 0;
}

f32 CEdgesToSplines::GetLaneWidth(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    VD_ASSERT(m_CardinalSplineFinder);
    return m_CardinalSplineFinder ? m_CardinalSplineFinder->GetLaneWidth(road_graph, edge_id) : 0.0f;
}
