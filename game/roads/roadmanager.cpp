// CRoadManager: registration, id lookups, range queries and the road settings files.
#include "game/roads/roadmanager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "game/roads/edgestosplines.h"
#include "game/roads/roadmeshmanager.h"
#include "game/roads/settingsread.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/profile/profiler.h"

using namespace NRoadSettings;

namespace
{
constexpr const char* ROAD_LOGIC_FILE = "settings/road_logic.bin";
constexpr const char* ROAD_PRESETS_FILE = "settings/road_presets.bin";
constexpr i32 ROAD_LOGIC_VERSION = 1;
constexpr f32 CLOSEST_POINT_TOLERANCE = 0.1f;
constexpr const char* SIDEWALK_WIDTHS_MENU = "Dev|Character|AI|Show Sidewalk Widths";
/// Lines drawn per spline segment for each sidewalk edge.
constexpr u32 SIDEWALK_STEPS_PER_SEGMENT = 4;

/// The numbered children "road_0", "road_1", ... up to the first missing index.
template <class F>
void ForEachNumberedChild(const SRuntimeContainerInstance& node, F&& f)
{
    for (i32 i = 0;; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "road_%d", i);
        SRuntimeContainerInstance child = node.FindChild(HashString(name));
        if (!child.IsValid())
            return;
        f(child);
    }
}

CAabb QueryBox(const CVector3f& position, f32 radius, bool full_height)
{
    CAabb box(position - CVector3f(radius), position + CVector3f(radius));
    if (full_height)
    {
        box.m_Min.y = -5000.0f;
        box.m_Max.y = 5000.0f;
    }
    return box;
}

f32 ClosestDistanceSq(const CRoad& road, const CVector3f& position)
{
    const CCardinalSpline& spline = road.GetSpline();
    if (!spline.HasValidLength())
        return FLT_MAX;
    const f32 t = spline.FindClosestT(position, CLOSEST_POINT_TOLERANCE);
    return (spline.Sample(t) - position).GetLengthSqrd();
}

const std::shared_ptr<CRoad> s_NoRoad;

/// Settings records name every property: one that was not read (missing or of another type) is
/// reported with the given text and keeps its default.
void ExpectProperty([[maybe_unused]] bool read, [[maybe_unused]] const char* text)
{
    VD_ASSERT_TEXT(read, text);
}
} // namespace

CRoadManager::CRoadManager(IRoadMeshHost* host)
    : m_MeshManager(std::make_unique<CRoadMeshManager>(*this, host)), m_Host(host)
{
    if (Base::IConsole* console = Base::GetConsole())
        console->RegisterVariable(&s_ShowSidewalkWidths, SIDEWALK_WIDTHS_MENU, "", true);
}

CRoadManager::~CRoadManager()
{
    if (Base::IConsole* console = Base::GetConsole())
        console->UnregisterVariable(&s_ShowSidewalkWidths);
    if (CEdgesToSplines::Instance == m_EdgesToSplines.get())
        CEdgesToSplines::Instance = nullptr;
}

bool CRoadManager::InitializeSystem()
{
    VD_PROFILE_SCOPE("CRoadManager_InitializeSystem");
    {
        CRuntimeContainerLoader loader(ROAD_LOGIC_FILE);
        const bool roads_container = loader.GetRoot() != nullptr;
        VD_ASSERT(roads_container && "Could not load settings/road_logic.bin");
        if (roads_container)
            LoadRoadSizeTypes(loader.GetRoot(), ROAD_LOGIC_FILE);
    }
    {
        CRuntimeContainerLoader loader(ROAD_PRESETS_FILE);
        if (!loader.GetRoot())
            VD_LOG_ERROR("DEFAULT", "CRoadManager: Could not read file '%s'", ROAD_PRESETS_FILE);
        else
            LoadRoadPresets(loader.GetRoot(), ROAD_PRESETS_FILE);
    }
    // Road-graph walkers ask their road questions through the adapter, which forwards them here.
    if (CEdgesToSplines::Instance == m_EdgesToSplines.get())
        CEdgesToSplines::Instance = nullptr;
    m_EdgesToSplines = std::make_unique<CEdgesToSplines>(this);
    CEdgesToSplines::Instance = m_EdgesToSplines.get();
    return m_MeshManager->InitializeSystem();
}

