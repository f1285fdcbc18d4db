// CRoad: one road's centre-line spline, widths, lanes, type, id and per-curve-point mesh values, with the
// per-point lookups the mesh builder uses and the lane arithmetic of traffic.
#pragma once

#include <vector>

#include "engine/math/box.h"
#include "engine/curves/cardinalspline.h"
#include "engine/property/objectid.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

class CRoad
{
public:
    static constexpr i32 NOF_ROAD_TYPES = 12;
    enum ERoadType : u8
    {
        E_ROADTYPE_NORMAL = 0,
        E_ROADTYPE_WATER_ROAD = 1,
        E_ROADTYPE_RAILWAY = 6,
        E_ROADTYPE_SPLINE = 8,
        E_ROADTYPE_RAILWAY_SPLINE = 9,
        E_ROADTYPE_PEDESTRIAN_ROAD = 10,
    };
    static constexpr u8 FLAG_ACTIVE = 1;

    CRoad();

    CCardinalSpline& GetSpline() { return m_Spline; }
    const CCardinalSpline& GetSpline() const { return m_Spline; }
    /// Replaces the spline's control points.
    void SetControlPoints(const std::vector<SCardinalControlPoint>& points);
    /// Resets the box and grows it over the inner control points.
    void UpdateBounds();

    /// Stores the type; types 0, 6 and 11 are active, every other type inactive.
    void SetType(u8 type);
    u8 GetType() const { return m_Type; }
    bool IsActive() const { return (m_Flags & FLAG_ACTIVE) != 0; }
    void SetVisualType(i32 visual_type) { m_VisualType = visual_type; }
    void SetTraverseType(u8 traverse_type) { m_TraverseType = traverse_type; }
    void SetID(SObjectID id) { m_Id = id; }
    SObjectID GetID() const { return m_Id; }

    /// Stores the lane count and the lane width (radius - run-off) x 2 / count; 0 lanes asserts.
    void SetLaneCount(u32 lane_count);
    /// Running V coordinate table along the road (one unit per road width of length).
    void ComputeTexCoordTable();

    // Per-point lookups at t in [0, 1]; fewer than 4 control points give the defaults.
    f32 GetWidthScale(f32 t) const;
    f32 GetLayer2(f32 t) const;
    f32 GetLayer3(f32 t) const;
    f32 GetLayer4(f32 t) const;
    f32 GetNormalIntensity(f32 t) const;
    f32 GetPrototype0(f32 t) const;
    f32 GetPrototype1(f32 t) const;
    f32 GetBanking(f32 t) const;
    /// Opacity 0..255 as a float (missing elements read 255).
    f32 GetOpacity(f32 t) const;
    /// Zero-based texture index (stored value - 1; 0 stays 0); 1 below 4 control points.
    i32 GetTextureIndex(f32 t) const;
    /// V coordinate at t; 1 below 4 control points.
    f32 GetTexCoordV(f32 t) const;
    /// Horizontal side direction (Up x tangent) rotated about the tangent by the bank angle.
    CVector3f GetSideVector(i32 segment, f32 u) const;
    CVector3f GetSideVector(f32 t) const;
    /// Plane (normal, -normal . point) through control point 1 / count - 2.
    CVector4f GetStartPlane() const;
    CVector4f GetEndPlane() const;

    // Lanes.
    i32 GetLaneFromOffset(f32 offset) const;
    f32 GetLaneCenterOffset(f32 offset) const;
    i32 GetLaneIndex(f32 offset) const;
    i32 GetReversedLaneIndex(f32 offset) const;
    bool MoveOffsetOneLanePositive(f32& offset) const;
    bool MoveOffsetOneLaneNegative(f32& offset) const;
    bool StepOffsetTowardsCentre(f32& offset) const;
    bool StepOffsetTowardsEdge(f32& offset) const;

    f32 m_Radius = 1.0f;
    f32 m_RunoffWidth = 0.0f;
    CCardinalSpline m_Spline;
    i32 m_GameMaterialId = -1;
    i32 m_VisualType = 0;
    i32 m_CrossSectionVertexCount = 3;
    f32 m_LeftEdgeOffset = 0.0f;
    f32 m_RightEdgeOffset = 0.0f;
    f32 m_LeftSidewalkOffset = 0.0f;
    f32 m_RightSidewalkOffset = 0.0f;
    u32 m_NumLanes = 2;
    f32 m_LaneWidth = 6.0f;
    i16 m_RoadGraphEdge = -1;
    f32 m_FadeOutStart = 0.0f;
    f32 m_FadeOutEnd = 1.0f;
    i32 m_Validity = 1;
    CAabb m_Bounds;
    SObjectID m_Id;
    u8 m_Flags = FLAG_ACTIVE;
    u8 m_Type = 0;
    u8 m_TraverseType = 0;
    i32 m_SpeedLimitClass = 2;
    u16 m_TrafficFlags = 0;
    f32 m_TrafficInterval = 2.0f;
    i32 m_SortBias = 0;
    i32 m_SweepProfile = 0;
    std::vector<f32> m_Banking;
    std::vector<i32> m_ControlPointSweepProfile;
    std::vector<f32> m_Layer2;
    std::vector<f32> m_Layer3;
    std::vector<f32> m_Layer4;
    std::vector<f32> m_NormalIntensity;
    std::vector<u8> m_Opacity;
    std::vector<f32> m_Prototype0;
    std::vector<f32> m_Prototype1;
    std::vector<u8> m_TextureIndex;
    std::vector<f32> m_WidthScale;
    std::vector<f32> m_TexCoordTable;
    i32 m_SizeType = 0;

private:
    /// Segment start control point i (1-based) and local time u of t; false below 4 control points.
    bool FindSegment(f32 t, i32& index, f32& u) const;
    f32 BlendChannel(const std::vector<f32>& values, f32 fallback, f32 t) const;
    f32 GetBankAngle(i32 segment, f32 u) const;
    CVector4f PlaneAt(u32 control_point, f32 t) const;
};
