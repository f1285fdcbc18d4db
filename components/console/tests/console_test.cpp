// The console: command lines, variables, built-in commands, script files with waits, the overlay's
// keys and drawing, and remote command lines through the console library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "components/events/event.h"
#include "components/console/console.h"
#include "libs/console/console.h"
#include "components/console/tests/logcapture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
u32 s_NowMs = 1000;
u32 FakeNow()
{
    return s_NowMs;
}
std::vector<std::string> s_Subscribed;
void Subscribe(const char* name)
{
    s_Subscribed.push_back(name);
}
void Unsubscribe(const char* name)
{
    s_Subscribed.push_back(std::string("-") + name);
}

/// A command that needs three frames and counts its steps.
class CSlowCommand final : public Base::IConsoleCommand
{
public:
    const char* GetName() const override { return "slow"; }
    void Execute(const std::vector<std::string>&, std::string& result) override { result = "done"; }
    bool ExecuteUpdate(Base::SConsoleExecution& execution) override
    {
        ++m_Steps;
        if (++execution.m_Step < 3)
            return false;
        execution.m_Result = "slow done";
        return true;
    }
    void GetHelp(std::string& help) const override { help = "slow help"; }
    u32 GetCommandType() const override { return CT_ExecuteUpdate; }
    std::string GetDefaultValue() const override { return std::string(); }
    i32 m_Steps = 0;
};

/// A console with a fake clock, set up as the program does.
class Console : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_NowMs = 1000;
        s_Subscribed.clear();
        SConsoleHooks hooks;
        hooks.m_GetTimeMs = FakeNow;
        hooks.m_SubscribeEvent = Subscribe;
        hooks.m_UnsubscribeEvent = Unsubscribe;
        m_Router = std::make_unique<CKeyboardRouter>();
        m_Console = std::make_unique<CConsole>(hooks);
        m_Console->PostInit();
        m_Dir = std::filesystem::temp_directory_path() /
                ("vd_console_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Dir);
    }
    void TearDown() override
    {
        m_Console->Shutdown();
        m_Console.reset();
        m_Router.reset();
        std::filesystem::remove_all(m_Dir);
    }
    std::string WriteScript(const char* name, const std::string& text)
    {
        const std::filesystem::path path = m_Dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    /// The output lines oldest first.
    std::vector<std::string> Output() const
    {
        const auto& lines = m_Console->GetOutputLines();
        return std::vector<std::string>(lines.rbegin(), lines.rend());
    }
    std::string Run(const std::string& line)
    {
        m_Console->SetInputLine(line.c_str());
        return m_Console->ExecuteInputLine(true);
    }
    void Frames(i32 count)
    {
        for (i32 i = 0; i < count; ++i)
            m_Console->Update(1.0f / 60.0f);
    }
    std::unique_ptr<CKeyboardRouter> m_Router;
    std::unique_ptr<CConsole> m_Console;
    std::filesystem::path m_Dir;
};
} // namespace

// ---- Command lines and the registry ---------------------------------------------------------------

TEST_F(Console, LinesSplitAtBlanksTabsAndNewlinesWithoutQuoting)
{
    struct SCase
    {
        const char* m_Line;
        std::vector<std::string> m_Tokens;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"  \t ", {}, "only separators"},
        {"a  b\tc\nd", {"a", "b", "c", "d"}, "runs of separators give no empty tokens"},
        {"say \"a b\"", {"say", "\"a", "b\""}, "quotes are ordinary characters"},
        {"help;list", {"help;list"}, "a semicolon does not end a command"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(CConsole::Tokenize(c.m_Line), c.m_Tokens);
    }
}

TEST_F(Console, InputLinesRunCommandsAndKeepHistory)
{
    m_Console->SetEnabled(true);
    const size_t history = m_Console->GetHistory().size();
    EXPECT_EQ(Run(" \t "), "");
    EXPECT_EQ(m_Console->GetHistory().size(), history) << "a blank line adds nothing";

    Run("help;list");
    EXPECT_EQ(Output().back(), "Illegal command: help;list");
    EXPECT_EQ(m_Console->GetHistory().front(), "help;list");

    EXPECT_EQ(Run("help x"), "Command x not found");
    EXPECT_EQ(Run("help toggle"), "toggle <variable name>: toggle value of a <variable name>");
    EXPECT_TRUE(m_Console->GetInputLine().empty());
}

