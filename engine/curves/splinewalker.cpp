// Arc-length walker and steppers over a CCardinalSpline, and the searches, resampling, simplification and
// segment boxes derived from a spline.
#include "engine/curves/splinewalker.h"

#include "engine/math/box.h"
#include "engine/math/orientedbox.h"

// Walker -----------------------------------------------------------------------------------------------

CCardinalSplineWalker::CCardinalSplineWalker(const CCardinalSpline& spline, f32 t)
    : m_pSpline(&spline), m_Pos(spline.ComputePosition(t)), m_T(t), m_Chord(spline.GetChordLength())
{
}

f32 CCardinalSplineWalker::GetLengthTo(f32 a, f32 target_t) const
{
    const CCardinalSpline& spline = *m_pSpline;
    VD_ASSERT(spline.HasValidLength());
    const u32 cpcount = spline.Size();
    const f32 mid = (m_T + target_t) * 0.5f;
    const f32 lm = CardinalSampleTangent(spline.m_ControlPoints.data(), cpcount, mid).GetLength();
    const f32 l1 = CardinalSampleTangent(spline.m_ControlPoints.data(), cpcount, target_t).GetLength();
    return f32(spline.GetNumSegments()) * Absf(target_t - m_T) / 6.0f * (a + 4.0f * lm + l1);
}

f32 CCardinalSplineWalker::GetLengthTo(f32 target_t) const
{
    return GetLengthTo(SampleTangent().GetLength(), target_t);
}

CCardinalSplineWalker& CCardinalSplineWalker::Advance(f32 d)
{
    if (IsNanf(d))
        return *this; // moving by no number of units leaves the walker where it is
    if (d < 0.0f)
        return Retreat(-d);
    if (m_T >= 1.0f || d == 0.0f)
        return *this;
    const f32 b = d / m_Chord;
    const f32 e = SampleTangent().GetLength();
    f32 h = Minf(m_T + b, 1.0f);
    f32 l = GetLengthTo(e, h);
    while (!(h >= 1.0f) && d > l && b > 1e-6f)
    {
        h = Minf(h + b, 1.0f);
        l = GetLengthTo(e, h);
    }
    f32 m = h - m_T;
    while (Absf(l - d) > 0.1f && m > 0.01f * b)
    {
        m *= 0.5f;
        if (d < l)
            h = Maxf(h - m, 0.0f);
        if (d > l)
            h = Minf(h + m, 1.0f);
        l = GetLengthTo(e, h);
    }
    m_T = h;
    m_Pos = m_pSpline->ComputePosition(h);
    return *this;
}

CCardinalSplineWalker& CCardinalSplineWalker::Retreat(f32 d)
{
    if (IsNanf(d))
        return *this;
    if (d < 0.0f)
        return Advance(-d);
    if (!(m_T > 0.0f) || d == 0.0f)
        return *this;
    const f32 b = d / m_Chord;
    const f32 e = SampleTangent().GetLength();
    f32 h = Maxf(m_T - b, 0.0f);
    f32 l = GetLengthTo(e, h);
    while (h > 0.0f && d > l && b > 1e-6f)
    {
        h = Maxf(h - b, 0.0f);
        l = GetLengthTo(e, h);
    }
    f32 m = m_T - h;
    while (Absf(l - d) > 0.1f && m > 0.01f * b)
    {
        m *= 0.5f;
        if (d < l)
            h = Minf(h + m, 1.0f);
        if (d > l)
            h = Maxf(h - m, 0.0f);
        l = GetLengthTo(e, h);
    }
    m_T = h;
    m_Pos = m_pSpline->ComputePosition(h);
    return *this;
}

CCardinalSplineWalker CCardinalSplineWalker::operator+(f32 distance) const
{
    CCardinalSplineWalker copy = *this;
    copy.Advance(distance);
    return copy;
}

CCardinalSplineWalker CCardinalSplineWalker::operator-(f32 distance) const
{
    CCardinalSplineWalker copy = *this;
    copy.Retreat(distance);
    return copy;
}

CVector3f CCardinalSplineWalker::Sample() const
{
    return m_pSpline->Sample(m_Pos.m_SubIndex, m_Pos.m_SubT);
}

CVector3f CCardinalSplineWalker::SampleTangent() const
{
    return m_pSpline->SampleTangent(m_Pos.m_SubIndex, m_Pos.m_SubT);
}

CVector3f CCardinalSplineWalker::SampleCurveAcceleration() const
{
    return m_pSpline->SampleCurveAcceleration(m_Pos.m_SubIndex, m_Pos.m_SubT);
}

