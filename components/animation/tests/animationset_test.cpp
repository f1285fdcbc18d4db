// Tests of animation set and track objects: the shared key tables, track property defaults, copies,
// moves and the one-time attachment of a track's record.
#include <gtest/gtest.h>

#include "components/animation/animationset.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

using namespace NAnimationSystem;

TEST(AnimationSetObjects, KeyTablesAreBuiltOnceWithTheirTexts)
{
    const CAnimationSet first;
    const CAnimationSet second; // adds nothing
    const SAnimationSetKeyTables& tables = CAnimationSet::GetKeyTables();
    struct SCase
    {
        const std::vector<u32>* m_Table;
        size_t m_Size;
        u32 m_Index;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {&tables.m_AnimFile, 70, 3, "anim_file 3", "animation files"},
        {&tables.m_AdditiveFile, 70, 69, "additive_file 69", "additive files, last entry"},
        {&tables.m_MirrorFile, 70, 0, "mirror_file 0", "mirror files"},
        {&tables.m_ScriptFile, 70, 10, "script_file 10", "script files"},
        {&tables.m_RetargetSourceSkeleton, 70, 1, "retarget_source_skeleton 1", "retarget sources"},
        {&tables.m_RetargetTargetSkeleton, 70, 2, "retarget_target_skeleton 2", "retarget targets"},
        {&tables.m_TrackEvent, 64, 63, "track_event 63", "track events"},
        {&tables.m_Numbered, 512, 0, "0", "numbered keys start at 0"},
        {&tables.m_Numbered, 512, 511, "511", "numbered keys end at 511"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        ASSERT_EQ(c.m_Table->size(), c.m_Size);
        EXPECT_EQ((*c.m_Table)[c.m_Index], HashString(c.m_Text));
    }
    EXPECT_EQ(first.GetTrackCount(), 0u);
    EXPECT_EQ(second.FindTrack(HashString("x")), nullptr);
    EXPECT_EQ(second.FindEntry(HashString("x")), nullptr);
}

TEST(AnimationSetObjects, TrackPropertiesDefaultsCopiesAndMoves)
{
    const CAnimationTrack unset;
    EXPECT_EQ(unset.GetId(), 0xdeadbeefu);
    EXPECT_EQ(unset.GetProperties(), nullptr);

    STrackProperties properties;
    EXPECT_EQ(properties.m_PlayMode, 1);
    EXPECT_FLOAT_EQ(properties.m_BlendOutTime, -1.0f);
    EXPECT_EQ(properties.m_ThirdInteger, 2);
    EXPECT_FLOAT_EQ(properties.m_PlaybackSpeed, 1.0f);
    properties.m_SubFilesCacheIDs = {1, 2};
    properties.m_Messages.push_back(STrackMessage{0.5f, 7, 0, {}});
    properties.m_TrackEvents.emplace_back();
    properties.m_TrackEvents.back().m_Event = std::make_unique<NEvent::CEvent>();
    properties.m_TrackEvents.back().m_Time = 0.25f;

    CAnimationTrack track(HashString("walk"), properties);
    ASSERT_NE(track.GetProperties(), nullptr);
    EXPECT_NE(track.GetProperties(), &properties); // its own copy
    EXPECT_EQ(track.GetProperties()->m_SubFilesCacheIDs, properties.m_SubFilesCacheIDs);
    ASSERT_EQ(track.GetProperties()->m_TrackEvents.size(), 1u);
    EXPECT_NE(track.GetProperties()->m_TrackEvents[0].m_Event, nullptr);
    EXPECT_NE(track.GetProperties()->m_TrackEvents[0].m_Event.get(), properties.m_TrackEvents[0].m_Event.get());
    EXPECT_FLOAT_EQ(track.GetProperties()->m_Messages[0].m_Time, 0.5f);

    const STrackProperties* record = track.GetProperties();
    CAnimationTrack moved(std::move(track));
    EXPECT_EQ(moved.GetProperties(), record);
    EXPECT_EQ(moved.GetId(), HashString("walk"));
    EXPECT_EQ(track.GetProperties(), nullptr); // NOLINT: the source keeps no record

    // A track is given its record once.
    CAssertRecorder asserts;
    EXPECT_FALSE(moved.SetProperties(std::make_unique<STrackProperties>()));
    EXPECT_TRUE(!VD_ASSERTS_ENABLED || asserts.Saw("m_Properties == nullptr"));
    EXPECT_EQ(moved.GetProperties(), record);
    CAnimationTrack fresh;
    EXPECT_TRUE(fresh.SetProperties(std::make_unique<STrackProperties>()));

    const CAnimationVariation variation(HashString("idle"), 0.5f);
    const CAnimationVariation copy(variation);
    EXPECT_EQ(copy.m_Animation, HashString("idle"));
    EXPECT_FLOAT_EQ(copy.m_Value, 0.5f);
}
