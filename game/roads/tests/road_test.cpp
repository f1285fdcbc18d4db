// Tests of the road record: per-point lookups, the V coordinate table, types and lanes.
#include <gtest/gtest.h>

#include "game/roads/road.h"
#include "game/roads/tests/roadtestutil.h"
#include "libs/testsupport/assertrecorder.h"

TEST(Road, LaneWidthAndLaneNumbers)
{
    CRoad road;
    road.m_Radius = 5.0f; // a 10 m wide road
    road.m_RunoffWidth = 1.0f;
    road.SetLaneCount(2);
    EXPECT_FLOAT_EQ(road.m_LaneWidth, 4.0f);

    struct SCase
    {
        f32 m_Offset;
        i32 m_Lane;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.0f, 1, "the centre line belongs to lane 1, not 0"},
        {0.5f, 1, "a small positive offset rounds away from zero"},
        {4.0f, 1, "exactly one lane width"},
        {4.1f, 2, "just past one lane width"},
        {-0.1f, -1, "negative offsets give negative lanes"},
        {100.0f, 2, "clamped to the lane count"},
        {-100.0f, -2, "clamped to minus the lane count"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(road.GetLaneFromOffset(c.m_Offset), c.m_Lane);
    }
    EXPECT_FLOAT_EQ(road.GetLaneCenterOffset(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(road.GetLaneCenterOffset(-1.0f), -2.0f);

    road.SetLaneCount(1);
    for (f32 offset : {-3.0f, 0.0f, 2.5f})
        EXPECT_EQ(road.GetLaneCenterOffset(offset), 0.0f) << "a one-lane road centres on the line";
}

TEST(Road, LaneIndicesAndSteps)
{
    CRoad road;
    road.m_Radius = 8.0f;
    road.SetLaneCount(4); // width 4
    struct SCase
    {
        u8 m_Traverse;
        f32 m_Offset;
        i32 m_Index;
        i32 m_Reversed;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 1.0f, 0, 1, "type 0, lane 1"},
        {0, -1.0f, 1, 0, "type 0, lane -1"},
        {1, 5.0f, 3, 0, "type 1, lane 2"},
        {2, -5.0f, 0, 3, "type 2, lane -2"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        road.SetTraverseType(c.m_Traverse);
        EXPECT_EQ(road.GetLaneIndex(c.m_Offset), c.m_Index);
        EXPECT_EQ(road.GetReversedLaneIndex(c.m_Offset), c.m_Reversed);
    }

    road.SetTraverseType(0);
    f32 offset = 6.0f; // lane 2
    EXPECT_TRUE(road.StepOffsetTowardsCentre(offset));
    EXPECT_FLOAT_EQ(offset, 2.0f);
    EXPECT_FALSE(road.StepOffsetTowardsCentre(offset)) << "lane 1 is already the innermost";
    EXPECT_TRUE(road.StepOffsetTowardsEdge(offset));
    EXPECT_FLOAT_EQ(offset, 6.0f);

    offset = -2.0f;
    EXPECT_TRUE(road.MoveOffsetOneLanePositive(offset));
    EXPECT_FLOAT_EQ(offset, 2.0f) << "crossing the centre lands in lane 1";

    road.SetTraverseType(7);
    CAssertRecorder recorder;
    EXPECT_EQ(road.GetLaneIndex(1.0f), 0);
    EXPECT_FALSE(road.StepOffsetTowardsCentre(offset));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Unknown traverse type"));
#endif
}

TEST(Road, ZeroLanesAreReported)
{
    CRoad road;
    CAssertRecorder recorder;
    road.SetLaneCount(0);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("A road must have at least one lane"));
#endif
}

TEST(Road, TypesSetTheActiveFlag)
{
    struct SCase
    {
        u8 m_Type;
        bool m_Active;
    };
    const SCase cases[] = {{0, true}, {1, false}, {6, true}, {8, false}, {11, true}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(int(c.m_Type));
        CRoad road;
        road.SetType(c.m_Type);
        EXPECT_EQ(road.IsActive(), c.m_Active);
    }
}

TEST(Road, ThreeControlPointsGiveDefaults)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 3, 10.0f);
    road->m_WidthScale = {3.0f, 3.0f};
    road->m_Opacity = {0, 0};
    EXPECT_EQ(road->GetWidthScale(0.5f), 1.0f);
    EXPECT_EQ(road->GetLayer2(0.5f), 0.2f);
    EXPECT_EQ(road->GetLayer3(0.5f), 0.4f);
    EXPECT_EQ(road->GetOpacity(0.5f), 255.0f);
    EXPECT_EQ(road->GetTextureIndex(0.5f), 1);
    EXPECT_EQ(road->GetTexCoordV(0.5f), 1.0f);
}

TEST(Road, PerPointBlendsAndTextureIndices)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 5, 10.0f); // two segments
    road->m_Opacity = {0, 255};
    EXPECT_FLOAT_EQ(road->GetOpacity(0.25f), 127.5f);
    EXPECT_FLOAT_EQ(road->GetOpacity(1.0f), 255.0f) << "a missing element reads 255";
    road->m_Layer2 = {1.0f};
    EXPECT_FLOAT_EQ(road->GetLayer2(0.25f), 0.6f) << "missing second element uses the 0.2 default";

    road->m_TextureIndex = {0, 3, 2};
    EXPECT_EQ(road->GetTextureIndex(0.0f), 0) << "a stored 0 stays 0";
    EXPECT_EQ(road->GetTextureIndex(0.3f), 2) << "u >= 0.5 takes the segment's end";
    EXPECT_EQ(road->GetTextureIndex(1.0f), 1);
}

TEST(Road, TexCoordsAdvanceOneUnitPerRoadWidth)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f); // 30 m of curve, 10 m wide
    EXPECT_NEAR(road->GetTexCoordV(0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(road->m_TexCoordTable.back(), 3.0f, 1e-3f);
    EXPECT_NEAR(road->GetTexCoordV(0.5f), 11.5f * 0.125f, 1e-4f); // 25 entries: halfway is position 11.5
    // The lookup spreads t over all but the last element, so t = 1 reads the one before it.
    EXPECT_NEAR(road->GetTexCoordV(1.0f), road->m_TexCoordTable[road->m_TexCoordTable.size() - 2], 1e-6f);
}

TEST(Road, SideVectorAndEndPlanes)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 5, 10.0f);
    const CVector3f side = road->GetSideVector(0.5f);
    EXPECT_NEAR(side.z, -1.0f, 1e-5f) << "Up x (+x) points to -z";
    const CVector4f start = road->GetStartPlane();
    EXPECT_NEAR(start.y, 1.0f, 1e-5f) << "a flat road's plane faces up";
    EXPECT_NEAR(start.w, 0.0f, 1e-5f);

    road->m_Banking = {1.5707964f, 1.5707964f, 1.5707964f};
    const CVector3f banked = road->GetSideVector(0.5f);
    EXPECT_NEAR(std::fabs(banked.y), 1.0f, 1e-4f) << "a quarter turn of banking stands the side vector up";
}
