// Tests of the road mesh manager and builder over a fake host: gathering, one mesh per frame, terrain rays,
// draw weights, submission and the vertex rows and batches of built meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "components/base/consoleregistry.h"
#include "components/devtools/debugrecorder.h"
#include "engine/property/propertyconversion.h"
#include "libs/testsupport/logcapture.h"
#include "game/roads/roadmanager.h"
#include "game/roads/roadmeshmanager.h"
#include "game/roads/tests/roadtestutil.h"
#include "libs/testsupport/assertrecorder.h"

using NGraphicsEngine::CRenderBlockSplineRoad;

namespace
{
class CFakeHost : public IRoadMeshHost
{
public:
    bool HasTerrain() const override { return true; }
    CVector3f GetCameraPosition() const override { return m_Camera; }
    bool CastTerrainRay(const CVector3f& from, f32, f32& out_height) override
    {
        ++m_Rays;
        (void)from;
        out_height = m_TerrainOffset; // flat terrain at this height
        return m_TerrainHits;
    }
    bool IsBoxVisible(const CAabb&) const override { return m_Visible; }
    void SubmitToLayersPass(CRenderBlockSplineRoad&) override { ++m_Layers; }
    void SubmitToStencilPass(CRenderBlockSplineRoad&) override { ++m_Stencil; }
    void DeferredDelete(std::unique_ptr<CRenderBlockSplineRoad>) override { ++m_Deleted; }
    const SRoadGraphEdges* GetRoadGraph() const override { return m_Graph; }

    CVector3f m_Camera = CVector3f(0.0f);
    bool m_TerrainHits = false;
    /// Height of the flat terrain.
    f32 m_TerrainOffset = 0.0f;
    i32 m_Rays = 0;
    i32 m_Layers = 0;
    i32 m_Stencil = 0;
    i32 m_Deleted = 0;
    bool m_Visible = true;
    const SRoadGraphEdges* m_Graph = nullptr;
};

SRtpcNode RenderingSettings(f32 version, SRtpcNode config)
{
    config.m_Name = HashString("road_0");
    SRtpcNode node;
    node.m_Slots = {FloatSlot("version", version), IntSlot("roadcount", 1), FloatSlot("road_max_distance", 1650.0f)};
    node.m_Children = {config};
    return node;
}

class CRoadMeshTest : public ::testing::Test
{
protected:
    CRoadMeshTest() : m_Manager(&m_Host), m_Mesh(m_Manager.GetMeshManager())
    {
        SRtpcNode config;
        config.m_Slots = {IntSlot("render_layer", 2)};
        m_Settings = BuildSettings("roads", RenderingSettings(1.0f, config));
        SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(m_Settings.data());
        EXPECT_TRUE(m_Mesh.LoadSettings(&root, "road_rendering.bin"));
    }
    ~CRoadMeshTest() override
    {
        for (const std::shared_ptr<CRoad>& road : m_Held)
            m_Manager.RemoveRoad(road);
        m_Manager.Shutdown();
    }
    std::shared_ptr<CRoad> Add(u64 name, f32 x0, f32 z, u32 count = 6, f32 spacing = 10.0f)
    {
        std::shared_ptr<CRoad> road = MakeStraightRoad(name, x0, z, count, spacing);
        m_Manager.AddRoad(road);
        m_Held.push_back(road);
        return road;
    }
    void Frames(i32 count)
    {
        for (i32 i = 0; i < count; ++i)
        {
            m_Mesh.Update();
            m_Mesh.Render();
        }
    }
    bool IsMeshed(const std::shared_ptr<CRoad>& road) const
    {
        for (const SRoadMeshEntry& e : m_Mesh.GetGenerated())
            if (e.m_Road == road)
                return true;
        return false;
    }

    CFakeHost m_Host;
    CRoadManager m_Manager;
    CRoadMeshManager& m_Mesh;
    std::vector<u8> m_Settings;
    std::vector<std::shared_ptr<CRoad>> m_Held;
};
} // namespace

