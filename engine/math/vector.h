// The engine's small vector value types CVector2f, CVector3f and CVector4f (plain components, nothing
// else), their free helpers, and the 4-wide register helpers the matrix code builds on.
#pragma once

#include <emmintrin.h>

#include <bit>

#include "engine/math/mathutil.h"

/// Largest factor an asserting normalise multiplies by: 2^74.5, the reciprocal square root of the smallest
/// positive float. A zero vector therefore stays exactly zero instead of turning into NaN.
inline const f32 NORMALIZE_MAX_SCALE = std::bit_cast<f32>(0x64B504F3u);

/// 1/sqrt(sq) clamped to NORMALIZE_MAX_SCALE, after asserting that sq is positive.
inline f32 NormalizeScale(f32 sq)
{
    VD_ASSERT(sq > 0.0f);
    const f32 r = 1.0f / Sqrtf(sq);
    return r > NORMALIZE_MAX_SCALE ? NORMALIZE_MAX_SCALE : r;
}

// ---------------------------------------------------------------------------------------------------
class CVector2f
{
public:
    f32 x = 0.0f;
    f32 y = 0.0f;

    CVector2f() = default;
    CVector2f(f32 x_, f32 y_) : x(x_), y(y_) {}

    CVector2f operator+(const CVector2f& o) const { return CVector2f(x + o.x, y + o.y); }
    CVector2f operator-(const CVector2f& o) const { return CVector2f(x - o.x, y - o.y); }
    CVector2f operator*(f32 s) const { return CVector2f(x * s, y * s); }
    CVector2f operator-() const { return CVector2f(-x, -y); }
    /// Exact component comparison.
    bool operator==(const CVector2f& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CVector2f& o) const { return !(*this == o); }

    f32 Dot(const CVector2f& o) const { return x * o.x + y * o.y; }
    /// Component-wise product.
    CVector2f ComponentMultiply(const CVector2f& o) const { return CVector2f(x * o.x, y * o.y); }
    f32 GetLengthSqrd() const { return x * x + y * y; }
    f32 GetLength() const { return Sqrtf(GetLengthSqrd()); }
    f32 GetDistance(const CVector2f& o) const { return (*this - o).GetLength(); }

    /// Asserting normalise ("sq > 0.0f"); a zero vector stays zero. Returns the vector.
    CVector2f& Normalize()
    {
        const f32 r = NormalizeScale(x * x + y * y);
        x *= r;
        y *= r;
        return *this;
    }
    /// Divides by the length and returns the length; no assert, no clamp.
    f32 NormalizeAndGetLength()
    {
        const f32 length = GetLength();
        const f32 r = 1.0f / length;
        x *= r;
        y *= r;
        return length;
    }
    /// v <- target * t + v * (1 - t).
    void LerpInPlace(f32 t, const CVector2f& target)
    {
        x = target.x * t + x * (1.0f - t);
        y = target.y * t + y * (1.0f - t);
    }
    /// Rotates in place by an angle in radians (fast sine and cosine).
    void Rotate(f32 angle)
    {
        f32 s, c;
        FastSinCosf(angle, s, c);
        const f32 nx = x * c - y * s;
        const f32 ny = x * s + y * c;
        x = nx;
        y = ny;
    }
    /// True unless a component is NaN (an infinite component passes).
    bool Verify() const { return !IsNanf(x) && !IsNanf(y); }
};

// ---------------------------------------------------------------------------------------------------
class CVector3f
{
public:
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;

    CVector3f() = default;
    CVector3f(f32 x_, f32 y_, f32 z_) : x(x_), y(y_), z(z_) {}
    /// All three components set to one value.
    explicit CVector3f(f32 v) : x(v), y(v), z(v) {}

