// The frame record the game's top level fills once per simulation step and hands to the current
// state's update and render update, and on to the systems those updates drive.
#pragma once

#include "libs/corelibs/base/types.h"

struct SGameUpdateInfo
{
    f32 m_StepTime = 0.0f;       ///< simulation step, seconds
    f32 m_CameraStepTime = 0.0f; ///< camera step, seconds
    f32 m_RawFrameTime = 0.0f;   ///< wall time of the frame, seconds
    f32 m_ClockFrameStep = 0.0f; ///< the game clock's step this frame, seconds (0 while paused)
    f32 m_RenderStep = 0.0f;     ///< render step, seconds, at most 1.0
    f32 m_FrameFraction = 0.0f;  ///< 0 to 1: how far the render time lies between two steps
    bool m_Paused = false;
};
