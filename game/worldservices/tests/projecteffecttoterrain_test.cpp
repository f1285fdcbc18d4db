// Tests of the terrain sampling grids: filling, one-cell scrolls, restarts, border fixes from the coarser
// grid, terrain that is not ready and the disable switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "components/base/consoleregistry.h"
#include "components/console/debugmenu.h"
#include "game/worldservices/projecteffecttoterrain.h"

namespace
{
/// Terrain whose height is x² (so that bilinear blends differ from samples) and whose normal leans with x.
class CFakeTerrain : public ITerrainSampleSource
{
public:
    void GetTerrainInfo(const CVector3f& position, f32& height, CVector3f& normal) override
    {
        ++m_Calls;
        height = position.x * position.x;
        normal = CVector3f(position.x * 0.01f, 1.0f, 0.0f);
    }
    CVector4f GetTerrainColour(const CVector3f&) override
    {
        return m_NotReady ? CVector4f(0.0f, 0.0f, 255.0f, 255.0f) : CVector4f(255.0f, 0.0f, 0.0f, 255.0f);
    }
    u32 m_Calls = 0;
    bool m_NotReady = false;
};

class CProjectEffectTest : public ::testing::Test
{
protected:
    CProjectEffectTest() : m_Project(&m_Terrain, nullptr, nullptr)
    {
        EXPECT_TRUE(m_Project.Init(nullptr));
        // Budgets far beyond a frame so that each grid fills in one call.
        for (u32 g = 0; g < CProjectEffectToTerrain::GRID_COUNT; ++g)
            m_Project.GetGrid(g).m_TimeBudgetMs = 1.0e6f;
    }

    /// One render update at the camera position; returns the number of samples taken.
    u32 Frame(const CVector3f& camera)
    {
        const u32 before = m_Terrain.m_Calls;
        m_Project.UpdateRender(0.0f, camera);
        m_Project.WaitForSampling();
        return m_Terrain.m_Calls - before;
    }

    CFakeTerrain m_Terrain;
    CProjectEffectToTerrain m_Project;
};
} // namespace

TEST_F(CProjectEffectTest, GridsHaveTheirSizesAndFreshCells)
{
    const SProjectGrid& near = m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR);
    EXPECT_FLOAT_EQ(near.m_Spacing, 1.0f);
    EXPECT_FLOAT_EQ(m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_MID).m_Spacing, 4.0f);
    EXPECT_FLOAT_EQ(m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_FAR).m_Spacing, 40.0f);
    EXPECT_EQ(near.m_Bytes, 26u * 26u * 32u);
    EXPECT_EQ(near.Cell(3, 4).m_Normal.y, 1.0f);
    EXPECT_EQ(near.Cell(3, 4).m_Colour[3], 1.0f);
    EXPECT_FALSE(near.IsComplete());
}

TEST(ProjectEffectDebugOptions, InitialisingAddsTheFourOptionsAndShuttingDownTakesThemOut)
{
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    {
        CDebugMenu menu;
        CFakeTerrain terrain;
        CProjectEffectToTerrain project(&terrain, nullptr, nullptr);
        ASSERT_TRUE(project.Init(nullptr));
        for (const auto& option : CProjectEffectToTerrain::DebugOptions())
            EXPECT_NE(nullptr, menu.FindEntry(option.m_Path)) << option.m_Path;
        std::string answer;
        console.FindCommand("Dev.Graphics.Effects.ProjectToTerrain.ForceDisableUpdate")->Execute({"1"}, answer);
        EXPECT_TRUE(project.m_ForceDisableUpdate);
        project.Shutdown();
        EXPECT_EQ(nullptr, menu.FindEntry("Dev|Graphics|Effects|ProjectToTerrain|ShowStats"));
    }
    Base::SetConsole(nullptr);
}

TEST_F(CProjectEffectTest, CameraMovesScrollOrRestartTheNearGrid)
{
    EXPECT_EQ(Frame(CVector3f(0, 0, 0)), 3u * 676u);
    const SProjectGrid& near = m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR);
    EXPECT_TRUE(near.IsComplete());
    EXPECT_FLOAT_EQ(near.Cell(5, 5).m_Colour[0], 2.0f) << "stored as 2 (c / 255)^2";

    struct SCase
    {
        f32 m_Move;
        u32 m_Samples;
        f32 m_CentreShift;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.9f, 0, 0.0f, "less than a cell changes nothing"},
        {1.0f, 26, 1.0f, "one cell scrolls and samples one column"},
        {-1.0f, 26, -1.0f, "one cell back scrolls the other way"},
        {2.5f, 676, 2.5f, "more than one cell starts the grid over at the camera"},
    };
    f32 x = 0.0f;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const f32 centre = near.m_Centre.x;
        x = centre + c.m_Move;
        EXPECT_EQ(Frame(CVector3f(x, 0, 0)), c.m_Samples);
        EXPECT_FLOAT_EQ(near.m_Centre.x, centre + c.m_CentreShift);
        EXPECT_TRUE(near.IsComplete());
        // Interior samples always match the terrain under them.
        const f32 sample_x = near.m_Origin[0] + 12.0f;
        EXPECT_FLOAT_EQ(near.Cell(12, 12).m_Height, sample_x * sample_x);
    }
}

