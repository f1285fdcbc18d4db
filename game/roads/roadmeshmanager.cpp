// CRoadMeshManager: rendering settings, the per-frame gather/generate/finalise cycle, terrain rays for
// road ends, draw weights and submission.
#include "game/roads/roadmeshmanager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "components/base/consoleregistry.h"
#include "components/devtools/debugdraw.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "engine/property/propertyconversion.h"
#include "components/graphics/graphicsengine.h"
#include "game/roads/roadmanager.h"
#include "engine/math/lcgrandom.h"
#include "game/roads/settingsread.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/profile/profiler.h"

using NGraphicsEngine::CRenderBlockSplineRoad;
using namespace NRoadSettings;

namespace
{
constexpr const char* ROAD_RENDERING_FILE = "settings/road_rendering.bin";
constexpr f32 REGATHER_DISTANCE_SQ = 2500.0f;
constexpr f32 FAR_DISTANCE_SQ = 90000.0f;
constexpr f32 RAY_DROP_DISTANCE = 500.0f;
constexpr u32 KEY_GLOBAL_TEXTURE = 0x76c65a76;
constexpr u32 KEY_EXTRA_TEXTURE = 0xccf69841;
constexpr u32 KEY_VALUE_A = 0x5a4e3598;
constexpr u32 KEY_VALUE_B = 0x5d6d6ebc;
constexpr u32 KEY_VALUE_C = 0xf8dad97a;
constexpr u32 KEY_VALUE_D = 0xd41d99b2;
/// Debug views: rays that snap control-point posts start this far above the point and reach as far below.
constexpr f32 CONTROL_POINT_RAY_HEIGHT = 50.0f;
constexpr f32 CONTROL_POINT_FLAG_HEIGHT = 1.0f;
constexpr f32 SORT_WEIGHT_TEXT_HEIGHT = 2.0f;

/// A non-empty string's hash.
bool ReadTexture(const SRuntimeContainerInstance& node, u32 hash, u32& value)
{
    std::string name;
    if (!ReadString(node, hash, name) || name.empty())
        return false;
    value = HashString(name.c_str());
    return true;
}
bool ReadTexture(const SRuntimeContainerInstance& node, const char* name, u32& value)
{
    return ReadTexture(node, HashString(name), value);
}
u32 Key(const char* format, i32 index)
{
    char name[96];
    std::snprintf(name, sizeof(name), format, index);
    return HashString(name);
}
void ReadLayerFloat(const SRuntimeContainerInstance& node, const char* format, i32 layer, f32* values)
{
    ReadFloat(node, Key(format, layer), values[layer - 1]);
}

SRoadVisualConfig ReadConfig(const SRuntimeContainerInstance& node)
{
    SRoadVisualConfig c;
    i32 value = 0;
    if (ReadInt(node, "shader_type", value))
        c.m_ShaderType = u8(value);
    ReadTexture(node, "atlas", c.m_AtlasTexture);
    ReadTexture(node, "detail", c.m_DetailTexture);
    ReadTexture(node, "marking", c.m_MarkingTexture);
    ReadTexture(node, KEY_EXTRA_TEXTURE, c.m_ExtraTexture);
    ReadFloat(node, KEY_VALUE_A, c.m_ValueA);
    ReadFloat(node, "fade_start", c.m_FadeStart);
    ReadFloat(node, "fade_length", c.m_FadeLength);
    ReadFloat(node, "alpha_influence", c.m_AlphaInfluence);
    ReadInt(node, "markings_lane_count", c.m_MarkingsLaneCount);
    ReadFloat(node, "markings_edge_padding", c.m_MarkingsEdgePadding);
    ReadFloat(node, "markings_line_width", c.m_MarkingsLineWidth);
    ReadInt(node, "markings_index_count", c.m_MarkingsIndexCount);
    ReadInt(node, "markings_center_index", c.m_MarkingsCenterIndex);
    ReadInt(node, "markings_lane_index", c.m_MarkingsLaneIndex);
    ReadInt(node, "markings_edge_index", c.m_MarkingsEdgeIndex);
    ReadFloat(node, KEY_VALUE_B, c.m_ValueB);
    ReadFloat(node, KEY_VALUE_C, c.m_ValueC);
    ReadInt(node, KEY_VALUE_D, c.m_ValueD);
    ReadInt(node, "render_layer", c.m_RenderLayer);

    if (c.m_ShaderType == 2)
    {
        const bool has_count = ReadInt(node, "layer_count", value);
        VD_ASSERT(has_count && "roadcont.GetValue(CRoadMeshManager_LayerCount, intval)");
        c.m_LayerCount = has_count && value > 0 ? u32(value) : 0;
        const i32 layers = i32(std::min<u32>(c.m_LayerCount, 4));
        for (i32 layer = 1; layer <= layers; ++layer)
        {
            const bool diffuse = ReadTexture(node, Key("layer_%d_diffuse", layer), c.m_DiffuseTextures[layer - 1]);
            VD_ASSERT(diffuse && "roadcont.GetValue(HashString(property), texture_name) && !texture_name.empty()");
            const bool normal = ReadTexture(node, Key("layer_%d_normal", layer), c.m_NormalTextures[layer - 1]);
            VD_ASSERT(normal && "roadcont.GetValue(HashString(property), texture_name) && !texture_name.empty()");
            ReadLayerFloat(node, "layer_%d_width_tiling", layer, c.m_WidthTiling);
            ReadLayerFloat(node, "layer_%d_length_tiling", layer, c.m_LengthTiling);
            ReadLayerFloat(node, "layer_%d_mask_amount", layer, c.m_MaskAmount);
            ReadLayerFloat(node, "layer_%d_influence", layer, c.m_Influence);
            ReadLayerFloat(node, "layer_%d_gradient_influence", layer, c.m_GradientInfluence);
            ReadLayerFloat(node, "layer_%d_blend_mode", layer, c.m_BlendMode);
            ReadLayerFloat(node, "layer_%d_uv_mode", layer, c.m_UvMode);
            ReadLayerFloat(node, "layer_%d_gloss", layer, c.m_Gloss);
            if (layer >= 2)
                ReadLayerFloat(node, "layer_%d_alpha_blend", layer, c.m_AlphaBlend);
        }
    }
    else
    {
        for (i32 i = 1; i <= 4; ++i)
        {
            if (!ReadTexture(node, Key("texture_%d_diffuse", i), c.m_DiffuseTextures[i - 1]) ||
                !ReadTexture(node, Key("texture_%d_normal_alpha", i), c.m_NormalTextures[i - 1]))
                break;
            ReadLayerFloat(node, "texture_%d_diffuse_width_tiling", i, c.m_WidthTiling);
            ReadLayerFloat(node, "texture_%d_diffuse_length_tile_ratio", i, c.m_LengthTiling);
            ReadLayerFloat(node, "texture_%d_normal_alpha_width_tiling", i, c.m_NormalWidthTiling);
            ReadLayerFloat(node, "texture_%d_normal_alpha_length_tile_ratio", i, c.m_NormalLengthTileRatio);
        }
    }
    return c;
}
} // namespace