TEST_F(Console, OpeningShowsTheBannerAndHelpAndPrintNeedsAnOpenConsole)
{
    m_Console->Print("dropped");
    EXPECT_TRUE(Output().empty());
    m_Console->SetEnabled(true);
    const std::vector<std::string> expected = {"Debug console v1.0", "Use: execute <buttfile> to execute a buttfile",
                                               "Use: list <search string> to list available commands",
                                               "Use: help <command> to show command options"};
    EXPECT_EQ(Output(), expected);
    m_Console->Print("a\n\nb\n");
    EXPECT_EQ(Output().size(), expected.size() + 2) << "empty lines vanish";
    EXPECT_EQ(Output().back(), "b");
    m_Console->SetEnabled(false);
    EXPECT_TRUE(Output().empty());
}

TEST_F(Console, TheFirstRegistrationOfANameWins)
{
    CSlowCommand first;
    CSlowCommand second;
    EXPECT_TRUE(m_Console->RegisterCommandUnowned(&first));
    EXPECT_FALSE(m_Console->RegisterCommandUnowned(&second));
    EXPECT_EQ(m_Console->FindCommand("slow"), &first);
    EXPECT_EQ(m_Console->FindCommand("SLOW"), nullptr) << "names are case-sensitive";
    m_Console->UnregisterCommand(&first);
    EXPECT_EQ(m_Console->FindCommand("slow"), nullptr);
}

TEST_F(Console, DetachedVariablesAreHiddenButStillOwned)
{
    f32 statistic = 0.0f;
    ASSERT_TRUE(m_Console->RegisterVariable(&statistic, "stat.kills", "", 1.0f, false));
    Base::IConsoleCommand* detached = m_Console->DetachCommand("stat.kills");
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(m_Console->FindCommand("stat.kills"), nullptr);
    EXPECT_EQ(m_Console->DetachCommand("stat.kills"), nullptr) << "nothing left to detach";
    std::string value;
    detached->Execute({"3"}, value);
    EXPECT_EQ(statistic, 3.0f) << "the detached object still works for its holder";
    m_Console->SetEnabled(true);
    Run("list stat");
    EXPECT_EQ(Output().back(), "list stat");
}

TEST_F(Console, AMultiFrameCommandRunsOnAndTheLastKeyWaits)
{
    CSlowCommand slow;
    m_Console->RegisterCommandUnowned(&slow);
    m_Console->SetEnabled(true);
    EXPECT_EQ(Run("slow"), "") << "the first step is not complete";
    EXPECT_TRUE(m_Console->IsCommandRunning());
    m_Router->OnChar('a');
    m_Router->OnChar('b');
    Frames(1);
    EXPECT_TRUE(m_Console->GetInputLine().empty()) << "keys wait while the command runs";
    Frames(1);
    EXPECT_FALSE(m_Console->IsCommandRunning());
    EXPECT_EQ(Output().back(), "slow done");
    Frames(1);
    EXPECT_EQ(m_Console->GetInputLine(), "b") << "only the last key is handled";
    m_Console->UnregisterCommand(&slow);
}

// ---- Variables ------------------------------------------------------------------------------------

