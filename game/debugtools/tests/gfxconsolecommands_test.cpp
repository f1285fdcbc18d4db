// Graphics console commands: render-block switches, display mode, vertical sync, gamma, screenshots,
// registration and the duplicate-light check.
#include <gtest/gtest.h>

#include "components/devtools/debugrecorder.h"
#include "components/graphics/graphicsengine.h"
#include "game/debugtools/gfxconsolecommands.h"
#include "game/debugtools/tests/debugtoolstestsupport.h"

namespace
{
using NGraphicsEngine::CGraphicsEngine;

/// A console and a graphics engine with three render-block types, the commands registered.
class GfxCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGraphicsEngine::Instance = &m_Engine;
        for (const char* name : {"Terrain", "TerrainDecal", "Water"})
            m_Engine.RegisterRenderBlockType(name);
        CGfxConsoleCommands::Register(nullptr);
    }
    void TearDown() override
    {
        CGfxConsoleCommands::Unregister();
        CGraphicsEngine::Instance = nullptr;
    }
    std::string Run(const char* name, const std::vector<std::string>& arguments = {})
    {
        return m_Console.Run(name, arguments);
    }

    CTestConsole m_Console;
    CGraphicsEngine m_Engine;
};

TEST_F(GfxCommands, RenderBlockSubcommands)
{
    const std::string help = CGfxConsoleCommands::GetRenderBlockHelp();
    struct SCase
    {
        std::vector<std::string> m_Arguments;
        std::string m_Output;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, help, "no arguments: the help"},
        {{"list"}, "Terrain\nTerrainDecal\nWater\n", "every type without a pattern"},
        {{"list", "Decal"}, "TerrainDecal\n", "substring match"},
        {{"disable", "Terrain"}, "Disabling Terrain\nDisabling TerrainDecal\n", "disable by pattern"},
        {{"disable", "Terrain"}, "", "already disabled types are not reported again"},
        {{"enable"}, help, "enable without a pattern: the help"},
        {{"disable"}, help, "disable without a pattern: the help"},
        {{"enable", "terrain"}, "", "patterns are case-sensitive"},
        {{"disable-all"}, "Disabling Water\n", "disable-all reports only enabled types"},
        {{"enable-all"}, "Enabling Terrain\nEnabling TerrainDecal\nEnabling Water\n", "enable-all"},
        {{"List"}, "Unknown Command \"List\"", "subcommands are compared exactly"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Run("gfx.renderblock", c.m_Arguments), c.m_Output);
    }
    std::string command_help;
    m_Console.FindCommand("gfx.renderblock")->GetHelp(command_help);
    EXPECT_EQ(command_help, help);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 6);
}

TEST_F(GfxCommands, DisplayModeVSyncAndGamma)
{
    EXPECT_EQ(Run("setmode", {"1920"}), "Syntax: setmode Width Height {Fullscreen {RefreshRate }}");
    EXPECT_FALSE(m_Engine.IsModeChangePending());
    EXPECT_EQ(Run("setmode", {"1920", "1080"}), "");
    EXPECT_EQ(Run("setmode", {"800", "600"}), "Mode change failed") << "another change is pending";
    m_Engine.RenderFrame();
    EXPECT_EQ(m_Engine.GetDisplayMode().m_Width, 1920);
    EXPECT_EQ(m_Engine.GetDisplayMode().m_Height, 1080);
    EXPECT_EQ(m_Engine.GetDisplayMode().m_Fullscreen, 0) << "fullscreen kept";
    EXPECT_EQ(m_Engine.GetDisplayMode().m_RefreshRate, 60) << "refresh rate kept";
    EXPECT_EQ(Run("setmode", {"800", "600", "1", "75"}), "");
    m_Engine.RenderFrame();
    EXPECT_EQ(m_Engine.GetDisplayMode().m_RefreshRate, 75);

    struct SCase
    {
        std::vector<std::string> m_Arguments;
        bool m_VSync;
        const char* m_pWhy;
    };
    const SCase vsync[] = {
        {{"0"}, false, "0 turns it off"},
        {{"0"}, false, "whatever its state"},
        {{}, true, "no argument inverts"},
        {{}, false, "and again"},
        {{"7"}, true, "any other number turns it on"},
    };
    for (const SCase& c : vsync)
    {
        SCOPED_TRACE(c.m_pWhy);
        Run("vsync", c.m_Arguments);
        EXPECT_EQ(m_Engine.GetVSync(), c.m_VSync);
    }

    EXPECT_EQ(Run("gamma"), "No gamma value specified");
    EXPECT_FALSE(m_Engine.IsGammaOverridden());
    EXPECT_EQ(Run("gamma", {"1.8"}), "");
    EXPECT_TRUE(m_Engine.IsGammaOverridden());
    EXPECT_FLOAT_EQ(m_Engine.GetGamma(), 1.8f);
    Run("gamma", {"bright"});
    EXPECT_FLOAT_EQ(m_Engine.GetGamma(), 0.0f) << "a text that is no number reads as 0";
}

