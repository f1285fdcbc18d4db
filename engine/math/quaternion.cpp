// CQuaternion conversions (axis-angle, matrices, two vectors, Euler angles), interpolation, and the
// matrix helpers built on quaternions (axis alignment, heading clamp).
#include "engine/math/quaternion.h"

CVector3f CQuaternion::Rotate(const CVector3f& v) const
{
    const CVector3f q(x, y, z);
    const CVector3f tv = v * w + q.Cross(v);
    const CQuaternion t(tv.x, tv.y, tv.z, -q.Dot(v));
    const CQuaternion r = t * CQuaternion(-x, -y, -z, w);
    return CVector3f(r.x, r.y, r.z);
}

CQuaternion& CQuaternion::Invert()
{
    const f32 r = f32(1.0 / f64(GetLengthSqrd()));
    x = -x * r;
    y = -y * r;
    z = -z * r;
    w = w * r;
    return *this;
}

f32 CQuaternion::GetAngleTo(const CQuaternion& o) const
{
    return 2.0f * Acosf(Clampf(Absf(Dot(o)), -1.0f, 1.0f));
}

CQuaternion& CQuaternion::FromAxisAngle(const CVector3f& axis, f32 angle)
{
    f32 s, c;
    FastSinCosf(angle * 0.5f, s, c);
    *this = CQuaternion(axis.x * s, axis.y * s, axis.z * s, c);
    return *this;
}

CQuaternion& CQuaternion::FromRows(const CVector3f& r0, const CVector3f& r1, const CVector3f& r2)
{
    const f32 m00 = r0.x, m01 = r0.y, m02 = r0.z;
    const f32 m10 = r1.x, m11 = r1.y, m12 = r1.z;
    const f32 m20 = r2.x, m21 = r2.y, m22 = r2.z;
    w = 0.5f * Sqrtf(Maxf(0.0f, 1.0f + m00 + m11 + m22));
    x = 0.5f * Sqrtf(Maxf(0.0f, 1.0f + m00 - m11 - m22));
    y = 0.5f * Sqrtf(Maxf(0.0f, 1.0f - m00 + m11 - m22));
    z = 0.5f * Sqrtf(Maxf(0.0f, 1.0f - m00 - m11 + m22));
    if (m12 - m21 < 0.0f)
        x = -x;
    if (m20 - m02 < 0.0f)
        y = -y;
    if (m01 - m10 < 0.0f)
        z = -z;
    return *this;
}

CQuaternion& CQuaternion::FromMatrix(const CMatrix4f& matrix)
{
    return FromRows(matrix.GetRow(0), matrix.GetRow(1), matrix.GetRow(2));
}

CQuaternion& CQuaternion::FromAxes(const CVector3f& ax, const CVector3f& ay, const CVector3f& az)
{
    return FromRows(ax, ay, az);
}

CQuaternion& CQuaternion::FromLookRotation(const CVector3f& forward, const CVector3f& up)
{
    const CVector3f ax = up.Cross(forward).Normalize();
    const CVector3f ay = forward.Cross(ax);
    return FromRows(ax, ay, forward);
}

CQuaternion& CQuaternion::FromTwoVectors(const CVector3f& a, const CVector3f& b)
{
    const f32 la = a.GetLengthSqrd(), lb = b.GetLengthSqrd();
    if (!(la > 0.0f && lb > 0.0f))
    {
        *this = CQuaternion();
        return *this;
    }
    const CVector3f c = a.Cross(b);
    *this = CQuaternion(c.x, c.y, c.z, Sqrtf(la) * Sqrtf(lb) + a.Dot(b));
    return Normalize();
}

CQuaternion& CQuaternion::FromAnglesXYZ(f32 a, f32 b, f32 c)
{
    f32 sa, ca, sb, cb, sc, cc;
    FastSinCosf(a * 0.5f, sa, ca);
    FastSinCosf(b * 0.5f, sb, cb);
    FastSinCosf(c * 0.5f, sc, cc);
    x = cc * cb * sa - sc * sb * ca;
    y = cc * sb * ca + sc * cb * sa;
    z = sc * cb * ca - cc * sb * sa;
    w = cc * cb * ca + sc * sb * sa;
    return *this;
}

