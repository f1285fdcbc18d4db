// Cardinal spline evaluation over raw control-point arrays, lengths, the closest-parameter search, and the
// control-point interface of CCardinalSpline.
#include "engine/curves/cardinalspline.h"

#include "engine/curves/spline.h"

namespace
{
/// The four points around segment pos.m_SubIndex after the point and tangent routines' checks; null when
/// the window does not lie inside the points.
const SCardinalControlPoint* Window(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos)
{
    VD_ASSERT(pos.m_SubIndex + 2 < (int)cpcount && pos.m_SubIndex >= 1);
    if (!(pos.m_SubIndex + 2 < (int)cpcount && pos.m_SubIndex >= 1))
        return nullptr;
    for (i32 k = -1; k <= 2; ++k)
    {
        const u32 index = u32(pos.m_SubIndex + k);
        VD_ASSERT(index < cpcount);
    }
    return cps + pos.m_SubIndex - 1;
}

/// Combines the window with Hermite-style weights: B h0 + C h1 + mB h2 + mC h3.
CVector3f Combine(const SCardinalControlPoint* w, const f32 h[4])
{
    const CVector3f mb = (w[2].m_Position - w[0].m_Position) * w[1].m_TangentScale;
    const CVector3f mc = (w[3].m_Position - w[1].m_Position) * w[2].m_TangentScale;
    return w[1].m_Position * h[0] + w[2].m_Position * h[1] + mb * h[2] + mc * h[3];
}

bool IsZeroOrNan(f32 v)
{
    return !(v < 0.0f || v > 0.0f);
}
} // namespace

// Free routines ----------------------------------------------------------------------------------------

SCardinalSplinePos CardinalComputePosition(f32 t, u32 cpcount)
{
    SCardinalSplinePos pos;
    SplineFindSegment(cpcount, t, &pos.m_SubIndex, &pos.m_SubT);
    return pos;
}

CVector3f CardinalSamplePoint(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos)
{
    const SCardinalControlPoint* w = Window(cps, cpcount, pos);
    if (w == nullptr)
        return CVector3f();
    f32 h[4];
    SplineHermiteWeights(pos.m_SubT, h);
    return Combine(w, h);
}

CVector3f CardinalSampleTangent(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos)
{
    const SCardinalControlPoint* w = Window(cps, cpcount, pos);
    if (w == nullptr)
        return CVector3f();
    if (Absf(w[1].m_TangentScale) < SPLINE_MIN_TANGENT_SCALE || Absf(w[2].m_TangentScale) < SPLINE_MIN_TANGENT_SCALE)
        return w[2].m_Position - w[1].m_Position;
    f32 h[4];
    SplineHermiteTangentWeights(pos.m_SubT, h);
    return Combine(w, h);
}

CVector3f CardinalSampleAcceleration(const SCardinalControlPoint* cps, u32 cpcount, const SCardinalSplinePos& pos)
{
    const i32 point_index = pos.m_SubIndex;
    VD_ASSERT_TEXT(point_index + 2 < (int)cpcount && point_index - 1 >= 0, "point_index + 2 < (int)m_ControlPoints.size() && point_index - 1 >= 0");
    if (!(point_index + 2 < (int)cpcount && point_index - 1 >= 0))
        return CVector3f();
    const SCardinalControlPoint* w = cps + point_index - 1;
    if (IsZeroOrNan(w[1].m_TangentScale) && IsZeroOrNan(w[2].m_TangentScale))
        return CVector3f();
    const f32 s = pos.m_SubT;
    const f32 h[4] = {12.0f * s - 6.0f, 6.0f - 12.0f * s, 6.0f * s - 4.0f, 6.0f * s - 2.0f};
    return Combine(w, h);
}

CVector3f CardinalSample(const SCardinalControlPoint* cps, u32 cpcount, f32 t)
{
    VD_ASSERT_MSG(t >= 0.0f && t <= 1.0f, "Sample outside [0,1] is crazypants!");
    VD_ASSERT(cpcount >= 4);
    if (!(cpcount >= 4))
        return CVector3f();
    return CardinalSamplePoint(cps, cpcount, CardinalComputePosition(t, cpcount));
}

