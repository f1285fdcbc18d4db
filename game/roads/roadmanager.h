// CRoadManager: every registered road by type and by id, the range and closest-road queries, the road
// size types and presets, and the road mesh manager it owns.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/property/runtimecontainer.h"
#include "game/roads/road.h"
#include "libs/corelibs/base/assert.h"

class CRoadMeshManager;
class IRoadMeshHost;

struct SRoadSizeType
{
    f32 m_Width = 1.0f;
    f32 m_RunoffWidth = 0.0f;
    i32 m_NumLanes = 1;
    f32 m_TrafficInterval = 2.0f;
    std::vector<u8> m_MaterialId;
    std::vector<u8> m_TunnelMaterialId;
    i32 m_GameMaterialId = 0;
};

struct SRoadPreset
{
    std::string Name;
    i32 VisualType = 0;
    i32 RoadWidth = 0;
    f32 Layer2Min = 0.0f, Layer2Max = 0.0f, Layer3Min = 0.0f, Layer3Max = 0.0f, Layer4Min = 0.0f, Layer4Max = 0.0f;
    std::string JunctionInfo;
    std::string JunctionModel;
    std::string JunctionSkeleton;
};

struct SVisibleRoad
{
    std::shared_ptr<CRoad> m_Road;
    f32 m_DistanceSq = 0.0f;
};

/// A road graph as the road code reads it: the road id of every edge, in edge order, and, when the
/// graph carries its junctions, each edge's start and end node and each node's edges (a range of the
/// shared edge-index list). The graph itself lives with the road-graph code; every array may be null.
struct SRoadGraphEdges
{
    const SObjectID* m_EdgeRoadIds = nullptr;
    u32 m_Count = 0;
    /// Start and end node of every edge (m_Count entries each).
    const u32* m_EdgeStartNodes = nullptr;
    const u32* m_EdgeEndNodes = nullptr;
    /// First index into m_NodeEdgeIndices and number of edges of every node (m_NodeCount entries each).
    const u32* m_NodeEdgeFirst = nullptr;
    const u32* m_NodeEdgeCount = nullptr;
    u32 m_NodeCount = 0;
    const u32* m_NodeEdgeIndices = nullptr;
    u32 m_NodeEdgeIndexCount = 0;
};

/// Start and end node of an edge; false (after a report for an index past the edges) when the graph
/// has no such edge or no node data.
bool RoadGraphGetEdgeNodes(const SRoadGraphEdges& graph, u32 edge, u32& out_start, u32& out_end);
/// Calls f(edge index) for every edge of a node whose list lies inside the graph; a node or a list
/// outside it is reported and gives nothing.
template <class F>
void RoadGraphForEachNodeEdge(const SRoadGraphEdges& graph, u32 node, F&& f);

/// Closest-road query with a minimum road width: roads whose radius is below m_MinRoadRadius are
/// skipped, and the search box shrinks to each hit's distance.
struct SClosestRoadQuery
{
    /// Out: spline parameter of the closest point.
    f32 m_T = 0.0f;
    f32 m_Radius = 0.0f;
    f32 m_MinRoadRadius = 0.0f;
    /// Out: the closest point.
    CVector3f m_ClosestPoint;
};

/// What a road graph asks about the road behind one of its edges.
class IRoadInfoGetter
{
public:
    virtual ~IRoadInfoGetter() = default;
    virtual const CCardinalSpline* GetSpline(const SRoadGraphEdges* road_graph, u32 edge_id) = 0;
    virtual f32 GetRadius(const SRoadGraphEdges* road_graph, u32 edge_id) = 0;
    virtual f32 GetRunoffWidth(const SRoadGraphEdges* road_graph, u32 edge_id) = 0;
    virtual u32 GetNumLanes(const SRoadGraphEdges* road_graph, u32 edge_id) = 0;
    virtual f32 GetLaneWidth(const SRoadGraphEdges* road_graph, u32 edge_id) = 0;
};

class CRoadManager : public Base::IAppSystem, public Base::CSingle<CRoadManager>, public IRoadInfoGetter
{
public:
    struct SIdRoad
    {
        SObjectID m_Id;
        CRoad* m_Road = nullptr;
    };

