// Tests of CCardinalSpline: parameterisation, evaluation, lengths, searches, editing and validity.
#include "engine/curves/cardinalspline.h"

#include <gtest/gtest.h>

#include "engine/curves/tests/splinecurves.h"
#include "libs/testsupport/assertrecorder.h"

TEST(CardinalSpline, ParameterToSegmentPosition)
{
    struct SCase
    {
        u32 m_Count;
        f32 m_T;
        i32 m_SubIndex;
        f32 m_SubT;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {7, 1.0f, 4, 1.0f, "t = 1 is the end of the last segment"},
        {7, 0.0f, 1, 0.0f, "t = 0 is the start of the first segment"},
        {7, 0.5f, 3, 0.0f, "an inner point's t starts its segment"},
        {7, 0.625f, 3, 0.5f, "half way through segment 3"},
        {4, 0.25f, 1, 0.25f, "a single segment takes t as it is"},
        {7, 3.0f, 4, 1.0f, "above 1 clamps"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SCardinalSplinePos pos = CardinalComputePosition(c.m_T, c.m_Count);
        EXPECT_EQ(pos.m_SubIndex, c.m_SubIndex);
        EXPECT_NEAR(pos.m_SubT, c.m_SubT, 1e-6f);
    }
    const CCardinalSpline spline = CurvySpline();
    EXPECT_EQ(spline.GetNumSegments(), 4u);
    EXPECT_EQ(CCardinalSpline(3).GetNumSegments(), 0u);
    EXPECT_EQ(spline.GetTAtPosition(3, 0.5f), 0.625f);
    EXPECT_EQ(spline.GetTAtPosition(0, 0.5f), 0.0f);
    EXPECT_EQ(spline.GetTAtPosition(5, 0.5f), 1.0f);
}

TEST(CardinalSpline, SamplePassesThroughInnerPoints)
{
    const CCardinalSpline spline = CurvySpline();
    for (u32 j = 1; j + 1 < spline.Size(); ++j)
    {
        SCOPED_TRACE(j);
        ExpectNearVector(spline.Sample(spline.SampleTAtControlPoint(j)), spline.m_ControlPoints[j].m_Position);
    }
    EXPECT_EQ(spline.SampleTAtControlPoint(0), 0.0f);
    EXPECT_EQ(spline.SampleTAtControlPoint(6), 1.0f);
    // The derivative with respect to t is the local derivative times the segment count.
    const f32 h = 1e-3f;
    const CVector3f numeric = (spline.Sample(0.3f + h) - spline.Sample(0.3f - h)) / (2.0f * h);
    ExpectNearVector(spline.SampleTangent(0.3f) * 4.0f, numeric, 0.05f);
}

TEST(CardinalSpline, SmallScaleGivesChordTangentButHermitePoints)
{
    CCardinalSpline spline = CurvySpline();
    spline.m_ControlPoints[2].m_TangentScale = -0.01f;
    const CVector3f chord = spline.m_ControlPoints[3].m_Position - spline.m_ControlPoints[2].m_Position;
    for (f32 s : {0.0f, 0.25f, 0.8f, 1.0f})
        ExpectNearVector(spline.SampleTangent(2, s), chord, 0.0f);
    // The point still bends: the neighbouring scale still shapes it.
    const CVector3f straight = spline.m_ControlPoints[2].m_Position + chord * 0.5f;
    EXPECT_GT((spline.Sample(2, 0.5f) - straight).GetLength(), 0.1f);
    // A scale of 0.015 is a real scale again.
    spline.m_ControlPoints[2].m_TangentScale = 0.015f;
    EXPECT_GT((spline.SampleTangent(2, 0.5f) - chord).GetLength(), 1e-3f);
}

TEST(CardinalSpline, AccelerationAndCurvature)
{
    CCardinalSpline spline = CurvySpline();
    spline.m_ControlPoints[2].m_TangentScale = 0.0f;
    spline.m_ControlPoints[3].m_TangentScale = 0.0f;
    ExpectNearVector(spline.SampleCurveAcceleration(2, 0.3f), CVector3f(), 0.0f);
    EXPECT_NE(spline.SampleCurveAcceleration(1, 0.3f), CVector3f());
    ExpectNearVector(CCardinalSpline(3).SampleCurveAcceleration(0.5f), CVector3f(), 0.0f);

    EXPECT_NEAR(StraightSpline(5).SampleCurvature(0.4f).m_Curvature, 0.0f, 1e-6f);
    // A bend towards -Z turns positively about Y, its mirror image negatively.
    const CCardinalSpline left(std::vector<CVector3f>{{-2, 0, 0}, {0, 0, 0}, {4, 0, -1}, {6, 0, -4}});
    const CCardinalSpline right(std::vector<CVector3f>{{-2, 0, 0}, {0, 0, 0}, {4, 0, 1}, {6, 0, 4}});
    EXPECT_TRUE(left.SampleCurvature(0.5f).m_TurnsPositive);
    EXPECT_FALSE(right.SampleCurvature(0.5f).m_TurnsPositive);
    EXPECT_GT(left.SampleCurvature(0.5f).m_Curvature, 0.0f);
}

TEST(CardinalSpline, FrameAndCrossTangent)
{
    const CCardinalSpline spline = CurvySpline();
    const CVector3f up(0.0f, 1.0f, 0.0f);
    const CMatrix4f frame = spline.SampleFrame(0.4f, up);
    ExpectNearVector(frame.GetRow(2), spline.SampleTangent(0.4f).GetNormalized());
    ExpectNearVector(frame.GetRow(0), up.Cross(spline.SampleTangent(0.4f)).GetNormalized());
    ExpectNearVector(frame.GetRow(3), spline.Sample(0.4f));
    EXPECT_NEAR(frame.GetRow(1).GetLength(), 1.0f, 1e-5f);
    EXPECT_NEAR(frame.GetRow(1).Dot(frame.GetRow(0)), 0.0f, 1e-5f);
    EXPECT_EQ(frame.m[3][3], 1.0f);
    EXPECT_EQ(frame.m[0][3], 0.0f);
    ExpectNearVector(spline.GetTangentAtControlPoint(2), CVector3f(6, 1, 8), 0.0f);
    ExpectNearVector(spline.SampleCrossTangentAtControlPoint(2, up), up.Cross(CVector3f(6, 1, 8)), 0.0f);
    ExpectNearVector(CCardinalSpline(3).SampleCrossTangent(0.5f, up), CVector3f(), 0.0f);
}

TEST(CardinalSpline, Lengths)
{
    const CCardinalSpline straight = StraightSpline(6);
    EXPECT_NEAR(straight.GetChordLength(), 6.0f, 1e-6f);
    EXPECT_NEAR(straight.GetLength(0.0f, 1.0f, 4), 6.0f, 1e-4f);
    EXPECT_NEAR(straight.GetSimpsonEstimate(0.0f, 1.0f), 6.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(straight.GetRefinedLength(0.001f), 6.0f, 1e-4f);
    EXPECT_EQ(straight.GetLength(0.0f, 1.0f, 0), 0.0f);
    EXPECT_EQ(straight.GetSegmentLength(0, 1.0f), 0.0f);
    EXPECT_EQ(CCardinalSpline(3).GetChordLength(), 0.0f);

    const CCardinalSpline curvy = CurvySpline();
    const f32 refined = curvy.GetRefinedLength(1e-5f);
    EXPECT_GT(refined, curvy.GetChordLength());
    EXPECT_NEAR(curvy.GetLength(0.0f, 1.0f, 64), refined, refined * 1e-3f);
    // Coincident points make a zero-length segment; the refinement still ends.
    const CCardinalSpline collapsed(std::vector<CVector3f>(4, CVector3f(1, 1, 1)));
    EXPECT_EQ(collapsed.GetSegmentLength(0, 0.0f), 0.0f);
}

TEST(CardinalSpline, AdvanceByDistance)
{
    const CCardinalSpline straight = StraightSpline(6);
    struct SCase
    {
        f32 m_T;
        f32 m_Distance;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.3f, 0.0f, 0.3f, "no distance keeps t"},
        {0.25f, 1.5f, 0.5f, "a linear step of 1.5 on a 6-long line"},
        {0.5f, 100.0f, 1.0f, "far forward clamps to 1"},
        {0.5f, -100.0f, 0.0f, "far backward clamps to 0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(straight.AdvanceByDistance(c.m_T, c.m_Distance), c.m_Expected, 1e-5f);
    }
    EXPECT_NEAR(straight.AdvanceInSegment(2, 0.25f, 0.5f), 0.5f, 1e-5f);
    EXPECT_EQ(straight.AdvanceInSegment(2, 0.25f, 50.0f), 1.0f);
}

TEST(CardinalSpline, FindClosestT)
{
    const CCardinalSpline curvy = CurvySpline();
    for (f32 t : {0.1f, 0.37f, 0.5f, 0.82f})
    {
        SCOPED_TRACE(t);
        const f32 found = curvy.FindClosestT(curvy.Sample(t), 0.01f);
        EXPECT_LT((curvy.Sample(found) - curvy.Sample(t)).GetLength(), 0.05f);
    }
    const CCardinalSpline straight = StraightSpline(6);
    struct SCase
    {
        CVector3f m_Position;
        f32 m_Tolerance;
        f32 m_T;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{5.0f, 3.0f, 0.0f}, 0.0f, 0.5f, "coarse projection onto the inner polyline"},
        {{-10.0f, 0.0f, 0.0f}, 0.0f, 0.0f, "before the start: the first point"},
        {{50.0f, 0.0f, 0.0f}, 0.0f, 1.0f, "after the end: the last point"},
        {{3e5f, 0.0f, 3e5f}, 0.0f, 0.0f, "farther than 1e5 from every candidate keeps t = 0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(straight.FindClosestT(c.m_Position, c.m_Tolerance), c.m_T, 1e-5f);
    }
    // A range search measures t on the sub-spline of points 2 .. 5.
    EXPECT_NEAR(straight.FindClosestTInRange(CVector3f(7.0f, 1.0f, 0.0f), 2, 5, 0.0f), 0.5f, 1e-5f);
}

TEST(CardinalSpline, NearestControlPoints)
{
    const CCardinalSpline straight = StraightSpline(5);
    EXPECT_EQ(straight.FindNearestControlPoint(CVector3f(-5, 0, 0), false), 0);
    EXPECT_EQ(straight.FindNearestControlPoint(CVector3f(-5, 0, 0), true), 1);
    EXPECT_EQ(straight.FindNearestControlPoint(CVector3f(3, 0, 0), false), 1) << "ties keep the earlier";
    EXPECT_EQ(CCardinalSpline(2).FindNearestControlPoint(CVector3f(), true), -1);
    EXPECT_EQ(straight.FindControlPointNear(CVector3f(4, 0, 0), 0.0f), 2) << "an exact match wins at once";
    EXPECT_EQ(straight.FindControlPointNear(CVector3f(4.5f, 0, 0), 1.0f), 2);
    EXPECT_EQ(straight.FindControlPointNear(CVector3f(4.5f, 0, 0), 0.25f), -1) << "the limit is strict";
}

TEST(CardinalSpline, ConstructionAndEditing)
{
    EXPECT_TRUE(CCardinalSpline(std::vector<CVector3f>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).Empty());

    const std::vector<f32> twelve(12, 1.0f);
    CCardinalSpline kept = StraightSpline(4);
    kept.SetControlPointsFromFloats(twelve);
    EXPECT_EQ(kept, StraightSpline(4)) << "fewer than 16 floats leave the points";

    std::vector<f32> floats;
    for (i32 i = 0; i < 20; ++i)
        floats.push_back(f32(i));
    const CCardinalSpline from_floats(floats);
    ASSERT_EQ(from_floats.Size(), 5u);
    EXPECT_EQ(from_floats.GetControlPoint(1)->m_TangentScale, 7.0f);
    std::vector<f32> back;
    from_floats.GetControlPointsAsFloats(back);
    EXPECT_EQ(back, floats);
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        CCardinalSpline odd(floats.data(), 17);
        EXPECT_TRUE(recorder.Saw("(numValues&3) == 0"));
        EXPECT_TRUE(odd.Empty());
    }
#endif

    CCardinalSpline spline = StraightSpline(4);
    spline.InsertControlPoint(1, SCardinalControlPoint(1, 1, 1, 0.5f));
    spline.InsertControlPoint(99, SCardinalControlPoint(9, 9, 9, 0.5f));
    EXPECT_EQ(spline.Size(), 6u);
    EXPECT_EQ(spline.GetControlPoint(1)->m_Position, CVector3f(1, 1, 1));
    EXPECT_EQ(spline.GetControlPoint(5)->m_Position, CVector3f(9, 9, 9));
    spline.RemoveControlPoint(99);
    spline.RemoveControlPoint(1);
    spline.RemoveLastControlPoint();
    EXPECT_EQ(spline, StraightSpline(4));

    CMatrix4f move;
    move.SetTranslation(CVector3f(0, 5, 0));
    spline.Transform(move);
    EXPECT_EQ(spline.GetControlPoint(2)->m_Position, CVector3f(4, 5, 0));
    EXPECT_EQ(spline.GetControlPoint(2)->m_TangentScale, 0.5f);
    EXPECT_EQ(spline.GetControlPointDistanceSq(2, CVector3f(4, 5, 2)), 4.0f);
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        EXPECT_EQ(spline.GetControlPoint(4), nullptr);
        spline.SetControlPoint(4, SCardinalControlPoint());
        EXPECT_EQ(recorder.Count(), 2u);
        EXPECT_TRUE(recorder.Saw("index < m_ControlPoints.size()"));
    }
#endif
}

