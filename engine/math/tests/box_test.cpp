// CAabb (half-open containment, closed overlap, transformed bounds, slab rays), SRay and SOrientedBox.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "engine/math/box.h"
#include "engine/math/orientedbox.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
const CAabb kUnit(CVector3f(0, 0, 0), CVector3f(1, 1, 1));

// ---------------------------------------------------------------------------------------------------
// Containment and overlap

TEST(Aabb, ContainmentIsHalfOpen)
{
    struct SCase
    {
        CVector3f m_Point;
        bool m_Inside;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0, 0, 0), true, "on the minimum corner"},
        {CVector3f(1, 1, 1), false, "on the maximum corner"},
        {CVector3f(0.5f, 1.0f, 0.5f), false, "on the top face"},
        {CVector3f(0.5f, 0.0f, 0.5f), true, "on the bottom face"},
        {CVector3f(0.5f, 0.5f, 0.5f), true, "centre"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(kUnit.IsInside(c.m_Point), c.m_Inside);
    }
    EXPECT_TRUE(kUnit.IsInsideXZ(CVector3f(0.5f, 99, 0.5f)));
    EXPECT_FALSE(kUnit.ContainsBox(kUnit)); // its own maximum is outside
    EXPECT_TRUE(kUnit.ContainsBox(CAabb(CVector3f(0.1f, 0.1f, 0.1f), CVector3f(0.9f, 0.9f, 0.9f))));
    EXPECT_TRUE(kUnit.ContainsBoxXZ(CAabb(CVector3f(0.1f, -5, 0.1f), CVector3f(0.9f, 5, 0.9f))));
}

TEST(Aabb, SharedFacesOverlapButHaveNoIntersection)
{
    const CAabb neighbour(CVector3f(1, 0, 0), CVector3f(2, 1, 1));
    EXPECT_TRUE(kUnit.Intersects(neighbour));
    EXPECT_TRUE(kUnit.IntersectsXZ(neighbour));
    CAabb box = kUnit;
    EXPECT_FALSE(box.Intersect(neighbour));
    EXPECT_EQ(box, kUnit);

    const CAabb overlapping(CVector3f(0.5f, -1, 0.25f), CVector3f(3, 0.5f, 0.75f));
    ASSERT_TRUE(box.Intersect(overlapping));
    EXPECT_EQ(box, CAabb(CVector3f(0.5f, 0, 0.25f), CVector3f(1, 0.5f, 0.75f)));
    EXPECT_FALSE(kUnit.Intersects(CAabb(CVector3f(0, 1.5f, 0), CVector3f(1, 2, 1))));
    EXPECT_TRUE(kUnit.IntersectsXZ(CAabb(CVector3f(0, 1.5f, 0), CVector3f(1, 2, 1))));
}

// ---------------------------------------------------------------------------------------------------
// Points and distances

TEST(Aabb, CornersAndDistances)
{
    EXPECT_EQ(kUnit.GetNearestCorner(kUnit.GetCenter()), CVector3f(1, 1, 1)); // ties choose the maximum
    EXPECT_EQ(kUnit.GetNearestCorner(CVector3f(0.2f, 0.9f, -3)), CVector3f(0, 1, 0));
    EXPECT_EQ(kUnit.GetFarthestCorner(CVector3f(0.2f, 0.9f, -3)), CVector3f(1, 0, 1));
    EXPECT_EQ(kUnit.GetFarthestCorner(kUnit.GetCenter()), CVector3f(1, 1, 1));

    struct SCase
    {
        CVector3f m_Point;
        f32 m_Distance;
        f32 m_MaxDistance;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0.5f, 0.5f, 0.5f), 0.0f, 0.75f, "inside"},
        {CVector3f(3, 0, 0), 4.0f, 9.0f + 1.0f + 1.0f, "beyond x"},
        {CVector3f(-1, 2, 0.5f), 2.0f, 4.0f + 4.0f + 0.25f, "beyond two faces"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_FLOAT_EQ(kUnit.GetDistanceSqrd(c.m_Point), c.m_Distance);
        EXPECT_FLOAT_EQ(kUnit.GetMaxDistanceSqrd(c.m_Point), c.m_MaxDistance);
    }
    EXPECT_FLOAT_EQ(kUnit.GetDistanceSqrdXZ(CVector3f(3, 50, 0.5f)), 4.0f);
    EXPECT_FLOAT_EQ(kUnit.GetMaxDistanceSqrdXZ(CVector3f(3, 50, 0)), 10.0f);
    EXPECT_EQ(kUnit.GetClosestPoint(CVector3f(3, -2, 0.5f)), CVector3f(1, 0, 0.5f));
}