    /// The mesh manager reaches the camera, terrain and renderer through `host` (not owned; may be null
    /// when no meshes are wanted).
    explicit CRoadManager(IRoadMeshHost* host = nullptr);
    ~CRoadManager() override;
    CRoadManager(const CRoadManager&) = delete;
    CRoadManager& operator=(const CRoadManager&) = delete;

    const char* GetName() const override { return "CRoadManager"; }
    /// The game system manager's set-up step: InitializeSystem.
    bool Init(const Base::SAppSystemStartup*) override { return InitializeSystem(); }
    /// Loads "settings/road_logic.bin" and "settings/road_presets.bin" and initialises the mesh manager;
    /// returns the mesh manager's result.
    bool InitializeSystem();
    /// Reports roads still registered ("Road leak") and shuts the mesh manager down.
    void Shutdown() override;

    /// Registers a road under its type and, when its id has a name part, under its id.
    void AddRoad(const std::shared_ptr<CRoad>& road);
    /// Unregisters a road; a pointer held only by the caller was never registered and is ignored.
    void RemoveRoad(const std::shared_ptr<CRoad>& road);
    void RequestMeshRegather();

    // The load queue the Frontend and Load states drive. Roads arrive with their locations, so nothing
    // is queued yet: the queue is always empty.
    /// Starts loading the queued road data.
    void StartLoading() {}
    /// Advances the queued loads.
    void UpdateLoadQueue() {}
    bool IsLoadQueueEmpty() const { return true; }

    const std::vector<std::shared_ptr<CRoad>>& GetRoads(i32 type) const;
    /// Null when no registered road has that id (roads without a name part are never found).
    CRoad* FindRoadById(SObjectID id) const;
    const std::vector<SIdRoad>& GetIdRoadMap() const { return m_IdRoadMap; }
    /// Active roads whose closest point lies within `radius`, in type order then registration order.
    void GetVisibleRoads(std::vector<SVisibleRoad>& out, const CVector3f& position, f32 radius) const;
    /// The road of a type whose closest point is nearest within `radius` (ties: the later road); an
    /// empty pointer when none qualifies.
    const std::shared_ptr<CRoad>& GetClosestRoad(i32 type, const CVector3f& position, f32 radius,
                                                 f32& out_distance_sq) const;
    /// The same, also giving the closest point and its spline parameter (unchanged when none qualifies).
    const std::shared_ptr<CRoad>& GetClosestRoad(i32 type, const CVector3f& position, f32 radius,
                                                 f32& out_distance_sq, CVector3f& out_point, f32& out_t) const;
    /// The closest road at least the query's minimum radius wide; the query's outputs are set on a hit.
    const std::shared_ptr<CRoad>& GetClosestRoad(i32 type, const CVector3f& position, SClosestRoadQuery& query) const;
    /// Weak references to roads of a type within `radius` that are not wholly inside `inner_distance`,
    /// stored from `start_index` up to `capacity`; returns the new count.
    u32 GetRoadsInRange(i32 type, const CVector3f& position, f32 inner_distance, f32 radius,
                        std::weak_ptr<CRoad>* out, u32 start_index, u32 capacity) const;

    /// Roads of a type with a curve end within 7 m (x, z) of the position; `at_end` is false for the start.
    u32 GetRoadsEndingNear(i32 type, std::vector<std::shared_ptr<CRoad>>& out, std::vector<bool>& at_end,
                           const f32 position[3]) const;
    /// Ids of roads (of every type, or of one) whose box overlaps `box`.
    void GetRoadIdsInBox(std::list<SObjectID>& out, const CAabb& box) const;
    void GetRoadIdsInBox(i32 type, std::list<SObjectID>& out, const CAabb& box) const;
    /// Road-graph edge indices of the roads of a type that have one and whose box overlaps.
    void GetRoadGraphEdgesInBox(i32 type, std::vector<i16>& out, const CAabb& box) const;
    /// Removes every road of the road's type whose control points equal the road's.
    void RemoveRoadsWithSameSpline(const std::shared_ptr<CRoad>& road);
    /// "normal", "water_road", "railway", "spline", "railway_spline", "pedestrian_road", or "".
    static const char* GetRoadTypeName(i32 type);
    /// Appends a deep copy of every road.
    void CopyAllRoads(std::vector<std::shared_ptr<CRoad>>& out) const;
    /// Stores a set under a new key (count 1) or counts one more user of an existing key.
    void AddRoadSet(u32 key, const std::vector<std::shared_ptr<CRoad>>& roads);
    /// Appends deep copies of a set's roads; false when the key is absent.
    bool CopyRoadSet(u32 key, std::vector<std::shared_ptr<CRoad>>& out) const;
    /// Index of the first edge whose road id is `id`; 0xFFFFFFFF when none.
    static u32 FindEdgeByRoadId(const SRoadGraphEdges* road_graph, SObjectID id);