TEST_F(CRoadMeshTest, RoadsAreMeshedNearestFirstOnePerFrame)
{
    std::shared_ptr<CRoad> far_road = Add(1, 0.0f, 200.0f);
    std::shared_ptr<CRoad> near_road = Add(2, 0.0f, 10.0f);
    std::shared_ptr<CRoad> unnamed = Add(0, 0.0f, 20.0f);
    Frames(2); // the first frame only arms the gather; the second gathers
    EXPECT_TRUE(m_Mesh.GetGenerated().empty());
    Frames(1);
    ASSERT_EQ(m_Mesh.GetGenerated().size(), 1u);
    EXPECT_EQ(m_Mesh.GetGenerated()[0].m_Road, near_road);
    Frames(2);
    EXPECT_TRUE(IsMeshed(far_road));
    EXPECT_FALSE(IsMeshed(unnamed)) << "a road without a name part is gathered but never meshed";
    EXPECT_GT(m_Host.m_Layers, 0);
    EXPECT_GT(m_Host.m_Stencil, 0) << "shader type 0 also draws into the stencil pass";
}

TEST_F(CRoadMeshTest, CameraMovesOfLessThan50MetresDoNotRegather)
{
    std::shared_ptr<CRoad> first = Add(1, 0.0f, 10.0f);
    Frames(3);
    ASSERT_TRUE(IsMeshed(first));
    std::shared_ptr<CRoad> late = Add(2, 0.0f, 30.0f);
    m_Host.m_Camera = CVector3f(49.0f, 0.0f, 0.0f);
    Frames(4);
    EXPECT_FALSE(IsMeshed(late)) << "49 m: still the old gather";
    m_Host.m_Camera = CVector3f(51.0f, 0.0f, 0.0f);
    Frames(1); // gathers: the previous frame was a generation frame
    EXPECT_FALSE(IsMeshed(late));
    Frames(2);
    EXPECT_TRUE(IsMeshed(late));
}

TEST_F(CRoadMeshTest, MeshRenderOffDoesNothing)
{
    Add(1, 0.0f, 10.0f);
    m_Mesh.m_MeshRender = false;
    Frames(6);
    EXPECT_TRUE(m_Mesh.GetGenerated().empty());
    EXPECT_EQ(m_Mesh.GetToGenerateCount(), 0u);
    EXPECT_EQ(m_Host.m_Rays, 0);
    EXPECT_EQ(m_Host.m_Layers, 0);
}

TEST_F(CRoadMeshTest, RoadsLeavingTheRangeLoseTheirMeshAtTheNextGather)
{
    std::shared_ptr<CRoad> road = Add(1, 0.0f, 10.0f);
    Frames(3);
    ASSERT_TRUE(IsMeshed(road));
    m_Host.m_Camera = CVector3f(0.0f, 0.0f, 5000.0f);
    Frames(1);
    EXPECT_FALSE(IsMeshed(road));
    EXPECT_EQ(m_Host.m_Deleted, 1);
}

TEST_F(CRoadMeshTest, TerrainRaysFitRoadEndsAndRequeueTheRoad)
{
    std::shared_ptr<CRoad> road = Add(1, 0.0f, 10.0f);
    road->m_CrossSectionVertexCount = 2;
    m_Host.m_TerrainHits = true;
    m_Host.m_TerrainOffset = -0.5f; // terrain half a metre below the road
    Frames(2);
    EXPECT_EQ(m_Mesh.GetRayRequestCount(), 2u) << "one request per road end";
    EXPECT_EQ(m_Host.m_Rays, 0) << "rays run before the gather of the same frame";
    Frames(1);
    EXPECT_EQ(m_Host.m_Rays, 4) << "four rays per frame";
    Frames(40);
    EXPECT_EQ(m_Mesh.GetRayRequestCount(), 0u);
    const SRayCastCacheNode* start = m_Mesh.FindHeightCache(road->GetID(), false);
    ASSERT_NE(start, nullptr);
    EXPECT_NEAR(start->m_Lists[0].GetHeight(0.0f), -0.5f, 1e-4f);
    const CRenderBlockSplineRoad& block = *m_Mesh.GetGenerated().at(0).m_Block;
    EXPECT_NEAR(block.m_Vertices[0].m_Position[1], -0.5f + 0.025f, 1e-4f) << "the road's start sits on the terrain";
}