    CVector3f operator+(const CVector3f& o) const { return CVector3f(x + o.x, y + o.y, z + o.z); }
    CVector3f operator-(const CVector3f& o) const { return CVector3f(x - o.x, y - o.y, z - o.z); }
    CVector3f operator*(f32 s) const { return CVector3f(x * s, y * s, z * s); }
    /// Division by a scalar, computed as a multiplication by its reciprocal.
    CVector3f operator/(f32 s) const { return *this * (1.0f / s); }
    /// Negation (flips the sign bit of each component).
    CVector3f operator-() const { return CVector3f(-x, -y, -z); }
    CVector3f& operator+=(const CVector3f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CVector3f& operator-=(const CVector3f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CVector3f& operator*=(f32 s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    CVector3f& operator/=(f32 s) { return *this *= 1.0f / s; }
    /// Exact component comparison.
    bool operator==(const CVector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const CVector3f& o) const { return !(*this == o); }

    /// Component by index; asserts the index is 0, 1 or 2 (another index then reads the nearest
    /// component, never outside the vector).
    f32& operator[](i32 i)
    {
        VD_ASSERT(i >=0 && i < 3);
        return this->*COMPONENTS[Clamp(i, 0, 2)];
    }
    const f32& operator[](i32 i) const
    {
        VD_ASSERT(i >=0 && i < 3);
        return this->*COMPONENTS[Clamp(i, 0, 2)];
    }

    f32 Dot(const CVector3f& o) const { return x * o.x + y * o.y + z * o.z; }
    CVector3f Cross(const CVector3f& o) const
    {
        return CVector3f(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    /// Component-wise product.
    CVector3f ComponentMultiply(const CVector3f& o) const { return CVector3f(x * o.x, y * o.y, z * o.z); }
    /// Component-wise maximum / minimum in place.
    void MaxInPlace(const CVector3f& o)
    {
        x = Maxf(x, o.x);
        y = Maxf(y, o.y);
        z = Maxf(z, o.z);
    }
    void MinInPlace(const CVector3f& o)
    {
        x = Minf(x, o.x);
        y = Minf(y, o.y);
        z = Minf(z, o.z);
    }

    f32 GetLengthSqrd() const { return x * x + y * y + z * z; }
    f32 GetLength() const { return Sqrtf(GetLengthSqrd()); }
    /// x^2 + z^2 (the horizontal part; y is up).
    f32 GetLengthSqrdXZ() const { return x * x + z * z; }

    /// Asserting normalise ("sq > 0.0f"), scale clamped so that a zero vector stays zero. Returns the vector.
    CVector3f& Normalize()
    {
        const f32 r = NormalizeScale(x * x + y * y + z * z);
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }
    /// A normalised copy by the same rules as Normalize.
    CVector3f GetNormalized() const
    {
        CVector3f v = *this;
        v.Normalize();
        return v;
    }
    /// Normalises and returns true when the squared length exceeds 1e-5; otherwise false, unchanged.
    bool TryNormalize()
    {
        const f32 sq = x * x + y * y + z * z;
        if (!(sq > 1e-5f))
            return false;
        NormalizeUnchecked();
        return true;
    }
    /// Multiplies by 1/length with no assert and no clamp (a zero vector becomes NaN).
    CVector3f& NormalizeUnchecked()
    {
        const f32 r = 1.0f / Sqrtf(x * x + y * y + z * z);
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }

    /// True unless a component is NaN (an infinite component passes).
    bool Verify() const { return !IsNanf(x) && !IsNanf(y) && !IsNanf(z); }
    /// True when lo <= c <= hi for each component.
    bool IsInRange(f32 lo, f32 hi) const
    {
        return lo <= x && x <= hi && lo <= y && y <= hi && lo <= z && z <= hi;
    }
    /// v <- v + (target - v) * t.
    void LerpInPlace(f32 t, const CVector3f& target)
    {
        x = x + (target.x - x) * t;
        y = y + (target.y - y) * t;
        z = z + (target.z - z) * t;
    }

    /// Rotates in place about the Y axis by an angle in radians (fast sine and cosine).
    void RotateY(f32 angle)
    {
        f32 s, c;
        FastSinCosf(angle, s, c);
        const f32 nx = x * c - z * s;
        const f32 nz = z * c + x * s;
        x = nx;
        z = nz;
    }
    void RotateYDegrees(f32 degrees) { RotateY(degrees * MATH_DEG_TO_RAD); }
    CVector3f GetRotatedY(f32 angle) const
    {
        CVector3f v = *this;
        v.RotateY(angle);
        return v;
    }

    /// y <- 0, then the asserting Normalize.
    CVector3f& FlattenAndNormalize()
    {
        y = 0.0f;
        return Normalize();
    }
    /// y <- 0, then TryNormalize; when that fails the vector becomes the fallback.
    void FlattenTryNormalize(const CVector3f& fallback)
    {
        y = 0.0f;
        if (!TryNormalize())
            *this = fallback;
    }
    CVector3f GetFlattenedNormalized() const { return CVector3f(x, 0.0f, z).Normalize(); }
    /// A copy with y = 0, normalised by TryNormalize (a too-short copy is returned as flattened).
    CVector3f GetFlattenedTryNormalized() const
    {
        CVector3f v(x, 0.0f, z);
        v.TryNormalize();
        return v;
    }

private:
    static constexpr f32 CVector3f::*COMPONENTS[3] = {&CVector3f::x, &CVector3f::y, &CVector3f::z};
};

inline CVector3f operator*(f32 s, const CVector3f& v)
{
    return v * s;
}
inline f32 Dot(const CVector3f& a, const CVector3f& b)
{
    return a.Dot(b);
}
inline CVector3f Cross(const CVector3f& a, const CVector3f& b)
{
    return a.Cross(b);
}
/// a + (b - a) * t per component.
inline CVector3f Lerp(const CVector3f& a, const CVector3f& b, f32 t)
{
    return CVector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
inline f32 GetDistanceSqrd(const CVector3f& a, const CVector3f& b)
{
    return (a - b).GetLengthSqrd();
}
inline f32 GetDistance(const CVector3f& a, const CVector3f& b)
{
    return (a - b).GetLength();
}

/// (a.b)^2 / (|a|^2 |b|^2); 1 when that denominator is exactly 0.
inline f32 GetCosAngleSqrd(const CVector3f& a, const CVector3f& b)
{
    const f32 den = a.GetLengthSqrd() * b.GetLengthSqrd();
    if (den == 0.0f)
        return 1.0f;
    const f32 d = a.Dot(b);
    return d * d / den;
}
/// |a x b|^2 / (|a|^2 |b|^2); 1 when that denominator is exactly 0.
inline f32 GetSinAngleSqrd(const CVector3f& a, const CVector3f& b)
{
    const f32 den = a.GetLengthSqrd() * b.GetLengthSqrd();
    if (den == 0.0f)
        return 1.0f;
    return a.Cross(b).GetLengthSqrd() / den;
}
/// (a.b) / |b|^2; asserts a non-zero b and divides anyway.
inline f32 GetProjectionFactor(const CVector3f& a, const CVector3f& b)
{
    const f32 f = b.GetLengthSqrd();
    VD_ASSERT(f != 0);
    return a.Dot(b) / f;
}
/// Angle in radians between two vectors; 0 when either squared length is at most 1e-6.
inline f32 GetAngleBetween(const CVector3f& a, const CVector3f& b)
{
    if (a.GetLengthSqrd() <= 1e-6f || b.GetLengthSqrd() <= 1e-6f)
        return 0.0f;
    const f32 d = a.GetNormalized().Dot(b.GetNormalized());
    return Acosf(Clampf(d, -1.0f, 1.0f));
}
/// Removes the part of v along the normal n when v points against it (v.n < 0).
inline void ClipAgainstNormal(CVector3f& v, const CVector3f& n)
{
    const f32 d = v.Dot(n);
    if (d < 0.0f)
        v = v - n * d;
}

/// Steps current toward target by at most maxStep. Reaches the target at once when the horizontal
/// distance is below maxStep; otherwise moves along the normalised full 3D difference.
inline CVector3f MoveTowards(const CVector3f& current, f32 maxStep, const CVector3f& target)
{
    const CVector3f d = target - current;
    if (d.x * d.x + d.z * d.z < maxStep * maxStep)
        return target;
    return current + d.GetNormalized() * maxStep;
}
/// current * (1 - f) + target * f with f = speed * dt / distance (held in [0, 1] when clamp is set);
/// current itself when the two are equal.
inline CVector3f MoveTowardsBySpeed(const CVector3f& current, const CVector3f& target, f32 speed, f32 dt,
                                    bool clamp)
{
    if (current == target)
        return current;
    f32 f = speed * dt / GetDistance(current, target);
    if (clamp)
        f = Clampf(f, 0.0f, 1.0f);
    return current * (1.0f - f) + target * f;
}
/// The 2D form of MoveTowardsBySpeed.
inline CVector2f MoveTowardsBySpeed(const CVector2f& current, const CVector2f& target, f32 speed, f32 dt,
                                    bool clamp)
{
    if (current == target)
        return current;
    f32 f = speed * dt / current.GetDistance(target);
    if (clamp)
        f = Clampf(f, 0.0f, 1.0f);
    return current * (1.0f - f) + target * f;
}

// ---------------------------------------------------------------------------------------------------
/// Four floats; also the shape of planes (normal and offset) and quaternion components.
class CVector4f
{
public:
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;

    CVector4f() = default;
    CVector4f(f32 x_, f32 y_, f32 z_, f32 w_) : x(x_), y(y_), z(z_), w(w_) {}
    CVector4f(const CVector3f& v, f32 w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    CVector4f operator*(f32 s) const { return CVector4f(x * s, y * s, z * s, w * s); }
    CVector4f operator-() const { return CVector4f(-x, -y, -z, -w); }
    /// Exact comparison of all four components.
    bool operator==(const CVector4f& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const CVector4f& o) const { return !(*this == o); }

    f32 Dot(const CVector4f& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    /// Scales all four components in place.
    void Scale(f32 s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }
    /// Asserting normalise over all four components ("sq > 0.0f"); a zero vector stays zero.
    CVector4f& Normalize()
    {
        const f32 r = NormalizeScale(x * x + y * y + z * z + w * w);
        Scale(r);
        return *this;
    }
    CVector3f GetXYZ() const { return CVector3f(x, y, z); }
};

// ---------------------------------------------------------------------------------------------------
// 4-wide register helpers (SSE) used by the matrix and box code.

inline __m128 Vec4Load(const f32* p)
{
    return _mm_loadu_ps(p);
}
inline __m128 Vec4Load(const CVector4f& v)
{
    return _mm_loadu_ps(&v.x);
}
/// (x, y, z, w) of a point with the given w.
inline __m128 Vec4Load(const CVector3f& v, f32 w)
{
    return _mm_setr_ps(v.x, v.y, v.z, w);
}
inline void Vec4Store(f32* p, __m128 v)
{
    _mm_storeu_ps(p, v);
}
inline CVector4f Vec4ToVector4(__m128 v)
{
    CVector4f r;
    _mm_storeu_ps(&r.x, v);
    return r;
}
inline CVector3f Vec4ToVector3(__m128 v)
{
    alignas(16) f32 f[4];
    _mm_store_ps(f, v);
    return CVector3f(f[0], f[1], f[2]);
}
inline __m128 Vec4Add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}
inline __m128 Vec4Sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}
inline __m128 Vec4Mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}
inline __m128 Vec4Min(__m128 a, __m128 b)
{
    return _mm_min_ps(a, b);
}
inline __m128 Vec4Max(__m128 a, __m128 b)
{
    return _mm_max_ps(a, b);
}
/// (v[A], v[B], v[C], v[D]). The integer shuffle leaves v intact, which saves the register copy that the float
/// shuffle needs on SSE2.
template <int A, int B, int C, int D>
inline __m128 Vec4Swizzle(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(D, C, B, A)));
}
/// Broadcasts lane I of v to all four lanes.
template <int I>
inline __m128 Vec4Splat(__m128 v)
{
    return Vec4Swizzle<I, I, I, I>(v);
}
