// Spheres: SSphere (centre and radius) and SBoundingSphere (which also keeps the squared radius).
#pragma once

#include "engine/math/vector.h"

struct SSphere
{
    CVector3f m_Center;
    f32 m_Radius = 0.0f;

    SSphere() = default;
    SSphere(const CVector3f& center, f32 radius) : m_Center(center), m_Radius(radius) {}

    /// (r1 + r2)^2 > |c1 - c2|^2: touching spheres do not overlap.
    bool Overlaps(const SSphere& other) const
    {
        const f32 r = m_Radius + other.m_Radius;
        return r * r > GetDistanceSqrd(m_Center, other.m_Center);
    }
};

struct SBoundingSphere
{
    CVector3f m_Center;
    f32 m_Radius = 0.0f;
    f32 m_RadiusSqrd = 0.0f;

    SBoundingSphere() = default;
    SBoundingSphere(const CVector3f& center, f32 radius) : m_Center(center), m_Radius(radius), m_RadiusSqrd(radius * radius) {}

    /// Spans both spheres along the line of their centres (asserting normalise, so equal centres report).
    /// Encloses both only when neither contains the other.
    void Grow(const SSphere& other)
    {
        const CVector3f u = (other.m_Center - m_Center).Normalize();
        const CVector3f s = m_Center - u * m_Radius;
        const CVector3f e = other.m_Center + u * other.m_Radius;
        m_Center = (s + e) * 0.5f;
        m_Radius = (e - s).GetLength() * 0.5f;
        m_RadiusSqrd = m_Radius * m_Radius;
    }
};