void CRoadManager::Shutdown()
{
    m_RoadSets.clear();
    for (i32 i = 0; i < CRoad::NOF_ROAD_TYPES; ++i)
        VD_ASSERT(m_Roads[i].empty() && "Road leak");
    VD_ASSERT(m_IdRoadMap.empty());
    m_RoadSizeTypes.clear();
    m_MeshManager->Shutdown();
}

bool CRoadManager::IsTypeValid(i32 type) const
{
    const bool valid = type >= 0 && type < CRoad::NOF_ROAD_TYPES;
    VD_ASSERT(valid && "type >= 0 && type < CRoad::NOF_ROAD_TYPES");
    return valid;
}

void CRoadManager::AddRoad(const std::shared_ptr<CRoad>& road)
{
    VD_ASSERT((bool)road);
    if (!road || road->GetType() >= CRoad::NOF_ROAD_TYPES)
        return;
    m_Roads[road->GetType()].push_back(road);
    if (road->GetID().GetNamePart() == 0)
        return;
    auto itr = std::lower_bound(m_IdRoadMap.begin(), m_IdRoadMap.end(), road->GetID().GetValue(),
                                [](const SIdRoad& e, u64 v) { return e.m_Id.GetValue() < v; });
    VD_ASSERT(itr == m_IdRoadMap.end() || itr->m_Id != road->GetID());
    m_IdRoadMap.insert(itr, SIdRoad{road->GetID(), road.get()});
}

void CRoadManager::RemoveRoad(const std::shared_ptr<CRoad>& road)
{
    if (!road || road.use_count() == 1 || road->GetType() >= CRoad::NOF_ROAD_TYPES)
        return;
    std::vector<std::shared_ptr<CRoad>>& roads = m_Roads[road->GetType()];
    auto found = std::find(roads.begin(), roads.end(), road);
    if (found != roads.end())
    {
        std::swap(*found, roads.back());
        roads.pop_back();
    }
    if (road->GetID().GetNamePart() == 0)
        return;
    auto itr = std::lower_bound(m_IdRoadMap.begin(), m_IdRoadMap.end(), road->GetID().GetValue(),
                                [](const SIdRoad& e, u64 v) { return e.m_Id.GetValue() < v; });
    if (itr != m_IdRoadMap.end() && itr->m_Id == road->GetID())
    {
        VD_ASSERT(itr->m_Road == road.get());
        m_IdRoadMap.erase(itr);
    }
}

void CRoadManager::RequestMeshRegather()
{
    m_MeshManager->RequestRegather();
}

const std::vector<std::shared_ptr<CRoad>>& CRoadManager::GetRoads(i32 type) const
{
    static const std::vector<std::shared_ptr<CRoad>> s_None;
    return IsTypeValid(type) ? m_Roads[type] : s_None;
}

CRoad* CRoadManager::FindRoadById(SObjectID id) const
{
    auto itr = std::lower_bound(m_IdRoadMap.begin(), m_IdRoadMap.end(), id.GetValue(),
                                [](const SIdRoad& e, u64 v) { return e.m_Id.GetValue() < v; });
    return itr != m_IdRoadMap.end() && itr->m_Id == id ? itr->m_Road : nullptr;
}

void CRoadManager::GetVisibleRoads(std::vector<SVisibleRoad>& out, const CVector3f& position, f32 radius) const
{
    out.clear();
    const CAabb box = QueryBox(position, radius, true);
    for (const std::vector<std::shared_ptr<CRoad>>& roads : m_Roads)
        for (const std::shared_ptr<CRoad>& road : roads)
        {
            if (!road->IsActive() || !road->m_Bounds.Intersects(box))
                continue;
            const f32 distance_sq = ClosestDistanceSq(*road, position);
            if (distance_sq <= radius * radius)
                out.push_back(SVisibleRoad{road, distance_sq});
        }
}

const std::shared_ptr<CRoad>& CRoadManager::FindClosestRoad(i32 type, const CVector3f& position,
                                                            SClosestSearch& search) const
{
    if (!IsTypeValid(type))
        return s_NoRoad;
    CAabb box = QueryBox(position, search.m_Radius, false);
    const std::shared_ptr<CRoad>* best = &s_NoRoad;
    f32 best_sq = search.m_Radius * search.m_Radius;
    for (const std::shared_ptr<CRoad>& road : m_Roads[type])
    {
        if (road->m_Radius < search.m_MinRoadRadius || !road->m_Bounds.Intersects(box))
            continue;
        const CCardinalSpline& spline = road->GetSpline();
        if (!spline.HasValidLength())
            continue;
        const f32 t = spline.FindClosestT(position, CLOSEST_POINT_TOLERANCE);
        const CVector3f point = spline.Sample(t);
        const f32 distance_sq = (point - position).GetLengthSqrd();
        if (distance_sq > best_sq)
            continue;
        best_sq = distance_sq;
        best = &road;
        search.m_T = t;
        search.m_Point = point;
        if (search.m_ShrinkBox)
            box = QueryBox(position, std::sqrt(distance_sq), false);
    }
    if (*best)
        search.m_DistanceSq = best_sq;
    return *best;
}