CVector3f CardinalSampleTangent(const SCardinalControlPoint* cps, u32 cpcount, f32 t)
{
    VD_ASSERT_MSG(t >= 0.0f && t <= 1.0f, "Sample tangent outside [0,1] is crazypants!");
    VD_ASSERT(cpcount >= 4);
    if (!(cpcount >= 4))
        return CVector3f();
    return CardinalSampleTangent(cps, cpcount, CardinalComputePosition(t, cpcount));
}

f32 CardinalFindClosestT(const SCardinalControlPoint* cps, u32 cpcount, const CVector3f& pos, f32 tolerance)
{
    VD_ASSERT(cpcount >= 4);
    VD_ASSERT(pos.Verify());
    if (!(cpcount >= 4))
        return 0.0f;
    const f32 segments = f32(cpcount - 3);

    // Coarse pass: projection onto each chord of the inner polyline.
    f32 best_sq = 1e10f;
    f32 t = 0.0f;
    f32 length = 0.0f;
    for (u32 i = 1; i <= cpcount - 3; ++i)
    {
        const CVector3f& a = cps[i].m_Position;
        const CVector3f& b = cps[i + 1].m_Position;
        const CVector3f ab = b - a;
        const f32 u = (pos - a).Dot(ab) / ab.GetLengthSqrd();
        CVector3f candidate;
        f32 parameter;
        if (!(u >= 0.0f))
        {
            candidate = a;
            parameter = f32(i - 1);
        }
        else if (u > 1.0f)
        {
            candidate = b;
            parameter = f32(i);
        }
        else
        {
            candidate = a + ab * u;
            parameter = f32(i - 1) + u;
        }
        const f32 sq = (candidate - pos).GetLengthSqrd();
        if (sq < best_sq)
        {
            best_sq = sq;
            t = parameter / segments;
        }
        length += ab.GetLength();
    }
    VD_ASSERT(length > 0.0f);
    if (!(tolerance > 0.0f))
        return t;

    // Probing pass: step in parameter units, wrapping around the ends, halving once probes fail.
    const f32 tol = Minf(tolerance, 0.1f) / length;
    f32 distance_sq = (CardinalSample(cps, cpcount, t) - pos).GetLengthSqrd();
    f32 step = Minf(Sqrtf(distance_sq) / length, 1.0f / segments);
    if (IsInff(step) || IsNanf(step) || step <= tol)
        return t;
    bool contracting = false;
    while (step > tol)
    {
        f32 lo = t - step;
        if (lo < 0.0f)
            lo += 1.0f;
        f32 hi = t + step;
        if (hi >= 1.0f)
            hi -= 1.0f;
        const f32 lo_sq = (CardinalSample(cps, cpcount, lo) - pos).GetLengthSqrd();
        const f32 hi_sq = (CardinalSample(cps, cpcount, hi) - pos).GetLengthSqrd();
        if (lo_sq < distance_sq)
        {
            t = lo;
            distance_sq = lo_sq;
            if (contracting)
                step *= 0.5f;
        }
        else if (hi_sq < distance_sq)
        {
            t = hi;
            distance_sq = hi_sq;
            if (contracting)
                step *= 0.5f;
        }
        else
        {
            step *= 0.5f;
            contracting = true;
        }
    }
    return t;
}

// Construction -----------------------------------------------------------------------------------------

CCardinalSpline::CCardinalSpline(const std::vector<f32>& values)
{
    SetControlPointsFromFloats(values.data(), u32(values.size()));
}

CCardinalSpline::CCardinalSpline(const f32* values, u32 count)
{
    SetControlPointsFromFloats(values, count);
}

CCardinalSpline::CCardinalSpline(const std::vector<CVector3f>& positions)
{
    if (positions.size() <= 3)
        return;
    m_ControlPoints.reserve(positions.size());
    for (const CVector3f& position : positions)
    {
        const SCardinalControlPoint control_point(position, 0.5f);
        VD_ASSERT(control_point.Verify());
        m_ControlPoints.push_back(control_point);
    }
}

// Evaluation -------------------------------------------------------------------------------------------

