// Small stateful smoothing helpers: an exponentially weighted moving average, a spring pulled toward a
// target, and a random target that draws a new value and delay once the follower has caught up.
#pragma once

#include "engine/math/lcgrandom.h"

/// Exponentially weighted moving average; the first sample sets the value.
class CEwma
{
public:
    f32 m_Value = 0.0f;
    f32 m_Alpha = 0.02f;
    bool m_First = true;

    /// Smoothing factor 0.02 (arrays of averages are built this way).
    CEwma() = default;
    /// Reports "a > 0.0f && a < 1.0f" for a factor outside (0, 1) and keeps it anyway.
    explicit CEwma(f32 a);

    /// value <- (1 - alpha) value + alpha x; a magnitude below 0.0001 snaps to exactly 0.
    void Update(f32 x);
    void AddSample(f32 x) { Update(x); }
    f32 GetValue() const { return m_Value; }
};

/// A value pulled toward a target by semi-implicit Euler; a negative damping damps, a positive one excites.
struct SSpring
{
    f32 m_Stiffness = 0.0f;
    f32 m_Damping = 0.0f;
    f32 m_Value = 0.0f;
    f32 m_Velocity = 0.0f;

    void Update(f32 target, f32 dt);
};

/// A target value redrawn (with a new delay) when the delay has run out and a new value is allowed.
struct SRandomTarget
{
    f32 m_ValueMin = 0.0f;
    f32 m_ValueMax = 0.0f;
    f32 m_DelayMin = 0.0f;
    f32 m_DelayMax = 0.0f;
    f32 m_Timer = 0.0f;
    f32 m_Value = 0.0f;
    CLcgRandom m_Seed;

    /// Counts the timer down; below 0 and with allow_new, draws the value and then the delay.
    void Update(f32 dt, bool allow_new);
    /// Update that allows a new target only when `current` is within one unit in the last place of it.
    void UpdateFollowing(f32 current, f32 dt);
};
