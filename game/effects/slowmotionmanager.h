// CSlowMotionManager: blends the game clock's time scale towards a slow-motion value along a cubic
// curve, holds it, and blends back; callers may wait for the blend to pass a threshold.
#pragma once

#include <vector>

#include "libs/corelibs/base/types.h"

class CSlowMotionManager
{
public:
    /// Called once when the blend reaches the registered threshold, or when the blend turns back.
    typedef void (*Callback)(void* user);

    virtual ~CSlowMotionManager() = default;

    /// Starts slow motion: remaining time = blend-in + hold + blend-out; with no blend-in and no hold
    /// the blend is full at once.
    void Start(f32 blend_in, f32 hold, f32 blend_out, f32 time_scale);
    /// Moves the blend, fires the callbacks it passed, and sets the clock's time scale (when the clock
    /// exists) to (1 - c) + c * slow-motion scale, c the curve value of the blend.
    void Update(f32 dt);
    /// Waits for the blend to reach `threshold`; a null callback asserts and is dropped.
    void RegisterCallback(f32 threshold, Callback callback, void* user);

    f32 GetBlend() const { return m_Blend; }
    f32 GetRemainingTime() const { return m_RemainingTime; }
    /// The time scale the last update computed (1 before any).
    f32 GetTimeScale() const { return m_CurrentTimeScale; }
    /// The four control values of the blend curve, (0, 0, 1, 1) after construction.
    void SetCurve(f32 c0, f32 c1, f32 c2, f32 c3);
    u32 GetPendingCallbackCount() const { return static_cast<u32>(m_Callbacks.size()); }

private:
    struct SWaiting
    {
        f32 m_Threshold;
        Callback m_Callback;
        void* m_User;
    };
    /// Fires and removes every waiting callback whose threshold is at most `limit`.
    void FireUpTo(f32 limit);

    f32 m_Blend = 0.0f;
    f32 m_BlendInTime = 0.0f;
    f32 m_BlendOutTime = 0.0f;
    f32 m_RemainingTime = 0.0f;
    f32 m_SlowMotionTimeScale = 1.0f;
    f32 m_Curve[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 m_CurrentTimeScale = 1.0f;
    std::vector<SWaiting> m_Callbacks;
};