const std::shared_ptr<CRoad>& CRoadManager::GetClosestRoad(i32 type, const CVector3f& position, f32 radius,
                                                           f32& out_distance_sq) const
{
    CVector3f point;
    f32 t = 0.0f;
    return GetClosestRoad(type, position, radius, out_distance_sq, point, t);
}

const std::shared_ptr<CRoad>& CRoadManager::GetClosestRoad(i32 type, const CVector3f& position, f32 radius,
                                                           f32& out_distance_sq, CVector3f& out_point,
                                                           f32& out_t) const
{
    SClosestSearch search;
    search.m_Radius = radius;
    const std::shared_ptr<CRoad>& road = FindClosestRoad(type, position, search);
    if (road)
    {
        out_distance_sq = search.m_DistanceSq;
        out_point = search.m_Point;
        out_t = search.m_T;
    }
    return road;
}

const std::shared_ptr<CRoad>& CRoadManager::GetClosestRoad(i32 type, const CVector3f& position,
                                                           SClosestRoadQuery& query) const
{
    SClosestSearch search;
    search.m_Radius = query.m_Radius;
    search.m_MinRoadRadius = query.m_MinRoadRadius;
    search.m_ShrinkBox = true;
    const std::shared_ptr<CRoad>& road = FindClosestRoad(type, position, search);
    if (road)
    {
        query.m_T = search.m_T;
        query.m_ClosestPoint = search.m_Point;
    }
    return road;
}

u32 CRoadManager::GetRoadsInRange(i32 type, const CVector3f& position, f32 inner_distance, f32 radius,
                                  std::weak_ptr<CRoad>* out, u32 start_index, u32 capacity) const
{
    if (!IsTypeValid(type))
        return start_index;
    VD_ASSERT(start_index <= capacity && "start_index <= max_nof_roads");
    if (start_index >= capacity)
        return capacity;
    const CAabb box = QueryBox(position, radius, false);
    u32 count = start_index;
    for (const std::shared_ptr<CRoad>& road : m_Roads[type])
    {
        if (count >= capacity)
            break;
        if (!road->m_Bounds.Intersects(box) || ClosestDistanceSq(*road, position) > radius * radius)
            continue;
        const CCardinalSpline& spline = road->GetSpline();
        const f32 far_t = spline.FindFarthestT(position, 0.0f);
        if ((spline.Sample(far_t) - position).GetLengthSqrd() >= inner_distance * inner_distance)
            out[count++] = road;
    }
    return count;
}

u32 CRoadManager::GetRoadsEndingNear(i32 type, std::vector<std::shared_ptr<CRoad>>& out, std::vector<bool>& at_end,
                                     const f32 position[3]) const
{
    out.reserve(4);
    at_end.reserve(4);
    if (!IsTypeValid(type))
        return 0;
    u32 count = 0;
    auto near = [&](const CVector3f& p) {
        const f32 dx = p.x - position[0];
        const f32 dz = p.z - position[2];
        return dx * dx + dz * dz < 7.0f * 7.0f;
    };
    for (const std::shared_ptr<CRoad>& road : m_Roads[type])
    {
        const CCardinalSpline& spline = road->GetSpline();
        if (spline.Size() < 4)
            continue;
        bool end;
        if (near(spline.GetControlPoint(1)->GetControlPoint()))
            end = false;
        else if (near(spline.GetControlPoint(spline.Size() - 2)->GetControlPoint()))
            end = true;
        else
            continue;
        out.push_back(road);
        at_end.push_back(end);
        ++count;
    }
    return count;
}

void CRoadManager::GetRoadIdsInBox(std::list<SObjectID>& out, const CAabb& box) const
{
    for (i32 type = 0; type < CRoad::NOF_ROAD_TYPES; ++type)
        GetRoadIdsInBox(type, out, box);
}

