// The Run state's post-effect parameters: the per-step values fed from the world, and the developer's
// tuning page that overrides 23 of them from a gamepad and shows them on screen.
#pragma once

#include "libs/corelibs/base/types.h"

/// The gamepad buttons the tuning page reads in one frame.
struct SPostEffectPadInput
{
    bool m_AHeld = false;
    bool m_BHeld = false;
    bool m_DPadUpPressed = false;
    bool m_DPadDownPressed = false;
    bool m_DPadLeftHeld = false;
    bool m_DPadRightHeld = false;
};

/// One row of the tuning table.
struct SPostEffectTuningRow
{
    u8 m_Group; ///< shade group of its colours, 0 or 1
    u32 m_Parameter;
    f32 m_Step;
    f32 m_Minimum;
    f32 m_Maximum;
};

constexpr u32 POST_EFFECT_TUNING_ROW_COUNT = 23;
/// The selectable line after the last row.
constexpr i32 POST_EFFECT_RESET_ALL_LINE = 23;

/// The tuning table in display order.
const SPostEffectTuningRow* GetPostEffectTuningRows();
/// Display name of a post-effect parameter; "" for an index without one.
const char* GetPostEffectParameterName(u32 index);

/// Feeds the world's values to the post-effect manager once per step; nothing without a manager.
void UpdatePostEffectsParams();
/// Reads the pad (null: nothing held), edits the selected row, writes the overrides again and draws
/// the page through the debug renderer. Without a post-effect manager nothing happens.
void RunPostEffectTuningPage(const SPostEffectPadInput* pad);
/// The page in the form of the Run state's debug hook: no gamepad device is read here, so the page
/// shows the values without edits.
void RunPostEffectTuningPageHook();

/// The page's selected line (0 to 23) and a row's override, for tools and tests.
i32 PostEffectTuningGetSelectedLine();
bool PostEffectTuningIsOverridden(u32 row);
/// Forgets the page's state as at start.
void PostEffectTuningReset();
