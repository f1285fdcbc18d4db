// Gradient noise after Perlin's reference scheme: one set of gradient tables for the program, one
// permutation per noise object and one for the global functions; fractal sums and shaping curves.
#include "engine/math/noise.h"

#include <cmath>

#include "engine/math/mathutil.h"

namespace
{
f32 g_Gradient1[NOISE_TABLE_SIZE];
f32 g_Gradient2[NOISE_TABLE_SIZE][2];
f32 g_Gradient3[NOISE_TABLE_SIZE][3];
i32 g_GlobalPermutation[NOISE_TABLE_SIZE];
bool g_GlobalStart = true;

/// One draw of the table set-up: a value in [-1, 1) in steps of 1/256.
f32 Draw(u32& state)
{
    state = state * 214013u + 2531011u;
    return f32(i32((state >> 16) & 511) - 256) / 256.0f;
}

/// Divides by the length; a zero vector (all draws 0) stays zero instead of becoming NaN.
template <i32 N>
void NormalizeGradient(f32 (&v)[N])
{
    f32 sq = 0.0f;
    for (i32 i = 0; i < N; ++i)
        sq += v[i] * v[i];
    if (sq == 0.0f)
        return;
    const f32 length = std::sqrt(sq);
    for (i32 i = 0; i < N; ++i)
        v[i] /= length;
}

/// Fills a permutation and the shared gradient tables from a seed.
void SetupTables(i32* p, u32 state)
{
    for (i32 i = 0; i < NOISE_LATTICE; ++i)
    {
        p[i] = i;
        g_Gradient1[i] = Draw(state);
        for (i32 j = 0; j < 2; ++j)
            g_Gradient2[i][j] = Draw(state);
        NormalizeGradient(g_Gradient2[i]);
        for (i32 j = 0; j < 3; ++j)
            g_Gradient3[i][j] = Draw(state);
        NormalizeGradient(g_Gradient3[i]);
    }
    for (i32 j = NOISE_LATTICE - 1; j > 0; --j)
    {
        state = state * 214013u + 2531011u;
        const i32 k = i32((state >> 16) & 255);
        const i32 swap = p[j];
        p[j] = p[k];
        p[k] = swap;
    }
    for (i32 i = 0; i < NOISE_LATTICE + 2; ++i)
    {
        p[NOISE_LATTICE + i] = p[i];
        g_Gradient1[NOISE_LATTICE + i] = g_Gradient1[i];
        g_Gradient2[NOISE_LATTICE + i][0] = g_Gradient2[i][0];
        g_Gradient2[NOISE_LATTICE + i][1] = g_Gradient2[i][1];
        for (i32 j = 0; j < 3; ++j)
            g_Gradient3[NOISE_LATTICE + i][j] = g_Gradient3[i][j];
    }
}

/// Lattice cell of one coordinate: the two indices, the two offsets and the fade weight.
struct SLatticeAxis
{
    i32 m_I0;
    i32 m_I1;
    f32 m_R0;
    f32 m_R1;
    f32 m_S;