void CRoadManager::GetRoadIdsInBox(i32 type, std::list<SObjectID>& out, const CAabb& box) const
{
    if (!IsTypeValid(type))
        return;
    for (const std::shared_ptr<CRoad>& road : m_Roads[type])
        if (road->m_Bounds.Intersects(box))
            out.push_back(road->GetID());
}

void CRoadManager::GetRoadGraphEdgesInBox(i32 type, std::vector<i16>& out, const CAabb& box) const
{
    if (!IsTypeValid(type))
        return;
    for (const std::shared_ptr<CRoad>& road : m_Roads[type])
        if (road->m_RoadGraphEdge != -1 && road->m_Bounds.Intersects(box))
            out.push_back(road->m_RoadGraphEdge);
}

void CRoadManager::RemoveRoadsWithSameSpline(const std::shared_ptr<CRoad>& road)
{
    if (!road || !IsTypeValid(road->GetType()))
        return;
    std::vector<std::shared_ptr<CRoad>>& roads = m_Roads[road->GetType()];
    const CCardinalSpline spline = road->GetSpline(); // the road itself may be among those removed
    auto removed = std::stable_partition(roads.begin(), roads.end(),
                                         [&](const std::shared_ptr<CRoad>& r) { return r->GetSpline() != spline; });
    // The id map must not keep pointers to roads that are no longer held.
    for (auto it = removed; it != roads.end(); ++it)
        m_IdRoadMap.erase(std::remove_if(m_IdRoadMap.begin(), m_IdRoadMap.end(),
                                         [&](const SIdRoad& e) { return e.m_Road == it->get(); }),
                          m_IdRoadMap.end());
    roads.erase(removed, roads.end());
}

const char* CRoadManager::GetRoadTypeName(i32 type)
{
    switch (type)
    {
    case CRoad::E_ROADTYPE_NORMAL: return "normal";
    case CRoad::E_ROADTYPE_WATER_ROAD: return "water_road";
    case CRoad::E_ROADTYPE_RAILWAY: return "railway";
    case CRoad::E_ROADTYPE_SPLINE: return "spline";
    case CRoad::E_ROADTYPE_RAILWAY_SPLINE: return "railway_spline";
    case CRoad::E_ROADTYPE_PEDESTRIAN_ROAD: return "pedestrian_road";
    default: return "";
    }
}

void CRoadManager::CopyAllRoads(std::vector<std::shared_ptr<CRoad>>& out) const
{
    for (const std::vector<std::shared_ptr<CRoad>>& roads : m_Roads)
        for (const std::shared_ptr<CRoad>& road : roads)
            out.push_back(std::make_shared<CRoad>(*road));
}

void CRoadManager::AddRoadSet(u32 key, const std::vector<std::shared_ptr<CRoad>>& roads)
{
    auto [it, inserted] = m_RoadSets.try_emplace(key);
    if (inserted)
        it->second.m_Roads = roads;
    ++it->second.m_RefCount;
}

bool CRoadManager::CopyRoadSet(u32 key, std::vector<std::shared_ptr<CRoad>>& out) const
{
    auto it = m_RoadSets.find(key);
    if (it == m_RoadSets.end())
        return false;
    for (const std::shared_ptr<CRoad>& road : it->second.m_Roads)
        out.push_back(std::make_shared<CRoad>(*road));
    return true;
}

bool RoadGraphGetEdgeNodes(const SRoadGraphEdges& graph, u32 edge, u32& out_start, u32& out_end)
{
    const bool known = edge < graph.m_Count;
    VD_ASSERT(known && "i<m_Count");
    if (!known || !graph.m_EdgeStartNodes || !graph.m_EdgeEndNodes)
        return false;
    out_start = graph.m_EdgeStartNodes[edge];
    out_end = graph.m_EdgeEndNodes[edge];
    return true;
}

u32 CRoadManager::FindEdgeByRoadId(const SRoadGraphEdges* road_graph, SObjectID id)
{
    VD_ASSERT(road_graph != NULL);
    if (!road_graph || !road_graph->m_EdgeRoadIds)
        return 0xFFFFFFFF;
    for (u32 i = 0; i < road_graph->m_Count; ++i)
        if (road_graph->m_EdgeRoadIds[i] == id)
            return i;
    return 0xFFFFFFFF;
}

