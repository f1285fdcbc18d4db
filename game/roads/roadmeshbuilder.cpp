// The road mesh builder: vertex rows along a road's spline with camera-dependent spacing, terrain-fitted
// ends and index batches split where the road's texture pair changes.
#include <algorithm>
#include <cmath>

#include "game/roads/roadmeshmanager.h"
#include "libs/corelibs/base/assert.h"

using NGraphicsEngine::CRenderBlockSplineRoad;

namespace
{
constexpr f32 INTERIOR_DISTANCE = 20.0f;
constexpr f32 TERRAIN_LIFT = 0.025f;

u8 ToByte(f32 value)
{
    const f32 scaled = value * 256.0f;
    return scaled >= 255.0f ? 255 : (scaled <= 0.0f ? 0 : u8(scaled));
}
u8 PackComponent(f32 c)
{
    return ToByte((c + 1.0f) * 0.5f);
}

struct SBatchState
{
    i32 m_Pair[2] = {0, 0};
    i32 m_FirstVertex = 0;
};

void CloseBatch(const SBatchState& batch, i32 vertices, i32 n, const SRoadVisualConfig& config,
                CRenderBlockSplineRoad& block)
{
    i32 count = 0;
    i32 first = 0;
    if (n == 2)
    {
        count = vertices - batch.m_FirstVertex - 2;
        first = batch.m_FirstVertex;
    }
    else
    {
        const i32 v = std::max(0, vertices - n - batch.m_FirstVertex);
        const i32 f = std::max(0, batch.m_FirstVertex);
        count = (v - v % n - v / n) * 2;
        first = (f - f / n - f % n) * 6;
    }
    if (count <= 0)
        return;
    SRoadBatch out;
    for (i32 k = 0; k < 2; ++k)
    {
        const i32 texture = std::clamp(batch.m_Pair[k], 0, 3);
        out.m_TextureIndex[k] = batch.m_Pair[k];
        out.m_Tiling[k][0] = config.m_WidthTiling[texture];
        out.m_Tiling[k][1] = config.m_WidthTiling[texture] * config.m_LengthTiling[texture];
        out.m_Tiling[k][2] = config.m_NormalWidthTiling[texture];
        out.m_Tiling[k][3] = config.m_NormalWidthTiling[texture] * config.m_NormalLengthTileRatio[texture];
    }
    out.m_FirstIndex = first;
    out.m_TriangleCount = count;
    block.m_Batches.push_back(out);
}
} // namespace

