// CMatrix3f: the 3x3 rotation companion of CMatrix4f (three rows of three, the same row-vector convention),
// used for rotation-only data such as the axes of an oriented box.
#pragma once

#include "engine/math/vector.h"

class CMatrix3f
{
public:
    f32 m[3][3];

    /// The identity.
    CMatrix3f() { SetIdentity(); }
    CMatrix3f(const CVector3f& row0, const CVector3f& row1, const CVector3f& row2)
    {
        SetRow(0, row0);
        SetRow(1, row1);
        SetRow(2, row2);
    }

    CMatrix3f& SetIdentity()
    {
        for (i32 r = 0; r < 3; ++r)
            for (i32 c = 0; c < 3; ++c)
                m[r][c] = r == c ? 1.0f : 0.0f;
        return *this;
    }
    CVector3f GetRow(i32 i) const { return CVector3f(m[i][0], m[i][1], m[i][2]); }
    void SetRow(i32 i, const CVector3f& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    /// Sets column c to (a, b, d) from the top.
    void SetColumn(i32 c, f32 a, f32 b, f32 d)
    {
        m[0][c] = a;
        m[1][c] = b;
        m[2][c] = d;
    }

    /// this * other.
    CMatrix3f operator*(const CMatrix3f& other) const
    {
        CMatrix3f r;
        for (i32 i = 0; i < 3; ++i)
            for (i32 j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
        return r;
    }
    bool operator==(const CMatrix3f& other) const
    {
        for (i32 i = 0; i < 3; ++i)
            for (i32 j = 0; j < 3; ++j)
                if (!(m[i][j] == other.m[i][j]))
                    return false;
        return true;
    }
    bool operator!=(const CMatrix3f& other) const { return !(*this == other); }

    f32 GetDeterminant() const
    {
        return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[0][1] * (m[1][0] * m[2][2] - m[2][0] * m[1][2]) +
               m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]);
    }
    /// Writes the adjugate (transposed cofactors, not divided by the determinant) into out; leaves out
    /// untouched when |determinant| < 0.0005.
    void GetAdjugate(CMatrix3f& out) const
    {
        const f32 det = GetDeterminant();
        if (det > -0.0005f && det < 0.0005f)
            return;
        CMatrix3f o;
        o.m[0][0] = m[1][1] * m[2][2] - m[2][1] * m[1][2];
        o.m[0][1] = -(m[0][1] * m[2][2] - m[2][1] * m[0][2]);
        o.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
        o.m[1][0] = -(m[1][0] * m[2][2] - m[2][0] * m[1][2]);
        o.m[1][1] = m[0][0] * m[2][2] - m[2][0] * m[0][2];
        o.m[1][2] = -(m[0][0] * m[1][2] - m[1][0] * m[0][2]);
        o.m[2][0] = m[1][0] * m[2][1] - m[2][0] * m[1][1];
        o.m[2][1] = -(m[0][0] * m[2][1] - m[2][0] * m[0][1]);
        o.m[2][2] = m[0][0] * m[1][1] - m[1][0] * m[0][1];
        out = o;
    }
    void Transpose()
    {
        Swap(m[0][1], m[1][0]);
        Swap(m[0][2], m[2][0]);
        Swap(m[1][2], m[2][1]);
    }
    void GetTransposed(CMatrix3f& out) const
    {
        CMatrix3f t = *this;
        t.Transpose();
        out = t;
    }
    /// out.i = row i . v.
    CVector3f TransformByRows(const CVector3f& v) const { return CVector3f(GetRow(0).Dot(v), GetRow(1).Dot(v), GetRow(2).Dot(v)); }
    /// v times the matrix (row-vector convention).
    CVector3f Transform(const CVector3f& v) const
    {
        return CVector3f(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                         v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
    }

    /// Rotations with the element patterns of the CMatrix4f builders (fast sine and cosine).
    CMatrix3f& MakeRotationX(f32 angle)
    {
        f32 s, c;
        FastSinCosf(angle, s, c);
        SetIdentity();
        m[1][1] = c;
        m[1][2] = s;
        m[2][1] = -s;
        m[2][2] = c;
        return *this;
    }
    CMatrix3f& MakeRotationY(f32 angle)
    {
        f32 s, c;
        FastSinCosf(angle, s, c);
        SetIdentity();
        m[0][0] = c;
        m[0][2] = -s;
        m[2][0] = s;
        m[2][2] = c;
        return *this;
    }
    CMatrix3f& MakeRotationZ(f32 angle)
    {
        f32 s, c;
        FastSinCosf(angle, s, c);
        SetIdentity();
        m[0][0] = c;
        m[0][1] = s;
        m[1][0] = -s;
        m[1][1] = c;
        return *this;
    }

private:
    static void Swap(f32& a, f32& b)
    {
        const f32 t = a;
        a = b;
        b = t;
    }
};
