// Tests of the arc-length walker, the two steppers and the paths and searches derived from a spline.
#include "engine/curves/splinewalker.h"

#include <gtest/gtest.h>

#include "engine/math/box.h"
#include "engine/math/orientedbox.h"
#include "engine/curves/tests/splinecurves.h"
#include "libs/testsupport/assertrecorder.h"

TEST(CardinalSplineWalker, MovesByArcLength)
{
    const CCardinalSpline straight = StraightSpline(12);
    CCardinalSplineWalker walker(straight, 0.1f);
    const CVector3f start = walker.Sample();
    walker.Advance(5.0f);
    EXPECT_NEAR((walker.Sample() - start).GetLength(), 5.0f, 0.1f);
    walker.Retreat(3.0f);
    EXPECT_NEAR((walker.Sample() - start).GetLength(), 2.0f, 0.1f);

    const CCardinalSpline curvy = CurvySpline();
    CCardinalSplineWalker on_curve(curvy, 0.2f);
    const f32 t0 = on_curve.GetT();
    on_curve.Advance(4.0f);
    EXPECT_NEAR(curvy.GetLength(t0, on_curve.GetT(), 32), 4.0f, 0.1f);
}

TEST(CardinalSplineWalker, EdgesOfMovement)
{
    const CCardinalSpline curvy = CurvySpline();
    struct SCase
    {
        f32 m_T;
        f32 m_Distance;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.3f, 0.0f, 0.3f, "no distance stays in place"},
        {0.9f, 1000.0f, 1.0f, "past the end stops at t = 1"},
        {0.1f, -1000.0f, 0.0f, "far backward stops at t = 0"},
        {1.0f, 5.0f, 1.0f, "at the end nothing moves forward"},
        {0.4f, NAN, 0.4f, "not a number leaves the walker"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CCardinalSplineWalker walker(curvy, c.m_T);
        walker.Advance(c.m_Distance);
        EXPECT_NEAR(walker.GetT(), c.m_Expected, 1e-6f);
    }

    CCardinalSplineWalker a(curvy, 0.6f);
    CCardinalSplineWalker b(curvy, 0.6f);
    a.Advance(-3.0f);
    b.Retreat(3.0f);
    EXPECT_EQ(a.GetT(), b.GetT());
    EXPECT_LT(a.GetT(), 0.6f);

    const CCardinalSplineWalker source(curvy, 0.5f);
    const CCardinalSplineWalker ahead = source + 2.0f;
    const CCardinalSplineWalker behind = source - 2.0f;
    EXPECT_EQ(source.GetT(), 0.5f);
    EXPECT_GT(ahead.GetT(), 0.5f);
    EXPECT_LT(behind.GetT(), 0.5f);
    EXPECT_EQ(ahead.GetPos().m_SubIndex, curvy.ComputePosition(ahead.GetT()).m_SubIndex);
    static_assert(sizeof(CCardinalSplineWalker) == 24, "a walker is a small value");
}

TEST(CardinalSplineWalker, SamplesAtItsPosition)
{
    const CCardinalSpline curvy = CurvySpline();
    const CCardinalSplineWalker walker(curvy, 0.45f);
    EXPECT_EQ(walker.Sample(), curvy.Sample(0.45f));
    EXPECT_EQ(walker.SampleTangent(), curvy.SampleTangent(0.45f));
    EXPECT_EQ(walker.SampleCurveAcceleration(), curvy.SampleCurveAcceleration(0.45f));
    EXPECT_EQ(walker.SampleCurvature().m_Curvature, curvy.SampleCurvature(0.45f).m_Curvature);
    EXPECT_EQ(walker.SampleFrame(CVector3f(0, 1, 0)).GetRow(3), curvy.Sample(0.45f));
    EXPECT_NEAR(walker.GetLengthTo(0.55f), curvy.GetLength(0.45f, 0.55f, 1), 1e-4f);
}

