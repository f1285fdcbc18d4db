// CCardinalSpline: the engine's general 3D curve, a cubic Hermite curve through control points whose
// tangents come from their neighbours scaled per point; evaluation, lengths, searches and editing.
#pragma once

#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/container/array.h"

class CAabb;
struct SOrientedBox;

/// One control point: a position and the scale of the tangent taken from its two neighbours.
struct SCardinalControlPoint
{
    CVector3f m_Position;
    f32 m_TangentScale = 0.0f;

    SCardinalControlPoint() = default;
    SCardinalControlPoint(const CVector3f& position, f32 tangent_scale)
        : m_Position(position), m_TangentScale(tangent_scale)
    {
    }
    SCardinalControlPoint(f32 x, f32 y, f32 z, f32 tangent_scale) : m_Position(x, y, z), m_TangentScale(tangent_scale) {}

    const CVector3f& GetControlPoint() const { return m_Position; }
    /// The position verifies and the scale is not NaN.
    bool Verify() const { return m_Position.Verify() && !IsNanf(m_TangentScale); }
    bool operator==(const SCardinalControlPoint& o) const
    {
        return m_Position == o.m_Position && m_TangentScale == o.m_TangentScale;
    }
};
static_assert(sizeof(SCardinalControlPoint) == 16, "control points are four floats");

/// A parameter on the curve: the segment (named by its first inner point) and the local parameter in [0, 1].
struct SCardinalSplinePos
{
    i32 m_SubIndex = 0;
    f32 m_SubT = 0.0f;
};

/// Curvature |T x A| / |T|^3 and whether the curve turns positively about Y.
struct SCardinalCurvature
{
    f32 m_Curvature = 0.0f;
    bool m_TurnsPositive = false;
};

// Free routines over (first control point, count); the spline's own operations and its range operations
// call these. --------------------------------------------------------------------------------------------

/// Segment position of t (clamped to [0, 1]) on a spline of cpcount points: t = 1 gives {cpcount - 3, 1}.
SCardinalSplinePos CardinalComputePosition(f32 t, u32 cpcount);
/// Point, derivative and second derivative (with respect to the local parameter) at a segment position.
/// A position outside the points reports and gives the zero vector.
CVector3f CardinalSamplePoint(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos);
CVector3f CardinalSampleTangent(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos);
CVector3f CardinalSampleAcceleration(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos);
/// Point and derivative at t in [0, 1]; fewer than 4 points report and give the zero vector.
CVector3f CardinalSample(const SCardinalControlPoint* cps, u32 cpcount, f32 t);
CVector3f CardinalSampleTangent(const SCardinalControlPoint* cps, u32 cpcount, f32 t);
/// Parameter of the curve point nearest to `position`: projection onto the inner polyline, then, when
/// tolerance > 0, a probing search down to min(tolerance, 0.1) world units.
f32 CardinalFindClosestT(const SCardinalControlPoint* cps, u32 cpcount, const CVector3f& position, f32 tolerance);

/// Length of a curve piece by polylines of 4, 8, 16, ... chords from `start` through sample(j / N), until
/// the relative change is at most `tolerance`; 0 when tolerance >= 1. Stops at 65536 chords or when the
/// length is not positive, so that a degenerate piece ends the refinement.
template <typename TSample>
f32 RefinedPolylineLength(const CVector3f& start, f32 tolerance, const TSample& sample)
{
    if (!(tolerance < 1.0f))
        return 0.0f;
    f32 previous = 0.0f;
    for (i32 pieces = 4;; pieces *= 2)
    {
        f32 length = 0.0f;
        CVector3f from = start;
        const f32 inv = 1.0f / f32(pieces);
        for (i32 j = 1; j <= pieces; ++j)
        {
            const CVector3f to = sample(f32(j) * inv);
            length += (to - from).GetLength();
            from = to;
        }
        if (!(length > 0.0f) || (length - previous) / length <= tolerance || pieces >= 65536)
            return length;
        previous = length;
    }
}

/// Composite Simpson rule: the sum over `intervals` equal intervals [a, b] of t0 .. t1 of
/// (f(a) + 4 f((a + b) / 2) + f(b)) (b - a) / 6; 0 when intervals <= 0.
template <typename TIntegrand>
f32 CompositeSimpson(f32 t0, f32 t1, i32 intervals, const TIntegrand& f)
{
    if (intervals <= 0)
        return 0.0f;
    const f32 inv = 1.0f / f32(intervals);
    const f32 width = t1 - t0;
    f32 sum = 0.0f;
    for (i32 j = 0; j < intervals; ++j)
    {
        const f32 a = f32(j) * inv * width + t0;
        const f32 b = f32(j + 1) * inv * width + t0;
        sum += (f(a) + 4.0f * f((a + b) * 0.5f) + f(b)) * (b - a) / 6.0f;
    }
    return sum;
}

class CCardinalSpline
{
public:
    std::vector<SCardinalControlPoint> m_ControlPoints;

