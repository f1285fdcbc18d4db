// SOrientedBox: a box with half extents, a local transform relative to its owner, a world centre and world
// axis rows; containment (closed), corners, box-box separating axes and a slab line test.
#pragma once

#include "engine/math/matrix.h"
#include "engine/math/matrix3.h"

struct SOrientedBox
{
    CVector3f m_HalfExtents;
    CMatrix4f m_LocalTransform;
    CVector3f m_Center;
    CMatrix3f m_Axes;

    /// Half extents (max - min) / 2, centre = T's position + TransformVector(min + half extents), axes = the
    /// 3x3 part of T. The local transform is not written.
    SOrientedBox& FromCornersAndTransform(const CVector3f& minCorner, const CVector3f& maxCorner, const CMatrix4f& T);
    void SetLocalTransform(const CMatrix4f& matrix) { m_LocalTransform = matrix; }
    /// Places the box by W = m_LocalTransform * M: centre = W's row 3, axes = W's rows 0-2.
    void TransformBy(const CMatrix4f& M);
    const CVector3f& GetCenter() const { return m_Center; }
    CVector3f GetAxis(i32 i) const { return m_Axes.GetRow(i); }
    /// Closed containment: on a face counts as inside.
    bool IsInside(const CVector3f& p) const;
    /// The eight corners (+X half first, +Z for corners 0, 1, 4, 5, +Y for even corners).
    void GetCorners(CVector3f out[8]) const;
    /// Separating-axis test of two oriented boxes.
    bool Intersects(const SOrientedBox& other) const;
    /// Slab test of the line o + d t: entry (never below the smallest normal float) and exit parameters.
    bool IntersectLine(const CVector3f& o, const CVector3f& d, f32& tEnter, f32& tExit) const;

private:
    f32 HalfExtent(i32 i) const { return m_HalfExtents[i]; }
};
