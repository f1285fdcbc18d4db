// The debug-drawing front: nothing drawn while disabled or without hooks, forwarding to the registered
// renderer, and timed texts that count down and fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/devtools/debugdraw.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"

namespace
{
struct SRecorded
{
    std::string m_What;
    f32 m_Alpha;
};
std::vector<SRecorded> g_Drawn;

void TextPixels(i32 x, i32 y, const f32* colour, f32, const char* text)
{
    g_Drawn.push_back({"px " + std::to_string(x) + "," + std::to_string(y) + " " + text, colour[3]});
}
void TextNormalized(f32, f32, const f32* colour, f32, const char* text)
{
    g_Drawn.push_back({std::string("norm ") + text, colour[3]});
}
void TextWorld(const f32*, const f32* colour, f32, const char* text)
{
    g_Drawn.push_back({std::string("world ") + text, colour[3]});
}
void RectNormalized(f32, f32, f32, f32, const f32* colour)
{
    g_Drawn.push_back({"rect", colour[3]});
}

class CRecordingRenderer : public NDebugRendererStatic::CNullRenderer
{
public:
    void DrawLine(const CVector3f&, const CVector3f&, const CVector4f&, const CVector4f&, u8) override { ++m_Lines; }
    void DrawSphere(const CVector3f&, f32, const CVector4f&, bool) override { ++m_Spheres; }
    u32 m_Lines = 0;
    u32 m_Spheres = 0;
};

class CDebugDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Drawn.clear();
        SDebugDrawHooks hooks;
        hooks.m_TextPixels = &TextPixels;
        hooks.m_TextNormalized = &TextNormalized;
        hooks.m_TextWorld = &TextWorld;
        hooks.m_RectNormalized = &RectNormalized;
        DebugDrawSetHooks(&hooks);
        DebugRendererCreate();
    }
    void TearDown() override
    {
        DebugRendererDestroy();
        DebugDrawSetHooks(nullptr);
    }
    const CVector4f m_White{1, 1, 1, 1};
};

TEST_F(CDebugDrawTest, PrintersGoThroughTheHooksAndDoNothingWithoutThem)
{
    DebugPrintScreen(10, 340, m_White, 0.8f, "speed %d", 12);
    DebugPrintNormalized(CVector2f(0.1f, 0.5f), m_White, 0.75f, "%s", "counts");
    DebugPrintWorld(CVector3f(1, 2, 3), m_White, 1.0f, "deer %u", 3u);
    DebugDrawRectNormalized(CVector2f(0, 0), CVector2f(1, 1), m_White);
    DebugDrawScreenRectangle(CVector2f(0, 0), CVector2f(5, 5), m_White); // no pixel-rectangle hook installed
    ASSERT_EQ(4u, g_Drawn.size());
    EXPECT_EQ("px 10,340 speed 12", g_Drawn[0].m_What);
    EXPECT_EQ("norm counts", g_Drawn[1].m_What);
    EXPECT_EQ("world deer 3", g_Drawn[2].m_What);
    EXPECT_EQ("rect", g_Drawn[3].m_What);

    DebugDrawSetHooks(nullptr);
    g_Drawn.clear();
    DebugPrintScreen(0, 0, m_White, 1.0f, "x");
    DebugPrintWorld(CVector3f(), m_White, 1.0f, "x");
    DebugDrawText(0.5f, 0.5f, m_White, 1.0f, "x");
    EXPECT_TRUE(g_Drawn.empty());
}

TEST_F(CDebugDrawTest, LongTextsAreCut)
{
    const std::string long_text(5000, 'a');
    DebugPrintScreen(0, 0, m_White, 1.0f, "%s", long_text.c_str());
    ASSERT_EQ(1u, g_Drawn.size());
    EXPECT_EQ(std::string("px 0,0 ") + std::string(DEBUG_PRINT_MAX, 'a'), g_Drawn[0].m_What);
}

