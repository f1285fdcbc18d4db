// The road-graph edge filter the landscape libraries implement: decides whether an edge may be used.
#pragma once

#include "libs/corelibs/base/types.h"

/// Node index that means no node: the test then skips its direction check.
constexpr u16 ROADGRAPH_NO_NODE = 0xFFFF;

class IRoadGraphEdgeFilter
{
public:
    virtual ~IRoadGraphEdgeFilter() = default;
    /// True when the edge is acceptable; filter_argument is the road graph, node_index ROADGRAPH_NO_NODE or a node.
    virtual bool TestEdge(const void* filter_argument, u16 edge_id, u16 node_index) = 0;
};
