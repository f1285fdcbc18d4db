// Per-frame steps the Frontend, Load and Run states share: the developer tools and the physics step
// with its console switch, and the pause status.
#pragma once

#include "libs/corelibs/types.h"

/// The physics step: when the game clock's time scale is at least 0.1, the physics system exists and
/// "debug_physics_update" is 1, the physics system's update with `dt`. The caller holds the physics
/// world's write mark (asserted).
void GameState_UpdatePhysics(f32 dt);
/// The "debug_physics_update" value ("Do game physics", default 1).
u32& GameStateDebugPhysicsUpdate();
/// Registers "debug_physics_update" on the console when one exists; false when none does.
bool GameStateRegisterConsoleVariables();
/// The developer tools' frame: keyboard router, hot keys, then the console (each when it exists).
void GameState_UpdateDeveloperTools(f32 dt);

/// Pause-reason bits: a pausing camera, the debug menu, the event handler's pause flag, the pause
/// utility in its paused state.
enum EPauseReason : u32
{
    E_PAUSE_REASON_CAMERA = 0x01,
    E_PAUSE_REASON_DEBUG_MENU = 0x02,
    E_PAUSE_REASON_EVENT_HANDLER = 0x10,
    E_PAUSE_REASON_PAUSE_UTILITY = 0x40,
};
/// The pause reasons that hold now (systems that do not exist add none).
u32 GetPauseReasons();
/// In Frontend and Run only: the pause utility's step with `step_time`, then the game clock is paused
/// exactly when a pause reason holds.
void UpdatePausedStatus(f32 step_time);