TEST_F(CDebugDrawTest, FrontForwardsOnlyWhileEnabled)
{
    ASSERT_NE(nullptr, g_DebugRenderer);
    CRecordingRenderer renderer;
    g_DebugRenderer->SetPrimitiveRenderer(&renderer);
    g_DebugRenderer->DrawLine(CVector3f(), CVector3f(1, 0, 0), m_White, m_White, 0);
    g_DebugRenderer->DrawText("hidden", CVector2f(0.1f, 0.1f), m_White, 1.0f, 1);
    EXPECT_EQ(0u, renderer.m_Lines) << "disabled at start";
    EXPECT_TRUE(g_Drawn.empty());

    g_DebugRenderer->SetEnabled(true);
    g_DebugRenderer->DrawLine(CVector3f(), CVector3f(1, 0, 0), m_White, m_White, 0);
    g_DebugRenderer->DrawSphere(CVector3f(), 2.0f, m_White, true);
    g_DebugRenderer->DrawText("shown", CVector2f(0.1f, 0.1f), m_White, 1.0f, 1);
    g_DebugRenderer->DrawScreenText(CVector2f(0.2f, 0.2f), m_White, 1, 0.5f, "%d rounds", 5);
    EXPECT_EQ(1u, renderer.m_Lines);
    EXPECT_EQ(1u, renderer.m_Spheres);
    ASSERT_EQ(2u, g_Drawn.size());
    EXPECT_EQ("norm shown", g_Drawn[0].m_What);
    EXPECT_EQ("norm 5 rounds", g_Drawn[1].m_What);

    g_DebugRenderer->SetPrimitiveRenderer(nullptr);
    EXPECT_NE(nullptr, g_DebugRenderer->GetPrimitiveRenderer()) << "null registers the null renderer";
    g_DebugRenderer->DrawLine(CVector3f(), CVector3f(1, 0, 0), m_White, m_White, 0);
    EXPECT_EQ(1u, renderer.m_Lines);
}

TEST_F(CDebugDrawTest, TimedTextsCountDownAndFade)
{
    g_DebugRenderer->SetEnabled(true);
    g_DebugRenderer->DrawTimedWorldText(CVector3f(), m_White, 1.0f, true, 1.0f, "fading %d", 1);
    g_DebugRenderer->DrawTimedWorldText(CVector3f(), m_White, 0.5f, false, 1.0f, "steady");
    g_DebugRenderer->DrawTimedWorldText(CVector3f(), m_White, 0.0f, false, 1.0f, "never");
    EXPECT_EQ(2u, g_DebugRenderer->GetTimedTextCount());

    g_DebugRenderer->Update(0.25f);
    ASSERT_EQ(2u, g_Drawn.size());
    EXPECT_EQ("world fading 1", g_Drawn[0].m_What);
    EXPECT_FLOAT_EQ(1.0f, g_Drawn[0].m_Alpha) << "full time left at the first draw";
    EXPECT_FLOAT_EQ(1.0f, g_Drawn[1].m_Alpha);

    g_Drawn.clear();
    g_DebugRenderer->Update(0.25f);
    ASSERT_EQ(2u, g_Drawn.size());
    EXPECT_FLOAT_EQ(0.75f, g_Drawn[0].m_Alpha);
    EXPECT_FLOAT_EQ(1.0f, g_Drawn[1].m_Alpha) << "no fade without the flag";
    EXPECT_EQ(1u, g_DebugRenderer->GetTimedTextCount()) << "the half-second text ran out";

    ClearPersistentDebugTexts();
    EXPECT_EQ(0u, g_DebugRenderer->GetTimedTextCount());

    const std::string long_text(2000, 'b');
    g_DebugRenderer->DrawTimedWorldText(CVector3f(), m_White, 1.0f, false, 1.0f, "%s", long_text.c_str());
    g_Drawn.clear();
    g_DebugRenderer->Update(0.0f);
    ASSERT_EQ(1u, g_Drawn.size());
    EXPECT_EQ(std::string("world ") + std::string(DEBUG_TIMED_TEXT_MAX, 'b'), g_Drawn[0].m_What);

    for (u32 i = 0; i < DEBUG_TIMED_TEXT_COUNT + 5; ++i)
        g_DebugRenderer->DrawTimedWorldText(CVector3f(), m_White, 1.0f, false, 1.0f, "%u", i);
    EXPECT_EQ(DEBUG_TIMED_TEXT_COUNT, g_DebugRenderer->GetTimedTextCount()) << "the oldest make room";
}
} // namespace