TEST(CardinalSplineSteppers, DistanceStepper)
{
    const CCardinalSpline straight = StraightSpline(8);
    SCardinalSplineDistanceStepper stepper;
    EXPECT_NEAR(stepper.Initialise(straight, 1.5f), 10.0f / 1.5f, 1e-4f);
    CVector3f previous = straight.Sample(0.0f);
    CVector3f point, tangent;
    i32 steps = 0;
    while (stepper.Step(straight, &point, &tangent))
    {
        // Within the tolerance of 0.15, plus the last half-width move made after the final measurement.
        EXPECT_NEAR((point - previous).GetLength(), 1.5f, 0.3f);
        EXPECT_GT(tangent.x, 0.0f);
        previous = point;
        ++steps;
        ASSERT_LT(steps, 100);
    }
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(point, previous) << "the failing step leaves the outputs";
    EXPECT_NEAR(stepper.m_Travelled, 9.0f, 1e-4f);

    SCardinalSplineDistanceStepper idle;
    idle.Initialise(straight, 0.0f);
    EXPECT_FALSE(idle.Step(straight, &point, nullptr)) << "a step length of 0 never moves, so it ends";
}

TEST(CardinalSplineSteppers, SegmentStepper)
{
    const CCardinalSpline four = StraightSpline(4, 4.0f);
    SCardinalSplineSegmentStepper stepper;
    EXPECT_FALSE(stepper.m_Started);
    EXPECT_EQ(stepper.Initialise(2.0f), 0.0f);
    CVector3f point;
    ASSERT_TRUE(stepper.Step(four, &point, nullptr));
    EXPECT_EQ(point, four.m_ControlPoints[1].m_Position);
    // Local steps of 2 / (2 * 4) = 0.25: four more points in the segment, then the end.
    for (i32 i = 1; i <= 4; ++i)
    {
        ASSERT_TRUE(stepper.Step(four, &point, nullptr));
        EXPECT_NEAR(point.x, 4.0f + f32(i), 1e-5f);
    }
    EXPECT_FALSE(stepper.Step(four, &point, nullptr));
    EXPECT_EQ(stepper.m_LocalS, 1.1f);

    SCardinalSplineSegmentStepper idle;
    idle.Initialise(0.0f);
    EXPECT_FALSE(idle.Step(four, &point, nullptr)) << "a step length of 0 would never leave the segment";
}

TEST(CardinalSplineSearches, Farthest)
{
    const CCardinalSpline straight = StraightSpline(7);
    EXPECT_EQ(straight.FindFarthestT(CVector3f(3.0f, 0, 0), 0.0f), 1.0f);
    EXPECT_EQ(straight.FindFarthestT(CVector3f(9.0f, 0, 0), 0.0f), 0.0f);
    const CCardinalSpline curvy = CurvySpline();
    const CVector3f from(0, 0, 0);
    const f32 refined = curvy.FindFarthestT(from, 0.01f);
    for (f32 t = 0.0f; t <= 1.0f; t += 0.01f)
        EXPECT_LE((curvy.Sample(t) - from).GetLength(), (curvy.Sample(refined) - from).GetLength() + 0.05f) << t;
}

TEST(CardinalSplineSearches, NearControlPoints)
{
    const CCardinalSpline straight = StraightSpline(7);
    struct SCase
    {
        CVector3f m_Position;
        bool m_Refine;
        f32 m_Radius;
        bool m_Farthest;
        f32 m_T;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{6.4f, 0, 0}, false, 0.0f, false, 0.5f, "nearest inner point"},
        {{6.4f, 0, 0}, true, 0.0f, false, 0.55f, "refined towards the neighbour on its side"},
        {{9.9f, 0, 0}, false, 3.0f, false, 0.5f, "the radius excludes the point near the end"},
        {{2.0f, 0, 0}, false, 0.0f, true, 1.0f, "farthest inner point"},
        {{2.0f, 0, 0}, false, 100.0f, false, 0.5f, "no candidate left"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const f32 t = c.m_Farthest ? straight.FindFarthestTNearControlPoints(c.m_Position, c.m_Refine, c.m_Radius, 12)
                                   : straight.FindClosestTNearControlPoints(c.m_Position, c.m_Refine, c.m_Radius, 12);
        EXPECT_NEAR(t, c.m_T, 1e-3f);
    }
    EXPECT_EQ(StraightSpline(4).FindClosestTNearControlPoints(CVector3f(), true, 0.5f, 4), 0.5f);
}

