// CEdgesToSplines: the process-wide road-information adapter that road-graph walkers use; it forwards
// every question about an edge's road to the road-information getter it was created with.
#pragma once

#include "components/appsystem/appsystem.h"
#include "game/roads/roadmanager.h"

class CEdgesToSplines : public Base::CSingle<CEdgesToSplines>, public IRoadInfoGetter
{
public:
    /// `finder` answers the questions (not owned; null leaves every answer null or 0 after a report).
    explicit CEdgesToSplines(IRoadInfoGetter* finder) : m_CardinalSplineFinder(finder) {}

    const CCardinalSpline* GetSpline(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    f32 GetRadius(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    f32 GetRunoffWidth(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    u32 GetNumLanes(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    f32 GetLaneWidth(const SRoadGraphEdges* road_graph, u32 edge_id) override;

    IRoadInfoGetter* GetFinder() const { return m_CardinalSplineFinder; }

private:
    IRoadInfoGetter* m_CardinalSplineFinder;
};
