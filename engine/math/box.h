// CAabb: the axis-aligned box (containment half-open [min, max), overlap closed), with horizontal XZ forms
// that ignore y; SRay: a ray prepared for slab tests (inverse direction and sign bits).
#pragma once

#include <cfloat>

#include "engine/math/matrix.h"

/// b when (x - a)^2 >= (x - b)^2, else a.
inline f32 NearerOf(f32 a, f32 b, f32 x)
{
    return (x - a) * (x - a) >= (x - b) * (x - b) ? b : a;
}
/// a when (x - a)^2 > (x - b)^2, else b.
inline f32 FartherOf(f32 a, f32 b, f32 x)
{
    return (x - a) * (x - a) > (x - b) * (x - b) ? a : b;
}

/// A ray with its inverse direction (infinite for a zero component) and the sign of each inverse.
struct SRay
{
    CVector3f m_Origin;
    CVector3f m_Direction;
    CVector3f m_InvDirection;
    i32 m_Sign[3] = {0, 0, 0};

    SRay() = default;
    SRay(const CVector3f& origin, const CVector3f& direction);
    /// The ray through pixel (x, y) of a w x h screen for a projection and a camera transform.
    static SRay FromScreenPoint(i32 x, i32 y, i32 width, i32 height, const CMatrix4f& projection,
                                const CMatrix4f& camera);
};

class CAabb
{
public:
    CVector3f m_Min;
    CVector3f m_Max;

    CAabb() = default;
    CAabb(const CVector3f& minimum, const CVector3f& maximum) : m_Min(minimum), m_Max(maximum) {}

    /// Exact comparison of the six floats.
    bool operator==(const CAabb& o) const { return m_Min == o.m_Min && m_Max == o.m_Max; }
    bool operator!=(const CAabb& o) const { return !(*this == o); }

    /// The empty box: minimum +FLT_MAX, maximum -FLT_MAX, ready for AddPoint.
    void SetEmpty()
    {
        m_Min = CVector3f(FLT_MAX);
        m_Max = CVector3f(-FLT_MAX);
    }
    /// m_Max >= m_Min on all axes.
    bool IsValid() const { return m_Max.x >= m_Min.x && m_Max.y >= m_Min.y && m_Max.z >= m_Min.z; }
    /// Asserts ordered, non-NaN corners; returns Verify of the size.
    bool Verify() const;
    CVector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    CVector3f GetSize() const { return m_Max - m_Min; }
    f32 GetMaxExtent() const;
    f32 GetMinExtent() const;
    f32 GetMaxExtentXZ() const;
    f32 GetMinExtentXZ() const;

