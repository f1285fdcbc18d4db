// Tests of the road mesh manager and builder over a fake host: gathering, one mesh per frame, terrain rays,
// draw weights, submission and the vertex rows and batches of built meshes.
#include <gtest/gtest.h>

#include "components/base/consoleregistry.h"
#include "engine/ulvcore/tests/logcapture.h"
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
        out_height = from.y - 1.5f + m_TerrainOffset;
        return m_TerrainHits;
    }
    bool IsBoxVisible(const CAabb&) const override { return true; }
    void SubmitToLayersPass(CRenderBlockSplineRoad&) override { ++m_Layers; }
    void SubmitToStencilPass(CRenderBlockSplineRoad&) override { ++m_Stencil; }
    void DeferredDelete(std::unique_ptr<CRenderBlockSplineRoad>) override { ++m_Deleted; }

    CVector3f m_Camera = CVector3f(0.0f);
    bool m_TerrainHits = false;
    f32 m_TerrainOffset = 0.0f;
    i32 m_Rays = 0;
    i32 m_Layers = 0;
    i32 m_Stencil = 0;
    i32 m_Deleted = 0;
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
        manager.Shutdown();
        EXPECT_EQ(console.FindVariable("road_meshrender"), nullptr);
    }
    Base::SetConsole(nullptr);
}
