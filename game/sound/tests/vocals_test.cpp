// Tests of vocals: timers, filters, priorities, pre-delays, variations and global filters.
#include <gtest/gtest.h>

#include <set>

#include "components/devtools/debugrecorder.h"
#include "components/events/event.h"
#include "libs/testsupport/logcapture.h"
#include "game/sound/tests/fakedialoguehost.h"
#include "game/sound/tests/vocalstestutil.h"
#include "game/sound/vocals.h"
#include "libs/corelibs/base/hash.h"

namespace
{
class CTestVocals : public CVocalsBase
{
public:
    using CVocalsBase::CVocalsBase;
    const char* GetEntityName() const override { return "hunter"; }
    bool AreVocalsEnabled() const override { return m_Enabled; }
    f32 GetDistanceSqToListener() const override { return m_DistanceSq; }
    std::shared_ptr<const SDialogueSoundEvent> FindSoundEvent(u32, u64&) override
    {
        return m_HasSound ? std::make_shared<SDialogueSoundEvent>() : nullptr;
    }
    bool m_Enabled = true;
    bool m_HasSound = true;
    f32 m_DistanceSq = 0.0f;
};

constexpr u32 EVENT_SHOUT = 1000;  // type 0: priority 10, pre-delay 0.5
constexpr u32 EVENT_MUTTER = 2000; // type 1: priority 20
constexpr u32 EVENT_YELL = 3000;   // type 2: priority 5
constexpr u32 EVENT_GLOBAL = 4000; // type 3: behind global filter 0

/// The process's event system for the life of a fixture (declared first, so it goes last).
struct SEventSystemScope
{
    SEventSystemScope() { CEventSystem::Instance = &m_System; }
    ~SEventSystemScope() { CEventSystem::Instance = nullptr; }
    CEventSystem m_System{64, 64};
};

class CVocalsTest : public ::testing::Test
{
protected:
    SEventSystemScope m_EventScope;
    CVocalsTest() : m_Dialogue(m_Host), m_Manager(&m_Dialogue, m_Clock)
    {
        m_Dialogue.Initialize();
        m_Dialogue.m_ShowFilteredRequests = true;
        auto settings = std::make_shared<SVocalsSettings>();
        settings->GlobalFilters.push_back({0.0f, 0.0f, "vocals.enable", "vocals.disable"});
        auto type = [](f32 pre_delay, u32 priority, f32 min_retrigger) {
            SVocalsTypeDef t;
            t.PreDelay = pre_delay;
            t.Priority = priority;
            t.MinRetriggerTime = min_retrigger;
            t.MaxRetriggerTime = min_retrigger;
            t.Flags = SDialogueDesc::E_FLAG_SUBTITLES;
            return t;
        };
        settings->Types = {type(0.5f, 10, 5.0f), type(0.0f, 20, 0.0f), type(0.0f, 5, 0.0f), type(0.0f, 30, 0.0f)};
        settings->Types[3].GlobalFilters = {0};
        m_Manager.Initialize(settings);

        m_Definition = std::make_shared<SVocalsDefinition>();
        m_Definition->MinRetriggerTime = m_Definition->MaxRetriggerTime = 0.0f;
        auto event = [&](u32 id, u32 type_index) {
            SVocalsEventDef e;
            e.NameHash = id;
            e.TypeIndex = type_index;
            e.Variations = {id + 1, id + 2, id + 3};
            for (u32 line : e.Variations)
                m_Host.AddLine(line, "vo", 2.0f);
            return e;
        };
        m_Definition->VocalEvents = {event(EVENT_MUTTER, 1), event(EVENT_SHOUT, 0), event(EVENT_YELL, 2),
                                     event(EVENT_GLOBAL, 3)};
        m_Definition->VocalEvents[0].GlobalEventHash = HashString("player.fired");
        m_Vocals.SetDefinition(m_Definition);
    }
    void Step(f32 seconds)
    {
        m_Clock.m_Now += seconds;
        m_Vocals.Update(seconds);
        m_Dialogue.Update(seconds, seconds);
    }
    u32 SpokenLine() const
    {
        DialogueControllerPtr c = m_Vocals.GetCurrentController();
        return c ? c->GetDesc().m_LineHash : 0;
    }

    CFakeDialogueHost m_Host;
    CFakeVocalsClock m_Clock;
    CDialogueManager m_Dialogue;
    CVocalsManager m_Manager;
    std::shared_ptr<SVocalsDefinition> m_Definition;
    CTestVocals m_Vocals{m_Manager, 0};
};
} // namespace

