// Per-frame steps the Frontend, Load and Run states share: the developer tools and the physics step
// with its console switch.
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
