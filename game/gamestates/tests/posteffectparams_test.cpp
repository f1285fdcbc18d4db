// The post-effect tuning page: selection wrap, stepping with clamps, reset of one row and of all rows,
// the texts it draws, and the per-step world values.
#include "game/gamestates/posteffectparams.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "components/devtools/debugrecorder.h"
#include "components/graphics/graphicsengine.h"

namespace
{
using NGraphicsEngine::CPostEffectsManager;

constexpr u32 SATURATION_ROW = 1;
constexpr u32 SATURATION = 6;

class PostEffectTuningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PostEffectTuningReset();
        CPostEffectsManager::Instance = &m_Manager;
    }
    void TearDown() override
    {
        CPostEffectsManager::Instance = nullptr;
        PostEffectTuningReset();
    }

    /// Runs one frame and returns the texts drawn, in order.
    std::vector<SDebugPrimitive> Run(const SPostEffectPadInput& pad)
    {
        CDebugRecording recording;
        RunPostEffectTuningPage(&pad);
        return recording.GetPrimitives();
    }
    void Select(i32 line)
    {
        SPostEffectPadInput down;
        down.m_AHeld = true;
        down.m_DPadDownPressed = true;
        while (PostEffectTuningGetSelectedLine() != line)
            Run(down);
    }

    CPostEffectsManager m_Manager;
};

TEST_F(PostEffectTuningTest, SelectionWrapsBothWays)
{
    SPostEffectPadInput up;
    up.m_AHeld = true;
    up.m_DPadUpPressed = true;
    std::vector<SDebugPrimitive> texts = Run(up);
    EXPECT_EQ(PostEffectTuningGetSelectedLine(), POST_EFFECT_RESET_ALL_LINE) << "up from line 0";
    ASSERT_EQ(texts.size(), 1u + POST_EFFECT_TUNING_ROW_COUNT + 1u);
    EXPECT_EQ(texts.back().m_Text, "[reset all]");
    EXPECT_FLOAT_EQ(texts.back().m_Colour0.m_G, 0.1f) << "drawn in the selected colour";
    EXPECT_FLOAT_EQ(texts.back().m_Y0, 0.0975f + 24 * 0.025f) << "one blank line after the last row";

    SPostEffectPadInput down;
    down.m_AHeld = true;
    down.m_DPadDownPressed = true;
    Run(down);
    EXPECT_EQ(PostEffectTuningGetSelectedLine(), 0) << "down from the last line";
}

