// CMatrix4f and CMatrix3f: the SIMD product and cofactor inverse against plain references, rotation and
// frame builders, projections and their depth range, Euler angles and the validity checks.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "engine/math/lcgrandom.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix3.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr f32 kSinTolerance = 0.0011f;

CMatrix4f RandomMatrix(CLcgRandom& random)
{
    CMatrix4f m;
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            m.m[r][c] = NextSigned(random) * 4.0f;
    return m;
}

CMatrix4f ReferenceProduct(const CMatrix4f& a, const CMatrix4f& b)
{
    CMatrix4f r;
    for (i32 i = 0; i < 4; ++i)
        for (i32 j = 0; j < 4; ++j)
        {
            f64 s = 0.0;
            for (i32 k = 0; k < 4; ++k)
                s += f64(a.m[i][k]) * f64(b.m[k][j]);
            r.m[i][j] = f32(s);
        }
    return r;
}

// Gauss-Jordan in double precision; false for a (nearly) singular matrix.
bool ReferenceInverse(const CMatrix4f& in, f64 out[4][4])
{
    f64 a[4][8];
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? f64(in.m[r][c]) : (c - 4 == r ? 1.0 : 0.0);
    for (i32 col = 0; col < 4; ++col)
    {
        i32 pivot = col;
        for (i32 r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-9)
            return false;
        for (i32 c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        const f64 p = a[col][col];
        for (i32 c = 0; c < 8; ++c)
            a[col][c] /= p;
        for (i32 r = 0; r < 4; ++r)
            if (r != col)
            {
                const f64 f = a[r][col];
                for (i32 c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            out[r][c] = a[r][c + 4];
    return true;
}

void ExpectMatrixNear(const CMatrix4f& a, const CMatrix4f& b, f32 tolerance)
{
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
}

// ---------------------------------------------------------------------------------------------------
// Products

TEST(MatrixProduct, MatchesThePlainProductAndAllowsAliasing)
{
    CLcgRandom random{1};
    for (i32 n = 0; n < 50; ++n)
    {
        const CMatrix4f a = RandomMatrix(random), b = RandomMatrix(random);
        CMatrix4f out;
        MatrixMultiply(a, b, out);
        ExpectMatrixNear(out, ReferenceProduct(a, b), 1e-4f);

        CMatrix4f left = a;
        MatrixMultiply(left, b, left);
        EXPECT_EQ(left, out);
        CMatrix4f right = b;
        MatrixMultiply(a, right, right);
        EXPECT_EQ(right, out);
        CMatrix4f both = a;
        MatrixMultiply(both, both, both);
        EXPECT_EQ(both, a * a);

        CMatrix4f product = a;
        product *= b;
        EXPECT_EQ(product, a * b);
    }
}

TEST(MatrixProduct, RowVectorConventionAppliesTheLeftFactorFirst)
{
    CMatrix4f scale, move;
    scale.MakeScale(2.0f, 2.0f, 2.0f);
    move.SetTranslation(CVector3f(1.0f, 0.0f, 0.0f));
    // Scale then move: (1, 0, 0) -> (2, 0, 0) -> (3, 0, 0).
    EXPECT_EQ((scale * move).TransformPoint(CVector3f(1, 0, 0)), CVector3f(3, 0, 0));
    EXPECT_EQ((move * scale).TransformPoint(CVector3f(1, 0, 0)), CVector3f(4, 0, 0));
    EXPECT_EQ((scale * move).TransformVector(CVector3f(1, 0, 0)), CVector3f(2, 0, 0));
}

TEST(MatrixProduct, AffineAndTransposedForms)
{
    CMatrix4f a, b;
    a.MakeRotationFromAngles(0.4f, -0.2f, 1.0f).SetTranslation(CVector3f(1, 2, 3));
    b.MakeRotationXYZ(CVector3f(0.1f, 0.7f, -0.3f)).SetTranslation(CVector3f(-4, 5, 6));
    CMatrix4f affine;
    a.MultiplyAffine(b, affine);
    ExpectMatrixNear(affine, a * b, 1e-5f);
    CMatrix4f transposed;
    a.MultiplyTransposed(b, transposed);
    EXPECT_EQ(transposed, GetTransposed(a * b));
    ExpectMatrixNear(a + b - b, a, 1e-6f);
    EXPECT_EQ(a - a, CMatrix4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------------
// Inverses

TEST(MatrixInverse, ScaleInvertsExactly)
{
    CMatrix4f m, expected;
    m.MakeScale(2.0f, 4.0f, 8.0f);
    m.Invert();
    expected.MakeScale(0.5f, 0.25f, 0.125f);
    EXPECT_EQ(m, expected);
}

TEST(MatrixInverse, SingularMatricesSilentlyBecomeTheIdentity)
{
    struct SCase
    {
        CMatrix4f m_Matrix;
        const char* m_pWhy;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const SCase cases[] = {
        {CMatrix4f(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3), "zero row"},
        {CMatrix4f(1, 0, 3, 4, 5, 0, 7, 8, 9, 0, 2, 3, 4, 0, 6, 5), "zero column"},
        {CMatrix4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "all zero"},
        {CMatrix4f(1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1), "two equal rows"},
        {CMatrix4f(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), "NaN element"},
    };
    CAssertRecorder recorder; // no report of any kind
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CMatrix4f m = c.m_Matrix;
        m.Invert();
        EXPECT_EQ(m, CMatrix4f::GetIdentity());
    }
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(MatrixInverse, MatchesADoublePrecisionReference)
{
    CLcgRandom random{2};
    i32 tested = 0;
    for (i32 n = 0; n < 200; ++n)
    {
        const CMatrix4f m = RandomMatrix(random);
        f64 reference[4][4];
        if (!ReferenceInverse(m, reference))
            continue;
        // Keep to reasonably conditioned matrices so that float rounding stays small.
        f64 largest = 0.0;
        for (i32 r = 0; r < 4; ++r)
            for (i32 c = 0; c < 4; ++c)
                largest = std::max(largest, std::fabs(reference[r][c]));
        if (largest > 20.0)
            continue;
        ++tested;
        const CMatrix4f inverse = m.GetInverse();
        for (i32 r = 0; r < 4; ++r)
            for (i32 c = 0; c < 4; ++c)
                EXPECT_NEAR(inverse.m[r][c], reference[r][c], 1e-3 * std::max(1.0, std::fabs(reference[r][c])));
        ExpectMatrixNear(m * inverse, CMatrix4f::GetIdentity(), 1e-3f);
    }
    EXPECT_GT(tested, 50);
}

TEST(MatrixInverse, RigidInverseAndItsAsserts)
{
    // An exactly orthonormal rotation (0.6 / 0.8 entries) with a translation.
    const CMatrix4f m(0.6f, 0, -0.8f, 0, 0, 1, 0, 0, 0.8f, 0, 0.6f, 0, 10, -3, 2, 1);
    CMatrix4f rigid;
    GetInverseRigid(m, rigid);
    ExpectMatrixNear(rigid, m.GetInverse(), 1e-5f);
    const CVector3f p(1, 2, 3);
    const CVector3f local = m.InverseTransformPoint(m.TransformPoint(p));
    EXPECT_NEAR(local.x, 1.0f, 1e-5f);
    EXPECT_NEAR(local.z, 3.0f, 1e-5f);

    CAssertRecorder recorder;
    CMatrix4f projection;
    projection.MakePerspective(1.0f, 10.0f);
    CMatrix4f out;
    GetInverseRigid(projection, out);
    GetInverseRigid(out, out);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("in.m[2][3] == 0.0f"));
    EXPECT_TRUE(recorder.Saw("in.m[3][3] == 1.0f"));
    EXPECT_TRUE(recorder.Saw("&in != &out"));
#endif
}

TEST(MatrixInverse, Transposes)
{
    CMatrix4f m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    CMatrix4f t3 = m;
    t3.Transpose3x3();
    EXPECT_EQ(t3, CMatrix4f(1, 5, 9, 4, 2, 6, 10, 8, 3, 7, 11, 12, 13, 14, 15, 16));
    EXPECT_EQ(GetTransposed(m), CMatrix4f(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

// ---------------------------------------------------------------------------------------------------
// Rotation builders

TEST(MatrixBuilders, AxisRotationsTurnTheExpectedWay)
{
    struct SCase
    {
        CMatrix4f m_Matrix;
        CVector3f m_In;
        CVector3f m_Out;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CMatrix4f().MakeRotationY(MATH_HALF_PI), CVector3f(0, 0, 1), CVector3f(1, 0, 0), "Y: +Z onto +X"},
        {CMatrix4f().MakeRotationX(MATH_HALF_PI), CVector3f(0, 1, 0), CVector3f(0, 0, 1), "X: +Y onto +Z"},
        {CMatrix4f().MakeRotationZ(MATH_HALF_PI), CVector3f(1, 0, 0), CVector3f(0, 1, 0), "Z: +X onto +Y"},
        {CMatrix4f().RotateAroundAxis(CVector3f(1, 0, 0), MATH_HALF_PI), CVector3f(0, 1, 0), CVector3f(0, 0, -1),
         "axis-angle about X turns the other way"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const CVector3f v = c.m_Matrix.TransformVector(c.m_In);
        EXPECT_NEAR(v.x, c.m_Out.x, kSinTolerance);
        EXPECT_NEAR(v.y, c.m_Out.y, kSinTolerance);
        EXPECT_NEAR(v.z, c.m_Out.z, kSinTolerance);
    }
    EXPECT_EQ(CMatrix4f().RotateAroundAxis(CVector3f(1, 0, 0), 0.7f), GetTransposed(CMatrix4f().MakeRotationX(0.7f)));
    CMatrix3f r3;
    r3.MakeRotationY(0.5f);
    EXPECT_EQ(r3, CMatrix4f().MakeRotationY(0.5f).Get3x3());
}

TEST(MatrixBuilders, AngleBuildersAreProductsOfAxisRotations)
{
    const f32 yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
    const CMatrix4f fromAngles = CMatrix4f().MakeRotationFromAngles(yaw, pitch, roll);
    const CMatrix4f composed =
        CMatrix4f().MakeRotationZ(roll) * CMatrix4f().MakeRotationX(pitch) * CMatrix4f().MakeRotationY(yaw);
    ExpectMatrixNear(fromAngles, composed, 1e-6f);

    const CVector3f angles(0.4f, -0.9f, 1.7f);
    const CMatrix4f xyz = CMatrix4f().MakeRotationXYZ(angles);
    const CMatrix4f composedXYZ =
        CMatrix4f().MakeRotationX(angles.x) * CMatrix4f().MakeRotationY(angles.y) * CMatrix4f().MakeRotationZ(angles.z);
    ExpectMatrixNear(xyz, composedXYZ, 1e-6f);
}

TEST(MatrixBuilders, EulerAnglesRoundTrip)
{
    f32 pitch, yaw, roll;
    CMatrix4f().MakeRotationFromAngles(0.3f, 0.2f, 0.1f).GetEulerAngles(pitch, yaw, roll);
    EXPECT_NEAR(pitch, 0.2f, 0.002f);
    EXPECT_NEAR(yaw, 0.3f, 0.002f);
    EXPECT_NEAR(roll, 0.1f, 0.002f);

    // At the pole the roll folds into the yaw.
    CMatrix4f pole(0.6f, 0.0f, -0.8f, 0, 0.8f, 0.0f, 0.6f, 0, 0.0f, -1.0f, 0.0f, 0, 0, 0, 0, 1);
    pole.GetEulerAngles(pitch, yaw, roll);
    EXPECT_EQ(roll, 0.0f);
    EXPECT_FLOAT_EQ(pitch, MATH_HALF_PI);
    const CMatrix4f rebuilt = CMatrix4f().MakeRotationFromAngles(yaw, pitch, roll);
    ExpectMatrixNear(rebuilt, pole, 0.003f);

    const CVector3f angles(0.5f, -0.4f, 1.2f);
    const CVector3f back = CMatrix4f().MakeRotationXYZ(angles).GetEulerAnglesXYZ();
    EXPECT_NEAR(back.x, angles.x, 0.002f);
    EXPECT_NEAR(back.y, angles.y, 0.002f);
    EXPECT_NEAR(back.z, angles.z, 0.002f);
    const CVector3f poleXYZ = CMatrix4f(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1).GetEulerAnglesXYZ();
    EXPECT_FLOAT_EQ(poleXYZ.y, MATH_HALF_PI);
    EXPECT_EQ(poleXYZ.z, 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Frames

TEST(MatrixFrames, LookAtPointsMinusZAtTheTarget)
{
    CMatrix4f m;
    m.LookAt(CVector3f(0, 0, 10), CVector3f(0, 0, 0), CVector3f(0, 1, 0));
    EXPECT_EQ(m, CMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1));

    CMatrix4f view;
    view.LookAtView(CVector3f(3, 4, 5), CVector3f(-1, 0, 2), CVector3f(0, 1, 0));
    CMatrix4f frame;
    frame.LookAt(CVector3f(3, 4, 5), CVector3f(-1, 0, 2), CVector3f(0, 1, 0));
    ExpectMatrixNear(view, frame.GetInverse(), 1e-5f);
    CMatrix4f viewLookAt;
    viewLookAt.MakeViewLookAt(CVector3f(3, 4, 5), CVector3f(-1, 0, 2), CVector3f(0, 1, 0));
    ExpectMatrixNear(viewLookAt, view, 1e-6f);
}

TEST(MatrixFrames, DegenerateFramesReportAndContinue)
{
    CAssertRecorder recorder;
    CMatrix4f m;
    m.LookAt(CVector3f(1, 1, 1), CVector3f(1, 1, 1), CVector3f(0, 1, 0));
    EXPECT_EQ(m.GetTranslation(), CVector3f(1, 1, 1));
    EXPECT_EQ(m.GetAt(), CVector3f(0, 0, 0));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("sq > 0.0f"));
#endif
}

TEST(MatrixFrames, LookDirectionForms)
{
    const CVector3f p(1, 2, 3), dir(0, 0, -2), up(0, 1, 0);
    CMatrix4f look;
    look.MakeLookDirection(p, dir, up);
    EXPECT_EQ(look.GetAt(), CVector3f(0, 0, -1));
    EXPECT_EQ(look.GetTranslation(), p);
    CMatrix4f camera;
    camera.MakeCameraLookAt(p, CVector3f(0, 0, -1), up);
    EXPECT_EQ(camera.GetAt(), CVector3f(0, 0, 1));
    CMatrix4f view;
    view.MakeViewLookDirection(p, CVector3f(0, 0, -1), up);
    ExpectMatrixNear(view, camera.GetInverse(), 1e-6f);
}

TEST(MatrixFrames, LookAlongPicksAnUpVector)
{
    struct SCase
    {
        CVector3f m_Direction;
        CVector3f m_Z;
        CVector3f m_Y;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0, 0, 0), CVector3f(0, 0, -1), CVector3f(0, 1, 0), "zero: direction +Z with up +Y"},
        {CVector3f(0, 0, 5), CVector3f(0, 0, -1), CVector3f(0, 1, 0), "horizontal"},
        {CVector3f(0, -3, 0), CVector3f(0, 1, 0), CVector3f(0, 0, 1), "vertical uses +Z as up"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CMatrix4f m;
        m.MakeLookAlong(CVector3f(7, 8, 9), c.m_Direction);
        EXPECT_EQ(m.GetAt(), c.m_Z);
        EXPECT_EQ(m.GetUp(), c.m_Y);
        EXPECT_EQ(m.GetTranslation(), CVector3f(7, 8, 9));
        EXPECT_TRUE(m.IsOrthonormal());
    }
}

TEST(MatrixFrames, AxisFramesAndOrthonormalize)
{
    CMatrix4f fx;
    fx.MakeFromXAxis(CVector3f(), CVector3f(2, 0, 0), CVector3f(0, 1, 0));
    EXPECT_EQ(fx.GetRow(0), CVector3f(1, 0, 0));
    EXPECT_EQ(fx.GetAt(), CVector3f(0, 0, 1));
    EXPECT_TRUE(fx.IsRightHanded());
    CMatrix4f fy;
    fy.MakeFromYAxis(CVector3f(), CVector3f(0, 3, 0), CVector3f(0, 0, 1));
    EXPECT_EQ(fy.GetUp(), CVector3f(0, 1, 0));
    EXPECT_EQ(fy.GetRow(0), CVector3f(1, 0, 0));
    EXPECT_TRUE(fy.IsRightHanded());

    CMatrix4f skewed(2, 0.3f, 0, 0, 0.2f, 1, 0.1f, 0, 0.1f, 0, 3, 0, 4, 5, 6, 1);
    skewed.Orthonormalize();
    EXPECT_TRUE(skewed.IsOrthonormal());
    EXPECT_EQ(skewed.GetTranslation(), CVector3f(4, 5, 6));

    CMatrix4f y;
    y.SetYAxis(CVector3f(0, 2, 0));
    EXPECT_EQ(y.GetUp(), CVector3f(0, 2, 0));
    EXPECT_TRUE(y.IsOrthogonal());
}

TEST(MatrixFrames, AlignYawAndRollTakeOverOneAngle)
{
    CMatrix4f target;
    target.MakeRotationFromAngles(0.8f, 0.0f, 0.0f);
    CMatrix4f m;
    m.AlignYawTo(target);
    f32 pitch, yaw, roll;
    m.GetEulerAngles(pitch, yaw, roll);
    EXPECT_NEAR(yaw, 0.8f, 0.003f);
    EXPECT_NEAR(pitch, 0.0f, 1e-4f);

    CMatrix4f rolled;
    rolled.MakeRotationFromAngles(0.0f, 0.0f, -0.6f);
    CMatrix4f r;
    r.AlignRollTo(rolled);
    r.GetEulerAngles(pitch, yaw, roll);
    EXPECT_NEAR(roll, -0.6f, 0.003f);
}

TEST(MatrixFrames, Reflection)
{
    CMatrix4f m;
    m.MakeReflection(CVector4f(0, 1, 0, -2)); // the plane y = 2
    EXPECT_EQ(m.TransformPoint(CVector3f(1, 5, 1)), CVector3f(1, -1, 1));
}

// ---------------------------------------------------------------------------------------------------
// Projections

f32 ProjectDepth(const CMatrix4f& projection, f32 viewZ)
{
    const CVector4f clip = GetTransposed(projection).TransformByRows(CVector4f(0, 0, viewZ, 1));
    return clip.z / clip.w;
}

TEST(MatrixProjection, AllProjectionsMapNearToZeroAndFarToOne)
{
    const f32 n = 0.5f, f = 200.0f;
    struct SCase
    {
        CMatrix4f m_Projection;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CMatrix4f().MakePerspective(n, f), "perspective"},
        {CMatrix4f().MakePerspectiveFov(1.0f, 1.5f, n, f), "perspective from a field of view"},
        {CMatrix4f().MakePerspectiveOffCenter(-1.0f, 2.0f, -0.5f, 1.0f, n, f), "off-centre perspective"},
        {CMatrix4f().MakeOrtho(10.0f, 5.0f, n, f), "orthographic"},
        {CMatrix4f().MakeOrthoOffCenter(-3.0f, 7.0f, -1.0f, 4.0f, n, f), "off-centre orthographic"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NEAR(ProjectDepth(c.m_Projection, -n), 0.0f, 1e-5f);
        EXPECT_NEAR(ProjectDepth(c.m_Projection, -f), 1.0f, 1e-5f);
        EXPECT_NEAR(ProjectDepth(CMatrix4f(c.m_Projection).ReverseDepth(), -n), 1.0f, 1e-5f);
        EXPECT_NEAR(ProjectDepth(CMatrix4f(c.m_Projection).ReverseDepth(), -f), 0.0f, 1e-5f);
    }
}

TEST(MatrixProjection, EdgesMapOntoTheClipSquare)
{
    const CMatrix4f offCenter = CMatrix4f().MakePerspectiveOffCenter(-1.0f, 2.0f, -0.5f, 1.0f, 1.0f, 100.0f);
    const CVector4f clip = GetTransposed(offCenter).TransformByRows(CVector4f(2.0f * 3.0f, 1.0f * 3.0f, -3.0f, 1.0f));
    EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-6f);
    EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-6f);
    const CMatrix4f ortho = CMatrix4f().MakeOrthoOffCenter(-3.0f, 7.0f, -1.0f, 4.0f, 1.0f, 10.0f);
    EXPECT_NEAR(ortho.TransformPoint(CVector3f(-3.0f, 4.0f, -2.0f)).x, -1.0f, 1e-6f);
    EXPECT_NEAR(ortho.TransformPoint(CVector3f(-3.0f, 4.0f, -2.0f)).y, 1.0f, 1e-6f);
}

TEST(MatrixProjection, FovInverseUndoesThePerspective)
{
    const CMatrix4f p = CMatrix4f().MakePerspectiveFov(1.2f, 16.0f / 9.0f, 0.1f, 1000.0f);
    const CMatrix4f inv = CMatrix4f().MakePerspectiveFovInverse(1.2f, 16.0f / 9.0f, 0.1f, 1000.0f);
    ExpectMatrixNear(p * inv, CMatrix4f::GetIdentity(), 1e-4f);
}

TEST(MatrixProjection, FovOfAHalfTurnReportsAZeroCosine)
{
    CAssertRecorder recorder;
    CMatrix4f().MakePerspectiveFov(-MATH_PI, 1.0f, 1.0f, 10.0f); // half angle -pi/2: cosine exactly 0
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("c != 0.0f"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Checks

TEST(MatrixChecks, ScaleOneUsesTheSquaredLength)
{
    struct SCase
    {
        f32 m_Length;
        bool m_ScaleOne;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.0f, true, "unit"},
        {1.004f, true, "squared 1.008 is within 0.01"},
        {1.006f, false, "squared 1.012 is not"},
        {0.996f, true, "slightly short"},
        {0.994f, false, "too short"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CMatrix4f m;
        m.m[1][1] = c.m_Length;
        EXPECT_EQ(m.IsScaleOne(), c.m_ScaleOne);
    }
}

TEST(MatrixChecks, OrthogonalityIgnoresScale)
{
    struct SCase
    {
        CMatrix4f m_Matrix;
        bool m_Orthogonal;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CMatrix4f().MakeScale(2, 3, 4), true, "scaled axes"},
        {CMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f), false, "m[3][3] of 0.5"},
        {CMatrix4f(1, 0, 0, 0, 0.1f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), false, "skewed by 0.1"},
        {CMatrix4f(1, 0, 0, 0, 0.005f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), true, "skewed within 0.01"},
        {CMatrix4f().MakeScale(1, 0, 1), false, "degenerate axis"},
        {CMatrix4f().MakeRotationFromAngles(0.3f, 0.9f, 2.0f), true, "rotation"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Matrix.IsOrthogonal(), c.m_Orthogonal);
    }
}

TEST(MatrixChecks, ValidityFlags)
{
    struct SCase
    {
        CMatrix4f m_Matrix;
        bool m_ScaleRange;
        u32 m_Flags;
        const char* m_pWhy;
    };
    const f32 inf = std::numeric_limits<f32>::infinity();
    const SCase cases[] = {
        {CMatrix4f(), false, 0u, "identity"},
        {CMatrix4f().MakeScale(2, 2, 2), true, 0u, "scale allowed"},
        {CMatrix4f().MakeScale(2, 2, 2), false, E_MATRIX_SCALE_NOT_ONE, "scale not allowed"},
        {CMatrix4f().MakeScale(20000, 1, 1), true, E_MATRIX_AXIS_LENGTH_OUT_OF_RANGE, "axis too long"},
        {CMatrix4f().MakeScale(1, 1, -1), false, E_MATRIX_NOT_RIGHT_HANDED, "mirrored"},
        {CMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20000, 0, 0, 1), false, E_MATRIX_TRANSLATION_OUT_OF_RANGE,
         "far away"},
        {CMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, inf, 0, 0, 1), false,
         E_MATRIX_NOT_FINITE | E_MATRIX_TRANSLATION_OUT_OF_RANGE, "infinite position"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Matrix.GetValidityFlags(c.m_ScaleRange), c.m_Flags);
    }
    EXPECT_TRUE(CMatrix4f().IsTranslationInRange(-1, 1));
    EXPECT_FALSE(CMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1).IsTranslationInRange(-1, 1));
    EXPECT_FALSE(CMatrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, inf).Verify());
}

TEST(MatrixChecks, StreamOutput)
{
    std::ostringstream text;
    text << CMatrix4f();
    EXPECT_EQ(text.str(), "\n(1, 0, 0, 0)\n(0, 1, 0, 0)\n(0, 0, 1, 0)\n(0, 0, 0, 1)");
}

TEST(MatrixChecks, ConstructionFromAnArray)
{
    const f32 values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(CMatrix4f(values), CMatrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    CAssertRecorder recorder;
    const f32* none = nullptr;
    EXPECT_EQ(CMatrix4f(none), CMatrix4f::GetIdentity());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("float_array != 0"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// CMatrix3f

TEST(Matrix3, AdjugateAndProducts)
{
    CMatrix3f nearlySingular;
    nearlySingular.m[2][2] = 0.0004f; // determinant 0.0004
    CMatrix3f out;
    out.m[0][0] = 42.0f;
    const CMatrix3f before = out;
    nearlySingular.GetAdjugate(out);
    EXPECT_EQ(out, before);

    CMatrix3f m(CVector3f(2, 0, 0), CVector3f(1, 3, 0), CVector3f(0, 0, 4));
    m.GetAdjugate(out);
    const CMatrix3f product = m * out; // m * adj(m) = det * I
    const f32 det = m.GetDeterminant();
    EXPECT_FLOAT_EQ(det, 24.0f);
    for (i32 r = 0; r < 3; ++r)
        for (i32 c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(product.m[r][c], r == c ? det : 0.0f);

    CMatrix3f t;
    m.GetTransposed(t);
    EXPECT_EQ(t.GetRow(0), CVector3f(2, 1, 0));
    EXPECT_EQ(m.TransformByRows(CVector3f(1, 1, 1)), CVector3f(2, 4, 4));
    m.SetColumn(2, 7, 8, 9);
    EXPECT_EQ(m.GetRow(1), CVector3f(1, 3, 8));
}
} // namespace
