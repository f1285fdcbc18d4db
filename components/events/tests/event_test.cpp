// Tests of the event system: records and handles, handlers and the send loop, posting and dispatch,
// signatures and arguments, and the limits of the tables and rings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/events/eventnames.h"
#include "components/events/tests/basetestutil.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

using namespace NEvent;

namespace
{
u32 NameHash(const char* name)
{
    return HashString(name);
}

class CEventTest : public CEventSystemTest
{
};

// ---- Records and handles -----------------------------------------------------------------------

TEST_F(CEventTest, TwoHandlesOnTheSameTextShareOneRecordPerName)
{
    const u64 first_free = m_System.GetFirstFree();
    {
        CEvent a;
        CEvent b;
        a.RegisterByName("animal.hit.good  need_zone.discover", EVENT_SIGNATURE_ANY, true);
        b.RegisterByName("animal.hit.good need_zone.discover", EVENT_SIGNATURE_ANY, false);
        ASSERT_EQ(a.GetCount(), 2u);
        ASSERT_EQ(b.GetCount(), 2u);
        EXPECT_EQ(m_System.GetRegisteredCount(), 2u);
        for (u32 i = 0; i < 2; ++i)
        {
            EXPECT_EQ(a.GetIndex(i), b.GetIndex(i));
            EXPECT_EQ(m_System.GetRecord(a.GetIndex(i))->m_References, 2);
        }
        const SEventRecord* hit = m_System.FindRecord(NameHash("animal.hit.good"), 0);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(a.Matches(hit));
        EXPECT_FALSE(a.Matches(nullptr));
        EXPECT_FALSE(CEvent().Matches(hit));
    }
    EXPECT_EQ(m_System.GetRegisteredCount(), 0u);
    EXPECT_FALSE(m_System.IsEventRegistered("animal.hit.good"));
    // Freed indices are reused last-freed-first, and the first one taken was the old head.
    EXPECT_TRUE(m_System.GetFirstFree() == first_free || m_System.GetFirstFree() == first_free + 1);
    CEvent again;
    again.RegisterByName("x.y", EVENT_SIGNATURE_ANY, true);
    EXPECT_LT(again.GetIndex(0), 2u);
}

TEST_F(CEventTest, NamesDifferingOnlyInCaseAreTheSameEvent)
{
    CEvent lower;
    CEvent mixed;
    lower.RegisterByName("mission.start_campaign", EVENT_SIGNATURE_ANY, true);
    mixed.RegisterByName("Mission.START_Campaign", EVENT_SIGNATURE_ANY, false);
    EXPECT_EQ(lower.GetIndex(0), mixed.GetIndex(0));
    EXPECT_TRUE(m_System.IsEventRegistered("MISSION.start_campaign"));
    EXPECT_EQ(m_System.GetRegisteredCount(), 1u);
}

TEST_F(CEventTest, EmptyTextAndInvalidIdsRegisterNothing)
{
    CChannelLogCapture log;
    CEvent handle;
    handle.RegisterByName("a.b", EVENT_SIGNATURE_ANY, true);
    handle.RegisterByName("", EVENT_SIGNATURE_ANY, true);
    EXPECT_FALSE(handle.IsBound()) << "the old binding goes first";
    EXPECT_LOG_COUNT(log, "EVENT", "Trying to register an empty event!", 1u);
    EXPECT_EQ(m_System.GetRegisteredCount(), 0u);

    CAssertRecorder recorder;
    const SEventId ids[] = {SEventId(0, 0), SEventId(0xDEADBEEF, 0), SEventId(7, 0)};
    handle.RegisterIds(3, ids, EVENT_SIGNATURE_ANY, true, true);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
#endif
    EXPECT_EQ(handle.GetCount(), 1u) << "only the valid id is bound";
    EXPECT_LOG_COUNT(log, "EVENT", "Failed to register event: <unknown> (0, 0) RECEIVE", 1u);
}

TEST_F(CEventTest, RegisteringTheSameIdTwiceBindsItTwice)
{
    CChannelLogCapture log;
    CEvent handle;
    const SEventId ids[] = {SEventId(11, 0), SEventId(11, 0)};
    handle.RegisterIds(2, ids, EVENT_SIGNATURE_ANY, true, true);
    EXPECT_EQ(handle.GetCount(), 2u);
    EXPECT_EQ(m_System.GetRecord(handle.GetIndex(0))->m_References, 2);
    EXPECT_LOG_COUNT(log, "EVENT", "Trying to register the same event twice (11, 0)", 1u);
    handle.Reset();
    EXPECT_EQ(m_System.GetRegisteredCount(), 0u);
}

TEST_F(CEventTest, CopiesShareTheHeaderAndGrowingOneLeavesTheOthersBound)
{
    CEvent original;
    original.RegisterByName("one two", EVENT_SIGNATURE_ANY, true);
    CEvent copy(original);
    EXPECT_EQ(original.GetSharedCount(), 2u);
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 2);