TEST(CardinalSplinePaths, Resample)
{
    const CCardinalSpline curvy = CurvySpline();
    CCardinalSpline two = curvy;
    two.Resample(2);
    ASSERT_EQ(two.Size(), 4u);
    EXPECT_EQ(two.m_ControlPoints[0], curvy.m_ControlPoints[0]);
    EXPECT_EQ(two.m_ControlPoints[1], curvy.m_ControlPoints[1]);
    EXPECT_EQ(two.m_ControlPoints[2], curvy.m_ControlPoints[5]);
    EXPECT_EQ(two.m_ControlPoints[3], curvy.m_ControlPoints[6]);

    CCardinalSpline even = StraightSpline(6);
    even.Resample(5);
    ASSERT_EQ(even.Size(), 7u);
    for (u32 i = 2; i <= 4; ++i)
    {
        EXPECT_NEAR(even.m_ControlPoints[i].m_Position.x, 2.0f + 1.5f * f32(i - 1), 0.15f) << i;
        EXPECT_EQ(even.m_ControlPoints[i].m_TangentScale, 0.5f);
    }

    CCardinalSpline tiny = StraightSpline(5, 0.02f);
    tiny.Resample(4);
    ASSERT_EQ(tiny.Size(), 6u);
    EXPECT_EQ(tiny.m_ControlPoints[2], SCardinalControlPoint()) << "a length of 0.1 or less writes no inner point";
    EXPECT_EQ(tiny.m_ControlPoints[3], SCardinalControlPoint());

    CCardinalSpline unchanged = curvy;
    unchanged.Resample(1);
    EXPECT_EQ(unchanged, curvy);
}

TEST(CardinalSplinePaths, Simplify)
{
    const CCardinalSpline line = StraightSpline(7);
    EXPECT_EQ(CCardinalSpline::SimplifyControlPoints(line.m_ControlPoints, 1.0f), line.m_ControlPoints);

    const CCardinalSpline long_line = StraightSpline(12);
    const std::vector<SCardinalControlPoint> simple = CCardinalSpline::SimplifyControlPoints(long_line.m_ControlPoints, 1.0f);
    ASSERT_EQ(simple.size(), 7u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(simple[i], long_line.m_ControlPoints[i]) << "the first three stay";

    const std::vector<SCardinalControlPoint> zigzag = {{0, 0, 0, 0.5f},  {5, 0, 0, 0.5f},  {10, 0, 5, 0.5f},
                                                       {15, 0, 0, 0.5f}, {20, 0, 5, 0.5f}, {25, 0, 0, 0.5f},
                                                       {30, 0, 5, 0.5f}, {35, 0, 0, 0.5f}, {40, 0, 5, 0.5f}};
    EXPECT_EQ(CCardinalSpline::SimplifyControlPoints(zigzag, 5.0f).size(), zigzag.size()) << "every removal turns a tangent";
}

TEST(CardinalSplinePaths, SegmentBoxes)
{
    SAllocator* allocator = AllocatorGetDefault();
    const CCardinalSpline short_segments = StraightSpline(6, 3.0f);
    CAabb box;
    box.SetEmpty();
    TArray<SOrientedBox> boxes(allocator, 0, 0);
    short_segments.BuildSegmentBoxes(box, boxes, 0.5f);
    EXPECT_EQ(boxes.GetSize(), 0u);
    EXPECT_EQ(box.m_Min, CVector3f(2.5f, -0.5f, -0.5f));
    EXPECT_EQ(box.m_Max, CVector3f(12.5f, 0.5f, 0.5f));

    const CCardinalSpline long_segments = StraightSpline(5, 6.0f);
    box.SetEmpty();
    long_segments.BuildSegmentBoxes(box, boxes, 1.0f);
    ASSERT_EQ(boxes.GetSize(), 3u);
    EXPECT_EQ(boxes[0].GetCenter(), CVector3f(6, 0, 0));
    EXPECT_EQ(boxes[0].m_HalfExtents, CVector3f(6, 2, 1));
    EXPECT_NEAR(boxes[0].GetAxis(0).x, 1.0f, 1e-6f);
    EXPECT_NEAR(boxes[0].GetAxis(1).y, 1.0f, 1e-6f);
    EXPECT_EQ(boxes[2].GetCenter(), CVector3f(18, 0, 0));
}

TEST(CardinalSplinePaths, CrossAccelerationIntegral)
{
    const CCardinalSpline curvy = CurvySpline();
    const f32 integral = curvy.GetCrossAccelerationIntegral(0.0f, 1.0f, 8, CVector3f(0, 1, 0));
    EXPECT_GT(integral, 0.0f);
    EXPECT_LE(integral, 4.0f + 1e-4f) << "a unit integrand over 4 segments";
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_EQ(StraightSpline(5).GetCrossAccelerationIntegral(0.0f, 1.0f, 2, CVector3f(0, 1, 0)), 0.0f);
    EXPECT_TRUE(recorder.Saw("0"));
#endif
}
