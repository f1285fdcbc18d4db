// The Run state: one simulation step of play (pre-simulation, the game world's phases, the physics
// step, post-simulation), the render update, the light render path, and enter and exit.
#pragma once

#include "engine/camera/camera.h"
#include "game/gameobject/gameupdateinfo.h"
#include "game/gamestates/gamestate.h"

class CGameStateRun
{
public:
    /// One simulation step with the frame record.
    static void Update(const SGameUpdateInfo& info);
    /// The full render update: every system that makes render data, then the draw-thread sync.
    static void UpdateRender(const SGameUpdateInfo& info);
    /// The render update of frames without a full render: UI, sound, streaming, deletions, debug.
    static void UpdateLightRender(const SGameUpdateInfo& info);
    /// The full render update when the renderer asks for a full render, else the light render path.
    static void UpdateRenderOrLight(const SGameUpdateInfo& info);
    /// Shows the in-game UI, resets the per-visit values and announces the state; nothing when entered.
    static void Enter();
    /// Hides the UI and waits for the state's jobs; nothing when not entered.
    static void Exit();
    /// `RunStateEntered`.
    static bool IsEntered();
    /// Installs the handlers with the game-state machine and the wait for the previous frame's jobs with
    /// the game system manager (its other hooks stay).
    static void Install();
    /// The Run state's handlers {Enter, Exit, Update, UpdateRenderOrLight} for the game-state machine.
    static SGameStateHandlers GetHandlers();
    /// `CameraSnapshot`: the current camera as it was at the start of the last update.
    static const CCamera& GetCameraSnapshot();

private:
    /// The render update's steps inside its profiler category.
    static void UpdateRenderSteps(const SGameUpdateInfo& info);
};