TEST(VocalsTimers, RetriggerWindowIsStrict)
{
    CLcgRandom random;
    SRetriggerTimer timer;
    timer.Init(2.0f, 2.0f, random);
    timer.Restart(10.0f, random);
    EXPECT_FALSE(timer.HasElapsed(12.0f)) << "exactly the threshold has not elapsed";
    EXPECT_TRUE(timer.HasElapsed(12.01f));
    CLcgRandom a{7};
    EXPECT_FLOAT_EQ(VocalsRandomUnit(a), f32(((7u * 214013u + 2531011u) >> 16) & 0xFFFF) / 65536.0f);
}

TEST_F(CVocalsTest, PreDelayIsSpokenOnTheFirstUpdateAtOrBelowZero)
{
    m_Vocals.TriggerEvent(EVENT_SHOUT);
    EXPECT_EQ(m_Vocals.GetEventState(EVENT_SHOUT), u32(CVocalsBase::EVocalState_Pending));
    Step(0.25f); // queued: 0.5 left, then 0.25
    EXPECT_EQ(m_Vocals.GetPendingEventId(), EVENT_SHOUT);
    Step(0.25f); // 0.25 > 0: down to 0
    EXPECT_EQ(SpokenLine(), 0u);
    Step(0.25f); // 0 at the check: spoken
    EXPECT_NE(SpokenLine(), 0u);
    EXPECT_EQ(m_Vocals.GetEventState(EVENT_SHOUT), u32(CVocalsBase::EVocalState_Playing));
    EXPECT_TRUE(m_Vocals.IsBusy());
}

TEST_F(CVocalsTest, PendingEventsGiveWayOnlyToHigherPriority)
{
    m_Vocals.TriggerEvent(EVENT_SHOUT); // priority 10, pending for 0.5 s
    Step(0.0f);
    ASSERT_EQ(m_Vocals.GetPendingEventId(), EVENT_SHOUT);

    m_Vocals.TriggerEvent(EVENT_MUTTER); // priority 20, once the entity window has passed
    Step(0.01f);
    EXPECT_EQ(m_Vocals.GetPendingEventId(), EVENT_SHOUT);
    EXPECT_TRUE(m_Host.SawDebug("Already has higher priority event queued"));

    m_Vocals.TriggerEvent(EVENT_YELL); // priority 5
    Step(0.01f);
    EXPECT_EQ(m_Vocals.GetPendingEventId(), 0u) << "spoken at once: no pre-delay";
    EXPECT_EQ(m_Vocals.GetCurrentEventId(), EVENT_YELL);
    EXPECT_TRUE(m_Host.SawDebug("Interrupted by higher priority"));
}

TEST_F(CVocalsTest, TimersAndFiltersDropEvents)
{
    m_Definition->MinRetriggerTime = m_Definition->MaxRetriggerTime = 3.0f;
    m_Vocals.Load();
    m_Clock.m_Now = 100.0f;
    m_Vocals.TriggerEvent(EVENT_SHOUT);
    Step(0.0f);
    m_Vocals.TriggerEvent(EVENT_MUTTER);
    Step(0.0f);
    EXPECT_TRUE(m_Host.SawDebug("Entity filtered"));
    Step(1.0f);
    Step(3.0f); // the shout is spoken; the entity window has passed
    m_Host.m_DebugLines.clear();
    m_Dialogue.ClearQueues();
    m_Vocals.Update(0.0f); // forget the finished line
    m_Vocals.TriggerEvent(EVENT_SHOUT);
    Step(0.0f);
    EXPECT_TRUE(m_Host.SawDebug("Local Type filtered")) << "the shout's own 5 s window still runs";

    struct SCase
    {
        bool m_Enabled;
        f32 m_DistanceSq;
        const char* m_Reason;
    };
    const SCase cases[] = {
        {false, 0.0f, "Entity Vocals Disabled"},
        {true, 101.0f * 101.0f, "Distance filtered"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Reason);
        m_Clock.m_Now += 10.0f;
        m_Vocals.m_Enabled = c.m_Enabled;
        m_Vocals.m_DistanceSq = c.m_DistanceSq;
        m_Vocals.TriggerEvent(EVENT_MUTTER);
        Step(0.0f);
        EXPECT_TRUE(m_Host.SawDebug(c.m_Reason));
    }
}

TEST_F(CVocalsTest, GlobalFilterEventsBlockAndRelease)
{
    NEvent::SendEventsByName("vocals.disable");
    m_Vocals.TriggerEvent(EVENT_GLOBAL);
    Step(0.1f);
    EXPECT_TRUE(m_Host.SawDebug("Global Type filtered"));
    EXPECT_EQ(SpokenLine(), 0u);
    NEvent::SendEventsByName("vocals.enable");
    m_Vocals.TriggerEvent(EVENT_GLOBAL);
    Step(0.1f);
    EXPECT_NE(SpokenLine(), 0u);
}

