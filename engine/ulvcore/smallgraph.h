// CAdjacencyGraph: a dense graph of a handful of vertices as a matrix of 32-bit weights, with single-source
// shortest distances by the quadratic form of Dijkstra's algorithm.
#pragma once

#include <vector>

#include "libs/corelibs/base/types.h"

/// Distance of a vertex that the search cannot reach.
constexpr u32 GRAPH_UNREACHABLE = 0xFFFFFFFFu;

class CAdjacencyGraph
{
public:
    /// n vertices, every cell 0 (no edge).
    void Resize(u32 n);
    u32 GetVertexCount() const { return m_VertexCount; }
    /// Weight of the edge from r to c (0: none). Indices at or past the vertex count report and read 0.
    u32 GetCell(u32 r, u32 c) const;
    /// Indices at or past the vertex count report and change nothing.
    void SetCell(u32 r, u32 c, u32 value);
    /// Cell (a, b) = b and cell (b, a) = a: the weight is the index of the vertex the edge leads to, so an
    /// edge into vertex 0 is no edge.
    void AddEdge(u32 a, u32 b);
    void AddDirectedEdge(u32 r, u32 c);
    /// Distances from `source` to every vertex (GRAPH_UNREACHABLE when unreachable); a source at or past
    /// the vertex count reports and leaves every distance unreachable.
    void GetShortestDistances(u32 source, std::vector<u32>& distances) const;

    /// The unvisited vertex with the smallest distance (first on ties); 0 when none is below
    /// GRAPH_UNREACHABLE.
    static u32 FindNearestUnvisited(u32 count, const u32* distances, const u8* visited);

private:
    u32 m_VertexCount = 0;
    std::vector<u32> m_Cells;
};

/// A new empty graph; null when the allocation fails.
CAdjacencyGraph* CreateAdjacencyGraph();
/// Frees the graph and clears the pointer; nothing for null.
void DestroyAdjacencyGraph(CAdjacencyGraph*& graph);