TEST_F(Console, VariablesTakeOnlyWholeValuesOfTheirType)
{
    bool flag = false;
    u8 small = 0;
    u16 medium = 0;
    u32 large = 0;
    i32 signed_value = 0;
    f32 real = 0.0f;
    std::string text;
    ASSERT_TRUE(m_Console->RegisterVariable(&flag, "v.bool", "", false));
    ASSERT_TRUE(m_Console->RegisterVariable(&small, "v.u8", "", u8(1), false));
    ASSERT_TRUE(m_Console->RegisterVariable(&medium, "v.u16", "", u16(1), false));
    ASSERT_TRUE(m_Console->RegisterVariable(&large, "v.u32", "", 1u, false));
    ASSERT_TRUE(m_Console->RegisterVariable(&signed_value, "v.i32", "", 1, false));
    ASSERT_TRUE(m_Console->RegisterRangedVariable(&real, "v.f32", "", nullptr, 1.0f, -2.0f, 8.0f));
    ASSERT_TRUE(m_Console->RegisterVariable(&text, "v.string", "", false));

    struct SCase
    {
        const char* m_Name;
        const char* m_Input;
        const char* m_Shown;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"v.bool", "1", "true", "1 is true"},
        {"v.bool", "FALSE", "false", "a listed spelling of false"},
        {"v.bool", "yes", "Could not convert 'yes' to type E_CONSOLE_VAR_BOOL", "only the listed words"},
        {"v.bool", "0", "false", "0 is false"},
        {"v.u8", "200", "200", "in range"},
        {"v.u8", "300", "Could not convert '300' to type E_CONSOLE_VAR_UINT8", "outside the type's range"},
        {"v.u16", "65537", "Could not convert '65537' to type E_CONSOLE_VAR_UINT16", "outside the type's range"},
        {"v.u32", "4294967295", "4294967295", "the largest uint32"},
        {"v.u32", "-1", "Could not convert '-1' to type E_CONSOLE_VAR_UINT32", "no minus for unsigned types"},
        {"v.u32", "4294967296", "Could not convert '4294967296' to type E_CONSOLE_VAR_UINT32", "one above"},
        {"v.i32", "-2147483648", "-2147483648", "the smallest int32"},
        {"v.i32", "2147483648", "Could not convert '2147483648' to type E_CONSOLE_VAR_INT32", "one above"},
        {"v.i32", "-7x", "Could not convert '-7x' to type E_CONSOLE_VAR_INT32", "the whole text must parse"},
        {"v.i32", "1e3", "Could not convert '1e3' to type E_CONSOLE_VAR_INT32", "no exponent for integers"},
        {"v.i32", "abc", "Could not convert 'abc' to type E_CONSOLE_VAR_INT32", "not a number"},
        {"v.f32", "nan", "Could not convert 'nan' to type E_CONSOLE_VAR_FLOAT", "not a number"},
        {"v.f32", "1e39", "Could not convert '1e39' to type E_CONSOLE_VAR_FLOAT", "beyond the float range"},
        {"v.f32", "-5", "-2", "clamped to the minimum"},
        {"v.f32", "2.5e0", "2.5", "an exponent is fine for reals"},
        {"v.string", "hello", "hello", "the first token"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string shown;
        m_Console->FindCommand(c.m_Name)->Execute({c.m_Input, "ignored"}, shown);
        EXPECT_EQ(shown, c.m_Shown);
    }
    EXPECT_EQ(large, 4294967295u);
    EXPECT_EQ(signed_value, -2147483648) << "refused texts leave the last accepted value";
    EXPECT_EQ(small, 200);
    EXPECT_EQ(medium, 0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(real, 2.5f);
}

TEST_F(Console, MenuStyleNamesBecomeDottedNames)
{
    f32 fog = 10.0f;
    ASSERT_TRUE(m_Console->RegisterVariable(&fog, "Dev|Graphics|Fog|DistanceFogStart", "", 1.0f, true));
    Base::IConsoleCommand* variable = m_Console->FindCommand("Dev.Graphics.Fog.DistanceFogStart");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->GetDebugMenuPath(), "Dev|Graphics|Fog|DistanceFogStart");
    bool angle = false;
    ASSERT_TRUE(m_Console->RegisterVariable(&angle, "Dev|Design|Angle Checker", "", false));
    EXPECT_NE(m_Console->FindCommand("Dev.Design.Angle_Checker"), nullptr);
    EXPECT_TRUE(m_Console->FindCommand("Dev.Design.Angle_Checker")->GetDebugMenuPath().empty());

    EXPECT_TRUE(m_Console->UnregisterVariable(std::string("Dev|Graphics|Fog|DistanceFogStart")));
    EXPECT_EQ(m_Console->FindCommand("Dev.Graphics.Fog.DistanceFogStart"), nullptr);
    EXPECT_FALSE(m_Console->UnregisterVariable(std::string("never.registered")));
}