CQuaternion& CQuaternion::FromAngleVectorZYX(const CVector3f& v)
{
    f32 sx, cx, sy, cy, sz, cz;
    FastSinCosf(v.x * 0.5f, sx, cx);
    FastSinCosf(v.y * 0.5f, sy, cy);
    FastSinCosf(v.z * 0.5f, sz, cz);
    x = cz * cy * sx + sz * sy * cx;
    y = cz * sy * cx - sz * cy * sx;
    z = sz * cy * cx + cz * sy * sx;
    w = cz * cy * cx - sz * sy * sx;
    return *this;
}

void CQuaternion::ToMatrix(CMatrix4f& out) const
{
    out = CMatrix4f(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * w * z, 2.0f * x * z - 2.0f * w * y, 0.0f, //
                    2.0f * x * y - 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * w * x, 0.0f, //
                    2.0f * x * z + 2.0f * w * y, 2.0f * y * z - 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y, 0.0f, //
                    0.0f, 0.0f, 0.0f, 1.0f);
}

void CQuaternion::ToAxisAngle(f32& angle, CVector3f& axis) const
{
    const f32 sq = x * x + y * y + z * z;
    if (!(sq > 0.0f))
    {
        angle = 0.0f;
        axis = CVector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    angle = 2.0f * Acosf(Clampf(w, -1.0f, 1.0f));
    axis = CVector3f(x, y, z) / Sqrtf(sq);
}

CQuaternion& CQuaternion::LerpShortest(f32 t, const CQuaternion& other)
{
    CQuaternion o = other;
    if (Dot(o) < 0.0f)
        o.Negate();
    const f32 u = 1.0f - t;
    x = x * u + o.x * t;
    y = y * u + o.y * t;
    z = z * u + o.z * t;
    w = w * u + o.w * t;
    return *this;
}

CQuaternion& CQuaternion::Slerp(f32 t, const CQuaternion& other, f32 maxAngle)
{
    CQuaternion o = other;
    f32 d = Dot(o);
    if (d < 0.0f)
    {
        o.Negate();
        d = Absf(d);
    }
    const f32 c = Clampf(d, -1.0f, 1.0f);
    f32 wa, wb;
    if (1.0 - f64(Absf(d)) > 1e-6)
    {
        const f32 theta = Acosf(c);
        const f32 phi = Minf(theta * t, maxAngle);
        const f32 sinTheta = FastSinf(theta);
        wa = FastSinf(theta - phi) / sinTheta;
        wb = FastSinf(phi) / sinTheta;
    }
    else
    {
        wa = 1.0f - t;
        wb = t;
    }
    x = x * wa + o.x * wb;
    y = y * wa + o.y * wb;
    z = z * wa + o.z * wb;
    w = w * wa + o.w * wb;
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// Matrix helpers built on quaternions

CMatrix4f& CMatrix4f::AlignAxis(i32 axis, const CVector3f& direction)
{
    CQuaternion arc;
    arc.FromTwoVectors(GetRow(axis), direction);
    CQuaternion current;
    current.FromMatrix(*this);
    CMatrix4f rotation;
    (arc * current).ToMatrix(rotation);
    for (i32 i = 0; i < 3; ++i)
        SetRow4(i, rotation.GetRow4(i));
    m[3][3] = 1.0f;
    return *this;
}

CMatrix4f& CMatrix4f::AlignAxisX(const CVector3f& direction)
{
    return AlignAxis(0, direction);
}

CMatrix4f& CMatrix4f::AlignAxisY(const CVector3f& direction)
{
    return AlignAxis(1, direction);
}

CMatrix4f& CMatrix4f::AlignAxisZ(const CVector3f& direction)
{
    return AlignAxis(2, direction);
}

void ClampHeading(CVector3f& direction, const CMatrix4f& transform, f32 maxAngle)
{
    const f32 horizontal = Sqrtf(direction.x * direction.x + direction.z * direction.z);
    f32 heading = Acosf(Clampf(-direction.z / horizontal, -1.0f, 1.0f));
    if (direction.x <= 0.0f)
        heading = -heading;
    if (-maxAngle <= heading && heading <= maxAngle)
        return;
    const f32 excess = heading > 0.0f ? heading - maxAngle : heading + maxAngle;
    CQuaternion q;
    q.FromAxisAngle(transform.GetUp(), excess);
    const CVector3f rotated = q.Rotate(direction);
    direction.x = rotated.x;
    direction.z = rotated.z;
}
