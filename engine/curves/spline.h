// Cardinal splines over 16-byte aligned control points of four floats (x, y, z, tension), the Hermite
// weights they share with the engine's curves, and ray and point tests against one cubic Bezier segment.
#pragma once

#include "libs/corelibs/base/types.h"

/// Four floats, 16-byte aligned: a position (x, y, z) and a fourth value (the tension of a control point).
struct alignas(16) SFloat4
{
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;
};

/// One cubic Bezier segment: control points P0 .. P3 (w unused).
struct SCubicBezier
{
    SFloat4 m_P[4];
};

/// Below this tension magnitude at either end a segment's tangent is its chord.
constexpr f32 SPLINE_MIN_TANGENT_SCALE = 0.015f;

// Shared evaluation core ----------------------------------------------------------------------------

/// Segment (1 .. cpcount - 3) and local parameter u in [0, 1] of the global parameter t (clamped to
/// [0, 1]); t = 1 gives {cpcount - 3, 1}. Asserts that t * (cpcount - 3) + 1 is finite.
void SplineFindSegment(u32 cpcount, f32 t, i32* index, f32* u);

/// Hermite basis at u: h[0..3] = h00, h01, h10, h11 (weights of B, C and of the tangents at B and C).
void SplineHermiteWeights(f32 u, f32 h[4]);

/// Derivatives of the Hermite basis at u, in the order of SplineHermiteWeights.
void SplineHermiteTangentWeights(f32 u, f32 h[4]);

// Cardinal splines over aligned arrays ----------------------------------------------------------------

/// Position at the global parameter t in [0, 1] (w of the result is 0). cps is 16-byte aligned, cpcount >= 4.
SFloat4 SplineSample(const SFloat4* cps, u32 cpcount, f32 t);

/// Derivative at t with respect to the segment's local parameter; the chord when either end's tension
/// is below SPLINE_MIN_TANGENT_SCALE in magnitude.
SFloat4 SplineSampleTangent(const SFloat4* cps, u32 cpcount, f32 t);

/// Arc length between two global parameters by Simpson's rule over `steps` equal steps; 0 when steps <= 0.
f32 SplineArcLength(const SFloat4* cps, u32 cpcount, f32 from, f32 to, i32 steps);

/// Global parameter of the curve point nearest to `point`: the nearest inner control point (skipping those
/// within `radius` of the ends when radius > 0.1; 0.5 when that leaves none), then, when `refine` is set,
/// `steps` halvings towards the neighbour on the point's side.
f32 SplineFindNearestT(const SFloat4* cps, u32 cpcount, const SFloat4& point, bool refine, f32 radius, i32 steps);

// Cubic Bezier segment tests --------------------------------------------------------------------------

/// The point of the segment at parameter t.
SFloat4 BezierEvaluate(const SCubicBezier& curve, f32 t);

/// Next curve parameter about `step` away from t: t + step / |B'(t)| with B'(t) = a t^2 + b t + c; with a
/// curve, that step is rescaled so that the chord from B(t) is about `step` long. curve may be null.
f32 BezierStepByLength(const SCubicBezier* curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step, f32 t);

/// Slab test of the ray origin .. origin + 32768 * direction against the control points' bounding box;
/// *t receives the entry fraction (the exit fraction when the ray starts inside).
bool BezierBoxRayTest(const SCubicBezier& curve, const SFloat4& origin, const SFloat4& direction, f32* t);

/// Walks the segment in chords of about `step` from *t (in/out) up to `limit` and reports whether the
/// line through origin along direction passes within `radius` of a chord; *t receives the hit parameter.
/// a, b, c are the derivative coefficients (B'(t) = a t^2 + b t + c).
bool BezierRayTest(const SCubicBezier& curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step,
                   f32 radius, const SFloat4& origin, const SFloat4& direction, f32 limit, f32* t);

/// As BezierRayTest for a point: true when `point` lies within `radius` of a chord; *t receives the hit
/// parameter, or the last step's parameter when there is no hit.
bool BezierPointTest(const SCubicBezier& curve, const SFloat4& a, const SFloat4& b, const SFloat4& c, f32 step,
                     f32 radius, const SFloat4& point, f32 limit, f32* t);