TEST_F(Console, ReplacingAVariableBindsTheNewStorage)
{
    f32 old_value = 1.0f;
    f32 new_value = 2.0f;
    ASSERT_TRUE(m_Console->RegisterVariable(&old_value, "stat.speed", "old", 1.0f, false));
    ASSERT_TRUE(m_Console->ReplaceVariable(&new_value, "stat.speed", "new", 1.0f, false));
    std::string shown;
    m_Console->FindCommand("stat.speed")->Execute({"5"}, shown);
    EXPECT_EQ(new_value, 5.0f);
    EXPECT_EQ(old_value, 1.0f);
    m_Console->FindCommand("stat.speed")->GetHelp(shown);
    EXPECT_EQ(shown, "new");
    EXPECT_EQ(m_Console->GetVariableCount(), 1u) << "the old variable is gone";
}

TEST_F(Console, StepsOfEachTypeAndTheChangedMark)
{
    u16 wrap = 65535;
    f32 proportional = 0.0f;
    i32 fixed = 3;
    u8 saturating = 250;
    m_Console->RegisterVariable(&wrap, "s.u16", "", u16(1), false);
    m_Console->RegisterVariable(&proportional, "s.f32", "", 0.0f, false);
    m_Console->RegisterVariable(&fixed, "s.i32", "", 0, false);
    m_Console->RegisterVariable(&saturating, "s.u8", "", u8(10), false);

    m_Console->FindCommand("s.u16")->Increase(1.0f);
    EXPECT_EQ(wrap, 0) << "unsigned short wraps";
    EXPECT_TRUE(m_Console->ConsumeVariableChanged("s.u16"));
    EXPECT_FALSE(m_Console->ConsumeVariableChanged("s.u16")) << "the mark is cleared";

    m_Console->FindCommand("s.f32")->Increase(1.0f);
    EXPECT_FLOAT_EQ(proportional, 0.000001f) << "a zero step moves proportionally";

    m_Console->FindCommand("s.i32")->Increase(1.0f);
    EXPECT_EQ(fixed, 3) << "an int with step 0 stays";
    EXPECT_FALSE(m_Console->ConsumeVariableChanged("s.i32"));

    m_Console->FindCommand("s.u8")->Increase(1.0f);
    EXPECT_EQ(saturating, 255) << "unsigned char saturates";
}

TEST_F(Console, BoolArgumentsComplete)
{
    bool flag = false;
    m_Console->RegisterVariable(&flag, "gfx.flag", "", false);
    m_Console->SetEnabled(true);
    m_Console->SetInputLine("gfx.flag t");
    m_Router->OnKeyDown(0x09);
    Frames(1);
    EXPECT_EQ(m_Console->GetInputLine(), "gfx.flag true");
    m_Console->SetInputLine("gfx.flag ");
    m_Router->OnKeyDown(0x09);
    Frames(1);
    EXPECT_EQ(m_Console->GetInputLine(), "gfx.flag ");
    EXPECT_EQ(Output()[Output().size() - 2], "true");
    EXPECT_EQ(Output().back(), "false");
}

// ---- Built-in commands ----------------------------------------------------------------------------

