// CAabb queries that need more than a line (transformed bounds, slab tests), SRay set-up and the
// SOrientedBox tests.
#include "engine/math/box.h"

#include "engine/math/orientedbox.h"

// ---------------------------------------------------------------------------------------------------
// SRay

SRay::SRay(const CVector3f& origin, const CVector3f& direction) : m_Origin(origin), m_Direction(direction)
{
    m_InvDirection = CVector3f(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
    m_Sign[0] = m_InvDirection.x < 0.0f ? 1 : 0;
    m_Sign[1] = m_InvDirection.y < 0.0f ? 1 : 0;
    m_Sign[2] = m_InvDirection.z < 0.0f ? 1 : 0;
}

SRay SRay::FromScreenPoint(i32 x, i32 y, i32 width, i32 height, const CMatrix4f& projection, const CMatrix4f& camera)
{
    const f32 a = -((2.0f * f32(y) / f32(height) - 1.0f) / projection.m[1][1]);
    const f32 b = (2.0f * f32(x) / f32(width) - 1.0f) / projection.m[0][0];
    SRay ray;
    ray.m_Direction = camera.GetRow(0) * b + camera.GetRow(1) * a + camera.GetRow(2);
    ray.m_Origin = camera.GetRow(3);
    const CVector3f& d = ray.m_Direction;
    ray.m_InvDirection = CVector3f(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
    ray.m_Sign[0] = ray.m_InvDirection.x >= 0.0f ? 0 : 1;
    ray.m_Sign[1] = ray.m_InvDirection.y >= 0.0f ? 0 : 1;
    ray.m_Sign[2] = ray.m_InvDirection.z >= 0.0f ? 0 : 1;
    return ray;
}

// ---------------------------------------------------------------------------------------------------
// CAabb

bool CAabb::Verify() const
{
    VD_ASSERT(this->m_Min.x <= this->m_Max.x);
    VD_ASSERT(this->m_Min.y <= this->m_Max.y);
    VD_ASSERT(this->m_Min.z <= this->m_Max.z);
    VD_ASSERT(m_Min.Verify());
    VD_ASSERT(m_Max.Verify());
    return (m_Max - m_Min).Verify();
}

f32 CAabb::GetMaxExtent() const
{
    const CVector3f s = GetSize();
    return Maxf(Maxf(s.x, s.y), s.z);
}

f32 CAabb::GetMinExtent() const
{
    const CVector3f s = GetSize();
    return Minf(Minf(s.x, s.y), s.z);
}

f32 CAabb::GetMaxExtentXZ() const
{
    const CVector3f s = GetSize();
    return Maxf(s.x, s.z);
}

f32 CAabb::GetMinExtentXZ() const
{
    const CVector3f s = GetSize();
    return Minf(s.x, s.z);
}

bool CAabb::Intersect(const CAabb& other)
{
    CVector3f lo = m_Min, hi = m_Max;
    lo.MaxInPlace(other.m_Min);
    hi.MinInPlace(other.m_Max);
    if (lo.x >= hi.x || lo.z >= hi.z || lo.y >= hi.y)
        return false;
    m_Min = lo;
    m_Max = hi;
    return true;
}

void CAabb::TransformedBounds(const CMatrix4f& matrix, CVector3f& outMin, CVector3f& outMax) const
{
    const CVector3f size = GetSize();
    const __m128 r0 = _mm_loadu_ps(matrix.m[0]);
    const __m128 r1 = _mm_loadu_ps(matrix.m[1]);
    const __m128 r2 = _mm_loadu_ps(matrix.m[2]);
    const __m128 r3 = _mm_loadu_ps(matrix.m[3]);
    // c0 = min * M, then the other corners by adding the axis rows scaled by the sizes.
    const __m128 c0 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m_Min.x), r0), _mm_mul_ps(_mm_set1_ps(m_Min.y), r1)),
                                 _mm_add_ps(_mm_mul_ps(_mm_set1_ps(m_Min.z), r2), r3));
    const __m128 dx = _mm_mul_ps(_mm_set1_ps(size.x), r0);
    const __m128 dy = _mm_mul_ps(_mm_set1_ps(size.y), r1);
    const __m128 dz = _mm_mul_ps(_mm_set1_ps(size.z), r2);
    const __m128 c1 = _mm_add_ps(c0, dx);
    const __m128 c2 = _mm_add_ps(c0, dy);
    const __m128 c3 = _mm_add_ps(c1, dy);
    const __m128 c4 = _mm_add_ps(c0, dz);
    const __m128 c5 = _mm_add_ps(c1, dz);
    const __m128 c6 = _mm_add_ps(c2, dz);
    const __m128 c7 = _mm_add_ps(c3, dz);
    const __m128 lo = _mm_min_ps(_mm_min_ps(_mm_min_ps(c0, c1), _mm_min_ps(c2, c3)), _mm_min_ps(_mm_min_ps(c4, c5), _mm_min_ps(c6, c7)));
    const __m128 hi = _mm_max_ps(_mm_max_ps(_mm_max_ps(c0, c1), _mm_max_ps(c2, c3)), _mm_max_ps(_mm_max_ps(c4, c5), _mm_max_ps(c6, c7)));
    outMin = Vec4ToVector3(lo);
    outMax = Vec4ToVector3(hi);
}

