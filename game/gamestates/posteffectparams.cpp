// Post-effect parameters of the Run state and the gamepad tuning page over them.
#include "game/gamestates/posteffectparams.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "components/devtools/debugdraw.h"
#include "components/graphics/graphicsengine.h"
#include "engine/math/vector.h"

namespace
{
using NGraphicsEngine::CPostEffectsManager;

constexpr f32 MAX = FLT_MAX;
const SPostEffectTuningRow ROWS[POST_EFFECT_TUNING_ROW_COUNT] = {
    {0, 0, 0.01f, 0.0f, 1.0f},       {1, 6, 0.01f, 0.0f, 2.0f},        {1, 7, 0.01f, -MAX, MAX},
    {1, 8, 0.01f, -MAX, MAX},        {1, 9, 0.01f, 0.0f, MAX},         {0, 3, 0.01f, 0.0f, 2.0f},
    {0, 4, 0.01f, 0.0f, 2.0f},       {0, 5, 0.01f, 0.0f, 2.0f},        {1, 1, 5.0f, 0.0f, 10000.0f},
    {1, 2, 0.25f, 0.0f, 10000.0f},   {1, 19, 0.01f, 0.0f, 1.0f},       {1, 20, 0.01f, 0.0f, 1.0f},
    {1, 21, 0.01f, 0.0f, 10.0f},     {1, 22, 0.01f, 0.0f, 10.0f},      {1, 23, 0.05f, 0.0f, 100.0f},
    {0, 13, 0.5f, 0.0f, 8.0f},       {0, 14, 0.001f, 0.0f, 1.0f},      {0, 15, 0.001f, 0.0f, 1.0f},
    {0, 16, 0.001f, 0.0f, 1.0f},     {0, 17, 0.01f, 0.0f, 1.0f},       {1, 24, 0.01f, 0.0f, 1.0f},
    {1, 25, 0.05f, 0.0f, 100.0f},    {1, 26, 1.0f, 0.0f, 10000.0f},
};

const char* const PARAMETER_NAMES[] = {
    "Blur intensity", "Focal distance far", "Focal distance near", "Color tint red", "Color tint green",
    "Color tint blue", "Saturation", "Saturation mask bias", "Saturation mask factor", "Saturation mask cap",
    "", "", "", "Motion blur shutter exposure", "Motion blur factor", "Max motion blur", "Radial blur factor",
    "Radial blur offset", "Radial blur dimming", "Max DOF", "Max DOF near", "DOF smoothness",
    "DOF smoothness near", "DOF height falloff", "Heat haze", "Heat haze height falloff", "Heat haze distance",
    "Film grain", "Sun halo intensity", "", "", "Chromatic Aberration", "Fisheye Lens",
};

/// Parameter 10 when no water patch manager supplies it: the smallest positive normal float.
constexpr u32 WATER_PARAMETER = 10;

struct SOverride
{
    f32 m_Value;
    bool m_Overridden;
};

struct STuningState
{
    SOverride m_Overrides[POST_EFFECT_TUNING_ROW_COUNT];
    i32 m_Selected;
    bool m_Initialised;
};
STuningState g_Tuning = {};

const CVector4f HEADER_COLOUR(0.7f, 0.8f, 0.9f, 1.0f);
const CVector4f SELECTED_COLOUR[2] = {{1.0f, 0.1f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.1f, 1.0f}};
const CVector4f OVERRIDDEN_COLOUR[2] = {{0.7f, 1.0f, 0.5f, 1.0f}, {0.7f, 0.5f, 1.0f, 1.0f}};
const CVector4f PLAIN_COLOUR[2] = {{0.5f, 1.0f, 0.6f, 1.0f}, {0.5f, 0.6f, 1.0f, 1.0f}};
constexpr f32 TEXT_X = 0.04f;
constexpr f32 FIRST_LINE_Y = 0.0975f;
constexpr f32 LINE_STEP = 0.025f;
constexpr f32 ROW_SCALE = 0.75f;

void DrawLine(f32 y, const CVector4f& colour, f32 scale, const char* text)
{
    if (g_DebugRenderer)
        g_DebugRenderer->DrawScreenText(CVector2f(TEXT_X, y), colour, 0, scale, "%s", text);
}
} // namespace

const SPostEffectTuningRow* GetPostEffectTuningRows()
{
    return ROWS;
}

const char* GetPostEffectParameterName(u32 index)
{
    return index < ARRAY_LENGTH(PARAMETER_NAMES) ? PARAMETER_NAMES[index] : "";
}

