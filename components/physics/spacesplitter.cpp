// The space splitter optimisation and its cell balancing.
#include "components/physics/spacesplitter.h"

#include <algorithm>
#include <vector>

void SpaceSplitterBalanceCells(SPhysicsKitSpaceSplitter& splitter, u32 cell_count)
{
    const u32 n = std::min(cell_count, PHYSICSKIT_MAX_SPLITTER_CELLS);
    i32 total = 0;
    u32 non_empty = 0;
    i32 heaviest = -1;
    i32 lightest = -1;
    i32 empty = -1;
    for (u32 k = n; k-- > 0;)
    {
        const i32 weight = splitter.m_Weights[k];
        if (weight > 0)
        {
            total += weight;
            ++non_empty;
            if (heaviest < 0 || weight > splitter.m_Weights[heaviest])
                heaviest = i32(k);
            if (lightest < 0 || weight <= splitter.m_Weights[lightest])
                lightest = i32(k);
        }
        else
            empty = i32(k);
    }
    const u32 wanted = std::max<u32>(1, std::min<u32>(u32(total >> 3), n));
    if (non_empty > wanted && heaviest >= 0 && lightest >= 0 && heaviest != lightest)
    {
        splitter.m_Weights[heaviest] += splitter.m_Weights[lightest];
        splitter.m_Weights[lightest] = 0;
    }
    else if (non_empty < wanted && heaviest >= 0 && empty >= 0 && splitter.m_Weights[heaviest] > SPACE_SPLITTER_SPLIT_WEIGHT)
    {
        const f32 nudge = 256.0f / SPACE_SPLITTER_FAR_AWAY;
        const SPhysicsKitVector4& c = splitter.m_Centres[heaviest];
        splitter.m_Centres[empty] = SPhysicsKitVector4{c.x + nudge, c.y + nudge, c.z + nudge, c.w + nudge};
        const i32 half = splitter.m_Weights[heaviest] >> 1;
        splitter.m_Weights[heaviest] = half;
        splitter.m_Weights[empty] = half;
    }
    for (u32 k = 0; k < n; ++k)
        if (splitter.m_Weights[k] == 0)
            splitter.m_Centres[k] =
                SPhysicsKitVector4{SPACE_SPLITTER_FAR_AWAY, SPACE_SPLITTER_FAR_AWAY, SPACE_SPLITTER_FAR_AWAY, SPACE_SPLITTER_FAR_AWAY};
}

void SpaceSplitterOptimize(SPhysicsKitSpaceSplitter& splitter, const SPhysicsKitMotionSample* samples, u32 count)
{
    const u32 n = std::min(splitter.m_CellCount, PHYSICSKIT_MAX_SPLITTER_CELLS);
    SPhysicsKitVector4 minimum{3.40282e38f, 3.40282e38f, 3.40282e38f, 3.40282e38f};
    SPhysicsKitVector4 maximum{-3.40282e38f, -3.40282e38f, -3.40282e38f, -3.40282e38f};
    for (u32 i = 0; i < count; ++i)
    {
        const SPhysicsKitVector4& p = samples[i].m_Position;
        minimum = SPhysicsKitVector4{std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z),
                                     std::min(minimum.w, p.w)};
        maximum = SPhysicsKitVector4{std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z),
                                     std::max(maximum.w, p.w)};
    }
    const SPhysicsKitVector4 extent{maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z, 0.0f};
    for (u32 i = 0; i < n; ++i)
    {
        const f32 a = f32(i % 4) * 0.25f;
        const f32 b = f32(i / 4) * 0.25f;
        splitter.m_Centres[i] =
            SPhysicsKitVector4{minimum.x + extent.x * a, minimum.y + extent.y * b, minimum.z + extent.z * b, minimum.w};
    }
    splitter.m_BodyCount = count;
    for (u32 iteration = 0; iteration < SPACE_SPLITTER_ITERATIONS; ++iteration)
    {
        SPhysicsKitVector4 sums[PHYSICSKIT_MAX_SPLITTER_CELLS] = {};
        for (u32 k = 0; k < n; ++k)
            splitter.m_Weights[k] = 0;
        for (u32 i = 0; i < count; ++i)
        {
            const SPhysicsKitVector4& p = samples[i].m_Position;
            const u32 cell = n ? PhysicsKitSpaceSplitterGetCell(&splitter, p) : 0;
            if (cell >= n)
                continue;
            sums[cell].x += p.x;
            sums[cell].y += p.y;
            sums[cell].z += p.z;
            sums[cell].w += p.w;
            splitter.m_Weights[cell] += samples[i].m_Weight;
        }
        for (u32 k = 0; k < n; ++k)
        {
            // A cell of weight 0 has no centre; the balancing sends it far away.
            if (splitter.m_Weights[k] == 0)
                continue;
            const f32 r = 1.0f / f32(splitter.m_Weights[k]);
            splitter.m_Centres[k] = SPhysicsKitVector4{sums[k].x * r, sums[k].y * r, sums[k].z * r, sums[k].w * r};
        }
        SpaceSplitterBalanceCells(splitter, n);
    }
}
