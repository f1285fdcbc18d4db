// Lines, segments, rays, circles, planes, spheres and triangles: closest points, distances and
// intersections.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "engine/math/line.h"
#include "engine/math/plane.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// ---------------------------------------------------------------------------------------------------
// Closest points and distances

TEST(ClosestPoints, SegmentEndsAndDegenerateSegments)
{
    const CVector3f a(0, 0, 0), b(1, 0, 0);
    struct SCase
    {
        CVector3f m_Point;
        CVector3f m_Closest;
        f32 m_T;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(5, 0, 0), b, 1.0f, "beyond b"},
        {CVector3f(-5, 0, 0), a, 0.0f, "before a"},
        {CVector3f(0.25f, 3, 0), CVector3f(0.25f, 0, 0), 0.25f, "beside the segment"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ClosestPointOnSegment(c.m_Point, a, b), c.m_Closest);
        CVector3f out;
        EXPECT_FLOAT_EQ(GetClosestPointOnSegment(c.m_Point, a, b, out), c.m_T);
        EXPECT_EQ(out, c.m_Closest);
    }

    CAssertRecorder recorder;
    CVector3f out(9, 9, 9);
    EXPECT_EQ(GetClosestPointOnSegment(CVector3f(3, 3, 3), a, a, out), 0.0f);
    EXPECT_EQ(out, a);
    EXPECT_EQ(ClosestPointOnSegment(CVector3f(3, 3, 3), a, a), a);
    CVector2f out2;
    EXPECT_EQ(GetClosestPointOnSegment(CVector2f(3, 3), CVector2f(1, 1), CVector2f(1, 1), out2), 0.0f);
    EXPECT_EQ(recorder.Count(), 0u);
    GetClosestParam(CVector3f(3, 3, 3), a, a);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("fDist2 != 0.f"));
#endif
}

TEST(ClosestPoints, Distances)
{
    const CVector3f a(0, 0, 0), b(4, 0, 0);
    EXPECT_FLOAT_EQ(GetDistanceSqrdToSegment(CVector3f(6, 3, 0), a, b), 13.0f);
    EXPECT_FLOAT_EQ(GetDistanceSqrdToLine(CVector3f(6, 3, 0), a, b), 9.0f);
    EXPECT_FLOAT_EQ(GetDistanceSqrdToLineXZ(CVector3f(6, 100, 3), a, b), 9.0f);
    EXPECT_FLOAT_EQ(GetDistanceSqrdToSegmentXZ(CVector3f(-2, 100, 0), a, b), 4.0f);
    EXPECT_FLOAT_EQ(GetDistanceSqrdToSegmentXZ(CVector3f(2, 100, 1), a, CVector3f(4, 50, 0)), 1.0f);
    EXPECT_EQ(ClosestPointOnSegmentXZ(CVector3f(1, 100, 5), a, CVector3f(4, 8, 0)), CVector3f(1, 2, 0));
    EXPECT_TRUE(IsNearSegmentXZ(a, b, CVector3f(2, 50, 0.9f), 1.0f));
    EXPECT_FALSE(IsNearSegmentXZ(a, b, CVector3f(2, 50, 1.0f), 1.0f));
    EXPECT_FLOAT_EQ(GetDistanceSqrd2D(CVector2f(1, 1), CVector2f(4, 5)), 25.0f);
    EXPECT_FLOAT_EQ(SLine(a, CVector3f(2, 0, 0)).GetParam(CVector3f(3, 1, 0)), 6.0f);
}

// ---------------------------------------------------------------------------------------------------
// Lines against lines

TEST(LineIntersections, ClosestParamsOfSkewAndParallelLines)
{
    const SLine x(CVector3f(0, 0, 0), CVector3f(1, 0, 0));
    const SLine z(CVector3f(2, 5, -3), CVector3f(0, 0, 1));
    f32 s = -1, t = -1;
    ASSERT_TRUE(x.GetClosestParams(z, s, t));
    EXPECT_FLOAT_EQ(s, 2.0f);
    EXPECT_FLOAT_EQ(t, 3.0f);
    f32 ps = 7, pt = 7;
    EXPECT_FALSE(x.GetClosestParams(SLine(CVector3f(0, 1, 0), CVector3f(2, 0, 0)), ps, pt));
    EXPECT_EQ(ps, 7.0f);
    EXPECT_EQ(pt, 7.0f);
}

