// The plotters: where samples land on screen, the ring order, the peak, the marker and the colour cycle.
#include "game/debugpages/historyplotter.h"

#include <gtest/gtest.h>

#include <vector>

#include "components/devtools/debugrecorder.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
const CVector4f WHITE(1.0f, 1.0f, 1.0f, 1.0f);

std::vector<SDebugPrimitive> LinesOf(const CDebugRecording& recording)
{
    std::vector<SDebugPrimitive> lines;
    for (const SDebugPrimitive& p : recording.GetPrimitives())
        if (p.m_Kind == E_DEBUG_PRIMITIVE_LINE_2D)
            lines.push_back(p);
    return lines;
}

// A plot in the unit box: left 0, bottom 1, 1 x 1, so screen x = index / count and y = 1 - value.
void PlaceInUnitBox(CHistoryPlotter& plot)
{
    plot.m_Left = 0.0f;
    plot.m_Bottom = 1.0f;
    plot.m_Width = 1.0f;
    plot.m_Height = 1.0f;
}

TEST(HistoryPlotter, FreshPlotDrawsAxesThenAFlatLineAtTheMinimum)
{
    CHistoryPlotter plot;
    plot.Init(4, 0.0f, 1.0f, CVector4f(1.0f, 0.5f, 0.0f, 1.0f));
    PlaceInUnitBox(plot);
    CDebugRecording recording;
    plot.Draw();
    const std::vector<SDebugPrimitive> lines = LinesOf(recording);
    ASSERT_EQ(lines.size(), 2u + 3u);
    // Axes first, in the line colour times 0.66.
    EXPECT_FLOAT_EQ(lines[0].m_Colour0.m_R, 0.66f);
    EXPECT_FLOAT_EQ(lines[0].m_Colour0.m_G, 0.33f);
    EXPECT_FLOAT_EQ(lines[0].m_Colour0.m_A, 0.66f);
    EXPECT_FLOAT_EQ(lines[0].m_X1, 1.0f) << "the horizontal axis spans the whole count";
    EXPECT_FLOAT_EQ(lines[1].m_Y0, 1.0f);
    EXPECT_FLOAT_EQ(lines[1].m_Y1, 0.0f) << "the vertical axis runs from the minimum to the maximum";
    for (u32 i = 2; i < lines.size(); ++i)
    {
        EXPECT_FLOAT_EQ(lines[i].m_Y0, 1.0f);
        EXPECT_FLOAT_EQ(lines[i].m_Y1, 1.0f);
        EXPECT_FLOAT_EQ(lines[i].m_Colour0.m_G, 0.5f) << "the curve takes the line colour";
    }
}

TEST(HistoryPlotter, CurveRunsFromTheOldestSampleToTheNewest)
{
    struct SCase
    {
        std::vector<f32> m_Added;
        std::vector<f32> m_Drawn; ///< sample values in drawing order, oldest first
        f32 m_Peak;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{0.25f, 0.5f}, {0.0f, 0.0f, 0.25f, 0.5f}, 0.5f, "unwritten slots hold the minimum and come first"},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {0.2f, 0.3f, 0.4f, 0.5f}, 0.5f,
         "count + 1 values: the first is overwritten and the second is the oldest"},
        {{1.5f}, {0.0f, 0.0f, 0.0f, 1.5f}, 1.5f, "a value above the maximum is drawn above the top edge"},
        {{0.9f, 0.0f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f, 0.0f}, 0.0f, "the oldest sample never raises the peak"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CHistoryPlotter plot;
        plot.Init(4, 0.0f, 1.0f, WHITE);
        PlaceInUnitBox(plot);
        for (f32 v : c.m_Added)
            plot.AddValue(v);
        CDebugRecording recording;
        plot.Draw();
        const std::vector<SDebugPrimitive> lines = LinesOf(recording);
        ASSERT_EQ(lines.size(), 5u);
        for (u32 i = 0; i < 3; ++i)
        {
            const SDebugPrimitive& line = lines[2 + i];
            EXPECT_FLOAT_EQ(line.m_X0, float(i) * 0.25f);
            EXPECT_FLOAT_EQ(line.m_X1, float(i + 1) * 0.25f);
            EXPECT_FLOAT_EQ(line.m_Y0, 1.0f - c.m_Drawn[i]);
            EXPECT_FLOAT_EQ(line.m_Y1, 1.0f - c.m_Drawn[i + 1]);
        }
        EXPECT_FLOAT_EQ(plot.m_Peak, c.m_Peak);
    }
}

