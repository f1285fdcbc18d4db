// Gradient noise in one, two and three dimensions (CNoise and the global PerlinNoise functions), fractal
// sums of it (CFractal: fractional Brownian motion; turbulence) and the bias and gain shaping curves.
#pragma once

#include <memory>

#include "libs/corelibs/base/types.h"

/// Lattice size and the offset added to every coordinate before its cell is taken.
constexpr i32 NOISE_LATTICE = 256;
constexpr i32 NOISE_TABLE_SIZE = NOISE_LATTICE + NOISE_LATTICE + 2;
constexpr f32 NOISE_OFFSET = 4096.0f;

/// Gradient noise over its own permutation. Every construction refills the gradient tables shared by all
/// noise objects and the global functions, so construct noise objects before evaluation starts.
class CNoise
{
public:
    explicit CNoise(u32 seed);
    virtual ~CNoise() = default;

    /// Noise in roughly [-1, 1]; 0 at every integer lattice point.
    f32 Noise1(f32 x) const;
    f32 Noise2(f32 x, f32 y) const;
    f32 Noise3(f32 x, f32 y, f32 z) const;

    /// Sum of |noise| over frequencies f, f/2, ... down to 1, each weighted by 1/f; 0 when f < 1.
    f32 Turbulence2D(f32 x, f32 y, f32 frequency) const;
    f32 Turbulence3D(f32 x, f32 y, f32 z, f32 frequency) const;

protected:
    i32 m_Permutation[NOISE_TABLE_SIZE];
};

/// Fractional Brownian motion over CNoise: octave i weighted by (lacunarity^i)^-H, plus the fractional
/// remainder of the octave count.
class CFractal : public CNoise
{
public:
    CFractal(f32 h, f32 lacunarity, f32 octaves, u32 seed);

    f32 FBm2D(f32 x, f32 y) const;
    f32 FBm3D(f32 x, f32 y, f32 z) const;

    f32 GetExponent(i32 octave) const { return m_Exponents[octave]; }
    i32 GetOctaveCount() const { return m_OctaveCount; }

protected:
    f32 m_H;
    f32 m_Lacunarity;
    f32 m_Octaves;
    std::unique_ptr<f32[]> m_Exponents;
    i32 m_OctaveCount;
};

/// t^2 (3 - 2t).
f32 SCurve(f32 t);
/// t^(-log2 b): Bias(t, 0.5) = t.
f32 Bias(f32 t, f32 b);
/// Perlin's gain: 0 below t = 0.001, 1 above 0.999; Gain(t, 0.5) = t.
f32 Gain(f32 t, f32 g);

/// Gradient noise over the program-wide permutation (built with seed 0 on the first call).
f32 PerlinNoise1(f32 x);
f32 PerlinNoise2(f32 x, f32 y);
f32 PerlinNoise3(f32 x, f32 y, f32 z);
/// n octaves: sum of PerlinNoise(p) / scale with scale *= alpha and p *= beta per octave; 0 when n < 1.
f32 PerlinNoise1D(f32 x, f32 alpha, f32 beta, i32 n);
f32 PerlinNoise2D(f32 x, f32 y, f32 alpha, f32 beta, i32 n);
f32 PerlinNoise3D(f32 x, f32 y, f32 z, f32 alpha, f32 beta, i32 n);

// Names other systems use for the same noise.
inline f32 PerlinNoise(f32 x)
{
    return PerlinNoise1(x);
}
/// n octaves of PerlinNoise: octave k at x * frequency_factor^k divided by amplitude_divisor^k.
inline f32 FractalNoise1D(f32 x, f32 amplitude_divisor, f32 frequency_factor, i32 octaves)
{
    return PerlinNoise1D(x, amplitude_divisor, frequency_factor, octaves);
}
inline f32 FractalNoise(f32 x, f32 amplitude_divisor, f32 frequency_factor, i32 octaves)
{
    return PerlinNoise1D(x, amplitude_divisor, frequency_factor, octaves);
}
