// Tests of the conversions between world space and the kit's physics space.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/physics/havoktypeconvert.h"
#include "components/physics/physicserror.h"
#include "components/physics/tests/physicstestsupport.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class PhysicsConvert : public CPhysicsFixture
{
protected:
    u32 KitMessages(u32 id) const { return m_Physics->GetErrorHandler()->GetMessageCount(id); }
};

TEST_F(PhysicsConvert, AtTheOriginPositionsArePlainCopies)
{
    SPhysicsKitVector4 v;
    WorldToHavokPosition(CVector3f(1, 2, 3), v);
    EXPECT_EQ(1.0f, v.x);
    EXPECT_EQ(2.0f, v.y);
    EXPECT_EQ(3.0f, v.z);
    EXPECT_EQ(0.0f, v.w);
    CVector3f back;
    HavokToWorldPosition(v, back);
    EXPECT_EQ(CVector3f(1, 2, 3), back);
}

TEST_F(PhysicsConvert, PositionsFollowTheCentreAndVectorsNeverDo)
{
    m_Physics->RecenterIfNeeded(CVector3f(1000, 7, -2000));
    ASSERT_EQ(CVector3f(1000, 0, -2000), m_Physics->GetWorldCentre());
    SPhysicsKitVector4 v;
    WorldToHavokPosition(CVector3f(1000, 5, -2000), v);
    EXPECT_EQ(0.0f, v.x);
    EXPECT_EQ(5.0f, v.y);
    EXPECT_EQ(0.0f, v.z);
    CVector3f world;
    HavokToWorldPosition(SPhysicsKitVector4{1, 2, 3, 0}, world);
    EXPECT_EQ(CVector3f(1001, 2, -1997), world);
    ToHavokVector(CVector3f(4, 5, 6), v);
    EXPECT_EQ(4.0f, v.x) << "an impulse or velocity keeps its value";
    EXPECT_EQ(6.0f, v.z);
    CMatrix4f m;
    m.SetTranslation(CVector3f(1010, 1, -1990));
    SPhysicsKitTransform t;
    WorldToHavokTransform(m, t);
    EXPECT_EQ(10.0f, t.m_Translation.x);
    EXPECT_EQ(10.0f, t.m_Translation.z);
    ToHavokTransform(m, t);
    EXPECT_EQ(1010.0f, t.m_Translation.x) << "only the world form uses the centre";
}

TEST_F(PhysicsConvert, ChecksReportAndConvertAllTheSame)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    CVector3f out;
    FromHavokVector(SPhysicsKitVector4{1, 2, 3, nan}, out);
    EXPECT_EQ(0u, KitMessages(0)) << "w is not looked at";
    FromHavokVector(SPhysicsKitVector4{nan, 2, 3, 0}, out);
    EXPECT_EQ(1u, KitMessages(0));
    EXPECT_EQ("hkvec.isOk3()", m_Physics->GetErrorHandler()->GetLastText(0)) << "through the kit's reporter, id 0";
    EXPECT_TRUE(std::isnan(out.x));
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    SPhysicsKitVector4 v;
    ToHavokVector(CVector3f(nan, 0, 0), v);
    EXPECT_TRUE(recorder.Saw("hkvec.isOk4()"));
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_EQ(0.0f, v.w);
    recorder.Clear();
    SPhysicsKitQuaternion q;
    ToHavokQuaternion(CQuaternion(0, nan, 0, 1), q);
    EXPECT_TRUE(recorder.Saw("vec.Verify()"));
#endif
}

TEST_F(PhysicsConvert, QuaternionsPassAsGivenOrNormalisedByTheirRule)
{
    SPhysicsKitQuaternion q;
    ToHavokQuaternion(CQuaternion(0, 0, 0, 2), q);
    EXPECT_EQ(2.0f, q.w) << "passed unchanged";
    EXPECT_EQ(1u, KitMessages(E_PHYSICSKIT_MESSAGE_ID_QUATERNION_NOT_NORMALIZED));
    EXPECT_EQ("hkQuaternionf components were not normalized.",
              m_Physics->GetErrorHandler()->GetLastText(E_PHYSICSKIT_MESSAGE_ID_QUATERNION_NOT_NORMALIZED));
    CQuaternion back;
    FromHavokQuaternion(SPhysicsKitQuaternion{0, 0, 0, 1.0004f}, back);
    EXPECT_EQ(1.0004f, back.w) << "within 0.001 of unit length: no report";
    CMatrix4f scaled;
    scaled.MakeRotationY(0.7f);
    for (i32 i = 0; i < 3; ++i)
        scaled.SetRow(i, scaled.GetRow(i) * 2.0f);
    MatrixToHavokQuaternion(scaled, q);
    EXPECT_TRUE(PhysicsKitIsNormalized(q)) << "always normalised";
    EXPECT_EQ(1u, KitMessages(E_PHYSICSKIT_MESSAGE_ID_QUATERNION_NOT_NORMALIZED));
}

TEST_F(PhysicsConvert, TransformsComeOutRigid)
{
    // A rotation about y built with the exact sine and cosine.
    CMatrix4f m;
    m.SetRow(0, CVector3f(std::cos(0.7f), 0, -std::sin(0.7f)));
    m.SetRow(2, CVector3f(std::sin(0.7f), 0, std::cos(0.7f)));
    const CMatrix4f rotation = m;
    for (i32 i = 0; i < 3; ++i)
        m.SetRow(i, m.GetRow(i) * 2.0f);
    m.SetTranslation(CVector3f(3, 4, 5));
    SPhysicsKitTransform t;
    ToHavokTransform(m, t);
    EXPECT_TRUE(PhysicsKitIsTransformOk(t)) << "a unit rotation";
    for (i32 i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(rotation.m[i][0], t.m_Rotation[i].x, 1e-6f);
        EXPECT_NEAR(rotation.m[i][2], t.m_Rotation[i].z, 1e-6f);
        EXPECT_EQ(0.0f, t.m_Rotation[i].w);
    }
    EXPECT_EQ(3.0f, t.m_Translation.x);
    EXPECT_EQ(1.0f, t.m_Translation.w);
    SPhysicsKitQsTransform qs;
    ToHavokQsTransform(m, qs);
    EXPECT_EQ(1.0f, qs.m_Scale.x);
    EXPECT_EQ(0.0f, qs.m_Scale.w);
    CMatrix4f back;
    qs.m_Scale = SPhysicsKitVector4{3, 3, 3, 7};
    FromHavokQsTransform(qs, back);
    EXPECT_NEAR(rotation.m[0][0], back.m[0][0], 1e-6f) << "the scale is dropped";
    EXPECT_EQ(CVector3f(3, 4, 5), back.GetTranslation());
    EXPECT_EQ(1.0f, back.m[3][3]);
    CMatrix3f m3(CVector3f(1, 2, 3), CVector3f(4, 5, 6), CVector3f(7, 8, 9));
    SPhysicsKitMatrix3 k3;
    ToHavokMatrix3(m3, k3);
    EXPECT_EQ(4.0f, k3.m_Columns[1].x) << "row i becomes column i";
    CAabb box(CVector3f(-1, -2, -3), CVector3f(1, 2, 3));
    SPhysicsKitAabb kit_box;
    ToHavokAabb(box, kit_box);
    EXPECT_EQ(-2.0f, kit_box.m_Min.y);
    EXPECT_EQ(0.0f, kit_box.m_Max.w);
}
} // namespace
