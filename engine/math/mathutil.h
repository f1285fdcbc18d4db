// Scalar math helpers shared by the engine: clamping and interpolation, NaN and infinity tests from the
// bit pattern, inverse trigonometry with range checks, and the fast parabolic sine and cosine that every
// rotation builder uses.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/types.h"

constexpr f32 MATH_PI = 3.1415927f;
constexpr f32 MATH_HALF_PI = 1.5707964f;
constexpr f32 MATH_TWO_PI = 6.2831855f;
constexpr f32 MATH_INV_TWO_PI = 0.15915494f;
constexpr f32 MATH_DEG_TO_RAD = 0.017453292f;

/// |x| of a 32-bit integer (INT32_MIN stays INT32_MIN, as two's complement wraps).
inline i32 Absi(i32 x)
{
    return x < 0 ? i32(0u - u32(x)) : x;
}

inline f32 Absf(f32 x)
{
    return std::fabs(x);
}
inline f32 Sqrtf(f32 x)
{
    return std::sqrt(x);
}
/// 1/sqrt(x); infinity for 0.
inline f32 InvSqrtf(f32 x)
{
    return 1.0f / std::sqrt(x);
}
/// The smaller of two; a NaN in a gives b.
inline f32 Minf(f32 a, f32 b)
{
    return a < b ? a : b;
}
/// The larger of two; a NaN in a gives b.
inline f32 Maxf(f32 a, f32 b)
{
    return a > b ? a : b;
}
/// min(max(x, lo), hi); a NaN x gives lo.
inline f32 Clampf(f32 x, f32 lo, f32 hi)
{
    return Minf(Maxf(x, lo), hi);
}
/// x held in [0, 1].
inline f32 Saturatef(f32 x)
{
    return Minf(Maxf(x, 0.0f), 1.0f);
}
/// b when a >= 0, else c.
inline f32 Fself(f32 a, f32 b, f32 c)
{
    return a >= 0.0f ? b : c;
}

/// x truncated toward zero through a 32-bit integer. From 2^23 on every float is already whole, so larger
/// magnitudes (and NaN) are returned as they are instead of overflowing the integer conversion.
inline f32 Truncf(f32 x)
{
    if (!(Absf(x) < 8388608.0f))
        return x;
    return f32(_mm_cvttss_si32(_mm_set_ss(x)));
}
/// Truncf(x) in all four lanes.
inline __m128 Truncf4(f32 x)
{
    return _mm_set1_ps(Truncf(x));
}
/// The largest whole number not above x.
inline f32 Floorf(f32 x)
{
    const f32 t = Truncf(x);
    return t > x ? t - 1.0f : t;
}
/// The smallest whole number not below x.
inline f32 Ceilf(f32 x)
{
    const f32 t = Truncf(x);
    return t < x ? t + 1.0f : t;
}

inline i32 Min(i32 a, i32 b)
{
    return a < b ? a : b;
}
inline i32 Max(i32 a, i32 b)
{
    return a > b ? a : b;
}
inline u32 Min(u32 a, u32 b)
{
    return a < b ? a : b;
}
inline u32 Max(u32 a, u32 b)
{
    return a > b ? a : b;
}
inline i64 Min(i64 a, i64 b)
{
    return a < b ? a : b;
}
inline i64 Max(i64 a, i64 b)
{
    return a > b ? a : b;
}
inline u64 Min(u64 a, u64 b)
{
    return a < b ? a : b;
}
inline u64 Max(u64 a, u64 b)
{
    return a > b ? a : b;
}
inline f32 Min(f32 a, f32 b)
{
    return Minf(a, b);
}
inline f32 Max(f32 a, f32 b)
{
    return Maxf(a, b);
}
/// x held in [low, high].
inline i32 Clamp(i32 x, i32 low, i32 high)
{
    return Min(Max(x, low), high);
}
inline u32 Clamp(u32 x, u32 low, u32 high)
{
    return Min(Max(x, low), high);
}

/// |a - b| of two pointer-sized values.
inline uintptr_t AbsDiff(uintptr_t a, uintptr_t b)
{
    return a > b ? a - b : b - a;
}

inline f32 DegToRad(f32 x)
{
    return x * MATH_DEG_TO_RAD;
}

