// Scalar helpers: the fast sine and cosine, NaN and infinity tests, rounding, checked interpolation,
// MoveTowards and the linear congruential random source.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/math/lcgrandom.h"
#include "engine/math/mathutil.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr f32 kSinTolerance = 0.0011f;

// ---------------------------------------------------------------------------------------------------
// Fast sine and cosine

TEST(FastSinCos, StaysWithinTheApproximationErrorOverManyTurns)
{
    f32 worst = 0.0f;
    for (i32 i = -20000; i <= 20000; ++i)
    {
        const f32 x = f32(i) * 0.001f; // about +-3 turns
        f32 s, c;
        FastSinCosf(x, s, c);
        worst = Maxf(worst, Absf(s - f32(std::sin(f64(x)))));
        worst = Maxf(worst, Absf(c - f32(std::cos(f64(x)))));
        EXPECT_EQ(s, FastSinf(x));
        EXPECT_EQ(c, FastCosf(x));
    }
    EXPECT_LE(worst, kSinTolerance);
}

TEST(FastSinCos, KnownAngles)
{
    struct SCase
    {
        f32 m_Angle;
        f32 m_Sin;
        f32 m_Cos;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, 0.0f, 1.0f, "zero"},
        {MATH_HALF_PI, 1.0f, 0.0f, "quarter turn"},
        {-MATH_HALF_PI, -1.0f, 0.0f, "negative quarter turn"},
        {MATH_PI, 0.0f, -1.0f, "half turn stays at the wrap boundary"},
        {-MATH_PI, 0.0f, -1.0f, "negative half turn"},
        {7.0f * MATH_PI / 2.0f, -1.0f, 0.0f, "one and three quarter turns wrap to -pi/2"},
        {-7.0f * MATH_PI / 2.0f, 1.0f, 0.0f, "the same negated"},
        {100.0f, f32(std::sin(100.0)), f32(std::cos(100.0)), "many turns"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(FastSinf(c.m_Angle), c.m_Sin, kSinTolerance);
        EXPECT_NEAR(FastCosf(c.m_Angle), c.m_Cos, kSinTolerance);
    }
    EXPECT_NEAR(FastSinf(7.0f * MATH_PI / 2.0f), FastSinf(-MATH_PI / 2.0f), 1e-5f);
}

TEST(FastSinCos, WrapAngleLandsInMinusPiToPi)
{
    for (f32 x : {-1000.0f, -7.0f, -MATH_PI, -0.5f, 0.0f, 3.2f, 6.3f, 1000.0f})
    {
        SCOPED_TRACE(x);
        const f32 w = WrapAngle(x);
        EXPECT_GE(w, -MATH_PI);
        EXPECT_LE(w, MATH_PI);
        EXPECT_NEAR(std::sin(f64(w)), std::sin(f64(x)), 1e-3);
    }
}

