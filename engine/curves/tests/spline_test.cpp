// Tests of the aligned cardinal spline routines and the Bezier segment ray and point tests.
#include "engine/curves/spline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "libs/testsupport/assertrecorder.h"

namespace
{
SFloat4 P(f32 x, f32 y, f32 z, f32 w = 0.0f)
{
    SFloat4 v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}

void ExpectNear(const SFloat4& actual, const SFloat4& expected, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A straight line along X: point i at x = 2i (plus a bend in the far ends where noted).
struct SLine
{
    alignas(16) SFloat4 m_Points[8];
    explicit SLine(u32 count, f32 tension = 0.5f)
    {
        for (u32 i = 0; i < count; ++i)
            m_Points[i] = P(2.0f * f32(i), 0.0f, 0.0f, tension);
    }
};
} // namespace

TEST(Spline, SegmentOfParameter)
{
    struct SCase
    {
        u32 m_Count;
        f32 m_T;
        i32 m_Index;
        f32 m_U;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, 0.0f, 1, 0.0f, "start of the single segment"},
        {4, 1.0f, 1, 1.0f, "t = 1 stays on the last segment at u = 1"},
        {6, 1.0f, 3, 1.0f, "6 points: t = 1 is segment 3 at u = 1"},
        {6, 0.5f, 2, 0.5f, "middle of the middle segment"},
        {6, 1.0f / 3.0f, 2, 0.0f, "an inner point starts its segment"},
        {6, -2.0f, 1, 0.0f, "below 0 clamps to the start"},
        {6, 7.0f, 3, 1.0f, "above 1 clamps to the end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        i32 index = -1;
        f32 u = -1.0f;
        SplineFindSegment(c.m_Count, c.m_T, &index, &u);
        EXPECT_EQ(index, c.m_Index);
        EXPECT_NEAR(u, c.m_U, 1e-6f);
    }
}

TEST(Spline, SampleThroughInnerPoints)
{
    alignas(16) SFloat4 cps[4] = {P(0, 0, 0, 0.5f), P(1, 0, 0, 0.5f), P(2, 1, 0, 0.5f), P(3, 3, 0, 0.5f)};
    ExpectNear(SplineSample(cps, 4, 0.0f), cps[1]);
    ExpectNear(SplineSample(cps, 4, 1.0f), cps[2]);
    // Hermite midpoint: (B + C) / 2 + (mB - mC) / 8 with mB = (C - A) / 2, mC = (D - B) / 2.
    const SFloat4 mid = SplineSample(cps, 4, 0.5f);
    EXPECT_NEAR(mid.x, 1.5f + (1.0f - 1.0f) / 8.0f, 1e-6f);
    EXPECT_NEAR(mid.y, 0.5f + (0.5f - 1.5f) / 8.0f, 1e-6f);

    alignas(16) SFloat4 six[6] = {P(0, 0, 0, 0.5f), P(1, 2, 0, 0.5f), P(2, 0, 1, 0.5f),
                                  P(3, 5, 0, 0.5f), P(4, 1, 2, 0.5f), P(5, 0, 0, 0.5f)};
    ExpectNear(SplineSample(six, 6, 1.0f), six[4]);
    ExpectNear(SplineSample(six, 6, 2.0f / 3.0f), six[3]);
}

TEST(Spline, TangentIsChordWhenTensionVanishes)
{
    struct SCase
    {
        f32 m_TensionB;
        f32 m_TensionC;
        bool m_Chord;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, 0.5f, true, "zero tension at the start"},
        {0.5f, -0.01f, true, "small negative tension at the end"},
        {0.5f, 0.015f, false, "0.015 already counts as a real tension"},
        {0.5f, 0.5f, false, "Catmull-Rom"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        alignas(16) SFloat4 cps[4] = {P(0, 3, 0), P(1, 0, 0, c.m_TensionB), P(4, 1, 0, c.m_TensionC), P(5, -4, 0)};
        for (f32 t : {0.0f, 0.3f, 1.0f})
        {
            const SFloat4 tangent = SplineSampleTangent(cps, 4, t);
            const bool chord = std::fabs(tangent.x - 3.0f) < 1e-6f && std::fabs(tangent.y - 1.0f) < 1e-6f;
            EXPECT_EQ(chord, c.m_Chord) << "t " << t;
        }
    }
}

TEST(Spline, ArcLengthOfStraightChain)
{
    SLine line(6);
    EXPECT_NEAR(SplineArcLength(line.m_Points, 6, 0.0f, 1.0f, 8), 6.0f, 1e-4f);
    EXPECT_NEAR(SplineArcLength(line.m_Points, 6, 0.0f, 0.5f, 3), 3.0f, 1e-4f);
    EXPECT_EQ(SplineArcLength(line.m_Points, 6, 0.0f, 1.0f, 0), 0.0f);
}

TEST(Spline, FindNearestT)
{
    SLine line(7);
    struct SCase
    {
        SFloat4 m_Point;
        bool m_Refine;
        f32 m_Radius;
        i32 m_Steps;
        f32 m_T;
        f32 m_Tolerance;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {P(6.1f, 3.0f, 0.0f), false, 0.0f, 0, 0.5f, 0.0f, "unrefined: parameter of the nearest control point"},
        {P(5.0f, 0.0f, 0.0f), false, 0.0f, 0, 0.25f, 0.0f, "a tie between points 2 and 3 keeps the lower index"},
        {P(5.0f, 0.0f, 0.0f), true, 0.0f, 12, 0.375f, 0.002f, "refined onto the curve between two points"},
        {P(9.9f, 0.0f, 0.0f), false, 3.0f, 0, 0.5f, 0.0f, "the radius excludes point 5 near the end"},
        {P(-3.0f, 0.0f, 0.0f), false, 0.0f, 0, 0.0f, 0.0f, "before the start: point 1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(SplineFindNearestT(line.m_Points, 7, c.m_Point, c.m_Refine, c.m_Radius, c.m_Steps), c.m_T,
                    c.m_Tolerance + 1e-6f);
    }
    SLine four(4);
    EXPECT_EQ(SplineFindNearestT(four.m_Points, 4, P(1, 0, 0), true, 0.5f, 4), 0.5f);
}

TEST(Spline, BrokenArgumentsAssertAndReadNothing)
{
    SLine line(4);
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        const SFloat4 v = SplineSample(line.m_Points, 3, 0.5f);
        EXPECT_TRUE(recorder.Saw("cpcount >= 4"));
        ExpectNear(v, SFloat4());
    }
    {
        CAssertRecorder recorder;
        ExpectNear(SplineSample(line.m_Points, 4, 1.5f), line.m_Points[2]);
        EXPECT_TRUE(recorder.Saw("Sample outside [0,1] is crazypants!"));
    }
    {
        CAssertRecorder recorder;
        SplineSampleTangent(line.m_Points, 4, -0.5f);
        EXPECT_TRUE(recorder.Saw("Sample tangent outside [0,1] is crazypants!"));
    }
    {
        CAssertRecorder recorder;
        alignas(16) f32 raw[20] = {};
        const SFloat4* shifted = reinterpret_cast<const SFloat4*>(raw + 1);
        (void)shifted;
        // Only the address is tested; nothing is read through the misaligned pointer after the report
        // when the count is also too small.
        SplineSample(shifted, 0, 0.0f);
        EXPECT_TRUE(recorder.Saw("((uintptr)cps & 0xf) == 0"));
    }
#endif
}

