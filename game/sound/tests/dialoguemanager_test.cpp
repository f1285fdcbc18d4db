// Tests of the dialogue manager: admission, queue limits, starting, subtitles, priorities and calls.
#include <gtest/gtest.h>

#include "components/devtools/debugrecorder.h"
#include "components/events/event.h"
#include "libs/testsupport/logcapture.h"
#include "game/sound/dialoguemanager.h"
#include "game/sound/tests/fakedialoguehost.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CRecordingCallbacks : public IDialogueControllerCallbacks
{
public:
    void OnStarted(CDialogueController&, u64) override { ++m_Started; }
    void OnFinished(CDialogueController&, u64) override { ++m_Finished; }
    void OnUpdate(CDialogueController&, u64) override { ++m_Updates; }
    i32 m_Started = 0;
    i32 m_Finished = 0;
    i32 m_Updates = 0;
};

SDialogueDesc Desc(u32 line, u32 type, u32 flags = SDialogueDesc::E_FLAG_SUBTITLES, i32 priority = 0)
{
    SDialogueDesc d;
    d.m_LineHash = line;
    d.m_Type = type;
    d.m_Flags = flags;
    d.m_Priority = priority;
    return d;
}

class CDialogueTest : public ::testing::Test
{
protected:
    CDialogueTest() : m_Manager(m_Host)
    {
        m_Manager.Initialize();
        for (u32 i = 0; i < 40; ++i)
            m_Host.AddLine(100 + i * 10, "line", 4.0f);
    }
    CFakeDialogueHost m_Host;
    CDialogueManager m_Manager;
};
} // namespace

TEST_F(CDialogueTest, AdmissionRules)
{
    bool start_now = false;
    DialogueControllerPtr primary = m_Manager.Request(Desc(100, 0), start_now, nullptr, 0);
    ASSERT_TRUE(primary);
    EXPECT_TRUE(start_now) << "nothing queued: a primary line starts at once";

    m_Manager.m_ShowFilteredRequests = true;
    EXPECT_FALSE(m_Manager.Request(Desc(110, 1), start_now, nullptr, 0)) << "a secondary line waits for nobody";
    EXPECT_TRUE(m_Host.SawDebug("Filtered Dlg [secondary:line] Not allowed on dialogue manager level"));

    DialogueControllerPtr waiting = m_Manager.Request(Desc(120, 1, 1 | SDialogueDesc::E_FLAG_QUEUE), start_now, nullptr, 0);
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(start_now);

    bool exclamation_now = false;
    EXPECT_TRUE(m_Manager.Request(Desc(130, 2), exclamation_now, nullptr, 0));
    EXPECT_TRUE(exclamation_now) << "exclamations start over queued lines";

    m_Host.m_GamePlay = false;
    const size_t lines = m_Host.m_DebugLines.size();
    EXPECT_FALSE(m_Manager.Request(Desc(140, 0), start_now, nullptr, 0));
    EXPECT_EQ(m_Host.m_DebugLines.size(), lines) << "outside game play requests are refused silently";
}

TEST_F(CDialogueTest, QueueLimits)
{
    EXPECT_EQ(CDialogueManager::QUEUE_LIMITS[0], 5u);
    EXPECT_EQ(CDialogueManager::QUEUE_LIMITS[1], 10u);
    EXPECT_EQ(CDialogueManager::QUEUE_LIMITS[2], 30u);
    bool start_now = false;
    for (u32 i = 0; i < 5; ++i)
        ASSERT_TRUE(m_Manager.Request(Desc(100 + i * 10, 0, 1 | SDialogueDesc::E_FLAG_QUEUE), start_now, nullptr, 0));
    struct SCase
    {
        u32 m_Flags;
        bool m_Accepted;
        bool m_StartNow;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, false, false, "the sixth primary line is refused"},
        {1 | SDialogueDesc::E_FLAG_QUEUE, true, false, "flag 4 queues it beyond the limit"},
        {1 | SDialogueDesc::E_FLAG_IGNORE_LIMIT, true, true, "flag 8 ignores the limit and may start at once"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        start_now = true;
        EXPECT_EQ(bool(m_Manager.Request(Desc(300, 0, c.m_Flags), start_now, nullptr, 0)), c.m_Accepted);
        EXPECT_EQ(start_now, c.m_StartNow);
    }
    m_Manager.ClearQueues();
    for (u32 i = 0; i < 5; ++i)
        m_Manager.Request(Desc(100, 2), start_now, nullptr, 0);
    EXPECT_TRUE(m_Manager.Request(Desc(100, 0, 1 | SDialogueDesc::E_FLAG_IGNORE_LIMIT), start_now, nullptr, 0));
    EXPECT_TRUE(start_now) << "with flag 8 and nothing primary or secondary queued it starts at once";
}

