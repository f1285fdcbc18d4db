// SQuatTransform and the quaternion interpolation of CMatrix4f transforms.
#include "engine/math/quattransform.h"

SQuatTransform::SQuatTransform(const CMatrix4f& matrix)
{
    m_Rotation.FromMatrix(matrix);
    m_Translation = matrix.GetTranslation();
}

void SQuatTransform::TransformToMatrix(CMatrix4f& out) const
{
    m_Rotation.ToMatrix(out);
    out.SetTranslation(m_Translation);
    out.m[3][3] = 1.0f;
}

void SQuatTransform::BlendTransform(f32 t, const SQuatTransform& other)
{
    m_Rotation.LerpShortest(t, other.m_Rotation);
    m_Translation.LerpInPlace(t, other.m_Translation);
}

SQuatTransform SQuatTransform::GetInverse() const
{
    SQuatTransform r;
    r.m_Rotation = m_Rotation;
    r.m_Rotation.Invert();
    r.m_Translation = r.m_Rotation.Rotate(-m_Translation);
    return r;
}

namespace
{
/// The shared body of the interpolations: the end points exactly, otherwise the blended rotation (made
/// by blend from q0 toward q1) and the lerped position.
template <typename TBlend>
void InterpolateWith(const CMatrix4f& T0, const CMatrix4f& T1, f32 t, CMatrix4f& out, TBlend blend)
{
    VD_ASSERT(T0.Verify());
    VD_ASSERT(T1.Verify());
    VD_ASSERT(t >= 0.f);
    VD_ASSERT(t <= 1.f);
    if (!(t > 0.0f))
        out = T0;
    else if (t >= 1.0f)
        out = T1;
    else
    {
        CQuaternion q0, q1;
        q0.FromMatrix(T0);
        q1.FromMatrix(T1);
        blend(q0, q1);
        q0.Normalize();
        const CVector3f position = Lerp(T0.GetTranslation(), T1.GetTranslation(), t);
        q0.ToMatrix(out);
        out.SetTranslation(position);
        out.m[3][3] = 1.0f;
    }
    VD_ASSERT(out.Verify());
}
} // namespace

void InterpolateTransform(const CMatrix4f& T0, const CMatrix4f& T1, f32 t, CMatrix4f& out)
{
    InterpolateWith(T0, T1, t, out, [t](CQuaternion& q0, const CQuaternion& q1) { q0.LerpShortest(t, q1); });
}

void InterpolateTransformLimited(const CMatrix4f& T0, const CMatrix4f& T1, f32 t, f32 maxAngle, CMatrix4f& out)
{
    InterpolateWith(T0, T1, t, out,
                    [t, maxAngle](CQuaternion& q0, const CQuaternion& q1) { q0.Slerp(t, q1, maxAngle); });
}

f32 MoveTransformTowards(const CMatrix4f& T0, const CMatrix4f& T1, f32 speed, f32 dt, bool clamp, CMatrix4f& out)
{
    f32 t = speed * dt / GetDistance(T0.GetTranslation(), T1.GetTranslation());
    if (clamp)
        t = Clampf(t, 0.0f, 1.0f);
    InterpolateTransform(T0, T1, t, out);
    return t;
}
