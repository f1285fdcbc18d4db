// Test helpers: straight roads and runtime-container settings files built in memory.
#pragma once

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "engine/property/tests/rtpcbuilder.h"
#include "game/roads/road.h"
#include "libs/corelibs/base/hash.h"

/// A road of radius 5 through the given control points (the first and last only shape the ends), with its
/// bounds and texture coordinates.
inline std::shared_ptr<CRoad> MakeRoadThrough(u64 name, const std::vector<CVector3f>& positions)
{
    auto road = std::make_shared<CRoad>();
    std::vector<SCardinalControlPoint> points;
    for (const CVector3f& p : positions)
        points.emplace_back(p, 0.5f); // even speed along straight pieces
    road->SetControlPoints(points);
    road->m_Radius = 5.0f;
    road->SetID(SObjectID(name << 16));
    road->UpdateBounds();
    road->ComputeTexCoordTable();
    return road;
}

/// A straight road along +x at height y and lateral position z: `count` control points `spacing` apart,
/// the first at x0.
inline std::shared_ptr<CRoad> MakeStraightRoad(u64 name, f32 x0, f32 z, u32 count, f32 spacing, f32 y = 0.0f)
{
    std::vector<CVector3f> positions;
    for (u32 i = 0; i < count; ++i)
        positions.emplace_back(x0 + f32(i) * spacing, y, z);
    return MakeRoadThrough(name, positions);
}

inline SRtpcSlot FloatSlot(const char* name, f32 value)
{
    return SRtpcSlot{HashString(name), 2, std::bit_cast<u32>(value), {}, 4};
}
inline SRtpcSlot IntSlot(const char* name, i32 value)
{
    return SRtpcSlot::Int(HashString(name), value);
}
inline SRtpcSlot StringSlot(const char* name, const char* value)
{
    return SRtpcSlot::String(HashString(name), value);
}

/// Sorts properties and children by name hash, as the lookups expect.
inline SRtpcNode SortedNode(SRtpcNode node)
{
    std::sort(node.m_Slots.begin(), node.m_Slots.end(),
              [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
    for (SRtpcNode& child : node.m_Children)
        child = SortedNode(child);
    std::sort(node.m_Children.begin(), node.m_Children.end(),
              [](const SRtpcNode& a, const SRtpcNode& b) { return a.m_Name < b.m_Name; });
    return node;
}

/// A block with a root holding one named child.
inline std::vector<u8> BuildSettings(const char* child_name, SRtpcNode child)
{
    child.m_Name = HashString(child_name);
    SRtpcNode root;
    root.m_Children.push_back(child);
    return CRtpcBuilder::Build(1, SortedNode(root));
}