CVector3f CCardinalSpline::Sample(f32 t) const
{
    VD_ASSERT(m_ControlPoints.size() >= 4);
    return CardinalSample(Points(), Count(), t);
}

CVector3f CCardinalSpline::Sample(i32 segment, f32 s) const
{
    return CardinalSamplePoint(Points(), Count(), SCardinalSplinePos{segment, s});
}

CVector3f CCardinalSpline::SampleTangent(f32 t) const
{
    VD_ASSERT(HasValidLength());
    return CardinalSampleTangent(Points(), Count(), t);
}

CVector3f CCardinalSpline::SampleTangent(i32 segment, f32 s) const
{
    return CardinalSampleTangent(Points(), Count(), SCardinalSplinePos{segment, s});
}

CVector3f CCardinalSpline::SampleCurveAcceleration(f32 t) const
{
    VD_ASSERT_MSG(t >= 0.0f && t <= 1.0f, "SampleCurveAcceleration outside [0,1] is crazypants!");
    if (Count() < 4)
        return CVector3f();
    return CardinalSampleAcceleration(Points(), Count(), ComputePosition(t));
}

CVector3f CCardinalSpline::SampleCurveAcceleration(i32 segment, f32 s) const
{
    return CardinalSampleAcceleration(Points(), Count(), SCardinalSplinePos{segment, s});
}

SCardinalCurvature CCardinalSpline::SampleCurvature(f32 t) const
{
    const SCardinalSplinePos pos = ComputePosition(t);
    return SampleCurvature(pos.m_SubIndex, pos.m_SubT);
}

SCardinalCurvature CCardinalSpline::SampleCurvature(i32 segment, f32 s) const
{
    const CVector3f tangent = SampleTangent(segment, s);
    const CVector3f acceleration = SampleCurveAcceleration(segment, s);
    const CVector3f cross = tangent.Cross(acceleration);
    const f32 length = tangent.GetLength();
    SCardinalCurvature result;
    result.m_Curvature = cross.GetLength() / (length * length * length);
    result.m_TurnsPositive = cross.y > 0.0f;
    return result;
}

CVector3f CCardinalSpline::SampleCrossTangent(f32 t, const CVector3f& up) const
{
    VD_ASSERT_MSG(t >= 0.0f && t <= 1.0f, "SampleCrossTangent outside [0,1] is crazypants!");
    if (Count() < 4)
        return CVector3f();
    return up.Cross(SampleTangent(t));
}

CVector3f CCardinalSpline::SampleCrossTangentAtControlPoint(u32 index, const CVector3f& up) const
{
    return up.Cross(GetTangentAtControlPoint(index));
}

CVector3f CCardinalSpline::GetTangentAtControlPoint(u32 point_index) const
{
    VD_ASSERT(point_index + 1 < m_ControlPoints.size() && point_index > 0);
    if (!(point_index + 1 < m_ControlPoints.size() && point_index > 0))
        return CVector3f();
    const CVector3f& p2 = m_ControlPoints[point_index + 1].m_Position;
    const CVector3f& p0 = m_ControlPoints[point_index - 1].m_Position;
    VD_ASSERT(p2.Verify());
    VD_ASSERT(p0.Verify());
    const CVector3f tangent = p2 - p0;
    VD_ASSERT(tangent.Verify());
    return tangent;
}

CMatrix4f CCardinalSpline::SampleFrame(f32 t, const CVector3f& up) const
{
    CMatrix4f frame;
    VD_ASSERT(HasValidLength());
    const CVector3f z = SampleTangent(t).GetNormalized();
    const CVector3f x = SampleCrossTangent(t, up).GetNormalized();
    const CVector3f y = z.Cross(x).GetNormalized();
    frame.SetRow4(0, CVector4f(x, 0.0f));
    frame.SetRow4(1, CVector4f(y, 0.0f));
    frame.SetRow4(2, CVector4f(z, 0.0f));
    frame.SetRow4(3, CVector4f(Sample(t), 1.0f));
    return frame;
}