TEST_F(CDialogueTest, FallbackSegmentLengthFollowsTheText)
{
    struct SCase
    {
        u32 m_Bytes;
        f32 m_Seconds;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {50, 5.0f, "0.1 s per byte"},
        {10, 3.0f, "at least three seconds"},
        {0, 3.0f, "no text counts as empty"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Host.m_TextLengths[999] = c.m_Bytes;
        CDialogueSubtitle subtitle(Desc(999, 0), m_Host);
        ASSERT_EQ(subtitle.m_Subtitles.size(), 1u);
        EXPECT_FLOAT_EQ(subtitle.m_Subtitles[0].m_End, c.m_Seconds);
        EXPECT_EQ(subtitle.m_Subtitles[0].m_TextHash, 999u);
        EXPECT_TRUE(m_Host.m_Requested.empty()) << "no resources for a line without timed segments";
    }
}

TEST_F(CDialogueTest, ResourcesLoadBeforeTheLinePlays)
{
    m_Host.AddLine(500, "hunter_01", 2.0f, 3);
    CRecordingCallbacks callbacks;
    SDialogueDesc desc = Desc(500, 0, 1 | SDialogueDesc::E_FLAG_VOICE);
    desc.m_SoundEvent = std::make_shared<SDialogueSoundEvent>();
    DialogueControllerPtr c = m_Manager.RequestAndStart(desc, &callbacks, 7);
    ASSERT_TRUE(c);
    EXPECT_EQ(m_Host.m_Requested["sound/dialogue/eng/hunter_01.wavc"], 6);
    EXPECT_EQ(m_Host.m_Requested["animations/qxv_characters/dialogue/archive/eng/hunter_01.ban"], 6);
    EXPECT_EQ(c->GetState(), CDialogueController::E_STATE_LOADING);
    m_Manager.Update(0.1f, 0.1f);
    EXPECT_EQ(c->GetState(), CDialogueController::E_STATE_LOADING) << "retried every frame while loading";
    m_Host.m_Loaded = {"sound/dialogue/eng/hunter_01.wavc", "animations/qxv_characters/dialogue/archive/eng/hunter_01.ban"};
    m_Manager.Update(0.1f, 0.1f);
    EXPECT_EQ(c->GetState(), CDialogueController::E_STATE_PLAYING);
    EXPECT_EQ(callbacks.m_Started, 1);
    EXPECT_NE(c->GetVoice(), 0u);
    m_Manager.Update(1.0f, 1.0f);
    EXPECT_EQ(m_Manager.GetSubtitleTextHash(), 501u);
    m_Manager.Update(1.5f, 1.5f); // subtitles over; the voice still plays
    EXPECT_EQ(c->GetState(), CDialogueController::E_STATE_PLAYING);
    m_Host.m_Playing.clear();
    m_Manager.Update(0.1f, 0.1f);
    EXPECT_TRUE(c->IsFinished());
    EXPECT_EQ(callbacks.m_Finished, 1);
    m_Manager.Update(0.1f, 0.1f);
    EXPECT_FALSE(m_Manager.IsAnyDialogueQueued()) << "finished lines leave the queue on the next update";
}

TEST_F(CDialogueTest, QueuedSecondaryLineStartsWhenNothingElsePlays)
{
    DialogueControllerPtr primary = m_Manager.RequestAndStart(Desc(100, 0), nullptr, 0);
    DialogueControllerPtr waiting = m_Manager.RequestAndStart(Desc(110, 1, 1 | SDialogueDesc::E_FLAG_QUEUE), nullptr, 0);
    m_Manager.Update(1.0f, 1.0f);
    EXPECT_EQ(waiting->GetState(), CDialogueController::E_STATE_IDLE);
    m_Manager.Update(3.5f, 3.5f); // the primary line's 4 s run out
    EXPECT_TRUE(primary->IsFinished());
    m_Manager.Update(0.1f, 0.1f);
    EXPECT_EQ(waiting->GetState(), CDialogueController::E_STATE_PLAYING);
}

TEST_F(CDialogueTest, SubtitlePriorityHidesTheLoser)
{
    bool start_now = false;
    m_Manager.Request(Desc(900, 2), start_now, nullptr, 0); // keeps nothing busy
    m_Manager.ClearQueues();
    struct SCase
    {
        i32 m_First;
        i32 m_Second;
        u32 m_Shown;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {10, 20, 101, "the lower priority value wins"},
        {20, 10, 111, "order does not matter"},
        {10, 10, 111, "equal priorities: the later one in the queue"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Manager.ClearQueues();
        DialogueControllerPtr a = m_Manager.RequestAndStart(Desc(100, 2, 1, c.m_First), nullptr, 0);
        DialogueControllerPtr b = m_Manager.RequestAndStart(Desc(110, 2, 1, c.m_Second), nullptr, 0);
        ASSERT_TRUE(a && b);
        m_Manager.Update(0.1f, 0.1f);
        EXPECT_EQ(m_Manager.GetSubtitleTextHash(), c.m_Shown);
        const DialogueControllerPtr& loser = c.m_Shown == 101 ? b : a;
        EXPECT_TRUE(loser->GetSubtitle().m_Hidden);
        m_Manager.Update(0.1f, 0.1f);
        EXPECT_EQ(loser->GetState(), CDialogueController::E_STATE_PLAYING) << "hidden, not ended";
    }
}

TEST_F(CDialogueTest, StoppingAnUnstartedLineFinishesItQuietly)
{
    CRecordingCallbacks callbacks;
    bool start_now = false;
    DialogueControllerPtr c = m_Manager.Request(Desc(100, 0), start_now, &callbacks, 0);
    c->Stop(true);
    EXPECT_TRUE(c->IsFinished());
    EXPECT_EQ(callbacks.m_Finished, 0);

    CAssertRecorder recorder;
    c->ClearCallbacks(nullptr);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("callback == m_Callbacks"));
#endif
}

TEST_F(CDialogueTest, CallsSetAndEndTheCallSpeaker)
{
    SDialogueLineInfo line;
    line.m_Name = "call";
    line.m_Subtitles.push_back(SDialogueLineSegment{77, 0.0f, 5.0f});
    line.m_IncomingCall = 0x289A6AA5;  // kind 1
    line.m_CharacterName = 0x6D8F53DD; // speaker 2
    m_Host.m_Lines[700] = line;
    DialogueControllerPtr c = m_Manager.RequestAndStart(Desc(700, 0), nullptr, 0);
    m_Manager.Update(0.1f, 0.1f);
    EXPECT_TRUE(m_Manager.IsCallActive());
    EXPECT_EQ(m_Manager.GetCallSpeaker(), 2u);
    m_Manager.OnCallEnded(3);
    EXPECT_TRUE(m_Manager.IsCallActive()) << "another speaker's call end changes nothing";
    c->Stop(true);
    EXPECT_FALSE(m_Manager.IsCallActive());

    CLogCapture log;
    m_Manager.OnCallEnded(CDialogueManager::SPEAKER_UNKNOWN);
    line.m_IncomingCall = 0x12345678;
    m_Host.m_Lines[701] = line;
    CDialogueSubtitle unknown(Desc(701, 0), m_Host);
    EXPECT_EQ(unknown.m_IncomingCall, 0u);
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("A call ended with an unknown character."), 1u);
    EXPECT_EQ(log.Count("Unknown incoming call type (305419896)."), 1u);
#endif
}

