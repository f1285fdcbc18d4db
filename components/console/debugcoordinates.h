// Debug coordinates: places in the world listed in "settings/debugcoordinates.txt" and
// "settings/penetratingentities.txt" that the game marks with spheres and labels.
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

struct SDebugCoordinate
{
    f32 m_X = 0.0f;
    f32 m_Y = 0.0f;
    f32 m_Z = 0.0f;
    f32 m_Colour[4] = {};
    std::string m_Label;
    i32 m_Radius = 0;
};

struct SDebugCoordinates
{
    bool m_Enabled = false;
    bool m_ShowText = false;
    i32 m_CullDistance = 64000;
    i32 m_DefaultRadius = 30;
    f32 m_DefaultColour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    std::vector<SDebugCoordinate> m_Entries;
};

/// The drawing the entries need; without a sphere drawer (no render engine) nothing is drawn.
struct SDebugCoordinateDrawing
{
    void (*m_DrawSphere)(const f32* centre, f32 radius, const f32* colour, bool solid) = nullptr;
    /// World-space text; dropped by the debug renderer while it is switched off.
    void (*m_DrawWorldText)(const f32* position, const f32* colour, f32 scale, const char* text) = nullptr;
};

/// Resets the record: disabled, cull distance 64000, radius 30, yellow, no entries (show text kept).
void ResetDebugCoordinates(SDebugCoordinates& coordinates);
/// Adds the entries and settings of one file's text; settings stay in force for later texts.
void ParseDebugCoordinates(SDebugCoordinates& coordinates, const std::string& text);
/// Resets the record and reads both files, skipping a missing one silently.
void LoadDebugCoordinates(SDebugCoordinates& coordinates);
/// Loads the files; true.
bool InitDebugCoordinates(SDebugCoordinates& coordinates);
/// Draws the entries within the cull distance of the camera (null: the origin).
void DrawDebugCoordinates(const SDebugCoordinates& coordinates, const f32* camera,
                          const SDebugCoordinateDrawing& drawing);
