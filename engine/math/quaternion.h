// CQuaternion: the engine's rotation type (x, y, z vector part first, w last). A unit quaternion q turns v
// as q v q*, which matches the row-vector matrices: v * ToMatrix(q) = q v q*, and the matrix of a * b is
// the matrix of b times the matrix of a.
#pragma once

#include "engine/math/matrix.h"

class CQuaternion
{
public:
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 1.0f;

    /// The identity (0, 0, 0, 1).
    CQuaternion() = default;
    CQuaternion(f32 x_, f32 y_, f32 z_, f32 w_) : x(x_), y(y_), z(z_), w(w_) {}

    /// The Hamilton product this * other.
    CQuaternion operator*(const CQuaternion& o) const
    {
        return CQuaternion(w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                           w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z);
    }
    CQuaternion& operator*=(const CQuaternion& o) { return *this = *this * o; }
    /// Exact comparison of the four components.
    bool operator==(const CQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const CQuaternion& o) const { return !(*this == o); }

    void SetX(f32 v) { x = v; }
    void SetY(f32 v) { y = v; }
    void SetZ(f32 v) { z = v; }
    void SetW(f32 v) { w = v; }

    /// q v q* for a unit quaternion.
    CVector3f Rotate(const CVector3f& v) const;
    f32 Dot(const CQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    f32 GetLengthSqrd() const { return x * x + y * y + z * z + w * w; }
    f32 GetLength() const { return Sqrtf(GetLengthSqrd()); }
    /// Normalises when the squared length is positive; a zero quaternion stays zero (no assert).
    CQuaternion& Normalize()
    {
        const f32 sq = GetLengthSqrd();
        if (sq > 0.0f)
            Scale(1.0f / Sqrtf(sq));
        return *this;
    }
    /// this <- this + other, then Normalize.
    CQuaternion& AddNormalized(const CQuaternion& o)
    {
        x += o.x, y += o.y, z += o.z, w += o.w;
        return Normalize();
    }
    /// this <- this - other, then Normalize.
    CQuaternion& SubtractNormalized(const CQuaternion& o)
    {
        x -= o.x, y -= o.y, z -= o.z, w -= o.w;
        return Normalize();
    }
    CQuaternion& Scale(f32 s)
    {
        x *= s, y *= s, z *= s, w *= s;
        return *this;
    }
    CQuaternion& Negate()
    {
        x = -x, y = -y, z = -z, w = -w;
        return *this;
    }
    /// In place: the conjugate divided by the squared norm (a zero quaternion gives infinities).
    CQuaternion& Invert();
    /// True unless a component is NaN (infinite components pass).
    bool Verify() const { return !IsNanf(x) && !IsNanf(y) && !IsNanf(z) && !IsNanf(w); }
    /// True when the squared length is within 0.01 of 1.
    bool IsNormalized() const { return Absf(GetLengthSqrd() - 1.0f) < 0.01f; }
    /// The angle between two orientations: 2 acos(|this . other|), so q and -q are 0 apart.
    f32 GetAngleTo(const CQuaternion& o) const;

    /// The rotation by angle (radians) about the axis; the axis is not normalised.
    CQuaternion& FromAxisAngle(const CVector3f& axis, f32 angle);
    /// From the 3x3 part of a rotation matrix (copysign method, not renormalised).
    CQuaternion& FromMatrix(const CMatrix4f& matrix);
    /// From three axis rows X, Y and Z.
    CQuaternion& FromAxes(const CVector3f& x, const CVector3f& y, const CVector3f& z);
    /// From a forward (Z, used as given) and an up vector; asserts when they are parallel.
    CQuaternion& FromLookRotation(const CVector3f& forward, const CVector3f& up);
    /// The shortest arc from a to b; the identity when either is zero, the zero quaternion when they are
    /// exactly opposite.
    CQuaternion& FromTwoVectors(const CVector3f& a, const CVector3f& b);
    /// qz(c) * qy(b) * qx(a): the matrix equals CMatrix4f::MakeRotationXYZ(a, b, c).
    CQuaternion& FromAnglesXYZ(f32 a, f32 b, f32 c);
    /// qx(v.x) * qy(v.y) * qz(v.z): the matrix is RotZ * RotY * RotX.
    CQuaternion& FromAngleVectorZYX(const CVector3f& v);

    /// Writes the rotation matrix (not normalised first), row 3 = (0, 0, 0, 1).
    void ToMatrix(CMatrix4f& out) const;
    /// Angle in radians and unit axis; angle 0 and a zero axis when the vector part is zero.
    void ToAxisAngle(f32& angle, CVector3f& axis) const;

    /// this <- this (1 - t) + other t, the other negated when the 4D dot product is negative; not
    /// normalised.
    CQuaternion& LerpShortest(f32 t, const CQuaternion& other);
    /// Spherical interpolation toward other along the shorter arc, the half angle turned limited to
    /// maxAngle; linear weights for nearly equal orientations; not normalised.
    CQuaternion& Slerp(f32 t, const CQuaternion& other, f32 maxAngle);

private:
    /// The copysign conversion of a 3x3 rotation given as rows.
    CQuaternion& FromRows(const CVector3f& r0, const CVector3f& r1, const CVector3f& r2);
};

/// Dot product of two quaternions.
inline f32 Dot(const CQuaternion& a, const CQuaternion& b)
{
    return a.Dot(b);
}

/// Turns a direction about the transform's Y axis so that its heading (angle about the vertical measured
/// from -Z on the XZ plane) lies within [-maxAngle, maxAngle]; only x and z are changed.
void ClampHeading(CVector3f& direction, const CMatrix4f& transform, f32 maxAngle);