void UpdatePostEffectsParams()
{
    CPostEffectsManager* manager = CPostEffectsManager::Instance;
    if (!manager)
        return;
    // No render engine or landscape keeps values of its own here; the water patch manager is absent, so
    // parameter 10 takes its neutral value.
    manager->SetParameter(WATER_PARAMETER, FLT_MIN, 1.0f);
}

void RunPostEffectTuningPage(const SPostEffectPadInput* pad_input)
{
    CPostEffectsManager* manager = CPostEffectsManager::Instance;
    if (!manager)
        return;
    if (!g_Tuning.m_Initialised)
    {
        for (SOverride& entry : g_Tuning.m_Overrides)
            entry = {};
        g_Tuning.m_Initialised = true;
    }

    const SPostEffectPadInput pad = pad_input ? *pad_input : SPostEffectPadInput{};
    const bool reset = pad.m_AHeld && pad.m_BHeld;
    if (pad.m_AHeld)
    {
        if (pad.m_DPadUpPressed)
            --g_Tuning.m_Selected;
        if (pad.m_DPadDownPressed)
            ++g_Tuning.m_Selected;
        if (g_Tuning.m_Selected < 0)
            g_Tuning.m_Selected = POST_EFFECT_RESET_ALL_LINE;
        if (g_Tuning.m_Selected > POST_EFFECT_RESET_ALL_LINE)
            g_Tuning.m_Selected = 0;
    }
    i32 change = 0;
    if (pad.m_BHeld)
    {
        if (pad.m_DPadRightHeld || pad.m_DPadUpPressed)
            change = 1;
        if (pad.m_DPadLeftHeld || pad.m_DPadDownPressed)
            change = -1;
    }

    DrawLine(0.06f, HEADER_COLOUR, 0.9375f, "[A] + DPad to select, [B] + DPad to change, [A+B] to reset");
    f32 y = FIRST_LINE_Y;
    for (u32 r = 0; r < POST_EFFECT_TUNING_ROW_COUNT; ++r)
    {
        const SPostEffectTuningRow& row = ROWS[r];
        SOverride& entry = g_Tuning.m_Overrides[r];
        f32 value = entry.m_Overridden ? entry.m_Value : manager->GetParameter(row.m_Parameter);
        const bool selected = static_cast<i32>(r) == g_Tuning.m_Selected;
        if (selected && reset)
        {
            entry.m_Overridden = false;
            value = manager->GetParameter(row.m_Parameter);
        }
        else if (selected && change != 0)
        {
            value = std::clamp(value + static_cast<f32>(change) * row.m_Step, row.m_Minimum, row.m_Maximum);
            entry = {value, true};
            manager->SetParameter(row.m_Parameter, value, FLT_MAX);
        }
        else if (entry.m_Overridden)
        {
            manager->SetParameter(row.m_Parameter, entry.m_Value, FLT_MAX);
        }

        char text[32];
        snprintf(text, sizeof(text), row.m_Step >= 0.01f ? "%s%s:  %.2f" : "%s%s:  %.3f",
                 entry.m_Overridden ? "*" : " ", GetPostEffectParameterName(row.m_Parameter), value);
        const CVector4f& colour = selected ? SELECTED_COLOUR[row.m_Group]
                                           : (entry.m_Overridden ? OVERRIDDEN_COLOUR[row.m_Group]
                                                                 : PLAIN_COLOUR[row.m_Group]);
        DrawLine(y, colour, ROW_SCALE, text);
        y += LINE_STEP;
    }

    y += LINE_STEP;
    const bool reset_selected = g_Tuning.m_Selected == POST_EFFECT_RESET_ALL_LINE;
    DrawLine(y, reset_selected ? SELECTED_COLOUR[0] : HEADER_COLOUR, ROW_SCALE, "[reset all]");
    if (reset_selected && (reset || change != 0))
        g_Tuning.m_Initialised = false;
}

void RunPostEffectTuningPageHook()
{
    RunPostEffectTuningPage(nullptr);
}

i32 PostEffectTuningGetSelectedLine()
{
    return g_Tuning.m_Selected;
}

bool PostEffectTuningIsOverridden(u32 row)
{
    return row < POST_EFFECT_TUNING_ROW_COUNT && g_Tuning.m_Overrides[row].m_Overridden;
}

void PostEffectTuningReset()
{
    g_Tuning = {};
}
