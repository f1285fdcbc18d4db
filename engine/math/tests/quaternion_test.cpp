// CQuaternion conversions and interpolation, SQuatTransform, and the interpolation of CMatrix4f transforms.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/math/quattransform.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr f32 kSinTolerance = 0.0011f;

void ExpectQuaternionNear(const CQuaternion& a, const CQuaternion& b, f32 tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

void ExpectVectorNear(const CVector3f& a, const CVector3f& b, f32 tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectMatrixNear(const CMatrix4f& a, const CMatrix4f& b, f32 tolerance)
{
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
}

bool BitEqual(const CMatrix4f& a, const CMatrix4f& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

CMatrix4f MatrixOf(const CQuaternion& q)
{
    CMatrix4f m;
    q.ToMatrix(m);
    return m;
}

// The rotation angle of a (normalised copy of a) quaternion.
f32 AngleOf(CQuaternion q)
{
    q.Normalize();
    f32 angle;
    CVector3f axis;
    q.ToAxisAngle(angle, axis);
    return angle;
}

// ---------------------------------------------------------------------------------------------------
// Conventions

TEST(Quaternion, MatrixAndRotationAgreeWithTheRowVectorConvention)
{
    CQuaternion a, b;
    a.FromAxisAngle(CVector3f(0, 1, 0), 0.9f);
    b.FromAxisAngle(CVector3f(1, 0, 0), -0.4f);
    // The fast sine leaves them slightly off unit length; the identities below hold for unit quaternions.
    a.Normalize();
    b.Normalize();
    const CVector3f v(0.3f, -1.2f, 2.0f);
    ExpectVectorNear(MatrixOf(a).TransformVector(v), a.Rotate(v), 1e-5f);
    // The matrix of a * b is the matrix of b times the matrix of a (b turns first).
    ExpectMatrixNear(MatrixOf(a * b), MatrixOf(b) * MatrixOf(a), 1e-5f);
    ExpectVectorNear((a * b).Rotate(v), a.Rotate(b.Rotate(v)), 1e-5f);
    // Same sense as the matrix builder.
    ExpectMatrixNear(MatrixOf(a), CMatrix4f().MakeRotationY(0.9f), 3e-3f);

    CQuaternion product = a;
    product *= b;
    EXPECT_EQ(product, a * b);
    EXPECT_EQ(CQuaternion(), CQuaternion(0, 0, 0, 1));
}

TEST(Quaternion, AngleBuildersMatchTheMatrixBuilders)
{
    const CVector3f angles(0.4f, -0.7f, 1.3f);
    CQuaternion xyz;
    xyz.FromAnglesXYZ(angles.x, angles.y, angles.z);
    ExpectMatrixNear(MatrixOf(xyz), CMatrix4f().MakeRotationXYZ(angles), 3e-3f);
    CQuaternion zyx;
    zyx.FromAngleVectorZYX(angles);
    ExpectMatrixNear(MatrixOf(zyx),
                     CMatrix4f().MakeRotationZ(angles.z) * CMatrix4f().MakeRotationY(angles.y) *
                         CMatrix4f().MakeRotationX(angles.x),
                     3e-3f);
}

// ---------------------------------------------------------------------------------------------------
// Conversions

TEST(Quaternion, FromMatrixReturnsTheSignWithPositiveW)
{
    struct SCase
    {
        CQuaternion m_In;
        CQuaternion m_Out;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CQuaternion(0, 0, 0.7071068f, 0.7071068f), CQuaternion(0, 0, 0.7071068f, 0.7071068f), "w > 0 comes back"},
        {CQuaternion(0, 0, 0.7071068f, -0.7071068f), CQuaternion(0, 0, -0.7071068f, 0.7071068f), "w < 0 comes back negated"},
        {CQuaternion(0.5f, -0.5f, 0.5f, 0.5f), CQuaternion(0.5f, -0.5f, 0.5f, 0.5f), "all components"},
        {CQuaternion(), CQuaternion(), "identity"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CQuaternion q;
        q.FromMatrix(MatrixOf(c.m_In));
        ExpectQuaternionNear(q, c.m_Out, 1e-5f);
    }
    CQuaternion axes;
    axes.FromAxes(CVector3f(0, 0, -1), CVector3f(0, 1, 0), CVector3f(1, 0, 0));
    ExpectMatrixNear(MatrixOf(axes), CMatrix4f(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1), 1e-5f);
}

TEST(Quaternion, FromTwoVectors)
{
    CQuaternion q;
    q.FromTwoVectors(CVector3f(1, 0, 0), CVector3f(0, 2, 0));
    ExpectVectorNear(q.Rotate(CVector3f(1, 0, 0)), CVector3f(0, 1, 0), 1e-6f);
    q.FromTwoVectors(CVector3f(1, 0, 0), CVector3f(-1, 0, 0));
    EXPECT_EQ(q, CQuaternion(0, 0, 0, 0)); // opposite vectors: no single shortest arc
    q.FromTwoVectors(CVector3f(0, 0, 0), CVector3f(0, 1, 0));
    EXPECT_EQ(q, CQuaternion());
    q.FromTwoVectors(CVector3f(0, 3, 0), CVector3f(0, 3, 0));
    EXPECT_EQ(q, CQuaternion());
}

TEST(Quaternion, LookRotationAssertsForParallelVectors)
{
    CQuaternion q;
    q.FromLookRotation(CVector3f(0, 0, 1), CVector3f(0, 1, 0));
    ExpectQuaternionNear(q, CQuaternion(), 1e-6f);
    CAssertRecorder recorder;
    q.FromLookRotation(CVector3f(0, 1, 0), CVector3f(0, 1, 0));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("sq > 0.0f"));
#endif
}

TEST(Quaternion, AxisAngleAndAngles)
{
    f32 angle = -1.0f;
    CVector3f axis(9, 9, 9);
    CQuaternion().ToAxisAngle(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, CVector3f(0, 0, 0));

    CQuaternion q;
    q.FromAxisAngle(CVector3f(0, 0, 1), 1.0f);
    q.ToAxisAngle(angle, axis);
    EXPECT_NEAR(angle, 1.0f, 3e-3f);
    ExpectVectorNear(axis, CVector3f(0, 0, 1), 1e-6f);

    CQuaternion negated = q;
    negated.Negate();
    EXPECT_NEAR(q.GetAngleTo(negated), 0.0f, 1e-3f);
    EXPECT_NEAR(CQuaternion().GetAngleTo(q), 1.0f, 3e-3f);
}

TEST(Quaternion, NormalizeInvertAndVerify)
{
    CAssertRecorder recorder;
    CQuaternion zero(0, 0, 0, 0);
    zero.Normalize();
    EXPECT_EQ(zero, CQuaternion(0, 0, 0, 0));
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(MatrixOf(zero), CMatrix4f::GetIdentity());

    CQuaternion q(1, 2, 3, 4);
    CQuaternion inverse = q;
    inverse.Invert();
    ExpectQuaternionNear(q * inverse, CQuaternion(), 1e-6f);
    EXPECT_FALSE(q.IsNormalized());
    EXPECT_TRUE(CQuaternion(q).Normalize().IsNormalized());
    zero.Invert();
    EXPECT_TRUE(IsInff(zero.w) || IsNanf(zero.w));

    const f32 inf = std::numeric_limits<f32>::infinity();
    EXPECT_TRUE(CQuaternion(inf, 0, 0, 1).Verify());
    EXPECT_FALSE(CQuaternion(std::numeric_limits<f32>::quiet_NaN(), 0, 0, 1).Verify());

    CQuaternion sum(1, 0, 0, 0);
    sum.AddNormalized(CQuaternion(0, 0, 0, 1));
    ExpectQuaternionNear(sum, CQuaternion(0.7071068f, 0, 0, 0.7071068f), 1e-6f);
}

// ---------------------------------------------------------------------------------------------------
// Interpolation

TEST(Quaternion, SlerpIsLimitedByTheMaximumAngle)
{
    CQuaternion quarterTurn;
    quarterTurn.FromAxisAngle(CVector3f(0, 1, 0), MATH_HALF_PI);
    struct SCase
    {
        f32 m_T;
        f32 m_MaxAngle;
        f32 m_Rotation;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.5f, 10.0f, MATH_HALF_PI / 2.0f, "half way: 45 degrees"},
        {0.5f, 0.2f, 0.4f, "half angle limited to 0.2"},
        {1.0f, 0.2f, 0.4f, "the limit holds whatever t is"},
        {1.0f, MATH_PI, MATH_HALF_PI, "no limit reaches the end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CQuaternion q;
        q.Slerp(c.m_T, quarterTurn, c.m_MaxAngle);
        EXPECT_NEAR(AngleOf(q), c.m_Rotation, 5e-3f);
    }
}

TEST(Quaternion, SlerpTakesTheShorterArc)
{
    CQuaternion target;
    target.FromAxisAngle(CVector3f(0, 1, 0), 1.0f);
    target.Negate(); // the same orientation with the opposite sign
    CQuaternion q;
    q.Slerp(0.5f, target, 10.0f);
    EXPECT_NEAR(AngleOf(q), 0.5f, 5e-3f);

    CQuaternion same(0.1f, 0.2f, 0.3f, 0.9273618f);
    CQuaternion s = same;
    s.Slerp(0.5f, same, 10.0f); // nearly equal: linear weights
    EXPECT_EQ(s, same);
    CQuaternion l = same;
    l.LerpShortest(0.5f, CQuaternion(same).Negate());
    EXPECT_EQ(l, same);
}

TEST(QuatTransform, RoundTripInverseAndBlend)
{
    CQuaternion rotation;
    rotation.FromAxisAngle(CVector3f(1, 0, 0), 0.7f);
    rotation.Normalize();
    const SQuatTransform t(rotation, CVector3f(1, 2, 3));
    CMatrix4f m;
    t.TransformToMatrix(m);
    EXPECT_EQ(m.GetTranslation(), CVector3f(1, 2, 3));
    const SQuatTransform back(m);
    ExpectQuaternionNear(back.m_Rotation, rotation, 1e-5f);
    EXPECT_TRUE(back.Verify());

    const SQuatTransform inverse = t.GetInverse();
    const CVector3f p(4, -5, 6);
    const CVector3f there = t.m_Rotation.Rotate(p) + t.m_Translation;
    ExpectVectorNear(inverse.m_Rotation.Rotate(there) + inverse.m_Translation, p, 1e-5f);

    SQuatTransform blend(CQuaternion(), CVector3f(0, 0, 0));
    blend.BlendTransform(0.5f, SQuatTransform(CQuaternion(), CVector3f(2, 4, 6)));
    EXPECT_EQ(blend.m_Translation, CVector3f(1, 2, 3));
}

TEST(InterpolateTransform, EndPointsAreBitExact)
{
    // Not rigid on purpose: a round trip through quaternions could not reproduce these.
    const CMatrix4f T0(1.1f, 0.2f, 0.0f, 0, 0.1f, 0.9f, 0.3f, 0, 0.0f, 0.2f, 1.3f, 0, 5, 6, 7, 1);
    const CMatrix4f T1(0.0f, 1.0f, 0.1f, 0, -1.0f, 0.0f, 0.0f, 0, 0.1f, 0.0f, 0.7f, 0, -5, 2, 9, 1);
    CMatrix4f out;
    InterpolateTransform(T0, T1, 0.0f, out);
    EXPECT_TRUE(BitEqual(out, T0));
    InterpolateTransform(T0, T1, 1.0f, out);
    EXPECT_TRUE(BitEqual(out, T1));
    InterpolateTransformLimited(T0, T1, 0.0f, 0.1f, out);
    EXPECT_TRUE(BitEqual(out, T0));
    CMatrix4f aliased = T0;
    InterpolateTransform(aliased, T1, 1.0f, aliased);
    EXPECT_TRUE(BitEqual(aliased, T1));
}

TEST(InterpolateTransform, HalfWayBlendsRotationAndPosition)
{
    CMatrix4f T0, T1;
    T0.SetTranslation(CVector3f(0, 0, 0));
    T1.MakeRotationY(1.0f).SetTranslation(CVector3f(10, 0, -4));
    CMatrix4f out;
    InterpolateTransform(T0, T1, 0.5f, out);
    EXPECT_EQ(out.GetTranslation(), CVector3f(5, 0, -2));
    EXPECT_EQ(out.m[3][3], 1.0f);
    EXPECT_TRUE(out.IsOrthonormal());
    f32 pitch, yaw, roll;
    out.GetEulerAngles(pitch, yaw, roll);
    EXPECT_NEAR(yaw, 0.5f, 3e-3f);

    CMatrix4f aliased = T0;
    InterpolateTransform(aliased, T1, 0.5f, aliased);
    EXPECT_EQ(aliased, out);

    CMatrix4f limited;
    InterpolateTransformLimited(T0, T1, 1.0f - 1e-6f, 0.1f, limited);
    limited.GetEulerAngles(pitch, yaw, roll);
    EXPECT_NEAR(yaw, 0.2f, 3e-3f); // half angle 0.1 at most
}

TEST(InterpolateTransform, BrokenArgumentsAreReportedAndStillSelectAnEnd)
{
    const CMatrix4f T0, T1 = CMatrix4f().MakeRotationX(0.5f);
    CAssertRecorder recorder;
    CMatrix4f out;
    InterpolateTransform(T0, T1, 1.5f, out);
    EXPECT_EQ(out, T1);
    InterpolateTransform(T0, T1, -0.5f, out);
    EXPECT_EQ(out, T0);
    CMatrix4f broken;
    broken.m[3][0] = std::numeric_limits<f32>::quiet_NaN();
    InterpolateTransform(broken, T1, 1.0f, out);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("t <= 1.f"));
    EXPECT_TRUE(recorder.Saw("t >= 0.f"));
    EXPECT_TRUE(recorder.Saw("T0.Verify()"));
    EXPECT_FALSE(recorder.Saw("out.Verify()"));
#endif
}

TEST(InterpolateTransform, MoveTowardsBySpeed)
{
    CMatrix4f T0, T1;
    T1.SetTranslation(CVector3f(10, 0, 0));
    CMatrix4f out;
    EXPECT_FLOAT_EQ(MoveTransformTowards(T0, T1, 5.0f, 1.0f, true, out), 0.5f);
    EXPECT_EQ(out.GetTranslation(), CVector3f(5, 0, 0));
    EXPECT_EQ(MoveTransformTowards(T0, T1, 50.0f, 1.0f, true, out), 1.0f);
    // Coinciding positions: the clamped factor ends at 1, or 0 when nothing moves.
    EXPECT_EQ(MoveTransformTowards(T0, T0, 5.0f, 1.0f, true, out), 1.0f);
    EXPECT_EQ(MoveTransformTowards(T0, T0, 0.0f, 1.0f, true, out), 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Matrix helpers built on quaternions

TEST(QuaternionHelpers, AlignAxisTurnsTheWholeFrame)
{
    struct SCase
    {
        i32 m_Axis;
        CVector3f m_Direction;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, CVector3f(0, 0, 1), "X onto +Z"},
        {1, CVector3f(1, 1, 0), "Y onto a diagonal"},
        {2, CVector3f(0, -1, 0), "Z straight down"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CMatrix4f m;
        m.MakeRotationY(0.3f).SetTranslation(CVector3f(1, 2, 3));
        m.Orthonormalize();
        if (c.m_Axis == 0)
            m.AlignAxisX(c.m_Direction);
        else if (c.m_Axis == 1)
            m.AlignAxisY(c.m_Direction);
        else
            m.AlignAxisZ(c.m_Direction);
        ExpectVectorNear(m.GetRow(c.m_Axis), c.m_Direction.GetNormalized(), 1e-5f);
        EXPECT_EQ(m.GetTranslation(), CVector3f(1, 2, 3));
        EXPECT_EQ(m.m[3][3], 1.0f);
        EXPECT_TRUE(m.IsOrthonormal());
    }
}

TEST(QuaternionHelpers, ClampHeading)
{
    const CMatrix4f upright;
    CVector3f inside(0.1f, 3.0f, -1.0f);
    ClampHeading(inside, upright, 0.5f);
    EXPECT_EQ(inside, CVector3f(0.1f, 3.0f, -1.0f));

    struct SCase
    {
        CVector3f m_Direction;
        f32 m_Heading;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(1.0f, 2.0f, -1.0f), 0.5f, "45 degrees to the right"},
        {CVector3f(-1.0f, 2.0f, 0.0f), -0.5f, "90 degrees to the left"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CVector3f d = c.m_Direction;
        ClampHeading(d, upright, 0.5f);
        EXPECT_EQ(d.y, c.m_Direction.y);
        const f32 heading = Atan2f(d.x, -d.z);
        EXPECT_NEAR(heading, c.m_Heading, 3e-3f);
        EXPECT_NEAR(d.x * d.x + d.z * d.z, c.m_Direction.x * c.m_Direction.x + c.m_Direction.z * c.m_Direction.z, 3e-3f);
    }
}
} // namespace