// Height lists ----------------------------------------------------------------------------------------------

void SRoadHeightList::Insert(f32 t, f32 height)
{
    VD_ASSERT(t == GetNextSampleTime() && "Please use GetNextSampleTime to obtain an appropriate sample t");
    if (t != GetNextSampleTime())
        return;
    if (m_TimeIndex == 1)
    {
        if (m_Samples.size() == 1)
            m_Samples.resize(2, m_Samples.front());
        else
        {
            const size_t old_size = m_Samples.size();
            m_Samples.resize(old_size * 2 - 1);
            for (size_t i = old_size; i-- > 0;)
            {
                m_Samples[i * 2] = m_Samples[i];
                if (i + 1 < old_size)
                    m_Samples[i * 2 + 1] = (m_Samples[i * 2] + m_Samples[i * 2 + 2]) * 0.5f;
            }
        }
    }
    const size_t slot = size_t(std::lround(t * f32(m_Samples.size() - 1)));
    m_Samples[std::min(slot, m_Samples.size() - 1)] = height;
    m_TimeIndex += 2;
    if (size_t(m_TimeIndex) >= m_Samples.size())
    {
        m_Step *= 0.5f;
        m_TimeIndex = 1;
    }
}

f32 SRoadHeightList::GetHeight(f32 t) const
{
    VD_ASSERT(t >= 0.f && t <= 1.f);
    const f32 position = std::clamp(t, 0.0f, 1.0f) * f32(m_Samples.size() - 1);
    const size_t i = size_t(position);
    if (i + 1 >= m_Samples.size())
        return m_Samples.back();
    const f32 u = position - f32(i);
    return m_Samples[i] + (m_Samples[i + 1] - m_Samples[i]) * u;
}