TEST_F(CDialogueTest, DebugDrawListsControllers)
{
    m_Manager.m_DrawControllers = true;
    m_Manager.RequestAndStart(Desc(100, 0, 1, 3), nullptr, 0);
    m_Manager.DrawDebug();
    EXPECT_TRUE(m_Host.SawDebug("line - type=primary, state=playing, priority=3"));
    EXPECT_STREQ(DialogueStateName(9), "unknown");
}

TEST(DialogueManagerEvents, ResetEventClearsTheQueues)
{
    CEventSystem system(64, 64);
    CEventSystem::Instance = &system;
    {
        CFakeDialogueHost host;
        host.AddLine(100, "line", 4.0f);
        CDialogueManager manager(host);
        manager.Initialize();
        manager.RequestAndStart(Desc(100, 0), nullptr, 0);
        ASSERT_TRUE(manager.IsAnyDialogueQueued());
        NEvent::SendEventsByName("dialoguemanager.reset");
        EXPECT_FALSE(manager.IsAnyDialogueQueued());
        manager.Shutdown();
    }
    CEventSystem::Instance = nullptr;
}

TEST_F(CDialogueTest, DebugLinesShareOneCursorThroughTheDebugFront)
{
    struct SCase
    {
        bool m_Filtered;
        bool m_Controllers;
        std::vector<const char*> m_Lines; // in drawing order; filtered lines come first
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, false, {}, "both options off: nothing is drawn"},
        {true, false, {"Filtered Dlg [secondary:line] Not allowed on dialogue manager level"}, "filtered requests"},
        {false, true, {"line - type=primary, state=playing, priority=0\n"}, "the controller list"},
        {true, true,
         {"Filtered Dlg [secondary:line] Not allowed on dialogue manager level",
          "line - type=primary, state=playing, priority=0\n"},
         "the controller list continues below the filtered lines"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Manager.ClearQueues();
        m_Manager.m_ShowFilteredRequests = c.m_Filtered;
        m_Manager.m_DrawControllers = c.m_Controllers;
        CDebugRecording recording;
        bool start_now = false;
        DialogueControllerPtr primary = m_Manager.RequestAndStart(Desc(100, 0), nullptr, 0);
        ASSERT_TRUE(primary);
        EXPECT_FALSE(m_Manager.Request(Desc(110, 1), start_now, nullptr, 0));
        m_Manager.DrawDebug();
        EXPECT_EQ(m_Manager.GetDebugCursorY(), CDialogueManager::DEBUG_TEXT_TOP) << "the cursor starts again";

        const std::vector<SDebugPrimitive>& drawn = recording.GetPrimitives();
        ASSERT_EQ(drawn.size(), c.m_Lines.size());
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            const SDebugPrimitive& p = drawn[i];
            const bool filtered = p.m_Text.rfind("Filtered", 0) == 0;
            EXPECT_EQ(p.m_Kind, E_DEBUG_PRIMITIVE_TEXT_2D);
            EXPECT_EQ(p.m_Text, c.m_Lines[i]);
            EXPECT_FLOAT_EQ(p.m_X0, 0.03f);
            EXPECT_FLOAT_EQ(p.m_Y0, 0.03f * f32(i + 1));
            EXPECT_EQ(p.m_Scale, 0.75f);
            EXPECT_FLOAT_EQ(p.m_Colour0.m_G, filtered ? 0.3f : 1.0f) << "filtered lines are orange, the list white";
            EXPECT_EQ(p.m_Colour0.m_B, filtered ? 0.0f : 1.0f);
        }
    }
}
