// Character trails: which steps a trail draws and how, the work batch teardown and the frame objects.
#include "game/debugpages/charactertrails.h"

#include <gtest/gtest.h>

#include <thread>

#include "components/devtools/debugrecorder.h"

namespace
{
const CVector4f RED(1.0f, 0.0f, 0.0f, 1.0f);
const CVector4f BLUE(0.0f, 0.0f, 1.0f, 1.0f);

/// A trail with `count` points at x = 0, 1, 2, ... of the given kind.
STrajectoryTrail MakeTrail(u32 count, i32 kind)
{
    STrajectoryTrail trail;
    for (u32 i = 0; i < count; ++i)
        trail.AddPoint(kind, i % 2 ? BLUE : RED, CVector3f(f32(i % TRAJECTORY_TRAIL_POINTS), 0.0f, 0.0f));
    return trail;
}

TEST(TrajectoryTrail, DrawsOneStepPerPointButTheNewest)
{
    struct SCase
    {
        u32 m_Points;
        u32 m_Lines;
        f32 m_FirstFrom;
        f32 m_LastTo;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, 0, 0, "a fresh trail draws nothing"},
        {1, 0, 0, 0, "one point draws nothing"},
        {3, 2, 0, 2, "three points: slot 0 to 1 and 1 to 2"},
        {205, 199, 5, 4, "wrapped with next index 5: from slot 5 round to slot 4"},
        {200, 199, 0, 199, "wrapped exactly: slot 0 to 199"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const STrajectoryTrail trail = MakeTrail(c.m_Points, E_TRAJECTORY_POINT_LINE);
        CDebugRecording recording;
        DrawTrajectoryTrail(trail);
        const std::vector<SDebugPrimitive>& lines = recording.GetPrimitives();
        ASSERT_EQ(lines.size(), c.m_Lines);
        if (c.m_Lines == 0)
            continue;
        EXPECT_EQ(lines.front().m_Kind, E_DEBUG_PRIMITIVE_LINE);
        EXPECT_FLOAT_EQ(lines.front().m_X0, c.m_FirstFrom);
        EXPECT_FLOAT_EQ(lines.back().m_X1, c.m_LastTo);
    }
}

TEST(TrajectoryTrail, KindsChooseLineSphereOrNothing)
{
    STrajectoryTrail trail;
    EXPECT_FLOAT_EQ(trail.m_Points[7].m_Colour.y, 1.0f) << "points start white";
    trail.AddPoint(E_TRAJECTORY_POINT_LINE, RED, CVector3f(0, 0, 0));
    trail.AddPoint(E_TRAJECTORY_POINT_SPHERE, BLUE, CVector3f(1, 0, 0));
    trail.AddPoint(7, RED, CVector3f(2, 0, 0));
    trail.AddPoint(E_TRAJECTORY_POINT_SPHERE, RED, CVector3f(3, 0, 0)); // newest: never drawn itself
    CDebugRecording recording;
    DrawTrajectoryTrail(trail);
    const std::vector<SDebugPrimitive>& drawn = recording.GetPrimitives();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].m_Kind, E_DEBUG_PRIMITIVE_LINE);
    EXPECT_FLOAT_EQ(drawn[0].m_Colour0.m_R, 1.0f) << "a line starts in its own colour";
    EXPECT_FLOAT_EQ(drawn[0].m_Colour1.m_B, 1.0f) << "and ends in the next point's colour";
    EXPECT_EQ(drawn[1].m_Kind, E_DEBUG_PRIMITIVE_SPHERE);
    EXPECT_FLOAT_EQ(drawn[1].m_Scale, 0.1f);
    EXPECT_EQ(drawn[1].m_Flag, 0) << "not solid";
}

TEST(CharacterIdentityTransform, StartsAsIdentityAndZero)
{
    SCharacterIdentityTransform record;
    EXPECT_EQ(record.m_Value, 0u);
    const CMatrix4f identity;
    for (i32 r = 0; r < 4; ++r)
        for (i32 c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(record.m_Transform.m[r][c], identity.m[r][c]);
}

TEST(CharacterWorkBatch, TeardownWaitsForTheOtherSideThenReleasesLastFirst)
{
    std::vector<i32> released;
    auto tracked = [&released](i32 id) { return std::shared_ptr<void>(nullptr, [&released, id](void*) { released.push_back(id); }); };
    SCharacterWorkBatch batch;
    ASSERT_NE(batch.m_WorkBuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(batch.m_WorkBuffer) % 16, 0u);
    batch.m_Name = "batch";
    batch.m_Entries[0].m_Shared[0] = tracked(0);
    batch.m_Entries[0].m_Shared[2] = tracked(2);
    batch.m_Entries[29].m_Shared[1] = tracked(291);

    batch.m_Done.store(0);
    std::atomic<bool> written{false};
    std::thread other([&] {
        batch.m_Entries[1].m_Shared[0] = tracked(10);
        written.store(true);
        batch.m_Done.store(1, std::memory_order_release);
    });
    CharacterWorkBatchTeardown(batch);
    other.join();
    EXPECT_TRUE(written.load()) << "the teardown ends only after the other side is done";
    const std::vector<i32> order = {291, 10, 2, 0};
    EXPECT_EQ(released, order);
    EXPECT_EQ(batch.m_WorkBuffer, nullptr);
    EXPECT_TRUE(batch.m_Name.empty());
    EXPECT_GE(batch.m_WaitTime, 0.0f);
}

class CCountedFrameObject : public IFrameObject
{
public:
    explicit CCountedFrameObject(i32* destroyed, bool spawn = false) : m_Destroyed(destroyed), m_Spawn(spawn) {}
    ~CCountedFrameObject() override
    {
        ++*m_Destroyed;
        if (m_Spawn)
            FrameObjectCreate<CCountedFrameObject>(m_Destroyed);
    }

private:
    i32* m_Destroyed;
    bool m_Spawn;
};

TEST(FrameObjects, DestroyEveryObjectIncludingThoseAddedMeanwhile)
{
    i32 destroyed = 0;
    DestroyFrameObjects();
    EXPECT_EQ(FrameObjectCount(), 0u) << "an empty list stays empty";
    FrameObjectCreate<CCountedFrameObject>(&destroyed);
    FrameObjectCreate<CCountedFrameObject>(&destroyed, true);
    EXPECT_EQ(FrameObjectCount(), 2u);
    DestroyFrameObjects();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(FrameObjectCount(), 0u);
}
} // namespace