    // Growing the copy gives it a block of its own.
    const SEventId more[] = {SEventId(NameHash("three"), 0), SEventId(NameHash("four"), 0),
                             SEventId(NameHash("five"), 0)};
    copy.RegisterIds(3, more, EVENT_SIGNATURE_ANY, true, false);
    EXPECT_EQ(copy.GetCount(), 5u);
    EXPECT_EQ(original.GetCount(), 2u);
    EXPECT_EQ(original.GetSharedCount(), 1u);

    CEvent assigned;
    assigned = original;
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 3);
    assigned = CEvent();
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 2);

    CEvent merged;
    merged.RegisterByName("six", EVENT_SIGNATURE_ANY, true);
    merged.RegisterFrom(original);
    EXPECT_EQ(merged.GetCount(), 3u);
    char names[128];
    merged.GetEventNames(names, sizeof(names));
    EXPECT_STREQ(names, "six one two");
}

TEST_F(CEventTest, CopyCountsAndRecordReferencesNeverWrap)
{
    CEvent original;
    original.RegisterByName("busy.event", EVENT_SIGNATURE_ANY, true);
    std::vector<CEvent> copies(600, original);
    for (const CEvent& copy : copies)
        ASSERT_TRUE(copy.IsBound());
    EXPECT_LE(original.GetSharedCount(), 255u);
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 601);
    copies.clear();
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 1);

    // At the largest count a record refuses further references instead of wrapping.
    CChannelLogCapture log;
    std::vector<std::unique_ptr<CEvent>> handles;
    for (i32 i = 1; i < 0x7FFF; ++i)
    {
        handles.emplace_back(new CEvent);
        handles.back()->RegisterById(NameHash("busy.event"), EVENT_SIGNATURE_ANY, true, true);
    }
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 0x7FFF);
    CEvent refused;
    refused.RegisterByName("busy.event", EVENT_SIGNATURE_ANY, true);
    EXPECT_FALSE(refused.IsBound());
    CEvent refused_copy(original);
    EXPECT_FALSE(refused_copy.IsBound());
    EXPECT_LOG_AT_LEAST(log, "EVENT", "too many references", 2u);
    handles.clear();
    EXPECT_EQ(m_System.GetRecord(original.GetIndex(0))->m_References, 1);
}

TEST_F(CEventTest, AHandleHoldsAtMost127Events)
{
    CAssertRecorder recorder;
    CEvent handle;
    std::vector<SEventId> ids;
    for (u32 i = 0; i < 127; ++i)
        ids.emplace_back(1000 + i, 0);
    handle.RegisterIds(100, ids.data(), EVENT_SIGNATURE_ANY, true, true);
    handle.RegisterIds(27, ids.data() + 100, EVENT_SIGNATURE_ANY, true, false);
    EXPECT_EQ(handle.GetCount(), 127u);
    EXPECT_EQ(recorder.Count(), 0u);
    const SEventId extra(5000, 0);
    handle.RegisterIds(1, &extra, EVENT_SIGNATURE_ANY, true, false);
    EXPECT_EQ(handle.GetCount(), 127u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("header->m_Size"));
#endif
    EXPECT_FALSE(m_System.IsEventRegistered(5000)) << "the refused event's reference was given back";
}

// ---- Full record table -------------------------------------------------------------------------

