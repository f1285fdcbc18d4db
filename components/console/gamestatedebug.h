// Developer options of the game states that belong to no single system: the physics drawing
// toggles and the "Dev" debug-menu entries that run console commands or edit game flags.
#pragma once

#include "libs/corelibs/base/types.h"

class CDebugMenu;

/// Flags and numbers of the game that the debug menu edits.
struct SGameStateDebugOptions
{
    bool m_PostEffectsEditMode = false;
    bool m_TreeBoundingBoxView = true;
    bool m_TreeBoundingBoxShadow0123 = true;
    bool m_TreeBoundingBoxRsm = true;
    bool m_MeasuringTool = false;
    bool m_AngleChecker = false;
    bool m_ControllerDisplayShown = false;
    bool m_ControllerDisplayLarge = false;
    bool m_ControllerDisplaySmall = false;
    bool m_ControllerDisplayVeskin = false;
    f32 m_ControllerDisplayScale = 100.0f;
    f32 m_ControllerDisplayCentreX = 640.0f;
    f32 m_ControllerDisplayCentreY = 653.0f;
    bool m_AnalogStickBackground = true;
    f32 m_AnalogStickScale = 100.0f;
    f32 m_AnalogStickOffsetXScale = 100.0f;
    f32 m_AnalogStickOffsetY = 0.0f;
};
extern SGameStateDebugOptions g_GameStateDebugOptions;

/// The physics system's debug-drawing flags; a null flag gets no toggle.
struct SPhysicsDebugFlags
{
    bool* m_Draw = nullptr;
    bool* m_DrawTrigger = nullptr;
    bool* m_DrawActiveCollisionAgents = nullptr;
    bool* m_DrawInactiveCollisionAgents = nullptr;
};

/// Registers the four physics toggles with the console and the "Dev" entries with the menu, in
/// order; `force_30fps` is the game's flag that the "ToggleForce30FPS" entry text reports.
void RegisterGameStateDebugOptions(const SPhysicsDebugFlags& physics, CDebugMenu* menu, bool force_30fps);
