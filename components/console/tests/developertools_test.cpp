// Developer tools over the console: version texts, debug coordinates, the debug menu with its static
// variables, the game states' developer options and the bug-tracker commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "components/console/bugtracker.h"
#include "components/console/console.h"
#include "components/console/debugcoordinates.h"
#include "components/console/debugmenu.h"
#include "components/console/gamestatedebug.h"
#include "components/console/versioninfo.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "components/console/tests/logcapture.h"

namespace
{
/// A console and a debug menu as the program makes them.
class DeveloperTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Console = std::make_unique<CConsole>();
        m_Menu = std::make_unique<CDebugMenu>();
    }
    void TearDown() override
    {
        m_Menu.reset();
        m_Console.reset();
    }
    std::unique_ptr<CConsole> m_Console;
    std::unique_ptr<CDebugMenu> m_Menu;
};
} // namespace

// ---- Version texts --------------------------------------------------------------------------------

TEST(VersionTexts, CodeBuiltDates)
{
    struct SCase
    {
        const char* m_Compile;
        const char* m_Date;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"Jun  5 2019", "2019-06-05", "a blank before a one-digit day"},
        {"Dec 17 2026", "2026-12-17", "two-digit day"},
        {"Jan 01 2020", "2020-01-01", "January is month 1"},
        {"Xyz 10 2020", "2020-00-10", "an unknown month reads 00"},
        {"Jun", "0000-06-00", "a short text reads zeros, never past its end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(VersionCodeBuiltDate(c.m_Compile), c.m_Date);
    }
}

TEST(VersionTexts, LinesWithAndWithoutData)
{
    SVersionInformation info;
    info.m_CompileDate = "Jun  5 2019";
    info.m_ChangelistLine = "kept";
    BuildVersionTextsFromRoot(info, nullptr);
    EXPECT_EQ(info.m_VersionLine, "Unknown version - Code built: 2019-06-05");
    EXPECT_EQ(info.m_BranchLine, "Code built: 2019-06-05");
    EXPECT_EQ(info.m_VersionText, "Unknown");
    EXPECT_EQ(info.m_ChangelistLine, "kept") << "the other lines stay";

    SRtpcNode version;
    version.m_Name = 0x31326582;
    version.m_Slots = {SRtpcSlot::Int(0x241011D4, 4),          SRtpcSlot::Int(0x3171FC53, 123456),
                       SRtpcSlot::String(0x420FF89E, "10:20"), SRtpcSlot::Int(0x575A9CB4, 7),
                       SRtpcSlot::String(0xC27F7955, "2019-06-04"), SRtpcSlot::String(0xD008FAAD, "main"),
                       SRtpcSlot::Int(0xF0743B91, 2)};
    SRtpcNode root;
    root.m_Children = {version};
    std::vector<u8> block = CRtpcBuilder::Build(1, root);
    SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(block.data());
    BuildVersionTextsFromRoot(info, &instance);
    EXPECT_EQ(info.m_VersionText, "2.4.7");
    EXPECT_EQ(info.m_VersionLine.rfind("Version: 2.4.7 (", 0), 0u);
    EXPECT_EQ(info.m_BranchLine, "Branch: main");
    EXPECT_EQ(info.m_DataBuiltLine, "Data built: 2019-06-04 : 10:20");
    EXPECT_EQ(info.m_CodeBuiltLine, "Code built: 2019-06-05");
    EXPECT_EQ(info.m_ChangelistLine, "Last changelist: 123456");

    version.m_Slots.back() = SRtpcSlot::Int(0xF0743B91, 0);
    root.m_Children = {version};
    block = CRtpcBuilder::Build(1, root);
    instance = SRuntimeContainerInstance::Root(block.data());
    BuildVersionTextsFromRoot(info, &instance);
    EXPECT_EQ(info.m_VersionText.find('.'), std::string::npos) << "no milestone: the fixed build text";
}