TEST(RoadHeightList, SamplesRefineByHalves)
{
    SRoadHeightList list;
    const f32 expected_times[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.125f};
    f32 height = 1.0f;
    for (f32 t : expected_times)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(list.GetNextSampleTime(), t);
        list.Insert(t, height);
        height += 1.0f;
    }
    EXPECT_EQ(list.m_Samples.size(), 9u);
    EXPECT_FLOAT_EQ(list.GetHeight(0.5f), 3.0f);
    EXPECT_FLOAT_EQ(list.GetHeight(1.0f), 2.0f);
    CAssertRecorder recorder;
    list.Insert(0.9f, 7.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Please use GetNextSampleTime"));
#endif
    EXPECT_EQ(list.GetNextSampleTime(), 0.375f) << "a wrong time changes nothing";
}

TEST_F(CRoadMeshTest, DrawWeightFormula)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f);
    road->m_Radius = 3.7f;
    road->m_SortBias = 11;
    SPendingRoadMesh entry;
    entry.m_Road = road;
    entry.m_StartJunctions = 2;
    entry.m_EndJunctions = 1;
    entry.m_WeightBase = 1.0f;
    // ((3 * 256 - 4 - 1) * 32) + 11 - 5 - render layer 2 + 1040
    EXPECT_EQ(m_Mesh.GetDrawWeight(entry), (3 * 256 - 5) * 32 + 11 - 5 - 2 + 1040);
}

TEST_F(CRoadMeshTest, WiderRoadsSortLater)
{
    std::shared_ptr<CRoad> wide = Add(1, 0.0f, 10.0f);
    wide->m_Radius = 8.0f;
    std::shared_ptr<CRoad> narrow = Add(2, 0.0f, 20.0f);
    narrow->m_Radius = 2.0f;
    Frames(4);
    ASSERT_EQ(m_Mesh.GetGenerated().size(), 2u);
    EXPECT_EQ(m_Mesh.GetGenerated()[0].m_Road, narrow);
    EXPECT_EQ(m_Mesh.GetGenerated()[1].m_Road, wide);
}

// Builder ---------------------------------------------------------------------------------------------------

TEST_F(CRoadMeshTest, TextureChangesSplitBatches)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f);
    road->m_TextureIndex = {1, 1, 2, 2};
    CRenderBlockSplineRoad block;
    m_Mesh.GenerateRoad(*road, 1650.0f, block);
    ASSERT_EQ(block.m_Batches.size(), 3u);
    const i32 pairs[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    for (i32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(block.m_Batches[size_t(i)].m_TextureIndex[0], pairs[i][0]);
        EXPECT_EQ(block.m_Batches[size_t(i)].m_TextureIndex[1], pairs[i][1]);
        EXPECT_GT(block.m_Batches[size_t(i)].m_TriangleCount, 0);
    }
    EXPECT_EQ(block.m_RoadId, road->GetID());
}

TEST_F(CRoadMeshTest, RowsFollowTheRoad)
{
    struct SCase
    {
        u32 m_Points;
        f32 m_Spacing;
        f32 m_CameraZ;
        bool m_Rows;
        bool m_Interior;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {3, 10.0f, 0.0f, false, false, "fewer than four control points: no segments"},
        {6, 10.0f, 5000.0f, false, false, "entirely beyond the maximum distance"},
        {6, 10.0f, 0.0f, true, false, "a 30 m road has no interior rows"},
        {6, 20.0f, 0.0f, true, true, "a 60 m road has interior rows"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Host.m_Camera = CVector3f(0.0f, 0.0f, c.m_CameraZ);
        std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, c.m_Points, c.m_Spacing);
        CRenderBlockSplineRoad block;
        m_Mesh.GenerateRoad(*road, 1650.0f, block);
        EXPECT_EQ(!block.m_Vertices.empty(), c.m_Rows);
        EXPECT_EQ(block.m_Bounds.IsValid(), c.m_Rows) << "bounds stay empty without rows";
        bool interior = false;
        for (const SRoadVertex& v : block.m_Vertices)
            interior = interior || v.m_Interior == 255;
        EXPECT_EQ(interior, c.m_Interior);
    }
}

