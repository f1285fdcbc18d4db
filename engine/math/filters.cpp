// Moving average, spring and random target updates.
#include "engine/math/filters.h"

#include <bit>
#include <cmath>

CEwma::CEwma(f32 a) : m_Alpha(a)
{
    VD_ASSERT(a > 0.0f && a < 1.0f);
}

void CEwma::Update(f32 x)
{
    if (m_First)
    {
        m_Value = x;
        m_First = false;
    }
    else
    {
        m_Value = (1.0f - m_Alpha) * m_Value + m_Alpha * x;
        if (Absf(m_Value) < 0.0001f)
            m_Value = 0.0f;
    }
#if VD_ASSERTS_ENABLED
    // A non-finite sample or average stops in an attached debugger; there is nothing to report.
    if (!std::isfinite(x) || !std::isfinite(m_Value))
        VD_DEBUG_BREAK();
#endif
}

void SSpring::Update(f32 target, f32 dt)
{
    m_Velocity = m_Velocity + (m_Damping * m_Velocity - m_Stiffness * (m_Value - target)) * dt;
    m_Value = m_Value + m_Velocity * dt;
}

void SRandomTarget::Update(f32 dt, bool allow_new)
{
    m_Timer -= dt;
    if (m_Timer < 0.0f && allow_new)
    {
        const f32 u1 = NextUnit(m_Seed);
        const f32 u2 = NextUnit(m_Seed);
        m_Value = m_ValueMin + (m_ValueMax - m_ValueMin) * u1;
        m_Timer = m_DelayMin + (m_DelayMax - m_DelayMin) * u2;
    }
}

void SRandomTarget::UpdateFollowing(f32 current, f32 dt)
{
    const i64 apart = i64(std::bit_cast<i32>(current)) - i64(std::bit_cast<i32>(m_Value));
    const bool allow_new = current == m_Value || (apart >= -1 && apart <= 1);
    Update(dt, allow_new);
}
