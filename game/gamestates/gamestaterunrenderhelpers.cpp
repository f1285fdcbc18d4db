// Shadow clamp, shadow slices and the night light of the Run state's render update.
#include "game/gamestates/gamestaterunrenderhelpers.h"

#include <cmath>

#include "components/console/debugmenu.h"
#include "components/graphics/graphicsengine.h"
#include "engine/camera/camera.h"
#include "game/landscape/landscapemanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/profile/profiler.h"

namespace
{
constexpr f32 COLOUR_GAMMA = 2.2f;
constexpr f32 MIN_ENABLED_RANGE = 0.1f;
constexpr f32 MIN_ENABLED_CHANNEL = 0.01f;
// A light closer to vertical than this takes the z axis as its up vector.
constexpr f32 VERTICAL_LIGHT = 0.999f;
constexpr f32 MIN_SHADOW_NEAR = 0.01f;

CStaticDebugMenuBool s_ClampShadows("Dev|Graphics|DirectionalLight|Clamp Shadows", true);
CStaticDebugMenuFloat s_ShadowsClampAngle("Dev|Graphics|DirectionalLight|Shadows Clamp Angle", -0.12f, 0.01f);
SNightLight* s_NightLight = nullptr;
SNightLightSettings s_NightLightSettings;

f32 LinearChannel(f32 value)
{
    const f32 linear = std::pow(0.003921569f * value, COLOUR_GAMMA);
    return linear > 0.0f ? linear : 0.0f;
}
} // namespace

bool& GameStateRunClampShadows()
{
    return s_ClampShadows.m_Value;
}

f32& GameStateRunShadowsClampAngle()
{
    return s_ShadowsClampAngle.m_Value;
}

f32 GameStateRunShadowClamp()
{
    return s_ClampShadows.m_Value ? s_ShadowsClampAngle.m_Value : 1.0f;
}

void GameStateRunSetNightLight(SNightLight* light)
{
    s_NightLight = light;
}

SNightLightSettings& GameStateRunNightLightSettings()
{
    return s_NightLightSettings;
}

void NightLightUpdate(SNightLight* light, const SNightLightSettings& settings, const CMatrix4f& camera)
{
    VD_ASSERT_TEXT(light != nullptr, "m_NightLight != 0x0");
    if (!light)
        return;
    light->m_Colour = CVector3f(LinearChannel(settings.m_Red), LinearChannel(settings.m_Green),
                                LinearChannel(settings.m_Blue));
    light->m_Position = camera.GetTranslation() - camera.GetAt() * settings.m_OffsetForward +
                        camera.GetRow(0) * settings.m_OffsetSide + CVector3f(0.0f, settings.m_OffsetUp, 0.0f);
    VD_ASSERT_TEXT(settings.m_Range >= 0.0f, "range >= 0.0f");
    light->m_Range = settings.m_Range;
    light->m_Intensity = settings.m_Intensity;
    const CVector3f& c = light->m_Colour;
    light->m_Enabled = settings.m_Range > MIN_ENABLED_RANGE &&
                       (c.x > MIN_ENABLED_CHANNEL || c.y > MIN_ENABLED_CHANNEL || c.z > MIN_ENABLED_CHANNEL);
}

u32 PlanSpotShadowSlices(const SShadowLight* lights, u32 light_count, u32 first_slice, SShadowSlice* out_slices)
{
    u32 slice = first_slice;
    for (u32 i = 0; i < light_count && slice < RUN_MAX_SHADOW_SLICES; ++i)
    {
        const SShadowLight& light = lights[i];
        if (!light.m_CastsShadows)
            continue;
        SShadowSlice& out = out_slices[slice];
        out.m_Index = slice;
        out.m_Light = &light;
        out.m_Up = std::fabs(light.m_Direction.y) > VERTICAL_LIGHT ? CVector3f(0.0f, 0.0f, 1.0f)
                                                                    : CVector3f(0.0f, 1.0f, 0.0f);
        out.m_View.MakeViewLookDirection(light.m_Position, light.m_Direction, out.m_Up);
        out.m_Fov = 2.0f * light.m_ConeAngle;
        out.m_Near = light.m_Near > MIN_SHADOW_NEAR ? light.m_Near : MIN_SHADOW_NEAR;
        out.m_Far = light.m_Range;
        out.m_Projection.MakePerspectiveFov(out.m_Fov, 1.0f, out.m_Near, out.m_Far);
        ++slice;
    }
    return slice;
}

void UpdateRSM(f32, f32)
{
    // The renderer's cascaded shadows take GameStateRunShadowClamp() and the sun flag here once the
    // renderer has cascaded shadows.
}

void UpdateNightLight(f32)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdateNightLight");
    if (s_NightLight)
    {
        const NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
        const CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
        NightLightUpdate(s_NightLight, s_NightLightSettings, camera ? camera->GetTransform() : CMatrix4f());
    }
    // The shadow manager and the cascaded shadows take GameStateRunShadowClamp() here once they exist.
}

void UpdateShadows(f32, f32)
{
    // The sun cascades need the landscape's shadow preset, the terrain system and a renderer with a
    // shadow manager; until all exist there are no slices to place.
    if (!CLandscapeManager::Instance || !NGraphicsEngine::CGraphicsEngine::Instance)
        return;
}