/// True for any NaN (the sign bit is ignored).
inline bool IsNanf(f32 x)
{
    return (std::bit_cast<u32>(x) | 0x80000000u) > 0xFF800000u;
}
/// True for +infinity and -infinity.
inline bool IsInff(f32 x)
{
    return u32(std::bit_cast<u32>(x) * 2u) == 0xFF000000u;
}
inline bool IsAligned16(uintptr_t n)
{
    return (n & 15u) == 0;
}

/// acos(value); asserts that the argument lies in [-1, 1] (callers clamp first) and returns the library
/// result (NaN) when it does not.
inline f32 Acosf(f32 value)
{
    VD_ASSERT(Absf(value) <= 1.0f);
    return std::acos(value);
}
/// asin(value) with the same range check as Acosf.
inline f32 Asinf(f32 value)
{
    VD_ASSERT(Absf(value) <= 1.0f);
    return std::asin(value);
}
inline f32 Atan2f(f32 y, f32 x)
{
    return std::atan2(y, x);
}

/// a + (b - a) * t, unchecked.
inline f32 Lerpf(f32 t, f32 a, f32 b)
{
    return a + (b - a) * t;
}
/// a + (b - a) * t; asserts that the result is neither NaN nor infinite and returns it anyway.
inline f32 CheckedLerpf(f32 a, f32 b, f32 t)
{
    const f32 ret = a + (b - a) * t;
    VD_ASSERT(!IsNanf(ret));
    VD_ASSERT(!IsInff(ret));
    return ret;
}
/// Maps x from [a, b] onto [c, d] without clamping (asserts a finite result).
inline f32 Remapf(f32 x, f32 a, f32 b, f32 c, f32 d)
{
    return CheckedLerpf(c, d, (x - a) / (b - a));
}

/// Moves current toward target by speed * dt: the fraction f = speed * dt / |current - target| (1 when
/// they are equal) of the remaining way, held in [0, 1] when clamp is set (else it may overshoot).
inline f32 MoveTowards(f32 current, f32 target, f32 speed, f32 dt, bool clamp)
{
    const f32 f = current == target ? 1.0f : speed * dt / Absf(current - target);
    const f32 k = clamp ? Minf(Maxf(f, 0.0f), 1.0f) : f;
    return current + (target - current) * k;
}

/// Wraps an angle in radians into [-pi, pi] by whole turns.
inline f32 WrapAngle(f32 x)
{
    x = x - Truncf(x * MATH_INV_TWO_PI) * MATH_TWO_PI;
    if (MATH_PI - x < 0.0f)
        x = x - MATH_TWO_PI;
    if (x + MATH_PI < 0.0f)
        x = x + MATH_TWO_PI;
    return x;
}

/// The parabolic sine of an angle already in [-pi, pi], refined with the 0.225 term.
inline f32 FastSinWrapped(f32 x)
{
    const f32 s = x >= 0.0f ? 1.0f : -1.0f;
    const f32 y = (1.2732395f - s * 0.4052847f * x) * x;
    return (y * s * y - y) * 0.225f + y;
}

/// The cosine of an angle already in [-pi, pi]: the sine of x + pi/2, wrapped downward only.
inline f32 FastCosWrapped(f32 x)
{
    f32 c = x + MATH_HALF_PI;
    if (c > MATH_PI)
        c = c - MATH_TWO_PI;
    return FastSinWrapped(c);
}

/// Fast sine of any angle in radians (largest error about 0.0011).
inline f32 FastSinf(f32 x)
{
    return FastSinWrapped(WrapAngle(x));
}
/// Fast cosine of any angle in radians (largest error about 0.0011).
inline f32 FastCosf(f32 x)
{
    return FastCosWrapped(WrapAngle(x));
}
/// Fast sine and cosine from one wrap of the angle.
inline void FastSinCosf(f32 x, f32& s, f32& c)
{
    const f32 w = WrapAngle(x);
    s = FastSinWrapped(w);
    c = FastCosWrapped(w);
}
/// Fast tangent: sine over cosine; asserts a non-zero cosine and then divides anyway (infinity).
inline f32 FastTanf(f32 x)
{
    f32 s, c;
    FastSinCosf(x, s, c);
    VD_ASSERT(c != 0.0f);
    return s / c;
}