    CCardinalSpline() = default;
    /// `count` control points, all zero.
    explicit CCardinalSpline(u32 count) : m_ControlPoints(count) {}
    /// Points from floats taken four at a time (SetControlPointsFromFloats).
    explicit CCardinalSpline(const std::vector<f32>& values);
    CCardinalSpline(const f32* values, u32 count);
    /// One point per position with scale 0.5; 3 or fewer positions leave the spline empty.
    explicit CCardinalSpline(const std::vector<CVector3f>& positions);

    /// Exact comparison of the control points.
    bool operator==(const CCardinalSpline& o) const { return m_ControlPoints == o.m_ControlPoints; }
    bool operator!=(const CCardinalSpline& o) const { return !(*this == o); }

    // Evaluation ------------------------------------------------------------------------------------------
    /// Point at t in [0, 1]; asserts at least 4 points (zero vector otherwise).
    CVector3f Sample(f32 t) const;
    CVector3f Sample(i32 segment, f32 s) const;
    /// Derivative with respect to the local parameter (multiply by GetNumSegments for d/dt).
    CVector3f SampleTangent(f32 t) const;
    CVector3f SampleTangent(i32 segment, f32 s) const;
    /// Second derivative with respect to the local parameter; zero with fewer than 4 points.
    CVector3f SampleCurveAcceleration(f32 t) const;
    CVector3f SampleCurveAcceleration(i32 segment, f32 s) const;
    SCardinalCurvature SampleCurvature(f32 t) const;
    SCardinalCurvature SampleCurvature(i32 segment, f32 s) const;
    /// up x tangent(t), not normalised; zero with fewer than 4 points.
    CVector3f SampleCrossTangent(f32 t, const CVector3f& up) const;
    /// up x GetTangentAtControlPoint(index), not normalised.
    CVector3f SampleCrossTangentAtControlPoint(u32 index, const CVector3f& up) const;
    /// P(index + 1) - P(index - 1), unscaled; an end index reports and gives the zero vector.
    CVector3f GetTangentAtControlPoint(u32 index) const;
    /// Frame at t: Z the tangent, X the cross tangent, Y = Z x X (all unit), position the point at t.
    CMatrix4f SampleFrame(f32 t, const CVector3f& up) const;
    /// Sample and SampleTangent on the sub-spline of points min_cp .. max_cp (t relative to it).
    CVector3f SampleInRange(f32 t, u32 min_cp, u32 max_cp) const;
    CVector3f SampleTangentInRange(f32 t, u32 min_cp, u32 max_cp) const;

    // Parameters and lengths ------------------------------------------------------------------------------
    bool HasValidLength() const { return m_ControlPoints.size() >= 4; }
    /// Points minus 3, or 0 below 4 points.
    u32 GetNumSegments() const { return HasValidLength() ? u32(m_ControlPoints.size() - 3) : 0u; }
    SCardinalSplinePos ComputePosition(f32 t) const { return CardinalComputePosition(t, u32(m_ControlPoints.size())); }
    void GetPosition(f32 t, i32& sub_index, f32& sub_t) const;
    /// t of a segment position: 0 for segment 0 or below 4 points, 1 from segment n - 2 on.
    f32 GetTAtPosition(i32 segment, f32 s) const;
    /// t of a control point: 0 for point 0 (and below 4 points), 1 for the last.
    f32 SampleTAtControlPoint(u32 index) const;
    /// Length of the inner polyline P1 .. P(n-2); 0 below 4 points.
    f32 GetChordLength() const;
    /// Composite Simpson arc length from t0 to t1 over `intervals` intervals; 0 when intervals <= 0.
    f32 GetLength(f32 t0, f32 t1, i32 intervals) const;
    /// One Simpson interval from t0 to t1, without the factor of the segment count.
    f32 GetSimpsonEstimate(f32 t0, f32 t1) const;
    /// Polyline-refined length of segment k (0-based); 0 when tolerance >= 1.
    f32 GetSegmentLength(u32 k, f32 tolerance) const;
    /// Sum of GetSegmentLength over all segments.
    f32 GetRefinedLength(f32 tolerance) const;
    /// t moved by a signed distance in one linear step (the tangent length at t), clamped to [0, 1].
    f32 AdvanceByDistance(f32 t, f32 distance) const;
    /// Local parameter moved by a distance inside one segment, clamped to [0, 1].
    f32 AdvanceInSegment(i32 segment, f32 s, f32 distance) const;
    /// Parameter in [0, 1] of the curve point nearest to a position (see CardinalFindClosestT).
    f32 FindClosestT(const CVector3f& position, f32 tolerance) const;
    /// FindClosestT on the sub-spline of points min_cp .. max_cp.
    f32 FindClosestTInRange(const CVector3f& position, u32 min_cp, u32 max_cp, f32 tolerance) const;
    /// First index with the smallest squared distance (inner points only when skip_ends); -1 when none.
    i32 FindNearestControlPoint(const CVector3f& position, bool skip_ends) const;
    /// An exactly equal point at once, else the nearest strictly within max_distance_sq; -1 when none.
    i32 FindControlPointNear(const CVector3f& position, f32 max_distance_sq) const;

