// Hermite node spline: building from a cardinal spline, evaluation by length, Simpson and polyline lengths,
// and the scalar Hermite and Catmull-Rom interpolations.
#include "engine/curves/hermitespline.h"

#include "engine/curves/spline.h"

CVector3f HermitePoint(f32 s, const CVector3f& p0, const CVector3f& p1, const CVector3f& t0, const CVector3f& t1)
{
    f32 h[4];
    SplineHermiteWeights(s, h);
    return p0 * h[0] + p1 * h[1] + t0 * h[2] + t1 * h[3];
}

CVector3f HermiteTangent(f32 s, const CVector3f& p0, const CVector3f& p1, const CVector3f& t0, const CVector3f& t1)
{
    f32 h[4];
    SplineHermiteTangentWeights(s, h);
    return p0 * h[0] + p1 * h[1] + t0 * h[2] + t1 * h[3];
}

f32 HermiteScalar(f32 s, f32 a, f32 b, f32 slope_a, f32 slope_b)
{
    f32 h[4];
    SplineHermiteWeights(s, h);
    return a * h[0] + b * h[1] + slope_a * h[2] + slope_b * h[3];
}

f32 CatmullRomScalar(f32 t, u32 count, const f32* v)
{
    if (count == 0 || v == nullptr)
        return 0.0f;
    const f32 x = Clampf(t, 0.0f, 1.0f) * f32(count - 1);
    const i32 b = i32(x);
    const f32 f = x - f32(b);
    const i32 last = i32(count) - 1;
    auto at = [&](i32 i) { return v[Clamp(i, 0, last)]; };
    const f32 p0 = at(b - 1);
    const f32 p1 = at(b);
    const f32 p2 = at(b + 1);
    const f32 p3 = at(b + 2);
    const f32 a3 = 1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3;
    const f32 a2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const f32 a1 = 0.5f * p2 - 0.5f * p0;
    return ((a3 * f + a2) * f + a1) * f + p1;
}

void CHermiteSpline::BuildFromCardinalSpline(const CCardinalSpline& spline)
{
    const u32 n = spline.Size();
    if (n < 4)
        return;
    m_TotalLength = 0.0f;
    Nodes.resize(n - 2);
    for (u32 i = 0; i <= n - 3; ++i)
    {
        const CVector3f& p = spline.GetControlPoint(i)->m_Position;
        const CVector3f& q = spline.GetControlPoint(i + 1)->m_Position;
        const CVector3f& r = spline.GetControlPoint(i + 2)->m_Position;
        SHermiteSplineNode& node = Nodes[i];
        node.m_Position = q;
        const bool last = i == n - 3;
        if (i == 0)
            node.m_Tangent = (q - p).Normalize();
        else if (last)
            node.m_Tangent = (r - q).Normalize();
        else
            node.m_Tangent = ((r - q).Normalize() - (p - q).Normalize()).Normalize();
        node.m_Length = last ? 0.0f : (r - q).GetLength();
        m_TotalLength += node.m_Length;
    }
}

const SHermiteSplineNode& CHermiteSpline::GetNode(u32 index) const
{
    VD_ASSERT(index < Nodes.size());
    return Nodes[index < Nodes.size() ? index : Nodes.size() - 1];
}

void CHermiteSpline::GetSegment(u32 k, CVector3f& p0, CVector3f& p1, CVector3f& t0, CVector3f& t1) const
{
    const SHermiteSplineNode& a = GetNode(k);
    const SHermiteSplineNode& b = GetNode(k + 1);
    p0 = a.m_Position;
    p1 = b.m_Position;
    t0 = a.m_Tangent * a.m_Length;
    t1 = b.m_Tangent * a.m_Length;
}

void CHermiteSpline::Evaluate(f32 t, CVector3f* point, CVector3f* tangent, f32* value) const
{
    if (Nodes.empty())
        return;
    const SHermiteSplineNode* end = nullptr;
    if (!(t > 0.0f))
        end = &Nodes.front();
    else if (t >= 1.0f || Nodes.size() < 2)
        end = &Nodes.back();
    if (end != nullptr)
    {
        if (point != nullptr)
            *point = end->m_Position;
        if (tangent != nullptr)
            *tangent = end->m_Tangent;
        if (value != nullptr)
            *value = end->m_Value;
        return;
    }

    const f32 x = t * m_TotalLength;
    const u32 last_segment = u32(Nodes.size() - 2);
    u32 segment = 0;
    f32 start = 0.0f;
    while (segment < last_segment && start + Nodes[segment].m_Length < x)
    {
        start += Nodes[segment].m_Length;
        ++segment;
    }
    const f32 length = Nodes[segment].m_Length;
    const f32 u = length > 0.0f ? (x - start) / length : 0.0f;
    CVector3f p0, p1, t0, t1;
    GetSegment(segment, p0, p1, t0, t1);
    if (point != nullptr)
        *point = HermitePoint(u, p0, p1, t0, t1);
    if (tangent != nullptr)
        *tangent = HermiteTangent(u, p0, p1, t0, t1);
    if (value != nullptr)
        *value = HermiteScalar(u, Nodes[segment].m_Value, Nodes[segment + 1].m_Value, t0.GetLength(), t1.GetLength());
}

f32 CHermiteSpline::DerivativeLength(f32 t) const
{
    CVector3f d;
    Evaluate(t, nullptr, &d, nullptr);
    return d.GetLength();
}

f32 CHermiteSpline::GetSimpsonEstimate(f32 t0, f32 t1) const
{
    return CompositeSimpson(t0, t1, 1, [this](f32 t) { return DerivativeLength(t); });
}

f32 CHermiteSpline::GetLength(f32 t0, f32 t1, i32 intervals) const
{
    return CompositeSimpson(t0, t1, intervals, [this](f32 t) { return DerivativeLength(t); }) * f32(Nodes.size());
}

void CHermiteSpline::Assign(const CHermiteSpline& other)
{
    Nodes = other.Nodes;
    m_TotalLength = other.m_TotalLength;
}

f32 CHermiteSpline::GetSegmentLength(u32 k, f32 tolerance) const
{
    if (!(u64(k) + 1 < Nodes.size()))
        return 0.0f;
    CVector3f p0, p1, t0, t1;
    GetSegment(k, p0, p1, t0, t1);
    return RefinedPolylineLength(p0, tolerance, [&](f32 s) { return HermitePoint(s, p0, p1, t0, t1); });
}

f32 CHermiteSpline::GetRefinedLength(f32 tolerance) const
{
    f32 length = 0.0f;
    for (u32 k = 0; u64(k) + 1 < Nodes.size(); ++k)
        length += GetSegmentLength(k, tolerance);
    return length;
}