TEST(Bezier, StepByLength)
{
    // A straight segment from 0 to 3 along X with evenly spaced control points: B'(t) = 3 (constant).
    SCubicBezier curve = {{P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)}};
    const SFloat4 a = P(0, 0, 0), b = P(0, 0, 0), c = P(3, 0, 0);
    EXPECT_NEAR(BezierStepByLength(nullptr, a, b, c, 0.3f, 0.2f), 0.3f, 1e-6f);
    EXPECT_NEAR(BezierStepByLength(&curve, a, b, c, 0.3f, 0.2f), 0.3f, 1e-6f);

    // A quarter-like arc: the chord from B(t) to B(next) is about the step long.
    SCubicBezier arc = {{P(0, 0, 0), P(0, 2, 0), P(2, 4, 0), P(4, 4, 0)}};
    // B'(t) = 3[(P1-P0)(1-t)^2 + 2(P2-P1)(1-t)t + (P3-P2)t^2] = a t^2 + b t + c.
    const SFloat4 d0 = P(0, 6, 0), d1 = P(6, 6, 0), d2 = P(6, 0, 0);
    const SFloat4 aa = P(d0.x - 2 * d1.x + d2.x, d0.y - 2 * d1.y + d2.y, 0);
    const SFloat4 bb = P(2 * (d1.x - d0.x), 2 * (d1.y - d0.y), 0);
    const f32 next = BezierStepByLength(&arc, aa, bb, d0, 0.25f, 0.1f);
    const SFloat4 p0 = BezierEvaluate(arc, 0.1f);
    const SFloat4 p1 = BezierEvaluate(arc, next);
    EXPECT_NEAR(std::hypot(p1.x - p0.x, p1.y - p0.y), 0.25f, 0.01f);
}

