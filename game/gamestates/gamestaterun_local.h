// Render-update steps that the full render update and the light render path share.
#pragma once

#include "game/gameobject/gameupdateinfo.h"

/// The reserve world's render update with the render step and frame fraction.
void GameStateRunReserveWorldRender(const SGameUpdateInfo& info);
/// The debug render with the camera snapshot; waits for AI job 2 first.
void GameStateRunDebugRender(const SGameUpdateInfo& info);
/// The resource loader manager's per-frame step at the end of both render paths.
void GameStateRunResourceLoaderUpdate();
/// The landscape's render update with the render step and frame fraction.
void GameStateRunLandscapeRender(const SGameUpdateInfo& info);
/// The UI's pre-render start (clock frame step, frame fraction) and its later synchronisation.
void GameStateRunUIStartPreRender(const SGameUpdateInfo& info);
void GameStateRunUISyncPreRender();
/// The debug server's per-frame update with the clock frame step, and its traffic report.
void GameStateRunDebugServerUpdate(const SGameUpdateInfo& info);