TEST_F(CEventTest, TheEventAfterAFullTableIsRefusedWithADump)
{
    char folder[] = "/tmp/vordale_event_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof(old_dir)), nullptr);
    ASSERT_EQ(chdir(folder), 0);

    std::vector<std::unique_ptr<CEvent>> handles;
    u32 next = 1;
    while (m_System.GetRegisteredCount() < CEventSystem::MAX_REGISTERED_EVENTS - 1)
    {
        std::vector<SEventId> ids;
        while (ids.size() < 127 && m_System.GetRegisteredCount() + ids.size() < CEventSystem::MAX_REGISTERED_EVENTS - 1)
            ids.emplace_back(next++, 0);
        handles.emplace_back(new CEvent);
        handles.back()->RegisterIds(u32(ids.size()), ids.data(), EVENT_SIGNATURE_ANY, true, true);
    }
    CChannelLogCapture log;
    CEvent last;
    last.RegisterByName("world.last_free world.one_too_many", EVENT_SIGNATURE_ANY, true);
    EXPECT_EQ(m_System.GetRegisteredCount(), CEventSystem::MAX_REGISTERED_EVENTS);
    EXPECT_EQ(last.GetCount(), 1u) << "bound to the names that fit only";
    EXPECT_LOG_COUNT(log, "EVENT", "Events cache is full!!! Increment the size of MAX_REGISTERED_EVENTS", 1u);
    EXPECT_LOG_COUNT(log, "EVENT", "Failed to register event: world.one_too_many", 1u);

    // Events already registered keep working on a full table.
    CEvent existing;
    existing.RegisterByName("world.last_free", EVENT_SIGNATURE_ANY, false);
    EXPECT_TRUE(existing.IsBound());

    char* dump = nullptr;
    u64 size = 0;
    ASSERT_EQ(FileLoadText("event_dump.txt", AllocatorGetDefault(), &dump, &size), E_FILE_OK);
    const std::string text(dump, size);
    AllocatorFree(AllocatorGetDefault(), dump);
    EXPECT_NE(text.find("64512 / 64512 handles used (100%)"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("world.last_free  \t\t -  1 \n"), std::string::npos);
    unlink("event_dump.txt");
    ASSERT_EQ(chdir(old_dir), 0);
    rmdir(folder);
}

TEST_F(CEventTest, TheDumpCountsShortNames)
{
    char folder[] = "/tmp/vordale_dump_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof(old_dir)), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    CEvent events;
    events.RegisterByName("ui/menu/open hud/open world:ready", EVENT_SIGNATURE_ANY, true);
    m_System.DumpEvents();
    char* dump = nullptr;
    u64 size = 0;
    ASSERT_EQ(FileLoadText("event_dump.txt", AllocatorGetDefault(), &dump, &size), E_FILE_OK);
    const std::string text(dump, size);
    AllocatorFree(AllocatorGetDefault(), dump);
    const std::string expected = "Total count:  2 (cache: 3)\n"
                                 "-----------------------\n"
                                 "3 / 64512 handles used (0%)\n"
                                 "-----------------------\n"
                                 "/open  \t\t -  2 \n"
                                 "Total count so far:  2 \n"
                                 "-----------------------\n"
                                 ":ready  \t\t -  1 \n"
                                 "Total count so far:  1 \n"
                                 "-----------------------\n";
    EXPECT_EQ(text, expected);
    unlink("event_dump.txt");
    ASSERT_EQ(chdir(old_dir), 0);
    rmdir(folder);
}

// ---- Handlers and the send loop ----------------------------------------------------------------

TEST_F(CEventTest, SendReachesEveryHandlerWithItsArguments)
{
    CCountingHandler first;
    CCountingHandler second;
    CEvent receive;
    receive.RegisterByName("animal.hit.good", Signature<i32, f32>(), true);
    first.Subscribe(receive);
    second.Subscribe(receive);
    CEvent* send = new CEvent;
    send->RegisterByName("animal.hit.good", Signature<i32, f32>(), false);

    const i32 damage = 42;
    const f32 distance = 12.5f;
    SEventArguments arguments;
    arguments.Set(1, &damage);
    arguments.Set(2, &distance);
    CEvent::SendWithArguments(&send, arguments);
    EXPECT_EQ(first.m_Calls, 1u);
    EXPECT_EQ(second.m_Calls, 1u);
    EXPECT_TRUE(receive.Matches(first.m_LastRecord));
    ASSERT_TRUE(first.m_LastArguments.Has<i32>(1));
    EXPECT_EQ(*first.m_LastArguments.Get<i32>(1), 42);
    EXPECT_EQ(*first.m_LastArguments.Get<f32>(2), 12.5f);
    EXPECT_FALSE(first.m_LastArguments.Has<i32>(2));

    {
        CAssertRecorder recorder;
        const i32* wrong = first.m_LastArguments.Get<i32>(2);
        EXPECT_EQ(wrong, nullptr);
        first.m_LastArguments.CheckArgumentCount(1);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 2u);
        EXPECT_EQ(recorder.Asserts()[0].m_Message, "Trying to read argument of different type then sent!");
        EXPECT_EQ(recorder.Asserts()[1].m_Message, "More arguments sent than type can receive!");
#endif
    }

    second.Unsubscribe(receive);
    CEvent::Send(&send);
    EXPECT_EQ(first.m_Calls, 2u);
    EXPECT_EQ(second.m_Calls, 1u);
    EXPECT_EQ(m_System.GetRecord(receive.GetIndex(0))->GetHandlerCount(), 1u);
    DeleteEvent(&send);
    EXPECT_EQ(send, nullptr);
}