SCardinalCurvature CCardinalSplineWalker::SampleCurvature() const
{
    return m_pSpline->SampleCurvature(m_Pos.m_SubIndex, m_Pos.m_SubT);
}

CMatrix4f CCardinalSplineWalker::SampleFrame(const CVector3f& up) const
{
    CMatrix4f frame = m_pSpline->SampleFrame(m_T, up);
    frame.SetRow4(3, CVector4f(Sample(), 1.0f));
    return frame;
}

// Steppers ---------------------------------------------------------------------------------------------

f32 SCardinalSplineDistanceStepper::Initialise(const CCardinalSpline& spline, f32 step_length)
{
    m_T = 0.0f;
    m_Travelled = 0.0f;
    m_StepLength = step_length;
    m_Tolerance = step_length / CARDINAL_STEPPER_TOLERANCE_DIVISOR;
    m_IntervalCount = CARDINAL_STEPPER_INTERVALS;
    m_Started = true;
    const f32 length = spline.GetChordLength();
    m_StepEstimate = 4.0f * step_length / length;
    return length / step_length;
}

bool SCardinalSplineDistanceStepper::Step(const CCardinalSpline& spline, CVector3f* point, CVector3f* tangent)
{
    if (!(m_T < 1.0f) || !(m_StepEstimate > 0.0f))
        return false; // at the end, or a step that could never move
    f32 a = m_T + m_StepEstimate;
    f32 length = 0.0f;
    if (m_StepLength > 0.0f)
    {
        while (a <= 1.0f)
        {
            length = spline.GetLength(m_T, a, m_IntervalCount);
            if (length >= m_StepLength)
                break;
            // An estimate too small to move the parameter any more ends the walk.
            const f32 next = a + m_StepEstimate;
            if (next == a)
                return false;
            a = next;
        }
        if (a > 1.0f)
            return false;
    }
    f32 width = a - m_T;
    for (;;)
    {
        if (Absf(length - m_StepLength) <= m_Tolerance || width == 0.0f)
            break;
        length = spline.GetLength(m_T, a, m_IntervalCount);
        if (length > m_StepLength)
        {
            width *= 0.5f;
            a -= width;
        }
        else if (length < m_StepLength)
        {
            width *= 0.5f;
            a += width;
        }
        if (a > 1.0f || a < m_T)
            return false;
        if (width == 0.0f)
            break;
    }
    if (point != nullptr)
        *point = spline.Sample(a);
    if (tangent != nullptr)
        *tangent = spline.SampleTangent(a);
    m_StepEstimate = (a - m_T) * 1.2f;
    m_T = a;
    m_Travelled += m_StepLength;
    return true;
}

f32 SCardinalSplineSegmentStepper::Initialise(f32 step_length)
{
    m_StepLength = step_length;
    m_Segment = 0;
    m_LocalS = 1.0f;
    m_LocalStep = 1.0f;
    m_Travelled = 0.0f;
    m_Started = true;
    return 0.0f;
}

bool SCardinalSplineSegmentStepper::Step(const CCardinalSpline& spline, CVector3f* point, CVector3f* tangent)
{
    m_LocalS += m_LocalStep;
    if (m_LocalS > 1.0f)
    {
        m_LocalS = 0.0f;
        m_Segment += 1;
        if (m_Segment >= i32(spline.Size()) - 2)
        {
            m_LocalS = 1.1f;
            return false;
        }
        const SCardinalControlPoint* p0 = spline.GetControlPoint(u32(m_Segment));
        const SCardinalControlPoint* p1 = spline.GetControlPoint(u32(m_Segment + 1));
        const CVector3f d = p1->m_Position - p0->m_Position;
        m_LocalStep = m_StepLength / (2.0f * Maxf(Absf(d.x), Maxf(Absf(d.y), Absf(d.z))));
        if (!(m_LocalStep > 0.0f))
        {
            // A step length of 0 (or less) would never leave the segment.
            m_LocalS = 1.1f;
            return false;
        }
    }
    if (point != nullptr)
        *point = spline.Sample(m_Segment, m_LocalS);
    if (tangent != nullptr)
        *tangent = spline.SampleTangent(m_Segment, m_LocalS);
    m_Travelled += m_StepLength;
    return true;
}

// Searches from control points ------------------------------------------------------------------------