TEST_F(CRoadMeshTest, VertexLayoutAndStripJoins)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 5, 10.0f); // two 10 m segments
    road->m_CrossSectionVertexCount = 2;
    CRenderBlockSplineRoad block;
    m_Mesh.GenerateRoad(*road, 1650.0f, block);
    // Near the camera rows are 1 m apart: 11 rows of 2 per segment, then the repeated pair.
    ASSERT_EQ(block.m_Vertices.size(), 2u * (11u + 1u + 11u + 1u));
    const SRoadVertex& a = block.m_Vertices[20];
    const SRoadVertex& b = block.m_Vertices[22];
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << "each segment ends with its last pair again";
    const SRoadVertex& left = block.m_Vertices[2];
    const SRoadVertex& right = block.m_Vertices[3];
    EXPECT_FLOAT_EQ(left.m_Position[2], -5.0f);
    EXPECT_FLOAT_EQ(right.m_Position[2], 5.0f);
    EXPECT_EQ(left.m_U, 0);
    EXPECT_EQ(right.m_U, 255);
    EXPECT_EQ(left.m_Normal[1], 255) << "an upward normal packs to 255";
    EXPECT_EQ(left.m_Layer2, u8(0.2f * 256.0f));
    EXPECT_EQ(left.m_Opacity, 255);
    EXPECT_EQ(block.m_Layout, 0);
}

TEST_F(CRoadMeshTest, FadeOutStartHidesEarlyRows)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f);
    road->m_FadeOutStart = 0.5f;
    CRenderBlockSplineRoad block;
    m_Mesh.GenerateRoad(*road, 1650.0f, block);
    EXPECT_EQ(block.m_Vertices.front().m_Opacity, 0);
    EXPECT_EQ(block.m_Vertices.back().m_Opacity, 255);
}

TEST_F(CRoadMeshTest, VertexCountIsCapped)
{
    // 1.5 km within a tenth of a 20 km range: rows 1 m apart all along, more than 8192 vertices of 6.
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, -760.0f, 0.0f, 153, 10.0f);
    road->m_CrossSectionVertexCount = 6;
    CRenderBlockSplineRoad block;
    CAssertRecorder recorder;
    m_Mesh.GenerateRoad(*road, 20000.0f, block);
    // Rows of 6 stop as soon as the count reaches 8192 - 6.
    EXPECT_LE(block.m_Vertices.size(), size_t(ROAD_MAX_VERTICES));
    EXPECT_GE(block.m_Vertices.size(), size_t(ROAD_MAX_VERTICES - 6));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Too many road vertices"));
#endif
}

TEST_F(CRoadMeshTest, InvalidRoadsRenderAsPinkOnlyWhenAsked)
{
    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f);
    road->m_Validity = 0;
    CRenderBlockSplineRoad block;
    m_Mesh.GenerateRoad(*road, 1650.0f, block);
    EXPECT_FALSE(block.m_InvalidMaterial);
    EXPECT_EQ(block.m_Flag, 1);
    m_Mesh.m_RenderInvalidAsPink = true;
    CRenderBlockSplineRoad pink;
    m_Mesh.GenerateRoad(*road, 1650.0f, pink);
    EXPECT_TRUE(pink.m_InvalidMaterial);
    EXPECT_EQ(pink.m_Flag, 0);
}

// Settings --------------------------------------------------------------------------------------------------

TEST(RoadRenderingSettings, VersionMustBeOne)
{
    struct SCase
    {
        f32 m_Version;
        bool m_Loads;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.0f, true, "exactly 1"},
        {std::nextafter(1.0f, 2.0f), true, "the next float above 1 is within the tolerance"},
        {1.001f, false, "1.001 is another version"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u8> block = BuildSettings("roads", RenderingSettings(c.m_Version, SRtpcNode{}));
        SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
        CRoadManager manager;
        CLogCapture log;
        EXPECT_EQ(manager.GetMeshManager().LoadSettings(&root, "road_rendering.bin"), c.m_Loads);
#if VD_LOG_ENABLED
        if (!c.m_Loads)
        {
            EXPECT_EQ(log.Count("in RoadMeshManager: Your road_rendering.bin file has version 1.00 but it needs to be "
                                "upgraded to version 1.00."),
                      1u);
        }
#endif
        manager.Shutdown();
    }
}