TEST(HistoryPlotter, PeakOnlyGrowsAndStretchPutsOlderSamplesLeftOfTheBox)
{
    CHistoryPlotter plot(3, -1.0f, 1.0f, WHITE);
    EXPECT_FLOAT_EQ(plot.m_HorizontalStretch, 3.0f);
    plot.AddValue(0.8f);
    plot.Draw();
    plot.AddValue(-0.5f);
    plot.AddValue(-0.5f);
    plot.AddValue(-0.5f);
    plot.Draw();
    EXPECT_FLOAT_EQ(plot.m_Peak, 0.8f);
    // With stretch 3 the newest third spans the box: x = count maps to the right edge, x = 2/3 count to the left.
    EXPECT_FLOAT_EQ(plot.ToScreen(3.0f, 0.0f).x, plot.m_Left + plot.m_Width);
    EXPECT_FLOAT_EQ(plot.ToScreen(2.0f, 0.0f).x, plot.m_Left);
    EXPECT_LT(plot.ToScreen(0.0f, 0.0f).x, plot.m_Left);
    EXPECT_FLOAT_EQ(plot.ToScreen(0.0f, -1.0f).y, plot.m_Bottom);
}

TEST(HistoryPlotter, CountOfOneDrawsOnlyTheAxes)
{
    CHistoryPlotter plot;
    plot.Init(1, 0.0f, 1.0f, WHITE);
    plot.AddValue(0.5f);
    CDebugRecording recording;
    plot.Draw();
    EXPECT_EQ(LinesOf(recording).size(), 2u);
}

TEST(HistoryPlotter, MarkerDrawsAnInverseOutlineAndACross)
{
    CHistoryPlotter plot;
    plot.Init(2, 0.0f, 1.0f, WHITE);
    PlaceInUnitBox(plot);
    plot.m_ShowMarker = true;
    plot.m_MarkerColour = CVector4f(1.0f, 0.0f, 0.25f, 1.0f);
    plot.m_MarkerPosition = CVector2f(1.0f, 0.5f);
    CDebugRecording recording;
    plot.Draw();
    const std::vector<SDebugPrimitive>& all = recording.GetPrimitives();
    ASSERT_EQ(all.size(), 3u + 1u + 2u);
    const SDebugPrimitive& rect = all[3];
    EXPECT_EQ(rect.m_Kind, E_DEBUG_PRIMITIVE_RECT_OUTLINE_2D);
    EXPECT_FLOAT_EQ(rect.m_X0, 0.5f - 0.015f);
    EXPECT_FLOAT_EQ(rect.m_Y1, 0.5f + 0.015f);
    EXPECT_FLOAT_EQ(rect.m_Colour0.m_R, 0.0f);
    EXPECT_FLOAT_EQ(rect.m_Colour0.m_G, 1.0f);
    EXPECT_FLOAT_EQ(rect.m_Colour0.m_B, 0.75f);
    EXPECT_FLOAT_EQ(rect.m_Colour0.m_A, 0.5f);
    EXPECT_FLOAT_EQ(all[4].m_X0, 0.5f) << "vertical stroke";
    EXPECT_FLOAT_EQ(all[4].m_Colour0.m_B, 0.25f);
    EXPECT_FLOAT_EQ(all[5].m_Y0, 0.5f) << "horizontal stroke";
}

TEST(HistoryPlotter, MisuseAssertsAndChangesNothing)
{
    CHistoryPlotter empty;
    CDebugRecording recording;
    {
        CAssertRecorder asserts;
        empty.AddValue(1.0f);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("m_Buffer"));
#endif
    }
    empty.Draw();
    EXPECT_TRUE(recording.GetPrimitives().empty()) << "no buffer draws nothing and reports nothing";

    CHistoryPlotter plot;
    plot.Init(2, 0.0f, 1.0f, WHITE);
    f32* first = plot.m_Buffer;
    {
        CAssertRecorder asserts;
        plot.Init(5, 0.0f, 1.0f, WHITE);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("m_Buffer == 0x0"));
