// CVector2f, CVector3f and CVector4f: the asserting normalise and its clamp, TryNormalize, angles,
// rotation about Y and moving toward a target.
#include <gtest/gtest.h>

#include <limits>

#include "engine/math/vector.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// ---------------------------------------------------------------------------------------------------
// Normalising

TEST(Vector, NormalizeZeroReportsOnceAndStaysZero)
{
    CAssertRecorder recorder;
    CVector3f v(0.0f, 0.0f, 0.0f);
    v.Normalize();
    EXPECT_EQ(v, CVector3f(0.0f, 0.0f, 0.0f));
    CVector2f v2;
    v2.Normalize();
    EXPECT_EQ(v2, CVector2f(0.0f, 0.0f));
    CVector4f v4;
    v4.Normalize();
    EXPECT_EQ(v4, CVector4f(0.0f, 0.0f, 0.0f, 0.0f));
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(recorder.Count(), 3u);
    for (const SRecordedAssert& a : recorder.Asserts())
        EXPECT_EQ(a.m_Expression, "sq > 0.0f");
#endif
}

TEST(Vector, NormalizeScalesToUnitLength)
{
    CVector3f v(3.0f, 0.0f, 4.0f);
    CVector3f& same = v.Normalize();
    EXPECT_EQ(&same, &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    const CVector3f original(0.0f, -2.0f, 0.0f);
    EXPECT_EQ(original.GetNormalized(), CVector3f(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(original, CVector3f(0.0f, -2.0f, 0.0f));

    CVector2f v2(0.0f, 5.0f);
    EXPECT_FLOAT_EQ(v2.NormalizeAndGetLength(), 5.0f);
    EXPECT_EQ(v2, CVector2f(0.0f, 1.0f));
    CVector4f v4(2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(v4.Normalize(), CVector4f(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Vector, NormalizeClampKeepsTinyVectorsFinite)
{
    // A squared length that underflows to a denormal would give an infinite reciprocal without the clamp.
    CVector3f v(1e-22f, 0.0f, 0.0f);
    v.Normalize();
    EXPECT_TRUE(v.Verify());
    EXPECT_FALSE(IsInff(v.x));
    EXPECT_EQ(NORMALIZE_MAX_SCALE, 2.6713738e22f);
}

TEST(Vector, TryNormalizeThresholdIsOnTheSquaredLength)
{
    struct SCase
    {
        CVector3f m_Input;
        bool m_Result;
        CVector3f m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0.003f, 0.0f, 0.0f), false, CVector3f(0.003f, 0.0f, 0.0f), "squared length 9e-6 is too short"},
        {CVector3f(0.004f, 0.0f, 0.0f), true, CVector3f(1.0f, 0.0f, 0.0f), "squared length 1.6e-5 normalises"},
        {CVector3f(0.0f, 0.0f, 0.0f), false, CVector3f(0.0f, 0.0f, 0.0f), "zero"},
        {CVector3f(0.0f, 0.0f, -7.0f), true, CVector3f(0.0f, 0.0f, -1.0f), "long"},
    };
    CAssertRecorder recorder; // none expected: TryNormalize never asserts
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CVector3f v = c.m_Input;
        EXPECT_EQ(v.TryNormalize(), c.m_Result);
        EXPECT_FLOAT_EQ(v.x, c.m_Expected.x);
        EXPECT_FLOAT_EQ(v.z, c.m_Expected.z);
    }
    EXPECT_EQ(recorder.Count(), 0u);

    CVector3f unchecked(0.0f, 0.0f, 0.0f);
    unchecked.NormalizeUnchecked();
    EXPECT_FALSE(unchecked.Verify());
}

TEST(Vector, FlattenedForms)
{
    CVector3f v(0.0f, 5.0f, 0.0f);
    v.FlattenTryNormalize(CVector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(v, CVector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(CVector3f(3.0f, 9.0f, 0.0f).GetFlattenedNormalized(), CVector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(CVector3f(0.001f, 9.0f, 0.0f).GetFlattenedTryNormalized(), CVector3f(0.001f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------------------------------
// Checks and angles

TEST(Vector, VerifyAcceptsInfinityButNotNan)
{
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    EXPECT_TRUE(CVector3f(inf, 0.0f, 0.0f).Verify());
    EXPECT_FALSE(CVector3f(0.0f, 0.0f, nan).Verify());
    EXPECT_TRUE(CVector2f(-inf, 1.0f).Verify());
    EXPECT_FALSE(CVector2f(nan, 1.0f).Verify());
    EXPECT_TRUE(CVector3f(1.0f, 2.0f, 3.0f).IsInRange(1.0f, 3.0f));
    EXPECT_FALSE(CVector3f(1.0f, 2.0f, 3.1f).IsInRange(1.0f, 3.0f));
}

TEST(Vector, IndexOperatorChecksTheRange)
{
    CVector3f v(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    v[1] = 5.0f;
    EXPECT_EQ(v.y, 5.0f);
    CAssertRecorder recorder;
    const CVector3f& c = v;
    EXPECT_EQ(c[3], 3.0f); // reported, then held to the last component
    EXPECT_EQ(v[-1], 1.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_TRUE(recorder.Saw("i >=0 && i < 3"));
#endif
}

TEST(Vector, AnglesBetweenVectors)
{
    struct SCase
    {
        CVector3f m_A;
        CVector3f m_B;
        f32 m_Angle;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(1, 0, 0), CVector3f(0, 0, 3), MATH_HALF_PI, "perpendicular"},
        {CVector3f(1, 0, 0), CVector3f(0.0009f, 0, 0), 0.0f, "too short to have an angle"},
        {CVector3f(0, 0, 0), CVector3f(1, 0, 0), 0.0f, "zero vector"},
        {CVector3f(1, 1, 0), CVector3f(2, 2, 0), 0.0f, "parallel"},
        {CVector3f(1, 0, 0), CVector3f(-1, 0, 0), MATH_PI, "opposite"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(GetAngleBetween(c.m_A, c.m_B), c.m_Angle, 2e-3f);
    }
    const CVector3f zero;
    EXPECT_EQ(GetCosAngleSqrd(zero, CVector3f(1, 0, 0)), 1.0f);
    EXPECT_EQ(GetSinAngleSqrd(zero, CVector3f(1, 0, 0)), 1.0f);
    EXPECT_FLOAT_EQ(GetCosAngleSqrd(CVector3f(1, 1, 0), CVector3f(1, 0, 0)), 0.5f);
    EXPECT_FLOAT_EQ(GetSinAngleSqrd(CVector3f(1, 1, 0), CVector3f(1, 0, 0)), 0.5f);
}

TEST(Vector, ProjectionFactorAssertsOnAZeroAxis)
{
    EXPECT_FLOAT_EQ(GetProjectionFactor(CVector3f(1, 3, 0), CVector3f(2, 0, 0)), 0.5f);
    CAssertRecorder recorder;
    EXPECT_TRUE(IsNanf(GetProjectionFactor(CVector3f(), CVector3f())));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("f != 0"));
#endif
}

TEST(Vector, ClipAgainstNormalRemovesOnlyTheOpposingPart)
{
    CVector3f into(1.0f, -2.0f, 0.0f);
    ClipAgainstNormal(into, CVector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(into, CVector3f(1.0f, 0.0f, 0.0f));
    CVector3f away(1.0f, 2.0f, 0.0f);
    ClipAgainstNormal(away, CVector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(away, CVector3f(1.0f, 2.0f, 0.0f));
}

TEST(Vector, RotationsUseTheFastSine)
{
    CVector3f v(1.0f, 7.0f, 0.0f);
    v.RotateY(MATH_HALF_PI);
    EXPECT_NEAR(v.x, 0.0f, 0.0011f);
    EXPECT_EQ(v.y, 7.0f);
    EXPECT_NEAR(v.z, 1.0f, 0.0011f);
    const CVector3f d = CVector3f(1.0f, 0.0f, 0.0f).GetRotatedY(0.0f);
    EXPECT_EQ(d, CVector3f(1.0f, 0.0f, 0.0f));
    CVector3f deg(1.0f, 0.0f, 0.0f);
    deg.RotateYDegrees(180.0f);
    EXPECT_NEAR(deg.x, -1.0f, 0.0011f);

    CVector2f v2(1.0f, 0.0f);
    v2.Rotate(MATH_HALF_PI);
    EXPECT_NEAR(v2.x, 0.0f, 0.0011f);
    EXPECT_NEAR(v2.y, 1.0f, 0.0011f);
}

// ---------------------------------------------------------------------------------------------------
// Moving toward a target and interpolation

TEST(Vector, MoveTowardsUsesTheHorizontalDistanceForArrival)
{
    EXPECT_EQ(MoveTowards(CVector3f(0, 0, 0), 1.0f, CVector3f(0, 100, 0)), CVector3f(0, 100, 0));
    const CVector3f step = MoveTowards(CVector3f(0, 0, 0), 1.0f, CVector3f(10, 0, 0));
    EXPECT_FLOAT_EQ(step.x, 1.0f);
    // Not yet within reach horizontally: the step follows the full 3D direction.
    const CVector3f slope = MoveTowards(CVector3f(0, 0, 0), 1.0f, CVector3f(3, 4, 0));
    EXPECT_FLOAT_EQ(slope.x, 0.6f);
    EXPECT_FLOAT_EQ(slope.y, 0.8f);
}

TEST(Vector, MoveTowardsBySpeed)
{
    const CVector3f a(0, 0, 0), b(10, 0, 0);
    EXPECT_FLOAT_EQ(MoveTowardsBySpeed(a, b, 5.0f, 1.0f, true).x, 5.0f);
    EXPECT_FLOAT_EQ(MoveTowardsBySpeed(a, b, 50.0f, 1.0f, true).x, 10.0f);
    EXPECT_FLOAT_EQ(MoveTowardsBySpeed(a, b, 50.0f, 1.0f, false).x, 50.0f);
    EXPECT_EQ(MoveTowardsBySpeed(b, b, 5.0f, 1.0f, true), b);
    EXPECT_FLOAT_EQ(MoveTowardsBySpeed(CVector2f(0, 0), CVector2f(0, 4), 1.0f, 2.0f, true).y, 2.0f);
}

TEST(Vector, LerpForms)
{
    CVector3f v(0, 0, 0);
    v.LerpInPlace(0.25f, CVector3f(4, 8, -4));
    EXPECT_EQ(v, CVector3f(1, 2, -1));
    EXPECT_EQ(Lerp(CVector3f(0, 0, 0), CVector3f(2, 2, 2), 0.5f), CVector3f(1, 1, 1));
    CVector2f v2(0, 0);
    v2.LerpInPlace(0.5f, CVector2f(2, -2));
    EXPECT_EQ(v2, CVector2f(1, -1));
}
} // namespace