TEST(RoadRenderingSettings, TheRoadCountIsBoundedByWhatAContainerCanHold)
{
    // A file of a few hundred bytes once asked for a table of 0x7FC0000 configurations (34 GB).
    struct SCase
    {
        i32 m_Count;
        size_t m_Configs;
        bool m_Error;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {-5, 0, false, "a negative count gives no configurations"},
        {3, 3, false, "configurations without a child keep the defaults"},
        {i32(RUNTIME_CONTAINER_MAX_ENTRIES), RUNTIME_CONTAINER_MAX_ENTRIES, false, "the most a container holds"},
        {0x7FC00000, RUNTIME_CONTAINER_MAX_ENTRIES, true, "a huge count is cut to the most a container holds"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRtpcNode config;
        config.m_Slots = {IntSlot("render_layer", 3)};
        SRtpcNode node = RenderingSettings(1.0f, config);
        node.m_Slots[1] = IntSlot("roadcount", c.m_Count);
        std::vector<u8> block = BuildSettings("roads", node);
        SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
        CRoadManager manager;
        CLogCapture log;
        EXPECT_TRUE(manager.GetMeshManager().LoadSettings(&root, "road_rendering.bin"));
        const std::vector<SRoadVisualConfig>& configs = manager.GetMeshManager().GetConfigs();
        ASSERT_EQ(configs.size(), c.m_Configs);
        if (!configs.empty())
        {
            EXPECT_EQ(configs[0].m_RenderLayer, 3);
        }
#if VD_LOG_ENABLED
        EXPECT_EQ(log.Count("only 65535 road configurations can be stored"), c.m_Error ? 1u : 0u);
#endif
        manager.Shutdown();
    }
}

TEST(RoadRenderingSettings, LayeredConfigurationsClampTheirLayerCountInTheBlock)
{
    SRtpcNode config;
    config.m_Slots = {IntSlot("shader_type", 2), IntSlot("layer_count", 5), FloatSlot("layer_1_length_tiling", 0.3f)};
    for (i32 layer = 1; layer <= 5; ++layer)
    {
        const std::string prefix = "layer_" + std::to_string(layer);
        config.m_Slots.push_back(StringSlot((prefix + "_diffuse").c_str(), "textures/d.ddsc"));
        config.m_Slots.push_back(StringSlot((prefix + "_normal").c_str(), "textures/n.ddsc"));
    }
    std::vector<u8> settings = BuildSettings("roads", RenderingSettings(1.0f, config));
    SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(settings.data());
    CFakeHost host;
    CRoadManager manager(&host);
    ASSERT_TRUE(manager.GetMeshManager().LoadSettings(&root, "road_rendering.bin"));
    EXPECT_EQ(manager.GetMeshManager().GetConfigs()[0].m_LayerCount, 5u);
    EXPECT_EQ(manager.GetMeshManager().GetConfigs()[0].m_DiffuseTextures[3], HashString("textures/d.ddsc"));

    std::shared_ptr<CRoad> road = MakeStraightRoad(1, 0.0f, 0.0f, 6, 10.0f); // V reaches 3 at the end
    NGraphicsEngine::CRenderBlockSplineRoad block;
    {
        CAssertRecorder recorder;
        manager.GetMeshManager().GenerateRoad(*road, 1650.0f, block);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("s_MaxRoadLayers"));
#endif
    }
    EXPECT_EQ(block.GetLayerCount(), 4) << "the block holds four layers";
    // 0.3 x 3 = 0.9 repeats, fitted to one whole repeat.
    EXPECT_NEAR(block.m_LengthTiling[0] * road->GetTexCoordV(1.0f), 1.0f, 1e-4f);
    manager.Shutdown();
}

TEST(RoadMeshConsole, VariablesAreRegisteredAndRemoved)
{
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    {
        CRoadManager manager;
        manager.GetMeshManager().RegisterConsoleVariables();
        const Base::SConsoleVariable* meshrender = console.FindVariable("road_meshrender");
        ASSERT_NE(meshrender, nullptr);
        EXPECT_NE(console.FindVariable("road_draw_cp_distance"), nullptr);
        EXPECT_NE(console.FindVariable("Dev.Character.AI.Show_Sidewalk_Widths"), nullptr)
            << "the sidewalk switch comes with the road manager";
        manager.Shutdown();
        EXPECT_EQ(console.FindVariable("road_meshrender"), nullptr);
    }
    EXPECT_EQ(console.FindVariable("Dev.Character.AI.Show_Sidewalk_Widths"), nullptr);
    Base::SetConsole(nullptr);
}

// Junctions ---------------------------------------------------------------------------------------------------