void CRoadMeshManager::GenerateRoad(const CRoad& road, f32 max_distance, CRenderBlockSplineRoad& block)
{
    const CCardinalSpline& spline = road.GetSpline();
    const CVector3f camera = m_Host ? m_Host->GetCameraPosition() : CVector3f(0.0f);
    const f32 r2 = max_distance * max_distance;
    const f32 near2 = (0.1f * max_distance) * (0.1f * max_distance);
    const f32 mid2 = (0.18f * max_distance) * (0.18f * max_distance);
    const f32 far2 = (0.4f * max_distance) * (0.4f * max_distance);
    const f32 length = spline.GetChordLength();
    const SRoadVisualConfig& config = GetConfig(road.m_VisualType);
    const i32 n = std::clamp(road.m_CrossSectionVertexCount, 2, i32(SRayCastCacheNode::MAX_VERTICES));
    const i32 segments = i32(spline.GetNumSegments());

    block.m_Vertices.clear();
    block.m_Batches.clear();
    block.m_Bounds.SetEmpty();
    CAabb bounds;
    bounds.SetEmpty();
    SBatchState batch;
    if (segments > 0)
    {
        batch.m_Pair[0] = road.GetTextureIndex(0.0f);
        batch.m_Pair[1] = road.GetTextureIndex(spline.SampleTAtControlPoint(2));
    }
    SRayCastCacheNode& start_cache = GetHeightCache(road.GetID(), false);
    SRayCastCacheNode& end_cache = GetHeightCache(road.GetID(), true);
    std::vector<SRoadVertex>& vertices = block.m_Vertices;
    vertices.reserve(ROAD_MAX_VERTICES);

    f32 look_ahead = 0.0f;
    f32 previous_g = 0.0f;
    bool full = false;
    for (i32 s = 1; s <= segments && !full; ++s)
    {
        const f32 l = spline.SampleTAtControlPoint(u32(s));
        const f32 m = spline.SampleTAtControlPoint(u32(s + 1));
        const f32 ws_l = road.GetWidthScale(l);
        const f32 ws_m = road.GetWidthScale(m);
        const f32 op_l = road.GetOpacity(l);
        const f32 op_m = road.GetOpacity(m);
        const CVector3f a = spline.GetControlPoint(u32(s))->GetControlPoint();
        const CVector3f b = spline.GetControlPoint(u32(s + 1))->GetControlPoint();
        const f32 d = 1.0f / std::max((b - a).GetLength(), 1e-3f);

        const i32 pair[2] = {road.GetTextureIndex(l), road.GetTextureIndex(m)};
        if (pair[0] != batch.m_Pair[0] || pair[1] != batch.m_Pair[1])
        {
            CloseBatch(batch, i32(vertices.size()), n, config, block);
            batch.m_Pair[0] = pair[0];
            batch.m_Pair[1] = pair[1];
            batch.m_FirstVertex = i32(vertices.size());
        }

        for (f32 t = 0.0f;;)
        {
            const CVector3f p = spline.Sample(s, t);
            const f32 q = (p.x - camera.x) * (p.x - camera.x) + (p.z - camera.z) * (p.z - camera.z);
            f32 step = 2.0f * d;
            if (q <= r2)
            {
                step = d * (q < near2 ? 1.0f : q < mid2 ? 6.0f : q < far2 ? 10.0f : 16.0f);

                CVector3f tangent = spline.SampleTangent(s, t);
                tangent.Normalize();
                CVector3f side = road.GetSideVector(s, t);
                CVector3f normal = tangent.Cross(side);
                normal.Normalize();
                bounds.AddPoint(p);
                const f32 half_width = road.m_Radius * ((ws_m - ws_l) * t + ws_l);
                side = side * -half_width;
                const f32 g = (m - l) * t + l;
                const f32 v_coord = road.GetTexCoordV(g);
                look_ahead = std::max(look_ahead, (step + t) * (m - l) + l);
                f32 opacity = 0.0f;
                if (look_ahead >= road.m_FadeOutStart && !(previous_g > road.m_FadeOutEnd))
                    opacity = std::min(255.0f, op_l + (op_m - op_l) * t);
                previous_g = g;
                const bool interior = g * length >= INTERIOR_DISTANCE && length - g * length >= INTERIOR_DISTANCE;
                const f32 normal_intensity = road.GetNormalIntensity(g);
                f32 blend = 0.0f;
                if (s == 1)
                    blend = std::min(std::max(t - 0.9f, 0.0f), 1.0f) / 0.1f;
                else if (s == segments)
                    blend = std::min(std::max(t / 0.1f, 0.0f), 1.0f);

                SRoadVertex vertex{};
                vertex.m_V = v_coord;
                vertex.m_V2 = v_coord;
                vertex.m_SegmentTime = ToByte(t);
                vertex.m_Prototype0 = ToByte(road.GetPrototype0(g));
                vertex.m_Opacity = u8(opacity);
                vertex.m_TerrainSample = 0;
                vertex.m_Layer2 = ToByte(road.GetLayer2(g));
                vertex.m_Layer3 = ToByte(road.GetLayer3(g));
                vertex.m_Layer4 = ToByte(road.GetLayer4(g));
                vertex.m_Prototype1 = ToByte(road.GetPrototype1(g));
                vertex.m_Normal[0] = PackComponent(normal.x);
                vertex.m_Normal[1] = PackComponent(normal.y);
                vertex.m_Normal[2] = PackComponent(normal.z);
                vertex.m_Interior = interior ? 255 : 0;
                vertex.m_NegTangent[0] = PackComponent(-tangent.x);
                vertex.m_NegTangent[1] = PackComponent(-tangent.y);
                vertex.m_NegTangent[2] = PackComponent(-tangent.z);
                vertex.m_NormalStrength = u8(std::min(1.0f, normal_intensity * 0.5f) * opacity);
                for (i32 i = 0; i < n; ++i)
                {
                    const f32 across = f32(i) / f32(n - 1);
                    const CVector3f position = p + side * (2.0f * across - 1.0f);
                    f32 y = position.y;
                    if (s == 1)
                    {
                        const f32 h = start_cache.m_Lists[i].GetHeight(t) + p.y;
                        y = h + (position.y - h) * blend;
                    }
                    else if (s == segments)
                    {
                        const f32 h = end_cache.m_Lists[i].GetHeight(t) + p.y;
                        y = (h - position.y) * blend + position.y;
                    }
                    y += TERRAIN_LIFT;
                    VD_ASSERT(!std::isnan(y) && "!IsNanf(vertex_pos.y)");
                    vertex.m_Position[0] = position.x;
                    vertex.m_Position[1] = y;
                    vertex.m_Position[2] = position.z;
                    vertex.m_U = ToByte(across);
                    bounds.AddPoint(CVector3f(position.x, y, position.z));
                    vertices.push_back(vertex);
                }
                if (vertices.size() >= size_t(ROAD_MAX_VERTICES - u32(n)))
                {
                    VD_ASSERT(false && "Too many road vertices");
                    full = true;
                    break;
                }
            }
            if (t >= 1.0f)
                break;
            t = std::min(1.0f, t + step);
        }
        if (n == 2 && !full && vertices.size() >= 2)
        {
            const SRoadVertex last[2] = {vertices[vertices.size() - 2], vertices[vertices.size() - 1]};
            vertices.push_back(last[0]);
            vertices.push_back(last[1]);
        }
    }
    CloseBatch(batch, i32(vertices.size()), n, config, block);

    block.m_Bounds = bounds;
    block.m_Layout = n - 2;
    block.m_RoadId = road.GetID();
    block.m_ValueD = u8(config.m_ValueD);
    block.m_ValueB = config.m_ValueB;
    block.m_ValueC = config.m_ValueC;
    if (m_RenderInvalidAsPink && road.m_Validity != 1)
    {
        block.m_InvalidMaterial = true;
        return;
    }
    block.m_ShaderType = config.m_ShaderType;
    block.m_ValueA = config.m_ValueA;
    block.m_Flag = 1;
    for (u32 i = 0; i < 4; ++i)
    {
        block.m_DiffuseTextures[i] = config.m_DiffuseTextures[i];
        block.m_NormalTextures[i] = config.m_NormalTextures[i];
    }
    block.m_DetailTexture = config.m_DetailTexture;
    block.m_MarkingTexture = config.m_MarkingTexture;
    block.m_AtlasTexture = config.m_AtlasTexture;
    block.m_GlobalTexture = m_GlobalTexture;
    block.m_ExtraTexture = config.m_ExtraTexture;
    if (config.m_ShaderType != 2)
        return;
    const f32 v_end = road.GetTexCoordV(1.0f);
    for (u32 i = 0; i < 4; ++i)
    {
        f32 tiling = config.m_LengthTiling[i];
        const f32 along = tiling * v_end;
        const f32 repeats = std::floor(along + 0.5f);
        if (repeats > 0.0f)
            tiling = tiling * repeats / along;
        block.m_LengthTiling[i] = tiling;
        block.m_WidthTiling[i] = config.m_WidthTiling[i];
        block.m_MaskAmount[i] = config.m_MaskAmount[i];
        block.m_Influence[i] = config.m_Influence[i];
        block.m_GradientInfluence[i] = config.m_GradientInfluence[i];
        block.m_AlphaBlend[i] = i >= 1 ? config.m_AlphaBlend[i] : 0.0f;
        block.m_BlendMode[i] = config.m_BlendMode[i];
        block.m_UvMode[i] = config.m_UvMode[i];
        block.m_Gloss[i] = config.m_Gloss[i];
    }
    block.SetLayerCount(config.m_LayerCount);
    block.m_AlphaInfluence = config.m_AlphaInfluence;
    block.m_MarkingsLaneCount = config.m_MarkingsLaneCount;
    block.m_MarkingsEdgePadding = config.m_MarkingsEdgePadding;
    block.m_MarkingsLineWidth = config.m_MarkingsLineWidth;
    block.m_MarkingsIndexCount = config.m_MarkingsIndexCount;
    block.m_MarkingsCenterIndex = config.m_MarkingsCenterIndex;
    block.m_MarkingsLaneIndex = config.m_MarkingsLaneIndex;
    block.m_MarkingsEdgeIndex = config.m_MarkingsEdgeIndex;
}