TEST_F(DeveloperTools, VersionSwitchesAreConsoleVariablesAndMenuCommands)
{
    SVersionInformation info;
    InitVersionInformation(info, "Jun  5 2019", m_Menu.get());
    EXPECT_EQ(info.m_VersionLine, "Unknown version - Code built: 2019-06-05");
    std::string value;
    m_Console->FindCommand("version")->Execute({"1"}, value);
    EXPECT_TRUE(info.m_ShowVersion);
    ASSERT_NE(m_Menu->FindEntry("Dev|QA|Build info"), nullptr);
    EXPECT_EQ(std::string(m_Menu->FindEntry("Dev|QA|Build info")->m_Command->GetName()), "buildinfo");
    ShutdownVersionInformation(info);
    EXPECT_EQ(m_Console->FindCommand("version"), nullptr);
}

// ---- Debug coordinates ----------------------------------------------------------------------------

TEST(DebugCoordinates, DefaultsSettingsAndEntries)
{
    SDebugCoordinates coordinates;
    coordinates.m_ShowText = true;
    coordinates.m_Entries.push_back({});
    ResetDebugCoordinates(coordinates);
    EXPECT_FALSE(coordinates.m_Enabled);
    EXPECT_TRUE(coordinates.m_ShowText) << "loading leaves show text alone";
    EXPECT_EQ(coordinates.m_CullDistance, 64000);
    EXPECT_EQ(coordinates.m_DefaultRadius, 30);
    EXPECT_TRUE(coordinates.m_Entries.empty());

    ParseDebugCoordinates(coordinates, "enable 1 | 5 5 5\r\n\r\n"
                                       "10 20 30 | enable=0\n"
                                       "defaultradius 12\n"
                                       "0 0 0 | text origin\n"
                                       "(1, 2, 3) | color 0.5 0 1 | radius 4 | text here\n"
                                       "color 7 8\n"
                                       "nan 2 3\n");
    // The second text keeps the first one's settings.
    ParseDebugCoordinates(coordinates, "defaultcolor 0 1 0\n4 4 4\n");
    EXPECT_FALSE(coordinates.m_Enabled) << "the last setting wins; a first-field setting adds nothing";
    ASSERT_EQ(coordinates.m_Entries.size(), 5u);
    const SDebugCoordinate& first = coordinates.m_Entries[0];
    EXPECT_EQ(first.m_X, 10.0f);
    EXPECT_EQ(first.m_Radius, 30);
    const SDebugCoordinate& labelled = coordinates.m_Entries[1];
    EXPECT_EQ(labelled.m_Label, "here");
    EXPECT_EQ(labelled.m_Radius, 4);
    EXPECT_EQ(labelled.m_Colour[0], 0.5f);
    EXPECT_EQ(labelled.m_Colour[3], 1.0f);
    const SDebugCoordinate& short_colour = coordinates.m_Entries[2];
    EXPECT_EQ(short_colour.m_Y, 7.0f) << "color with two values is a position";
    EXPECT_EQ(short_colour.m_Radius, 12) << "the default radius applies to later entries";
    EXPECT_EQ(coordinates.m_Entries[3].m_X, 0.0f) << "a word that is no number reads 0";
    EXPECT_EQ(coordinates.m_Entries[4].m_Colour[1], 1.0f);
    EXPECT_EQ(coordinates.m_Entries[4].m_Radius, 12);
}

namespace
{
std::vector<std::string> s_Texts;
i32 s_Spheres = 0;
void Sphere(const f32*, f32, const f32*, bool solid)
{
    EXPECT_FALSE(solid);
    ++s_Spheres;
}
void WorldText(const f32*, const f32* colour, f32 scale, const char* text)
{
    s_Texts.push_back(std::string(text) + (colour[0] == 0.5f && scale == 0.6f ? " grey" : ""));
}
} // namespace

