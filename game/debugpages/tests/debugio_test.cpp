// The file-system and streamer pages: the VFS sample rule and read speed, the streamer page with and
// without decompression, the update-time window, the request groups and the queue summary line.
#include "game/debugpages/debugio.h"

#include <gtest/gtest.h>

#include <memory>

#include "components/base/consoleregistry.h"
#include "components/base/tests/consolecontextscope.h"
#include "components/console/console.h"
#include "components/console/debugmenu.h"
#include "game/debugpages/tests/pixeltextcapture.h"
#include "libs/console/console.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/timer.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A listed name expected at a line, in a colour.
struct SListedText
{
    const char* m_Text;
    i32 m_Y;
    f32 m_R, m_G, m_B;
    const char* m_pWhy;
};

/// Each listed name is printed at (x, its line) in its colour and the pages' text scale.
template <size_t N>
void ExpectListed(const CPixelTextCapture& capture, const SListedText (&cases)[N], i32 x)
{
    for (const SListedText& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SPixelText* text = capture.Find(c.m_Text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_X, x);
        EXPECT_EQ(text->m_Y, c.m_Y);
        EXPECT_FLOAT_EQ(text->m_Colour[0], c.m_R);
        EXPECT_FLOAT_EQ(text->m_Colour[1], c.m_G);
        EXPECT_FLOAT_EQ(text->m_Colour[2], c.m_B);
        EXPECT_FLOAT_EQ(text->m_Scale, 0.6f);
    }
}

class DebugIoTest : public ::testing::Test
{
protected:
    void SetUp() override { DebugIoInit(); }
    void TearDown() override { DebugIoShutdown(); }

    /// Advances the counters by one frame: `read` ticks reading out of `total`, `bytes` read.
    SDebugVfsSnapshot Frame(u64 read, u64 total, u64 bytes, bool busy)
    {
        m_Stats.m_ReadTicks += read;
        m_Stats.m_IdleTicks += total - read;
        m_Stats.m_BytesRead += bytes;
        SDebugVfsSnapshot snapshot{};
        snapshot.m_Stats = m_Stats;
        snapshot.m_Busy = busy;
        return snapshot;
    }
    /// The last `n` samples of the read-share plot, oldest first.
    std::vector<f32> LastShares(i32 n) const
    {
        const CHistoryPlotter& plot = g_DebugIoState->m_ReadSharePlot;
        std::vector<f32> values;
        for (i32 i = n; i >= 1; --i)
            values.push_back(plot.m_Buffer[(plot.m_WriteIndex - i + plot.m_Count) % plot.m_Count]);
        return values;
    }

    SVfsStats m_Stats{};
};

TEST_F(DebugIoTest, BusyFramesWithoutAReadRepeatTheNextReadSample)
{
    CPixelTextCapture capture;
    DrawVfsPageFrom(Frame(0, 100, 0, true));
    DrawVfsPageFrom(Frame(0, 100, 0, true));
    DrawVfsPageFrom(Frame(0, 100, 0, true));
    EXPECT_EQ(g_DebugIoState->m_ReadSharePlot.m_WriteIndex, 0) << "busy frames add nothing";
    EXPECT_EQ(g_DebugIoState->m_BytesRing.m_Count, 0u) << "and keep the previous counters";
    DrawVfsPageFrom(Frame(100, 400, 4096, true));
    EXPECT_EQ(g_DebugIoState->m_ReadSharePlot.m_WriteIndex, 4);
    const std::vector<f32> shares = LastShares(4);
    for (f32 share : shares)
        EXPECT_FLOAT_EQ(share, 100.0f / 700.0f) << "the sample covers all four frames";
    EXPECT_EQ(g_DebugIoState->m_BytesRing.m_Sum, 4096u);
    EXPECT_EQ(g_DebugIoState->m_ReadTimeRing.m_Sum, 100u);
    EXPECT_EQ(g_DebugIoState->m_PendingSamples, 1u);
}