TEST(Aabb, GrowingExtentsAndVerify)
{
    CAabb box;
    box.SetEmpty();
    EXPECT_FALSE(box.IsValid());
    box.AddPoint(CVector3f(1, 2, 3));
    box.AddPoint(CVector3f(-1, 5, 0));
    EXPECT_EQ(box, CAabb(CVector3f(-1, 2, 0), CVector3f(1, 5, 3)));
    EXPECT_TRUE(box.IsValid());
    EXPECT_FLOAT_EQ(box.GetMaxExtent(), 3.0f);
    EXPECT_FLOAT_EQ(box.GetMinExtent(), 2.0f);
    EXPECT_FLOAT_EQ(box.GetMaxExtentXZ(), 3.0f);
    EXPECT_FLOAT_EQ(box.GetMinExtentXZ(), 2.0f);

    CAssertRecorder recorder;
    EXPECT_TRUE(box.Verify());
    EXPECT_EQ(recorder.Count(), 0u);
    const CAabb inverted(CVector3f(1, 0, 0), CVector3f(0, 1, 1));
    EXPECT_TRUE(inverted.Verify());
    const CAabb broken(CVector3f(0, std::numeric_limits<f32>::quiet_NaN(), 0), CVector3f(1, 1, 1));
    EXPECT_FALSE(broken.Verify());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("this->m_Min.x <= this->m_Max.x"));
    EXPECT_TRUE(recorder.Saw("m_Min.Verify()"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Transformed boxes

TEST(Aabb, TransformedBoundsOfARotatedBox)
{
    const CAabb box(CVector3f(-1, -1, -1), CVector3f(1, 1, 1));
    CMatrix4f m;
    m.MakeRotationY(MATH_PI / 4.0f).SetTranslation(CVector3f(10, 0, 0));
    CVector3f lo(99, 99, 99), hi(-99, -99, -99);
    box.TransformedBounds(m, lo, hi);
    EXPECT_NEAR(lo.x, 10.0f - 1.4142f, 3e-3f);
    EXPECT_NEAR(hi.x, 10.0f + 1.4142f, 3e-3f);
    EXPECT_NEAR(lo.z, -1.4142f, 3e-3f);
    EXPECT_NEAR(hi.z, 1.4142f, 3e-3f);
    EXPECT_EQ(lo.y, -1.0f);
    EXPECT_EQ(hi.y, 1.0f);

    CAabb around;
    around.FromTransformedBox(m, 2.0f, 2.0f, 2.0f);
    EXPECT_NEAR(around.m_Min.x, lo.x, 1e-5f);
    EXPECT_NEAR(around.m_Max.z, hi.z, 1e-5f);
    EXPECT_FLOAT_EQ(around.m_Max.y, 1.0f);
}

// ---------------------------------------------------------------------------------------------------
// Slab rays

TEST(Aabb, RayAgainstTheBox)
{
    const SRay ray(CVector3f(-5, 0.5f, 0.5f), CVector3f(1, 0, 0));
    EXPECT_EQ(ray.m_Sign[0], 0);
    EXPECT_TRUE(IsInff(ray.m_InvDirection.y));
    struct SCase
    {
        SRay m_Ray;
        f32 m_T0;
        f32 m_T1;
        bool m_Hit;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {ray, 0.0f, 10.0f, true, "reaches the box"},
        {ray, 0.0f, 4.0f, false, "stops short"},
        {ray, 6.5f, 10.0f, false, "starts past the box"},
        {SRay(CVector3f(5, 0.5f, 0.5f), CVector3f(-1, 0, 0)), 0.0f, 10.0f, true, "from the other side"},
        {SRay(CVector3f(-5, 2.0f, 0.5f), CVector3f(1, 0, 0)), 0.0f, 10.0f, false, "passes above"},
        {SRay(CVector3f(-1, -1, -1), CVector3f(1, 1, 1)), 0.0f, 10.0f, true, "diagonal"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(kUnit.IntersectsRay(c.m_Ray, c.m_T0, c.m_T1), c.m_Hit);
    }
    EXPECT_EQ(SRay(CVector3f(), CVector3f(-0.0f, -1, 2)).m_Sign[0], 1);
}

TEST(Aabb, SegmentEntryOrExit)
{
    f32 t = -1.0f;
    ASSERT_TRUE(kUnit.IntersectSegment(SRay(CVector3f(-1, 0.5f, 0.5f), CVector3f(4, 0, 0)), t));
    EXPECT_FLOAT_EQ(t, 0.25f);
    ASSERT_TRUE(kUnit.IntersectSegment(SRay(CVector3f(0.5f, 0.5f, 0.5f), CVector3f(2, 0, 0)), t));
    EXPECT_FLOAT_EQ(t, 0.25f); // from inside: the exit
    EXPECT_FALSE(kUnit.IntersectSegment(SRay(CVector3f(-1, 0.5f, 0.5f), CVector3f(0.5f, 0, 0)), t));
    EXPECT_FALSE(kUnit.IntersectSegment(SRay(CVector3f(2, 0.5f, 0.5f), CVector3f(1, 0, 0)), t));
}

TEST(Aabb, ScreenRayThroughTheCentreLooksAlongMinusZ)
{
    CMatrix4f projection;
    projection.MakePerspectiveFov(1.0f, 1.0f, 0.1f, 100.0f);
    CMatrix4f camera;
    camera.SetTranslation(CVector3f(0, 0, 5));
    // The camera looks along -Z: row 2 of the frame must be +Z for the ray to point at -Z.
    CMatrix4f lookDown;
    lookDown.MakeCameraLookAt(CVector3f(0, 0, 5), CVector3f(0, 0, -1), CVector3f(0, 1, 0));
    const SRay centre = SRay::FromScreenPoint(50, 50, 100, 100, projection, lookDown);
    EXPECT_EQ(centre.m_Origin, CVector3f(0, 0, 5));
    EXPECT_NEAR(centre.m_Direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.m_Direction.y, 0.0f, 1e-6f);
    EXPECT_EQ(centre.m_Sign[2], 0);
    const SRay corner = SRay::FromScreenPoint(0, 0, 100, 100, projection, camera);
    EXPECT_LT(corner.m_Direction.x, 0.0f);
    EXPECT_GT(corner.m_Direction.y, 0.0f); // pixel row 0 is the top
}

// ---------------------------------------------------------------------------------------------------
// Oriented boxes

SOrientedBox MakeBox(const CVector3f& center, f32 yaw, const CVector3f& half)
{
    CMatrix4f m;
    m.MakeRotationY(yaw).SetTranslation(center);
    SOrientedBox box;
    box.FromCornersAndTransform(-half, half, m);
    return box;
}

TEST(OrientedBox, FromCornersAndContainment)
{
    CMatrix4f m;
    m.SetTranslation(CVector3f(10, 0, 0));
    SOrientedBox box;
    box.FromCornersAndTransform(CVector3f(0, 0, 0), CVector3f(2, 4, 6), m);
    EXPECT_EQ(box.m_HalfExtents, CVector3f(1, 2, 3));
    EXPECT_EQ(box.GetCenter(), CVector3f(11, 2, 3));
    EXPECT_TRUE(box.IsInside(CVector3f(12, 2, 3))); // on a face: closed
    EXPECT_TRUE(box.IsInside(CVector3f(10, 0, 0)));
    EXPECT_FALSE(box.IsInside(CVector3f(12.01f, 2, 3)));

    CVector3f corners[8];
    box.GetCorners(corners);
    EXPECT_EQ(corners[0], CVector3f(12, 4, 6));
    EXPECT_EQ(corners[1], CVector3f(12, 0, 6));
    EXPECT_EQ(corners[2], CVector3f(12, 4, 0));
    EXPECT_EQ(corners[7], CVector3f(10, 0, 0));
}

TEST(OrientedBox, TransformByUsesTheLocalTransform)
{
    SOrientedBox box = MakeBox(CVector3f(), 0.0f, CVector3f(1, 1, 1));
    CMatrix4f local;
    local.SetTranslation(CVector3f(0, 1, 0));
    box.SetLocalTransform(local);
    CMatrix4f owner;
    owner.MakeRotationY(MATH_HALF_PI).SetTranslation(CVector3f(5, 0, 0));
    box.TransformBy(owner);
    EXPECT_EQ(box.GetCenter(), CVector3f(5, 1, 0));
    EXPECT_NEAR(box.GetAxis(0).z, -1.0f, 2e-3f);
}

TEST(OrientedBox, SeparatingAxes)
{
    const CVector3f unit(1, 1, 1);
    struct SCase
    {
        SOrientedBox m_A;
        SOrientedBox m_B;
        bool m_Hit;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {MakeBox(CVector3f(), 0.0f, unit), MakeBox(CVector3f(), 0.0f, unit), true, "identical"},
        {MakeBox(CVector3f(), 0.0f, unit), MakeBox(CVector3f(2.001f, 0, 0), 0.0f, unit), false, "just apart"},
        {MakeBox(CVector3f(), 0.0f, unit), MakeBox(CVector3f(1.999f, 0, 0), 0.0f, unit), true, "just touching"},
        {MakeBox(CVector3f(), 0.0f, unit), MakeBox(CVector3f(2.3f, 0, 0), MATH_PI / 4.0f, unit), true,
         "a turned corner reaches in"},
        {MakeBox(CVector3f(), 0.0f, unit), MakeBox(CVector3f(2.3f, 2.3f, 0), MATH_PI / 4.0f, unit), false,
         "separated along a diagonal"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_A.Intersects(c.m_B), c.m_Hit);
        EXPECT_EQ(c.m_B.Intersects(c.m_A), c.m_Hit);
    }
}

TEST(OrientedBox, LineSlabs)
{
    const SOrientedBox box = MakeBox(CVector3f(5, 0, 0), 0.0f, CVector3f(1, 1, 1));
    f32 enter = -1, exit = -1;
    ASSERT_TRUE(box.IntersectLine(CVector3f(0, 0, 0), CVector3f(1, 0, 0), enter, exit));
    EXPECT_FLOAT_EQ(enter, 4.0f);
    EXPECT_FLOAT_EQ(exit, 6.0f);
    ASSERT_TRUE(box.IntersectLine(CVector3f(5, 0, 0), CVector3f(1, 0, 0), enter, exit));
    EXPECT_EQ(enter, 1.1754944e-38f); // from inside: never negative
    EXPECT_FLOAT_EQ(exit, 1.0f);
    EXPECT_FALSE(box.IntersectLine(CVector3f(0, 3, 0), CVector3f(1, 0, 0), enter, exit)); // parallel, outside
    EXPECT_FALSE(box.IntersectLine(CVector3f(10, 0, 0), CVector3f(1, 0, 0), enter, exit)); // behind
}
} // namespace