TEST_F(Console, HelpListAndToggle)
{
    i32 count = 5;
    i32 negative = -3;
    f32 real = 1.0f;
    bool flag = true;
    m_Console->RegisterRangedVariable(&count, "count", "", nullptr, 1, -100, 100);
    m_Console->RegisterRangedVariable(&negative, "negative", "", nullptr, 1, -100, 100);
    m_Console->RegisterRangedVariable(&real, "gfx.real", "", nullptr, 1.0f, 0.0f, 2.0f);
    m_Console->RegisterRangedVariable(&flag, "Gfx.Flag", "", nullptr);
    m_Console->SetEnabled(true);

    const size_t before = Output().size();
    EXPECT_EQ(Run("help"), "");
    EXPECT_EQ(Output().size(), before + 4) << "the echoed line and three usage lines";

    struct SCase
    {
        const char* m_Line;
        const char* m_Answer;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"toggle count", "4", "an int at 5 steps down"},
        {"toggle negative", "-2", "an int at -3 steps up"},
        {"toggle gfx.real", "This type of variable is not supported", "floats are refused"},
        {"toggle Gfx.Flag", "false", "a bool flips"},
        {"toggle nothing", "", "an unknown name answers nothing"},
        {"toggle", "Please specify a variable name", "no name"},
        {"execute", "Which buttfile do you want to execute?", "execute without a name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Run(c.m_Line), c.m_Answer);
    }
    EXPECT_EQ(real, 1.0f);

    m_Console->SetEnabled(false);
    m_Console->SetEnabled(true);
    Run("list GFX");
    const std::vector<std::string> output = Output();
    const std::vector<std::string> listed(output.end() - 2, output.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"gfx.real", "Gfx.Flag"}));
}

TEST_F(Console, SimpleCommands)
{
    ASSERT_TRUE(m_Console->RegisterSimpleCommand(
        [](Base::IConsoleCommand*, const std::vector<std::string>& arguments, std::string& output) {
            output = "got " + std::to_string(arguments.size());
        },
        "simple", "a simple command"));
    Base::IConsoleCommand* simple = m_Console->FindCommand("simple");
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(simple->GetCommandType(), u32(Base::IConsoleCommand::CT_Simple));
    m_Console->SetEnabled(true);
    EXPECT_EQ(Run("simple a b"), "got 2");
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_FALSE(m_Console->RegisterSimpleCommand(
        [](Base::IConsoleCommand*, const std::vector<std::string>&, std::string&) {}, "simple", ""));
    EXPECT_EQ(recorder.Count(), 1u);
#endif
}

// ---- Script files ---------------------------------------------------------------------------------

TEST_F(Console, ScriptNamesAndMissingFiles)
{
    m_Console->SetEnabled(true);
    EXPECT_FALSE(m_Console->ReadButtfile("bad;name"));
    EXPECT_EQ(Output().back(), "Illegal file name: bad;name");
    EXPECT_FALSE(m_Console->ReadButtfile(std::string("bad") + char(0xEF)));
    const std::string missing = (m_Dir / "missing").string();
    EXPECT_FALSE(m_Console->ReadButtfile(missing));
    EXPECT_EQ(Output().back(), "Can't find buttfile: " + missing + ".butt");

    const std::string script = WriteScript("start.butt", "echo hi\n");
    EXPECT_TRUE(m_Console->ReadButtfile(script.substr(0, script.size() - 5))) << ".butt is added";
    EXPECT_EQ(m_Console->GetPendingCount(), 1u);
}

TEST_F(Console, DirectivesCommentsAndExit)
{
    struct SCase
    {
        const char* m_Text;
        i32 m_Autostart;
        bool m_Demo;
        size_t m_Queued;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"# comment\n\nhelp\r\nlist\n", 0, false, 2, "comments and empty lines are skipped"},
        {"autostart test\n", 3, false, 0, "autostart test"},
        {"autostart new_game\ndemo\n", 2, true, 0, "autostart new_game and demo"},
        {"autostart\nhelp\nexit\nlist\nlist\n", 1, false, 1, "nothing after exit"},
        {"   \n", 0, false, 1, "a line of blanks is queued"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CConsole console;
        const std::string path = WriteScript("case.butt", c.m_Text);
        i32 autostart = -1;
        bool demo = false;
        ASSERT_TRUE(console.ReadButtfile(path, &autostart, &demo));
        EXPECT_EQ(autostart, c.m_Autostart);
        EXPECT_EQ(demo, c.m_Demo);
        EXPECT_EQ(console.GetPendingCount(), c.m_Queued);
    }
    Base::SetConsole(m_Console.get());
    CConsole::Instance = m_Console.get();
}

