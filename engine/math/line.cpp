// Closest points, distances and intersections of lines, segments, rays, circles, planes, spheres and
// triangles.
#include "engine/math/line.h"

// ---------------------------------------------------------------------------------------------------
// Closest points and distances

f32 GetClosestParam(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    const CVector3f ab = b - a;
    const f32 fDist2 = ab.GetLengthSqrd();
    VD_ASSERT(fDist2 != 0.f);
    return (p - a).Dot(ab) / fDist2;
}

f32 GetClosestParam(const CVector2f& p, const CVector2f& a, const CVector2f& b)
{
    const CVector2f ab = b - a;
    const f32 fDist2 = ab.GetLengthSqrd();
    VD_ASSERT(fDist2 != 0.f);
    return (p - a).Dot(ab) / fDist2;
}

f32 GetClosestPointOnSegment(const CVector3f& p, const CVector3f& a, const CVector3f& b, CVector3f& out)
{
    const f32 t = a != b ? Clampf(GetClosestParam(p, a, b), 0.0f, 1.0f) : 0.0f;
    out = a + (b - a) * t;
    return t;
}

f32 GetClosestPointOnSegment(const CVector2f& p, const CVector2f& a, const CVector2f& b, CVector2f& out)
{
    const f32 t = a != b ? Clampf(GetClosestParam(p, a, b), 0.0f, 1.0f) : 0.0f;
    out = a + (b - a) * t;
    return t;
}

CVector3f ClosestPointOnSegment(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    const CVector3f ab = b - a;
    const f32 t = (p - a).Dot(ab) / ab.GetLengthSqrd();
    if (!(t >= 0.0f))
        return a;
    if (t > 1.0f)
        return b;
    return a + ab * t;
}

f32 GetDistanceSqrdToSegment(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    return GetDistanceSqrd(p, ClosestPointOnSegment(p, a, b));
}

f32 GetDistanceSqrdToLine(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    const CVector3f ab = b - a;
    const CVector3f ap = p - a;
    const f32 len2 = ab.GetLengthSqrd();
    if (len2 == 0.0f)
        return ap.GetLengthSqrd();
    return ap.Cross(ab).GetLengthSqrd() / len2;
}

f32 GetDistanceSqrdToLineXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    const f32 abx = b.x - a.x, abz = b.z - a.z;
    const f32 apx = p.x - a.x, apz = p.z - a.z;
    const f32 len2 = abx * abx + abz * abz;
    if (len2 == 0.0f)
        return apx * apx + apz * apz;
    const f32 cross = apx * abz - apz * abx;
    return cross * cross / len2;
}

namespace
{
/// The parameter of p on ab from the XZ projection (NaN for a zero-length projection).
f32 ParamXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    const f32 abx = b.x - a.x, abz = b.z - a.z;
    return ((p.x - a.x) * abx + (p.z - a.z) * abz) / (abx * abx + abz * abz);
}

f32 DistanceSqrdXZ(const CVector3f& a, const CVector3f& b)
{
    const f32 dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
} // namespace

f32 GetDistanceSqrdToSegmentXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    return DistanceSqrdXZ(p, ClosestPointOnSegmentXZ(p, a, b));
}

CVector3f ClosestPointOnSegmentXZ(const CVector3f& p, const CVector3f& a, const CVector3f& b)
{
    const f32 t = ParamXZ(p, a, b);
    if (!(t >= 0.0f))
        return a;
    if (t > 1.0f)
        return b;
    return a + (b - a) * t;
}

bool IsNearSegmentXZ(const CVector3f& a, const CVector3f& b, const CVector3f& p, f32 r)
{
    return GetDistanceSqrdToSegmentXZ(p, a, b) < r * r;
}

f32 GetDistanceSqrd2D(const CVector2f& a, const CVector2f& b)
{
    return (a - b).GetLengthSqrd();
}

// ---------------------------------------------------------------------------------------------------
// Line intersections

bool SLine::GetClosestParams(const SLine& other, f32& s, f32& t) const
{
    const CVector3f n = m_Direction.Cross(other.m_Direction);
    const f32 n2 = n.GetLengthSqrd();
    if (!(n2 > 1e-6f))
        return false;
    const CVector3f w = other.m_Origin - m_Origin;
    s = w.Cross(other.m_Direction).Dot(n) / n2;
    t = w.Cross(m_Direction).Dot(n) / n2;
    return true;
}

