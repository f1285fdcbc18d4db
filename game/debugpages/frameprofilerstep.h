// The game object's once-per-frame step of the frame profiler: enabling, the pause countdown, the
// gathering and end-of-frame steps, and the display's controller input while paused.
#pragma once

#include "libs/corelibs/base/types.h"

class CFrameProfiler;

/// What the game object keeps for the profiler step.
struct SFrameProfilerStepState
{
    /// Frames until a pause request is dropped; -1 when none runs.
    i32 m_Countdown = -1;
    /// The profiler's display takes controller input while paused.
    bool m_DisplaySwitch = false;
    bool m_PauseRequest = false;
    /// The profiler's pause flag as set by the last step.
    bool m_Paused = false;
};

/// Number of controller buttons the display reads.
constexpr u32 FRAME_PROFILER_BUTTON_COUNT = 9;

/// Fills the display's button states; no controller is read for it, so they stay false.
void QueryFrameProfilerButtons(bool (&buttons)[FRAME_PROFILER_BUTTON_COUNT]);
/// While paused: the ninth button toggles the display switch; with the display on, the fifth starts a
/// 10-frame countdown, else the display takes the other buttons' input for dt.
void UpdateFrameProfilerDisplay(CFrameProfiler& profiler, SFrameProfilerStepState& state, f32 dt);
/// One frame: enables the profiler, counts the pause countdown down (clearing the request when it ends),
/// sets the pause flag (never while `hold`), gathers, updates the display and ends the frame.
/// Nothing without a profiler.
void StepFrameProfiler(CFrameProfiler* profiler, SFrameProfilerStepState& state, f32 dt, bool hold);