// Manager -----------------------------------------------------------------------------------------------------

size_t CRoadMeshManager::SIdHash::operator()(u64 key) const
{
    // Thomas Wang's 64-bit integer mix.
    key = (~key) + (key << 21);
    key = key ^ (key >> 24);
    key = (key + (key << 3)) + (key << 8);
    key = key ^ (key >> 14);
    key = (key + (key << 2)) + (key << 4);
    key = key ^ (key >> 28);
    key = key + (key << 31);
    return size_t(key);
}

CRoadMeshManager::CRoadMeshManager(CRoadManager& roads, IRoadMeshHost* host) : m_RoadManager(roads), m_Host(host)
{
    for (THeightCache& cache : m_HeightCaches)
    {
        cache.max_load_factor(1.0f);
        cache.rehash(16);
    }
}

CRoadMeshManager::~CRoadMeshManager() = default;

void CRoadMeshManager::RegisterConsoleVariables()
{
    RegisterConsoleBool(&m_MeshRender, "road_meshrender", "enable/disable the roads spline meshes", "");
    RegisterConsoleBool(&m_RenderInvalidAsPink, "road_render_invalid_as_pink", "this will make invalid roads render in pink", "");
    RegisterConsoleBool(&m_DrawControlPoints, "road_draw_controlpoints", "show road control points", "");
    RegisterConsoleBool(&m_ShowSortWeights, "road_show_sort_weights", "show road sorting weights", "");
    RegisterConsoleInt(&m_DrawCpDistance, "road_draw_cp_distance", "culling distance for road cp drawing", "", 1, 0, 1000);
}

bool CRoadMeshManager::InitializeSystem()
{
    VD_PROFILE_SCOPE("CRoadMeshManager_InitializeSystem");
    RegisterConsoleVariables();
    CRuntimeContainerLoader loader(ROAD_RENDERING_FILE);
    if (!loader.GetRoot())
    {
        VD_LOG_ERROR("DEFAULT", "CRoadMeshManager: Could not read file '%s'", ROAD_RENDERING_FILE);
        return false;
    }
    if (!LoadSettings(loader.GetRoot(), ROAD_RENDERING_FILE))
        return false;
    // The block type and the two passes the meshes are drawn in. The null engine keeps no render targets,
    // so the stencil pass has no target to follow.
    if (NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance)
    {
        if (graphics->FindRenderBlockType(SPLINE_ROAD_BLOCK_TYPE_NAME) < 0)
            graphics->RegisterRenderBlockType(SPLINE_ROAD_BLOCK_TYPE_NAME);
        m_LayersPass = graphics->RegisterPass("ROAD_LAYERS");
        m_StencilPass = graphics->RegisterPass("ROAD_STENCIL");
    }
    return true;
}

