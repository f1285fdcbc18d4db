// Lines, segments and rays: closest points and squared distances (3D, on the horizontal XZ plane and in
// 2D), line and segment intersections, and ray tests against spheres and triangles.
#pragma once

#include "engine/math/sphere.h"
#include "engine/math/vector.h"

/// An infinite line: origin and direction (not necessarily unit).
struct SLine
{
    CVector3f m_Origin;
    CVector3f m_Direction;

    SLine() = default;
    SLine(const CVector3f& origin, const CVector3f& direction) : m_Origin(origin), m_Direction(direction) {}
    /// Through two points: origin a, direction normalise(b - a) (asserting normalise).
    static SLine FromPoints(const CVector3f& a, const CVector3f& b) { return SLine(a, (b - a).Normalize()); }

    /// (p - origin) . direction (not divided by the squared length).
    f32 GetParam(const CVector3f& p) const { return (p - m_Origin).Dot(m_Direction); }
    /// The parameters s (this line) and t (other) of the closest points; false with nothing written when
    /// the lines are parallel (|d1 x d2|^2 <= 1e-6).
    bool GetClosestParams(const SLine& other, f32& s, f32& t) const;
};

/// A segment, or a ray limited to a length: origin, unit direction and length.
struct SLineSegment
{
    CVector3f m_Origin;
    CVector3f m_Direction;
    f32 m_Length = 0.0f;

    SLineSegment() = default;
    SLineSegment(const CVector3f& origin, const CVector3f& direction, f32 length)
        : m_Origin(origin), m_Direction(direction), m_Length(length)
    {
    }
    /// From a to b (asserting normalise of b - a).
    static SLineSegment FromPoints(const CVector3f& a, const CVector3f& b)
    {
        return SLineSegment(a, (b - a).Normalize(), GetDistance(a, b));
    }
};

/// A point with integer coordinates.
struct SPoint2i
{
    i32 x = 0;
    i32 y = 0;
};

// Closest points and distances ------------------------------------------------------------------------

/// t = ((p - a).(b - a)) / |b - a|^2, unclamped; asserts a non-zero segment first.
f32 GetClosestParam(const CVector3f& p, const CVector3f& a, const CVector3f& b);
f32 GetClosestParam(const CVector2f& p, const CVector2f& a, const CVector2f& b);
/// The closest point of segment ab to p into out; returns its parameter (0 for a = b, with no assert).
f32 GetClosestPointOnSegment(const CVector3f& p, const CVector3f& a, const CVector3f& b, CVector3f& out);
f32 GetClosestPointOnSegment(const CVector2f& p, const CVector2f& a, const CVector2f& b, CVector2f& out);
/// The closest point of segment ab to p, without assert (a for a = b).
CVector3f ClosestPointOnSegment(const CVector3f& p, const CVector3f& a, const CVector3f& b);
f32 GetDistanceSqrdToSegment(const CVector3f& p, const CVector3f& a, const CVector3f& b);
/// Squared distance from p to the infinite line through a and b.
f32 GetDistanceSqrdToLine(const CVector3f& p, const CVector3f& a, const CVector3f& b);
/// The same on the XZ plane (y ignored).
f32 GetDistanceSqrdToLineXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b);
f32 GetDistanceSqrdToSegmentXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b);
/// t from the XZ projection, clamped to the ends; the result is a + (b - a) t in all three components.
CVector3f ClosestPointOnSegmentXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b);
/// GetDistanceSqrdToSegmentXZ(p, a, b) < r^2.
bool IsNearSegmentXZ(const CVector3f& a, const CVector3f& b, const CVector3f& p, f32 r);
f32 GetDistanceSqrd2D(const CVector2f& a, const CVector2f& b);

// Intersections and orientation ------------------------------------------------------------------------

/// Intersection of two lines flattened onto the XZ plane; writes out.x and out.z only. False when
/// parallel.
bool IntersectLinesXZ(const CVector3f& a, const CVector3f& da, const CVector3f& b, const CVector3f& db,
                      CVector3f& out);
/// The 2D form: points taken as (x, 0, y); writes both components.
bool IntersectLinesXZ(const CVector2f& a, const CVector2f& da, const CVector2f& b, const CVector2f& db,
                      CVector2f& out);
/// Segment a->b against c->d on integer points; only the parameter on the first segment is range-tested.
/// out (may be null) receives the crossing truncated toward zero.
bool IntersectSegments2D(const SPoint2i& a, const SPoint2i& b, const SPoint2i& c, const SPoint2i& d, SPoint2i* out);
/// The parameter t in [0, 1] on p + r t where it meets the line q + s u; false when parallel or outside.
bool GetSegmentParam2D(const CVector2f& p, const CVector2f& r, const CVector2f& q, const CVector2f& s, f32& t);
/// Crossings of segment a->b with a circle: 0, 1 or 2 (the nearer first).
i32 IntersectSegmentCircle2D(const CVector2f& a, const CVector2f& b, const CVector2f& center, f32 radius,
                             CVector2f& out0, CVector2f& out1);
bool IntersectSegmentCircle2D(const CVector2f& a, const CVector2f& b, const CVector2f& center, f32 radius);
/// 0 when the line origin lies on the plane (nothing written), 1 when the line is parallel, 2 with the
/// crossing in out.
i32 IntersectLinePlane(const CVector3f& planePoint, const CVector3f& origin, const CVector3f& normal,
                       const CVector3f& direction, CVector3f& out);
/// Strict orientation tests on the XZ plane for one winding of b, c, d.
bool IsInsideWedgeXZ(const CVector3f& p, const CVector3f& b, const CVector3f& c, const CVector3f& d);
bool IsInsideTriangleXZ(const CVector3f& p, const CVector3f& b, const CVector3f& c, const CVector3f& d);

/// Ray (segment origin, unit direction) against a sphere. tEnter is set to -1 first; from outside, tEnter
/// receives the entry distance; from inside, tExit receives the exit distance and tEnter stays -1. Only one
/// is written, so callers initialise tExit.
bool IntersectRaySphere(const SSphere& sphere, const SLineSegment& ray, f32& tEnter, f32& tExit);
/// IntersectRaySphere limited to the segment's length (tExit not negative and length >= tEnter).
bool IntersectSegmentSphere(const SLineSegment& segment, const SSphere& sphere, f32& tEnter, f32& tExit);
/// Moller-Trumbore; u and v are written as computed; t is not required to be positive. With cull set,
/// back faces (det < 1e-6) are rejected.
bool IntersectRayTriangle(const SLine& line, const CVector3f& A, const CVector3f& B, const CVector3f& C, f32& t,
                          f32& u, f32& v, bool cull);
/// True when the sphere touches the triangle (only the front side is rejected by distance).
bool IntersectSphereTriangle(const SSphere& sphere, const CVector3f& A, const CVector3f& B, const CVector3f& C,
                             bool cull);
