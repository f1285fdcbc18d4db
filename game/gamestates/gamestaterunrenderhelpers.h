// The Run state's render helpers: the directional-light shadow clamp and its debug options, the sun and
// spot-light shadow slices, and the night light that follows the camera.
#pragma once

#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

/// Most shadow slices in one frame, sun cascades included.
constexpr u32 RUN_MAX_SHADOW_SLICES = 8;

/// The landscape's night-light settings: colour 0..255 per channel, range in metres (at least 0),
/// intensity and the offsets from the camera along the view, sideways and up.
struct SNightLightSettings
{
    f32 m_Red = 0.0f;
    f32 m_Green = 0.0f;
    f32 m_Blue = 0.0f;
    f32 m_Range = 0.0f;
    f32 m_Intensity = 0.0f;
    f32 m_OffsetForward = 0.0f;
    f32 m_OffsetSide = 0.0f;
    f32 m_OffsetUp = 0.0f;
};

/// The night light: a point light made (switched off) by the game system manager when the Run state's
/// settings exist.
struct SNightLight
{
    CVector3f m_Colour;   ///< linear colour
    CVector3f m_Position;
    f32 m_Range = 0.0f;
    f32 m_Intensity = 0.0f;
    bool m_Enabled = false;
};

/// A light that may cast a spot shadow.
struct SShadowLight
{
    CVector3f m_Position;
    CVector3f m_Direction; ///< unit direction the light shines along
    f32 m_ConeAngle = 0.0f; ///< half-angle, radians
    f32 m_Near = 0.0f;
    f32 m_Range = 0.0f;
    bool m_CastsShadows = false;
};

/// One spot-shadow slice: view and projection and the up vector the view was built with.
struct SShadowSlice
{
    u32 m_Index = 0;
    const SShadowLight* m_Light = nullptr;
    CVector3f m_Up;
    CMatrix4f m_View;
    CMatrix4f m_Projection;
    f32 m_Fov = 0.0f;
    f32 m_Near = 0.0f;
    f32 m_Far = 0.0f;
};

/// Sets the light from the settings and the camera frame: colour (value / 255)^2.2 per channel, position
/// camera - Z x forward offset + X x side offset + world up x up offset, enabled when the range exceeds
/// 0.1 and a channel exceeds 0.01. Asserts "m_NightLight != 0x0" (null does nothing) and
/// "range >= 0.0f".
void NightLightUpdate(SNightLight* light, const SNightLightSettings& settings, const CMatrix4f& camera);

/// Adds a slice for each shadow-casting light from slice `first_slice` on, until RUN_MAX_SHADOW_SLICES
/// slices exist; `out_slices` holds RUN_MAX_SHADOW_SLICES. Returns the final slice count.
u32 PlanSpotShadowSlices(const SShadowLight* lights, u32 light_count, u32 first_slice, SShadowSlice* out_slices);

/// The shadow clamp value: the clamp angle while "Clamp Shadows" is on, else 1.0.
f32 GameStateRunShadowClamp();
/// The debug options "Dev|Graphics|DirectionalLight|Clamp Shadows" (default on) and "...|Shadows Clamp
/// Angle" (default -0.12).
bool& GameStateRunClampShadows();
f32& GameStateRunShadowsClampAngle();
/// The night light the Run state updates (null: none), and the settings it reads each frame.
void GameStateRunSetNightLight(SNightLight* light);
SNightLightSettings& GameStateRunNightLightSettings();

/// The cascaded-shadow clamp and the sun flag (the renderer's cascaded shadows read them).
void UpdateRSM(f32 render_dt, f32 frame_fraction);
/// The night light and, on the first call, the shadow debug options.
void UpdateNightLight(f32 render_dt);
/// The sun cascades and the spot-shadow slices; nothing without the landscape, terrain and renderer.
void UpdateShadows(f32 render_dt, f32 frame_fraction);