CAabb& CAabb::FromTransformedBox(const CMatrix4f& matrix, f32 sx, f32 sy, f32 sz)
{
    const CVector3f ax = matrix.GetRow(0) * sx, ay = matrix.GetRow(1) * sy, az = matrix.GetRow(2) * sz;
    const CVector3f first = matrix.GetRow(3) - ax * 0.5f - ay * 0.5f - az * 0.5f;
    m_Min = first;
    m_Max = first;
    for (i32 i = 1; i < 8; ++i)
    {
        CVector3f corner = first;
        if (i & 1)
            corner += ax;
        if (i & 2)
            corner += ay;
        if (i & 4)
            corner += az;
        AddPoint(corner);
    }
    return *this;
}

bool CAabb::IntersectsRay(const SRay& ray, f32 t0, f32 t1) const
{
    const CVector3f bounds[2] = {m_Min, m_Max};
    const CVector3f& o = ray.m_Origin;
    const CVector3f& inv = ray.m_InvDirection;
    f32 tmin = (bounds[ray.m_Sign[0]].x - o.x) * inv.x;
    f32 tmax = (bounds[1 - ray.m_Sign[0]].x - o.x) * inv.x;
    const f32 tymin = (bounds[ray.m_Sign[1]].y - o.y) * inv.y;
    const f32 tymax = (bounds[1 - ray.m_Sign[1]].y - o.y) * inv.y;
    if (tmin > tymax || tymin > tmax)
        return false;
    tmin = Maxf(tmin, tymin);
    tmax = Minf(tmax, tymax);
    const f32 tzmin = (bounds[ray.m_Sign[2]].z - o.z) * inv.z;
    const f32 tzmax = (bounds[1 - ray.m_Sign[2]].z - o.z) * inv.z;
    if (tmin > tzmax || tzmin > tmax)
        return false;
    tmin = Maxf(tmin, tzmin);
    tmax = Minf(tmax, tzmax);
    return tmin < t1 && tmax > t0;
}