bool CRoadMeshManager::LoadSettings(const SRuntimeContainerInstance* root, const char* file_name)
{
    (void)file_name; // named only in log lines
    SRuntimeContainerInstance node = root ? root->FindChild(HashString("roads")) : SRuntimeContainerInstance{};
    if (!node.IsValid())
    {
        VD_LOG_ERROR("DEFAULT", "CRoadMeshManager: invalid/wrong format for property container '%s'", file_name);
        return false;
    }
    f32 version = 0.0f;
    if (!ReadFloat(node, "version", version))
    {
        VD_LOG_ERROR("DEFAULT",
                     "in RoadMeshManager: Your %s file does not have a version number! It needs to be upgraded to version %.2f.",
                     file_name, 1.0);
        return false;
    }
    if (!(std::fabs(version - 1.0f) <= 1.1920929e-7f))
    {
        VD_LOG_ERROR("DEFAULT",
                     "in RoadMeshManager: Your %s file has version %.2f but it needs to be upgraded to version %.2f.",
                     file_name, f64(version), 1.0);
        return false;
    }
    ReadTexture(node, KEY_GLOBAL_TEXTURE, m_GlobalTexture);
    ReadFloat(node, "road_max_distance", m_MaxDistance);
    i32 count = 0;
    ReadInt(node, "roadcount", count);
    // The count sizes the table before any child is read: no container holds more children than its
    // 16-bit count allows, so a larger count is a broken file, not a reason to allocate gigabytes.
    if (count > i32(RUNTIME_CONTAINER_MAX_ENTRIES))
    {
        VD_LOG_ERROR("DEFAULT", "CRoadMeshManager: '%s' gives roadcount %d; only %u road configurations can be stored",
                     file_name, count, RUNTIME_CONTAINER_MAX_ENTRIES);
        count = i32(RUNTIME_CONTAINER_MAX_ENTRIES);
    }
    m_Configs.assign(size_t(std::max(count, 0)), SRoadVisualConfig{});
    for (i32 i = 0; i < count; ++i)
    {
        SRuntimeContainerInstance child = node.FindChild(Key("road_%d", i));
        if (child.IsValid())
            m_Configs[size_t(i)] = ReadConfig(child);
    }
    m_LastGatherPosition = CVector3f(FLT_MAX);
    m_Gathered = false;
    return true;
}

void CRoadMeshManager::Shutdown()
{
    for (const void* variable : {(const void*)&m_MeshRender, (const void*)&m_RenderInvalidAsPink,
                                 (const void*)&m_DrawControlPoints, (const void*)&m_ShowSortWeights,
                                 (const void*)&m_DrawCpDistance})
        UnregisterConsoleVariable(variable);
    m_Configs.clear();
    for (SRoadMeshEntry& entry : m_Generated)
        Release(std::move(entry.m_Block));
    m_Generated.clear();
    for (std::vector<SRoadMeshEntry>& retired : m_Retired)
    {
        for (SRoadMeshEntry& entry : retired)
            Release(std::move(entry.m_Block));
        retired.clear();
    }
    m_ToGenerate.clear();
    for (THeightCache& cache : m_HeightCaches)
        cache.clear();
    m_RayRequests.clear();
}

const SRoadVisualConfig& CRoadMeshManager::GetConfig(i32 visual_type) const
{
    static const SRoadVisualConfig s_Default;
    const bool valid = visual_type >= 0 && size_t(visual_type) < m_Configs.size();
    VD_ASSERT(valid && "i < GetSize()");
    return valid ? m_Configs[size_t(visual_type)] : s_Default;
}

void CRoadMeshManager::Release(std::unique_ptr<CRenderBlockSplineRoad> block)
{
    if (block && m_Host)
        m_Host->DeferredDelete(std::move(block));
}

SRayCastCacheNode& CRoadMeshManager::GetHeightCache(SObjectID id, bool at_end)
{
    return m_HeightCaches[at_end ? 1 : 0][id.GetValue()];
}

SRayCastCacheNode* CRoadMeshManager::FindHeightCache(SObjectID id, bool at_end)
{
    THeightCache& cache = m_HeightCaches[at_end ? 1 : 0];
    auto it = cache.find(id.GetValue());
    return it == cache.end() ? nullptr : &it->second;
}

void CRoadMeshManager::QueueRoad(const std::shared_ptr<CRoad>& road)
{
    m_ToGenerate.push_back(SToGenerate{road, 0.0f});
}

void CRoadMeshManager::Update()
{
    VD_PROFILE_SCOPE("CRoadMeshManager_Update");
    if (!m_MeshRender || !m_Host || !m_Host->HasTerrain())
        return;
    const CVector3f camera = m_Host->GetCameraPosition();
    ProcessTerrainRays(camera);
    const CVector3f d = camera - m_LastGatherPosition;
    // The first gather position is the largest float on every axis: compare in double so it cannot overflow.
    const f64 moved_sq = f64(d.x) * d.x + f64(d.y) * d.y + f64(d.z) * d.z;
    if ((m_ForceRegather || moved_sq > REGATHER_DISTANCE_SQ) && m_Gathered)
    {
        Gather(camera);
        m_LastGatherPosition = camera;
        m_ForceRegather = false;
        m_Gathered = false;
        return;
    }
    m_Gathered = true;
    for (u32 i = 0; i < ROADS_PER_FRAME && !m_ToGenerate.empty(); ++i)
    {
        const SToGenerate entry = m_ToGenerate.back();
        m_ToGenerate.pop_back();
        GenerateOne(entry);
    }
    Finalise();
}

