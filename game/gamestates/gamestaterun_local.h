// Render-update steps that the full render update and the light render path share.
#pragma once

#include "game/gameobject/gameupdateinfo.h"

/// The reserve world's render update with the render step and frame fraction.
void GameStateRunReserveWorldRender(const SGameUpdateInfo& info);
/// The debug render with the camera snapshot; waits for AI job 2 first.
void GameStateRunDebugRender(const SGameUpdateInfo& info);
/// The resource loader manager's per-frame step at the end of both render paths.
void GameStateRunResourceLoaderUpdate();
