// CMatrix4f builders (rotations, frames, projections), Euler angle extraction, validity checks and the
// rigid inverse.
#include "engine/math/matrix.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "engine/math/matrix3.h"

CMatrix4f::CMatrix4f(f32 m00, f32 m01, f32 m02, f32 m03, f32 m10, f32 m11, f32 m12, f32 m13, f32 m20, f32 m21,
                     f32 m22, f32 m23, f32 m30, f32 m31, f32 m32, f32 m33)
{
    m[0][0] = m00, m[0][1] = m01, m[0][2] = m02, m[0][3] = m03;
    m[1][0] = m10, m[1][1] = m11, m[1][2] = m12, m[1][3] = m13;
    m[2][0] = m20, m[2][1] = m21, m[2][2] = m22, m[2][3] = m23;
    m[3][0] = m30, m[3][1] = m31, m[3][2] = m32, m[3][3] = m33;
}

CMatrix4f::CMatrix4f(const f32* float_array)
{
    SetIdentity();
    VD_ASSERT(float_array != 0);
    if (float_array)
        for (i32 i = 0; i < 16; ++i)
            m[i / 4][i % 4] = float_array[i];
}

const CMatrix4f& CMatrix4f::GetIdentity()
{
    static const CMatrix4f identity;
    return identity;
}

CMatrix4f& CMatrix4f::SetIdentity()
{
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
    return *this;
}

CMatrix3f CMatrix4f::Get3x3() const
{
    return CMatrix3f(GetRow(0), GetRow(1), GetRow(2));
}

// ---------------------------------------------------------------------------------------------------
// Element-wise operations and the other products

CMatrix4f CMatrix4f::operator+(const CMatrix4f& other) const
{
    CMatrix4f r = *this;
    return r += other;
}

CMatrix4f CMatrix4f::operator-(const CMatrix4f& other) const
{
    CMatrix4f r = *this;
    return r -= other;
}

CMatrix4f& CMatrix4f::operator+=(const CMatrix4f& other)
{
    for (i32 i = 0; i < 4; ++i)
        _mm_storeu_ps(m[i], _mm_add_ps(_mm_loadu_ps(m[i]), _mm_loadu_ps(other.m[i])));
    return *this;
}

CMatrix4f& CMatrix4f::operator-=(const CMatrix4f& other)
{
    for (i32 i = 0; i < 4; ++i)
        _mm_storeu_ps(m[i], _mm_sub_ps(_mm_loadu_ps(m[i]), _mm_loadu_ps(other.m[i])));
    return *this;
}

bool CMatrix4f::operator==(const CMatrix4f& other) const
{
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            if (!(m[r][c] == other.m[r][c]))
                return false;
    return true;
}