namespace
{
/// Checks a range of control points; false when it does not lie inside the spline.
bool RangeInside(u32 min_cp, u32 max_cp, u32 count)
{
    VD_ASSERT(min_cp <= max_cp && max_cp < count);
    return min_cp <= max_cp && max_cp < count;
}
} // namespace

CVector3f CCardinalSpline::SampleInRange(f32 t, u32 min_cp, u32 max_cp) const
{
    if (!RangeInside(min_cp, max_cp, Count()))
        return CVector3f();
    return CardinalSample(Points() + min_cp, max_cp - min_cp + 1, t);
}

CVector3f CCardinalSpline::SampleTangentInRange(f32 t, u32 min_cp, u32 max_cp) const
{
    if (!RangeInside(min_cp, max_cp, Count()))
        return CVector3f();
    return CardinalSampleTangent(Points() + min_cp, max_cp - min_cp + 1, t);
}

// Parameters and lengths -------------------------------------------------------------------------------

void CCardinalSpline::GetPosition(f32 t, i32& sub_index, f32& sub_t) const
{
    const SCardinalSplinePos pos = ComputePosition(t);
    sub_index = pos.m_SubIndex;
    sub_t = pos.m_SubT;
}

f32 CCardinalSpline::GetTAtPosition(i32 segment, f32 s) const
{
    const i32 n = i32(Count());
    if (n <= 3 || segment == 0)
        return 0.0f;
    if (segment >= n - 2)
        return 1.0f;
    return (Clampf(s, 0.0f, 1.0f) + f32(segment) - 1.0f) / f32(n - 3);
}

f32 CCardinalSpline::SampleTAtControlPoint(u32 index) const
{
    VD_ASSERT_MSG(HasValidLength(), "SampleTAtControlPoint on invalid spline!");
    const u32 n = Count();
    if (n < 4 || index == 0)
        return 0.0f;
    if (index < n - 1)
        return f32(index - 1) / f32(n - 3);
    return 1.0f;
}

f32 CCardinalSpline::GetChordLength() const
{
    const u32 n = Count();
    if (n <= 3)
        return 0.0f;
    f32 length = 0.0f;
    for (u32 i = 1; i <= n - 3; ++i)
        length += (m_ControlPoints[i + 1].m_Position - m_ControlPoints[i].m_Position).GetLength();
    return length;
}

f32 CCardinalSpline::GetLength(f32 t0, f32 t1, i32 intervals) const
{
    VD_ASSERT(!m_ControlPoints.empty());
    const u32 cpcount = Count();
    VD_ASSERT(cpcount >= 4);
    if (cpcount < 4)
        return 0.0f;
    return CompositeSimpson(t0, t1, intervals, [this](f32 t) { return TangentLength(t); }) * f32(cpcount - 3);
}

f32 CCardinalSpline::GetSimpsonEstimate(f32 t0, f32 t1) const
{
    VD_ASSERT(!m_ControlPoints.empty());
    if (Count() < 4)
        return 0.0f;
    return CompositeSimpson(t0, t1, 1, [this](f32 t) { return TangentLength(t); });
}

f32 CCardinalSpline::TangentLength(f32 t) const
{
    return CardinalSampleTangent(Points(), Count(), t).GetLength();
}

f32 CCardinalSpline::GetSegmentLength(u32 k, f32 tolerance) const
{
    if (!(tolerance < 1.0f))
        return 0.0f;
    const i32 segment = i32(k) + 1;
    if (!(u32(segment) + 2 < Count()))
    {
        VD_ASSERT(u32(segment) + 2 < Count());
        return 0.0f;
    }
    return RefinedPolylineLength(m_ControlPoints[segment].m_Position, tolerance,
                                 [this, segment](f32 s) { return Sample(segment, s); });
}

f32 CCardinalSpline::GetRefinedLength(f32 tolerance) const
{
    f32 length = 0.0f;
    for (u32 k = 0; k < GetNumSegments(); ++k)
        length += GetSegmentLength(k, tolerance);
    return length;
}