namespace
{
/// A straight road whose curve starts at `start` and runs along `direction` for `segments` x 10 m.
std::shared_ptr<CRoad> MakeRoadFrom(u64 name, const CVector3f& start, const CVector3f& direction, u32 segments = 3)
{
    std::vector<CVector3f> positions;
    for (i32 i = -1; i <= i32(segments) + 1; ++i)
        positions.push_back(start + direction * (10.0f * f32(i)));
    return MakeRoadThrough(name, positions);
}
} // namespace

TEST_F(CRoadMeshTest, JunctionsWithMisalignedRoadsLowerTheDrawWeight)
{
    // Road 1 (edge 0) runs along +x from node 0 at x = 0 to node 1 at x = 30. Its neighbours meet it at
    // node 1 (or node 0) with their start or end; the graph lists a node's edges in the order given.
    enum ENeighbour : u32
    {
        STRAIGHT_ON = 1,   // edge 1: starts at node 1 and continues along +x
        CROSSING = 2,      // edge 2: starts at node 1 and runs along +z
        ARRIVING = 3,      // edge 3: starts along +z and ends at node 1 along +x, continuing the road
        UNREGISTERED = 4,  // edge 4: its road is not registered
        AT_START = 5,      // edge 5: starts at node 0 and runs along -z
        SELF = 6,          // edge 6: carries road 1's own id
    };
    struct SCase
    {
        std::vector<u32> m_EndNodeEdges;
        std::vector<u32> m_StartNodeEdges;
        i32 m_Start;
        i32 m_End;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, {}, 0, 0, "no neighbours: no junction counts"},
        {{CROSSING}, {}, 0, 1, "a crossing road counts one misaligned junction"},
        {{CROSSING, CROSSING}, {}, 0, 2, "two crossing roads count two"},
        {{STRAIGHT_ON}, {}, 0, 0, "a continuing road never takes the count below 0"},
        {{CROSSING, STRAIGHT_ON}, {}, 0, 0, "a continuing road takes one back"},
        {{STRAIGHT_ON, CROSSING}, {}, 0, 1, "the count is clamped at 0 before the crossing road adds one"},
        {{ARRIVING, CROSSING, CROSSING}, {}, 0, 2, "a road meeting with its end is compared at its end"},
        {{UNREGISTERED, CROSSING}, {}, 0, 1, "an edge whose road is not registered is ignored"},
        {{SELF, CROSSING}, {}, 0, 1, "the road's own edge is not a neighbour"},
        {{}, {AT_START}, 1, 0, "a crossing road at the start counts at the start"},
    };
    std::shared_ptr<CRoad> road = Add(1, 0.0f, 0.0f, 6, 10.0f); // curve from x = 10 to x = 40
    road->m_RoadGraphEdge = 0;
    const CVector3f node1(40.0f, 0.0f, 0.0f);
    std::vector<std::shared_ptr<CRoad>> neighbours = {
        MakeRoadFrom(11, node1, CVector3f(1.0f, 0.0f, 0.0f)),
        MakeRoadFrom(12, node1, CVector3f(0.0f, 0.0f, 1.0f)),
        MakeRoadThrough(13, {{30.0f, 0.0f, -20.0f}, {30.0f, 0.0f, -10.0f}, {30.0f, 0.0f, 0.0f}, node1, {50.0f, 0.0f, 0.0f}}),
        MakeRoadFrom(15, CVector3f(10.0f, 0.0f, 0.0f), CVector3f(0.0f, 0.0f, -1.0f)),
    };
    for (const std::shared_ptr<CRoad>& n : neighbours)
    {
        n->SetType(2); // inactive: never meshed, so only road 1 is generated
        m_Manager.AddRoad(n);
        m_Held.push_back(n);
    }
    const SObjectID ids[] = {road->GetID(),      neighbours[0]->GetID(), neighbours[1]->GetID(), neighbours[2]->GetID(),
                             SObjectID(u64(14) << 16), neighbours[3]->GetID(), road->GetID()};
    const u32 starts[] = {0, 1, 1, 2, 1, 0, 0};
    const u32 ends[] = {1, 3, 4, 1, 5, 6, 1};
    SPendingRoadMesh plain;
    plain.m_Road = road;
    const i32 base_weight = m_Mesh.GetDrawWeight(plain);

    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u32> indices;
        u32 first[7] = {}, count[7] = {};
        first[0] = u32(indices.size());
        indices.push_back(0);
        indices.insert(indices.end(), c.m_StartNodeEdges.begin(), c.m_StartNodeEdges.end());
        count[0] = u32(indices.size()) - first[0];
        first[1] = u32(indices.size());
        indices.push_back(0);
        indices.insert(indices.end(), c.m_EndNodeEdges.begin(), c.m_EndNodeEdges.end());
        count[1] = u32(indices.size()) - first[1];
        SRoadGraphEdges graph{ids, 7, starts, ends, first, count, 7, indices.data(), u32(indices.size())};
        m_Host.m_Graph = &graph;
        m_Mesh.QueueRoad(road);
        Frames(2);
        m_Host.m_Graph = nullptr;
        ASSERT_EQ(m_Mesh.GetGenerated().size(), 1u);
        const i32 expected = base_weight - 32 * (c.m_Start * c.m_Start + c.m_End * c.m_End);
        EXPECT_EQ(m_Mesh.GetGenerated()[0].m_DrawWeight, expected);
    }
}

