// Tests of gradient noise, fractal sums, shaping curves and the MT19937 generator.
#include "engine/math/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <random>

#include "engine/math/mersennetwister.h"

TEST(Noise, ZeroAtLatticePoints)
{
    const CNoise noise(17);
    const f32 coordinates[] = {0.0f, 1.0f, -1.0f, 7.0f, -4095.0f, 255.0f, 256.0f, 1000.0f};
    for (f32 x : coordinates)
        for (f32 y : {0.0f, 3.0f, -12.0f})
        {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(noise.Noise1(x), 0.0f);
            EXPECT_EQ(noise.Noise2(x, y), 0.0f);
            EXPECT_EQ(noise.Noise3(x, y, -y), 0.0f);
            EXPECT_EQ(PerlinNoise1(x), 0.0f);
            EXPECT_EQ(PerlinNoise2(x, y), 0.0f);
            EXPECT_EQ(PerlinNoise3(y, x, y), 0.0f);
        }
}

TEST(Noise, ValuesAreBoundedAndVary)
{
    const CNoise noise(3);
    f32 lowest = 0.0f;
    f32 highest = 0.0f;
    for (i32 i = 0; i < 2000; ++i)
    {
        const f32 x = f32(i) * 0.173f - 50.0f;
        for (const f32 v : {noise.Noise1(x), noise.Noise2(x, x * 0.37f), noise.Noise3(x, -x, x * 0.5f)})
        {
            ASSERT_TRUE(std::isfinite(v));
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    EXPECT_GT(lowest, -1.5f);
    EXPECT_LT(highest, 1.5f);
    EXPECT_LT(lowest, -0.2f);
    EXPECT_GT(highest, 0.2f);
    // Far and broken coordinates stay finite or at least harmless.
    EXPECT_TRUE(std::isfinite(noise.Noise2(1e30f, -1e30f)));
    (void)noise.Noise3(NAN, INFINITY, -INFINITY);
}

TEST(Noise, SeedsAndSharedGradients)
{
    const CNoise first(1);
    const f32 before = first.Noise2(3.3f, 4.7f);
    const f32 before3 = first.Noise3(0.3f, 4.7f, 9.1f);
    const CNoise twin(1);
    EXPECT_EQ(twin.Noise2(3.3f, 4.7f), before);
    EXPECT_EQ(twin.Noise3(0.3f, 4.7f, 9.1f), before3);

    const CNoise other(2);
    EXPECT_NE(first.Noise3(0.3f, 4.7f, 9.1f), before3) << "another seed rewrites the shared gradients";
    const CNoise again(1);
    EXPECT_EQ(first.Noise2(3.3f, 4.7f), before) << "the first object's own permutation did not change";
    EXPECT_EQ(first.Noise3(0.3f, 4.7f, 9.1f), before3);
}

TEST(Noise, FractalSums)
{
    const CFractal fractal(0.8f, 2.0f, 2.5f, 9);
    EXPECT_EQ(fractal.GetOctaveCount(), 2);
    EXPECT_EQ(fractal.GetExponent(0), 1.0f);
    EXPECT_FLOAT_EQ(fractal.GetExponent(1), powf(2.0f, -0.8f));
    EXPECT_FLOAT_EQ(fractal.GetExponent(2), powf(4.0f, -0.8f));
    const f32 x = 1.3f, y = -2.2f, z = 0.45f;
    const f32 expected2 = fractal.Noise2(x, y) * fractal.GetExponent(0) + fractal.Noise2(2 * x, 2 * y) * fractal.GetExponent(1) +
                          0.5f * fractal.Noise2(4 * x, 4 * y) * fractal.GetExponent(2);
    EXPECT_FLOAT_EQ(fractal.FBm2D(x, y), expected2);
    const f32 expected3 = fractal.Noise3(x, y, z) + fractal.Noise3(2 * x, 2 * y, 2 * z) * fractal.GetExponent(1) +
                          0.5f * fractal.Noise3(4 * x, 4 * y, 4 * z) * fractal.GetExponent(2);
    EXPECT_FLOAT_EQ(fractal.FBm3D(x, y, z), expected3);

    const CFractal only_remainder(0.5f, 2.0f, 0.25f, 9);
    EXPECT_FLOAT_EQ(only_remainder.FBm2D(x, y), 0.25f * only_remainder.Noise2(x, y));

    EXPECT_EQ(fractal.Turbulence2D(x, y, 0.5f), 0.0f);
    EXPECT_EQ(fractal.Turbulence3D(x, y, z, INFINITY), 0.0f);
    const f32 turbulence = std::fabs(fractal.Noise2(4 * x, 4 * y)) / 4.0f + std::fabs(fractal.Noise2(2 * x, 2 * y)) / 2.0f +
                           std::fabs(fractal.Noise2(x, y));
    EXPECT_FLOAT_EQ(fractal.Turbulence2D(x, y, 4.0f), turbulence);
}

TEST(Noise, OctavesOfGlobalNoise)
{
    EXPECT_EQ(PerlinNoise1D(0.5f, 2.0f, 2.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(PerlinNoise1D(0.3f, 2.0f, 3.0f, 2), PerlinNoise1(0.3f) + PerlinNoise1(0.9f) / 2.0f);
    EXPECT_FLOAT_EQ(PerlinNoise2D(0.3f, 1.1f, 2.0f, 2.0f, 2), PerlinNoise2(0.3f, 1.1f) + PerlinNoise2(0.6f, 2.2f) / 2.0f);
    EXPECT_FLOAT_EQ(PerlinNoise3D(0.3f, 1.1f, 2.1f, 4.0f, 2.0f, 2),
                    PerlinNoise3(0.3f, 1.1f, 2.1f) + PerlinNoise3(0.6f, 2.2f, 4.2f) / 4.0f);
}

TEST(Noise, ShapingCurves)
{
    for (f32 t : {0.001f, 0.1f, 0.37f, 0.5f, 0.8f, 0.999f})
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(Gain(t, 0.5f), t, 1e-6f);
        EXPECT_NEAR(Bias(t, 0.5f), t, 1e-6f);
    }
    EXPECT_EQ(Gain(0.0005f, 0.8f), 0.0f);
    EXPECT_EQ(Gain(0.9995f, 0.8f), 1.0f);
    EXPECT_EQ(SCurve(0.5f), 0.5f);
    EXPECT_EQ(SCurve(1.0f), 1.0f);
}

TEST(MersenneRandom, ReferenceSequence)
{
    CMersenneRandom random(5489);
    const u32 first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (u32 expected : first)
        EXPECT_EQ(random.RandInt(), expected);
    for (i32 i = 5; i < 9999; ++i)
        random.RandInt();
    EXPECT_EQ(random.RandInt(), 4123659995u) << "the 10000th output";

    // Any seed: the same words as the standard library's generator.
    for (u32 seed : {0u, 1u, 19650218u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(seed);
        CMersenneRandom ours(seed);
        std::mt19937 peer(seed);
        for (i32 i = 0; i < 2000; ++i)
            ASSERT_EQ(ours.RandInt(), u32(peer())) << i;
    }
    CMersenneRandom reseeded(77);
    reseeded.RandInt();
    reseeded.Seed(5489);
    EXPECT_EQ(reseeded.RandInt(), 3499211612u);
}

TEST(MersenneRandom, DefaultSeedIsTheTime)
{
    const std::time_t before = std::time(nullptr);
    CMersenneRandom random;
    const std::time_t after = std::time(nullptr);
    if (before != after)
        GTEST_SKIP() << "the second changed while the generator was made";
    CMersenneRandom expected{u32(u64(before))};
    for (i32 i = 0; i < 10; ++i)
        EXPECT_EQ(random.RandInt(), expected.RandInt());
}

TEST(MersenneRandom, OutputForms)
{
    CMersenneRandom random(5489);
    CMersenneRandom words(5489);
    EXPECT_EQ(random.Rand(), f32(f64(words.RandInt()) / 4294967295.0));
    EXPECT_EQ(random.RandExc(), f32(f64(words.RandInt()) / 4294967296.0));
    EXPECT_EQ(random.RandDblExc(), f32((f64(words.RandInt()) + 0.5) / 4294967296.0));
    const u32 a = words.RandInt() >> 5;
    const u32 b = words.RandInt() >> 6;
    EXPECT_EQ(random.Rand53(), (f64(a) * 67108864.0 + f64(b)) / 9007199254740992.0);
    EXPECT_EQ(random.Rand(10.0f), f32(f64(words.RandInt()) / 4294967295.0) * 10.0f);

    bool seen[11] = {};
    for (i32 i = 0; i < 20000; ++i)
    {
        EXPECT_EQ(random.RandInt(0), 0u);
        const u32 v = random.RandInt(10);
        ASSERT_LE(v, 10u);
        seen[v] = true;
        const f32 exclusive = random.RandExc();
        ASSERT_TRUE(exclusive >= 0.0f && exclusive < 1.0f);
        const f32 open = random.RandDblExc();
        ASSERT_TRUE(open > 0.0f && open < 1.0f);
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    EXPECT_LE(random.RandInt(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_LE(RandomUInt(5), 5u);
}