void CMatrix4f::MultiplyAffine(const CMatrix4f& other, CMatrix4f& out) const
{
    CMatrix4f r;
    for (i32 i = 0; i < 3; ++i)
    {
        for (i32 j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
        r.m[i][3] = 0.0f;
    }
    for (i32 j = 0; j < 3; ++j)
        r.m[3][j] = m[3][0] * other.m[0][j] + m[3][1] * other.m[1][j] + m[3][2] * other.m[2][j] + other.m[3][j];
    r.m[3][3] = 1.0f;
    out = r;
}

void CMatrix4f::MultiplyTransposed(const CMatrix4f& other, CMatrix4f& out) const
{
    CMatrix4f r;
    MatrixMultiply(*this, other, r);
    r.Transpose();
    out = r;
}

// ---------------------------------------------------------------------------------------------------
// Transposes and the rigid inverse

void CMatrix4f::Transpose3x3()
{
    std::swap(m[0][1], m[1][0]);
    std::swap(m[0][2], m[2][0]);
    std::swap(m[1][2], m[2][1]);
}

void CMatrix4f::Transpose()
{
    Transpose3x3();
    std::swap(m[0][3], m[3][0]);
    std::swap(m[1][3], m[3][1]);
    std::swap(m[2][3], m[3][2]);
}

CMatrix4f GetTransposed(const CMatrix4f& matrix)
{
    CMatrix4f r = matrix;
    r.Transpose();
    return r;
}

void GetInverseRigid(const CMatrix4f& in, CMatrix4f& out)
{
    VD_ASSERT(&in != &out);
    VD_ASSERT(in.m[0][3] == 0.0f);
    VD_ASSERT(in.m[1][3] == 0.0f);
    VD_ASSERT(in.m[2][3] == 0.0f);
    VD_ASSERT(in.m[3][3] == 1.0f);
    // Read everything first so that an aliased output (already reported) still gets the right result.
    const CVector3f x = in.GetRow(0), y = in.GetRow(1), z = in.GetRow(2), p = in.GetRow(3);
    out.m[0][0] = x.x, out.m[0][1] = y.x, out.m[0][2] = z.x, out.m[0][3] = 0.0f;
    out.m[1][0] = x.y, out.m[1][1] = y.y, out.m[1][2] = z.y, out.m[1][3] = 0.0f;
    out.m[2][0] = x.z, out.m[2][1] = y.z, out.m[2][2] = z.z, out.m[2][3] = 0.0f;
    out.m[3][0] = -p.Dot(x), out.m[3][1] = -p.Dot(y), out.m[3][2] = -p.Dot(z), out.m[3][3] = 1.0f;
}

// ---------------------------------------------------------------------------------------------------
// Rotation builders (fast sine and cosine)

CMatrix4f& CMatrix4f::MakeScale(f32 x, f32 y, f32 z)
{
    SetIdentity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return *this;
}

// The axis rotations share their element patterns with CMatrix3f.
CMatrix4f& CMatrix4f::MakeRotationX(f32 angle)
{
    return SetRotation3x3(CMatrix3f().MakeRotationX(angle));
}

CMatrix4f& CMatrix4f::MakeRotationY(f32 angle)
{
    return SetRotation3x3(CMatrix3f().MakeRotationY(angle));
}

CMatrix4f& CMatrix4f::MakeRotationZ(f32 angle)
{
    return SetRotation3x3(CMatrix3f().MakeRotationZ(angle));
}

CMatrix4f& CMatrix4f::SetRotation3x3(const CMatrix3f& rotation)
{
    SetIdentity();
    for (i32 i = 0; i < 3; ++i)
        SetRow(i, rotation.GetRow(i));
    return *this;
}

CMatrix4f& CMatrix4f::MakeRotationFromAngles(f32 yaw, f32 pitch, f32 roll)
{
    f32 sa, ca, sb, cb, sc, cc;
    FastSinCosf(yaw, sa, ca);
    FastSinCosf(pitch, sb, cb);
    FastSinCosf(roll, sc, cc);
    *this = CMatrix4f(sc * sb * sa + cc * ca, sc * cb, sc * sb * ca - cc * sa, 0.0f, //
                      cc * sb * sa - sc * ca, cc * cb, cc * sb * ca + sc * sa, 0.0f, //
                      cb * sa, -sb, cb * ca, 0.0f,                                   //
                      0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::MakeRotationXYZ(const CVector3f& angles)
{
    f32 sx, cx, sy, cy, sz, cz;
    FastSinCosf(angles.x, sx, cx);
    FastSinCosf(angles.y, sy, cy);
    FastSinCosf(angles.z, sz, cz);
    *this = CMatrix4f(cz * cy, sz * cy, -sy, 0.0f,                                     //
                      cz * sx * sy - sz * cx, sz * sx * sy + cz * cx, cy * sx, 0.0f, //
                      cz * cx * sy + sz * sx, sz * cx * sy - cz * sx, cy * cx, 0.0f, //
                      0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::RotateAroundAxis(const CVector3f& axis, f32 angle)
{
    f32 s, c;
    FastSinCosf(angle, s, c);
    const f32 l = 1.0f - c;
    const f32 x = axis.x, y = axis.y, z = axis.z;
    const CMatrix4f r(l * x * x + c, l * x * y - s * z, l * x * z + s * y, 0.0f, //
                      l * x * y + s * z, l * y * y + c, l * y * z - s * x, 0.0f, //
                      l * x * z - s * y, l * y * z + s * x, l * z * z + c, 0.0f, //
                      0.0f, 0.0f, 0.0f, 1.0f);
    MatrixMultiply(*this, r, *this);
    return *this;
}

CMatrix4f& CMatrix4f::MakeReflection(const CVector4f& plane)
{
    const f32 n[3] = {plane.x, plane.y, plane.z};
    for (i32 r = 0; r < 3; ++r)
    {
        for (i32 c = 0; c < 3; ++c)
            m[r][c] = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
        m[r][3] = 0.0f;
        m[3][r] = -2.0f * plane.w * n[r];
    }
    m[3][3] = 1.0f;
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// Frames

CMatrix4f& CMatrix4f::MakeFrame(const CVector3f& p, const CVector3f& d, const CVector3f& up, bool view)
{
    const CVector3f x = up.Cross(d).Normalize();
    const CVector3f y = d.Cross(x);
    if (!view)
    {
        *this = CMatrix4f(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, d.x, d.y, d.z, 0.0f, p.x, p.y, p.z, 1.0f);
        return *this;
    }
    *this = CMatrix4f(x.x, y.x, d.x, 0.0f, //
                      x.y, y.y, d.y, 0.0f, //
                      x.z, y.z, d.z, 0.0f, //
                      -x.Dot(p), -y.Dot(p), -d.Dot(p), 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::LookAt(const CVector3f& p, const CVector3f& target, const CVector3f& up)
{
    return MakeFrame(p, (p - target).Normalize(), up, false);
}

CMatrix4f& CMatrix4f::LookAtView(const CVector3f& p, const CVector3f& target, const CVector3f& up)
{
    return MakeFrame(p, (p - target).Normalize(), up, true);
}

CMatrix4f& CMatrix4f::MakeLookDirection(const CVector3f& p, const CVector3f& direction, const CVector3f& up)
{
    return MakeFrame(p, direction.GetNormalized(), up, false);
}

CMatrix4f& CMatrix4f::MakeCameraLookAt(const CVector3f& p, const CVector3f& direction, const CVector3f& up)
{
    return MakeFrame(p, -direction, up, false);
}

CMatrix4f& CMatrix4f::MakeViewLookDirection(const CVector3f& p, const CVector3f& direction, const CVector3f& up)
{
    return MakeFrame(p, -direction, up, true);
}

CMatrix4f& CMatrix4f::MakeViewLookAt(const CVector3f& eye, const CVector3f& target, const CVector3f& up)
{
    const CVector3f f = (eye - target).Normalize();
    const CVector3f r = up.Cross(f).Normalize();
    const CVector3f u = f.Cross(r);
    *this = CMatrix4f(r.x, u.x, f.x, 0.0f, //
                      r.y, u.y, f.y, 0.0f, //
                      r.z, u.z, f.z, 0.0f, //
                      -r.Dot(eye), -u.Dot(eye), -f.Dot(eye), 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::MakeLookAlong(const CVector3f& p, const CVector3f& v)
{
    CVector3f dir = v;
    CVector3f up(0.0f, 1.0f, 0.0f);
    if (dir.x == 0.0f && dir.z == 0.0f)
    {
        if (dir.y != 0.0f)
            up = CVector3f(0.0f, 0.0f, 1.0f);
        else
            dir = CVector3f(0.0f, 0.0f, 1.0f);
    }
    const CVector3f z = -dir.GetNormalized();
    const CVector3f x = up.Cross(z).Normalize();
    const CVector3f y = z.Cross(x);
    *this = CMatrix4f(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, p.x, p.y, p.z, 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::MakeFromXAxis(const CVector3f& p, const CVector3f& x, const CVector3f& reference)
{
    const CVector3f ax = x.GetNormalized();
    const CVector3f az = ax.Cross(reference).Normalize();
    const CVector3f ay = az.Cross(ax);
    *this = CMatrix4f(ax.x, ax.y, ax.z, 0.0f, ay.x, ay.y, ay.z, 0.0f, az.x, az.y, az.z, 0.0f, p.x, p.y, p.z, 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::MakeFromYAxis(const CVector3f& p, const CVector3f& y, const CVector3f& reference)
{
    const CVector3f ay = y.GetNormalized();
    const CVector3f ax = ay.Cross(reference).Normalize();
    const CVector3f az = ax.Cross(ay);
    *this = CMatrix4f(ax.x, ax.y, ax.z, 0.0f, ay.x, ay.y, ay.z, 0.0f, az.x, az.y, az.z, 0.0f, p.x, p.y, p.z, 1.0f);
    return *this;
}

CMatrix4f& CMatrix4f::SetYAxis(const CVector3f& v)
{
    const CVector3f x = v.Cross(GetRow(2)).Normalize();
    const CVector3f z = x.Cross(v).Normalize();
    SetRow4(0, CVector4f(x, 0.0f));
    SetRow4(1, CVector4f(v, 0.0f));
    SetRow4(2, CVector4f(z, 0.0f));
    return *this;
}

CMatrix4f& CMatrix4f::Orthonormalize()
{
    const CVector3f z = GetRow(2).Normalize();
    const CVector3f x0 = GetRow(0);
    const CVector3f x = (x0 - z * x0.Dot(z)).Normalize();
    SetRow(2, z);
    SetRow(0, x);
    SetRow(1, z.Cross(x));
    return *this;
}

// Yaw and roll alignment use the library sine and cosine in double precision for the correcting rotation.
CMatrix4f& CMatrix4f::AlignYawTo(const CMatrix4f& other)
{
    const CMatrix4f r = other * GetInverse();
    f32 y;
    if (Absf(r.m[2][1]) > 0.999999f)
        y = Atan2f(-r.m[0][2], r.m[0][0]);
    else
        y = Atan2f(r.m[2][0], r.m[2][2]);
    const f32 s = f32(std::sin(f64(y))), c = f32(std::cos(f64(y)));
    CMatrix4f rotation;
    rotation.m[0][0] = c;
    rotation.m[0][2] = -s;
    rotation.m[2][0] = s;
    rotation.m[2][2] = c;
    MatrixMultiply(rotation, *this, *this);
    return Orthonormalize();
}

CMatrix4f& CMatrix4f::AlignRollTo(const CMatrix4f& other)
{
    const CMatrix4f r = other * GetInverse();
    const f32 z = Absf(r.m[2][1]) > 0.999999f ? 0.0f : Atan2f(r.m[0][1], r.m[1][1]);
    const f32 s = f32(std::sin(f64(z))), c = f32(std::cos(f64(z)));
    CMatrix4f rotation;
    rotation.m[0][0] = c;
    rotation.m[0][1] = s;
    rotation.m[1][0] = -s;
    rotation.m[1][1] = c;
    MatrixMultiply(rotation, *this, *this);
    return Orthonormalize();
}

// ---------------------------------------------------------------------------------------------------
// Projections

namespace
{
CMatrix4f ZeroMatrix()
{
    return CMatrix4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
} // namespace

CMatrix4f& CMatrix4f::MakePerspective(f32 nearClip, f32 farClip)
{
    *this = ZeroMatrix();
    m[0][0] = 1.0f;
    m[1][1] = 1.0f;
    m[2][2] = farClip / (nearClip - farClip);
    m[2][3] = -1.0f;
    m[3][2] = nearClip * farClip / (nearClip - farClip);
    return *this;
}

CMatrix4f& CMatrix4f::MakePerspectiveFov(f32 fov, f32 aspect, f32 nearClip, f32 farClip)
{
    f32 s, c;
    FastSinCosf(fov * 0.5f, s, c);
    VD_ASSERT(c != 0.0f);
    const f32 k = c / s;
    *this = ZeroMatrix();
    m[1][1] = k;
    m[0][0] = k / aspect;
    m[2][2] = farClip / (nearClip - farClip);
    m[3][2] = nearClip * farClip / (nearClip - farClip);
    m[2][3] = -1.0f;
    return *this;
}

CMatrix4f& CMatrix4f::MakePerspectiveFovInverse(f32 fov, f32 aspect, f32 nearClip, f32 farClip)
{
    f32 s, c;
    FastSinCosf(fov * 0.5f, s, c);
    VD_ASSERT(c != 0.0f);
    const f32 t = s / c;
    *this = ZeroMatrix();
    m[1][1] = t;
    m[0][0] = t * aspect;
    m[2][3] = (nearClip - farClip) / (nearClip * farClip);
    m[3][2] = -1.0f;
    m[3][3] = 1.0f / nearClip;
    return *this;
}

CMatrix4f& CMatrix4f::MakePerspectiveOffCenter(f32 left, f32 right, f32 bottom, f32 top, f32 nearClip, f32 farClip)
{
    *this = ZeroMatrix();
    m[0][0] = 2.0f * nearClip / (right - left);
    m[2][0] = (left + right) / (right - left);
    m[1][1] = 2.0f * nearClip / (top - bottom);
    m[2][1] = (bottom + top) / (top - bottom);
    m[2][2] = farClip / (nearClip - farClip);
    m[3][2] = nearClip * farClip / (nearClip - farClip);
    m[2][3] = -1.0f;
    return *this;
}

// The orthographic depth maps view depth -near to 0 and -far to 1 like the perspective forms:
// z' = (z + near) / (near - far), so m[3][2] = near / (near - far).
CMatrix4f& CMatrix4f::MakeOrtho(f32 width, f32 height, f32 nearClip, f32 farClip)
{
    *this = ZeroMatrix();
    m[0][0] = 2.0f / width;
    m[1][1] = 2.0f / height;
    m[2][2] = -1.0f / (farClip - nearClip);
    m[3][2] = nearClip / (nearClip - farClip);
    m[3][3] = 1.0f;
    return *this;
}

CMatrix4f& CMatrix4f::MakeOrthoOffCenter(f32 left, f32 right, f32 bottom, f32 top, f32 nearClip, f32 farClip)
{
    *this = ZeroMatrix();
    m[0][0] = 2.0f / (right - left);
    m[1][1] = 2.0f / (top - bottom);
    m[2][2] = -1.0f / (farClip - nearClip);
    m[3][2] = nearClip / (nearClip - farClip);
    m[3][0] = (left + right) / (left - right);
    m[3][1] = (bottom + top) / (bottom - top);
    m[3][3] = 1.0f;
    return *this;
}

CMatrix4f& CMatrix4f::SetObliqueClipPlane(const CVector4f& plane)
{
    const f32 sx = plane.x >= 0.0f ? 1.0f : -1.0f;
    const f32 sy = plane.y >= 0.0f ? 1.0f : -1.0f;
    f32 q[4];
    for (i32 i = 0; i < 4; ++i)
        q[i] = sx * m[i][0] + sy * m[i][1] + m[i][2] + m[i][3];
    const f32 g = 1.0f / plane.Dot(CVector4f(q[0], q[1], q[2], q[3]));
    m[0][2] = plane.x * g;
    m[1][2] = plane.y * g;
    m[2][2] = plane.z * g;
    m[3][2] = plane.w * g;
    return *this;
}

CMatrix4f& CMatrix4f::ReverseDepth()
{
    for (i32 i = 0; i < 4; ++i)
        m[i][2] = m[i][3] - m[i][2];
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// Angles

void CMatrix4f::GetEulerAngles(f32& pitch, f32& yaw, f32& roll) const
{
    const f32 v = m[2][1];
    if (Absf(v) > 0.999999f)
    {
        yaw = Atan2f(-m[0][2], m[0][0]);
        pitch = -v * MATH_HALF_PI;
        roll = 0.0f;
        return;
    }
    yaw = Atan2f(m[2][0], m[2][2]);
    pitch = Asinf(Clampf(-v, -1.0f, 1.0f));
    roll = Atan2f(m[0][1], m[1][1]);
}

CVector3f CMatrix4f::GetEulerAnglesXYZ() const
{
    const f32 v = m[0][2];
    if (v > 0.999999f)
        return CVector3f(Atan2f(-m[1][0], -m[2][0]), -MATH_HALF_PI, 0.0f);
    if (v < -0.999999f)
        return CVector3f(Atan2f(m[1][0], m[2][0]), MATH_HALF_PI, 0.0f);
    return CVector3f(Atan2f(m[1][2], m[2][2]), Asinf(Clampf(-v, -1.0f, 1.0f)), Atan2f(m[0][1], m[0][0]));
}

// ---------------------------------------------------------------------------------------------------
// Checks

bool CMatrix4f::Verify() const
{
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            if (IsNanf(m[r][c]) || IsInff(m[r][c]))
                return false;
    return true;
}

bool CMatrix4f::IsOrthogonal() const
{
    const CVector3f r0 = GetRow(0), r1 = GetRow(1), r2 = GetRow(2);
    const f32 l0 = r0.GetLengthSqrd(), l1 = r1.GetLengthSqrd(), l2 = r2.GetLengthSqrd();
    if (l0 <= 1e-5f)
        return false;
    if (l1 <= 1e-5f || Absf(r0.Dot(r1)) / (Sqrtf(l0) * Sqrtf(l1)) > 0.01f)
        return false;
    if (l2 <= 1e-5f)
        return false;
    if (Absf(r2.Dot(r0)) / (Sqrtf(l2) * Sqrtf(l0)) > 0.01f || Absf(r2.Dot(r1)) / (Sqrtf(l2) * Sqrtf(l1)) > 0.01f)
        return false;
    return !(Absf(1.0f - m[3][3]) > 0.01f);
}

bool CMatrix4f::IsScaleOne() const
{
    for (i32 i = 0; i < 3; ++i)
        if (!(Absf(GetRow(i).GetLengthSqrd() - 1.0f) <= 0.01f))
            return false;
    return true;
}

bool CMatrix4f::IsRightHanded() const
{
    return GetRow(0).Cross(GetRow(1)).Dot(GetRow(2)) > 0.0f;
}

bool CMatrix4f::AreAxisLengthsInRange(f32 lo, f32 hi) const
{
    for (i32 i = 0; i < 3; ++i)
    {
        const f32 sq = GetRow(i).GetLengthSqrd();
        if (!(lo * lo <= sq && sq <= hi * hi))
            return false;
    }
    return true;
}

bool CMatrix4f::IsTranslationInRange(f32 lo, f32 hi) const
{
    for (i32 k = 0; k < 3; ++k)
        if (!(lo <= m[3][k] && m[3][k] <= hi))
            return false;
    return true;
}

u32 CMatrix4f::GetValidityFlags(bool checkScaleRange) const
{
    u32 flags = 0;
    if (!Verify())
        flags += E_MATRIX_NOT_FINITE;
    if (!IsRightHanded())
        flags += E_MATRIX_NOT_RIGHT_HANDED;
    if (!IsOrthogonal())
        flags += E_MATRIX_NOT_ORTHOGONAL;
    if (!IsTranslationInRange(-16384.0f, 16384.0f))
        flags += E_MATRIX_TRANSLATION_OUT_OF_RANGE;
    if (checkScaleRange)
    {
        if (!AreAxisLengthsInRange(0.001f, 16384.0f))
            flags += E_MATRIX_AXIS_LENGTH_OUT_OF_RANGE;
    }
    else if (!IsScaleOne())
    {
        flags += E_MATRIX_SCALE_NOT_ONE;
    }
    return flags;
}

std::ostream& operator<<(std::ostream& stream, const CMatrix4f& matrix)
{
    for (i32 r = 0; r < 4; ++r)
        stream << "\n(" << matrix.m[r][0] << ", " << matrix.m[r][1] << ", " << matrix.m[r][2] << ", " << matrix.m[r][3]
               << ")";
    return stream;
}
