// The adjacency-matrix graph and its shortest-distance search.
#include "engine/ulvcore/smallgraph.h"

#include <new>

#include "libs/corelibs/base/assert.h"

void CAdjacencyGraph::Resize(u32 n)
{
    m_VertexCount = n;
    m_Cells.assign(u64(n) * n, 0u);
}

u32 CAdjacencyGraph::GetCell(u32 r, u32 c) const
{
    VD_ASSERT(r < m_VertexCount && c < m_VertexCount);
    if (!(r < m_VertexCount && c < m_VertexCount))
        return 0;
    return m_Cells[u64(r) * m_VertexCount + c];
}

void CAdjacencyGraph::SetCell(u32 r, u32 c, u32 value)
{
    VD_ASSERT(r < m_VertexCount && c < m_VertexCount);
    if (r < m_VertexCount && c < m_VertexCount)
        m_Cells[u64(r) * m_VertexCount + c] = value;
}

void CAdjacencyGraph::AddEdge(u32 a, u32 b)
{
    SetCell(a, b, b);
    SetCell(b, a, a);
}

void CAdjacencyGraph::AddDirectedEdge(u32 r, u32 c)
{
    SetCell(r, c, c);
}

u32 CAdjacencyGraph::FindNearestUnvisited(u32 count, const u32* distances, const u8* visited)
{
    u32 best = 0;
    u32 best_distance = GRAPH_UNREACHABLE;
    for (u32 i = 0; i < count; ++i)
        if (!visited[i] && distances[i] < best_distance)
        {
            best = i;
            best_distance = distances[i];
        }
    return best;
}

void CAdjacencyGraph::GetShortestDistances(u32 source, std::vector<u32>& distances) const
{
    const u32 n = m_VertexCount;
    distances.assign(n, GRAPH_UNREACHABLE);
    VD_ASSERT(source < n);
    if (!(source < n))
        return;
    // Visited flags on the stack for the small graphs this is meant for.
    u8 small[256];
    std::vector<u8> large;
    u8* visited = small;
    if (n > sizeof(small))
    {
        large.resize(n);
        visited = large.data();
    }
    for (u32 i = 0; i < n; ++i)
        visited[i] = 0;
    distances[source] = 0;
    for (u32 pass = 1; pass < n; ++pass)
    {
        const u32 u = FindNearestUnvisited(n, distances.data(), visited);
        visited[u] = 1;
        if (distances[u] == GRAPH_UNREACHABLE)
            continue;
        const u32* row = &m_Cells[u64(u) * n];
        for (u32 k = 0; k < n; ++k)
        {
            const u32 w = row[k];
            if (!visited[k] && w != 0 && w + distances[u] < distances[k])
                distances[k] = w + distances[u];
        }
    }
}

CAdjacencyGraph* CreateAdjacencyGraph()
{
    return new (std::nothrow) CAdjacencyGraph();
}

void DestroyAdjacencyGraph(CAdjacencyGraph*& graph)
{
    delete graph;
    graph = nullptr;
}