TEST(CardinalSpline, ValidityAndCleaning)
{
    EXPECT_TRUE(StraightSpline(5).IsValid());
    EXPECT_FALSE(StraightSpline(5, 0.5f).IsValid()) << "points closer than 1";
    EXPECT_FALSE(StraightSpline(3).IsValid());

    CCardinalSpline dense = StraightSpline(9, 0.5f);
    EXPECT_TRUE(dense.RemoveInvalidControlPoints());
    ASSERT_EQ(dense.Size(), 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(dense.GetControlPoint(i)->m_Position.x, f32(i)) << "every other point is kept";

    CCardinalSpline broken = StraightSpline(6);
    broken.m_ControlPoints[2].m_Position.y = NAN;
    broken.m_ControlPoints[4].m_Position.z = NAN;
    EXPECT_FALSE(broken.AreAllControlPointsFinite());
    EXPECT_FALSE(broken.IsValid());
    EXPECT_TRUE(broken.RemoveInvalidControlPoints());
    EXPECT_EQ(broken.Size(), 4u);
}

TEST(CardinalSpline, TooFewPointsReport)
{
#if VD_ASSERTS_ENABLED
    const CCardinalSpline four = StraightSpline(4);
    CCardinalSpline small = four;
    small.RemoveLastControlPoint();
    {
        CAssertRecorder recorder;
        ExpectNearVector(small.Sample(0.5f), CVector3f(), 0.0f);
        EXPECT_TRUE(recorder.Saw("m_ControlPoints.size() >= 4"));
        EXPECT_TRUE(recorder.Saw("cpcount >= 4"));
    }
    {
        CAssertRecorder recorder;
        four.Sample(1.5f);
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Asserts()[0].m_Message, "Sample outside [0,1] is crazypants!");
    }
    {
        CAssertRecorder recorder;
        ExpectNearVector(four.GetTangentAtControlPoint(3), CVector3f(), 0.0f);
        EXPECT_TRUE(recorder.Saw("point_index + 1 < m_ControlPoints.size() && point_index > 0"));
    }
    {
        CAssertRecorder recorder;
        ExpectNearVector(four.Sample(3, 0.5f), CVector3f(), 0.0f);
        EXPECT_TRUE(recorder.Saw("pos.m_SubIndex + 2 < (int)cpcount && pos.m_SubIndex >= 1"));
    }
#endif
}
