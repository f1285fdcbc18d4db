// SQuatTransform (a rotation with a position, the compact rigid transform) and the interpolation of
// CMatrix4f transforms through quaternions.
#pragma once

#include "engine/math/quaternion.h"

struct SQuatTransform
{
    CQuaternion m_Rotation;
    CVector3f m_Translation;

    SQuatTransform() = default;
    SQuatTransform(const CQuaternion& rotation, const CVector3f& translation)
        : m_Rotation(rotation), m_Translation(translation)
    {
    }
    /// Rotation from the 3x3 part, translation from row 3.
    explicit SQuatTransform(const CMatrix4f& matrix);

    /// The matrix of the rotation with the translation in row 3 and column 3 = (0, 0, 0, 1).
    void TransformToMatrix(CMatrix4f& out) const;
    /// Rotation by LerpShortest (not normalised), translation by LerpInPlace toward other.
    void BlendTransform(f32 t, const SQuatTransform& other);
    /// The inverse: inverted rotation, and the inverted rotation applied to -translation.
    SQuatTransform GetInverse() const;
    bool Verify() const { return m_Rotation.Verify() && m_Translation.Verify(); }
};

/// Blends two transforms: t <= 0 gives T0 exactly, t >= 1 gives T1 exactly; otherwise the rotations are
/// interpolated as quaternions (LerpShortest, normalised) and the positions linearly. Asserts finite
/// inputs and output and t in [0, 1]. out may be T0 or T1.
void InterpolateTransform(const CMatrix4f& T0, const CMatrix4f& T1, f32 t, CMatrix4f& out);
/// As InterpolateTransform with Slerp limited to maxAngle (quaternion half angle) per call.
void InterpolateTransformLimited(const CMatrix4f& T0, const CMatrix4f& T1, f32 t, f32 maxAngle, CMatrix4f& out);
/// Interpolates by t = speed * dt / distance between the positions (held in [0, 1] when clamp is set);
/// returns t.
f32 MoveTransformTowards(const CMatrix4f& T0, const CMatrix4f& T1, f32 speed, f32 dt, bool clamp, CMatrix4f& out);
