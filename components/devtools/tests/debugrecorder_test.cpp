// The recording debug renderer: what each drawing call keeps, and the recording scope that routes the
// front's primitives and texts into it and gives the previous front and hooks back.
#include "components/devtools/debugrecorder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"

namespace
{
const CVector4f RED(1.0f, 0.0f, 0.0f, 1.0f);
const CVector4f BLUE(0.0f, 0.0f, 1.0f, 0.5f);

TEST(DebugRecorder, KeepsEveryCallInOrderWithItsPlaceColoursAndSize)
{
    CDebugRecorder recorder;
    recorder.DrawLine(CVector3f(1, 2, 3), CVector3f(4, 5, 6), RED, BLUE, 7);
    recorder.DrawPoint(CVector3f(1, 2, 3), 0.25f, RED, 2);
    recorder.DrawBox(CMatrix4f(), CVector3f(-1, -2, -3), CVector3f(1, 2, 3), BLUE);
    recorder.DrawSphere(CVector3f(9, 8, 7), 4.0f, RED, true);
    recorder.DrawLine2D(CVector2f(0.1f, 0.2f), CVector2f(0.3f, 0.4f), RED, BLUE);
    recorder.DrawRect2D(CVector2f(0.1f, 0.2f), CVector2f(0.3f, 0.4f), BLUE);
    recorder.DrawFilledRect2D(CVector2f(0.5f, 0.6f), CVector2f(0.7f, 0.8f), RED);
    recorder.DrawText("deer", CVector2f(0.5f, 0.5f), BLUE, 0.75f, 1);
    recorder.DrawWorldText("stand", CVector3f(1, 2, 3), RED, 0.6f);
    recorder.DrawScreenText(CVector2f(0.2f, 0.3f), RED, 1, 0.5f, "%d rounds", 5);
    recorder.DrawText(nullptr, CVector2f(0.0f, 0.0f), RED, 1.0f, 0);

    struct SCase
    {
        EDebugPrimitiveKind m_Kind;
        f32 m_X0, m_Y0, m_Z0, m_X1, m_Y1, m_Z1;
        f32 m_Alpha0, m_Alpha1;
        const char* m_Text;
        u8 m_Flag;
        f32 m_Scale;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_DEBUG_PRIMITIVE_LINE, 1, 2, 3, 4, 5, 6, 1.0f, 0.5f, "", 7, 1.0f, "a world line, one colour per end"},
        {E_DEBUG_PRIMITIVE_POINT, 1, 2, 3, 1, 2, 3, 1.0f, 1.0f, "", 2, 0.25f, "a point keeps its size as scale"},
        {E_DEBUG_PRIMITIVE_BOX, -1, -2, -3, 1, 2, 3, 0.5f, 0.5f, "", 0, 1.0f, "a box spans its corners"},
        {E_DEBUG_PRIMITIVE_SPHERE, 9, 8, 7, 9, 8, 7, 1.0f, 1.0f, "", 1, 4.0f, "a solid sphere keeps its radius"},
        {E_DEBUG_PRIMITIVE_LINE_2D, 0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 1.0f, 0.5f, "", 0, 1.0f, "a screen line"},
        {E_DEBUG_PRIMITIVE_RECT_OUTLINE_2D, 0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 0.5f, 0.5f, "", 0, 1.0f, "an outline"},
        {E_DEBUG_PRIMITIVE_RECT_2D, 0.5f, 0.6f, 0, 0.7f, 0.8f, 0, 1.0f, 1.0f, "", 0, 1.0f, "a filled rectangle"},
        {E_DEBUG_PRIMITIVE_TEXT_2D, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, "deer", 1, 0.75f, "a screen text"},
        {E_DEBUG_PRIMITIVE_TEXT_WORLD, 1, 2, 3, 1, 2, 3, 1.0f, 1.0f, "stand", 0, 0.6f, "a world text"},
        {E_DEBUG_PRIMITIVE_TEXT_2D, 0.2f, 0.3f, 0, 0.2f, 0.3f, 0, 1.0f, 1.0f, "5 rounds", 1, 0.5f, "formatted"},
        {E_DEBUG_PRIMITIVE_TEXT_2D, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, "", 0, 1.0f, "no text is kept as empty"},
    };
    ASSERT_EQ(recorder.GetPrimitives().size(), ARRAY_LENGTH(cases));
    for (u32 i = 0; i < ARRAY_LENGTH(cases); ++i)
    {
        const SCase& c = cases[i];
        const SDebugPrimitive& p = recorder.GetPrimitives()[i];
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(p.m_Kind, c.m_Kind);
        EXPECT_FLOAT_EQ(p.m_X0, c.m_X0);
        EXPECT_FLOAT_EQ(p.m_Y0, c.m_Y0);
        EXPECT_FLOAT_EQ(p.m_Z0, c.m_Z0);
        EXPECT_FLOAT_EQ(p.m_X1, c.m_X1);
        EXPECT_FLOAT_EQ(p.m_Y1, c.m_Y1);
        EXPECT_FLOAT_EQ(p.m_Z1, c.m_Z1);
        EXPECT_FLOAT_EQ(p.m_Colour0.m_A, c.m_Alpha0);
        EXPECT_FLOAT_EQ(p.m_Colour1.m_A, c.m_Alpha1);
        EXPECT_EQ(p.m_Text, c.m_Text);
        EXPECT_EQ(p.m_Flag, c.m_Flag);
        EXPECT_FLOAT_EQ(p.m_Scale, c.m_Scale);
    }
    EXPECT_FLOAT_EQ(recorder.GetPrimitives()[0].m_Colour0.m_R, 1.0f);
    EXPECT_FLOAT_EQ(recorder.GetPrimitives()[0].m_Colour1.m_B, 1.0f);

