// Tests of the adjacency-matrix graph and its shortest distances.
#include "engine/ulvcore/smallgraph.h"

#include <gtest/gtest.h>

#include <utility>

#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr u32 X = GRAPH_UNREACHABLE;
}

TEST(AdjacencyGraph, ShortestDistances)
{
    struct SCase
    {
        u32 m_Vertices;
        std::vector<std::pair<u32, u32>> m_Edges;
        u32 m_Source;
        std::vector<u32> m_Distances;
        const char* m_pWhy;
    };
    const std::vector<std::pair<u32, u32>> zones = {{0, 1}, {3, 1}, {4, 1}, {1, 2}, {5, 2}, {6, 2}};
    const SCase cases[] = {
        {3, {{1, 2}}, 1, {X, 0, 2}, "weights are the target index"},
        {3, {{1, 2}}, 2, {X, 1, 0}, "the way back weighs 1"},
        {3, {{0, 1}}, 0, {0, 1, X}, "vertex 0 reaches vertex 1"},
        {3, {{0, 1}}, 1, {X, 0, X}, "nothing reaches vertex 0"},
        {7, zones, 3, {X, 1, 3, 0, 5, 8, 9}, "the seven body zones from zone 3"},
        {7, zones, 6, {X, 3, 2, 6, 7, 7, 0}, "the seven body zones from zone 6"},
        {1, {}, 0, {0}, "a single vertex"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAdjacencyGraph graph;
        graph.Resize(c.m_Vertices);
        for (const auto& edge : c.m_Edges)
            graph.AddEdge(edge.first, edge.second);
        std::vector<u32> distances = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        graph.GetShortestDistances(c.m_Source, distances);
        EXPECT_EQ(distances, c.m_Distances);
    }
}

TEST(AdjacencyGraph, CellsAndLifetime)
{
    CAdjacencyGraph* graph = CreateAdjacencyGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetVertexCount(), 0u);
    graph->Resize(4);
    graph->AddDirectedEdge(2, 3);
    EXPECT_EQ(graph->GetCell(2, 3), 3u);
    EXPECT_EQ(graph->GetCell(3, 2), 0u);
    graph->SetCell(3, 0, 9);
    std::vector<u32> distances;
    graph->GetShortestDistances(3, distances);
    EXPECT_EQ(distances, (std::vector<u32>{9, X, X, 0}));
    graph->Resize(2);
    EXPECT_EQ(graph->GetCell(1, 0), 0u) << "resizing clears every cell";
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        graph->SetCell(2, 0, 1);
        EXPECT_EQ(graph->GetCell(0, 5), 0u);
        graph->GetShortestDistances(2, distances);
        EXPECT_EQ(recorder.Count(), 3u);
        EXPECT_EQ(distances, (std::vector<u32>{X, X}));
    }
#endif
    DestroyAdjacencyGraph(graph);
    EXPECT_EQ(graph, nullptr);
    DestroyAdjacencyGraph(graph);

    const u32 d[] = {5, 2, 2, X};
    const u8 visited[] = {0, 1, 0, 0};
    EXPECT_EQ(CAdjacencyGraph::FindNearestUnvisited(4, d, visited), 2u) << "first unvisited on ties";
    const u8 all_but_last[] = {1, 1, 1, 0};
    EXPECT_EQ(CAdjacencyGraph::FindNearestUnvisited(4, d, all_but_last), 0u);
}
