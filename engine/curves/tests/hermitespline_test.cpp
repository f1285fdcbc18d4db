// Tests of the Hermite node spline and the scalar interpolation helpers.
#include "engine/curves/hermitespline.h"

#include <gtest/gtest.h>

#include "engine/curves/tests/splinecurves.h"

TEST(HermiteSpline, BuildFromFourControlPoints)
{
    const CCardinalSpline cardinal(std::vector<CVector3f>{{0, 0, 0}, {2, 0, 0}, {2, 3, 4}, {2, 3, 10}});
    CHermiteSpline spline;
    spline.BuildFromCardinalSpline(cardinal);
    ASSERT_EQ(spline.Nodes.size(), 2u);
    EXPECT_EQ(spline.Nodes[0].m_Position, CVector3f(2, 0, 0));
    ExpectNearVector(spline.Nodes[0].m_Tangent, CVector3f(1, 0, 0));
    EXPECT_EQ(spline.Nodes[0].m_Length, 5.0f);
    EXPECT_EQ(spline.Nodes[1].m_Position, CVector3f(2, 3, 4));
    ExpectNearVector(spline.Nodes[1].m_Tangent, CVector3f(0, 0, 1));
    EXPECT_EQ(spline.Nodes[1].m_Length, 0.0f);
    EXPECT_EQ(spline.m_TotalLength, 5.0f);
}

TEST(HermiteSpline, InnerTangentBisectsAndValuesSurvive)
{
    const CCardinalSpline line(std::vector<CVector3f>{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}});
    CHermiteSpline spline;
    spline.Nodes.resize(1);
    spline.Nodes[0].m_Value = 7.0f;
    spline.BuildFromCardinalSpline(line);
    ASSERT_EQ(spline.Nodes.size(), 3u);
    ExpectNearVector(spline.Nodes[1].m_Tangent, CVector3f(1, 1, 0).GetNormalized());
    EXPECT_EQ(spline.Nodes[0].m_Value, 7.0f) << "owner values are left alone";

    CHermiteSpline untouched;
    untouched.Assign(spline);
    untouched.BuildFromCardinalSpline(CCardinalSpline(3));
    EXPECT_EQ(untouched.Nodes.size(), 3u);
    EXPECT_EQ(untouched.m_TotalLength, spline.m_TotalLength);
}

TEST(HermiteSpline, Evaluate)
{
    const CCardinalSpline cardinal(std::vector<CVector3f>{{0, 0, 0}, {2, 0, 0}, {2, 3, 4}, {2, 3, 10}});
    CHermiteSpline spline;
    spline.BuildFromCardinalSpline(cardinal);
    spline.Nodes[0].m_Value = 1.0f;
    spline.Nodes[1].m_Value = 3.0f;

    CVector3f point, tangent;
    f32 value = 0.0f;
    spline.Evaluate(0.5f, &point, &tangent, &value);
    const CVector3f t0 = CVector3f(1, 0, 0) * 5.0f;
    const CVector3f t1 = CVector3f(0, 0, 1) * 5.0f;
    ExpectNearVector(point, (CVector3f(2, 0, 0) + CVector3f(2, 3, 4)) * 0.5f + (t0 - t1) * 0.125f);
    ExpectNearVector(tangent, HermiteTangent(0.5f, CVector3f(2, 0, 0), CVector3f(2, 3, 4), t0, t1));
    EXPECT_NEAR(value, 2.0f, 1e-5f) << "equal slopes cancel at the midpoint";

    spline.Evaluate(1.0f, &point, &tangent, &value);
    EXPECT_EQ(point, CVector3f(2, 3, 4));
    EXPECT_EQ(tangent, spline.Nodes[1].m_Tangent) << "the stored unit tangent, not a derivative";
    EXPECT_EQ(value, 3.0f);
    spline.Evaluate(NAN, &point, nullptr, nullptr);
    EXPECT_EQ(point, CVector3f(2, 0, 0));
}

TEST(HermiteSpline, Lengths)
{
    CHermiteSpline straight;
    straight.Nodes.resize(2);
    straight.Nodes[0] = {{0, 0, 0}, {1, 0, 0}, 0.0f, 3.0f};
    straight.Nodes[1] = {{3, 0, 0}, {1, 0, 0}, 0.0f, 0.0f};
    straight.m_TotalLength = 3.0f;
    EXPECT_NEAR(straight.GetSegmentLength(0, 0.001f), 3.0f, 1e-5f);
    EXPECT_NEAR(straight.GetRefinedLength(0.001f), 3.0f, 1e-5f);
    EXPECT_EQ(straight.GetSegmentLength(0, 1.0f), 0.0f);
    EXPECT_EQ(straight.GetSegmentLength(1, 0.01f), 0.0f) << "the last node starts no segment";

    const f32 four = straight.GetLength(0.0f, 1.0f, 4);
    const f32 sum = straight.GetSimpsonEstimate(0.0f, 0.25f) + straight.GetSimpsonEstimate(0.25f, 0.5f) +
                    straight.GetSimpsonEstimate(0.5f, 0.75f) + straight.GetSimpsonEstimate(0.75f, 1.0f);
    EXPECT_NEAR(four, sum * 2.0f, 1e-5f);
}

TEST(HermiteSpline, ScalarInterpolation)
{
    const f32 values[] = {1.0f, 4.0f, 2.0f, 8.0f};
    struct SCase
    {
        f32 m_T;
        u32 m_Count;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, 4, 1.0f, "t = 0 is the first value"},
        {1.0f, 4, 8.0f, "t = 1 is the last value"},
        {1.0f / 3.0f, 4, 4.0f, "a knot returns its value"},
        {0.7f, 1, 1.0f, "one value is constant"},
        {-3.0f, 4, 1.0f, "t is clamped"},
        {0.5f, 2, 2.5f, "two values: the midpoint"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(CatmullRomScalar(c.m_T, c.m_Count, values), c.m_Expected, 1e-5f);
    }
    EXPECT_EQ(CatmullRomScalar(0.5f, 0, values), 0.0f);
    EXPECT_EQ(HermiteScalar(0.0f, 2.0f, 5.0f, 1.0f, 1.0f), 2.0f);
    EXPECT_EQ(HermiteScalar(1.0f, 2.0f, 5.0f, 1.0f, 1.0f), 5.0f);
}
