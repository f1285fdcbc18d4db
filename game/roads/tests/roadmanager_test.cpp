// Tests of the road manager: registration by type and id, queries and the road settings files.
#include <gtest/gtest.h>

#include "libs/testsupport/logcapture.h"
#include "game/roads/edgestosplines.h"
#include "game/roads/roadmanager.h"
#include "game/roads/tests/roadtestutil.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CRoadManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const std::shared_ptr<CRoad>& road : m_Held)
            m_Manager.RemoveRoad(road);
        m_Manager.Shutdown();
    }
    std::shared_ptr<CRoad> Add(u64 name, f32 z, u8 type = 0)
    {
        std::shared_ptr<CRoad> road = MakeStraightRoad(name, 0.0f, z, 6, 10.0f);
        road->SetType(type);
        m_Manager.AddRoad(road);
        m_Held.push_back(road);
        return road;
    }

    CRoadManager m_Manager;
    std::vector<std::shared_ptr<CRoad>> m_Held;
};
} // namespace

TEST_F(CRoadManagerTest, RoadsAreFoundByIdUnlessTheirNamePartIsZero)
{
    std::shared_ptr<CRoad> named = Add(7, 0.0f);
    std::shared_ptr<CRoad> unnamed = Add(0, 50.0f);
    unnamed->SetID(SObjectID(u64(0x1234))); // instance bits only
    EXPECT_EQ(m_Manager.FindRoadById(named->GetID()), named.get());
    EXPECT_EQ(m_Manager.FindRoadById(unnamed->GetID()), nullptr);
    EXPECT_EQ(m_Manager.GetRoads(0).size(), 2u) << "the unnamed road is still held by type";
    EXPECT_EQ(m_Manager.GetIdRoadMap().size(), 1u);
}

TEST_F(CRoadManagerTest, IdMapStaysSortedAndDuplicatesAreReported)
{
    Add(9, 0.0f);
    Add(3, 20.0f);
    Add(5, 40.0f);
    const std::vector<CRoadManager::SIdRoad>& map = m_Manager.GetIdRoadMap();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_TRUE(map[0].m_Id.GetValue() < map[1].m_Id.GetValue() && map[1].m_Id.GetValue() < map[2].m_Id.GetValue());

    CAssertRecorder recorder;
    std::shared_ptr<CRoad> duplicate = Add(5, 60.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 1u);
#endif
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map[1].m_Road, duplicate.get()) << "the duplicate goes in before the existing entry";
    m_Manager.RemoveRoad(duplicate);
    m_Held.pop_back();
}

TEST_F(CRoadManagerTest, RemovingAnUnregisteredRoadChangesNothing)
{
    Add(1, 0.0f);
    std::shared_ptr<CRoad> lone = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f); // same id, only held here
    m_Manager.RemoveRoad(lone);
    EXPECT_EQ(m_Manager.GetRoads(0).size(), 1u);
    EXPECT_EQ(m_Manager.GetIdRoadMap().size(), 1u);
}

TEST_F(CRoadManagerTest, VisibleAndClosestRoads)
{
    std::shared_ptr<CRoad> near_road = Add(1, 0.0f);
    std::shared_ptr<CRoad> far_road = Add(2, 100.0f);
    Add(3, 5.0f, 1); // a water road: inactive, never visible
    std::vector<SVisibleRoad> visible;
    m_Manager.GetVisibleRoads(visible, CVector3f(20.0f, 0.0f, 3.0f), 50.0f);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].m_Road, near_road);
    EXPECT_NEAR(visible[0].m_DistanceSq, 9.0f, 0.1f);

    f32 distance_sq = -1.0f;
    EXPECT_EQ(m_Manager.GetClosestRoad(0, CVector3f(20.0f, 0.0f, 90.0f), 50.0f, distance_sq), far_road);
    EXPECT_NEAR(distance_sq, 100.0f, 0.5f);
    const std::shared_ptr<CRoad>& none = m_Manager.GetClosestRoad(0, CVector3f(20.0f, 0.0f, 500.0f), 10.0f, distance_sq);
    EXPECT_FALSE(none);

    std::weak_ptr<CRoad> found[4];
    EXPECT_EQ(m_Manager.GetRoadsInRange(0, CVector3f(20.0f, 0.0f, 0.0f), 5.0f, 30.0f, found, 0, 4), 1u);
    EXPECT_EQ(m_Manager.GetRoadsInRange(0, CVector3f(20.0f, 0.0f, 0.0f), 500.0f, 30.0f, found, 0, 4), 0u)
        << "a road wholly inside the inner circle is left out";
    EXPECT_EQ(m_Manager.GetRoadsInRange(0, CVector3f(20.0f, 0.0f, 0.0f), 5.0f, 30.0f, found, 4, 4), 4u);

    CAssertRecorder recorder;
    EXPECT_TRUE(m_Manager.GetRoads(12).empty());
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("type >= 0 && type < CRoad::NOF_ROAD_TYPES"));
#endif
}