TEST_F(CEventTest, AHandlerResendingItsEventIsRefused)
{
    CChannelLogCapture log;
    CEvent handle;
    handle.RegisterByName("loop.event", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.m_Action = [&](const SEventRecord*) { handle.Send(); };
    handler.Subscribe(handle);
    handle.Send();
    EXPECT_EQ(handler.m_Calls, 1u) << "the inner send calls nobody";
    const std::string expected = "INFINITE LOOPS ARE NOT ALLOWED: 'loop.event' (" +
                                 std::to_string(NameHash("loop.event")) + ", 0)";
    EXPECT_LOG_COUNT(log, "EVENT", expected, 1u);

    // Other events may be sent from inside a handler.
    CEvent other;
    other.RegisterByName("other.event", EVENT_SIGNATURE_ANY, true);
    CCountingHandler other_handler;
    other_handler.Subscribe(other);
    handler.m_Action = [&](const SEventRecord*) { other.Send(); };
    handle.Send();
    EXPECT_EQ(other_handler.m_Calls, 1u);
}

TEST_F(CEventTest, AHandlerRemovedDuringTheLoopIsSkippedAndTheListCompactedAfter)
{
    CEvent handle;
    handle.RegisterByName("hit", EVENT_SIGNATURE_ANY, true);
    CCountingHandler first;
    auto second = std::make_unique<CCountingHandler>();
    CCountingHandler third;
    first.Subscribe(handle);
    second->Subscribe(handle);
    third.Subscribe(handle);
    SEventRecord* record = m_System.GetRecord(handle.GetIndex(0));
    u32 seen_during = 0;
    first.m_Action = [&](const SEventRecord*) {
        second->Unsubscribe(handle);
        seen_during = record->GetHandlerCount();
    };
    handle.Send();
    EXPECT_EQ(second->m_Calls, 0u);
    EXPECT_EQ(third.m_Calls, 1u);
    EXPECT_EQ(seen_during, 3u) << "no compaction inside the loop";
    EXPECT_EQ(record->GetHandlerCount(), 2u);

    // A handler destroyed by another during the loop is skipped the same way.
    second->Subscribe(handle);
    first.m_Action = [&](const SEventRecord*) { second.reset(); };
    handle.Send();
    EXPECT_EQ(third.m_Calls, 2u);
    EXPECT_EQ(record->GetHandlerCount(), 2u);
}

TEST_F(CEventTest, TheLastReferenceGoingInsideTheLoopFreesTheRecordAfterIt)
{
    auto handle = std::make_unique<CEvent>();
    handle->RegisterByName("short.lived", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    CCountingHandler later;
    handler.Subscribe(*handle);
    later.Subscribe(*handle);
    handler.m_Action = [&](const SEventRecord*) {
        handler.Unsubscribe(*handle);
        later.Unsubscribe(*handle);
        handle->Reset();
    };
    CEvent sender(*handle);
    handle->Send();
    sender.Reset();
    EXPECT_EQ(later.m_Calls, 0u);
    EXPECT_FALSE(m_System.IsEventRegistered("short.lived"));
    EXPECT_EQ(m_System.GetRegisteredCount(), 0u);
}

TEST_F(CEventTest, SubscribingThroughListsKeepsBothSidesInStep)
{
    // Each step subscribes (or unsubscribes) the one handler through one of the lists; afterwards
    // the handler's subscriptions and the event record's handlers must agree on "dup.event".
    enum EList
    {
        E_TWICE,  // "dup.event dup.event"
        E_ONCE,   // "dup.event"
        E_SHARED, // "dup.event other.one"
        E_OTHER,  // "other.one"
    };
    struct SStep
    {
        EList m_List;
        bool m_Subscribe;
    };
    struct SCase
    {
        std::vector<SStep> m_Steps;
        u32 m_DupCount;   // subscriptions of "dup.event" on both sides, and calls per send
        u32 m_OtherCount; // the same for "other.one"
        u32 m_Warnings;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{{E_TWICE, true}}, 2, 0, 0, "a list naming an event twice subscribes twice, silently"},
        {{{E_TWICE, true}, {E_TWICE, false}}, 0, 0, 0, "unsubscribing that list removes both"},
        {{{E_TWICE, true}, {E_TWICE, true}}, 2, 0, 0, "subscribing it again is not a double"},
        {{{E_ONCE, true}, {E_ONCE, true}}, 1, 0, 0, "the same list twice leaves one subscription"},
        {{{E_ONCE, true}, {E_SHARED, true}}, 1, 1, 0, "a second list sharing the event drops and re-adds it"},
        {{{E_SHARED, true}, {E_ONCE, false}}, 0, 1, 0, "a partial unsubscribe leaves the other event alone"},
        {{{E_OTHER, true}, {E_SHARED, false}}, 0, 0, 0, "unsubscribing an event never subscribed is harmless"},
        {{{E_TWICE, true}, {E_ONCE, true}}, 1, 0, 1, "a leftover double is skipped with the warning"},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.m_pWhy);
        CChannelLogCapture log;
        CEvent lists[4];
        lists[E_TWICE].RegisterByName("dup.event dup.event", EVENT_SIGNATURE_ANY, true);
        lists[E_ONCE].RegisterByName("dup.event", EVENT_SIGNATURE_ANY, true);
        lists[E_SHARED].RegisterByName("dup.event other.one", EVENT_SIGNATURE_ANY, true);
        lists[E_OTHER].RegisterByName("other.one", EVENT_SIGNATURE_ANY, true);
        ASSERT_EQ(lists[E_TWICE].GetCount(), 2u);
        const u16 dup = lists[E_ONCE].GetIndex(0);
        const u16 other = lists[E_OTHER].GetIndex(0);
        {
            CCountingHandler handler;
            for (const SStep& step : test.m_Steps)
            {
                if (step.m_Subscribe)
                    handler.Subscribe(lists[step.m_List]);
                else
                    handler.Unsubscribe(lists[step.m_List]);
            }
            EXPECT_LOG_COUNT(log, "EVENT", "BAD!!! something fishy in event.cpp::Subscribe", test.m_Warnings);
            EXPECT_EQ(handler.GetSubscriptionCount(), test.m_DupCount + test.m_OtherCount) << "handler side";
            for (u32 i = 0; i < test.m_DupCount; ++i)
                EXPECT_TRUE(handler.FindSubscription(dup) >= 0);
            EXPECT_EQ(m_System.GetRecord(dup)->GetHandlerCount(), test.m_DupCount) << "record side";
            EXPECT_EQ(m_System.GetRecord(other)->GetHandlerCount(), test.m_OtherCount) << "record side";
            lists[E_ONCE].Send();
            EXPECT_EQ(handler.m_Calls, test.m_DupCount) << "one call per subscription";
        }
        EXPECT_EQ(m_System.GetRecord(dup)->GetHandlerCount(), 0u) << "the handler's end unsubscribes all";
        EXPECT_EQ(m_System.GetRecord(dup)->m_References, 4) << "only the lists' references are left";
    }
}