TEST(FastSinCos, TangentAssertsOnAZeroCosine)
{
    EXPECT_NEAR(FastTanf(0.7853982f), 1.0f, 0.003f);
    CAssertRecorder recorder;
    const f32 t = FastTanf(-MATH_HALF_PI); // the approximated cosine is exactly 0 here
    EXPECT_TRUE(IsInff(t));
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_TRUE(recorder.Saw("c != 0.0f"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Bit tests and rounding

TEST(ScalarHelpers, NanAndInfinityFromTheBitPattern)
{
    struct SCase
    {
        f32 m_Value;
        bool m_Nan;
        bool m_Inf;
        const char* m_pWhy;
    };
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const SCase cases[] = {
        {0.0f, false, false, "zero"},
        {-0.0f, false, false, "negative zero"},
        {FLT_MAX, false, false, "largest finite"},
        {-FLT_MAX, false, false, "most negative finite"},
        {FLT_MIN / 4.0f, false, false, "denormal"},
        {inf, false, true, "+infinity"},
        {-inf, false, true, "-infinity"},
        {nan, true, false, "quiet NaN"},
        {-nan, true, false, "NaN with the sign bit"},
        {std::numeric_limits<f32>::signaling_NaN(), true, false, "signalling NaN"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(IsNanf(c.m_Value), c.m_Nan);
        EXPECT_EQ(IsInff(c.m_Value), c.m_Inf);
    }
}

TEST(ScalarHelpers, TruncFloorCeil)
{
    struct SCase
    {
        f32 m_Value;
        f32 m_Trunc;
        f32 m_Floor;
        f32 m_Ceil;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.5f, 1.0f, 1.0f, 2.0f, "positive fraction"},
        {-1.5f, -1.0f, -2.0f, -1.0f, "negative fraction"},
        {2.0f, 2.0f, 2.0f, 2.0f, "whole number"},
        {-2.0f, -2.0f, -2.0f, -2.0f, "negative whole number"},
        {-0.25f, 0.0f, -1.0f, 0.0f, "small negative"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Truncf(c.m_Value), c.m_Trunc);
        EXPECT_EQ(Floorf(c.m_Value), c.m_Floor);
        EXPECT_EQ(Ceilf(c.m_Value), c.m_Ceil);
    }
    // Beyond the integer range every float is whole already: no overflowing conversion.
    EXPECT_EQ(Truncf(1e20f), 1e20f);
    EXPECT_EQ(Floorf(-3e9f), -3e9f);
    EXPECT_EQ(Truncf(8388607.5f), 8388607.0f);
    EXPECT_TRUE(IsNanf(Truncf(std::numeric_limits<f32>::quiet_NaN())));
    EXPECT_EQ(Absi(INT_MIN), INT_MIN);
    EXPECT_EQ(Absi(-5), 5);
}

TEST(ScalarHelpers, ClampingTakesTheLowBoundForNan)
{
    EXPECT_EQ(Clampf(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clampf(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clampf(std::numeric_limits<f32>::quiet_NaN(), 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Saturatef(2.0f), 1.0f);
    EXPECT_EQ(Fself(0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Fself(-0.1f, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(Clamp(7, 0, 5), 5);
    EXPECT_EQ(AbsDiff(3, 10), 7u);
}

// ---------------------------------------------------------------------------------------------------
// Checked operations

TEST(ScalarHelpers, InverseTrigonometryAssertsOutsideTheRange)
{
    EXPECT_FLOAT_EQ(Acosf(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(Asinf(1.0f), MATH_HALF_PI);
    CAssertRecorder recorder;
    EXPECT_TRUE(std::isnan(Acosf(1.5f)));
    EXPECT_TRUE(std::isnan(Asinf(-1.5f)));
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_TRUE(recorder.Saw("Absf(value) <= 1.0f"));
#endif
}

TEST(ScalarHelpers, RemapAndCheckedLerp)
{
    EXPECT_FLOAT_EQ(Remapf(5.0f, 0.0f, 10.0f, 100.0f, 0.0f), 50.0f);
    EXPECT_FLOAT_EQ(Remapf(20.0f, 0.0f, 10.0f, 0.0f, 1.0f), 2.0f); // no clamping
    EXPECT_FLOAT_EQ(Lerpf(0.25f, 4.0f, 8.0f), 5.0f);
    CAssertRecorder recorder;
    const f32 r = Remapf(1.0f, 3.0f, 3.0f, 0.0f, 1.0f); // zero-width source range
    EXPECT_TRUE(IsInff(r));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("!IsInff(ret)"));
    EXPECT_FALSE(recorder.Saw("!IsNanf(ret)"));
#endif
    recorder.Clear();
    EXPECT_TRUE(IsNanf(CheckedLerpf(0.0f, std::numeric_limits<f32>::infinity(), 0.0f)));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("!IsNanf(ret)"));
#endif
}

TEST(ScalarHelpers, MoveTowards)
{
    struct SCase
    {
        f32 m_Current;
        f32 m_Target;
        f32 m_Speed;
        bool m_Clamp;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, 10.0f, 5.0f, true, 5.0f, "half way"},
        {0.0f, 10.0f, 20.0f, true, 10.0f, "clamped at the target"},
        {0.0f, 10.0f, 20.0f, false, 20.0f, "overshoots without the clamp"},
        {3.0f, 3.0f, 5.0f, true, 3.0f, "already there"},
        {10.0f, 0.0f, 4.0f, true, 6.0f, "downward"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_FLOAT_EQ(MoveTowards(c.m_Current, c.m_Target, c.m_Speed, 1.0f, c.m_Clamp), c.m_Expected);
    }
}

// ---------------------------------------------------------------------------------------------------
// Linear congruential random source

TEST(LcgRandom, SequenceFromZeroAndRepeatability)
{
    CLcgRandom a, b;
    EXPECT_EQ(Next15(a), 38u);
    EXPECT_EQ(a.m_State, 2531011u);
    Next15(b);
    for (i32 i = 0; i < 100; ++i)
        EXPECT_EQ(Next15(a), Next15(b));
}

TEST(LcgRandom, FloatsComeFromTheOutputBits)
{
    for (u32 seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(seed);
        CLcgRandom r{seed}, copy{seed};
        const u32 bits = Next15(copy);
        EXPECT_EQ(NextUnit(r), f32(bits) / 32768.0f);
        CLcgRandom r2{seed};
        EXPECT_EQ(NextSigned(r2), f32(bits) / 16384.0f - 1.0f);
    }
    CLcgRandom r{7};
    for (i32 i = 0; i < 1000; ++i)
    {
        const f32 u = NextUnit(r);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const f32 s = NextSigned(r);
        ASSERT_GE(s, -1.0f);
        ASSERT_LT(s, 1.0f);
    }
}

TEST(LcgRandom, RandomDirectionsAreUnitAndDrawInComponentOrder)
{
    CLcgRandom r{99}, manual{99};
    const CVector3f d = RandomDirection3f(r);
    CVector3f raw;
    raw.x = NextSigned(manual);
    raw.y = NextSigned(manual);
    raw.z = NextSigned(manual);
    EXPECT_NEAR(d.GetLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(d.x, raw.GetNormalized().x, 1e-6f);
    EXPECT_EQ(r.m_State, manual.m_State);
    EXPECT_NEAR(RandomDirection2f(r).GetLength(), 1.0f, 1e-6f);
    const CVector4f d4 = RandomDirection4f(r);
    EXPECT_NEAR(d4.Dot(d4), 1.0f, 1e-6f);
}
} // namespace