    /// m_Min <= p < m_Max per axis (half-open).
    bool IsInside(const CVector3f& p) const
    {
        return m_Min.x <= p.x && p.x < m_Max.x && m_Min.y <= p.y && p.y < m_Max.y && m_Min.z <= p.z && p.z < m_Max.z;
    }
    bool IsInsideXZ(const CVector3f& p) const { return m_Min.x <= p.x && p.x < m_Max.x && m_Min.z <= p.z && p.z < m_Max.z; }
    /// Both corners of other are IsInside this box.
    bool ContainsBox(const CAabb& other) const { return IsInside(other.m_Min) && IsInside(other.m_Max); }
    bool ContainsBoxXZ(const CAabb& other) const { return IsInsideXZ(other.m_Min) && IsInsideXZ(other.m_Max); }
    /// Closed overlap: boxes that share a face intersect.
    bool Intersects(const CAabb& o) const
    {
        return !(o.m_Min.x > m_Max.x || m_Min.x > o.m_Max.x || o.m_Min.y > m_Max.y || m_Min.y > o.m_Max.y ||
                 o.m_Min.z > m_Max.z || m_Min.z > o.m_Max.z);
    }
    bool IntersectsXZ(const CAabb& o) const
    {
        return !(o.m_Min.x > m_Max.x || m_Min.x > o.m_Max.x || o.m_Min.z > m_Max.z || m_Min.z > o.m_Max.z);
    }
    /// This box becomes the overlap and true is returned; an empty overlap (touching boxes included)
    /// returns false and leaves the box unchanged.
    bool Intersect(const CAabb& other);
    /// Grows the box to contain p.
    void AddPoint(const CVector3f& p)
    {
        m_Min.MinInPlace(p);
        m_Max.MaxInPlace(p);
    }
    /// Clamps p into the box on each axis.
    void ClampPoint(CVector3f& p) const
    {
        p.x = Minf(Maxf(p.x, m_Min.x), m_Max.x);
        p.y = Minf(Maxf(p.y, m_Min.y), m_Max.y);
        p.z = Minf(Maxf(p.z, m_Min.z), m_Max.z);
    }
    CVector3f GetClosestPoint(const CVector3f& p) const
    {
        CVector3f r = p;
        ClampPoint(r);
        return r;
    }
    /// Per axis the bound nearer to p (the maximum on a tie); no clamping.
    CVector3f GetNearestCorner(const CVector3f& p) const
    {
        return CVector3f(NearerOf(m_Min.x, m_Max.x, p.x), NearerOf(m_Min.y, m_Max.y, p.y), NearerOf(m_Min.z, m_Max.z, p.z));
    }
    /// Per axis the bound farther from p (the maximum on a tie).
    CVector3f GetFarthestCorner(const CVector3f& p) const
    {
        return CVector3f(FartherOf(m_Min.x, m_Max.x, p.x), FartherOf(m_Min.y, m_Max.y, p.y), FartherOf(m_Min.z, m_Max.z, p.z));
    }
    /// Squared distance from p to the box (0 inside).
    f32 GetDistanceSqrd(const CVector3f& p) const { return AxisDistanceSqrd(p.x, 0) + AxisDistanceSqrd(p.y, 1) + AxisDistanceSqrd(p.z, 2); }
    f32 GetDistanceSqrdXZ(const CVector3f& p) const { return AxisDistanceSqrd(p.x, 0) + AxisDistanceSqrd(p.z, 2); }
    /// Squared distance from p to the farthest corner.
    f32 GetMaxDistanceSqrd(const CVector3f& p) const { return AxisMaxDistanceSqrd(p.x, 0) + AxisMaxDistanceSqrd(p.y, 1) + AxisMaxDistanceSqrd(p.z, 2); }
    f32 GetMaxDistanceSqrdXZ(const CVector3f& p) const { return AxisMaxDistanceSqrd(p.x, 0) + AxisMaxDistanceSqrd(p.z, 2); }

    /// The bounds of the eight corners transformed as points by the matrix (overwrites outMin and outMax).
    void TransformedBounds(const CMatrix4f& matrix, CVector3f& outMin, CVector3f& outMax) const;
    /// This box becomes the bounds of a box of size (sx, sy, sz) centred on the matrix's origin and turned
    /// by its axes.
    CAabb& FromTransformedBox(const CMatrix4f& matrix, f32 sx, f32 sy, f32 sz);
    /// Slab test: true when the ray's hit interval overlaps (t0, t1).
    bool IntersectsRay(const SRay& ray, f32 t0, f32 t1) const;
    /// For a ray whose direction spans a whole segment: the entry parameter in [0, 1] (the exit parameter
    /// from inside the box).
    bool IntersectSegment(const SRay& ray, f32& t) const;

private:
    f32 AxisDistanceSqrd(f32 p, i32 axis) const
    {
        const f32 d = Maxf(Maxf(p - m_Max[axis], 0.0f), m_Min[axis] - p);
        return d * d;
    }
    f32 AxisMaxDistanceSqrd(f32 p, i32 axis) const
    {
        const f32 a = p - m_Min[axis], b = p - m_Max[axis];
        return Maxf(a * a, b * b);
    }
};
