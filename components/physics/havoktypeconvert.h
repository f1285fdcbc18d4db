// Conversions between the engine's math types (world space) and the physics kit's records (physics space:
// world minus the world centre). Each checks its values and reports a failed check; the value is
// converted as computed all the same: a conversion never repairs, clamps or refuses.
#pragma once

#include <cmath>

#include "components/physics/physicssystem.h"
#include "engine/math/box.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix3.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/assert.h"
#include "platform/physicskit/physicskit.h"

/// A failed check reported through the kit's message route (id 0), as the kit reports its own checks.
#define VD_PHYSICS_KIT_CHECK(condition, text)                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ASSERT, 0, text, __FILE__, __LINE__);                    \
    } while (0)

/// A direction, velocity or size (no centre): x, y, z copied, w = 0.
inline void ToHavokVector(const CVector3f& v, SPhysicsKitVector4& out)
{
    out = SPhysicsKitVector4{v.x, v.y, v.z, 0.0f};
    VD_ASSERT_TEXT(PhysicsKitIsFinite4(out), "hkvec.isOk4()");
}

/// x, y, z copied; w dropped.
inline void FromHavokVector(const SPhysicsKitVector4& v, CVector3f& out)
{
    VD_PHYSICS_KIT_CHECK(PhysicsKitIsFinite3(v), "hkvec.isOk3()");
    out = CVector3f(v.x, v.y, v.z);
}

/// A world position to physics space: the world centre subtracted, then checked.
inline void WorldToHavokPosition(const CVector3f& p, SPhysicsKitVector4& out)
{
    const CVector3f centre = PhysicsGetWorldCentre();
    out = SPhysicsKitVector4{p.x - centre.x, p.y - centre.y, p.z - centre.z, 0.0f};
    VD_ASSERT_TEXT(PhysicsKitIsFinite4(out), "hkvec.isOk4()");
}

/// A physics position to world space: checked as it is, then the world centre added.
inline void HavokToWorldPosition(const SPhysicsKitVector4& v, CVector3f& out)
{
    FromHavokVector(v, out);
    out += PhysicsGetWorldCentre();
}

inline void ToHavokAabb(const CAabb& box, SPhysicsKitAabb& out)
{
    ToHavokVector(box.m_Min, out.m_Min);
    ToHavokVector(box.m_Max, out.m_Max);
}

/// Copied as given after the finite check; the kit reports one that is not of unit length.
inline void ToHavokQuaternion(const CQuaternion& q, SPhysicsKitQuaternion& out)
{
    VD_ASSERT_TEXT(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w),
                   "vec.Verify()");
    PhysicsKitQuaternionSet(&out, q.x, q.y, q.z, q.w);
}

inline void FromHavokQuaternion(const SPhysicsKitQuaternion& q, CQuaternion& out)
{
    VD_ASSERT_TEXT(PhysicsKitIsNormalized(q), "quat.isOk()");
    out = CQuaternion(q.x, q.y, q.z, q.w);
}

/// The rotation of a matrix as a normalised quaternion.
inline void MatrixToHavokQuaternion(const CMatrix4f& m, SPhysicsKitQuaternion& out)
{
    CQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    q.FromMatrix(m);
    q.Normalize();
    PhysicsKitQuaternionSet(&out, q.x, q.y, q.z, q.w);
    VD_ASSERT_TEXT(PhysicsKitIsNormalized(out), "quat.isOk()");
}

/// Row i of the matrix becomes rotation column i, row 3 the translation; the rotation is made
/// orthonormal again (a scaled or sheared matrix comes out as a pure rotation).
inline void ToHavokTransform(const CMatrix4f& m, SPhysicsKitTransform& out)
{
    for (i32 i = 0; i < 3; ++i)
    {
        CVector3f axis = m.GetRow(i);
        const f32 length = axis.GetLength();
        if (length > 0.0f && std::isfinite(length))
            axis = axis / length;
        out.m_Rotation[i] = SPhysicsKitVector4{axis.x, axis.y, axis.z, 0.0f};
    }
    const CVector3f t = m.GetTranslation();
    out.m_Translation = SPhysicsKitVector4{t.x, t.y, t.z, 1.0f};
    const SPhysicsKitQuaternion rotation = PhysicsKitQuaternionFromRotation(out.m_Rotation);
    PhysicsKitRotationFromQuaternion(rotation, out.m_Rotation);
    VD_ASSERT_TEXT(PhysicsKitIsTransformOk(out), "trans.isOk()");
}

/// A world transform to physics space: the world centre subtracted from its position.
inline void WorldToHavokTransform(const CMatrix4f& m, SPhysicsKitTransform& out)
{
    CMatrix4f copy = m;
    copy.SetTranslation(m.GetTranslation() - PhysicsGetWorldCentre());
    ToHavokTransform(copy, out);
}

inline bool IsQsTransformOk(const SPhysicsKitQsTransform& t)
{
    return PhysicsKitIsFinite4(t.m_Translation) && PhysicsKitIsFinite4(t.m_Scale) && PhysicsKitIsNormalized(t.m_Rotation);
}

/// As ToHavokTransform, with scale (1, 1, 1, 0).
inline void ToHavokQsTransform(const CMatrix4f& m, SPhysicsKitQsTransform& out)
{
    SPhysicsKitTransform rigid;
    ToHavokTransform(m, rigid);
    out.m_Translation = rigid.m_Translation;
    out.m_Translation.w = 0.0f;
    out.m_Rotation = PhysicsKitQuaternionFromRotation(rigid.m_Rotation);
    out.m_Scale = SPhysicsKitVector4{1.0f, 1.0f, 1.0f, 0.0f};
    VD_ASSERT_TEXT(IsQsTransformOk(out), "trans.isOk()");
}

/// The scale is dropped: rows 0 to 2 are the rotation's columns, row 3 the translation.
inline void FromHavokQsTransform(const SPhysicsKitQsTransform& t, CMatrix4f& out)
{
    SPhysicsKitQsTransform copy = t;
    copy.m_Scale.w = 0.0f;
    VD_ASSERT_TEXT(IsQsTransformOk(copy), "copy.isOk()");
    SPhysicsKitVector4 columns[3];
    PhysicsKitRotationFromQuaternion(copy.m_Rotation, columns);
    for (i32 i = 0; i < 3; ++i)
        out.SetRow4(i, CVector4f(columns[i].x, columns[i].y, columns[i].z, 0.0f));
    out.SetRow4(3, CVector4f(copy.m_Translation.x, copy.m_Translation.y, copy.m_Translation.z, 1.0f));
}

/// Row i of the 3x3 matrix becomes column i.
inline void ToHavokMatrix3(const CMatrix3f& m, SPhysicsKitMatrix3& out)
{
    bool finite = true;
    for (i32 i = 0; i < 3; ++i)
    {
        out.m_Columns[i] = SPhysicsKitVector4{m.m[i][0], m.m[i][1], m.m[i][2], 0.0f};
        finite = finite && PhysicsKitIsFinite3(out.m_Columns[i]);
    }
    VD_ASSERT_TEXT(finite, "trans.isOk()");
}