TEST_F(CRoadMeshTest, JunctionDataOutsideTheGraphIsReportedAndSkipped)
{
    struct SCase
    {
        i16 m_Edge;
        u32 m_NodeEdgeCount;
        bool m_Asserts;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {-1, 1, false, "a road without an edge has no junctions"},
        {5, 1, true, "an edge past the graph's edges"},
        {0, 9, true, "a node whose edge list runs past the shared list"},
    };
    std::shared_ptr<CRoad> road = Add(1, 0.0f, 0.0f, 6, 10.0f);
    const SObjectID ids[] = {road->GetID()};
    const u32 nodes[] = {0};
    const u32 ends[] = {0};
    const u32 edge_list[] = {0};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        road->m_RoadGraphEdge = c.m_Edge;
        const u32 first[] = {0};
        const u32 count[] = {c.m_NodeEdgeCount};
        SRoadGraphEdges graph{ids, 1, nodes, ends, first, count, 1, edge_list, 1};
        m_Host.m_Graph = &graph;
        CAssertRecorder recorder;
        m_Mesh.QueueRoad(road);
        Frames(2);
        m_Host.m_Graph = nullptr;
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Saw("i<m_Count"), c.m_Asserts);
#endif
        ASSERT_FALSE(m_Mesh.GetGenerated().empty());
    }
}

// Debug views -------------------------------------------------------------------------------------------------

TEST_F(CRoadMeshTest, DebugViewsDrawPostsFlagsAndSortWeights)
{
    struct SCase
    {
        bool m_ControlPoints;
        bool m_SortWeights;
        size_t m_Lines;
        size_t m_Texts;
        const char* m_pWhy;
    };
    // The 6-point road gets 6 posts and 5 flags of 5 edges; the 301-point road is not drawn; the road
    // beyond road_draw_cp_distance x road_max_distance is not drawn either.
    const SCase cases[] = {
        {false, false, 0, 0, "both views off: nothing is drawn"},
        {true, false, 6 + 5 * 5, 0, "control points: posts and flags of the near road"},
        {false, true, 0, 1, "sort weights: one text per meshed road in range"},
        {true, true, 6 + 5 * 5, 1, "both"},
    };
    std::shared_ptr<CRoad> road = Add(1, 0.0f, 10.0f);
    // Visible but never meshed (no name part), and with too many control points to be drawn.
    std::shared_ptr<CRoad> long_road = MakeStraightRoad(0, 0.0f, 30.0f, 301, 1.0f);
    m_Manager.AddRoad(long_road);
    m_Held.push_back(long_road);
    m_Mesh.m_DrawCpDistance = 1;
    Frames(3);
    ASSERT_TRUE(IsMeshed(road));
    std::shared_ptr<CRoad> far_road = Add(3, 3000.0f, 0.0f);

    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Mesh.m_DrawControlPoints = c.m_ControlPoints;
        m_Mesh.m_ShowSortWeights = c.m_SortWeights;
        CDebugRecording recording;
        m_Mesh.Render();
        size_t lines = 0, texts = 0;
        for (const SDebugPrimitive& p : recording.GetPrimitives())
        {
            if (p.m_Kind == E_DEBUG_PRIMITIVE_LINE)
            {
                ++lines;
                EXPECT_EQ(p.m_Colour0.m_A, 1.0f);
                EXPECT_LE(std::max({p.m_Colour0.m_R, p.m_Colour0.m_G, p.m_Colour0.m_B}), 0.7f);
                EXPECT_LT(std::max(p.m_Z0, p.m_Z1), 11.0f) << "only the near road's posts";
            }
            if (p.m_Kind == E_DEBUG_PRIMITIVE_TEXT_WORLD)
            {
                ++texts;
                EXPECT_EQ(p.m_Text, std::to_string(u32(m_Mesh.GetGenerated()[0].m_DrawWeight)));
                EXPECT_EQ(p.m_Scale, 0.75f);
                EXPECT_FLOAT_EQ(p.m_X0, 30.0f) << "above the middle control point";
                EXPECT_GT(p.m_Y0, 0.0f);
            }
        }
        EXPECT_EQ(lines, c.m_Lines);
        EXPECT_EQ(texts, c.m_Texts);
    }
}