void CRoadMeshManager::Gather(const CVector3f& camera)
{
    VD_PROFILE_SCOPE("CRoadMeshManager::GatherRoadsToGenerate");
    std::vector<SVisibleRoad> visible;
    m_RoadManager.GetVisibleRoads(visible, camera, m_MaxDistance);
    m_ToGenerate.clear();
    for (SVisibleRoad& v : visible)
        m_ToGenerate.push_back(SToGenerate{std::move(v.m_Road), v.m_DistanceSq});

    auto gathered = [&](const CRoad* road) {
        return std::any_of(m_ToGenerate.begin(), m_ToGenerate.end(),
                           [&](const SToGenerate& e) { return e.m_Road->GetID() == road->GetID(); });
    };
    for (size_t i = 0; i < m_Generated.size();)
    {
        if (gathered(m_Generated[i].m_Road.get()))
        {
            ++i;
            continue;
        }
        Release(std::move(m_Generated[i].m_Block));
        m_Generated.erase(m_Generated.begin() + std::ptrdiff_t(i));
    }

    auto near_begin = std::stable_partition(m_ToGenerate.begin(), m_ToGenerate.end(),
                                            [](const SToGenerate& e) { return e.m_DistanceSq >= FAR_DISTANCE_SQ; });
    std::stable_sort(near_begin, m_ToGenerate.end(),
                     [](const SToGenerate& a, const SToGenerate& b) { return a.m_DistanceSq > b.m_DistanceSq; });
    // A road meshed while far is not rebuilt while it stays far.
    auto far_end = std::remove_if(m_ToGenerate.begin(), near_begin, [&](const SToGenerate& e) {
        return std::any_of(m_Generated.begin(), m_Generated.end(), [&](const SRoadMeshEntry& g) {
            return g.m_Road->GetID() == e.m_Road->GetID() && g.m_DistanceSq > FAR_DISTANCE_SQ;
        });
    });
    m_ToGenerate.erase(far_end, near_begin);

    m_RayRequests.clear();
    for (auto it = m_ToGenerate.rbegin(); it != m_ToGenerate.rend(); ++it)
    {
        const i32 segments = i32(it->m_Road->GetSpline().GetNumSegments());
        if (segments == 0)
            continue;
        m_RayRequests.push_back(SRayRequest{it->m_Road, 1, false});
        m_RayRequests.push_back(SRayRequest{it->m_Road, segments, true});
    }
}

void CRoadMeshManager::GenerateOne(const SToGenerate& entry)
{
    if (entry.m_Road->GetID().GetNamePart() == 0)
        return;
    SPendingRoadMesh pending;
    pending.m_Block = std::make_unique<CRenderBlockSplineRoad>();
    pending.m_Road = entry.m_Road;
    pending.m_DistanceSq = entry.m_DistanceSq;
    GenerateRoad(*entry.m_Road, m_MaxDistance, *pending.m_Block);
    m_Pending.push_back(std::move(pending));
}

i32 CRoadMeshManager::GetDrawWeight(const SPendingRoadMesh& entry) const
{
    const CRoad& road = *entry.m_Road;
    const i32 render_layer = GetConfig(road.m_VisualType).m_RenderLayer;
    // Wrapping 32-bit arithmetic, done unsigned so that extreme data cannot overflow a signed value.
    u32 w = u32(i32(road.m_Radius)) * 256u - u32(entry.m_StartJunctions * entry.m_StartJunctions) -
            u32(entry.m_EndJunctions * entry.m_EndJunctions);
    w = w * 32u + u32(road.m_SortBias) - u32(i32(entry.m_WeightBase * 5.0f)) - u32(render_layer) + 1040u;
    return i32(w);
}

