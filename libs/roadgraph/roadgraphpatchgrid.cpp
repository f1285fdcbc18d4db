// Road-graph sample grid queries.
#include "libs/roadgraph/roadgraphpatchgrid.h"

namespace
{
/// Index in Samples of a patch's first sample, never beyond the sample count.
u32 PatchStart(const RoadGraphEdgeSamples* samples, u32 patch_index)
{
    const u32 count = samples->Samples.m_Count;
    if (patch_index >= samples->PatchOffsets.m_Count)
        return count;
    const u32 offset = samples->PatchOffsets.m_Data[patch_index];
    return offset < count ? offset : count;
}

u64 PatchTotal(const RoadGraphEdgeSamples* samples)
{
    return u64(samples->PatchCount) * samples->PatchCount;
}

i32 CeilingCount(f32 v)
{
    const i32 t = i32(v);
    return f32(t) - v >= 0.0f ? t : t + 1;
}
} // namespace

bool RoadGraphValidatePatchGrid(const RoadGraphEdgeSamples* samples)
{
    const u64 patches = PatchTotal(samples);
    if (samples->PatchSize == 0 || patches > 0xFFFFFFFFull || samples->PatchOffsets.m_Count != patches)
        return false;
    if ((patches && !samples->PatchOffsets.m_Data) || (samples->Samples.m_Count && !samples->Samples.m_Data))
        return false;
    u32 previous = 0;
    for (u64 i = 0; i < patches; ++i)
    {
        const u32 offset = samples->PatchOffsets.m_Data[i];
        if (offset < previous || offset > samples->Samples.m_Count)
            return false;
        previous = offset;
    }
    return true;
}

void RoadGraphGetPatchSamples(const RoadGraphEdgeSamples* samples, u32 patch_index, const RoadGraphEdgeSample** out_begin,
                              const RoadGraphEdgeSample** out_end)
{
    const RoadGraphEdgeSample* first = samples->Samples.m_Data;
    if (u64(patch_index) >= PatchTotal(samples))
    {
        *out_begin = *out_end = first;
        return;
    }
    const u32 begin = PatchStart(samples, patch_index);
    u32 end = u64(patch_index) + 1 < PatchTotal(samples) ? PatchStart(samples, patch_index + 1) : samples->Samples.m_Count;
    if (end < begin)
        end = begin;
    *out_begin = first + begin;
    *out_end = first + end;
}

SRoadGraphVector RoadGraphGetSampleLocalPosition(const RoadGraphEdgeSample& sample)
{
    return SRoadGraphVector{f32(sample.OffsetX), f32(sample.Y) * 0.1f, f32(sample.OffsetZ), 0.0f};
}

void RoadGraphFindClosestSampleInPatch(const RoadGraphEdgeSamples* samples, SRoadGraphPatchCoord patch,
                                       const f32 position[3], f32* in_out_best_distance_sq,
                                       IRoadGraphEdgeFilter* filter, const void* filter_argument, u16* out_edge_id,
                                       SRoadGraphVector* out_position)
{
    const u32 n = samples->PatchCount;
    // Each coordinate on its own: a negative x would otherwise reach a patch of the previous row.
    if (patch.m_X < 0 || patch.m_Z < 0 || u32(patch.m_X) >= n || u32(patch.m_Z) >= n)
        return;
    const u32 index = u32(patch.m_Z) * n + u32(patch.m_X);
    const f32 s = f32(samples->PatchSize);
    const f32 half = f32(n) * s * 0.5f;
    const f32 corner_x = f32(patch.m_X) * s - half;
    const f32 corner_z = f32(patch.m_Z) * s - half;
    const RoadGraphEdgeSample* begin;
    const RoadGraphEdgeSample* end;
    RoadGraphGetPatchSamples(samples, index, &begin, &end);
    for (const RoadGraphEdgeSample* sample = begin; sample < end; ++sample)
    {
        const f32 wx = corner_x + f32(sample->OffsetX);
        const f32 wy = f32(sample->Y) * 0.1f;
        const f32 wz = corner_z + f32(sample->OffsetZ);
        const f32 dx = wx - position[0], dy = wy - position[1], dz = wz - position[2];
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > *in_out_best_distance_sq)
            continue;
        if (filter && !filter->TestEdge(filter_argument, sample->EdgeId, ROADGRAPH_NO_NODE))
            continue;
        *in_out_best_distance_sq = d2;
        *out_edge_id = sample->EdgeId;
        *out_position = SRoadGraphVector{wx, wy, wz, 0.0f};
    }
}

void RoadGraphGetPatchRect(const RoadGraphEdgeSamples* samples, const SRoadGraphVector& position, f32 radius,
                           SRoadGraphPatchRect* out_rect)
{
    const u32 n = samples->PatchCount;
    const u32 s = samples->PatchSize;
    const f32 half1 = f32(n / 2) * f32(s);
    const f32 inv = 1.0f / f32(s);
    const i32 px = i32((position.x + half1) * inv);
    const i32 pz = i32((position.z + half1) * inv);
    // Each coordinate on its own, so that a position far off one side is not taken for another patch.
    if (px < 0 || pz < 0 || u32(px) >= n || u32(pz) >= n)
    {
        *out_rect = SRoadGraphPatchRect{i32(n), i32(n), i32(n), i32(n)};
        return;
    }
    const u32 half2 = (n * s) / 2;
    const f32 x0 = f32(u32(px) * s) - f32(half2);
    const f32 x1 = f32(u32(px + 1) * s) - f32(half2);
    const f32 z0 = f32(u32(pz) * s) - f32(half2);
    const f32 z1 = f32(u32(pz + 1) * s) - f32(half2);
    const f32 overhang[4] = {radius - (position.x - x0), radius - (x1 - position.x), radius - (position.z - z0),
                             radius - (z1 - position.z)};
    i32 counts[4];
    for (u32 i = 0; i < 4; ++i)
        counts[i] = overhang[i] > 0.0f ? CeilingCount(overhang[i] / f32(s)) : 0;
    auto clamp = [n](i32 v) {
        if (v < 0)
            v = 0;
        if (v > i32(n) - 1)
            v = i32(n) - 1;
        return v;
    };
    *out_rect = SRoadGraphPatchRect{clamp(px - counts[0]), clamp(px + counts[1]), clamp(pz - counts[2]),
                                    clamp(pz + counts[3])};
}