TEST_F(Console, ScriptsRunOneLinePerFrameWithFrameWaits)
{
    i32 value = 0;
    m_Console->RegisterRangedVariable(&value, "value", "", nullptr, 1, 0, 1000);
    struct SCase
    {
        const char* m_Wait;
        i32 m_FramesToNext;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"wait.frames", 60, "no count waits 60 frames"},
        {"wait.frames 0", 60, "a count of 0 waits 60 frames"},
        {"wait.frames 5", 5, "n frames"},
        {"wait.frames 1", 1, "1 adds no delay"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        value = 0;
        m_Console->QueueCommand(c.m_Wait);
        m_Console->QueueCommand("value 7");
        Frames(1);
        i32 frames = 0;
        while (value != 7 && frames < 100)
        {
            Frames(1);
            ++frames;
        }
        // The line starts on the frame after it was taken.
        EXPECT_EQ(frames, c.m_FramesToNext + 1);
    }
}

TEST_F(Console, TimeWaitsAndLoadingLocks)
{
    i32 value = 0;
    m_Console->RegisterRangedVariable(&value, "value", "", nullptr, 1, 0, 1000);
    m_Console->QueueCommand("wait.time 500");
    m_Console->QueueCommand("value 1");
    Frames(1);
    s_NowMs += 499;
    Frames(3);
    EXPECT_EQ(value, 0);
    {
        auto lock = std::make_shared<Base::IConsole::SLoadingLock>();
        s_NowMs += 1;
        Frames(3);
        EXPECT_EQ(value, 0) << "a live loading lock holds the wait";
    }
    Frames(2);
    EXPECT_EQ(value, 1);
}

TEST_F(Console, EventWaitsAndIllegalScriptCommands)
{
    m_Console->SetEnabled(true);
    m_Console->QueueCommand("wait.event");
    Frames(1);
    EXPECT_EQ(Output().back(), "wait_event needs an argument");
    m_Console->QueueCommand("wait.event Ready");
    m_Console->QueueCommand("nonsense 1");
    m_Console->QueueCommand("echo");
    m_Console->QueueCommand("echo  two words");
    Frames(5);
    EXPECT_EQ(Output().back(), "waiting for event Ready");
    EXPECT_EQ(s_Subscribed, (std::vector<std::string>{"Ready"}));
    m_Console->HandleEvent("Other");
    Frames(1);
    EXPECT_EQ(m_Console->GetPendingCount(), 3u);
    m_Console->HandleEvent("Ready");
    Frames(3);
    EXPECT_EQ(s_Subscribed.back(), "-Ready");
    const std::vector<std::string> output = Output();
    const std::vector<std::string> last(output.end() - 5, output.end());
    // "echo" alone is a command name; a longer echo line prints what follows its fifth character.
    EXPECT_EQ(last, (std::vector<std::string>{"nonsense 1", "Illegal console command: nonsense", "echo",
                                              "Illegal console command: echo", " two words"}));
}

TEST_F(Console, ScriptLinesAreLogged)
{
    CLogCapture capture;
    s_NowMs = 2000;
    m_Console->QueueCommand("wait.time 500");
    m_Console->QueueCommand("no_such_command x");
    Frames(1);
    s_NowMs = 2500;
    Frames(1);
    const std::string info = std::to_string(E_LOG_INFO);
    const std::string warning = std::to_string(E_LOG_WARNING);
#if VD_LOG_ENABLED
    EXPECT_TRUE(capture.Saw(info + " BUTTCMD <BUTT> Processing command: 'wait.time 500'"));
    EXPECT_TRUE(capture.Saw(info + " BUTTCMD [AUTOTEST] Waiting for 500 ms (until timecode: 2500)."));
    EXPECT_TRUE(capture.Saw(warning + " DEFAULT m_WaitTime: 500:2500"));
    EXPECT_TRUE(capture.Saw(warning + " BUTTCMD Illegal console command: no_such_command"));
#endif
}

TEST_F(Console, TheStartupScriptRunsAtOnceWithoutWaits)
{
    i32 value = 0;
    m_Console->RegisterRangedVariable(&value, "value", "", nullptr, 1, 0, 1000);
    m_Console->SetStartupButtfile(WriteScript("startup.butt", "wait.frames 10\nvalue 9\n"));
    m_Console->RunStartupButtfile();
    EXPECT_EQ(value, 9);
    EXPECT_EQ(m_Console->GetPendingCount(), 0u);
}