TEST_F(DebugIoTest, ReadSpeedFollowsTheRingsAndFallsToZeroAfterSixtyIdleSamples)
{
    CPixelTextCapture capture;
    // One frame that read 2 MiB in half a second of reading.
    DrawVfsPageFrom(Frame(TIMER_FREQUENCY / 2, TIMER_FREQUENCY, 2u << 20, false));
    capture.Clear();
    DrawVfsPageFrom(Frame(0, 100, 0, false));
    const SPixelText* header = capture.Find("VFSAsync Thread:");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_Text, "VFSAsync Thread: Graph is % spent reading. : Read speed is = 4.00MB/s");
    EXPECT_EQ(header->m_X, 600);
    EXPECT_EQ(header->m_Y, 50);
    EXPECT_FLOAT_EQ(header->m_Scale, 0.7f);
    EXPECT_FLOAT_EQ(LastShares(1)[0], 0.0f) << "idle frames add a zero share";

    for (i32 i = 0; i < 59; ++i)
        DrawVfsPageFrom(Frame(0, 100, 0, false));
    capture.Clear();
    DrawVfsPageFrom(Frame(0, 100, 0, false));
    EXPECT_EQ(capture.Find("VFSAsync Thread:")->m_Text,
              "VFSAsync Thread: Graph is % spent reading. : Read speed is = 0.00MB/s");
    EXPECT_EQ(g_DebugIoState->m_BytesRing.m_Count, DEBUG_IO_RING_SIZE) << "the ring keeps its last 60 samples";
}

TEST_F(DebugIoTest, RequestsInFlightAreListedByState)
{
    CPixelTextCapture capture;
    SDebugVfsSnapshot snapshot = Frame(0, 10, 0, true);
    snapshot.m_Requests = {{"a.bin", 0}, {"b.bin", 1}, {"c.bin", 2}, {"d.bin", 5}};
    DrawVfsPageFrom(snapshot);
    const SListedText cases[] = {
        {"a.bin", 63, 1.0f, 0.2f, 0.2f, "queued: red, first line below the header"},
        {"b.bin", 76, 1.0f, 1.0f, 0.2f, "reading: yellow"},
        {"c.bin", 89, 0.2f, 1.0f, 0.2f, "completed: green"},
        {"d.bin", 102, 1.0f, 1.0f, 1.0f, "any other state: white"},
    };
    ExpectListed(capture, cases, 600);
}

SDebugStreamerSnapshot StreamerFrame(u64 unpack_size)
{
    SDebugStreamerSnapshot snapshot{};
    snapshot.m_Info.m_Reading.m_BufferSize = 4u << 20;
    snapshot.m_Info.m_Unpacking.m_BufferSize = unpack_size;
    snapshot.m_Info.m_Creating.m_BufferSize = 4u << 20;
    snapshot.m_Info.m_Reading.m_MiBPerSecond = 12.5;
    snapshot.m_Info.m_Unpacking.m_MiBPerSecond = 7.0;
    snapshot.m_Info.m_Creating.m_MiBPerSecond = 3.0;
    return snapshot;
}

TEST_F(DebugIoTest, DecompressionPiecesAppearOnlyWithADecompressionBuffer)
{
    struct SCase
    {
        u64 m_UnpackSize;
        const char* m_SizeLine;
        bool m_Unpacking;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, " stream/create: 4.0 Mb  decomp: - Mb", false, "no decompression buffer"},
        {2u << 20, " stream/create: 4.0 Mb  decomp: 2.0 Mb", true, "with a decompression buffer"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        DebugIoShutdown();
        DebugIoInit();
        CPixelTextCapture capture;
        DrawStreamerPageFrom(StreamerFrame(c.m_UnpackSize));
        ASSERT_TRUE(capture.Has(" stream/create:"));
        EXPECT_EQ(capture.Find(" stream/create:")->m_Text, c.m_SizeLine);
        EXPECT_EQ(capture.Has("Unpacking:"), c.m_Unpacking);
        EXPECT_EQ(g_DebugIoState->m_DecompressionBufferPlot.m_WriteIndex, c.m_Unpacking ? 1 : 0);
        EXPECT_EQ(g_DebugIoState->m_UnpackingRatePlot.m_WriteIndex, c.m_Unpacking ? 1 : 0);
        const SPixelText* creating = capture.Find("Creating:");
        ASSERT_NE(creating, nullptr);
        EXPECT_EQ(creating->m_Y, 70 + 2 * 13 + (c.m_Unpacking ? 2 : 1) * 13);
        EXPECT_EQ(capture.Find("Left to right")->m_Y, creating->m_Y + 2 * 13);
    }
}

TEST_F(DebugIoTest, RatesArePlottedOneFrameLateAndPeaksKept)
{
    CPixelTextCapture capture;
    DrawStreamerPageFrom(StreamerFrame(0));
    EXPECT_FLOAT_EQ(g_DebugIoState->m_StreamingRatePlot.m_Buffer[0], 0.0f) << "the first frame plots the recorded 0";
    EXPECT_EQ(capture.Find("Streaming:")->m_Text,
              "Streaming: 12.500  mb/s    Graph Peak: 0.000  mb/s  Total Peak: 12.500");
    capture.Clear();
    SDebugStreamerSnapshot slower = StreamerFrame(0);
    slower.m_Info.m_Reading.m_MiBPerSecond = 2.0;
    DrawStreamerPageFrom(slower);
    EXPECT_FLOAT_EQ(g_DebugIoState->m_StreamingRatePlot.m_Buffer[1], 12.5f);
    EXPECT_EQ(capture.Find("Streaming:")->m_Text,
              "Streaming: 2.000  mb/s    Graph Peak: 12.500  mb/s  Total Peak: 12.500");
}