    recorder.Clear();
    EXPECT_TRUE(recorder.GetPrimitives().empty());
}

TEST(DebugRecorder, FormattedTextsAreCutLikeThePrinters)
{
    CDebugRecorder recorder;
    const std::string long_text(3000, 'c');
    recorder.DrawScreenText(CVector2f(), RED, 0, 1.0f, "%s", long_text.c_str());
    ASSERT_EQ(recorder.GetPrimitives().size(), 1u);
    EXPECT_EQ(recorder.GetPrimitives()[0].m_Text, std::string(DEBUG_PRINT_MAX, 'c'));
}

void OuterText(f32, f32, const f32*, f32, const char*) {}

TEST(DebugRecording, RoutesTheFrontAndItsTextsIntoTheRecorderAndRestoresWhatWasThere)
{
    CDebugRenderer outer_front;
    g_DebugRenderer = &outer_front;
    SDebugDrawHooks outer_hooks;
    outer_hooks.m_TextNormalized = &OuterText;
    DebugDrawSetHooks(&outer_hooks);
    {
        CDebugRecording recording;
        ASSERT_EQ(g_DebugRenderer, &recording.GetFront());
        EXPECT_TRUE(g_DebugRenderer->IsEnabled());
        g_DebugRenderer->DrawLine(CVector3f(), CVector3f(1, 0, 0), RED, RED, 0);
        g_DebugRenderer->DrawText("screen", CVector2f(0.25f, 0.5f), BLUE, 0.75f, 1);
        g_DebugRenderer->DrawWorldText("world", CVector3f(1, 2, 3), RED, 0.5f);
        DebugPrintNormalized(CVector2f(0.1f, 0.2f), RED, 1.0f, "printed %d", 3);
        {
            CDebugRecording inner;
            g_DebugRenderer->DrawSphere(CVector3f(), 1.0f, RED, false);
            DebugPrintWorld(CVector3f(), RED, 1.0f, "inner");
            EXPECT_EQ(inner.GetPrimitives().size(), 2u);
        }
        EXPECT_EQ(g_DebugRenderer, &recording.GetFront()) << "the inner recording gives the outer one back";
        DebugPrintWorld(CVector3f(), RED, 1.0f, "after");

        recording.GetFront().SetEnabled(false);
        g_DebugRenderer->DrawText("hidden", CVector2f(), RED, 1.0f, 0);
        g_DebugRenderer->DrawLine(CVector3f(), CVector3f(1, 0, 0), RED, RED, 0);

        const std::vector<SDebugPrimitive>& kept = recording.GetPrimitives();
        ASSERT_EQ(kept.size(), 5u);
        EXPECT_EQ(kept[0].m_Kind, E_DEBUG_PRIMITIVE_LINE);
        EXPECT_EQ(kept[1].m_Kind, E_DEBUG_PRIMITIVE_TEXT_2D);
        EXPECT_EQ(kept[1].m_Text, "screen");
        EXPECT_FLOAT_EQ(kept[1].m_X0, 0.25f);
        EXPECT_FLOAT_EQ(kept[1].m_Y0, 0.5f);
        EXPECT_FLOAT_EQ(kept[1].m_Colour0.m_A, 0.5f);
        EXPECT_FLOAT_EQ(kept[1].m_Scale, 0.75f);
        EXPECT_EQ(kept[2].m_Kind, E_DEBUG_PRIMITIVE_TEXT_WORLD);
        EXPECT_EQ(kept[2].m_Text, "world");
        EXPECT_FLOAT_EQ(kept[2].m_Z0, 3.0f);
        EXPECT_EQ(kept[3].m_Text, "printed 3") << "the printers reach the recorder too";
        EXPECT_EQ(kept[4].m_Text, "after");
    }
    EXPECT_EQ(g_DebugRenderer, &outer_front);
    EXPECT_EQ(DebugDrawGetHooks().m_TextNormalized, &OuterText);
    EXPECT_EQ(DebugDrawGetHooks().m_TextWorld, nullptr);
    DebugDrawSetHooks(nullptr);
    g_DebugRenderer = nullptr;
}
} // namespace