TEST_F(CEventTest, SubscribeByNameRebuildsTheListWithTheGameObjectSignature)
{
    CCountingHandler handler;
    CEvent list;
    handler.SubscribeByName(list, "obj.first obj.second");
    ASSERT_EQ(list.GetCount(), 2u);
    const u16 first = list.GetIndex(0);
    EXPECT_EQ(m_System.GetRecord(first)->m_TypeReceiver, 0x000000FFFFFFFF17ull);
    handler.SubscribeByName(list, "obj.second");
    EXPECT_EQ(handler.GetSubscriptionCount(), 1u);
    EXPECT_EQ(handler.FindSubscription(list.GetIndex(0)), 0) << "events no longer named are dropped";
    list.Send();
    EXPECT_EQ(handler.m_Calls, 1u);
}

TEST_F(CEventTest, SubscriptionListHelpers)
{
    CCountingHandler handler;
    const u16 indices[] = {4, 9, 13, 21, 30};
    handler.AddSubscriptions(5, indices);
    EXPECT_EQ(handler.FindSubscription(21), 3);
    EXPECT_TRUE(handler.RemoveSubscription(9));
    EXPECT_FALSE(handler.RemoveSubscription(9));
    EXPECT_EQ(handler.FindSubscription(30), 1) << "the last entry moves into the gap";
    for (u16 index : {u16(4), u16(13), u16(21), u16(30)})
        EXPECT_TRUE(handler.RemoveSubscription(index));
    EXPECT_EQ(handler.GetSubscriptionCount(), 0u);
}

