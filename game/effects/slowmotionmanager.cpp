// The slow-motion blend and its threshold callbacks.
#include "game/effects/slowmotionmanager.h"

#include <limits>

#include "components/appsystem/clock.h"
#include "libs/corelibs/base/assert.h"

void CSlowMotionManager::Start(f32 blend_in, f32 hold, f32 blend_out, f32 time_scale)
{
    m_BlendInTime = blend_in;
    m_BlendOutTime = blend_out;
    m_RemainingTime = blend_in + hold + blend_out;
    m_SlowMotionTimeScale = time_scale;
    if (blend_in == 0.0f && hold == 0.0f)
        m_Blend = 1.0f;
}

void CSlowMotionManager::SetCurve(f32 c0, f32 c1, f32 c2, f32 c3)
{
    m_Curve[0] = c0;
    m_Curve[1] = c1;
    m_Curve[2] = c2;
    m_Curve[3] = c3;
}

void CSlowMotionManager::RegisterCallback(f32 threshold, Callback callback, void* user)
{
    VD_ASSERT(callback != nullptr && "Null callback being given to slow motion manager");
    if (!callback)
        return;
    m_Callbacks.push_back(SWaiting{threshold, callback, user});
}

void CSlowMotionManager::FireUpTo(f32 limit)
{
    // Taken off the list before any fires, so that a callback may register another for a later update.
    std::vector<SWaiting> due;
    std::vector<SWaiting> kept;
    for (const SWaiting& waiting : m_Callbacks)
        (waiting.m_Threshold <= limit ? due : kept).push_back(waiting);
    m_Callbacks.swap(kept);
    for (const SWaiting& waiting : due)
        waiting.m_Callback(waiting.m_User);
}

void CSlowMotionManager::Update(f32 dt)
{
    if (m_RemainingTime > m_BlendOutTime)
    {
        m_Blend = m_BlendInTime > 0.0f ? m_Blend + dt / m_BlendInTime : 1.0f;
        if (m_Blend > 1.0f)
            m_Blend = 1.0f;
        FireUpTo(m_Blend);
    }
    else
    {
        m_Blend = m_BlendOutTime > 0.0f ? m_Blend - dt / m_BlendOutTime : 0.0f;
        if (m_Blend < 0.0f)
            m_Blend = 0.0f;
        FireUpTo(std::numeric_limits<f32>::infinity());
    }

    const f32 gain = m_Blend;
    VD_ASSERT(gain >= 0 && gain <= 1);
    const f32 t = gain;
    const f32 u = 1.0f - t;
    const f32 c = u * u * u * m_Curve[0] + 3.0f * u * u * t * m_Curve[1] + 3.0f * u * t * t * m_Curve[2] +
                  t * t * t * m_Curve[3];
    m_CurrentTimeScale = (1.0f - c) * 1.0f + c * m_SlowMotionTimeScale;
    if (Base::CClock* clock = Base::CClock::Instance)
        clock->m_TimeScale = m_CurrentTimeScale;

    m_RemainingTime -= dt;
    if (m_RemainingTime < 0.0f)
        m_RemainingTime = 0.0f;
}