TEST(LineIntersections, LinesOnTheGroundPlane)
{
    CVector3f out(0, 42, 0);
    ASSERT_TRUE(IntersectLinesXZ(CVector3f(0, 10, 0), CVector3f(1, 0, 1), CVector3f(4, -3, 0), CVector3f(-1, 5, 1), out));
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
    EXPECT_EQ(out.y, 42.0f); // y is not written
    EXPECT_FALSE(IntersectLinesXZ(CVector3f(0, 0, 0), CVector3f(1, 0, 0), CVector3f(0, 0, 1), CVector3f(2, 0, 0), out));
    CVector2f out2;
    ASSERT_TRUE(IntersectLinesXZ(CVector2f(0, 0), CVector2f(1, 1), CVector2f(4, 0), CVector2f(-1, 1), out2));
    EXPECT_FLOAT_EQ(out2.x, 2.0f);
    EXPECT_FLOAT_EQ(out2.y, 2.0f);
}

TEST(LineIntersections, IntegerSegments)
{
    struct SCase
    {
        SPoint2i m_A, m_B, m_C, m_D;
        bool m_Hit;
        SPoint2i m_Out;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}, "crossing diagonals"},
        {{0, 0}, {2, 2}, {0, 10}, {10, 0}, false, {}, "crossing lies beyond the first segment"},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, {}, "parallel"},
        {{0, 0}, {10, 10}, {0, 10}, {1, 9}, true, {5, 5}, "only the first segment's parameter is tested"},
        {{INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MIN}, {0, INT_MAX}, true, {0, 0}, "extreme coordinates do not overflow"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SPoint2i out{-7, -7};
        EXPECT_EQ(IntersectSegments2D(c.m_A, c.m_B, c.m_C, c.m_D, &out), c.m_Hit);
        if (c.m_Hit)
        {
            EXPECT_NEAR(out.x, c.m_Out.x, 1);
            EXPECT_NEAR(out.y, c.m_Out.y, 1);
        }
        EXPECT_EQ(IntersectSegments2D(c.m_A, c.m_B, c.m_C, c.m_D, nullptr), c.m_Hit);
    }
    f32 t = -1;
    EXPECT_TRUE(GetSegmentParam2D(CVector2f(0, 0), CVector2f(4, 0), CVector2f(1, -1), CVector2f(0, 1), t));
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_FALSE(GetSegmentParam2D(CVector2f(0, 0), CVector2f(4, 0), CVector2f(5, -1), CVector2f(0, 1), t));
    EXPECT_FALSE(GetSegmentParam2D(CVector2f(0, 0), CVector2f(4, 0), CVector2f(1, -1), CVector2f(2, 0), t));
}

TEST(LineIntersections, SegmentAgainstCircle)
{
    struct SCase
    {
        CVector2f m_A, m_B;
        i32 m_Count;
        CVector2f m_First;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector2f(-2, 1), CVector2f(2, 1), 1, CVector2f(0, 1), "tangent"},
        {CVector2f(-2, 0), CVector2f(2, 0), 2, CVector2f(-1, 0), "through the centre, nearer point first"},
        {CVector2f(0, 0), CVector2f(3, 0), 1, CVector2f(1, 0), "from inside"},
        {CVector2f(-2, 2), CVector2f(2, 2), 0, CVector2f(), "miss"},
        {CVector2f(2, 0), CVector2f(3, 0), 0, CVector2f(), "line crosses outside the segment"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CVector2f p0, p1;
        EXPECT_EQ(IntersectSegmentCircle2D(c.m_A, c.m_B, CVector2f(0, 0), 1.0f, p0, p1), c.m_Count);
        if (c.m_Count > 0)
        {
            EXPECT_NEAR(p0.x, c.m_First.x, 1e-5f);
            EXPECT_NEAR(p0.y, c.m_First.y, 1e-5f);
        }
        if (c.m_Count == 2)
        {
            EXPECT_NEAR(p1.x, 1.0f, 1e-5f);
        }
        EXPECT_EQ(IntersectSegmentCircle2D(c.m_A, c.m_B, CVector2f(0, 0), 1.0f), c.m_Count > 0);
    }
}

TEST(LineIntersections, LineAgainstPlane)
{
    const CVector3f planePoint(0, 2, 0), normal(0, 1, 0);
    CVector3f out(9, 9, 9);
    EXPECT_EQ(IntersectLinePlane(planePoint, CVector3f(5, 2, 5), normal, CVector3f(0, 1, 0), out), 0);
    EXPECT_EQ(out, CVector3f(9, 9, 9));
    EXPECT_EQ(IntersectLinePlane(planePoint, CVector3f(0, 0, 0), normal, CVector3f(1, 0, 0), out), 1);
    EXPECT_EQ(IntersectLinePlane(planePoint, CVector3f(1, 4, 0), normal, CVector3f(0, 1, 1), out), 2);
    EXPECT_EQ(out, CVector3f(1, 2, -2)); // behind the origin: lines extend both ways
}

