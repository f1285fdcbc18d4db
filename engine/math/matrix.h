// CMatrix4f: the engine's 4x4 transform in the row-vector convention (rows 0-2 are the X, Y and Z axes,
// row 3 the position; p' = (p, 1) * M, so A * B applies A first). Holds the SIMD product and the cofactor
// inverse inline, as they are among the most called functions of the program.
#pragma once

#include <emmintrin.h>

#include <iosfwd>

#include "engine/math/vector.h"

class CMatrix3f;

/// Bits of CMatrix4f::GetValidityFlags.
enum EMatrixValidity : u32
{
    E_MATRIX_TRANSLATION_OUT_OF_RANGE = 2,
    E_MATRIX_NOT_RIGHT_HANDED = 4,
    E_MATRIX_NOT_ORTHOGONAL = 8,
    E_MATRIX_AXIS_LENGTH_OUT_OF_RANGE = 16,
    E_MATRIX_NOT_FINITE = 32,
    E_MATRIX_SCALE_NOT_ONE = 64,
};

class CMatrix4f
{
public:
    f32 m[4][4];

    /// The identity.
    CMatrix4f() { SetIdentity(); }
    /// Sixteen elements in row order.
    CMatrix4f(f32 m00, f32 m01, f32 m02, f32 m03, f32 m10, f32 m11, f32 m12, f32 m13, f32 m20, f32 m21, f32 m22,
              f32 m23, f32 m30, f32 m31, f32 m32, f32 m33);
    /// Sixteen elements in row order from an array; asserts a non-null array (the identity is kept then).
    explicit CMatrix4f(const f32* float_array);

    /// A shared identity matrix.
    static const CMatrix4f& GetIdentity();
    CMatrix4f& SetIdentity();