TEST_F(Console, TwoScriptsRunInOrderAndReadingEmptiesTheInputLine)
{
    i32 value = 0;
    m_Console->RegisterRangedVariable(&value, "value", "", nullptr, 1, 0, 1000);
    m_Console->SetEnabled(true);
    m_Console->SetInputLine("typed");
    ASSERT_TRUE(m_Console->ReadButtfile(WriteScript("one.butt", "value 1\n")));
    ASSERT_TRUE(m_Console->ReadButtfile(WriteScript("two.butt", "value 2\n")));
    EXPECT_TRUE(m_Console->GetInputLine().empty());
    // A line is taken in one frame and its command runs in the next.
    Frames(2);
    EXPECT_EQ(value, 1);
    Frames(2);
    EXPECT_EQ(value, 2);
}

// ---- Overlay --------------------------------------------------------------------------------------

TEST_F(Console, ToggleKeysEditingAndHistory)
{
    m_Router->OnChar('`');
    Frames(1);
    EXPECT_FALSE(m_Console->IsEnabled()) << "the character does not open a closed console";
    m_Router->OnKeyDown(0xC0);
    Frames(1);
    EXPECT_TRUE(m_Console->IsEnabled());

    m_Router->OnKeyDown(0x26);
    Frames(1);
    EXPECT_EQ(m_Console->GetInputLine(), "send_event ") << "the seeded history entry";

    m_Console->SetInputLine("abc");
    const struct
    {
        i32 m_Key;
        const char* m_Line;
        i32 m_Cursor;
    } steps[] = {{0x8025, "abc", 2}, {0x8008, "ac", 1}, {'X', "aXc", 2}, {0x802E, "aX", 2}, {0x8024, "aX", 0},
                 {0x802E, "X", 0},   {0x8020, " X", 1}};
    for (const auto& step : steps)
    {
        m_Console->OnKey(step.m_Key);
        Frames(1);
        EXPECT_EQ(m_Console->GetInputLine(), step.m_Line);
        EXPECT_EQ(m_Console->GetCursor(), step.m_Cursor);
    }
    m_Console->SetInputLine(std::string(2000, 'a').c_str());
    m_Console->OnKey(0x8024);
    Frames(1);
    EXPECT_EQ(m_Console->GetCursor(), 2000 - 1023);

    m_Console->OnKey('`');
    Frames(1);
    EXPECT_FALSE(m_Console->IsEnabled()) << "the character closes an open console";
}

TEST_F(Console, EveryToggleCodeClosesAnOpenConsoleButOnlyTheKeysOpenIt)
{
    struct SCase
    {
        i32 m_Code;
        bool m_Opens;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {96, false, "grave accent character"},
        {167, false, "section sign character"},
        {0x80C0, true, "virtual key 0xC0"},
        {0x80DC, true, "virtual key 0xDC"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Console->OnKey(c.m_Code);
        Frames(1);
        EXPECT_EQ(m_Console->IsEnabled(), c.m_Opens);
        m_Console->SetEnabled(true);
        m_Console->OnKey(c.m_Code);
        Frames(1);
        EXPECT_FALSE(m_Console->IsEnabled());
    }
}

TEST_F(Console, TwoKeysInOneFrameHandleOnlyTheSecond)
{
    m_Console->SetEnabled(true);
    m_Router->OnChar('a');
    m_Router->OnChar('b');
    Frames(1);
    EXPECT_EQ(m_Console->GetInputLine(), "b");
}

TEST_F(Console, TheOverlayTextFillsThePanel)
{
    m_Console->SetEnabled(true);
    EXPECT_EQ(m_Console->GetOpenness(), 0.0f);
    Frames(5);
    EXPECT_GT(m_Console->GetOpenness(), 0.0f);
    m_Console->SetInputLine("ab");
    m_Console->OnKey(0x8025);
    Frames(1);
    const std::string text = m_Console->BuildOverlayText();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "# a|b");
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ(lines, 36u) << "35 output lines above the input line";
    EXPECT_EQ(text.substr(0, 2), ">\n") << "empty rows show a bare marker";
}