const CRoad* CRoadManager::FindEdgeRoad(const SRoadGraphEdges* road_graph, u32 edge_id) const
{
    VD_ASSERT(road_graph != NULL);
    if (!road_graph)
        return nullptr;
    VD_ASSERT(edge_id < road_graph->m_Count && "edge_id < road_graph->m_EdgeMap.m_Count");
    if (edge_id >= road_graph->m_Count || !road_graph->m_EdgeRoadIds)
        return nullptr;
    return FindRoadById(road_graph->m_EdgeRoadIds[edge_id]);
}

const CCardinalSpline* CRoadManager::GetSpline(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    const CRoad* road = FindEdgeRoad(road_graph, edge_id);
    return road ? &road->GetSpline() : nullptr;
}
f32 CRoadManager::GetRadius(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    const CRoad* road = FindEdgeRoad(road_graph, edge_id);
    return road ? road->m_Radius : 0.0f;
}
f32 CRoadManager::GetRunoffWidth(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    const CRoad* road = FindEdgeRoad(road_graph, edge_id);
    return road ? road->m_RunoffWidth : 0.0f;
}
u32 CRoadManager::GetNumLanes(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    const CRoad* road = FindEdgeRoad(road_graph, edge_id);
    return road ? road->m_NumLanes : 0;
}
f32 CRoadManager::GetLaneWidth(const SRoadGraphEdges* road_graph, u32 edge_id)
{
    const CRoad* road = FindEdgeRoad(road_graph, edge_id);
    return road ? road->m_LaneWidth : 0.0f;
}

bool CRoadManager::LoadRoadSizeTypes(const SRuntimeContainerInstance* root, const char* file_name)
{
    SRuntimeContainerInstance node = root ? root->FindChild(HashString("road_logic")) : SRuntimeContainerInstance{};
    if (!node.IsValid())
    {
        VD_LOG_ERROR("DEFAULT", "CRoadManager: invalid/wrong format for property container '%s'", file_name);
        return false;
    }
    i32 version = 0;
    if (!ReadInt(node, "version", version))
    {
        VD_LOG_ERROR("DEFAULT", "CRoadManager: Your %s file does not have a version number! It needs to be upgraded to version %d.",
                     file_name, ROAD_LOGIC_VERSION);
        return false;
    }
    if (version != ROAD_LOGIC_VERSION)
    {
        VD_LOG_ERROR("DEFAULT", "CRoadManager: Your %s file has version %d but it needs to be upgraded to version %d.",
                     file_name, version, ROAD_LOGIC_VERSION);
        return false;
    }
    std::vector<SRoadSizeType> types;
    ForEachNumberedChild(node, [&](const SRuntimeContainerInstance& child) {
        // Every property is expected; a missing or mistyped one is reported and keeps its default.
        SRoadSizeType t;
        ExpectProperty(ReadFloat(child, "width", t.m_Width),
                       "road_type_rc.GetValue(RoadManager_Width , road_type.m_Width)");
        ExpectProperty(ReadFloat(child, "runoff_width", t.m_RunoffWidth),
                       "road_type_rc.GetValue(RoadManager_RunoffWidth , road_type.m_RunoffWidth)");
        ExpectProperty(ReadInt(child, "num_lanes", t.m_NumLanes),
                       "road_type_rc.GetValue(RoadManager_NumLanes , road_type.m_NumLanes)");
        ExpectProperty(ReadFloat(child, "traffic_interval", t.m_TrafficInterval),
                       "road_type_rc.GetValue(RoadManager_TrafficInterval , road_type.m_TrafficInterval)");
        ExpectProperty(ReadBytes(child, "material_id", t.m_MaterialId),
                       "road_type_rc.GetValue(RoadManager_MaterialId , road_type.m_MaterialId)");
        ExpectProperty(ReadBytes(child, "tunnel_material_id", t.m_TunnelMaterialId),
                       "road_type_rc.GetValue(RoadManager_TunnelMaterialId , road_type.m_TunnelMaterialId)");
        ExpectProperty(ReadInt(child, "game_material_id", t.m_GameMaterialId),
                       "road_type_rc.GetValue(RoadManager_GameMaterialId , road_type.m_GameMaterialId)");
        types.push_back(std::move(t));
    });
    m_RoadSizeTypes = std::move(types);
    return true;
}

