// The operations the game states' shared steps ask of neighbouring systems, answered by the systems
// the program has.
#pragma once

#include "game/gamestates/gamestatesteps.h"

/// Forwards the shared steps' render-time sound operations, the draw-thread wait and the input step to
/// the sound system, the graphics engine and the input manager (each when it exists); everything else
/// keeps the do-nothing answers.
class CGameFrameServices : public IGameStateFrameServices
{
public:
    void SoundBeginUpdateRender(f32 render_step, f32 clock_frame_step, f32 frame_fraction) override;
    void SoundFinishUpdateRender() override;
    void WaitForDrawThread() override;
    bool IsInputActive() const override;
    void InputUpdate(f32 step_time) override;
    void InputUpdateRender(f32 step_time) override;
};