TEST_F(CEventTest, RelayForwardsOneEventAsAnother)
{
    CEvent target;
    target.RegisterByName("relay.out", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(target);
    CEventHandler::Relay relay(NameHash("relay.in"), NameHash("relay.out"));
    SendEventById(NameHash("relay.in"));
    EXPECT_EQ(handler.m_Calls, 1u);
    SendEventById(NameHash("not.registered"));
}

// ---- Signatures --------------------------------------------------------------------------------

TEST_F(CEventTest, SignaturesMergePerArgumentSlot)
{
    struct SCase
    {
        u64 m_First;
        u64 m_Second;
        bool m_Receive;
        u64 m_Merged;
        const char* m_Message;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0xFFFFFFFF05ull, 0xFFFFFFFF06ull, true, 0xFFFFFFFFFFull,
         "Argument 0 is incompatible between receivers (5) and (6)", "two receivers disagree on argument 1"},
        {0xFFFFFFFF05ull, 0xFFFFFFFF05ull, true, 0xFFFFFFFF05ull, nullptr, "equal receivers keep the code"},
        {0xFFFFFFFF85ull, 0xFFFFFFFF86ull, true, 0xFFFFFFFFFFull, nullptr, "both any-type: silently any"},
        {0xFFFFFFFF05ull, 0xFFFFFFFF06ull, false, 0x7F7F7F7FFFull, nullptr, "senders disagree silently"},
        {0xFFFFFFFF85ull, 0xFFFFFFFF05ull, false, 0x7F7F7F7F05ull, nullptr, "sender codes lose the flag"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CChannelLogCapture log;
        CEvent a;
        CEvent b;
        a.RegisterById(77, c.m_First, c.m_Receive, true);
        b.RegisterById(77, c.m_Second, c.m_Receive, true);
        const SEventRecord* record = m_System.FindRecord(77, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(c.m_Receive ? record->m_TypeReceiver : record->m_TypeSender, c.m_Merged);
        if (c.m_Message)
            EXPECT_LOG_COUNT(log, "EVENT", c.m_Message, 1u);
        else
            EXPECT_LOG_COUNT(log, "EVENT", "incompatible", 0u);
    }
}

TEST_F(CEventTest, ReceiverAndSenderMismatchIsReported)
{
    CChannelLogCapture log;
    CEvent receiver;
    CEvent sender;
    receiver.RegisterById(99, Signature<i32>(), true, true);
    sender.RegisterById(99, Signature<f32>(), false, true);
    EXPECT_LOG_COUNT(log, "EVENT", "Argument 0 for event \"0x00000063\" is incompatible between receiver (5) and sender (2)", 1u);
}

// ---- Posting and dispatch ----------------------------------------------------------------------

TEST_F(CEventTest, PostingDuringDispatchGoesToTheNextPass)
{
    // The handler of event i posts event i + 1 from its call; the depth of posting calls at which
    // each one is sent shows where posts made during a dispatch end up.
    constexpr u32 CHAIN = 6;
    CEvent receive;
    receive.RegisterByName("chain.0 chain.1 chain.2 chain.3 chain.4 chain.5", EVENT_SIGNATURE_ANY, true);
    std::vector<CEvent*> posters;
    for (u32 i = 0; i < CHAIN; ++i)
    {
        posters.push_back(new CEvent);
        posters.back()->RegisterByName(("chain." + std::to_string(i)).c_str(), EVENT_SIGNATURE_ANY, false);
    }
    CCountingHandler handler;
    std::vector<u32> depth_at_call;
    u32 depth = 0;
    handler.m_Action = [&](const SEventRecord* record) {
        depth_at_call.push_back(depth);
        for (u32 i = 0; i + 1 < CHAIN; ++i)
            if (posters[i]->Matches(record))
            {
                ++depth;
                CEvent::Post(&posters[i + 1], SEventArguments());
                --depth;
            }
    };
    handler.Subscribe(receive);
    CEvent::Post(&posters[0], SEventArguments());
    EXPECT_EQ(handler.m_Calls, 0u);
    m_System.DispatchPostedEvents();
    // Passes 1 to 3 and the final drain take events 0 to 3 from the ring; event 4, posted during the
    // final drain, is sent inside its post call, and so is event 5 inside event 4's.
    const std::vector<u32> expected = {0, 0, 0, 0, 1, 2};
    EXPECT_EQ(depth_at_call, expected);
    EXPECT_TRUE(posters[0]->IsPosted());
    for (CEvent*& poster : posters)
        DeleteEvent(&poster);
    m_System.DispatchPostedEvents();
}

TEST_F(CEventTest, APostedHandleDeletedBeforeDispatchIsStillSent)
{
    CEvent receive;
    receive.RegisterByName("deferred", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(receive);
    CEvent* poster = new CEvent;
    poster->RegisterByName("deferred", EVENT_SIGNATURE_ANY, false);
    CEvent::Post(&poster, SEventArguments());
    DeleteEvent(&poster);
    EXPECT_EQ(poster, nullptr);
    EXPECT_EQ(m_System.GetRecord(receive.GetIndex(0))->m_References, 3) << "the handle still lives";
    m_System.DispatchPostedEvents();
    EXPECT_EQ(handler.m_Calls, 1u);
    EXPECT_EQ(m_System.GetRecord(receive.GetIndex(0))->m_References, 2) << "destroyed at the end";
}

TEST_F(CEventTest, UnresolvedHandlesSendRegisteredIdsOnly)
{
    CEvent receive;
    receive.RegisterByName("known", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(receive);
    const SEventId ids[] = {SEventId(NameHash("unknown"), 0), SEventId(NameHash("known"), 0)};
    CEvent* unresolved = new CEvent(ids, 2);
    EXPECT_TRUE(unresolved->IsUnresolved());
    EXPECT_FALSE(unresolved->IsBound());
    unresolved->Post(SEventArguments());
    CEvent* nobody = new CEvent(ids, 1);
    nobody->Post(SEventArguments());
    m_System.DispatchPostedEvents(); // frees both handles
    EXPECT_EQ(handler.m_Calls, 1u);
}

TEST_F(CEventTest, EventsByNameAndHash)
{
    CEvent receive;
    receive.RegisterByName("a.one a.two", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(receive);
    std::string text;
    receive.GetText(text);
    EXPECT_EQ(text, "a.one a.two");

    SendEventsByName("A.One not.registered a.two");
    EXPECT_EQ(handler.m_Calls, 2u);
    PostEventByName("a.one  a.two");
    PostEventByHash(NameHash("a.two"));
    NEvent::PostEvent(NameHash("a.one"));
    PostEventByName("   ");
    EXPECT_EQ(handler.m_Calls, 2u) << "posts wait for the dispatch";
    m_System.DispatchPostedEvents();
    EXPECT_EQ(handler.m_Calls, 6u);
}

TEST_F(CEventTest, PostedArgumentsLiveInTheSharedBufferUntilTheDispatch)
{
    CEvent receive;
    receive.RegisterByName("scored", Signature<i32>(), true);
    i32 seen = 0;
    CCountingHandler handler;
    handler.m_Action = [&](const SEventRecord*) { seen = *handler.m_LastArguments.Get<i32>(1); };
    handler.Subscribe(receive);
    CEvent* poster = new CEvent;
    poster->RegisterByName("scored", Signature<i32>(), false);
    {
        i32* value = static_cast<i32*>(m_System.AllocPostedArguments(sizeof(i32)));
        ASSERT_NE(value, nullptr);
        *value = 1234;
        SEventArguments arguments;
        arguments.Set(1, value);
        CEvent::Post(&poster, arguments);
    }
    m_System.DispatchPostedEvents();
    EXPECT_EQ(seen, 1234);
    DeleteEvent(&poster);
}

TEST_F(CEventTest, AFullRingDropsTheNewestPostAndTheGameGoesOn)
{
    CChannelLogCapture log;
    CEvent receive;
    receive.RegisterByName("flood", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(receive);
    CEvent poster;
    poster.RegisterByName("flood", EVENT_SIGNATURE_ANY, false);
    for (u32 i = 0; i < 70; ++i)
        poster.Post(SEventArguments());
    EXPECT_EQ(m_System.GetDroppedPostCount(), 70u - 63u) << "a ring of 64 holds 63 entries";
    EXPECT_LOG_COUNT(log, "EVENT", "Event dispatch buffer overrun", 7u);
    EXPECT_LOG_AT_LEAST(log, "EVENT", "Event dispatch buffer nearly full!", 1u);
    const SEventId ids[] = {SEventId(NameHash("flood"), 0)};
    CEvent* dropped = new CEvent(ids, 1);
    dropped->Post(SEventArguments()); // freed by the refused post
    m_System.DispatchPostedEvents();
    EXPECT_EQ(handler.m_Calls, 63u);
    poster.Post(SEventArguments());
    m_System.DispatchPostedEvents();
    EXPECT_EQ(handler.m_Calls, 64u);
}

TEST_F(CEventTest, AFullArgumentBufferRefusesTheBlock)
{
    CChannelLogCapture log;
    // 16 bytes per dispatch slot: 1024 bytes here; a block must stay below a tenth of it.
    u32 taken = 0;
    while (m_System.AllocPostedArguments(96))
        ++taken;
    EXPECT_EQ(taken, 10u);
    EXPECT_LOG_COUNT(log, "EVENT", "Argument buffer overflow for posted events! Game will crash now!", 1u);
    EXPECT_LOG_AT_LEAST(log, "EVENT", "Argument buffer for posted events nearly full!", 1u);
    {
        CAssertRecorder recorder;
        EXPECT_EQ(m_System.AllocPostedArguments(200), nullptr);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 1u);
#endif
    }
    m_System.DispatchPostedEvents();
    EXPECT_NE(m_System.AllocPostedArguments(96), nullptr) << "emptied by the dispatch";
}

TEST_F(CEventTest, PostsFromOtherThreadsAreDeliveredExactlyOnce)
{
    CEvent receive;
    receive.RegisterByName("worker.done", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(receive);
    std::vector<std::unique_ptr<CEvent>> posters;
    for (u32 i = 0; i < 4; ++i)
    {
        posters.emplace_back(new CEvent(receive));
    }
    CQuietEventLog quiet; // the ring is small: keep its warnings out of the output
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (u32 i = 0; i < 2000; ++i)
                posters[t]->Post(SEventArguments());
        });
    for (u32 frame = 0; frame < 2000; ++frame)
        m_System.DispatchPostedEvents();
    for (std::thread& thread : threads)
        thread.join();
    m_System.DispatchPostedEvents();
    // Every post is either sent once or counted as dropped (the ring is small on purpose).
    EXPECT_EQ(handler.m_Calls + m_System.GetDroppedPostCount(), 8000u);
}

TEST_F(CEventTest, BlockedHashesAreNotSent)
{
    CEvent handle;
    handle.RegisterByName("blocked.one", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(handle);
    m_System.BlockEvent(NameHash("blocked.one"), -1);
    m_System.BlockEvent(5, 3);
    EXPECT_TRUE(m_System.IsEventBlocked(NameHash("blocked.one"), -1));
    EXPECT_TRUE(m_System.IsEventBlocked(5, 3));
    EXPECT_FALSE(m_System.IsEventBlocked(5, 4));
    handle.Send();
    EXPECT_EQ(handler.m_Calls, 0u);
    m_System.UnblockEvent(NameHash("blocked.one"), -1);
    handle.Send();
    EXPECT_EQ(handler.m_Calls, 1u);
}

TEST(CEventSystem, CapacitiesMustBePowersOfTwo)
{
    CAssertRecorder recorder;
    {
        CEventSystem system(48, 0);
        CEventSystem::Instance = &system;
        CEvent poster;
        poster.RegisterByName("a", EVENT_SIGNATURE_ANY, false);
        poster.Post(SEventArguments());
        system.DispatchPostedEvents();
    }
    EXPECT_EQ(CEventSystem::Instance, nullptr);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("dispatch_capacity"));
#endif
    CEventSystem no_rings(0, 0);
    CEventSystem::Instance = &no_rings;
    CEvent receive;
    receive.RegisterByName("direct", EVENT_SIGNATURE_ANY, true);
    CCountingHandler handler;
    handler.Subscribe(receive);
    receive.Post(SEventArguments());
    EXPECT_EQ(handler.m_Calls, 1u) << "without rings a post is sent at once";
    handler.Unsubscribe(receive);
    receive.Reset();
    CEventSystem::Instance = nullptr;
}
} // namespace
