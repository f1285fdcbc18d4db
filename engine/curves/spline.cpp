// Cardinal spline sampling, arc length and nearest-parameter search over aligned 4-float control points,
// and the chord walks that test rays and points against a cubic Bezier segment.
#include "engine/curves/spline.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"

namespace
{
typedef uintptr_t uintptr;

bool IsNanf(f32 x)
{
    return (std::bit_cast<u32>(x) | 0x80000000u) > 0xFF800000u;
}
bool IsInff(f32 x)
{
    return u32(std::bit_cast<u32>(x) * 2u) == 0xFF000000u;
}

SFloat4 Load(const SFloat4* ptr)
{
    VD_ASSERT(IsAligned(ptr, 16));
    return *ptr;
}

SFloat4 Make(f32 x, f32 y, f32 z)
{
    SFloat4 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}
SFloat4 Add(const SFloat4& a, const SFloat4& b)
{
    return Make(a.x + b.x, a.y + b.y, a.z + b.z);
}
SFloat4 Sub(const SFloat4& a, const SFloat4& b)
{
    return Make(a.x - b.x, a.y - b.y, a.z - b.z);
}
SFloat4 Scale(const SFloat4& a, f32 s)
{
    return Make(a.x * s, a.y * s, a.z * s);
}
f32 Dot3(const SFloat4& a, const SFloat4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
SFloat4 Cross3(const SFloat4& a, const SFloat4& b)
{
    return Make(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
f32 Length3(const SFloat4& a)
{
    return std::sqrt(Dot3(a, a));
}
SFloat4 Normalized3(const SFloat4& a)
{
    return Scale(a, 1.0f / Length3(a));
}
f32 DistanceSq(const SFloat4& a, const SFloat4& b)
{
    const SFloat4 d = Sub(a, b);
    return Dot3(d, d);
}

/// Checks the array shared by the samplers; false when it cannot be read as a spline.
bool CheckControlPoints(const SFloat4* cps, u32 cpcount)
{
    VD_ASSERT(((uintptr)cps & 0xf) == 0);
    VD_ASSERT(cpcount >= 4);
    return cps != nullptr && cpcount >= 4;
}

/// Point of segment point_index at u.
SFloat4 SegmentPoint(const SFloat4* cps, u32 cpcount, i32 point_index, f32 u)
{
    VD_ASSERT(point_index + 2 < (int)cpcount && point_index >= 1);
    const SFloat4 a = Load(cps + point_index - 1);
    const SFloat4 b = Load(cps + point_index);
    const SFloat4 c = Load(cps + point_index + 1);
    const SFloat4 d = Load(cps + point_index + 2);
    const SFloat4 mb = Scale(Sub(c, a), b.w);
    const SFloat4 mc = Scale(Sub(d, b), c.w);
    f32 h[4];
    SplineHermiteWeights(u, h);
    return Add(Add(Scale(b, h[0]), Scale(c, h[1])), Add(Scale(mb, h[2]), Scale(mc, h[3])));
}

/// Tangent of segment point_index at u (the chord when a tension is near zero).
SFloat4 SegmentTangent(const SFloat4* cps, u32 cpcount, i32 point_index, f32 u)
{
    VD_ASSERT(point_index + 2 < (int)cpcount && point_index >= 1);
    const SFloat4 a = Load(cps + point_index - 1);
    const SFloat4 b = Load(cps + point_index);
    const SFloat4 c = Load(cps + point_index + 1);
    const SFloat4 d = Load(cps + point_index + 2);
    if (!(std::fabs(b.w) >= SPLINE_MIN_TANGENT_SCALE) || !(std::fabs(c.w) >= SPLINE_MIN_TANGENT_SCALE))
        return Sub(c, b);
    const SFloat4 mb = Scale(Sub(c, a), b.w);
    const SFloat4 mc = Scale(Sub(d, b), c.w);
    f32 h[4];
    SplineHermiteTangentWeights(u, h);
    return Add(Add(Scale(b, h[0]), Scale(c, h[1])), Add(Scale(mb, h[2]), Scale(mc, h[3])));
}
} // namespace

void SplineFindSegment(u32 cpcount, f32 t, i32* index, f32* u)
{
    const i32 segments = i32(cpcount) - 3;
    if (!(t >= 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    // A float lerp from 1 to cpcount - 2.
    const f32 x = 1.0f + (f32(cpcount) - 2.0f - 1.0f) * t;
    const f32 ret = std::floor(x);
    VD_ASSERT(!IsNanf(ret));
    VD_ASSERT(!IsInff(ret));
    const i32 b = (IsNanf(ret) || IsInff(ret)) ? 1 : i32(ret);
    if (b == i32(cpcount) - 2)
    {
        *index = segments;
        *u = 1.0f;
        return;
    }
    *index = b < 1 ? 1 : (b > segments ? segments : b);
    const f32 local = x - f32(b);
    *u = local < 0.0f ? 0.0f : (local > 1.0f ? 1.0f : local);
}

void SplineHermiteWeights(f32 u, f32 h[4])
{
    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    h[0] = 2.0f * u3 - 3.0f * u2 + 1.0f;
    h[1] = 3.0f * u2 - 2.0f * u3;
    h[2] = u3 - 2.0f * u2 + u;
    h[3] = u3 - u2;
}

void SplineHermiteTangentWeights(f32 u, f32 h[4])
{
    const f32 u2 = u * u;
    h[0] = 6.0f * u2 - 6.0f * u;
    h[1] = 6.0f * u - 6.0f * u2;
    h[2] = 3.0f * u2 - 4.0f * u + 1.0f;
    h[3] = 3.0f * u2 - 2.0f * u;
}

SFloat4 SplineSample(const SFloat4* cps, u32 cpcount, f32 t)
{
    VD_ASSERT(t >= 0.f && t <= 1.f && "Sample outside [0,1] is crazypants!");
    if (!CheckControlPoints(cps, cpcount))
        return SFloat4();
    i32 index;
    f32 u;
    SplineFindSegment(cpcount, t, &index, &u);
    return SegmentPoint(cps, cpcount, index, u);
}

SFloat4 SplineSampleTangent(const SFloat4* cps, u32 cpcount, f32 t)
{
    VD_ASSERT(t >= 0.f && t <= 1.f && "Sample tangent outside [0,1] is crazypants!");
    if (!CheckControlPoints(cps, cpcount))
        return SFloat4();
    i32 index;
    f32 u;
    SplineFindSegment(cpcount, t, &index, &u);
    return SegmentTangent(cps, cpcount, index, u);
}

f32 SplineArcLength(const SFloat4* cps, u32 cpcount, f32 from, f32 to, i32 steps)
{
    if (steps <= 0 || !CheckControlPoints(cps, cpcount))
        return 0.0f;
    const f32 width = (to - from) / f32(steps);
    f32 sum = 0.0f;
    for (i32 j = 0; j < steps; ++j)
    {
        const f32 t0 = from + width * f32(j);
        const f32 t1 = from + width * f32(j + 1);
        const f32 l0 = Length3(SplineSampleTangent(cps, cpcount, t0));
        const f32 lm = Length3(SplineSampleTangent(cps, cpcount, (t0 + t1) * 0.5f));
        const f32 l1 = Length3(SplineSampleTangent(cps, cpcount, t1));
        sum += (l0 + 4.0f * lm + l1) * (t1 - t0) / 6.0f;
    }
    return sum * f32(cpcount - 3);
}

f32 SplineFindNearestT(const SFloat4* cps, u32 cpcount, const SFloat4& point, bool refine, f32 radius, i32 steps)
{
    if (!CheckControlPoints(cps, cpcount))
        return 0.0f;
    const i32 last = i32(cpcount) - 2; // the last point the curve passes through
    i32 first_candidate = 2;
    i32 end_candidate = last + 1;
    if (radius > 0.1f)
    {
        const f32 r2 = radius * radius;
        const SFloat4 start = Load(cps + 1);
        i32 g = 3;
        while (g <= last && DistanceSq(Load(cps + g), start) < r2)
            ++g;
        if (g > last)
            return 0.5f;
        const SFloat4 end = Load(cps + cpcount - 1);
        i32 n = last;
        while (n > g && DistanceSq(Load(cps + n), end) < r2)
            --n;
        first_candidate = g;
        end_candidate = n;
    }

    i32 best = 1;
    f32 best_sq = DistanceSq(Load(cps + 1), point);
    for (i32 i = first_candidate; i < end_candidate; ++i)
    {
        const f32 sq = DistanceSq(Load(cps + i), point);
        if (sq < best_sq)
        {
            best_sq = sq;
            best = i;
        }
    }
    const f32 segments = f32(cpcount - 3);
    f32 t = f32(best - 1) / segments;
    if (!refine)
        return t;

    const SFloat4 tangent = SplineSampleTangent(cps, cpcount, t);
    const f32 side = Dot3(Sub(point, Load(cps + best)), tangent);
    const f32 neighbour = side > 0.0f ? std::fmin(t + 1.0f / segments, 1.0f) : std::fmax(t - 1.0f / segments, 0.0f);
    f32 w = (neighbour - t) * 0.5f;
    f32 m = t + w;
    for (i32 i = 0; i < steps; ++i)
    {
        const f32 d = w * 0.5f;
        const f32 lo_sq = DistanceSq(SplineSample(cps, cpcount, m - d), point);
        const f32 hi_sq = DistanceSq(SplineSample(cps, cpcount, m + d), point);
        m = hi_sq <= lo_sq ? m + d : m - d;
        w = d;
    }
    return m;
}

// Bezier segment ------------------------------------------------------------------------------------

SFloat4 BezierEvaluate(const SCubicBezier& curve, f32 t)
{
    const f32 s = 1.0f - t;
    const f32 b0 = s * s * s;
    const f32 b1 = 3.0f * s * s * t;
    const f32 b2 = 3.0f * s * t * t;
    const f32 b3 = t * t * t;
    return Add(Add(Scale(Load(&curve.m_P[0]), b0), Scale(Load(&curve.m_P[1]), b1)),
               Add(Scale(Load(&curve.m_P[2]), b2), Scale(Load(&curve.m_P[3]), b3)));
}

f32 BezierStepByLength(const SCubicBezier* curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step, f32 t)
{
    const SFloat4 derivative = Add(Add(Scale(a, t * t), Scale(b, t)), c);
    const f32 guess = t + step / Length3(derivative);
    if (curve == nullptr)
        return guess;
    const f32 chord = Length3(Sub(BezierEvaluate(*curve, t), BezierEvaluate(*curve, guess)));
    return t + (guess - t) * (step / chord);
}

bool BezierBoxRayTest(const SCubicBezier& curve, const SFloat4& origin, const SFloat4& direction, f32* t)
{
    SFloat4 lo = Load(&curve.m_P[0]);
    SFloat4 hi = lo;
    for (i32 i = 1; i < 4; ++i)
    {
        const SFloat4 p = Load(&curve.m_P[i]);
        lo = Make(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Make(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    const SFloat4 extent = Scale(direction, 32768.0f);
    const f32 o[3] = {origin.x, origin.y, origin.z};
    const f32 d[3] = {extent.x, extent.y, extent.z};
    const f32 mn[3] = {lo.x, lo.y, lo.z};
    const f32 mx[3] = {hi.x, hi.y, hi.z};
    f32 tnear = -INFINITY;
    f32 tfar = INFINITY;
    for (i32 axis = 0; axis < 3; ++axis)
    {
        if (d[axis] == 0.0f)
        {
            // Parallel to the slab: inside it for every parameter, or never.
            if (o[axis] < mn[axis] || o[axis] > mx[axis])
                tfar = -INFINITY;
            continue;
        }
        f32 enter = (mn[axis] - o[axis]) / d[axis];
        f32 leave = (mx[axis] - o[axis]) / d[axis];
        if (enter > leave)
        {
            const f32 swap = enter;
            enter = leave;
            leave = swap;
        }
        tnear = std::fmax(tnear, enter);
        tfar = std::fmin(tfar, leave);
    }
    const f32 hit = tnear >= 0.0f ? tnear : tfar;
    *t = hit;
    return tfar >= 0.0f && tnear <= tfar && hit <= 1.0f;
}

namespace
{
/// Unit vector by a reciprocal square root refined with one Newton step; *length receives the length.
SFloat4 UnitByNewton(const SFloat4& v, f32* length)
{
    const f32 sq = Dot3(v, v);
    f32 r = 1.0f / std::sqrt(sq);
    r = r * (1.5f - 0.5f * sq * r * r);
    *length = sq * r;
    return Scale(v, r);
}
} // namespace

namespace
{
/// The chord test shared by the ray and point walks: the point x (relative to the chord's start) is within
/// `radius` of the chord of unit direction h and length `length`; *t receives its curve parameter.
bool NearChord(const SFloat4& x, const SFloat4& h, f32 length, f32 radius, f32 t0, f32 t1, f32* t)
{
    const f32 along = Dot3(x, h);
    if (!(-radius <= along && along <= length + radius && DistanceSq(x, Scale(h, along)) < radius * radius))
        return false;
    *t = t0 + (along / length) * (t1 - t0);
    return true;
}

/// Walks the curve from *t in chords of about `step` until `test` (start, end, t0, t1) reports a hit or the
/// next parameter reaches `limit`. *t receives the first step's parameter (every step's with
/// store_every_step), then the hit parameter that `test` stores.
template <typename TChordTest>
bool WalkChords(const SCubicBezier& curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step, f32 limit,
                f32* t, bool store_every_step, const TChordTest& test)
{
    f32 t0 = *t;
    SFloat4 start = BezierEvaluate(curve, t0);
    f32 t1 = BezierStepByLength(&curve, a, b, c, step, t0);
    *t = t1;
    // A step that does not move forward would walk for ever.
    if (!(limit > t1) || !(t1 > t0))
        return false;
    for (;;)
    {
        const SFloat4 end = BezierEvaluate(curve, t1);
        if (test(start, end, t0, t1))
            return true;
        t0 = t1;
        start = end;
        t1 = BezierStepByLength(&curve, a, b, c, step, t0);
        if (store_every_step)
            *t = t1;
        if (!(limit > t1) || !(t1 > t0))
            return false;
    }
}
} // namespace

bool BezierRayTest(const SCubicBezier& curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step,
                   f32 radius, const SFloat4& origin, const SFloat4& direction, f32 limit, f32* t)
{
    const SFloat4 end_of_ray = Add(origin, direction);
    return WalkChords(curve, a, b, c, step, limit, t, false,
                      [&](const SFloat4& start, const SFloat4& end, f32 t0, f32 t1) {
                          f32 length;
                          const SFloat4 h = UnitByNewton(Sub(end, start), &length);
                          const SFloat4 n1 = Normalized3(Cross3(h, direction));
                          const SFloat4 n2 = Normalized3(Cross3(n1, h));
                          // Where the ray crosses the plane that holds the chord and faces the ray.
                          const f32 d0 = Dot3(Sub(origin, start), n2);
                          const f32 d1 = Dot3(Sub(end_of_ray, start), n2);
                          const f32 s = d0 / (d0 - d1);
                          const SFloat4 x = Sub(Add(origin, Scale(direction, s)), start);
                          return NearChord(x, h, length, radius, t0, t1, t);
                      });
}

bool BezierPointTest(const SCubicBezier& curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step,
                     f32 radius, const SFloat4& point, f32 limit, f32* t)
{
    return WalkChords(curve, a, b, c, step, limit, t, true,
                      [&](const SFloat4& start, const SFloat4& end, f32 t0, f32 t1) {
                          const SFloat4 chord = Sub(end, start);
                          const f32 length = Length3(chord);
                          return NearChord(Sub(point, start), Scale(chord, 1.0f / length), length, radius, t0, t1, t);
                      });
}