TEST_F(CVocalsTest, UnknownEventsAreReportedOnce)
{
    m_Vocals.TriggerEvent(0xABC);
    Step(0.0f);
    Step(0.0f);
    size_t seen = 0;
    for (const std::string& line : m_Host.m_DebugLines)
        seen += line == "Vocal event 0xabc not found in hunter" ? 1 : 0;
    EXPECT_EQ(seen, 1u);
}

TEST_F(CVocalsTest, MissingSoundEventKeepsTheEventPending)
{
    m_Vocals.m_HasSound = false;
    CLogCapture log;
    m_Vocals.TriggerEvent(EVENT_MUTTER);
    Step(0.0f);
    Step(0.0f);
    EXPECT_EQ(m_Vocals.GetPendingEventId(), EVENT_MUTTER);
#if VD_LOG_ENABLED
    EXPECT_GE(log.Count("Unable to find fmod event for line id vo in hunter"), 1u);
#endif
}

TEST(VocalsVariations, CyclesNeverRepeatAcrossTheirBoundary)
{
    CLcgRandom random{12345};
    for (i32 run = 0; run < 200; ++run)
    {
        SCOPED_TRACE(run);
        SVocalsEventDef event;
        event.Variations = {1, 2, 3};
        VocalsAdvanceVariation(event, random);
        u32 previous = 0;
        for (i32 cycle = 0; cycle < 4; ++cycle)
        {
            std::set<u32> spoken;
            for (i32 i = 0; i < 3; ++i)
            {
                const u32 line = event.Variations[event.VariationIndex];
                EXPECT_NE(line, previous);
                spoken.insert(line);
                previous = line;
                VocalsAdvanceVariation(event, random);
            }
            EXPECT_EQ(spoken.size(), 3u) << "every variation once per cycle";
        }
    }
}

TEST_F(CVocalsTest, UnspeakableEventsAreDroppedAtLoad)
{
    SVocalsEventDef bad_type;
    bad_type.NameHash = 5000;
    bad_type.TypeIndex = 9;
    bad_type.Variations = {1};
    SVocalsEventDef no_lines;
    no_lines.NameHash = 6000;
    m_Definition->VocalEvents.push_back(bad_type);
    m_Definition->VocalEvents.push_back(no_lines);
    CLogCapture log;
    m_Vocals.Load();
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("has type index 9 but there are 4 types"), 1u);
    EXPECT_EQ(log.Count("has no variations"), 1u);
#endif
    m_Vocals.TriggerEvent(6000);
    Step(0.0f);
    EXPECT_TRUE(m_Host.SawDebug("Vocal event 0x1770 not found in hunter"));
}

TEST_F(CVocalsTest, EngineEventsFireTheirVocalEvents)
{
    NEvent::SendEventsByName("player.fired");
    EXPECT_EQ(m_Vocals.GetEventState(EVENT_MUTTER), u32(CVocalsBase::EVocalState_Pending));
    Step(0.01f);
    EXPECT_EQ(m_Vocals.GetCurrentEventId(), EVENT_MUTTER);
}

TEST_F(CVocalsTest, SpokenLinesAreNamedAtTheVoiceWhenAsked)
{
    struct SCase
    {
        bool m_Show;
        size_t m_Texts;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, 0, "off by default"},
        {true, 1, "on: one yellow 3D text per spoken line"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Vocals.StopCurrent();
        m_Dialogue.ClearQueues();
        m_Clock.m_Now += 100.0f;
        m_Manager.m_ShowVocalActivations = c.m_Show;
        CDebugRecording recording;
        m_Vocals.TriggerEvent(EVENT_MUTTER);
        Step(0.01f);
        ASSERT_EQ(m_Vocals.GetCurrentEventId(), EVENT_MUTTER);
        size_t texts = 0;
        for (const SDebugPrimitive& p : recording.GetPrimitives())
        {
            if (p.m_Kind != E_DEBUG_PRIMITIVE_TEXT_WORLD)
                continue;
            ++texts;
            EXPECT_EQ(p.m_Text, "VocalEvent: vo");
            EXPECT_EQ(p.m_Scale, 4.0f);
            EXPECT_EQ(p.m_Colour0.m_R, 1.0f);
            EXPECT_EQ(p.m_Colour0.m_G, 1.0f);
            EXPECT_EQ(p.m_Colour0.m_B, 0.0f);
        }
        EXPECT_EQ(texts, c.m_Texts);
    }
}