    // Control points --------------------------------------------------------------------------------------
    /// Checks "(numValues&3) == 0"; takes 4 floats per point when there are at least 16, else leaves the points.
    void SetControlPointsFromFloats(const f32* values, u32 count);
    void SetControlPointsFromFloats(const std::vector<f32>& values)
    {
        SetControlPointsFromFloats(values.data(), u32(values.size()));
    }
    void AddControlPoint(const SCardinalControlPoint& control_point);
    /// Inserts before index; an index past the end appends.
    void InsertControlPoint(u32 index, const SCardinalControlPoint& control_point);
    void SetControlPoint(u32 index, const SCardinalControlPoint& control_point);
    /// Address of a point; null (after the report) for an index out of range.
    const SCardinalControlPoint* GetControlPoint(u32 index) const;
    SCardinalControlPoint* GetControlPointAt(u32 index);
    /// An index at or past the end does nothing.
    void RemoveControlPoint(u32 index);
    void RemoveLastControlPoint();
    void ClearControlPoints() { m_ControlPoints.clear(); }
    void Reserve(u32 count) { m_ControlPoints.reserve(count); }
    u32 Size() const { return u32(m_ControlPoints.size()); }
    u32 Capacity() const { return u32(m_ControlPoints.capacity()); }
    bool Empty() const { return m_ControlPoints.empty(); }
    /// Four floats per point.
    void GetControlPointsAsFloats(std::vector<f32>& out) const;
    /// Every position p becomes (p, 1) * matrix; scales unchanged.
    void Transform(const CMatrix4f& matrix);
    f32 GetControlPointDistanceSq(u32 index, const CVector3f& position) const;
    bool AreAllControlPointsFinite() const;

    // Validity --------------------------------------------------------------------------------------------
    /// At least 4 points, all finite, consecutive points at least 1 apart and finite samples.
    bool IsValid() const;
    bool HasMinimumSpacing() const;
    bool HasFiniteSamples() const;
    /// Drops unverifiable points and points closer than 1 to their predecessor; returns IsValid.
    bool RemoveInvalidControlPoints();

    // Derived searches and paths (splinewalker.cpp) --------------------------------------------------------
    /// Parameter of the curve point farthest from a position; refined down to max(tolerance, 0.1) world
    /// units when tolerance > 0.
    f32 FindFarthestT(const CVector3f& position, f32 tolerance) const;
    /// Nearest / farthest inner control point outside `radius` of the ends (0.5 when none), then optionally
    /// `iterations` halvings towards the neighbour.
    f32 FindClosestTNearControlPoints(const CVector3f& position, bool refine, f32 radius, i32 iterations) const;
    f32 FindFarthestTNearControlPoints(const CVector3f& position, bool refine, f32 radius, i32 iterations) const;
    /// Replaces the points by m + 2 points: the old end pairs and m - 2 inner points spaced evenly by length.
    void Resample(i32 count);
    /// A copy of the list without points whose removal turns no nearby horizontal tangent by more than
    /// `angle_degrees`.
    static std::vector<SCardinalControlPoint> SimplifyControlPoints(const std::vector<SCardinalControlPoint>& points,
                                                                    f32 angle_degrees);
    /// Grows `box` by the inner points and `margin`; appends one oriented box per segment at least 4 long.
    void BuildSegmentBoxes(CAabb& box, TArray<SOrientedBox>& boxes, f32 margin) const;
    /// Simpson integral of |normalised acceleration x up| from t0 to t1, times the segment count.
    f32 GetCrossAccelerationIntegral(f32 t0, f32 t1, i32 intervals, const CVector3f& up) const;

    // Names other code uses for the same operations -------------------------------------------------------
    f32 GetArcLength(f32 t0, f32 t1, i32 intervals) const { return GetLength(t0, t1, intervals); }
    u32 GetSegmentCount() const { return GetNumSegments(); }
    f32 GetPolylineLength() const { return GetChordLength(); }
    f32 GetControlPointParameter(u32 index) const { return SampleTAtControlPoint(index); }
    i32 FindClosestControlPoint(const CVector3f& position, bool skip_ends) const
    {
        return FindNearestControlPoint(position, skip_ends);
    }
    void GetSegmentAt(f32 t, i32& segment, f32& s) const { GetPosition(t, segment, s); }
    void FindSegment(f32 t, i32& segment, f32& s) const { GetPosition(t, segment, s); }

private:
    const SCardinalControlPoint* Points() const { return m_ControlPoints.data(); }
    u32 Count() const { return u32(m_ControlPoints.size()); }
    f32 TangentLength(f32 t) const;
};