TEST_F(CRoadManagerTest, ShutdownReportsRoadLeaks)
{
    std::shared_ptr<CRoad> road = Add(1, 0.0f);
    CAssertRecorder recorder;
    m_Manager.Shutdown();
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Road leak"));
    EXPECT_TRUE(recorder.Saw("m_IdRoadMap.empty()"));
#endif
}

TEST(RoadSettings, SizeTypesLoadWithTheirVersionCheck)
{
    auto size_type = [](i32 index, f32 width) {
        SRtpcNode child;
        child.m_Name = HashString(("road_" + std::to_string(index)).c_str());
        child.m_Slots = {FloatSlot("width", width), IntSlot("num_lanes", 4), FloatSlot("runoff_width", 0.5f)};
        return child;
    };
    struct SCase
    {
        bool m_HasVersion;
        i32 m_Version;
        size_t m_Loaded;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, 1, 2, nullptr, "children 0, 1 and 3: reading stops at the gap"},
        {true, 2, 0,
         "CRoadManager: Your road_logic.bin file has version 2 but it needs to be upgraded to version 1.",
         "a newer version loads nothing"},
        {false, 0, 0,
         "CRoadManager: Your road_logic.bin file does not have a version number! It needs to be upgraded to version 1.",
         "no version loads nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRtpcNode node;
        if (c.m_HasVersion)
            node.m_Slots.push_back(IntSlot("version", c.m_Version));
        node.m_Children = {size_type(0, 8.0f), size_type(1, 12.0f), size_type(3, 20.0f)};
        std::vector<u8> block = BuildSettings("road_logic", node);
        SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
        CRoadManager manager;
        CLogCapture log;
        CAssertRecorder asserts;
        EXPECT_EQ(manager.LoadRoadSizeTypes(&root, "road_logic.bin"), c.m_Loaded > 0);
#if VD_ASSERTS_ENABLED
        // Each record lacks four of its seven properties.
        EXPECT_EQ(asserts.Count(), c.m_Loaded * 4);
        EXPECT_EQ(asserts.Saw("road_type_rc.GetValue(RoadManager_TrafficInterval , road_type.m_TrafficInterval)"),
                  c.m_Loaded > 0);
#endif
        ASSERT_EQ(manager.GetRoadSizeTypes().size(), c.m_Loaded);
        if (c.m_Loaded)
        {
            EXPECT_EQ(manager.GetRoadSizeTypes()[1].m_Width, 12.0f);
            EXPECT_EQ(manager.GetRoadSizeTypes()[1].m_NumLanes, 4);
            EXPECT_EQ(manager.GetRoadSizeTypes()[1].m_TrafficInterval, 2.0f) << "missing keeps the default";
        }
#if VD_LOG_ENABLED
        if (c.m_Log)
        {
            EXPECT_EQ(log.Count(c.m_Log), 1u);
        }
#endif
        manager.Shutdown();
    }
}