    // Rows -------------------------------------------------------------------------------------------
    CVector3f GetRow(i32 i) const { return CVector3f(m[i][0], m[i][1], m[i][2]); }
    CVector4f GetRow4(i32 i) const { return CVector4f(m[i][0], m[i][1], m[i][2], m[i][3]); }
    /// Sets x, y and z of row i; the fourth element stays.
    void SetRow(i32 i, const CVector3f& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    void SetRow4(i32 i, const CVector4f& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
        m[i][3] = v.w;
    }
    /// Row 3: the position of a transform.
    CVector3f GetTranslation() const { return GetRow(3); }
    void SetTranslation(const CVector3f& p) { SetRow(3, p); }
    /// Row 2: the "at" axis.
    CVector3f GetAt() const { return GetRow(2); }
    /// Row 1: the up axis.
    CVector3f GetUp() const { return GetRow(1); }
    /// The lengths of rows 0, 1 and 2.
    CVector3f GetScale() const { return CVector3f(GetRow(0).GetLength(), GetRow(1).GetLength(), GetRow(2).GetLength()); }

    // Products and element-wise operations -----------------------------------------------------------
    /// this * other.
    CMatrix4f operator*(const CMatrix4f& other) const;
    /// this <- this * other.
    CMatrix4f& operator*=(const CMatrix4f& other);
    CMatrix4f operator+(const CMatrix4f& other) const;
    CMatrix4f operator-(const CMatrix4f& other) const;
    CMatrix4f& operator+=(const CMatrix4f& other);
    CMatrix4f& operator-=(const CMatrix4f& other);
    /// Exact comparison of all 16 elements (a NaN element counts as different).
    bool operator==(const CMatrix4f& other) const;
    bool operator!=(const CMatrix4f& other) const { return !(*this == other); }

    /// out = this * other assuming column 3 of both is (0, 0, 0, 1); out may be this or other.
    void MultiplyAffine(const CMatrix4f& other, CMatrix4f& out) const;
    /// out = (this * other) transposed.
    void MultiplyTransposed(const CMatrix4f& other, CMatrix4f& out) const;

    /// A point times the matrix with translation (column 3 ignored).
    CVector3f TransformPoint(const CVector3f& p) const
    {
        return CVector3f(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                         p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                         p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
    }
    /// A direction times the 3x3 part (no translation).
    CVector3f TransformVector(const CVector3f& v) const
    {
        return CVector3f(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                         v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
    }
    /// For a rigid transform: the point expressed in the transform's frame, (d.row0, d.row1, d.row2) with
    /// d = p - row 3.
    CVector3f InverseTransformPoint(const CVector3f& p) const
    {
        const CVector3f d = p - GetTranslation();
        return CVector3f(d.Dot(GetRow(0)), d.Dot(GetRow(1)), d.Dot(GetRow(2)));
    }
    /// out[i] = row i . v: the matrix applied as a column-vector transform (moves planes by an inverse).
    CVector4f TransformByRows(const CVector4f& v) const
    {
        return CVector4f(GetRow4(0).Dot(v), GetRow4(1).Dot(v), GetRow4(2).Dot(v), GetRow4(3).Dot(v));
    }

    // Inverses and transposes ------------------------------------------------------------------------
    /// General 4x4 inverse in place: the adjugate (from 2x2 minors) times the reciprocal of the determinant,
    /// formed once. A matrix whose determinant is exactly 0 (or NaN) silently becomes the identity.
    void Invert() { InvertInto(*this, *this); }
    /// An inverted copy (Invert rules).
    CMatrix4f GetInverse() const
    {
        CMatrix4f r(E_NO_INIT);
        InvertInto(*this, r);
        return r;
    }
    /// Swaps the off-diagonal elements of the 3x3 part; row 3 and column 3 untouched.
    void Transpose3x3();
    /// Transposes all 16 elements in place.
    void Transpose();

    // Builders (each overwrites the whole matrix unless stated; each returns the matrix) ---------------
    CMatrix4f& MakeScale(f32 x, f32 y, f32 z);
    CMatrix4f& MakeScale(const CVector3f& s) { return MakeScale(s.x, s.y, s.z); }
    CMatrix4f& MakeRotationX(f32 angle);
    CMatrix4f& MakeRotationY(f32 angle);
    CMatrix4f& MakeRotationZ(f32 angle);
    /// RotZ(roll) * RotX(pitch) * RotY(yaw): a row vector is rolled, then pitched, then yawed.
    CMatrix4f& MakeRotationFromAngles(f32 yaw, f32 pitch, f32 roll);
    /// RotX(a.x) * RotY(a.y) * RotZ(a.z).
    CMatrix4f& MakeRotationXYZ(const CVector3f& angles);
    /// this <- this * R for a rotation by an angle about an axis (not normalised here; pass a unit axis).
    /// Turns in the opposite sense to MakeRotationX for the axis (1, 0, 0).
    CMatrix4f& RotateAroundAxis(const CVector3f& axis, f32 angle);
    /// Reflection in the plane (nx, ny, nz, d).
    CMatrix4f& MakeReflection(const CVector4f& plane);

    /// A frame at p whose -Z points toward the target (Z = normalise(p - target)); asserts p != target.
    CMatrix4f& LookAt(const CVector3f& p, const CVector3f& target, const CVector3f& up);
    /// The view matrix of the LookAt frame (its inverse).
    CMatrix4f& LookAtView(const CVector3f& p, const CVector3f& target, const CVector3f& up);
    /// A frame at p whose Z axis is the normalised direction.
    CMatrix4f& MakeLookDirection(const CVector3f& p, const CVector3f& direction, const CVector3f& up);
    /// A camera frame at p looking along a unit direction (Z = -direction, not normalised).
    CMatrix4f& MakeCameraLookAt(const CVector3f& p, const CVector3f& direction, const CVector3f& up);
    /// The view matrix of MakeCameraLookAt (its inverse).
    CMatrix4f& MakeViewLookDirection(const CVector3f& p, const CVector3f& direction, const CVector3f& up);
    /// The view matrix of a camera at the eye looking at the target.
    CMatrix4f& MakeViewLookAt(const CVector3f& eye, const CVector3f& target, const CVector3f& up);
    /// A frame at p whose -Z points along v, with up (0, 1, 0), or (0, 0, 1) for a vertical v; a zero v
    /// counts as (0, 0, 1).
    CMatrix4f& MakeLookAlong(const CVector3f& p, const CVector3f& v);
    /// A frame at p with X = normalise(x), Z = normalise(X x reference), Y = Z x X.
    CMatrix4f& MakeFromXAxis(const CVector3f& p, const CVector3f& x, const CVector3f& reference);
    /// A frame at p with Y = normalise(y), X = normalise(Y x reference), Z = X x Y.
    CMatrix4f& MakeFromYAxis(const CVector3f& p, const CVector3f& y, const CVector3f& reference);
    /// Row 1 becomes v (not normalised); rows 0 and 2 are rebuilt around it; row 3 untouched.
    CMatrix4f& SetYAxis(const CVector3f& v);
    /// Turns axis X (Y, Z) onto the direction by the shortest arc, the other axes turning with it;
    /// row 3 stays and m[3][3] becomes 1.
    CMatrix4f& AlignAxisX(const CVector3f& direction);
    CMatrix4f& AlignAxisY(const CVector3f& direction);
    CMatrix4f& AlignAxisZ(const CVector3f& direction);
    /// Takes over the yaw (roll) of another matrix, then orthonormalises.
    CMatrix4f& AlignYawTo(const CMatrix4f& other);
    CMatrix4f& AlignRollTo(const CMatrix4f& other);
    /// Re-orthonormalises the axes starting from Z: Z normalised, X made orthogonal to it, Y = Z x X.
    CMatrix4f& Orthonormalize();

    // Projections (right-handed view space, depth 0 at the near plane and 1 at the far plane) ---------
    CMatrix4f& MakePerspective(f32 nearClip, f32 farClip);
    /// Vertical field of view, aspect (width / height), near and far.
    CMatrix4f& MakePerspectiveFov(f32 fov, f32 aspect, f32 nearClip, f32 farClip);
    /// The inverse of MakePerspectiveFov.
    CMatrix4f& MakePerspectiveFovInverse(f32 fov, f32 aspect, f32 nearClip, f32 farClip);
    CMatrix4f& MakePerspectiveOffCenter(f32 left, f32 right, f32 bottom, f32 top, f32 nearClip, f32 farClip);
    CMatrix4f& MakeOrtho(f32 width, f32 height, f32 nearClip, f32 farClip);
    CMatrix4f& MakeOrthoOffCenter(f32 left, f32 right, f32 bottom, f32 top, f32 nearClip, f32 farClip);
    /// Replaces column 2 of a projection so that the given plane becomes the near clip plane.
    CMatrix4f& SetObliqueClipPlane(const CVector4f& plane);
    /// A projection's depth d becomes 1 - d (m[i][2] <- m[i][3] - m[i][2]).
    CMatrix4f& ReverseDepth();

    // Angles and checks ------------------------------------------------------------------------------
    /// The inverse of MakeRotationFromAngles: pitch, yaw and roll in radians.
    void GetEulerAngles(f32& pitch, f32& yaw, f32& roll) const;
    /// The inverse of MakeRotationXYZ: the X, Y and Z angles.
    CVector3f GetEulerAnglesXYZ() const;
    /// True when none of the 16 elements is NaN or infinite.
    bool Verify() const;
    /// True when the axes are non-degenerate and pairwise orthogonal within 0.01 and m[3][3] is 1 within
    /// 0.01; scale does not matter.
    bool IsOrthogonal() const;
    /// True when each axis row has a squared length within 0.01 of 1.
    bool IsScaleOne() const;
    bool IsOrthonormal() const { return IsOrthogonal() && IsScaleOne(); }
    /// (row 0 x row 1) . row 2 > 0.
    bool IsRightHanded() const;
    /// lo^2 <= |row i|^2 <= hi^2 for the three axis rows.
    bool AreAxisLengthsInRange(f32 lo, f32 hi) const;
    /// lo <= m[3][k] <= hi for k = 0, 1, 2.
    bool IsTranslationInRange(f32 lo, f32 hi) const;
    /// EMatrixValidity bits; 0 for a valid transform. checkScaleRange tests the axis lengths against
    /// [0.001, 16384] instead of requiring unit axes.
    u32 GetValidityFlags(bool checkScaleRange) const;

    /// The 3x3 part.
    CMatrix3f Get3x3() const;

private:
    enum ENoInit
    {
        E_NO_INIT
    };
    /// Leaves the elements unset, for results that are written whole.
    explicit CMatrix4f(ENoInit) {}
    /// The identity with the given 3x3 part.
    CMatrix4f& SetRotation3x3(const CMatrix3f& rotation);
    /// The inverse of in written to out (which may be in): everything is read before anything is written.
    static void InvertInto(const CMatrix4f& in, CMatrix4f& out);
    /// The frame (or with view set, its inverse) at p with Z = d, X = normalise(up x d), Y = d x X.
    CMatrix4f& MakeFrame(const CVector3f& p, const CVector3f& d, const CVector3f& up, bool view);
    /// Turns one axis row onto a direction (shared by the AlignAxis forms).
    CMatrix4f& AlignAxis(i32 axis, const CVector3f& direction);
};

/// out = a * b with 4-wide rows; all of b and each row of a are read before that row of out is written,
/// so out may be a or b.
inline void MatrixMultiply(const CMatrix4f& a, const CMatrix4f& b, CMatrix4f& out)
{
    const __m128 b0 = _mm_loadu_ps(b.m[0]);
    const __m128 b1 = _mm_loadu_ps(b.m[1]);
    const __m128 b2 = _mm_loadu_ps(b.m[2]);
    const __m128 b3 = _mm_loadu_ps(b.m[3]);
    for (i32 i = 0; i < 4; ++i)
    {
        const __m128 r = _mm_loadu_ps(a.m[i]);
        const __m128 p01 = _mm_add_ps(_mm_mul_ps(Vec4Splat<0>(r), b0), _mm_mul_ps(Vec4Splat<1>(r), b1));
        const __m128 p23 = _mm_add_ps(_mm_mul_ps(Vec4Splat<2>(r), b2), _mm_mul_ps(Vec4Splat<3>(r), b3));
        _mm_storeu_ps(out.m[i], _mm_add_ps(p01, p23));
    }
}

inline CMatrix4f CMatrix4f::operator*(const CMatrix4f& other) const
{
    CMatrix4f r;
    MatrixMultiply(*this, other, r);
    return r;
}

inline CMatrix4f& CMatrix4f::operator*=(const CMatrix4f& other)
{
    MatrixMultiply(*this, other, *this);
    return *this;
}

namespace NMatrixDetail
{
// 2x2 blocks of a 4x4 matrix are held in one register as (m00, m01, m10, m11).

/// x * y.
inline __m128 Mat2Mul(__m128 x, __m128 y)
{
    return _mm_add_ps(_mm_mul_ps(x, Vec4Swizzle<0, 3, 0, 3>(y)),
                      _mm_mul_ps(Vec4Swizzle<1, 0, 3, 2>(x), Vec4Swizzle<2, 1, 2, 1>(y)));
}
/// adj(x) * y.
inline __m128 Mat2AdjMul(__m128 x, __m128 y)
{
    return _mm_sub_ps(_mm_mul_ps(Vec4Swizzle<3, 3, 0, 0>(x), y),
                      _mm_mul_ps(Vec4Swizzle<1, 1, 2, 2>(x), Vec4Swizzle<2, 3, 0, 1>(y)));
}
/// x * adj(y).
inline __m128 Mat2MulAdj(__m128 x, __m128 y)
{
    return _mm_sub_ps(_mm_mul_ps(x, Vec4Swizzle<3, 0, 3, 0>(y)),
                      _mm_mul_ps(Vec4Swizzle<1, 0, 3, 2>(x), Vec4Swizzle<2, 1, 2, 1>(y)));
}
} // namespace NMatrixDetail

// The adjugate is built from the 2x2 minors of the row pairs (0, 1) and (2, 3), block by block: with
// M = [A B; C D], the blocks of adj(M) are the adjugates of X = |D| A - B adj(D) C, Y = |B| C - D adj(adj(A) B),
// Z = |C| B - A adj(adj(D) C) and W = |A| D - C adj(A) B, and |M| = |A||D| + |B||C| - tr(adj(A) B adj(D) C).
inline void CMatrix4f::InvertInto(const CMatrix4f& in, CMatrix4f& out)
{
    using namespace NMatrixDetail;
    const __m128 r0 = _mm_loadu_ps(in.m[0]);
    const __m128 r1 = _mm_loadu_ps(in.m[1]);
    const __m128 r2 = _mm_loadu_ps(in.m[2]);
    const __m128 r3 = _mm_loadu_ps(in.m[3]);
    const __m128 a = _mm_movelh_ps(r0, r1);
    const __m128 b = _mm_movehl_ps(r1, r0);
    const __m128 c = _mm_movelh_ps(r2, r3);
    const __m128 d = _mm_movehl_ps(r3, r2);

    // (|A|, |B|, |C|, |D|)
    const __m128 minors =
        _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 1, 3, 1))),
                   _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 1, 3, 1)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 0, 2, 0))));
    const __m128 detA = Vec4Splat<0>(minors);
    const __m128 detB = Vec4Splat<1>(minors);
    const __m128 detC = Vec4Splat<2>(minors);
    const __m128 detD = Vec4Splat<3>(minors);

    const __m128 dc = Mat2AdjMul(d, c);
    const __m128 ab = Mat2AdjMul(a, b);
    const __m128 x = _mm_sub_ps(_mm_mul_ps(detD, a), Mat2Mul(b, dc));
    const __m128 w = _mm_sub_ps(_mm_mul_ps(detA, d), Mat2Mul(c, ab));
    const __m128 y = _mm_sub_ps(_mm_mul_ps(detB, c), Mat2MulAdj(d, ab));
    const __m128 z = _mm_sub_ps(_mm_mul_ps(detC, b), Mat2MulAdj(a, dc));

    __m128 trace = _mm_mul_ps(ab, Vec4Swizzle<0, 2, 1, 3>(dc));
    trace = _mm_add_ps(trace, _mm_movehl_ps(trace, trace));
    trace = _mm_add_ss(trace, Vec4Swizzle<1, 1, 1, 1>(trace));
    const __m128 det = _mm_sub_ss(_mm_add_ss(_mm_mul_ss(detA, detD), _mm_mul_ss(detB, detC)), trace);
    const f32 determinant = _mm_cvtss_f32(det);
    if (!(Absf(determinant) > 0.0f)) // exactly 0, or NaN
    {
        out.SetIdentity();
        return;
    }
    // One division: the reciprocal of the determinant with the adjugate signs (+ - - +) folded in.
    const __m128 r = _mm_div_ps(_mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f), Vec4Splat<0>(det));
    const __m128 xs = _mm_mul_ps(x, r), ys = _mm_mul_ps(y, r), zs = _mm_mul_ps(z, r), ws = _mm_mul_ps(w, r);
    _mm_storeu_ps(out.m[0], _mm_shuffle_ps(xs, ys, _MM_SHUFFLE(1, 3, 1, 3)));
    _mm_storeu_ps(out.m[1], _mm_shuffle_ps(xs, ys, _MM_SHUFFLE(0, 2, 0, 2)));
    _mm_storeu_ps(out.m[2], _mm_shuffle_ps(zs, ws, _MM_SHUFFLE(1, 3, 1, 3)));
    _mm_storeu_ps(out.m[3], _mm_shuffle_ps(zs, ws, _MM_SHUFFLE(0, 2, 0, 2)));
}

/// The inverse of a rigid transform into a different matrix: 3x3 part transposed, row 3 = -(p.row0, p.row1,
/// p.row2). Asserts a separate output and column 3 = (0, 0, 0, 1), and computes anyway.
void GetInverseRigid(const CMatrix4f& in, CMatrix4f& out);
/// A transposed copy.
CMatrix4f GetTransposed(const CMatrix4f& matrix);
/// Writes the four rows, each as a newline, "(", the elements joined by ", " and ")".
std::ostream& operator<<(std::ostream& stream, const CMatrix4f& matrix);