    // IRoadInfoGetter: null or 0 when the edge or its road is unknown.
    const CCardinalSpline* GetSpline(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    f32 GetRadius(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    f32 GetRunoffWidth(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    u32 GetNumLanes(const SRoadGraphEdges* road_graph, u32 edge_id) override;
    f32 GetLaneWidth(const SRoadGraphEdges* road_graph, u32 edge_id) override;

    /// Reads the road size types from a loaded container (`file_name` names it in errors); false and
    /// nothing loaded on a bad version or format.
    bool LoadRoadSizeTypes(const SRuntimeContainerInstance* root, const char* file_name);
    bool LoadRoadPresets(const SRuntimeContainerInstance* root, const char* file_name);
    const std::vector<SRoadSizeType>& GetRoadSizeTypes() const { return m_RoadSizeTypes; }
    const std::vector<SRoadPreset>& GetRoadPresets() const { return m_RoadPresets; }

    CRoadMeshManager& GetMeshManager() { return *m_MeshManager; }

    /// Once per rendered frame: the mesh manager's update and submission, then the sidewalk widths of the
    /// pedestrian roads in view while "Dev|Character|AI|Show Sidewalk Widths" is on.
    void UpdateRender();
    /// Draws the sidewalk widths of the visible pedestrian roads through the debug renderer.
    void DrawSidewalkWidths() const;

    /// The debug-menu switch "Dev|Character|AI|Show Sidewalk Widths" (process-wide, off by default).
    static inline bool s_ShowSidewalkWidths = false;

private:
    struct SClosestSearch
    {
        f32 m_Radius = 0.0f;
        f32 m_MinRoadRadius = 0.0f;
        bool m_ShrinkBox = false;
        f32 m_DistanceSq = 0.0f;
        f32 m_T = 0.0f;
        CVector3f m_Point;
    };
    const std::shared_ptr<CRoad>& FindClosestRoad(i32 type, const CVector3f& position, SClosestSearch& search) const;
    bool IsTypeValid(i32 type) const;
    const CRoad* FindEdgeRoad(const SRoadGraphEdges* road_graph, u32 edge_id) const;

    struct SRoadSet
    {
        i32 m_RefCount = 0;
        std::vector<std::shared_ptr<CRoad>> m_Roads;
    };
    std::map<u32, SRoadSet> m_RoadSets;

    std::vector<std::shared_ptr<CRoad>> m_Roads[CRoad::NOF_ROAD_TYPES];
    std::unique_ptr<CRoadMeshManager> m_MeshManager;
    std::vector<SIdRoad> m_IdRoadMap;
    std::vector<SRoadSizeType> m_RoadSizeTypes;
    std::vector<SRoadPreset> m_RoadPresets;
    std::unique_ptr<class CEdgesToSplines> m_EdgesToSplines;
    IRoadMeshHost* m_Host;
};

template <class F>
void RoadGraphForEachNodeEdge(const SRoadGraphEdges& graph, u32 node, F&& f)
{
    const bool known = graph.m_NodeEdgeFirst && graph.m_NodeEdgeCount && node < graph.m_NodeCount;
    VD_ASSERT(known && "i<m_Count");
    if (!known || !graph.m_NodeEdgeIndices)
        return;
    const u64 first = graph.m_NodeEdgeFirst[node];
    const u64 end = first + graph.m_NodeEdgeCount[node];
    VD_ASSERT(end <= graph.m_NodeEdgeIndexCount && "i<m_Count");
    if (end > graph.m_NodeEdgeIndexCount)
        return;
    for (u64 i = first; i < end; ++i)
        f(graph.m_NodeEdgeIndices[i]);
}