#endif
    }
    EXPECT_EQ(plot.m_Buffer, first);
    EXPECT_EQ(plot.m_Count, 2) << "a second Init keeps the first ring whole";

    CHistoryPlotter none;
    none.Init(0, 0.0f, 1.0f, WHITE);
    EXPECT_EQ(none.m_Buffer, nullptr) << "a count below 1 gives no ring rather than a modulo by zero";
}

TEST(DebugPlotter, DrawsThroughTheXValuesOfTheLastPoints)
{
    CDebugPlotter plot(3, 0.0f, 10.0f, -5.0f, 5.0f, WHITE);
    PlaceInUnitBox(plot);
    plot.AddPoint(-5.0f, 0.0f);
    plot.AddPoint(0.0f, 5.0f);
    plot.AddPoint(5.0f, 10.0f);
    plot.AddPoint(2.5f, 2.5f); // overwrites (-5, 0)
    CDebugRecording recording;
    plot.Draw();
    const std::vector<SDebugPrimitive> lines = LinesOf(recording);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_FLOAT_EQ(lines[0].m_X0, 0.0f) << "the horizontal axis runs over the x range";
    EXPECT_FLOAT_EQ(lines[0].m_X1, 1.0f);
    EXPECT_FLOAT_EQ(lines[1].m_X0, 0.5f) << "the vertical axis sits at x = 0";
    EXPECT_FLOAT_EQ(lines[2].m_X0, 0.5f);
    EXPECT_FLOAT_EQ(lines[2].m_Y0, 0.5f);
    EXPECT_FLOAT_EQ(lines[2].m_X1, 1.0f);
    EXPECT_FLOAT_EQ(lines[2].m_Y1, 0.0f);
    EXPECT_FLOAT_EQ(lines[3].m_X1, 0.75f);
    EXPECT_FLOAT_EQ(lines[3].m_Y1, 0.75f);
    EXPECT_FLOAT_EQ(plot.m_Peak, 10.0f);
}

TEST(DebugPlotter, InitTwiceAndPointsWithoutBuffersAssert)
{
    CDebugPlotter plot;
    {
        CAssertRecorder asserts;
        plot.AddPoint(1.0f, 1.0f);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("m_XBuffer"));
#endif
    }
    plot.Init(2, 0.0f, 1.0f, 0.0f, 1.0f, WHITE);
    {
        CAssertRecorder asserts;
        plot.Init(2, 0.0f, 1.0f, 0.0f, 1.0f, WHITE);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("m_XBuffer == 0x0"));
#endif
    }
    EXPECT_FLOAT_EQ(plot.m_HorizontalStretch, 1.0f);
}

TEST(PlotColours, FifteenCallsWalkTheWholeCycleOnce)
{
    const CVector4f expected[15] = {
        {1, 0, 0, 1},         {0, 0, 1, 1},    {0, 1, 0, 1},   {1, 1, 0, 1},          {0, 1, 1, 1},
        {1, 0, 1, 1},         {1, 0.65f, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0, 0, 1}, {0, 0, 0.5f, 1},
        {0, 0.5f, 0, 1},      {0.5f, 0.5f, 0, 1}, {0, 0.5f, 0.5f, 1}, {0.5f, 0, 0.5f, 1}, {0.5f, 0.325f, 0, 1},
    };
    // The index is process-wide: find where this test starts in the cycle, then walk it.
    const CVector4f first = NextPlotColour();
    i32 start = -1;
    for (i32 i = 0; i < 15; ++i)
        if (first.x == expected[i].x && first.y == expected[i].y && first.z == expected[i].z)
            start = i;
    ASSERT_GE(start, 0);
    for (i32 n = 1; n <= 15; ++n)
    {
        const CVector4f& want = expected[(start + n) % 15];
        const CVector4f got = NextPlotColour();
        SCOPED_TRACE(n);
        EXPECT_FLOAT_EQ(got.x, want.x);
        EXPECT_FLOAT_EQ(got.y, want.y);
        EXPECT_FLOAT_EQ(got.z, want.z);
        EXPECT_FLOAT_EQ(got.w, 1.0f);
    }
}
} // namespace