    explicit SLatticeAxis(f32 c)
    {
        const f32 t = c + NOISE_OFFSET;
        const f32 whole = Truncf(t);
        // Far coordinates (beyond the 64-bit range, or not finite) fall into cell 0 instead of overflowing.
        m_I0 = Absf(whole) < 9.0e18f ? i32(i64(whole) & (NOISE_LATTICE - 1)) : 0;
        m_I1 = (m_I0 + 1) & (NOISE_LATTICE - 1);
        m_R0 = t - whole;
        m_R1 = m_R0 - 1.0f;
        m_S = SCurve(m_R0);
    }
};

f32 Blend(f32 s, f32 a, f32 b)
{
    return a + s * (b - a);
}

f32 EvaluateNoise1(const i32* p, f32 x)
{
    const SLatticeAxis ax(x);
    const f32 u = ax.m_R0 * g_Gradient1[p[ax.m_I0]];
    const f32 v = ax.m_R1 * g_Gradient1[p[ax.m_I1]];
    return Blend(ax.m_S, u, v);
}

f32 EvaluateNoise2(const i32* p, f32 x, f32 y)
{
    const SLatticeAxis ax(x);
    const SLatticeAxis ay(y);
    const i32 i = p[ax.m_I0];
    const i32 j = p[ax.m_I1];
    auto corner = [](i32 b, f32 rx, f32 ry) { return rx * g_Gradient2[b][0] + ry * g_Gradient2[b][1]; };
    const f32 a = Blend(ax.m_S, corner(p[i + ay.m_I0], ax.m_R0, ay.m_R0), corner(p[j + ay.m_I0], ax.m_R1, ay.m_R0));
    const f32 b = Blend(ax.m_S, corner(p[i + ay.m_I1], ax.m_R0, ay.m_R1), corner(p[j + ay.m_I1], ax.m_R1, ay.m_R1));
    return Blend(ay.m_S, a, b);
}

f32 EvaluateNoise3(const i32* p, f32 x, f32 y, f32 z)
{
    const SLatticeAxis ax(x);
    const SLatticeAxis ay(y);
    const SLatticeAxis az(z);
    const i32 i = p[ax.m_I0];
    const i32 j = p[ax.m_I1];
    const i32 b00 = p[i + ay.m_I0];
    const i32 b10 = p[j + ay.m_I0];
    const i32 b01 = p[i + ay.m_I1];
    const i32 b11 = p[j + ay.m_I1];
    auto corner = [](i32 b, f32 rx, f32 ry, f32 rz) {
        return rx * g_Gradient3[b][0] + ry * g_Gradient3[b][1] + rz * g_Gradient3[b][2];
    };
    auto layer = [&](i32 bz, f32 rz) {
        const f32 a = Blend(ax.m_S, corner(b00 + bz, ax.m_R0, ay.m_R0, rz), corner(b10 + bz, ax.m_R1, ay.m_R0, rz));
        const f32 b = Blend(ax.m_S, corner(b01 + bz, ax.m_R0, ay.m_R1, rz), corner(b11 + bz, ax.m_R1, ay.m_R1, rz));
        return Blend(ay.m_S, a, b);
    };
    return Blend(az.m_S, layer(az.m_I0, az.m_R0), layer(az.m_I1, az.m_R1));
}

const i32* GlobalPermutation()
{
    if (g_GlobalStart)
    {
        SetupTables(g_GlobalPermutation, 0);
        g_GlobalStart = false;
    }
    return g_GlobalPermutation;
}

/// The frequencies f, f/2, ... down to 1 (none when f < 1 or not finite).
template <typename TNoise>
f32 SumTurbulence(f32 frequency, const TNoise& noise)
{
    if (!std::isfinite(frequency))
        return 0.0f;
    f32 total = 0.0f;
    f32 weight = 1.0f / frequency;
    for (f32 f = frequency; f >= 1.0f; f *= 0.5f, weight *= 2.0f)
        total += Absf(noise(f)) * weight;
    return total;
}

/// Octaves of a global noise: sum of noise(k) / scale_k with scale_k = alpha^k.
template <typename TNoise>
f32 SumOctaves(f32 alpha, i32 n, const TNoise& noise)
{
    f32 sum = 0.0f;
    f32 scale = 1.0f;
    for (i32 k = 0; k < n; ++k)
    {
        sum += noise(k) / scale;
        scale *= alpha;
    }
    return sum;
}
} // namespace

// CNoise -----------------------------------------------------------------------------------------------

CNoise::CNoise(u32 seed)
{
    SetupTables(m_Permutation, seed);
}

f32 CNoise::Noise1(f32 x) const
{
    return EvaluateNoise1(m_Permutation, x);
}

f32 CNoise::Noise2(f32 x, f32 y) const
{
    return EvaluateNoise2(m_Permutation, x, y);
}

f32 CNoise::Noise3(f32 x, f32 y, f32 z) const
{
    return EvaluateNoise3(m_Permutation, x, y, z);
}

f32 CNoise::Turbulence2D(f32 x, f32 y, f32 frequency) const
{
    return SumTurbulence(frequency, [&](f32 f) { return Noise2(x * f, y * f); });
}

