// Support routines: event subscription and posting, hashed texts, dropzone files, animation lengths,
// transition fades and the emitter callback records.
#include "game/debugpages/supportroutines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CEventSystemScope
{
public:
    CEventSystemScope() : m_System(64, 64) { CEventSystem::Instance = &m_System; }
    ~CEventSystemScope() { CEventSystem::Instance = nullptr; }
    CEventSystem m_System;
};

class CRecordingHandler : public NEvent::CEventHandler
{
public:
    void HandleEvent(const NEvent::SEventRecord*, const NEvent::SEventArguments& arguments) override
    {
        ++m_Calls;
        if (arguments.Has<i32>(1))
            m_Value = *arguments.Get<i32>(1);
    }
    i32 m_Calls = 0;
    i32 m_Value = 0;
};

TEST(SupportEvents, SubscribingTwiceLeavesOneSubscriptionAndAPostCarriesItsInteger)
{
    CEventSystemScope events;
    CRecordingHandler handler;
    NEvent::CEvent handle;
    const NEvent::SEventId ids[] = {{HashString("spawn.group.ready"), 0}};
    SubscribeToEventIds(handler, handle, 1, ids);
    SubscribeToEventIds(handler, handle, 1, ids);
    EXPECT_EQ(handler.GetSubscriptionCount(), 1u);

    EXPECT_TRUE(PostEventWithInteger(handle, 42));
    EXPECT_EQ(handler.m_Calls, 0) << "posted, not sent";
    events.m_System.DispatchPostedEvents();
    EXPECT_EQ(handler.m_Calls, 1);
    EXPECT_EQ(handler.m_Value, 42);
}

TEST(SupportEvents, PostingWithoutAnEventSystemOrArgumentRoomPostsNothing)
{
    NEvent::CEvent handle;
    EXPECT_FALSE(PostEventWithInteger(handle, 1)) << "no event system";
    CEventSystem no_rings(0, 0);
    CEventSystem::Instance = &no_rings;
    {
        CAssertRecorder asserts; // the event system reports the failed reservation itself
        EXPECT_FALSE(PostEventWithInteger(handle, 1)) << "no buffer for posted arguments";
    }
    CEventSystem::Instance = nullptr;
}

TEST(SupportHashes, HashedTextUsesTheTextsBytes)
{
    const char* text = "IsInCover";
    EXPECT_EQ(HashAndRegisterText(text), HashData(text, strlen(text), 0));
    EXPECT_EQ(HashAndRegisterText(text), HashString(text));
}

TEST(Dropzone, StoredZeroAndMissingNamesReadAlikeButAreToldApart)
{
    DropzoneFileClear();
    DropzoneFileSet(HashString("maps/zero.bin"), 0);
    DropzoneFileSet(HashString("maps/seven.bin"), 7);
    DropzoneFileSet(HashString("maps/seven.bin"), -1);
    DropzoneFileSet(HashString("maps/three.bin"), 3);
    struct SCase
    {
        const char* m_Name;
        bool m_Known;
        i32 m_Value;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"maps/zero.bin", true, 0, "a stored 0 is a dropzone file"},
        {"maps/missing.bin", false, 0, "a missing name reads 0 too"},
        {"maps/seven.bin", true, -1, "a reloaded file's value is replaced, not added"},
        {"maps/three.bin", true, 3, "a later insertion keeps the table sorted"},
        {nullptr, false, 0, "no name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(IsDropzoneFile(c.m_Name), c.m_Known);
        EXPECT_EQ(GetDropzoneFileValue(c.m_Name), c.m_Value);
    }
    DropzoneFileClear();
    EXPECT_FALSE(IsDropzoneFile("maps/zero.bin"));
}