TEST_F(DebugIoTest, OverfullStageClampsItsPlotButNotItsBar)
{
    CPixelTextCapture capture;
    SDebugStreamerSnapshot snapshot = StreamerFrame(0);
    snapshot.m_Info.m_Reading.m_Bytes = 8u << 20; // twice the buffer
    DrawStreamerPageFrom(snapshot);
    EXPECT_FLOAT_EQ(g_DebugIoState->m_StreamBufferPlot.m_Buffer[0], 1.0f);
    const SDebugPrimitive* fill = nullptr;
    for (const SDebugPrimitive& p : capture.GetPrimitives())
        if (p.m_Kind == E_DEBUG_PRIMITIVE_RECT_2D)
            fill = &p;
    ASSERT_NE(fill, nullptr) << "only the stage that moved bytes gets a fill";
    EXPECT_FLOAT_EQ(fill->m_X0, 0.859375f);
    EXPECT_NEAR(fill->m_Y1 - fill->m_Y0, 2.0f * 0.2083333f, 1e-5f);
    EXPECT_FLOAT_EQ(fill->m_Colour0.m_R, 0.0f) << "the stream bar is green";
}

TEST_F(DebugIoTest, UpdateWindowTakesItsMaximumAfterThirtyOneFrames)
{
    const f64 times[] = {1.0, 4.0, 2.0};
    for (i32 frame = 0; frame < 31; ++frame)
    {
        SDebugStreamerSnapshot snapshot = StreamerFrame(0);
        snapshot.m_Info.m_LastUpdateMs = frame == 10 ? 9.0 : times[frame % 3];
        CPixelTextCapture capture;
        DrawStreamerPageFrom(snapshot);
        if (frame == 29)
        {
            EXPECT_EQ(capture.Find("Time spent")->m_Text, "Time spent in update: 2.000 (0.000) : 9.000 ms");
        }
        if (frame == 30)
        {
            EXPECT_EQ(capture.Find("Time spent")->m_Text, "Time spent in update: 1.000 (9.000) : 9.000 ms");
        }
    }
    EXPECT_TRUE(g_DebugIoState->m_UpdateTimes.empty()) << "the window starts again";
}

TEST_F(DebugIoTest, RequestsAreListedUnderTheirStageWithTheirColour)
{
    CPixelTextCapture capture;
    SDebugStreamerSnapshot snapshot = StreamerFrame(0);
    snapshot.m_Requests = {
        {"new.bin", 0, 0, false},   {"ready.bin", 2, 0, true},  {"info.bin", 1, 0, false},
        {"read.bin", 3, 0, true},   {"unpack.bin", 5, 0, false}, {"made.bin", 8, 0, false},
        {"failed.bin", 9, 0, true}, {"bad.bin", 10, 0, false},
    };
    {
        CAssertRecorder asserts;
        DrawStreamerPageFrom(snapshot);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("state >= E_DSRS_PENDING && state < E_DSRS_NUM_STATES"));
#endif
    }
    const i32 base = capture.Find("Left to right")->m_Y + 2 * 13;
    const SListedText cases[] = {
        {"new.bin", base + 14 * 13, 1.0f, 1.0f, 1.0f, "pending, first row"},
        {"ready.bin", base + 15 * 13, 0.5f, 1.0f, 0.5f, "pending, second row; flagged: light green"},
        {"info.bin", base + 10 * 13, 0.5f, 0.5f, 0.5f, "getting info: grey"},
        {"read.bin", base + 7 * 13, 0.5f, 1.0f, 0.5f, "streaming"},
        {"unpack.bin", base + 4 * 13, 1.0f, 1.0f, 1.0f, "decompressing"},
        {"made.bin", base + 1 * 13, 0.5f, 0.5f, 0.5f, "creating, done: grey"},
        {"failed.bin", base + 2 * 13, 1.0f, 0.5f, 1.0f, "failed: light magenta even when flagged"},
    };
    ExpectListed(capture, cases, 40);
    EXPECT_FALSE(capture.Has("bad.bin")) << "an unknown state is not drawn outside the groups";
    EXPECT_EQ(capture.FindExact("Pending")->m_Y, base + 13 * 13);
    EXPECT_EQ(capture.FindExact("Creating")->m_Y, base);
}