bool IntersectLinesXZ(const CVector3f& a, const CVector3f& da, const CVector3f& b, const CVector3f& db,
                      CVector3f& out)
{
    const SLine la(CVector3f(a.x, 0.0f, a.z), CVector3f(da.x, 0.0f, da.z));
    const SLine lb(CVector3f(b.x, 0.0f, b.z), CVector3f(db.x, 0.0f, db.z));
    f32 s, t;
    if (!la.GetClosestParams(lb, s, t))
        return false;
    const CVector3f p = la.m_Origin + la.m_Direction * s;
    const CVector3f q = lb.m_Origin + lb.m_Direction * t;
    if (GetDistanceSqrd(p, q) > 1e-10f)
        return false;
    out.x = p.x;
    out.z = p.z;
    return true;
}

bool IntersectLinesXZ(const CVector2f& a, const CVector2f& da, const CVector2f& b, const CVector2f& db,
                      CVector2f& out)
{
    CVector3f r;
    if (!IntersectLinesXZ(CVector3f(a.x, 0.0f, a.y), CVector3f(da.x, 0.0f, da.y), CVector3f(b.x, 0.0f, b.y),
                          CVector3f(db.x, 0.0f, db.y), r))
        return false;
    out = CVector2f(r.x, r.z);
    return true;
}

// Differences of 32-bit coordinates take 33 bits and their products 66, so the determinants are formed in
// 128-bit integers: exact, and no overflow whatever the coordinates.
bool IntersectSegments2D(const SPoint2i& a, const SPoint2i& b, const SPoint2i& c, const SPoint2i& d, SPoint2i* out)
{
    typedef __int128 i128;
    const i128 den = i128(i64(d.y) - c.y) * (i64(b.x) - a.x) - i128(i64(d.x) - c.x) * (i64(b.y) - a.y);
    if (den == 0)
        return false;
    const i128 num = i128(i64(a.y) - c.y) * (i64(d.x) - c.x) - i128(i64(a.x) - c.x) * (i64(d.y) - c.y);
    const f64 u = f64(num) / f64(den);
    if (u < 0.0 || u > 1.0)
        return false;
    if (out)
    {
        out->x = i32(f64(a.x) + (f64(b.x) - a.x) * u);
        out->y = i32(f64(a.y) + (f64(b.y) - a.y) * u);
    }
    return true;
}

bool GetSegmentParam2D(const CVector2f& p, const CVector2f& r, const CVector2f& q, const CVector2f& s, f32& t)
{
    const f32 c = r.x * s.y - r.y * s.x;
    if (Absf(c) < 1e-8f)
        return false;
    const f32 param = (s.y * (q.x - p.x) - s.x * (q.y - p.y)) / c;
    if (!(param >= 0.0f && param <= 1.0f))
        return false;
    t = param;
    return true;
}

i32 IntersectSegmentCircle2D(const CVector2f& a, const CVector2f& b, const CVector2f& center, f32 radius,
                             CVector2f& out0, CVector2f& out1)
{
    const CVector2f d = b - a;
    const CVector2f ac = a - center;
    const f32 k2 = d.GetLengthSqrd();
    const f32 k1 = 2.0f * d.Dot(ac);
    const f32 k0 = ac.GetLengthSqrd() - radius * radius;
    const f32 disc = k1 * k1 - 4.0f * k2 * k0;
    if (disc < 0.0f)
        return 0;
    const f32 root = Sqrtf(disc);
    const f32 t1 = (-k1 - root) / (2.0f * k2);
    const f32 t2 = (-k1 + root) / (2.0f * k2);
    i32 count = 0;
    if (t1 >= 0.0f && t1 <= 1.0f)
    {
        out0 = a + d * t1;
        count = 1;
    }
    if (t2 >= 0.0f && t2 <= 1.0f && t2 != t1)
    {
        (count == 0 ? out0 : out1) = a + d * t2;
        ++count;
    }
    return count;
}

bool IntersectSegmentCircle2D(const CVector2f& a, const CVector2f& b, const CVector2f& center, f32 radius)
{
    CVector2f p0, p1;
    return IntersectSegmentCircle2D(a, b, center, radius, p0, p1) > 0;
}

i32 IntersectLinePlane(const CVector3f& planePoint, const CVector3f& origin, const CVector3f& normal,
                       const CVector3f& direction, CVector3f& out)
{
    const f32 s = normal.Dot(planePoint - origin);
    if (s == 0.0f)
        return 0;
    const f32 h = normal.Dot(direction);
    if (h == 0.0f)
        return 1;
    out = origin + direction * (s / h);
    return 2;
}