TEST_F(PostEffectTuningTest, SteppingClampsAndKeepsTheOverride)
{
    m_Manager.SetParameter(SATURATION, 1.995f, 1.0f);
    Select(SATURATION_ROW);
    SPostEffectPadInput right;
    right.m_BHeld = true;
    right.m_DPadRightHeld = true;
    struct SCase
    {
        SPostEffectPadInput m_Pad;
        f32 m_Value;
        const char* m_Text;
        const char* m_pWhy;
    };
    SPostEffectPadInput both = right;
    both.m_DPadLeftHeld = true;
    const SCase cases[] = {
        {right, 2.0f, "*Saturation:  2.00", "1.995 + 0.01 clamps to the maximum 2"},
        {right, 2.0f, "*Saturation:  2.00", "and stays there"},
        {both, 1.99f, "*Saturation:  1.99", "left wins over right"},
        {SPostEffectPadInput{}, 1.99f, "*Saturation:  1.99", "no input: the override is written again"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        if (&c != cases)
            m_Manager.SetParameter(SATURATION, 0.5f, 1.0f); // the world writes something else meanwhile
        const std::vector<SDebugPrimitive> texts = Run(c.m_Pad);
        EXPECT_NEAR(m_Manager.GetParameter(SATURATION), c.m_Value, 1e-6f);
        EXPECT_EQ(texts[1 + SATURATION_ROW].m_Text, c.m_Text);
    }
}

TEST_F(PostEffectTuningTest, ResetOfARowShowsTheManagersValueAgain)
{
    Select(SATURATION_ROW);
    SPostEffectPadInput right;
    right.m_BHeld = true;
    right.m_DPadRightHeld = true;
    Run(right);
    EXPECT_TRUE(PostEffectTuningIsOverridden(SATURATION_ROW));
    m_Manager.SetParameter(SATURATION, 0.75f, 1.0f);
    SPostEffectPadInput reset;
    reset.m_AHeld = true;
    reset.m_BHeld = true;
    const std::vector<SDebugPrimitive> texts = Run(reset);
    EXPECT_FALSE(PostEffectTuningIsOverridden(SATURATION_ROW));
    EXPECT_EQ(texts[1 + SATURATION_ROW].m_Text, " Saturation:  0.75");
    EXPECT_FLOAT_EQ(m_Manager.GetParameter(SATURATION), 0.75f);
}

TEST_F(PostEffectTuningTest, ResetAllClearsEveryOverrideOnTheNextRun)
{
    SPostEffectPadInput right;
    right.m_BHeld = true;
    right.m_DPadRightHeld = true;
    Run(right); // row 0
    Select(SATURATION_ROW);
    Run(right);
    Select(POST_EFFECT_RESET_ALL_LINE);
    Run(right);
    EXPECT_TRUE(PostEffectTuningIsOverridden(0)) << "the overrides go at the start of the next run";
    Run(SPostEffectPadInput{});
    EXPECT_FALSE(PostEffectTuningIsOverridden(0));
    EXPECT_FALSE(PostEffectTuningIsOverridden(SATURATION_ROW));
}

TEST_F(PostEffectTuningTest, RowsShowTwoOrThreeDecimalsAndTheirShade)
{
    m_Manager.SetParameter(14, 0.25f, 1.0f);
    const std::vector<SDebugPrimitive> texts = Run(SPostEffectPadInput{});
    struct SCase
    {
        u32 m_Row;
        const char* m_Text;
        f32 m_R, m_G, m_B;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, " Blur intensity:  0.00", 1.0f, 0.1f, 0.0f, "selected row of group 0"},
        {16, " Motion blur factor:  0.250", 0.5f, 1.0f, 0.6f, "a step of 0.001 shows three decimals"},
        {8, " Focal distance far:  0.00", 0.5f, 0.6f, 1.0f, "group 1, not selected"},
        {15, " Motion blur shutter exposure: ", 0.5f, 1.0f, 0.6f, "texts are cut to 31 characters and the terminator"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SDebugPrimitive& text = texts[1 + c.m_Row];
        EXPECT_EQ(text.m_Text, c.m_Text);
        EXPECT_FLOAT_EQ(text.m_Colour0.m_R, c.m_R);
        EXPECT_FLOAT_EQ(text.m_Colour0.m_G, c.m_G);
        EXPECT_FLOAT_EQ(text.m_Colour0.m_B, c.m_B);
        EXPECT_FLOAT_EQ(text.m_X0, 0.04f);
        EXPECT_FLOAT_EQ(text.m_Scale, 0.75f);
    }
    EXPECT_EQ(texts[0].m_Text, "[A] + DPad to select, [B] + DPad to change, [A+B] to reset");
    EXPECT_FLOAT_EQ(texts[0].m_Y0, 0.06f);
}

TEST(PostEffectParams, WorldStepAndPageNeedAManager)
{
    CPostEffectsManager::Instance = nullptr;
    CDebugRecording recording;
    UpdatePostEffectsParams();
    RunPostEffectTuningPage(nullptr);
    EXPECT_TRUE(recording.GetPrimitives().empty());

    CPostEffectsManager manager;
    CPostEffectsManager::Instance = &manager;
    RunPostEffectTuningPageHook();
    ASSERT_EQ(recording.GetPrimitives().size(), 1u + POST_EFFECT_TUNING_ROW_COUNT + 1u) << "the hook draws the page";
    UpdatePostEffectsParams();
    EXPECT_EQ(manager.GetParameter(10), FLT_MIN) << "no water patch manager: the smallest normal float";
    CPostEffectsManager::Instance = nullptr;
    PostEffectTuningReset();
}
} // namespace