f32 CCardinalSpline::AdvanceByDistance(f32 t, f32 distance) const
{
    const SCardinalSplinePos pos = ComputePosition(t);
    const f32 tangent_length = SampleTangent(pos.m_SubIndex, pos.m_SubT).GetLength();
    const f32 next = t + distance / (tangent_length * f32(GetNumSegments()));
    // A zero distance over a zero tangent (or an empty spline) leaves t where it is.
    if (IsNanf(next))
        return Clampf(t, 0.0f, 1.0f);
    return Clampf(next, 0.0f, 1.0f);
}

f32 CCardinalSpline::AdvanceInSegment(i32 segment, f32 s, f32 distance) const
{
    const f32 next = s + distance / SampleTangent(segment, s).GetLength();
    if (IsNanf(next))
        return Clampf(s, 0.0f, 1.0f);
    return Clampf(next, 0.0f, 1.0f);
}

f32 CCardinalSpline::FindClosestT(const CVector3f& position, f32 tolerance) const
{
    return CardinalFindClosestT(Points(), Count(), position, tolerance);
}

f32 CCardinalSpline::FindClosestTInRange(const CVector3f& position, u32 min_cp, u32 max_cp, f32 tolerance) const
{
    if (!RangeInside(min_cp, max_cp, Count()))
        return 0.0f;
    return CardinalFindClosestT(Points() + min_cp, max_cp - min_cp + 1, position, tolerance);
}

i32 CCardinalSpline::FindNearestControlPoint(const CVector3f& position, bool skip_ends) const
{
    const i32 n = i32(Count());
    const i32 first = skip_ends ? 1 : 0;
    const i32 last = skip_ends ? n - 2 : n - 1;
    i32 best = -1;
    f32 best_sq = 0.0f;
    for (i32 i = first; i <= last; ++i)
    {
        const f32 sq = (m_ControlPoints[i].m_Position - position).GetLengthSqrd();
        if (best < 0 || sq < best_sq)
        {
            best = i;
            best_sq = sq;
        }
    }
    return best;
}

i32 CCardinalSpline::FindControlPointNear(const CVector3f& position, f32 max_distance_sq) const
{
    i32 best = -1;
    f32 best_sq = max_distance_sq;
    for (u32 i = 0; i < Count(); ++i)
    {
        const CVector3f& p = m_ControlPoints[i].m_Position;
        if (p == position)
            return i32(i);
        const f32 sq = (p - position).GetLengthSqrd();
        if (sq < best_sq)
        {
            best = i32(i);
            best_sq = sq;
        }
    }
    return best;
}

// Control points ---------------------------------------------------------------------------------------