namespace
{
/// The normalised tangent of a road at control point 1 (its start) or count - 2 (its end).
CVector3f EndTangent(const CRoad& road, bool at_start)
{
    const CCardinalSpline& spline = road.GetSpline();
    CVector3f tangent = spline.GetTangentAtControlPoint(at_start ? 1u : spline.Size() - 2);
    tangent.Normalize();
    return tangent;
}
/// Roads meeting at a junction continue each other when their tangents are within about 18 degrees.
constexpr f32 CONTINUING_DOT_SQ = 0.9025f;
} // namespace

void CRoadMeshManager::MarkJunctionNeighbour(SPendingRoadMesh& pending, SObjectID road, bool at_start,
                                             u32 counter) const
{
    const CRoad* neighbour = m_RoadManager.FindRoadById(road);
    if (!neighbour || !neighbour->GetSpline().HasValidLength() || !pending.m_Road->GetSpline().HasValidLength())
        return;
    const f32 dot = EndTangent(*neighbour, at_start).Dot(EndTangent(*pending.m_Road, counter == 0));
    i32& junctions = counter == 0 ? pending.m_StartJunctions : pending.m_EndJunctions;
    junctions += dot * dot >= CONTINUING_DOT_SQ ? -1 : 1;
    if (junctions < 0)
        junctions = 0;
}

void CRoadMeshManager::MarkJunctions(SPendingRoadMesh& pending, const SRoadGraphEdges& graph) const
{
    const CRoad& road = *pending.m_Road;
    if (road.m_RoadGraphEdge == -1)
        return;
    u32 nodes[2];
    if (!RoadGraphGetEdgeNodes(graph, u32(u16(road.m_RoadGraphEdge)), nodes[0], nodes[1]))
        return;
    for (u32 counter = 0; counter < 2; ++counter)
        RoadGraphForEachNodeEdge(graph, nodes[counter], [&](u32 edge) {
            u32 start = 0, end = 0;
            if (!graph.m_EdgeRoadIds || !RoadGraphGetEdgeNodes(graph, edge, start, end))
                return;
            const SObjectID neighbour = graph.m_EdgeRoadIds[edge];
            if (neighbour != road.GetID())
                MarkJunctionNeighbour(pending, neighbour, start == nodes[counter], counter);
        });
}

void CRoadMeshManager::Finalise()
{
    if (m_Pending.empty())
        return;
    if (const SRoadGraphEdges* graph = m_Host ? m_Host->GetRoadGraph() : nullptr)
        for (SPendingRoadMesh& pending : m_Pending)
            MarkJunctions(pending, *graph);
    auto pending_road = [&](const SRoadMeshEntry& e) {
        return std::any_of(m_Pending.begin(), m_Pending.end(),
                           [&](const SPendingRoadMesh& p) { return p.m_Road == e.m_Road; });
    };
    auto replaced = std::stable_partition(m_Generated.begin(), m_Generated.end(),
                                          [&](const SRoadMeshEntry& e) { return !pending_road(e); });
    std::vector<SRoadMeshEntry>& retired = m_Retired[m_RetiredIndex];
    for (auto it = replaced; it != m_Generated.end(); ++it)
        retired.push_back(std::move(*it));
    m_Generated.erase(replaced, m_Generated.end());

    std::vector<SRoadMeshEntry> fresh;
    for (SPendingRoadMesh& p : m_Pending)
    {
        SRoadMeshEntry e;
        e.m_DrawWeight = GetDrawWeight(p);
        e.m_Block = std::move(p.m_Block);
        e.m_Road = std::move(p.m_Road);
        e.m_DistanceSq = p.m_DistanceSq;
        fresh.push_back(std::move(e));
    }
    m_Pending.clear();
    auto by_weight = [](const SRoadMeshEntry& a, const SRoadMeshEntry& b) {
        return u32(a.m_DrawWeight) < u32(b.m_DrawWeight);
    };
    std::stable_sort(fresh.begin(), fresh.end(), by_weight);
    const size_t old_size = m_Generated.size();
    for (SRoadMeshEntry& e : fresh)
        m_Generated.push_back(std::move(e));
    std::inplace_merge(m_Generated.begin(), m_Generated.begin() + std::ptrdiff_t(old_size), m_Generated.end(),
                       by_weight);
}