TEST(RoadSettings, PresetsAndMissingRoot)
{
    SRtpcNode preset;
    preset.m_Name = HashString("road_0");
    preset.m_Slots = {StringSlot("name", "gravel"), IntSlot("visual_type", 3), FloatSlot("layer3max", 0.75f)};
    SRtpcNode node;
    node.m_Children = {preset};
    std::vector<u8> block = BuildSettings("road_presets", node);
    SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
    CRoadManager manager;
    {
        CAssertRecorder asserts;
        ASSERT_TRUE(manager.LoadRoadPresets(&root, "road_presets.bin"));
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(asserts.Count(), 9u) << "nine of the twelve properties are missing";
        EXPECT_TRUE(asserts.Saw("road_presets_pc.GetValue(RoadManager_RoadSize, road_preset.RoadWidth)"));
#endif
    }
    ASSERT_EQ(manager.GetRoadPresets().size(), 1u);
    EXPECT_EQ(manager.GetRoadPresets()[0].Name, "gravel");
    EXPECT_EQ(manager.GetRoadPresets()[0].VisualType, 3);
    EXPECT_EQ(manager.GetRoadPresets()[0].Layer3Max, 0.75f);

    CLogCapture log;
    EXPECT_FALSE(manager.LoadRoadSizeTypes(&root, "road_presets.bin")) << "no road_logic child";
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("CRoadManager: invalid/wrong format for property container 'road_presets.bin'"), 1u);
#endif
    manager.Shutdown();
}

TEST_F(CRoadManagerTest, RoadsEndingNearReportTheStartFirst)
{
    // Curve from x = 10 to x = 40 (control points 1 and 4 of a 6-point road starting at 0, 10 m apart).
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f);
    road->m_Spline.SetControlPoint(4, SCardinalControlPoint(23.8f, 0.0f, 0.0f, 0.5f)); // end 13.8 m from start
    m_Manager.AddRoad(road);
    m_Held.push_back(road);
    struct SCase
    {
        f32 m_X;
        f32 m_Z;
        u32 m_Count;
        bool m_AtEnd;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {16.9f, 0.0f, 1, false, "6.9 m from both ends: reported once, as a start"},
        {23.8f, 6.9f, 1, true, "near the end only"},
        {50.0f, 0.0f, 0, false, "near neither end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<std::shared_ptr<CRoad>> roads;
        std::vector<bool> at_end;
        const f32 position[3] = {c.m_X, 100.0f, c.m_Z}; // height is ignored
        ASSERT_EQ(m_Manager.GetRoadsEndingNear(0, roads, at_end, position), c.m_Count);
        if (c.m_Count)
        {
            EXPECT_EQ(roads[0], road);
            EXPECT_EQ(at_end[0], c.m_AtEnd);
        }
    }
}

TEST_F(CRoadManagerTest, RoadInformationForGraphEdges)
{
    std::shared_ptr<CRoad> named = Add(4, 0.0f);
    named->SetLaneCount(2);
    std::shared_ptr<CRoad> unnamed = Add(0, 30.0f);
    const SObjectID ids[] = {unnamed->GetID(), named->GetID()};
    SRoadGraphEdges graph{ids, 2};
    EXPECT_EQ(m_Manager.GetSpline(&graph, 1), &named->GetSpline());
    EXPECT_EQ(m_Manager.GetRadius(&graph, 1), 5.0f);
    EXPECT_EQ(m_Manager.GetNumLanes(&graph, 1), 2u);
    EXPECT_EQ(m_Manager.GetLaneWidth(&graph, 1), 5.0f);
    EXPECT_EQ(m_Manager.GetSpline(&graph, 0), nullptr) << "a road without a name part is not found";
    EXPECT_EQ(m_Manager.GetRadius(&graph, 0), 0.0f);
    EXPECT_EQ(CRoadManager::FindEdgeByRoadId(&graph, named->GetID()), 1u);
    EXPECT_EQ(CRoadManager::FindEdgeByRoadId(&graph, SObjectID(u64(99) << 16)), 0xFFFFFFFFu);

    CAssertRecorder recorder;
    EXPECT_EQ(m_Manager.GetNumLanes(&graph, 2), 0u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("edge_id < road_graph->m_EdgeMap.m_Count"));
#endif
}