TEST_F(Console, PagingScrollsByAScreen)
{
    m_Console->SetEnabled(true);
    for (i32 i = 0; i < 100; ++i)
        m_Console->Print("line " + std::to_string(i));
    m_Console->OnKey(0x8021);
    Frames(1);
    EXPECT_EQ(m_Console->GetScrollOffset(), 37);
    m_Console->OnKey(0x8021);
    Frames(1);
    EXPECT_EQ(m_Console->GetScrollOffset(), 74);
    m_Console->OnKey(0x8021);
    Frames(1);
    EXPECT_EQ(m_Console->GetScrollOffset(), 74) << "not past the oldest line";
    m_Console->OnKey(0x8022);
    Frames(1);
    EXPECT_EQ(m_Console->GetScrollOffset(), 37);
    m_Console->Print("new");
    EXPECT_EQ(m_Console->GetScrollOffset(), 0);
}

TEST_F(Console, CommandNamesComplete)
{
    m_Console->SetEnabled(true);
    m_Console->SetInputLine("HE");
    m_Console->OnKey(0x8009);
    Frames(1);
    EXPECT_EQ(m_Console->GetInputLine(), "help ");
    m_Console->SetInputLine("");
    const size_t before = Output().size();
    m_Console->OnKey(0x8009);
    Frames(1);
    EXPECT_EQ(Output().size(), before + 1 + m_Console->GetCommands().size());
}

// ---- Remote command lines -------------------------------------------------------------------------

TEST_F(Console, ConsolerunRunsALineWhileTheOverlayStaysClosed)
{
    SConsoleCreateContext create;
    create.m_Allocator = AllocatorGetDefault();
    create.m_MaxNumVariables = 64;
    create.m_MaxStringLength = 256;
    create.m_Port = 0;
    create.m_InternalBufferSize = 4096;
    SConsoleContext* context = nullptr;
    ASSERT_EQ(ConsoleCreate(create, &context), E_CONSOLE_RESULT_OK);
    g_ConsoleContext = context;
    {
        SConsoleHooks hooks;
        CConsole console(hooks);
        i32 value = 2;
        console.RegisterVariable(&value, "remote.value", "", 1, false);
        EXPECT_TRUE(console.IsVariablePublished("remote|value"));
        char output[64] = {};
        EXPECT_EQ(ConsoleEvaluate(context, "consolerun toggle%20remote.value", sizeof(output), output),
                  E_CONSOLE_RESULT_OK);
        EXPECT_EQ(value, 1);
        EXPECT_FALSE(console.IsEnabled());
        console.UnregisterVariable(std::string("remote.value"));
        EXPECT_FALSE(console.IsVariablePublished("remote.value"));
    }
    SConsoleItemInfo info;
    EXPECT_NE(ConsoleGetItemInfoByName(context, "consolerun", &info), E_CONSOLE_RESULT_OK)
        << "the function goes with its console";
    g_ConsoleContext = nullptr;
    ConsoleDestroy(context);
    Base::SetConsole(m_Console.get());
    CConsole::Instance = m_Console.get();
}

TEST(ConsoleEvents, AnEventWaitEndsWhenTheEventSystemSendsTheEvent)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        CConsole console;
        i32 value = 0;
        console.RegisterRangedVariable(&value, "value", "", nullptr, 1, 0, 10);
        console.QueueCommand("wait.event LevelReady");
        console.QueueCommand("value 5");
        for (i32 i = 0; i < 5; ++i)
            console.Update(0.0f);
        EXPECT_EQ(value, 0);
        NEvent::SendEventsByName("OtherEvent");
        console.Update(0.0f);
        EXPECT_EQ(value, 0) << "another event does not end the wait";
        NEvent::SendEventsByName("LevelReady");
        console.Update(0.0f);
        console.Update(0.0f);
        EXPECT_EQ(value, 5);
        // A wait left running when the console goes unsubscribes cleanly.
        console.QueueCommand("wait.event Never");
        console.Update(0.0f);
    }
    CEventSystem::Instance = nullptr;
}