void CRoadMeshManager::Render()
{
    if (m_MeshRender && m_Host)
    {
        for (SRoadMeshEntry& entry : m_Generated)
        {
            if (!m_Host->IsBoxVisible(entry.m_Block->m_Bounds))
                continue;
            const SRoadVisualConfig& config = GetConfig(entry.m_Road->m_VisualType);
            entry.m_Block->m_FadeStart = config.m_FadeStart;
            entry.m_Block->m_FadeLength = config.m_FadeLength;
            m_Host->SubmitToLayersPass(*entry.m_Block);
            if (config.m_ShaderType == 0)
                m_Host->SubmitToStencilPass(*entry.m_Block);
        }
    }
    m_RetiredIndex ^= 1u;
    for (SRoadMeshEntry& entry : m_Retired[m_RetiredIndex])
        Release(std::move(entry.m_Block));
    m_Retired[m_RetiredIndex].clear();
    if ((m_DrawControlPoints || m_ShowSortWeights) && m_Host)
        DrawDebugViews(m_Host->GetCameraPosition());
}

void CRoadMeshManager::DrawDebugViews(const CVector3f& camera) const
{
    if (!g_DebugRenderer)
        return;
    std::vector<SVisibleRoad> visible;
    m_RoadManager.GetVisibleRoads(visible, camera, f32(m_DrawCpDistance) * m_MaxDistance);
    if (m_DrawControlPoints)
        for (const SVisibleRoad& v : visible)
            DrawControlPoints(*v.m_Road);
    if (!m_ShowSortWeights)
        return;
    const CVector4f white(1.0f, 1.0f, 1.0f, 1.0f);
    for (const SRoadMeshEntry& entry : m_Generated)
    {
        const bool shown = std::any_of(visible.begin(), visible.end(),
                                       [&](const SVisibleRoad& v) { return v.m_Road == entry.m_Road; });
        const CCardinalSpline& spline = entry.m_Road->GetSpline();
        if (!shown || spline.Size() == 0)
            continue;
        char text[16];
        std::snprintf(text, sizeof(text), "%u", u32(entry.m_DrawWeight));
        const CVector3f middle = spline.GetControlPoint(spline.Size() / 2)->GetControlPoint();
        g_DebugRenderer->DrawWorldText(text, middle + CVector3f(0.0f, SORT_WEIGHT_TEXT_HEIGHT, 0.0f), white, 0.75f);
    }
}

void CRoadMeshManager::DrawControlPoints(const CRoad& road) const
{
    const CCardinalSpline& spline = road.GetSpline();
    const u32 count = spline.Size();
    if (count < 2 || count > 300)
        return;
    // Colour, post height and offset are drawn from a generator seeded by the road, so that a road keeps
    // its look from frame to frame and neighbouring roads differ.
    CLcgRandom random{u32(reinterpret_cast<uintptr_t>(&road) >> 4)};
    auto unit = [&random]() { return NextUnit(random); };
    const CVector4f colour(0.7f * unit(), 0.7f * unit(), 0.7f * unit(), 1.0f);
    const f32 height = unit() * 6.0f + 5.0f;
    const CVector3f offset((unit() - 0.5f) * 0.5f, 0.0f, (unit() - 0.5f) * 0.5f);
    CVector3f previous_top;
    for (u32 i = 0; i < count; ++i)
    {
        CVector3f foot = spline.GetControlPoint(i)->GetControlPoint() + offset;
        f32 ground = 0.0f;
        if (m_Host->CastTerrainRay(foot + CVector3f(0.0f, CONTROL_POINT_RAY_HEIGHT, 0.0f),
                                   CONTROL_POINT_RAY_HEIGHT * 2.0f, ground))
            foot.y = ground;
        const CVector3f top = foot + CVector3f(0.0f, height, 0.0f);
        g_DebugRenderer->DrawLine(foot, top, colour, colour, 0);
        if (i > 0)
        {
            // The flag between two posts: two triangles, drawn by their edges.
            const CVector3f drop(0.0f, -CONTROL_POINT_FLAG_HEIGHT, 0.0f);
            g_DebugRenderer->DrawLine(previous_top, top, colour, colour, 0);
            g_DebugRenderer->DrawLine(top, top + drop, colour, colour, 0);
            g_DebugRenderer->DrawLine(top + drop, previous_top + drop, colour, colour, 0);
            g_DebugRenderer->DrawLine(previous_top + drop, previous_top, colour, colour, 0);
            g_DebugRenderer->DrawLine(previous_top, top + drop, colour, colour, 0);
        }
        previous_top = top;
    }
}

