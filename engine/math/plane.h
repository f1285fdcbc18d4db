// SPlane: a plane as a CVector4f (normal x, y, z and offset d; signed distance n.p + d), with ray
// intersection, point classification and the cone tests that frustum culling uses.
#pragma once

#include "engine/math/vector.h"

/// Result of SPlane::Classify.
enum EPlaneSide : i32
{
    E_PLANE_BEHIND = 0,
    E_PLANE_IN_FRONT = 1,
    E_PLANE_ON = 2,
};

struct SPlane : public CVector4f
{
    SPlane() = default;
    SPlane(f32 nx, f32 ny, f32 nz, f32 d) : CVector4f(nx, ny, nz, d) {}
    SPlane(const CVector3f& normal, f32 d) : CVector4f(normal, d) {}
    explicit SPlane(const CVector4f& v) : CVector4f(v) {}

    CVector3f GetNormal() const { return CVector3f(x, y, z); }
    /// Divides all four components by the length of the normal (no assert).
    SPlane& Normalize()
    {
        const f32 r = 1.0f / GetNormal().GetLength();
        Scale(r);
        return *this;
    }
    /// n.p + d.
    f32 GetDistance(const CVector3f& p) const { return x * p.x + y * p.y + z * p.z + w; }
    /// The point where the ray o + v t meets the plane; a parallel ray yields its origin.
    CVector3f IntersectRay(const CVector3f& o, const CVector3f& v) const
    {
        const f32 g = GetNormal().Dot(v);
        const f32 t = g != 0.0f ? -(GetNormal().Dot(o) + w) / g : 0.0f;
        return o + v * t;
    }
    /// In front (n.p + d > 0), on the plane (= 0) or behind (otherwise, also for NaN).
    EPlaneSide Classify(const CVector3f& p) const
    {
        const f32 d = GetDistance(p);
        if (d > 0.0f)
            return E_PLANE_IN_FRONT;
        if (d == 0.0f)
            return E_PLANE_ON;
        return E_PLANE_BEHIND;
    }
    /// True when the whole cone (apex, base centre, axis, base radius) lies in front of the plane: the apex
    /// and the base rim point farthest toward -n are both in front.
    bool IsConeInFront(const CVector3f& apex, const CVector3f& baseCenter, const CVector3f& axis, f32 radius) const;
    /// True when the whole spot cone (apex, unit axis, range, cosine and sine of the half angle) lies in
    /// front of the plane.
    bool IsSpotConeInFront(const CVector3f& apex, const CVector3f& axis, f32 range, f32 cosAngle, f32 sinAngle) const;
};

inline bool SPlane::IsConeInFront(const CVector3f& apex, const CVector3f& baseCenter, const CVector3f& axis,
                                  f32 radius) const
{
    const CVector3f n = GetNormal();
    // The part of -n perpendicular to the axis points at the rim point nearest the back of the plane.
    const CVector3f toward = -axis.Cross(n.Cross(axis));
    CVector3f q = baseCenter;
    if (toward.GetLengthSqrd() > 0.0f)
        q = baseCenter + toward.GetNormalized() * radius;
    return GetDistance(apex) > 0.0f && GetDistance(q) > 0.0f;
}

inline bool SPlane::IsSpotConeInFront(const CVector3f& apex, const CVector3f& axis, f32 range, f32 cosAngle,
                                      f32 sinAngle) const
{
    const f32 l = GetNormal().Dot(axis);
    const f32 m = GetDistance(apex);
    if (-l > cosAngle)
        return m > range;
    if (l > sinAngle)
        return m > 0.0f;
    return m + range * (l * cosAngle - Sqrtf(1.0f - l * l) * sinAngle) > 0.0f;
}