TEST_F(CRoadManagerTest, BoxQueriesCopiesAndSets)
{
    std::shared_ptr<CRoad> a = Add(1, 0.0f);
    a->m_RoadGraphEdge = 12;
    std::shared_ptr<CRoad> b = Add(2, 500.0f, 6);
    const CAabb around_a(CVector3f(0.0f, -1.0f, -1.0f), CVector3f(20.0f, 1.0f, 1.0f));
    std::list<SObjectID> ids;
    m_Manager.GetRoadIdsInBox(ids, around_a);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.front(), a->GetID());
    std::vector<i16> edges;
    m_Manager.GetRoadGraphEdgesInBox(0, edges, around_a);
    EXPECT_EQ(edges, std::vector<i16>{12});

    std::vector<std::shared_ptr<CRoad>> copies;
    m_Manager.CopyAllRoads(copies);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], a);
    EXPECT_EQ(copies[0]->GetSpline(), a->GetSpline());

    m_Manager.AddRoadSet(5, {a});
    m_Manager.AddRoadSet(5, {b}); // an existing key only counts one more user
    std::vector<std::shared_ptr<CRoad>> set;
    EXPECT_TRUE(m_Manager.CopyRoadSet(5, set));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0]->GetID(), a->GetID());
    EXPECT_FALSE(m_Manager.CopyRoadSet(6, set));

    EXPECT_STREQ(CRoadManager::GetRoadTypeName(10), "pedestrian_road");
    EXPECT_STREQ(CRoadManager::GetRoadTypeName(3), "");
}

TEST_F(CRoadManagerTest, RemoveRoadsWithSameSpline)
{
    std::shared_ptr<CRoad> a = Add(1, 0.0f);
    std::shared_ptr<CRoad> twin = Add(2, 0.0f);
    Add(3, 40.0f);
    m_Manager.RemoveRoadsWithSameSpline(a);
    ASSERT_EQ(m_Manager.GetRoads(0).size(), 1u);
    EXPECT_EQ(m_Manager.GetRoads(0)[0]->GetID().GetValue(), u64(3) << 16);
    EXPECT_EQ(m_Manager.FindRoadById(a->GetID()), nullptr) << "removed roads leave the id map too";
    EXPECT_EQ(m_Manager.FindRoadById(twin->GetID()), nullptr);
    EXPECT_EQ(m_Manager.GetIdRoadMap().size(), 1u);
}

TEST_F(CRoadManagerTest, ClosestRoadFormsWithPointParameterAndMinimumWidth)
{
    // A wide road along z = 0 and a narrow one along z = 10; both curves run from x = 10 to x = 40.
    std::shared_ptr<CRoad> wide = Add(1, 0.0f);
    std::shared_ptr<CRoad> narrow = Add(2, 10.0f);
    narrow->m_Radius = 1.0f;
    struct SCase
    {
        CVector3f m_Position;
        f32 m_Radius;
        f32 m_MinRoadRadius;
        const CRoad* m_Expected;
        f32 m_ExpectedZ;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(20.0f, 0.0f, 6.0f), 50.0f, 0.0f, narrow.get(), 10.0f, "the nearer road wins"},
        {CVector3f(20.0f, 0.0f, 6.0f), 50.0f, 2.0f, wide.get(), 0.0f, "a road narrower than the minimum is skipped"},
        {CVector3f(20.0f, 0.0f, 6.0f), 3.0f, 0.0f, nullptr, 0.0f, "no road within the radius"},
        {CVector3f(20.0f, 0.0f, 6.0f), 5.0f, 2.0f, nullptr, 0.0f, "the only wide road is beyond the radius"},
        {CVector3f(20.0f, 0.0f, 5.0f), 50.0f, 0.0f, narrow.get(), 10.0f, "ties: the later road wins"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SClosestRoadQuery query;
        query.m_Radius = c.m_Radius;
        query.m_MinRoadRadius = c.m_MinRoadRadius;
        query.m_T = -1.0f;
        const std::shared_ptr<CRoad>& found = m_Manager.GetClosestRoad(0, c.m_Position, query);
        EXPECT_EQ(found.get(), c.m_Expected);
        if (!c.m_Expected)
        {
            EXPECT_EQ(query.m_T, -1.0f) << "outputs are left alone without a hit";
            continue;
        }
        EXPECT_NEAR(query.m_T, 1.0f / 3.0f, 0.01f) << "x = 20 lies a third along the curve";
        EXPECT_NEAR(query.m_ClosestPoint.x, 20.0f, 0.2f);
        EXPECT_NEAR(query.m_ClosestPoint.z, c.m_ExpectedZ, 1e-3f);

        if (c.m_MinRoadRadius > 0.0f)
            continue; // the plain forms have no minimum width
        f32 distance_sq = -1.0f, t = -1.0f;
        CVector3f point(0.0f);
        EXPECT_EQ(m_Manager.GetClosestRoad(0, c.m_Position, c.m_Radius, distance_sq, point, t).get(), c.m_Expected);
        EXPECT_NEAR(distance_sq, (c.m_Position.z - c.m_ExpectedZ) * (c.m_Position.z - c.m_ExpectedZ), 0.05f);
        EXPECT_EQ(t, query.m_T);
        EXPECT_EQ(point.z, query.m_ClosestPoint.z);
    }
    f32 distance_sq = -1.0f, t = -1.0f;
    CVector3f point(7.0f);
    EXPECT_FALSE(m_Manager.GetClosestRoad(0, CVector3f(20.0f, 0.0f, 500.0f), 10.0f, distance_sq, point, t));
    EXPECT_EQ(t, -1.0f);
    EXPECT_EQ(point.x, 7.0f);
}

