// The road graph's grid of edge samples: patch sample ranges, sample positions, the closest acceptable
// sample in a patch and the rectangle of patches a circle reaches. Read-only, no allocation, any thread.
#pragma once

#include "libs/corelibs/base/types.h"
#include "libs/roadgraph/roadgraphedgefilter.h"

/// An array value as loaded TDF data holds it: element pointer, element count, reserved word.
template <typename T>
struct TRoadGraphArray
{
    T* m_Data;
    u32 m_Count;
    u32 m_Reserved;
};

/// One sample: offsets from its patch's low corner in whole units, height in tenths, the edge it lies on.
struct RoadGraphEdgeSample
{
    u8 OffsetX;
    u8 OffsetZ;
    u16 Y;
    u16 EdgeId;
};
static_assert(sizeof(RoadGraphEdgeSample) == 6, "sample layout");

/// The sample grid: PatchCount x PatchCount patches of PatchSize units centred on the origin.
struct RoadGraphEdgeSamples
{
    TRoadGraphArray<RoadGraphEdgeSample> Samples;
    u32 PatchSize;
    u32 PatchCount;
    TRoadGraphArray<u32> PatchOffsets;
};
static_assert(sizeof(RoadGraphEdgeSamples) == 40, "grid layout");

struct SRoadGraphPatchRect
{
    i32 m_MinX;
    i32 m_MaxX;
    i32 m_MinZ;
    i32 m_MaxZ;
};

struct SRoadGraphPatchCoord
{
    i32 m_X;
    i32 m_Z;
};

struct SRoadGraphVector
{
    f32 x, y, z, w;
};

/// Checks a loaded grid once: a non-zero patch size, one offset per patch, offsets ascending and inside
/// the samples. Queries on a grid that fails are answered with empty results only.
bool RoadGraphValidatePatchGrid(const RoadGraphEdgeSamples* samples);

/// The sample range of a patch; an index of PatchCount^2 or more gives an empty range at the first sample.
void RoadGraphGetPatchSamples(const RoadGraphEdgeSamples* samples, u32 patch_index, const RoadGraphEdgeSample** out_begin,
                              const RoadGraphEdgeSample** out_end);
/// (OffsetX, Y x 0.1, OffsetZ, 0): the sample relative to its patch's low corner.
SRoadGraphVector RoadGraphGetSampleLocalPosition(const RoadGraphEdgeSample& sample);
/// Searches one patch for the nearest acceptable sample at or below *in_out_best_distance_sq (the later of
/// equal ones wins); the outputs change only when one is found. Coordinates outside the grid change nothing.
void RoadGraphFindClosestSampleInPatch(const RoadGraphEdgeSamples* samples, SRoadGraphPatchCoord patch,
                                       const f32 position[3], f32* in_out_best_distance_sq,
                                       IRoadGraphEdgeFilter* filter, const void* filter_argument, u16* out_edge_id,
                                       SRoadGraphVector* out_position);
/// The patches a circle of radius around the position reaches, clamped to the grid; (n, n, n, n) when the
/// position's patch lies outside the grid.
void RoadGraphGetPatchRect(const RoadGraphEdgeSamples* samples, const SRoadGraphVector& position, f32 radius,
                           SRoadGraphPatchRect* out_rect);
