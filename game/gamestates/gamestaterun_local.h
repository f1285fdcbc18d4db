// Render-update steps that the full render update and the light render path share.
#pragma once

#include "game/gameobject/gameupdateinfo.h"

class CCamera;

/// The reserve world's render update with the render step and frame fraction.
void GameStateRunReserveWorldRender(const SGameUpdateInfo& info);
/// The debug render with the current camera (which waits for AI job 2 first).
void GameStateRunDebugRender(const SGameUpdateInfo& info);
/// The debug render with the given camera record (may be null).
void GameStateRunDebugRender(const SGameUpdateInfo& info, const CCamera* camera);
/// The debug server's per-frame step with the clock frame step, when the server exists.
void GameStateRunDebugServerUpdate(const SGameUpdateInfo& info);
/// The resource loader manager's per-frame step at the end of both render paths.
void GameStateRunResourceLoaderUpdate();
