// Tests of the graphics stand-ins: the null engine's flags and tables, the one camera, the environment
// parameter callbacks and the post-effect parameters.
#include <gtest/gtest.h>

#include "components/graphics/environmentgfx.h"
#include "components/graphics/graphicsengine.h"
#include "libs/testsupport/assertrecorder.h"

using namespace NGraphicsEngine;

namespace
{
TEST(GraphicsEngine, NeverRendersFullyAndCountsFrames)
{
    CGraphicsEngine engine;
    EXPECT_FALSE(engine.IsFullRender());
    engine.RenderFrame();
    engine.RenderFrame();
    EXPECT_EQ(2u, engine.GetFrameCounter());
    engine.SetCursorType(-1);
    EXPECT_EQ(-1, engine.GetCursorType());
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    engine.SetCursorType(4);
    EXPECT_TRUE(recorder.Saw("type <= 3"));
    EXPECT_EQ(-1, engine.GetCursorType()) << "a bad type is ignored";
#endif
}

TEST(GraphicsEngine, RenderBlockTypeTableFillsUpToItsSize)
{
    CGraphicsEngine engine;
    EXPECT_EQ(nullptr, engine.GetRenderBlockType(0)) << "empty rows are skipped";
    EXPECT_EQ(0, engine.RegisterRenderBlockType("GeneralMkIII"));
    EXPECT_EQ(1, engine.RegisterRenderBlockType("Terrain"));
    EXPECT_EQ(1, engine.FindRenderBlockType("Terrain"));
    EXPECT_EQ(-1, engine.FindRenderBlockType("Water"));
    SRenderBlockType* type = engine.GetRenderBlockType(1);
    ASSERT_NE(nullptr, type);
    type->m_Enabled = false;
    EXPECT_FALSE(engine.GetRenderBlockType(1)->m_Enabled);
    for (u32 i = 2; i < CGraphicsEngine::RENDER_BLOCK_TYPE_COUNT; ++i)
        EXPECT_EQ(static_cast<i32>(i), engine.RegisterRenderBlockType("filler"));
    EXPECT_EQ(-1, engine.RegisterRenderBlockType("one too many"));
    EXPECT_EQ(nullptr, engine.GetRenderBlockType(CGraphicsEngine::RENDER_BLOCK_TYPE_COUNT));
}

TEST(GraphicsEngine, TextureAndPassHandlesAreStablePerName)
{
    CGraphicsEngine engine;
    const HTexture sky = engine.CreateTexture("textures/sky.ddsc");
    EXPECT_NE(0u, sky);
    EXPECT_EQ(sky, engine.CreateTexture("textures/sky.ddsc"));
    EXPECT_NE(sky, engine.CreateTexture("textures/ground.ddsc"));
    EXPECT_EQ(0u, engine.CreateTexture(""));
    EXPECT_EQ(0u, engine.CreateTexture(nullptr));
    EXPECT_STREQ("textures/sky.ddsc", engine.GetTextures().GetName(sky));
    EXPECT_EQ(nullptr, engine.GetTextures().GetName(0));
    EXPECT_EQ(nullptr, engine.GetTextures().GetName(99));
    EXPECT_EQ(1u, engine.RegisterPass("main")) << "passes have their own table";
}

TEST(CameraManager, HoldsOneSettableCamera)
{
    CCameraManager manager;
    EXPECT_EQ(nullptr, manager.GetCurrentCamera()) << "none during start-up";
    CCamera camera;
    manager.SetCurrentCamera(&camera);
    EXPECT_EQ(&camera, manager.GetCurrentCamera());
    manager.SetCurrentCamera(nullptr);
    EXPECT_EQ(nullptr, manager.GetCurrentCamera());
}

TEST(LightManager, LightListStaysEmpty)
{
    CLightManager lights;
    EXPECT_EQ(nullptr, lights.CreatePointLight(nullptr));
    EXPECT_EQ(nullptr, lights.CreateSpotLight(nullptr, 0, 0));
    lights.RemoveLight(nullptr);
    EXPECT_EQ(0u, lights.GetLightCount());
}

TEST(PostEffects, ParametersBlendByWeightAndIgnoreBadIndices)
{
    struct SCase
    {
        u32 m_Index;
        f32 m_Value;
        f32 m_Weight;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {3, 2.0f, 1.0f, 2.0f, "full weight sets"},
        {3, 4.0f, 0.5f, 3.0f, "half weight blends"},
        {3, 9.0f, 0.0f, 3.0f, "zero weight keeps"},
        {3, 1.0f, 7.0f, 1.0f, "weight clamped to 1"},
        {CPostEffectsManager::PARAMETER_COUNT, 5.0f, 1.0f, 0.0f, "past the array: ignored, reads 0"},
    };
    CPostEffectsManager effects;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        effects.SetParameter(c.m_Index, c.m_Value, c.m_Weight);
        EXPECT_FLOAT_EQ(c.m_Expected, effects.GetParameter(c.m_Index));
    }
}

struct SSeen
{
    int m_Calls = 0;
    f32 m_Last[3] = {};
};

void RecordParameter(const f32* values, void* user)
{
    SSeen* seen = static_cast<SSeen*>(user);
    ++seen->m_Calls;
    for (int i = 0; i < 3; ++i)
        seen->m_Last[i] = values[i];
}

TEST(EnvironmentGfx, CallbacksBindOncePerKnownParameter)
{
    CEnvironmentGfxManager environment;
    SSeen seen;
    EXPECT_FALSE(environment.RegisterCallbackForParameter(0x1234, RecordParameter, &seen)) << "unknown hash";
    ASSERT_TRUE(environment.AddParameter(0x1234, 3));
    EXPECT_FALSE(environment.AddParameter(0x1234, 1)) << "hash exists";
    EXPECT_FALSE(environment.AddParameter(0x99, 0)) << "no floats";
    EXPECT_FALSE(environment.AddParameter(0x99, 5)) << "too many floats";
    EXPECT_TRUE(environment.RegisterCallbackForParameter(0x1234, RecordParameter, &seen));
    EXPECT_FALSE(environment.RegisterCallbackForParameter(0x1234, RecordParameter, &seen)) << "slot taken";

    const f32 colour[3] = {0.25f, 0.5f, 1.0f};
    EXPECT_TRUE(environment.SetParameter(0x1234, colour));
    EXPECT_EQ(1, seen.m_Calls);
    EXPECT_FLOAT_EQ(1.0f, seen.m_Last[2]);
    EXPECT_FLOAT_EQ(0.5f, environment.GetParameter(0x1234)[1]);
    EXPECT_FALSE(environment.SetParameter(0x4321, colour));
    EXPECT_EQ(nullptr, environment.GetParameter(0x4321));

    EXPECT_TRUE(environment.UnregisterCallbackForParameter(0x1234));
    EXPECT_FALSE(environment.UnregisterCallbackForParameter(0x1234)) << "nothing bound any more";
    EXPECT_FALSE(environment.UnregisterCallbackForParameter(0x4321)) << "unknown hash";
    environment.SetParameter(0x1234, colour);
    EXPECT_EQ(1, seen.m_Calls) << "unbound: not called";
}
} // namespace