TEST_F(CProjectEffectTest, ScrolledCellsKeepTheirSamples)
{
    Frame(CVector3f(0, 0, 0));
    const SProjectGrid& near = m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR);
    const f32 before = near.Cell(10, 3).m_Height;
    Frame(CVector3f(1.0f, 0, 0));
    EXPECT_EQ(near.Cell(9, 3).m_Height, before) << "cells move one place towards index 0";
    Frame(CVector3f(1.0f, 0, 1.0f));
    EXPECT_EQ(near.Cell(9, 2).m_Height, before) << "rows move one place towards row 0";
}

TEST_F(CProjectEffectTest, BorderCellsAreTheCoarserGridsBilinearValues)
{
    Frame(CVector3f(0, 0, 0));
    const SProjectGrid& near = m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR);
    // Column 0 lies at x = -12.5, between the mid samples at -14 (196) and -10 (100).
    for (u32 row = 0; row < near.m_Count; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_FLOAT_EQ(near.Cell(0, row).m_Height, 160.0f);
        EXPECT_NEAR(near.Cell(0, row).m_Normal.x, -0.125f, 1e-5);
        if (row != 0 && row != near.m_Count - 1)
        {
            EXPECT_FLOAT_EQ(near.Cell(1, row).m_Height, 11.5f * 11.5f) << "inner cells keep their own samples";
        }
    }
    // Row 0 at x = -0.5 lies between the mid samples at -2 and 2, both 4.
    EXPECT_FLOAT_EQ(near.Cell(12, 0).m_Height, 4.0f);
    EXPECT_FLOAT_EQ(near.Cell(12, 1).m_Height, 0.25f);
    EXPECT_FLOAT_EQ(near.Cell(0, 0).m_Colour[0], 2.0f) << "the colour stays the grid's own";
}

TEST_F(CProjectEffectTest, TerrainThatIsNotReadyKeepsTheGridIncomplete)
{
    m_Terrain.m_NotReady = true;
    Frame(CVector3f(0, 0, 0));
    for (u32 g = 0; g < CProjectEffectToTerrain::GRID_COUNT; ++g)
        EXPECT_EQ(m_Project.GetGrid(g).m_Progress, 0u);
    m_Terrain.m_NotReady = false;
    Frame(CVector3f(0, 0, 0));
    EXPECT_TRUE(m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_FAR).IsComplete());
}

TEST_F(CProjectEffectTest, DisabledUpdateKeepsTheLastValues)
{
    Frame(CVector3f(0, 0, 0));
    m_Project.m_ForceDisableUpdate = true;
    EXPECT_EQ(Frame(CVector3f(500.0f, 0, 0)), 0u);
    EXPECT_EQ(m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR).m_Centre.x, 0.0f);
}

TEST_F(CProjectEffectTest, AZeroBudgetSamplesNothingAndAPositionThatIsNotANumberRestarts)
{
    for (u32 g = 0; g < CProjectEffectToTerrain::GRID_COUNT; ++g)
        m_Project.GetGrid(g).m_TimeBudgetMs = 0.0f;
    EXPECT_EQ(Frame(CVector3f(0, 0, 0)), 0u);
    for (u32 g = 0; g < CProjectEffectToTerrain::GRID_COUNT; ++g)
        m_Project.GetGrid(g).m_TimeBudgetMs = 1.0e6f;
    Frame(CVector3f(std::nanf(""), 0, 0));
    EXPECT_FALSE(m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR).IsComplete() &&
                 m_Project.GetGrid(CProjectEffectToTerrain::E_GRID_NEAR).m_Centre.x == 0.0f);
}

TEST_F(CProjectEffectTest, StatisticsNameEachGrid)
{
    Frame(CVector3f(0, 0, 0));
    char text[512];
    m_Project.FormatStats(text, sizeof(text));
    EXPECT_NE(strstr(text, "Near(676): 21.12 kbytes"), nullptr) << text;
    EXPECT_NE(strstr(text, "100.0% of total sample points (2028) up to date."), nullptr) << text;
}