f32 CCardinalSpline::FindFarthestT(const CVector3f& position, f32 tolerance) const
{
    const u32 n = Count();
    VD_ASSERT(n >= 4);
    if (n < 4)
        return 0.0f;
    const f32 segments = f32(n - 3);
    f32 t = 0.0f;
    f32 best_sq = -1.0f;
    f32 length = 0.0f;
    for (u32 i = 1; i <= n - 2; ++i)
    {
        const f32 sq = (m_ControlPoints[i].m_Position - position).GetLengthSqrd();
        if (sq > best_sq)
        {
            best_sq = sq;
            t = f32(i - 1) / segments;
        }
        if (i + 1 <= n - 2)
            length += (m_ControlPoints[i + 1].m_Position - m_ControlPoints[i].m_Position).GetLength();
    }
    if (!(tolerance > 0.0f))
        return t;
    const f32 tol = Maxf(tolerance, 0.1f) / length;
    f32 step = 1.0f / segments;
    if (!(step > tol))
        return t;
    f32 distance_sq = (Sample(t) - position).GetLengthSqrd();
    do
    {
        const f32 lo = Maxf(t - step, 0.0f);
        const f32 hi = Minf(t + step, 1.0f);
        const f32 lo_sq = (Sample(lo) - position).GetLengthSqrd();
        if (lo_sq > distance_sq)
        {
            t = lo;
            distance_sq = lo_sq;
        }
        const f32 hi_sq = (Sample(hi) - position).GetLengthSqrd();
        if (hi_sq > distance_sq)
        {
            t = hi;
            distance_sq = hi_sq;
        }
        step *= 0.5f;
    } while (step > tol);
    return t;
}

namespace
{
/// The inner control point nearest to (or farthest from) a position outside `radius` of the ends, then
/// the optional refinement towards its neighbour. 0.5 when the radius leaves no candidate.
f32 SearchNearControlPoints(const CCardinalSpline& spline, const CVector3f& x, bool refine, f32 radius,
                            i32 iterations, bool farthest)
{
    const i32 n = i32(spline.Size());
    VD_ASSERT(n >= 4);
    if (n < 4)
        return 0.0f;
    const std::vector<SCardinalControlPoint>& cps = spline.m_ControlPoints;
    const f32 segments = f32(n - 3);
    auto better = [farthest](f32 candidate, f32 best) { return farthest ? candidate > best : candidate < best; };

    i32 c = 2;
    i32 e = n - 1;
    if (radius > 0.1f)
    {
        const f32 r2 = radius * radius;
        if (n - 1 <= 3)
            c = 3;
        else
        {
            c = n - 1;
            for (i32 i = 3; i < n - 1; ++i)
                if ((cps[i].m_Position - cps[1].m_Position).GetLengthSqrd() >= r2)
                {
                    c = i;
                    break;
                }
        }
        e = c;
        for (i32 i = n - 2; i > c; --i)
            if ((cps[i].m_Position - cps[n - 1].m_Position).GetLengthSqrd() >= r2)
            {
                e = i;
                break;
            }
        if (e <= c)
            return 0.5f;
    }

    i32 best = 1;
    f32 best_sq = (cps[1].m_Position - x).GetLengthSqrd();
    for (i32 j = c; j < e; ++j)
    {
        const f32 sq = (cps[j].m_Position - x).GetLengthSqrd();
        if (better(sq, best_sq))
        {
            best = j;
            best_sq = sq;
        }
    }
    f32 t = f32(best - 1) / segments;
    if (!refine)
        return t;

    const f32 side = spline.SampleTangent(t).Dot(x - cps[best].m_Position);
    const bool forward = farthest ? !(side > 0.0f) : side > 0.0f;
    const f32 neighbour = forward ? Minf(t + 1.0f / segments, 1.0f) : Maxf(t - 1.0f / segments, 0.0f);
    f32 half = (neighbour - t) * 0.5f;
    t += half;
    for (i32 i = 0; i < iterations; ++i)
    {
        half *= 0.5f;
        const f32 lo = t - half;
        const f32 hi = t + half;
        const f32 lo_sq = (spline.Sample(lo) - x).GetLengthSqrd();
        const f32 hi_sq = (spline.Sample(hi) - x).GetLengthSqrd();
        if (farthest)
            t = lo_sq > hi_sq ? lo : hi;
        else
            t = lo_sq >= hi_sq ? hi : lo;
    }
    return t;
}
} // namespace

f32 CCardinalSpline::FindClosestTNearControlPoints(const CVector3f& position, bool refine, f32 radius,
                                                   i32 iterations) const
{
    return SearchNearControlPoints(*this, position, refine, radius, iterations, false);
}

f32 CCardinalSpline::FindFarthestTNearControlPoints(const CVector3f& position, bool refine, f32 radius,
                                                    i32 iterations) const
{
    return SearchNearControlPoints(*this, position, refine, radius, iterations, true);
}

// Derived paths ----------------------------------------------------------------------------------------