TEST(DebugCoordinates, DrawingCullsAndLabels)
{
    SDebugCoordinates coordinates;
    ResetDebugCoordinates(coordinates);
    ParseDebugCoordinates(coordinates, "enable 1\nshowtext 1\nculldist 100\n"
                                       "10 20.5 3\n100 0 0 | text edge\n100.01 0 0\n");
    SDebugCoordinateDrawing drawing;
    drawing.m_DrawWorldText = WorldText;
    s_Spheres = 0;
    s_Texts.clear();
    DrawDebugCoordinates(coordinates, nullptr, drawing);
    EXPECT_EQ(s_Spheres, 0) << "no render engine";
    drawing.m_DrawSphere = Sphere;
    DrawDebugCoordinates(coordinates, nullptr, drawing);
    EXPECT_EQ(s_Spheres, 2) << "exactly at the cull distance is drawn, farther is not";
    EXPECT_EQ(s_Texts, (std::vector<std::string>{"Coord : 10.0 20.5 3.0 grey", "edge"}));
}

// ---- Debug menu and static variables --------------------------------------------------------------

TEST_F(DeveloperTools, StaticVariablesAreWalkedNewestFirst)
{
    CStaticDebugMenuVariable** head = GetStaticDebugMenuVariables();
    CStaticDebugMenuVariable* saved = *head;
    *head = nullptr;
    {
        CStaticDebugMenuBool a("Dev|Test|A", true);
        CStaticDebugMenuInt b("Dev|Test|B", 3, 1);
        CStaticDebugMenuFloat c("Dev|Test|C", 0.5f, 0.25f);
        m_Menu->Initialize();
        const std::vector<SDebugMenuEntry>& entries = m_Menu->GetEntries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].m_Path, "Dev|Test|C");
        EXPECT_EQ(entries[2].m_Path, "Dev|Test|A");
        std::string value;
        m_Console->FindCommand("Dev.Test.B")->Execute({"9"}, value);
        EXPECT_EQ(b.m_Value, 9);
        m_Menu.reset();
    }
    *head = saved;
    EXPECT_FALSE(g_LogGameobjectWarnings.m_Value);
    EXPECT_STREQ(g_LogGameobjectWarnings.m_Path, "Dev|Sequence|LogGameobjectWarnings");
}

TEST_F(DeveloperTools, GameStateOptions)
{
    bool draw = false;
    bool trigger = false;
    SPhysicsDebugFlags physics;
    physics.m_Draw = &draw;
    physics.m_DrawTrigger = &trigger;
    m_Console->RegisterCommand("toggle_force30fps", "", [] {});
    m_Console->RegisterCommand("debug_fprof", "", [] {});
    RegisterGameStateDebugOptions(physics, m_Menu.get(), true);

    m_Console->SetEnabled(true);
    m_Console->SetInputLine("debug_physics_drawtrigger 1");
    m_Console->ExecuteInputLine(true);
    EXPECT_TRUE(trigger);
    EXPECT_FALSE(draw) << "only the trigger drawing flag";

    ASSERT_NE(m_Menu->FindEntry("Dev|Graphics|ToggleForce30FPS"), nullptr);
    EXPECT_EQ(m_Menu->FindEntry("Dev|Graphics|ToggleForce30FPS")->m_Text, "ToggleForce30FPS - (currently on)");
    EXPECT_EQ(m_Menu->FindEntry("Dev|Graphics|PostEffects|Fade in"), nullptr) << "no command, no entry";
    EXPECT_NE(m_Menu->FindEntry("Dev|Performance|CPU|1. Frame Profiler"), nullptr);
    Base::IConsoleCommand* angle = m_Console->FindCommand("Dev.Design.Angle_Checker");
    ASSERT_NE(angle, nullptr);
    std::string value;
    angle->Execute({"true"}, value);
    EXPECT_TRUE(g_GameStateDebugOptions.m_AngleChecker);
    m_Console->FindCommand("Dev.Design.Controller_Display.Center_Y")->Execute({}, value);
    EXPECT_EQ(value, "653");
    m_Menu.reset();
    EXPECT_EQ(m_Console->FindCommand("Dev.Design.Angle_Checker"), nullptr) << "the menu's variables go with it";
    g_GameStateDebugOptions = SGameStateDebugOptions();
}