TEST_F(CRoadManagerTest, EdgesToSplinesForwardsToTheRoadManager)
{
    std::shared_ptr<CRoad> road = Add(4, 0.0f);
    road->m_RunoffWidth = 1.0f;
    road->SetLaneCount(2);
    const SObjectID ids[] = {road->GetID()};
    SRoadGraphEdges graph{ids, 1};
    {
        // The settings files are not there: the size types' file is asserted, the presets' logged.
        CLogCapture log;
        CAssertRecorder asserts;
        m_Manager.InitializeSystem();
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(asserts.Saw("roads_container && \"Could not load settings/road_logic.bin\""));
#endif
    }
    ASSERT_NE(CEdgesToSplines::Instance, nullptr);
    CEdgesToSplines& adapter = *CEdgesToSplines::Instance;
    EXPECT_EQ(adapter.GetFinder(), static_cast<IRoadInfoGetter*>(&m_Manager));
    EXPECT_EQ(adapter.GetSpline(&graph, 0), &road->GetSpline());
    EXPECT_EQ(adapter.GetRadius(&graph, 0), 5.0f);
    EXPECT_EQ(adapter.GetRunoffWidth(&graph, 0), 1.0f);
    EXPECT_EQ(adapter.GetNumLanes(&graph, 0), 2u);
    EXPECT_EQ(adapter.GetLaneWidth(&graph, 0), 4.0f);
}

TEST(EdgesToSplines, WithoutAFinderEveryAnswerIsEmpty)
{
    CEdgesToSplines adapter(nullptr);
    const SObjectID ids[] = {SObjectID(u64(4) << 16)};
    SRoadGraphEdges graph{ids, 1};
    CAssertRecorder recorder;
    EXPECT_EQ(adapter.GetSpline(&graph, 0), nullptr);
    EXPECT_EQ(adapter.GetRadius(&graph, 0), 0.0f);
    EXPECT_EQ(adapter.GetRunoffWidth(&graph, 0), 0.0f);
    EXPECT_EQ(adapter.GetNumLanes(&graph, 0), 0u);
    EXPECT_EQ(adapter.GetLaneWidth(&graph, 0), 0.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 5u);
    EXPECT_TRUE(recorder.Saw("m_CardinalSplineFinder"));
#endif
}

TEST(EdgesToSplines, TheManagerReleasesItsAdapter)
{
    {
        CRoadManager manager;
        CLogCapture log;
        CAssertRecorder asserts;
        manager.InitializeSystem();
        EXPECT_NE(CEdgesToSplines::Instance, nullptr);
        manager.Shutdown();
    }
    EXPECT_EQ(CEdgesToSplines::Instance, nullptr) << "no adapter may point at a destroyed manager";
}