void CRoadMeshManager::ProcessTerrainRays(const CVector3f& camera)
{
    u32 budget = RAYS_PER_FRAME;
    while (budget > 0 && !m_RayRequests.empty())
    {
        SRayRequest request = m_RayRequests.front();
        const CRoad& road = *request.m_Road;
        const CCardinalSpline& spline = road.GetSpline();
        const i32 segment = request.m_Segment;
        SRayCastCacheNode& cache = GetHeightCache(road.GetID(), request.m_AtEnd);
        const u32 n = u32(std::clamp(road.m_CrossSectionVertexCount, 2, i32(SRayCastCacheNode::MAX_VERTICES)));
        const CVector3f p0 = spline.GetControlPoint(u32(segment))->GetControlPoint();
        const CVector3f p1 = spline.GetControlPoint(u32(segment + 1))->GetControlPoint();
        const f32 fine_step = 1.0f / std::max((p1 - p0).GetLength(), 1e-3f);
        const f32 l = spline.SampleTAtControlPoint(u32(segment));
        const f32 m = spline.SampleTAtControlPoint(u32(segment + 1));
        const CVector4f plane = request.m_AtEnd ? road.GetEndPlane() : road.GetStartPlane();
        const CVector3f plane_normal(plane.x, plane.y, plane.z);

        bool dropped = false;
        bool missed = false;
        for (u32 v = 0; v < n && budget > 0; ++v)
        {
            SRoadHeightList& list = cache.m_Lists[v];
            if (list.m_Step <= fine_step)
                continue;
            const f32 t = list.GetNextSampleTime();
            const CVector3f centre = spline.Sample(segment, t);
            CVector3f tangent = spline.SampleTangent(segment, t);
            tangent.Normalize();
            const CVector3f side_unit = road.GetSideVector(segment, t);
            const f32 half_width = road.m_Radius * ((road.GetWidthScale(m) - road.GetWidthScale(l)) * t + road.GetWidthScale(l));
            const f32 k = 2.0f * f32(v) / f32(n - 1) - 1.0f;
            const CVector3f unmoved = centre + side_unit * (-half_width * k);
            CVector3f normal = tangent.Cross(side_unit);
            CVector3f moved = unmoved;
            const f32 denominator = plane_normal.Dot(normal);
            if (denominator != 0.0f)
                moved = unmoved - normal * ((plane_normal.Dot(unmoved) + plane.w) / denominator);
            CVector3f point = moved;
            if (!request.m_AtEnd && t > 0.5f)
            {
                const f32 s = (t - 0.5f) * 2.0f;
                point = moved + (unmoved - moved) * ((3.0f - 2.0f * s) * s * s);
            }
            else if (request.m_AtEnd && t < 0.5f)
            {
                const f32 s = 2.0f * t;
                point = unmoved + (moved - unmoved) * ((3.0f - 2.0f * s) * s * s);
            }
            --budget;
            f32 hit = 0.0f;
            if (m_Host->CastTerrainRay(point + CVector3f(0.0f, 1.5f, 0.0f), 3.0f, hit))
            {
                list.Insert(t, hit - centre.y);
                continue;
            }
            missed = true;
            if ((point - camera).GetLength() > RAY_DROP_DISTANCE)
                dropped = true;
            break;
        }
        if (dropped)
        {
            m_RayRequests.pop_front();
            continue;
        }
        if (missed)
            continue; // retried at once with the rest of the budget
        bool fine = true;
        for (u32 v = 0; v < n; ++v)
            fine = fine && cache.m_Lists[v].m_Step <= fine_step;
        if (!fine)
            continue;
        m_RayRequests.pop_front();
        if (m_ToGenerate.empty() || m_ToGenerate.back().m_Road != request.m_Road)
            m_ToGenerate.push_back(SToGenerate{request.m_Road, 0.0f});
    }
}