TEST_F(GfxCommands, ScreenshotsTakeTheirSizeFromArgumentsOrVariables)
{
    m_Engine.ChangeMode(1600, 900, -1, -1, false);
    m_Engine.RenderFrame();
    struct SCase
    {
        std::vector<std::string> m_Arguments;
        const char* m_File;
        i32 m_Width;
        i32 m_Height;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"shot.bmp", "1280"}, "shot.bmp", 1280, 720, "height follows the back buffer's aspect"},
        {{"shot.bmp", "640", "100"}, "shot.bmp", 640, 100, "all three given"},
        {{"mine.bmp"}, "mine.bmp", 1600, 900, "the variables (-1) give the back-buffer size"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Run("screenshot", c.m_Arguments);
        EXPECT_EQ(m_Engine.GetLastScreenshot().m_File, c.m_File);
        EXPECT_EQ(m_Engine.GetLastScreenshot().m_Width, c.m_Width);
        EXPECT_EQ(m_Engine.GetLastScreenshot().m_Height, c.m_Height);
        EXPECT_EQ(m_Engine.GetLastScreenshot().m_Factor, 1);
    }
    Run("screenshot", {"a", "1", "2", "3"});
    EXPECT_EQ(m_Engine.GetLastScreenshot().m_File, "mine.bmp") << "more than three arguments: nothing";

    struct tm time = {};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 17;
    time.tm_hour = 9;
    time.tm_min = 8;
    time.tm_sec = 7;
    EXPECT_EQ(CGfxConsoleCommands::MakeScreenshotName("/out/", time), "/out/Screenshot_2026-12-17_09_08_07.bmp");
}

TEST_F(GfxCommands, RegistrationIsCompleteAndUndoneOnce)
{
    for (const char* name :
         {"gfx.load.shaderbundle", "gfx.renderblock", "setmode", "vsync", "gamma", "screenshot",
          "debug_landscape_reloadgradients", "rebuild_atmospheric_scattering", "posteffects_fadein",
          "posteffects_fadeout", "toggle_force30fps", "gfx.reference.image", "LOD_UseMagFactor",
          "LOD_MagFactorExponent", "screenshots_width", "screenshots_height", "screenshots_msaa", "debug_timeofday",
          "Dev.Graphics.Dynamic_Lights.Debug.Show_light_errors"})
        EXPECT_NE(m_Console.FindCommand(name), nullptr) << name;
    EXPECT_EQ(m_Console.FindCommand("setmode")->GetCommandType(), u32(Base::IConsoleCommand::CT_Simple));
    EXPECT_EQ(m_Console.FindCommand("gfx.renderblock")->GetCommandType(), u32(Base::IConsoleCommand::CT_Command));
    CGfxConsoleCommands::Register(nullptr); // a second registration does nothing
    Run("toggle_force30fps");
    EXPECT_TRUE(m_Engine.IsForce30FPS());
    CGfxConsoleCommands::Unregister();
    EXPECT_FALSE(CGfxConsoleCommands::IsRegistered());
    EXPECT_EQ(m_Console.FindCommand("setmode"), nullptr);
    EXPECT_EQ(m_Console.FindCommand("screenshots_width"), nullptr);
    EXPECT_EQ(m_Console.FindCommand("LOD_UseMagFactor"), nullptr);
    CGfxConsoleCommands::Unregister(); // nothing left to do
}

TEST(GfxLights, NeighbouringDuplicatesAreReportedOncePerFrame)
{
    const SGfxDebugLight a = {{1, 2, 3}, {0.5f, 0.25f, 0.0f}, 4.0f};
    const SGfxDebugLight b = {{7, 8, 9}, {1, 1, 1}, 2.0f};
    const SGfxDebugLight lights[] = {a, a, b, a, b, b};
    CDebugRecording recording;
    {
        CScreenTextCapture screen;
        CGfxConsoleCommands::CheckDuplicateLights(lights, 6);
        EXPECT_TRUE(screen.m_Texts.empty()) << "every switch off: no check";
    }
    CGfxConsoleCommands::s_ShowLightErrors = true;
    CGfxConsoleCommands::s_IndicateErrorLights = true;
    CScreenTextCapture screen;
    CGfxConsoleCommands::CheckDuplicateLights(lights, 6);
    CGfxConsoleCommands::s_ShowLightErrors = false;
    CGfxConsoleCommands::s_IndicateErrorLights = false;
    ASSERT_EQ(screen.m_Texts.size(), 3u) << "a, a and b, b are neighbours; the later a is not";
    EXPECT_EQ(screen.m_Texts[0].m_Y, 300);
    EXPECT_EQ(screen.m_Texts[0].m_Text.substr(0, 48), "Error: Exact binary duplicate lights are active!");
    EXPECT_EQ(screen.m_Texts[1].m_Text, "(1, 2, 3)");
    EXPECT_EQ(screen.m_Texts[1].m_Y, 380);
    EXPECT_EQ(screen.m_Texts[2].m_Text, "(7, 8, 9)");
    EXPECT_EQ(screen.m_Texts[2].m_Y, 396);
    ASSERT_EQ(recording.GetPrimitives().size(), 2u);
    EXPECT_EQ(recording.GetPrimitives()[0].m_Kind, E_DEBUG_PRIMITIVE_SPHERE);
    EXPECT_FLOAT_EQ(recording.GetPrimitives()[0].m_Colour0.m_R, 1.0f) << "colour scaled by its brightest part";
    EXPECT_FLOAT_EQ(recording.GetPrimitives()[0].m_Colour0.m_G, 0.5f);
}
} // namespace
