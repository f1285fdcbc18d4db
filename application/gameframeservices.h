// The operations the game states' shared steps ask of neighbouring systems, answered by the systems
// the program has.
#pragma once

#include "game/gamestates/gamestatesteps.h"

/// Forwards the shared steps' render-time sound operations and the draw-thread wait to the sound
/// system and the graphics engine (each when it exists); everything else keeps the do-nothing answers.
class CGameFrameServices : public IGameStateFrameServices
{
public:
    void SoundBeginUpdateRender(f32 render_step, f32 clock_frame_step, f32 frame_fraction) override;
    void SoundFinishUpdateRender() override;
    void WaitForDrawThread() override;
};