void CCardinalSpline::SetControlPointsFromFloats(const f32* values, u32 numValues)
{
    VD_ASSERT((numValues&3) == 0);
    if (values != nullptr && numValues >= 16 && (numValues & 3) == 0)
    {
        m_ControlPoints.resize(numValues / 4);
        for (u32 i = 0; i < numValues / 4; ++i)
            m_ControlPoints[i] = SCardinalControlPoint(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
    }
    for (auto it = m_ControlPoints.begin(); it != m_ControlPoints.end(); ++it)
        VD_ASSERT(it->Verify());
}

void CCardinalSpline::AddControlPoint(const SCardinalControlPoint& control_point)
{
    VD_ASSERT(control_point.Verify());
    m_ControlPoints.push_back(control_point);
}

void CCardinalSpline::InsertControlPoint(u32 index, const SCardinalControlPoint& control_point)
{
    if (index >= m_ControlPoints.size())
        m_ControlPoints.push_back(control_point);
    else
        m_ControlPoints.insert(m_ControlPoints.begin() + index, control_point);
}

void CCardinalSpline::SetControlPoint(u32 index, const SCardinalControlPoint& control_point)
{
    VD_ASSERT(index < m_ControlPoints.size());
    if (index < m_ControlPoints.size())
        m_ControlPoints[index] = control_point;
}

const SCardinalControlPoint* CCardinalSpline::GetControlPoint(u32 index) const
{
    VD_ASSERT(index < m_ControlPoints.size());
    return index < m_ControlPoints.size() ? &m_ControlPoints[index] : nullptr;
}

SCardinalControlPoint* CCardinalSpline::GetControlPointAt(u32 index)
{
    VD_ASSERT(index < m_ControlPoints.size());
    return index < m_ControlPoints.size() ? &m_ControlPoints[index] : nullptr;
}

void CCardinalSpline::RemoveControlPoint(u32 index)
{
    if (index < m_ControlPoints.size())
        m_ControlPoints.erase(m_ControlPoints.begin() + index);
}

void CCardinalSpline::RemoveLastControlPoint()
{
    if (!m_ControlPoints.empty())
        m_ControlPoints.pop_back();
}

void CCardinalSpline::GetControlPointsAsFloats(std::vector<f32>& out) const
{
    out.resize(m_ControlPoints.size() * 4);
    for (size_t i = 0; i < m_ControlPoints.size(); ++i)
    {
        const SCardinalControlPoint& cp = m_ControlPoints[i];
        out[4 * i] = cp.m_Position.x;
        out[4 * i + 1] = cp.m_Position.y;
        out[4 * i + 2] = cp.m_Position.z;
        out[4 * i + 3] = cp.m_TangentScale;
    }
}

void CCardinalSpline::Transform(const CMatrix4f& matrix)
{
    for (SCardinalControlPoint& cp : m_ControlPoints)
    {
        const CVector3f p = cp.m_Position;
        cp.m_Position = matrix.GetRow(0) * p.x + matrix.GetRow(1) * p.y + matrix.GetRow(2) * p.z + matrix.GetRow(3);
    }
}

f32 CCardinalSpline::GetControlPointDistanceSq(u32 index, const CVector3f& position) const
{
    const SCardinalControlPoint* cp = GetControlPoint(index);
    return cp != nullptr ? (cp->m_Position - position).GetLengthSqrd() : 0.0f;
}

bool CCardinalSpline::AreAllControlPointsFinite() const
{
    for (const SCardinalControlPoint& cp : m_ControlPoints)
        if (!cp.m_Position.Verify())
            return false;
    return true;
}

// Validity ---------------------------------------------------------------------------------------------

bool CCardinalSpline::HasMinimumSpacing() const
{
    for (size_t i = 1; i < m_ControlPoints.size(); ++i)
    {
        const CVector3f& previous = m_ControlPoints[i - 1].m_Position;
        const CVector3f& current = m_ControlPoints[i].m_Position;
        if (!previous.Verify() || !current.Verify() || !((current - previous).GetLengthSqrd() >= 1.0f))
            return false;
    }
    return true;
}

bool CCardinalSpline::HasFiniteSamples() const
{
    const f64 step = 0.1 / f64(GetChordLength());
    if (!(step > 0.0))
        return true; // a chord length that is not a positive number gives no samples to test
    // The parameter is counted rather than summed, so that a tiny step on a long spline still gets to 1.
    for (u64 i = 0;; ++i)
    {
        const f32 t = f32(f64(i) * step);
        if (!(t < 1.0f))
            break;
        if (!Sample(t).Verify() || !SampleTangent(t).Verify())
            return false;
    }
    return true;
}

bool CCardinalSpline::IsValid() const
{
    if (m_ControlPoints.size() < 4 || !AreAllControlPointsFinite())
        return false;
    return HasMinimumSpacing() && HasFiniteSamples();
}

bool CCardinalSpline::RemoveInvalidControlPoints()
{
    if (!m_ControlPoints.empty())
    {
        for (size_t i = 0; i < m_ControlPoints.size();)
        {
            if (!m_ControlPoints[i].m_Position.Verify())
                m_ControlPoints.erase(m_ControlPoints.begin() + i);
            else
                ++i;
        }
    }
    if (m_ControlPoints.size() >= 2)
    {
        for (size_t i = 1; i < m_ControlPoints.size();)
        {
            const SCardinalControlPoint& prev_pt = m_ControlPoints[i - 1];
            const SCardinalControlPoint& curr_pt = m_ControlPoints[i];
            VD_ASSERT(prev_pt.GetControlPoint().Verify() && curr_pt.GetControlPoint().Verify());
            if ((curr_pt.m_Position - prev_pt.m_Position).GetLengthSqrd() < 1.0f)
                m_ControlPoints.erase(m_ControlPoints.begin() + i);
            else
                ++i;
        }
    }
    return IsValid();
}
