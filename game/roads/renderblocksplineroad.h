// The spline-road render block: the vertex rows, index batches, bounds, textures and shading values of
// one road mesh, kept in plain memory so that they can be inspected without a graphics device.
#pragma once

#include <array>
#include <vector>

#include "engine/math/box.h"
#include "engine/property/objectid.h"
#include "libs/corelibs/base/types.h"

/// One road vertex as the road shaders read it (40 bytes, little-endian).
struct SRoadVertex
{
    f32 m_Position[3];
    f32 m_V;
    f32 m_V2;
    u8 m_SegmentTime;
    u8 m_U;
    u8 m_Prototype0;
    u8 m_Opacity;
    u32 m_TerrainSample;
    u8 m_Layer2;
    u8 m_Layer3;
    u8 m_Layer4;
    u8 m_Prototype1;
    u8 m_Normal[3];
    u8 m_Interior;
    u8 m_NegTangent[3];
    u8 m_NormalStrength;
};
static_assert(sizeof(SRoadVertex) == 40, "the road shaders read 40-byte vertices");

/// Most vertices one road mesh holds.
constexpr u32 ROAD_MAX_VERTICES = 8192;

/// One index batch: the texture pair it draws with, the two textures' tilings and its index range.
struct SRoadBatch
{
    i32 m_TextureIndex[2] = {0, 0};
    f32 m_Tiling[2][4] = {};
    i32 m_FirstIndex = 0;
    i32 m_TriangleCount = 0;
};

namespace NGraphicsEngine
{
class CRenderBlockSplineRoad
{
public:
    static constexpr u32 s_MaxRoadLayers = 4;

    CRenderBlockSplineRoad() { m_Bounds.SetEmpty(); }

    /// The block's key: the road's id as one 64-bit value.
    u64 GetKey() const { return m_RoadId.GetValue(); }
    /// Stores the layer count; more than four layers is reported and clamped to four.
    void SetLayerCount(u32 layers);
    u8 GetLayerCount() const { return m_LayerCount; }

    SObjectID m_RoadId;
    f32 m_FadeStart = 0.0f;
    f32 m_FadeLength = 0.0f;
    CAabb m_Bounds;
    std::vector<SRoadVertex> m_Vertices;
    /// Vertex layout selector: cross-section vertex count - 2.
    i32 m_Layout = 0;
    std::vector<SRoadBatch> m_Batches;
    std::array<u32, 4> m_DiffuseTextures = {};
    std::array<u32, 4> m_NormalTextures = {};
    u32 m_DetailTexture = 0;
    u32 m_MarkingTexture = 0;
    u32 m_AtlasTexture = 0;
    u32 m_ExtraTexture = 0;
    u32 m_GlobalTexture = 0;
    u8 m_ShaderType = 0;
    bool m_InvalidMaterial = false;
    u8 m_Flag = 0;
    f32 m_ValueA = 0.0f;
    f32 m_ValueB = 0.0f;
    f32 m_ValueC = 0.0f;
    u8 m_ValueD = 0;
    // Layered shading (shader type 2).
    f32 m_WidthTiling[4] = {};
    f32 m_LengthTiling[4] = {};
    f32 m_MaskAmount[4] = {};
    f32 m_Influence[4] = {};
    f32 m_GradientInfluence[4] = {};
    f32 m_AlphaBlend[4] = {};
    f32 m_BlendMode[4] = {};
    f32 m_UvMode[4] = {};
    f32 m_Gloss[4] = {};
    f32 m_AlphaInfluence = 0.0f;
    i32 m_MarkingsLaneCount = 0;
    f32 m_MarkingsEdgePadding = 0.0f;
    f32 m_MarkingsLineWidth = 0.0f;
    i32 m_MarkingsIndexCount = 0;
    i32 m_MarkingsCenterIndex = 0;
    i32 m_MarkingsLaneIndex = 0;
    i32 m_MarkingsEdgeIndex = 0;

private:
    u8 m_LayerCount = 0;
};
} // namespace NGraphicsEngine