bool CRoadManager::LoadRoadPresets(const SRuntimeContainerInstance* root, const char* file_name)
{
    SRuntimeContainerInstance node = root ? root->FindChild(HashString("road_presets")) : SRuntimeContainerInstance{};
    if (!node.IsValid())
    {
        VD_LOG_ERROR("DEFAULT", "CRoadManager: invalid/wrong format for property container '%s'", file_name);
        return false;
    }
    std::vector<SRoadPreset> presets;
    ForEachNumberedChild(node, [&](const SRuntimeContainerInstance& child) {
        SRoadPreset p;
        ExpectProperty(ReadString(child, "name", p.Name), "road_presets_pc.GetValue(RoadManager_Name, road_preset.Name)");
        ExpectProperty(ReadInt(child, "visual_type", p.VisualType),
                       "road_presets_pc.GetValue(RoadManager_VisualType, road_preset.VisualType)");
        ExpectProperty(ReadInt(child, "road_size", p.RoadWidth),
                       "road_presets_pc.GetValue(RoadManager_RoadSize, road_preset.RoadWidth)");
        ExpectProperty(ReadFloat(child, "layer2min", p.Layer2Min),
                       "road_presets_pc.GetValue(RoadManager_Layer2Min, road_preset.Layer2Min)");
        ExpectProperty(ReadFloat(child, "layer2max", p.Layer2Max),
                       "road_presets_pc.GetValue(RoadManager_Layer2Max, road_preset.Layer2Max)");
        ExpectProperty(ReadFloat(child, "layer3min", p.Layer3Min),
                       "road_presets_pc.GetValue(RoadManager_Layer3Min, road_preset.Layer3Min)");
        ExpectProperty(ReadFloat(child, "layer3max", p.Layer3Max),
                       "road_presets_pc.GetValue(RoadManager_Layer3Max, road_preset.Layer3Max)");
        ExpectProperty(ReadFloat(child, "layer4min", p.Layer4Min),
                       "road_presets_pc.GetValue(RoadManager_Layer4Min, road_preset.Layer4Min)");
        ExpectProperty(ReadFloat(child, "layer4max", p.Layer4Max),
                       "road_presets_pc.GetValue(RoadManager_Layer4Max, road_preset.Layer4Max)");
        ExpectProperty(ReadString(child, "junction_info", p.JunctionInfo),
                       "road_presets_pc.GetValue(RoadManager_JunctionInfo, road_preset.JunctionInfo)");
        ExpectProperty(ReadString(child, "junction_model", p.JunctionModel),
                       "road_presets_pc.GetValue(RoadManager_JunctionModel, road_preset.JunctionModel)");
        ExpectProperty(ReadString(child, "junction_skeleton", p.JunctionSkeleton),
                       "road_presets_pc.GetValue(RoadManager_JunctionSkeleton, road_preset.JunctionSkeleton)");
        presets.push_back(std::move(p));
    });
    m_RoadPresets = std::move(presets);
    return true;
}

void CRoadManager::UpdateRender()
{
    m_MeshManager->Update();
    m_MeshManager->Render();
    if (s_ShowSidewalkWidths)
        DrawSidewalkWidths();
}

void CRoadManager::DrawSidewalkWidths() const
{
    if (!g_DebugRenderer || !m_Host)
        return;
    const CVector4f colour(0.0f, 1.0f, 1.0f, 0.4f);
    for (const std::shared_ptr<CRoad>& road : m_Roads[CRoad::E_ROADTYPE_PEDESTRIAN_ROAD])
    {
        const CCardinalSpline& spline = road->GetSpline();
        if (!spline.HasValidLength() || !m_Host->IsBoxVisible(road->m_Bounds))
            continue;
        // The walkable band: both edges along the spline and a cross line at each end.
        const u32 steps = spline.GetNumSegments() * SIDEWALK_STEPS_PER_SEGMENT;
        CVector3f previous_left, previous_right;
        for (u32 i = 0; i <= steps; ++i)
        {
            const f32 t = f32(i) / f32(steps);
            const CVector3f centre = spline.Sample(t);
            const CVector3f side = road->GetSideVector(t) * (road->m_Radius * road->GetWidthScale(t));
            const CVector3f left = centre - side;
            const CVector3f right = centre + side;
            if (i == 0 || i == steps)
                g_DebugRenderer->DrawLine(left, right, colour, colour, 0);
            if (i > 0)
            {
                g_DebugRenderer->DrawLine(previous_left, left, colour, colour, 0);
                g_DebugRenderer->DrawLine(previous_right, right, colour, colour, 0);
            }
            previous_left = left;
            previous_right = right;
        }
    }
}