TEST_F(CRoadMeshTest, ControlPointPostsStandOnTheTerrainAndKeepTheirLook)
{
    std::shared_ptr<CRoad> road = Add(1, 0.0f, 10.0f);
    m_Host.m_TerrainHits = true;
    m_Host.m_TerrainOffset = -2.0f; // terrain 2 m below the control points
    m_Mesh.m_MeshRender = false;
    m_Mesh.m_DrawControlPoints = true;
    std::vector<SDebugPrimitive> first;
    for (i32 frame = 0; frame < 2; ++frame)
    {
        CDebugRecording recording;
        m_Mesh.Render();
        const std::vector<SDebugPrimitive>& drawn = recording.GetPrimitives();
        ASSERT_FALSE(drawn.empty());
        const SDebugPrimitive& post = drawn[0];
        EXPECT_FLOAT_EQ(post.m_Y0, -2.0f) << "the post's foot is snapped to the terrain";
        const f32 height = post.m_Y1 - post.m_Y0;
        EXPECT_GE(height, 5.0f);
        EXPECT_LT(height, 11.0f);
        if (frame == 0)
            first = drawn;
        else
            EXPECT_EQ(post.m_Y1, first[0].m_Y1) << "a road keeps its post height from frame to frame";
    }
}

TEST_F(CRoadMeshTest, SidewalkWidthsOfVisiblePedestrianRoads)
{
    struct SCase
    {
        bool m_Switch;
        bool m_Visible;
        bool m_Drawn;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, true, false, "the switch is off by default"},
        {true, true, true, "on: the pedestrian road's band is drawn"},
        {true, false, false, "a road outside the camera's view is not drawn"},
    };
    std::shared_ptr<CRoad> sidewalk = MakeStraightRoad(1, 0.0f, 10.0f, 6, 10.0f);
    sidewalk->SetType(CRoad::E_ROADTYPE_PEDESTRIAN_ROAD);
    sidewalk->m_Radius = 1.5f;
    m_Manager.AddRoad(sidewalk);
    m_Held.push_back(sidewalk);
    Add(2, 0.0f, 40.0f); // a normal road: never drawn by this view
    m_Mesh.m_MeshRender = false;
    ASSERT_FALSE(CRoadManager::s_ShowSidewalkWidths);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRoadManager::s_ShowSidewalkWidths = c.m_Switch;
        m_Host.m_Visible = c.m_Visible;
        CDebugRecording recording;
        m_Manager.UpdateRender();
        CRoadManager::s_ShowSidewalkWidths = false;
        const std::vector<SDebugPrimitive>& drawn = recording.GetPrimitives();
        EXPECT_EQ(!drawn.empty(), c.m_Drawn);
        for (const SDebugPrimitive& p : drawn)
        {
            ASSERT_EQ(p.m_Kind, E_DEBUG_PRIMITIVE_LINE);
            EXPECT_EQ(p.m_Colour0.m_R, 0.0f);
            EXPECT_EQ(p.m_Colour0.m_G, 1.0f);
            EXPECT_EQ(p.m_Colour0.m_B, 1.0f);
            EXPECT_FLOAT_EQ(p.m_Colour0.m_A, 0.4f);
            // Every point lies on the band's edges, 1.5 m either side of the centre line at z = 10.
            EXPECT_NEAR(std::fabs(p.m_Z0 - 10.0f), 1.5f, 1e-3f);
            EXPECT_NEAR(std::fabs(p.m_Z1 - 10.0f), 1.5f, 1e-3f);
        }
    }
}