TEST(Bezier, BoxRayTest)
{
    SCubicBezier curve = {{P(0, 0, 0), P(1, 2, 0), P(3, 2, 1), P(4, 0, 1)}};
    struct SCase
    {
        SFloat4 m_Origin;
        SFloat4 m_Direction;
        bool m_Hit;
        f32 m_T;
        const char* m_pWhy;
    };
    const f32 unit = 1.0f / 32768.0f;
    const SCase cases[] = {
        {P(-2, 1, 0.5f), P(1, 0, 0), true, 2.0f * unit, "enters the box after 2 units"},
        {P(2, 1, 0.5f), P(1, 0, 0), true, 2.0f * unit, "starts inside: the exit parameter"},
        {P(-2, 5, 0.5f), P(1, 0, 0), false, 0.0f, "passes above the box"},
        {P(6, 1, 0.5f), P(1, 0, 0), false, 0.0f, "points away from the box"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        f32 t = -1.0f;
        EXPECT_EQ(BezierBoxRayTest(curve, c.m_Origin, c.m_Direction, &t), c.m_Hit);
        if (c.m_Hit)
        {
            EXPECT_NEAR(t, c.m_T, 1e-7f);
        }
    }
}

TEST(Bezier, PointAndRayWalks)
{
    SCubicBezier curve = {{P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)}};
    const SFloat4 a = P(0, 0, 0), b = P(0, 0, 0), c = P(3, 0, 0);
    struct SCase
    {
        SFloat4 m_Point;
        bool m_Hit;
        f32 m_T;
        const char* m_pWhy;
    };
    // Chords of 0.3 units: the first runs from t = 0 to t = 0.1.
    const SCase cases[] = {
        {P(0.15f, 0.05f, 0), true, 0.05f, "middle of the first chord hits at once, halfway"},
        {P(1.5f, 0.05f, 0), true, 0.5f, "a later chord"},
        {P(1.5f, 2.0f, 0), false, 1.0f, "outside the radius: the last step's parameter stays"},
    };
    for (const SCase& pc : cases)
    {
        SCOPED_TRACE(pc.m_pWhy);
        f32 t = 0.0f;
        EXPECT_EQ(BezierPointTest(curve, a, b, c, 0.3f, 0.1f, pc.m_Point, 1.0f, &t), pc.m_Hit);
        EXPECT_NEAR(t, pc.m_T, pc.m_Hit ? 1e-4f : 0.11f);
    }

    struct SRayCase
    {
        SFloat4 m_Origin;
        SFloat4 m_Direction;
        bool m_Hit;
        f32 m_T;
        const char* m_pWhy;
    };
    const SRayCase rays[] = {
        {P(0.75f, 5, 0), P(0, -1, 0), true, 0.25f, "a ray straight down through x = 0.75"},
        {P(1.5f, 5, 0.05f), P(0, -1, 0), true, 0.5f, "a ray that passes 0.05 beside the curve"},
        {P(1.5f, 5, 1.0f), P(0, -1, 0), false, 0.1f, "a ray that passes 1 beside the curve"},
    };
    for (const SRayCase& r : rays)
    {
        SCOPED_TRACE(r.m_pWhy);
        f32 t = 0.0f;
        EXPECT_EQ(BezierRayTest(curve, a, b, c, 0.3f, 0.1f, r.m_Origin, r.m_Direction, 1.0f, &t), r.m_Hit);
        EXPECT_NEAR(t, r.m_T, 1e-4f);
    }

    f32 t = 0.0f;
    EXPECT_FALSE(BezierPointTest(curve, a, b, c, 0.3f, 0.1f, P(0, 0, 0), 0.05f, &t)) << "limit before the first step";
    t = 0.0f;
    EXPECT_FALSE(BezierPointTest(curve, a, b, c, 0.0f, 0.1f, P(0, 0, 0), 1.0f, &t)) << "a step of 0 never moves";
}