void CCardinalSpline::Resample(i32 count)
{
    const u32 n = Count();
    if (n < 4 || count <= 1)
        return;
    const u32 m = u32(count);
    std::vector<SCardinalControlPoint> points(m + 2);
    points[0] = m_ControlPoints[0];
    points[1] = m_ControlPoints[1];
    points[m] = m_ControlPoints[n - 2];
    points[m + 1] = m_ControlPoints[n - 1];
    const f32 length = GetRefinedLength(0.01f);
    const f32 spacing = length / f32(m - 1);
    const f32 dt = 0.1f / length;
    if (dt < 1.0f)
    {
        CVector3f previous = Sample(0.0f);
        f32 sum = 0.0f;
        u32 written = 0;
        for (u64 j = 1; written + 2 < m; ++j)
        {
            const f32 t = f32(j) * dt;
            if (!(t < 1.0f))
                break;
            const CVector3f current = Sample(t);
            sum += (current - previous).GetLength();
            if (sum >= spacing)
            {
                points[2 + written] = SCardinalControlPoint(current, 0.5f);
                ++written;
                sum -= spacing;
            }
            previous = current;
        }
    }
    m_ControlPoints.swap(points);
}

std::vector<SCardinalControlPoint> CCardinalSpline::SimplifyControlPoints(const std::vector<SCardinalControlPoint>& points,
                                                                         f32 angle_degrees)
{
    std::vector<SCardinalControlPoint> result = points;
    const f32 limit = angle_degrees * (MATH_PI / 180.0f);
    auto tangent_at = [](const std::vector<SCardinalControlPoint>& cps, i32 segment) {
        CVector3f v = CardinalSampleTangent(cps.data(), u32(cps.size()), SCardinalSplinePos{segment, 0.0f});
        v.y = 0.0f;
        return v.Normalize();
    };
    i32 e = 2;
    while (result.size() >= 8 && e + 1 < i32(result.size()) - 4)
    {
        std::vector<SCardinalControlPoint> candidate = result;
        candidate.erase(candidate.begin() + (e + 1));
        const i32 before[4] = {e - 1, e, e + 2, e + 3};
        const i32 after[4] = {e - 1, e, e + 1, e + 2};
        bool within = true;
        for (i32 k = 0; k < 4 && within; ++k)
        {
            const f32 value = Clampf(tangent_at(result, before[k]).Dot(tangent_at(candidate, after[k])), 0.0f, 1.0f);
            within = Acosf(value) <= limit;
        }
        if (within)
            result.swap(candidate);
        else
            ++e;
    }
    return result;
}

void CCardinalSpline::BuildSegmentBoxes(CAabb& box, TArray<SOrientedBox>& boxes, f32 margin) const
{
    const i32 n = i32(Count());
    for (i32 i = 1; i <= n - 2; ++i)
        box.AddPoint(m_ControlPoints[i].m_Position);
    box.m_Min -= CVector3f(margin);
    box.m_Max += CVector3f(margin);
    if (n < 3)
        return;
    const u64 wanted = boxes.GetSize() + u64(n - 2);
    if (boxes.GetCapacity() < wanted)
        boxes.SetCapacity(wanted);
    for (i32 i = 1; i <= n - 2; ++i)
    {
        const CVector3f d = m_ControlPoints[i + 1].m_Position - m_ControlPoints[i].m_Position;
        const f32 length = d.GetLength();
        if (!(length >= 4.0f))
            continue;
        const CVector3f x = d / length;
        const CVector3f z = x.Cross(CVector3f(0.0f, 1.0f, 0.0f)).Normalize();
        const CVector3f y = z.Cross(x).Normalize();
        CMatrix4f frame;
        frame.SetRow4(0, CVector4f(x, 0.0f));
        frame.SetRow4(1, CVector4f(y, 0.0f));
        frame.SetRow4(2, CVector4f(z, 0.0f));
        frame.SetRow4(3, CVector4f(m_ControlPoints[i].m_Position, 1.0f));
        SOrientedBox oriented;
        oriented.SetLocalTransform(CMatrix4f::GetIdentity());
        oriented.m_HalfExtents = CVector3f(length, 2.0f, margin);
        oriented.TransformBy(frame);
        boxes.PushBack(oriented);
    }
}

f32 CCardinalSpline::GetCrossAccelerationIntegral(f32 t0, f32 t1, i32 intervals, const CVector3f& up) const
{
    const f32 sum = CompositeSimpson(t0, t1, intervals, [&](f32 t) {
        CVector3f acceleration = SampleCurveAcceleration(t);
        if (acceleration.GetLength() > 0.001f)
            acceleration.Normalize();
        else
            VD_ASSERT(0);
        return acceleration.Cross(up).GetLength();
    });
    return sum * f32(GetNumSegments());
}