f32 CNoise::Turbulence3D(f32 x, f32 y, f32 z, f32 frequency) const
{
    return SumTurbulence(frequency, [&](f32 f) { return Noise3(x * f, y * f, z * f); });
}

// CFractal ---------------------------------------------------------------------------------------------

CFractal::CFractal(f32 h, f32 lacunarity, f32 octaves, u32 seed)
    : CNoise(seed), m_H(h), m_Lacunarity(lacunarity), m_Octaves(octaves)
{
    // A negative (or not-a-number) octave count sums nothing but the remainder term of octave 0.
    m_OctaveCount = octaves >= 0.0f && octaves < 1e6f ? i32(octaves) : 0;
    m_Exponents.reset(new f32[m_OctaveCount + 1]);
    f32 frequency = 1.0f;
    for (i32 i = 0; i <= m_OctaveCount; ++i)
    {
        m_Exponents[i] = powf(frequency, -h);
        frequency *= lacunarity;
    }
}

f32 CFractal::FBm2D(f32 x, f32 y) const
{
    f32 value = 0.0f;
    for (i32 i = 0; i < m_OctaveCount; ++i)
    {
        value += Noise2(x, y) * m_Exponents[i];
        x *= m_Lacunarity;
        y *= m_Lacunarity;
    }
    const f32 remainder = m_Octaves - f32(m_OctaveCount);
    if (remainder != 0.0f)
        value += remainder * Noise2(x, y) * m_Exponents[m_OctaveCount];
    return value;
}

f32 CFractal::FBm3D(f32 x, f32 y, f32 z) const
{
    f32 value = 0.0f;
    for (i32 i = 0; i < m_OctaveCount; ++i)
    {
        value += Noise3(x, y, z) * m_Exponents[i];
        x *= m_Lacunarity;
        y *= m_Lacunarity;
        z *= m_Lacunarity;
    }
    const f32 remainder = m_Octaves - f32(m_OctaveCount);
    if (remainder != 0.0f)
        value += remainder * Noise3(x, y, z) * m_Exponents[m_OctaveCount];
    return value;
}

// Shaping ----------------------------------------------------------------------------------------------

f32 SCurve(f32 t)
{
    return t * t * (3.0f - 2.0f * t);
}

f32 Bias(f32 t, f32 b)
{
    return powf(t, logf(b) * -1.442695f);
}

f32 Gain(f32 t, f32 g)
{
    const f32 p = logf(1.0f - g) * -1.442695f;
    if (t < 0.001f)
        return 0.0f;
    if (t > 0.999f)
        return 1.0f;
    if (t < 0.5f)
        return powf(2.0f * t, p) * 0.5f;
    return 1.0f - powf(2.0f * (1.0f - t), p) * 0.5f;
}

// Global noise -----------------------------------------------------------------------------------------

f32 PerlinNoise1(f32 x)
{
    return EvaluateNoise1(GlobalPermutation(), x);
}

f32 PerlinNoise2(f32 x, f32 y)
{
    return EvaluateNoise2(GlobalPermutation(), x, y);
}

f32 PerlinNoise3(f32 x, f32 y, f32 z)
{
    return EvaluateNoise3(GlobalPermutation(), x, y, z);
}

f32 PerlinNoise1D(f32 x, f32 alpha, f32 beta, i32 n)
{
    return SumOctaves(alpha, n, [&](i32) {
        const f32 value = PerlinNoise1(x);
        x *= beta;
        return value;
    });
}

f32 PerlinNoise2D(f32 x, f32 y, f32 alpha, f32 beta, i32 n)
{
    return SumOctaves(alpha, n, [&](i32) {
        const f32 value = PerlinNoise2(x, y);
        x *= beta;
        y *= beta;
        return value;
    });
}

f32 PerlinNoise3D(f32 x, f32 y, f32 z, f32 alpha, f32 beta, i32 n)
{
    return SumOctaves(alpha, n, [&](i32) {
        const f32 value = PerlinNoise3(x, y, z);
        x *= beta;
        y *= beta;
        z *= beta;
        return value;
    });
}