TEST(DebugIoSummary, CountsPrioritiesAndStages)
{
    struct SCase
    {
        std::vector<SDebugStreamRequest> m_Requests;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{},
         "Stream queue: Prio 0 0 0 0 0 0 0 \nPending 00  \nReading 00  \nDecompr 00  \nCreating 00  "
         "\n !Pending !Reading !Decompressing !Creating",
         "an empty queue"},
        {{{"a", 0, 0, false}, {"b", 4, 2, false}, {"c", 5, 6, false}, {"d", 8, 6, false}, {"e", 9, 1, false},
          {"f", 1, -1, false}},
         "Stream queue: Prio 1 1 1 0 0 0 2 \nPending 01  \nReading 01  \nDecompr 01  \nCreating 01  "
         "\n  Pending  Reading  Decompressing  Creating",
         "states 1, 2 and 9 are not counted; a negative priority is not counted"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(FormatStreamQueueSummary(c.m_Requests), c.m_Text);
    }
    CPixelTextCapture capture;
    DrawStreamQueueSummaryFrom({});
    ASSERT_EQ(capture.GetPixelTexts().size(), 1u);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_X, 220);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_Y, 40);
    EXPECT_FLOAT_EQ(capture.GetPixelTexts()[0].m_Scale, 1.0f);
}

TEST(DebugIoLifetime, UpdateBeforeInitAndPagesWithoutSystemsDrawNothing)
{
    CPixelTextCapture capture;
    g_DebugIoSwitches = {true, true, true};
    DebugIoUpdate(nullptr);
    DebugIoInit();
    DebugIoInit();
    DebugIoUpdate(nullptr); // no VFS, no streamer
    DebugIoShutdown();
    DebugIoShutdown();
    g_DebugIoSwitches = {};
    EXPECT_TRUE(capture.GetPixelTexts().empty());
    EXPECT_EQ(g_DebugIoState, nullptr);
}
} // namespace

namespace
{
/// A console library context, the game console and a debug menu as the program makes them.
class DebugIoRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Library = std::make_unique<CConsoleContextScope>();
        m_Context = m_Library->Get();
        ASSERT_NE(m_Context, nullptr);
        m_Console = std::make_unique<CConsole>();
        m_Menu = std::make_unique<CDebugMenu>();
    }
    void TearDown() override
    {
        DebugIoShutdown();
        g_DebugIoSwitches = {};
        m_Menu.reset();
        m_Console.reset();
        m_Library.reset();
    }

    std::unique_ptr<CConsoleContextScope> m_Library;
    SConsoleContext* m_Context = nullptr;
    std::unique_ptr<CConsole> m_Console;
    std::unique_ptr<CDebugMenu> m_Menu;
};

TEST_F(DebugIoRegistration, SwitchesAreConsoleVariablesAndMenuEntriesThatOutliveTheState)
{
    DebugIoInit();
    const char* const names[] = {"io.debug.vfs", "io.debug.streamer", "io.debug.streamer.light"};
    const char* const paths[] = {"Dev|IO|vfs", "Dev|IO|streamer", "Dev|IO|streamer light"};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(names[i]);
        SConsoleItemInfo info{};
        EXPECT_EQ(ConsoleVarFind(m_Context, names[i], &info), E_CONSOLE_RESULT_OK);
        ASSERT_NE(m_Menu->FindEntry(paths[i]), nullptr);
        EXPECT_EQ(m_Menu->FindEntry(paths[i])->m_Kind, SDebugMenuEntry::E_KIND_BOOL);
    }
    char output[256] = {};
    EXPECT_EQ(ConsoleEvaluate(m_Context, "io.debug.streamer 1", sizeof(output), output), E_CONSOLE_RESULT_OK);
    EXPECT_TRUE(g_DebugIoSwitches.m_Streamer);

    DebugIoShutdown();
    SConsoleItemInfo info{};
    EXPECT_NE(ConsoleVarFind(m_Context, "io.debug.vfs", &info), E_CONSOLE_RESULT_OK) << "removed at shutdown";
    const size_t entries = m_Menu->GetEntries().size();
    DebugIoInit();
    EXPECT_EQ(m_Menu->GetEntries().size(), entries) << "a second start reuses the menu entries";
    EXPECT_EQ(ConsoleVarFind(m_Context, "io.debug.vfs", &info), E_CONSOLE_RESULT_OK);
}
} // namespace