namespace
{
f32 OrientXZ(const CVector3f& o, const CVector3f& p, const CVector3f& q)
{
    return (q.x - o.x) * (p.z - o.z) - (q.z - o.z) * (p.x - o.x);
}
} // namespace

bool IsInsideWedgeXZ(const CVector3f& p, const CVector3f& b, const CVector3f& c, const CVector3f& d)
{
    return OrientXZ(b, p, c) > 0.0f && OrientXZ(d, p, b) > 0.0f;
}

bool IsInsideTriangleXZ(const CVector3f& p, const CVector3f& b, const CVector3f& c, const CVector3f& d)
{
    return OrientXZ(b, p, c) > 0.0f && OrientXZ(c, p, d) > 0.0f && OrientXZ(d, p, b) > 0.0f;
}

// ---------------------------------------------------------------------------------------------------
// Rays against spheres and triangles

bool IntersectRaySphere(const SSphere& sphere, const SLineSegment& ray, f32& tEnter, f32& tExit)
{
    tEnter = -1.0f;
    const CVector3f w = sphere.m_Center - ray.m_Origin;
    const f32 tca = w.Dot(ray.m_Direction);
    const f32 d2 = w.GetLengthSqrd();
    const f32 r2 = sphere.m_Radius * sphere.m_Radius;
    if ((tca < 0.0f && d2 > r2) || d2 - tca * tca > r2)
        return false;
    const f32 thc = Sqrtf(r2 - (d2 - tca * tca));
    if (d2 > r2)
        tEnter = tca - thc;
    else
        tExit = tca + thc;
    return true;
}

bool IntersectSegmentSphere(const SLineSegment& segment, const SSphere& sphere, f32& tEnter, f32& tExit)
{
    return IntersectRaySphere(sphere, segment, tEnter, tExit) && tExit >= 0.0f && segment.m_Length >= tEnter;
}

namespace
{
/// The determinant test of the ray-triangle intersection (cull: one-sided).
bool IsDeterminantUsable(f32 det, bool cull)
{
    return cull ? !(det < 1e-6f) : !(Absf(det) < 1e-6f);
}
} // namespace

bool IntersectRayTriangle(const SLine& line, const CVector3f& A, const CVector3f& B, const CVector3f& C, f32& t,
                          f32& u, f32& v, bool cull)
{
    const CVector3f e1 = B - A, e2 = C - A;
    const CVector3f p = line.m_Direction.Cross(e2);
    const f32 det = e1.Dot(p);
    if (!IsDeterminantUsable(det, cull))
        return false;
    const CVector3f s = line.m_Origin - A;
    u = s.Dot(p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const CVector3f q = s.Cross(e1);
    v = line.m_Direction.Dot(q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = e2.Dot(q) / det;
    return true;
}

bool IntersectSphereTriangle(const SSphere& sphere, const CVector3f& A, const CVector3f& B, const CVector3f& C,
                             bool cull)
{
    const CVector3f& c = sphere.m_Center;
    const f32 r = sphere.m_Radius;
    const CVector3f n = (C - A).Cross(B - A).Normalize();
    const f32 dist = n.Dot(c) - n.Dot(B);
    if (dist > r)
        return false;

    // The determinant test only rejects degenerate triangles. It is taken along the direction whose
    // determinant is positive for every proper triangle, so that the one-sided (cull) rule does not reject
    // them all; the barycentric coordinates below are the same for either direction.
    const CVector3f e1 = B - A, e2 = C - A;
    const CVector3f dir = n;
    const CVector3f p = dir.Cross(e2);
    const f32 det = e1.Dot(p);
    if (!IsDeterminantUsable(det, cull))
        return false;

    const CVector3f corners[3] = {A, B, C};
    for (i32 i = 0; i < 3; ++i)
    {
        const SLineSegment edge = SLineSegment::FromPoints(corners[i], corners[(i + 1) % 3]);
        f32 tEnter, tExit = 0.0f;
        if (IntersectRaySphere(sphere, edge, tEnter, tExit) && tEnter <= edge.m_Length)
            return true;
    }

    // The centre projected onto the plane must fall inside the triangle.
    const CVector3f s = (c - n * dist) - A;
    const f32 u = s.Dot(p) / det;
    const CVector3f q = s.Cross(e1);
    const f32 v = dir.Dot(q) / det;
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && u + v <= 1.0f;
}