TEST_F(DeveloperTools, ATakenNameAddsNoMenuEntry)
{
    bool first = false;
    bool second = false;
    m_Console->RegisterVariable(&first, "Dev.Design.Angle_Checker", "", false);
    EXPECT_FALSE(m_Menu->AddBool(&second, "Dev|Design|Angle Checker"));
    EXPECT_TRUE(m_Menu->GetEntries().empty());
}

// ---- Bug tracker ----------------------------------------------------------------------------------

namespace
{
/// Records the queries the commands make.
class CRecordingTracker final : public IBugTracker
{
public:
    std::string QueryBugs(const std::string& user, const std::string& password, const std::string& filter) override
    {
        m_Show = true;
        m_Queries.push_back(user + "/" + password + "/" + filter);
        return "queried " + user;
    }
    bool TeleportToBug(i32 number) override
    {
        m_Teleports.push_back(number);
        return number == 42;
    }
    void SetShowBugs(bool show) override { m_Show = show; }
    std::vector<std::string> m_Queries;
    std::vector<i32> m_Teleports;
    bool m_Show = false;
};

} // namespace

TEST_F(DeveloperTools, BugTrackerCommands)
{
    CRecordingTracker tracker;
    SBugTrackerSettings settings;
    settings.m_AllOpenAccount = "qa_account";
    BugTrackerResetRegistration();
    BugTrackerUpdate(&tracker, settings);
    BugTrackerUpdate(&tracker, settings);
    m_Console->SetEnabled(true);
    struct SCase
    {
        const char* m_Line;
        const char* m_Answer;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"bugsteleport 42abc", "SUCCESS!", "parsing stops at the first non-digit"},
        {"bugsteleport 7", "FAIL Bug must be open and have x,y,z fields set in ZUZ", "no loaded bug"},
        {"bugsteleport abc", "FAIL Bug number must be a decimal number", "refused without teleporting"},
        {"bugsteleport 99999999999", "FAIL Bug number must be a decimal number", "outside 32 bits"},
        {"bugshide", "", "hides"},
        {"bugsshow anna", "queried anna", "a user's bugs"},
        {"bugsshow", "bugsshow <zuz username>", "a missing user answers the help"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Console->SetInputLine(c.m_Line);
        EXPECT_EQ(m_Console->ExecuteInputLine(true), c.m_Answer);
    }
    EXPECT_EQ(tracker.m_Teleports, (std::vector<i32>{42, 7}));
    EXPECT_TRUE(tracker.m_Show) << "every query shows the bugs again";
    m_Console->SetInputLine("bugsshow_allopen");
    m_Console->ExecuteInputLine(true);
    EXPECT_EQ(tracker.m_Queries.back(), "qa_account//All Open Issues");
    EXPECT_EQ(m_Console->GetOutputLines().front(), "queried qa_account") << "printed to the console";
}

TEST_F(DeveloperTools, TheTrackerPasswordIsNeverShownLoggedOrKept)
{
    CRecordingTracker tracker;
    SBugTrackerSettings settings;
    BugTrackerResetRegistration();
    BugTrackerUpdate(&tracker, settings);
    m_Console->SetEnabled(true);
    m_Console->SetInputLine("bugsshow_custompassword anna s3cret");
    EXPECT_EQ(m_Console->ExecuteInputLine(true), "queried anna");
    EXPECT_EQ(tracker.m_Queries.back(), "anna/s3cret/") << "the query gets it";
    EXPECT_EQ(m_Console->GetHistory().front(), "bugsshow_custompassword anna ****");

    {
        CLogCapture capture;
        m_Console->QueueCommand("bugsshow_custompassword anna s3cret");
        m_Console->Update(0.0f);
        m_Console->Update(0.0f);
#if VD_LOG_ENABLED
        EXPECT_FALSE(CLogCapture::Lines().empty()) << "the script line was logged";
#endif
    }
    for (const std::string& line : CLogCapture::Lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    for (const std::string& line : m_Console->GetOutputLines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    for (const std::string& line : m_Console->GetHistory())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    CUnavailableBugTracker unavailable;
    EXPECT_EQ(unavailable.QueryBugs("a", "b", "").rfind("FAIL", 0), 0u);
    EXPECT_FALSE(unavailable.TeleportToBug(1));
}