class CFixedClock : public IAnimationInstanceClock
{
public:
    CFixedClock(f32 duration, f32 time, f32 weight) : m_Duration(duration), m_Time(time), m_Weight(weight) {}
    f32 GetDuration() const override { return m_Duration; }
    f32 GetTime() const override { return m_Time; }
    f32 GetWeight() const override { return m_Weight; }

private:
    f32 m_Duration, m_Time, m_Weight;
};

TEST(AnimationHelpers, LengthInFramesTruncatesTheFirstInstance)
{
    const CFixedClock long_clip(1.99f, 0.0f, 0.0f);
    const CFixedClock second(10.0f, 0.0f, 0.0f);
    const CFixedClock exact(2.0f, 0.0f, 0.0f);
    const IAnimationInstanceClock* playing[] = {&long_clip, &second};
    const IAnimationInstanceClock* exact_list[] = {&exact};
    const SAnimationSlot slots[] = {{playing, 2}, {nullptr, 0}, {exact_list, 1}};
    struct SCase
    {
        u32 m_Slot;
        i64 m_Frames;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 59, "1.99 s is 59.7 frames, truncated; the first instance counts"},
        {1, 0, "an empty slot"},
        {2, 60, "a whole second count"},
        {3, 0, "an index past the slots"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(GetAnimationLengthInFrames(slots, 3, c.m_Slot), c.m_Frames);
    }
}

TEST(AnimationHelpers, TransitionFadeClampsAndEndsOnlyAFinishedFadeOut)
{
    const CFixedClock driven(3.0f, 1.25f, 1.5f);
    struct SCase
    {
        STransitionFade m_Fade;
        f32 m_Dt;
        f32 m_Weight;
        bool m_Continues;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{0.0f, 1, 0.95f, 2.0f, nullptr}, 0.1f, 1.0f, true, "fading in past 1 clamps"},
        {{0.0f, -1, 0.1f, 2.0f, nullptr}, 0.1f, 0.0f, false, "a fade-out reaching 0 ends"},
        {{0.0f, -1, 0.5f, 2.0f, nullptr}, 0.1f, 0.3f, true, "a fade-out on its way continues"},
        {{0.0f, 0, 0.0f, 2.0f, nullptr}, 0.1f, 0.0f, true, "holding at 0 continues"},
        {{0.0f, -1, 0.5f, 2.0f, &driven}, 0.1f, 1.0f, true, "an instance drives time and weight, still clamped"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        STransitionFade fade = c.m_Fade;
        EXPECT_EQ(UpdateTransitionFade(fade, c.m_Dt), c.m_Continues);
        EXPECT_NEAR(fade.m_Weight, c.m_Weight, 1e-6f);
    }
    STransitionFade fade{0.0f, -1, 0.5f, 2.0f, &driven};
    UpdateTransitionFade(fade, 0.1f);
    EXPECT_FLOAT_EQ(fade.m_Time, 1.25f);
}

TEST(EmitterCallbackRecords, MatrixAndPositionForms)
{
    SEmitterCallbackRecord out;
    memset(&out, 0xAB, sizeof(out));
    const f32 matrix[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    InitEmitterCallbackRecord(out, matrix);
    EXPECT_EQ(memcmp(out.m_Transform, matrix, sizeof(matrix)), 0);
    EXPECT_EQ(out.m_Fields[0] | out.m_Fields[1] | out.m_Fields[2], 0u);

    memset(&out, 0xAB, sizeof(out));
    const SEmitterPositionSource source = {{1.5f, -2.0f, 3.0f}, 0x1122334455667788ull, 99};
    InitEmitterCallbackRecordFromPosition(out, source);
    const f32 expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.5f, -2.0f, 3.0f, 1.0f}};
    EXPECT_EQ(memcmp(out.m_Transform, expected, sizeof(expected)), 0);
    EXPECT_EQ(out.m_Fields[0], 0x1122334455667788ull);
    EXPECT_EQ(out.m_Fields[1], 99u);
    EXPECT_EQ(out.m_Fields[2], 0u);
}
} // namespace
