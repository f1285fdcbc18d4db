// CHermiteSpline: a cubic Hermite curve stored as explicit nodes (position, unit tangent, owner value and
// chord length to the next node), built from a cardinal spline; plus the free Hermite and Catmull-Rom helpers.
#pragma once

#include <vector>

#include "engine/curves/cardinalspline.h"

struct SHermiteSplineNode
{
    CVector3f m_Position;
    /// Unit length when built from a cardinal spline.
    CVector3f m_Tangent;
    /// Free for the owner; the builder leaves it alone.
    f32 m_Value = 0.0f;
    /// Chord length to the next node; 0 on the last node.
    f32 m_Length = 0.0f;
};
static_assert(sizeof(SHermiteSplineNode) == 32, "nodes are eight floats");

/// h00 P0 + h01 P1 + h10 T0 + h11 T1 at s.
CVector3f HermitePoint(f32 s, const CVector3f& p0, const CVector3f& p1, const CVector3f& t0, const CVector3f& t1);
/// The derivative of HermitePoint with respect to s.
CVector3f HermiteTangent(f32 s, const CVector3f& p0, const CVector3f& p1, const CVector3f& t0, const CVector3f& t1);
/// h00 a + h01 b + h10 slope_a + h11 slope_b at s.
f32 HermiteScalar(f32 s, f32 a, f32 b, f32 slope_a, f32 slope_b);
/// Uniform Catmull-Rom through `count` values at t in [0, 1] (clamped), the end values repeated; 0 when
/// count is 0 or values is null.
f32 CatmullRomScalar(f32 t, u32 count, const f32* values);

class CHermiteSpline
{
public:
    std::vector<SHermiteSplineNode> Nodes;
    f32 m_TotalLength = 0.0f;

    /// One node per inner control point (n - 2 nodes); fewer than 4 control points change nothing. Node
    /// values are kept.
    void BuildFromCardinalSpline(const CCardinalSpline& spline);
    /// Point, derivative (with respect to the segment parameter) and value at t in [0, 1] by length; t <= 0
    /// gives the first node as stored and t >= 1 the last. Each output may be null; no nodes leaves them.
    void Evaluate(f32 t, CVector3f* point, CVector3f* tangent, f32* value) const;
    /// One Simpson interval over |derivative| from t0 to t1.
    f32 GetSimpsonEstimate(f32 t0, f32 t1) const;
    /// `intervals` Simpson intervals from t0 to t1, times the node count.
    f32 GetLength(f32 t0, f32 t1, i32 intervals) const;
    /// Copies every node and the total length.
    void Assign(const CHermiteSpline& other);
    /// Polyline-refined arc length of segment k; 0 when tolerance >= 1 or k has no next node.
    f32 GetSegmentLength(u32 k, f32 tolerance) const;
    f32 GetRefinedLength(f32 tolerance) const;
    /// Node by index; asserts "index < Nodes.size()".
    const SHermiteSplineNode& GetNode(u32 index) const;

private:
    f32 DerivativeLength(f32 t) const;
    /// End points and length-scaled tangents of segment k.
    void GetSegment(u32 k, CVector3f& p0, CVector3f& p1, CVector3f& t0, CVector3f& t1) const;
};