bool CAabb::IntersectSegment(const SRay& ray, f32& t) const
{
    f32 entry = -FLT_MAX, exit = FLT_MAX;
    for (i32 k = 0; k < 3; ++k)
    {
        const f32 o = ray.m_Origin[k], inv = ray.m_InvDirection[k];
        const f32 ta = (m_Min[k] - o) * inv;
        const f32 tb = (m_Max[k] - o) * inv;
        exit = Minf(exit, Maxf(ta, tb));
        entry = Maxf(entry, Minf(ta, tb));
    }
    if (exit < 0.0f || exit < entry)
        return false;
    if (entry < 0.0f)
        entry = exit;
    if (entry > 1.0f)
        return false;
    t = entry;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// SOrientedBox

SOrientedBox& SOrientedBox::FromCornersAndTransform(const CVector3f& minCorner, const CVector3f& maxCorner,
                                                    const CMatrix4f& T)
{
    m_HalfExtents = (maxCorner - minCorner) * 0.5f;
    m_Center = T.GetTranslation() + T.TransformVector(minCorner + m_HalfExtents);
    m_Axes = T.Get3x3();
    return *this;
}

void SOrientedBox::TransformBy(const CMatrix4f& M)
{
    const CMatrix4f W = m_LocalTransform * M;
    m_Center = W.GetTranslation();
    m_Axes = W.Get3x3();
}

bool SOrientedBox::IsInside(const CVector3f& p) const
{
    const CVector3f d = p - m_Center;
    for (i32 i = 0; i < 3; ++i)
    {
        const f32 l = m_Axes.GetRow(i).Dot(d);
        if (!(-HalfExtent(i) <= l && l <= HalfExtent(i)))
            return false;
    }
    return true;
}

void SOrientedBox::GetCorners(CVector3f out[8]) const
{
    const CVector3f X = m_Axes.GetRow(0) * m_HalfExtents.x;
    const CVector3f Y = m_Axes.GetRow(1) * m_HalfExtents.y;
    const CVector3f Z = m_Axes.GetRow(2) * m_HalfExtents.z;
    for (i32 i = 0; i < 8; ++i)
    {
        const f32 sx = i < 4 ? 1.0f : -1.0f;
        const f32 sz = (i == 0 || i == 1 || i == 4 || i == 5) ? 1.0f : -1.0f;
        const f32 sy = (i % 2 == 0) ? 1.0f : -1.0f;
        out[i] = m_Center + X * sx + Y * sy + Z * sz;
    }
}

bool SOrientedBox::Intersects(const SOrientedBox& other) const
{
    const SOrientedBox& A = *this;
    const SOrientedBox& B = other;
    f32 R[3][3], AbsR[3][3];
    for (i32 i = 0; i < 3; ++i)
        for (i32 j = 0; j < 3; ++j)
        {
            R[i][j] = A.GetAxis(i).Dot(B.GetAxis(j));
            AbsR[i][j] = Absf(R[i][j]);
        }
    const CVector3f T = A.m_Center - B.m_Center;
    f32 ta[3];
    for (i32 i = 0; i < 3; ++i)
        ta[i] = T.Dot(A.GetAxis(i));

    for (i32 i = 0; i < 3; ++i)
    {
        const f32 rb = AbsR[i][0] * B.HalfExtent(0) + AbsR[i][1] * B.HalfExtent(1) + AbsR[i][2] * B.HalfExtent(2);
        if (Absf(ta[i]) > A.HalfExtent(i) + rb)
            return false;
    }
    for (i32 j = 0; j < 3; ++j)
    {
        const f32 ra = AbsR[0][j] * A.HalfExtent(0) + AbsR[1][j] * A.HalfExtent(1) + AbsR[2][j] * A.HalfExtent(2);
        if (Absf(T.Dot(B.GetAxis(j))) > B.HalfExtent(j) + ra)
            return false;
    }
    // The nine axes A_i x B_j.
    for (i32 i = 0; i < 3; ++i)
    {
        const i32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (i32 j = 0; j < 3; ++j)
        {
            const i32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const f32 ra = A.HalfExtent(i1) * AbsR[i2][j] + A.HalfExtent(i2) * AbsR[i1][j];
            const f32 rb = B.HalfExtent(j1) * AbsR[i][j2] + B.HalfExtent(j2) * AbsR[i][j1];
            if (Absf(ta[i2] * R[i1][j] - ta[i1] * R[i2][j]) > ra + rb)
                return false;
        }
    }
    return true;
}

bool SOrientedBox::IntersectLine(const CVector3f& o, const CVector3f& d, f32& tEnter, f32& tExit) const
{
    f32 enter = FLT_MIN, exit = FLT_MAX;
    const CVector3f toCenter = m_Center - o;
    for (i32 k = 0; k < 3; ++k)
    {
        const CVector3f axis = GetAxis(k);
        const f32 e = axis.Dot(d);
        const f32 f = axis.Dot(toCenter);
        const f32 h = HalfExtent(k);
        if (Absf(e) > 1e-6f)
        {
            const f32 t1 = (f + h) / e, t2 = (f - h) / e;
            exit = Minf(exit, Maxf(t1, t2));
            enter = Maxf(enter, Minf(t1, t2));
            if (enter > exit || exit < 0.0f)
                return false;
        }
        else if (-f - h > 0.0f || f - h > 0.0f)
        {
            return false;
        }
    }
    tEnter = enter;
    tExit = exit;
    return true;
}