TEST(LineIntersections, OrientationOnTheGroundPlane)
{
    // One winding of the triangle (b, c, d) counts as inside.
    const CVector3f b(0, 0, 0), c(4, 0, 0), d(0, 0, 4);
    EXPECT_TRUE(IsInsideTriangleXZ(CVector3f(1, 9, 1), b, c, d));
    EXPECT_FALSE(IsInsideTriangleXZ(CVector3f(3, 0, 3), b, c, d));
    EXPECT_FALSE(IsInsideTriangleXZ(CVector3f(1, 0, 0), b, c, d)); // on an edge: strict
    EXPECT_FALSE(IsInsideTriangleXZ(CVector3f(1, 9, 1), b, d, c)); // the other winding
    EXPECT_TRUE(IsInsideWedgeXZ(CVector3f(3, 0, 3), b, c, d));
}

// ---------------------------------------------------------------------------------------------------
// Rays and spheres

TEST(RaySphere, EntryFromOutsideExitFromInside)
{
    const SSphere unit(CVector3f(0, 0, 0), 1.0f);
    struct SCase
    {
        CVector3f m_Origin;
        bool m_Hit;
        f32 m_Enter;
        f32 m_Exit;
        const char* m_pWhy;
    };
    const f32 untouched = 123.0f;
    const SCase cases[] = {
        {CVector3f(0, 0, -5), true, 4.0f, untouched, "outside: only the entry is written"},
        {CVector3f(0, 0, 0), true, -1.0f, 1.0f, "inside: only the exit is written"},
        {CVector3f(0, 0, 5), false, -1.0f, untouched, "sphere behind the ray"},
        {CVector3f(0, 2, -5), false, -1.0f, untouched, "passes beside"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        f32 enter = 77.0f, exit = untouched;
        EXPECT_EQ(IntersectRaySphere(unit, SLineSegment(c.m_Origin, CVector3f(0, 0, 1), 100.0f), enter, exit), c.m_Hit);
        EXPECT_FLOAT_EQ(enter, c.m_Enter);
        EXPECT_FLOAT_EQ(exit, c.m_Exit);
    }
}

TEST(RaySphere, SegmentLength)
{
    const SSphere unit(CVector3f(0, 0, 0), 1.0f);
    f32 enter, exit = 0.0f;
    EXPECT_FALSE(IntersectSegmentSphere(SLineSegment(CVector3f(0, 0, -5), CVector3f(0, 0, 1), 3.0f), unit, enter, exit));
    EXPECT_TRUE(IntersectSegmentSphere(SLineSegment(CVector3f(0, 0, -5), CVector3f(0, 0, 1), 4.5f), unit, enter, exit));
    EXPECT_FLOAT_EQ(enter, 4.0f);
    const SLineSegment fromPoints = SLineSegment::FromPoints(CVector3f(0, 0, -5), CVector3f(0, 0, -2));
    EXPECT_FLOAT_EQ(fromPoints.m_Length, 3.0f);
    EXPECT_EQ(fromPoints.m_Direction, CVector3f(0, 0, 1));
}

TEST(Spheres, OverlapAndGrow)
{
    const SSphere a(CVector3f(0, 0, 0), 1.0f);
    EXPECT_FALSE(a.Overlaps(SSphere(CVector3f(2, 0, 0), 1.0f)));
    EXPECT_TRUE(a.Overlaps(SSphere(CVector3f(1.999f, 0, 0), 1.0f)));

    SBoundingSphere grow(CVector3f(0, 0, 0), 1.0f);
    grow.Grow(SSphere(CVector3f(4, 0, 0), 1.0f));
    EXPECT_EQ(grow.m_Center, CVector3f(2, 0, 0));
    EXPECT_FLOAT_EQ(grow.m_Radius, 3.0f);
    EXPECT_FLOAT_EQ(grow.m_RadiusSqrd, 9.0f);
    CAssertRecorder recorder;
    grow.Grow(SSphere(grow.m_Center, 1.0f));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("sq > 0.0f"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Triangles

TEST(Triangles, RayTriangleCulling)
{
    // Counter-clockwise seen from +z: the front face looks toward +z.
    const CVector3f A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);
    f32 t = 0, u = 0, v = 0;
    ASSERT_TRUE(IntersectRayTriangle(SLine(CVector3f(0.25f, 0.25f, 5), CVector3f(0, 0, -1)), A, B, C, t, u, v, true));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    const SLine fromBehind(CVector3f(0.25f, 0.25f, -5), CVector3f(0, 0, 1));
    EXPECT_FALSE(IntersectRayTriangle(fromBehind, A, B, C, t, u, v, true));
    EXPECT_TRUE(IntersectRayTriangle(fromBehind, A, B, C, t, u, v, false));
    EXPECT_FALSE(IntersectRayTriangle(SLine(CVector3f(0, 0, 1), CVector3f(1, 0, 0)), A, B, C, t, u, v, false));
    EXPECT_FALSE(IntersectRayTriangle(SLine(CVector3f(2, 2, 5), CVector3f(0, 0, -1)), A, B, C, t, u, v, false));
    // The parameter is not required to be positive.
    EXPECT_TRUE(IntersectRayTriangle(SLine(CVector3f(0.25f, 0.25f, 5), CVector3f(0, 0, 1)), A, B, C, t, u, v, false));
    EXPECT_FLOAT_EQ(t, -5.0f);
}

TEST(Triangles, SphereTriangle)
{
    const CVector3f A(0, 0, 0), B(1, 0, 0), C(0, 0, 1); // in the ground plane
    struct SCase
    {
        CVector3f m_Center;
        f32 m_Radius;
        bool m_Hit;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0.25f, 0.3f, 0.25f), 0.5f, true, "above the inside"},
        {CVector3f(0.25f, 3.0f, 0.25f), 0.5f, false, "far in front"},
        {CVector3f(0.5f, 0.0f, -0.3f), 0.5f, true, "touches an edge from the side"},
        {CVector3f(3.0f, 0.0f, 0.0f), 0.5f, false, "only touches the continuation of an edge"},
        {CVector3f(0.25f, -3.0f, 0.25f), 0.5f, true, "wholly behind, projecting inside, still counts"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SSphere sphere(c.m_Center, c.m_Radius);
        EXPECT_EQ(IntersectSphereTriangle(sphere, A, B, C, false), c.m_Hit);
        EXPECT_EQ(IntersectSphereTriangle(sphere, A, B, C, true), c.m_Hit);
    }
    CAssertRecorder recorder;
    EXPECT_FALSE(IntersectSphereTriangle(SSphere(CVector3f(0, 0, 0), 1.0f), A, B, B, false));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("sq > 0.0f"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Planes and cones

TEST(Planes, DistanceClassifyAndRays)
{
    SPlane plane(0, 2, 0, -4); // y = 2 before normalising
    plane.Normalize();
    EXPECT_EQ(plane, SPlane(0, 1, 0, -2));
    EXPECT_FLOAT_EQ(plane.GetDistance(CVector3f(5, 7, 5)), 5.0f);
    EXPECT_EQ(plane.Classify(CVector3f(0, 3, 0)), E_PLANE_IN_FRONT);
    EXPECT_EQ(plane.Classify(CVector3f(0, 2, 0)), E_PLANE_ON);
    EXPECT_EQ(plane.Classify(CVector3f(0, 1, 0)), E_PLANE_BEHIND);
    EXPECT_EQ(plane.Classify(CVector3f(0, std::numeric_limits<f32>::quiet_NaN(), 0)), E_PLANE_BEHIND);
    EXPECT_EQ(plane.IntersectRay(CVector3f(1, 5, 1), CVector3f(0, -2, 0)), CVector3f(1, 2, 1));
    EXPECT_EQ(plane.IntersectRay(CVector3f(1, 5, 1), CVector3f(1, 0, 0)), CVector3f(1, 5, 1));
}

TEST(Planes, ConesInFront)
{
    const SPlane ground(0, 1, 0, 0);
    const CVector3f down(0, -1, 0);
    struct SCase
    {
        CVector3f m_Apex;
        CVector3f m_Axis;
        f32 m_Range;
        f32 m_HalfAngle;
        bool m_InFront;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0, 10, 0), down, 5.0f, 0.3f, true, "pointing at the plane, short of it"},
        {CVector3f(0, 10, 0), down, 15.0f, 0.3f, false, "pointing at the plane, reaching through"},
        {CVector3f(0, 1, 0), CVector3f(1, 0, 0), 10.0f, 0.5f, false, "sideways, the rim dips below"},
        {CVector3f(0, 10, 0), CVector3f(1, 0, 0), 10.0f, 0.5f, true, "sideways, high enough"},
        {CVector3f(0, 1, 0), CVector3f(0, 1, 0), 10.0f, 0.5f, true, "pointing away"},
        {CVector3f(0, -1, 0), CVector3f(0, 1, 0), 10.0f, 0.5f, false, "apex behind"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const f32 cosAngle = std::cos(c.m_HalfAngle), sinAngle = std::sin(c.m_HalfAngle);
        EXPECT_EQ(ground.IsSpotConeInFront(c.m_Apex, c.m_Axis, c.m_Range, cosAngle, sinAngle), c.m_InFront);
        const f32 radius = c.m_Range * std::tan(c.m_HalfAngle);
        EXPECT_EQ(ground.IsConeInFront(c.m_Apex, c.m_Apex + c.m_Axis * c.m_Range, c.m_Axis, radius), c.m_InFront);
    }
}
} // namespace
