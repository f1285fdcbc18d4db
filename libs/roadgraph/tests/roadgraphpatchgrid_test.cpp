// Tests of the road-graph sample grid queries.
#include <gtest/gtest.h>

#include <vector>

#include "libs/roadgraph/roadgraphpatchgrid.h"

namespace
{
/// Records every test and rejects the edges it is told to.
class CTestEdgeFilter : public IRoadGraphEdgeFilter
{
public:
    explicit CTestEdgeFilter(std::vector<u16> rejected) : m_Rejected(std::move(rejected)) {}
    bool TestEdge(const void* filter_argument, u16 edge_id, u16 node_index) override
    {
        m_Calls.push_back({filter_argument, edge_id, node_index});
        for (u16 e : m_Rejected)
            if (e == edge_id)
                return false;
        return true;
    }
    struct SCall
    {
        const void* m_Argument;
        u16 m_Edge;
        u16 m_Node;
    };
    std::vector<u16> m_Rejected;
    std::vector<SCall> m_Calls;
};

/// A 4 x 4 grid of 64-unit patches (spanning -128 to 128); patch 0 holds three samples, patch 5 one, patch 15 two.
struct SGrid
{
    std::vector<RoadGraphEdgeSample> m_Samples = {
        {10, 20, 55, 1}, {10, 20, 55, 2}, {60, 60, 0, 3}, // patch 0
        {32, 32, 100, 4},                                // patch 5: 10 units up
        {0, 0, 0, 5},    {63, 63, 0, 6},                  // patch 15
    };
    std::vector<u32> m_Offsets = {0, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    RoadGraphEdgeSamples m_Grid{};

    SGrid()
    {
        m_Grid.Samples = {m_Samples.data(), u32(m_Samples.size()), 0};
        m_Grid.PatchSize = 64;
        m_Grid.PatchCount = 4;
        m_Grid.PatchOffsets = {m_Offsets.data(), u32(m_Offsets.size()), 0};
    }
};

struct SGridFixture : ::testing::Test, SGrid
{
};
} // namespace

TEST_F(SGridFixture, PatchRanges)
{
    ASSERT_TRUE(RoadGraphValidatePatchGrid(&m_Grid));
    struct SCase
    {
        u32 m_Patch;
        u32 m_Begin;
        u32 m_End;
        const char* m_Why;
    } cases[] = {
        {0, 0, 3, "first patch"},     {1, 3, 3, "empty patch"},       {5, 3, 4, "middle patch"},
        {15, 4, 6, "last patch ends at the sample count"}, {16, 0, 0, "index n^2 is empty at the first sample"},
        {0xFFFFFFFF, 0, 0, "huge index"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        const RoadGraphEdgeSample* begin;
        const RoadGraphEdgeSample* end;
        RoadGraphGetPatchSamples(&m_Grid, c.m_Patch, &begin, &end);
        EXPECT_EQ(begin, m_Samples.data() + c.m_Begin);
        EXPECT_EQ(end, m_Samples.data() + c.m_End);
    }
    const SRoadGraphVector local = RoadGraphGetSampleLocalPosition(m_Samples[0]);
    EXPECT_EQ(local.x, 10.0f);
    EXPECT_EQ(local.y, 5.5f);
    EXPECT_EQ(local.z, 20.0f);
    EXPECT_EQ(local.w, 0.0f);
}

TEST_F(SGridFixture, ClosestSampleInAPatch)
{
    struct SCase
    {
        SRoadGraphPatchCoord m_Patch;
        f32 m_Position[3];
        f32 m_Best;
        std::vector<u16> m_Rejected;
        bool m_Filter;
        i32 m_Edge; // -1: nothing found
        f32 m_Distance;
        const char* m_Why;
    } cases[] = {
        {{0, 0}, {-118, 5.5f, -108}, 1e9f, {}, false, 2, 0.0f, "equal distances: the later sample wins"},
        {{0, 0}, {-118, 5.5f, -108}, 1e9f, {2}, true, 1, 0.0f, "a rejected sample is skipped even when closest"},
        {{0, 0}, {-118, 5.5f, -108}, 0.0f, {}, true, 2, 0.0f, "a seed of 0 accepts a sample exactly there"},
        {{0, 0}, {-118, 5.6f, -108}, 0.0f, {}, false, -1, 0.0f, "a seed of 0 accepts nothing else"},
        {{1, 1}, {-32, 0, -32}, 1e9f, {}, false, 4, 100.0f, "height counts: 10 units above is 100 squared"},
        {{1, 1}, {-32, 100, -32}, 50.0f * 50.0f, {}, false, -1, 0.0f, "farther than the seeded radius"},
        {{4, 0}, {0, 0, 0}, 1e9f, {}, false, -1, 0.0f, "x beyond the grid"},
        {{-1, 1}, {0, 0, 0}, 1e9f, {}, false, -1, 0.0f, "negative x does not reach the previous row"},
        {{0, -1}, {0, 0, 0}, 1e9f, {}, false, -1, 0.0f, "negative z"},
    };
    const int graph = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        CTestEdgeFilter filter(c.m_Rejected);
        f32 best = c.m_Best;
        u16 edge = 0xAAAA;
        SRoadGraphVector position{1, 2, 3, 4};
        RoadGraphFindClosestSampleInPatch(&m_Grid, c.m_Patch, c.m_Position, &best, c.m_Filter ? &filter : nullptr,
                                          &graph, &edge, &position);
        if (c.m_Edge < 0)
        {
            EXPECT_EQ(edge, 0xAAAA);
            EXPECT_EQ(best, c.m_Best);
            EXPECT_EQ(position.w, 4.0f);
            continue;
        }
        EXPECT_EQ(edge, c.m_Edge);
        EXPECT_FLOAT_EQ(best, c.m_Distance);
        EXPECT_EQ(position.w, 0.0f);
        for (const CTestEdgeFilter::SCall& call : filter.m_Calls)
        {
            EXPECT_EQ(call.m_Argument, &graph);
            EXPECT_EQ(call.m_Node, ROADGRAPH_NO_NODE);
        }
    }
}

TEST_F(SGridFixture, WorkedExamplePosition)
{
    f32 best = 1e9f;
    u16 edge = 0;
    SRoadGraphVector position{};
    const f32 origin[3] = {-118, 0, -108};
    RoadGraphFindClosestSampleInPatch(&m_Grid, {0, 0}, origin, &best, nullptr, nullptr, &edge, &position);
    EXPECT_EQ(position.x, -118.0f);
    EXPECT_EQ(position.y, 5.5f);
    EXPECT_EQ(position.z, -108.0f);
}

TEST_F(SGridFixture, PatchRectangles)
{
    struct SCase
    {
        SRoadGraphVector m_Position;
        f32 m_Radius;
        SRoadGraphPatchRect m_Expected;
        const char* m_Why;
    } cases[] = {
        {{-96, 0, -96, 0}, 0.0f, {0, 0, 0, 0}, "radius 0: the single patch"},
        {{32, 0, 32, 0}, 10.0f, {2, 2, 2, 2}, "circle inside its patch"},
        {{32, 0, 32, 0}, 40.0f, {1, 3, 1, 3}, "circle over each neighbour"},
        {{-120, 0, 0, 0}, 500.0f, {0, 3, 0, 3}, "clamped at both edges"},
        {{-130, 0, 0, 0}, 0.0f, {0, 0, 2, 2}, "less than a patch outside truncates to 0"},
        {{-200, 0, 0, 0}, 0.0f, {4, 4, 4, 4}, "more than a patch outside on low x"},
        {{0, 0, 200, 0}, 0.0f, {4, 4, 4, 4}, "beyond the high z side"},
        {{200, 0, 0, 0}, 0.0f, {4, 4, 4, 4}, "beyond the high x side"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        SRoadGraphPatchRect rect;
        RoadGraphGetPatchRect(&m_Grid, c.m_Position, c.m_Radius, &rect);
        EXPECT_EQ(rect.m_MinX, c.m_Expected.m_MinX);
        EXPECT_EQ(rect.m_MaxX, c.m_Expected.m_MaxX);
        EXPECT_EQ(rect.m_MinZ, c.m_Expected.m_MinZ);
        EXPECT_EQ(rect.m_MaxZ, c.m_Expected.m_MaxZ);
    }
}

TEST_F(SGridFixture, BrokenGridsAreRefusedAtLoad)
{
    struct SCase
    {
        void (*m_Break)(SGrid*);
        const char* m_Why;
    } cases[] = {
        {[](SGrid* f) { f->m_Grid.PatchSize = 0; }, "zero patch size"},
        {[](SGrid* f) { f->m_Grid.PatchOffsets.m_Count = 15; }, "one offset missing"},
        {[](SGrid* f) { f->m_Offsets[7] = 2; }, "offsets going down"},
        {[](SGrid* f) { f->m_Offsets[15] = 7; }, "offset beyond the samples"},
        {[](SGrid* f) { f->m_Grid.PatchCount = 0x10000; }, "patch count squared overflows"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        SGrid grid;
        c.m_Break(&grid);
        EXPECT_FALSE(RoadGraphValidatePatchGrid(&grid.m_Grid));
    }
}
