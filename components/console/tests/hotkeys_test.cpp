// Keyboard routing and hot keys: which keys reach which listener, the binding commands, the reserved
// legend key, feedback texts and legend scrolling; the developer tools driven by a script frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "components/console/console.h"
#include "components/console/developertools.h"
#include "components/console/hotkeys.h"
#include "components/gamesystem/gamesystemmanager.h"

namespace
{
std::vector<std::string> s_Events;
void SendEvents(const char* names)
{
    s_Events.push_back(names);
}
std::vector<std::string> s_Drawn;
void DrawText(f32, f32, const f32*, const char* text)
{
    s_Drawn.push_back(text);
}

/// Records every code offered to it and takes none.
class CRecorder final : public Base::IKeyboardRouter::IListener
{
public:
    bool OnKey(i32 key) override
    {
        m_Keys.push_back(key);
        return false;
    }
    std::vector<i32> m_Keys;
};

/// Router, console and hot keys set up in the program's order.
class HotKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        s_Drawn.clear();
        m_Router = std::make_unique<CKeyboardRouter>();
        m_Console = std::make_unique<CConsole>();
        m_Console->PostInit();
        SHotKeyHooks hooks;
        hooks.m_SendEventsByName = SendEvents;
        hooks.m_DrawText = DrawText;
        m_Keys = std::make_unique<CHotKeys>(hooks);
        m_Keys->PostInit();
        m_Router->AddListener(&m_Recorder);
    }
    void TearDown() override
    {
        m_Router->RemoveListener(&m_Recorder);
        m_Keys->Shutdown();
        m_Keys.reset();
        m_Console->Shutdown();
        m_Console.reset();
        m_Router.reset();
    }
    std::string Command(const std::string& line)
    {
        return m_Console->ExecuteRemote(line);
    }
    void Press(i32 code)
    {
        m_Router->Dispatch(code);
        m_Keys->Update();
    }
    std::unique_ptr<CKeyboardRouter> m_Router;
    std::unique_ptr<CConsole> m_Console;
    std::unique_ptr<CHotKeys> m_Keys;
    CRecorder m_Recorder;
};
} // namespace

TEST_F(HotKeys, TheRouterPassesOnlyRoutedKeys)
{
    struct SCase
    {
        bool m_KeyDown;
        u32 m_Value;
        i32 m_Code;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, 'A', 0, "a letter key-down gives nothing"},
        {false, 'a', 'a', "its character is dispatched as typed"},
        {true, 0x60, 0x8060, "numeric-pad digit key-down"},
        {false, '0', '0', "and its character"},
        {false, ' ', 0, "characters below 33 are dropped"},
        {true, 0x20, 0x8020, "space as a special key"},
        {true, 0x6B, 0, "numeric-pad operator key-downs are dropped"},
        {false, '+', '+', "their characters are not"},
        {true, 0xC0, 0, "the console key is taken by the console before later listeners"},
        {true, 0x79, 0x8079, "F10 key-down (the window procedure never sends it)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Recorder.m_Keys.clear();
        if (c.m_KeyDown)
            m_Router->OnKeyDown(c.m_Value);
        else
            m_Router->OnChar(c.m_Value);
        if (c.m_Code == 0)
            EXPECT_TRUE(m_Recorder.m_Keys.empty());
        else
            EXPECT_EQ(m_Recorder.m_Keys, std::vector<i32>{c.m_Code});
        m_Console->Update(0.0f);
        if (m_Console->IsEnabled())
            m_Console->SetEnabled(false);
    }
    EXPECT_FALSE(m_Router->Dispatch(0));
}

TEST_F(HotKeys, KeysReachTheConsoleFirstThenTheHotKeys)
{
    EXPECT_EQ(Command("bind a test_event"), "Ok");
    m_Router->OnKeyDown(0xC0);
    EXPECT_TRUE(m_Recorder.m_Keys.empty()) << "the console takes its key";
    m_Console->Update(0.0f);
    ASSERT_TRUE(m_Console->IsEnabled());
    m_Router->OnChar('a');
    m_Keys->Update();
    EXPECT_TRUE(s_Events.empty()) << "an open console takes every key";
    m_Console->SetEnabled(false);
    m_Router->OnChar('a');
    m_Keys->Update();
    EXPECT_EQ(s_Events, std::vector<std::string>{"test_event"}) << "a lower-case a fires the A binding";
    EXPECT_EQ(m_Keys->GetFeedbackText(), "Posted event test_event");
    EXPECT_FLOAT_EQ(m_Keys->GetFeedbackTime(), 1.99f) << "two seconds, less the frame it was first shown in";
    m_Router->OnChar('b');
    EXPECT_EQ(m_Recorder.m_Keys, std::vector<i32>{'b'}) << "unbound keys pass on";
}

TEST_F(HotKeys, BindingCommandsAnswer)
{
    struct SCase
    {
        const char* m_Line;
        const char* m_Answer;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"bind x", "The key 'x' is unbound", "an unbound letter, as typed"},
        {"bind F11", "toggle_hotkey_legend", "the reserved binding"},
        {"bind f11 help", "The key 'f11' is reserved and can not be rebound", "F11 cannot be rebound"},
        {"unbind F11", "The key 'F11' is reserved and can not be unbound", "nor unbound"},
        {"bind KP7 help list", "Ok", "a command with arguments"},
        {"bind kp7", "help list", "names are case-insensitive; the command text comes back"},
        {"bind BOGUS help", "Unknown key 'BOGUS'", "a long name that is not a key"},
        {"unbind q", "The key 'q' was unbound", "an unbound key unbinds"},
        {"bind_scalar KP4 NOPE v", "Unknown key 'NOPE'", "unknown increase key"},
        {"bind_scalar KP4 F11 v", "The key is reserved and can not be rebound", "reserved increase key"},
        {"bind_menu F1 Dev|Graphics", "Ok", "a menu binding"},
        {"unbind", "The unbind command unbinds a previously bound hot key.\nUsage: unbind key", "no key"},
        {"bind",
         "The bind command binds a key to an event or a console command.\nUsage: bind key event/command [arg1 .. "
         "argN]",
         "no arguments"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Command(c.m_Line), c.m_Answer);
    }
    EXPECT_EQ(m_Keys->FindBinding(0x8064), nullptr) << "a failed scalar binding leaves no decrease key";
    Press(HOTKEY_F11);
    EXPECT_TRUE(m_Keys->IsLegendVisible()) << "F11 still toggles the legend";
}

TEST_F(HotKeys, KeyNames)
{
    struct SCase
    {
        const char* m_Name;
        i32 m_Code;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"+", 0x806B, "plus is the numeric-pad key"}, {"-", 0x806D, "minus too"},
        {"home", 0x8024, "case-insensitive"},         {"*", '*', "one printable character"},
        {"q", 'Q', "letters upper case"},             {"QQ", 0, "two letters are no key"},
        {"", 0, "empty"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(CHotKeys::GetKeyFromName(c.m_Name), c.m_Code);
    }
    std::string name = "kept";
    EXPECT_FALSE(CHotKeys::GetKeyName(0x8099, name));
    EXPECT_EQ(name, "kept");
    EXPECT_TRUE(CHotKeys::GetKeyName('z', name));
    EXPECT_EQ(name, "Z");
}

TEST_F(HotKeys, ScalarBindingsStepAVariable)
{
    f32 value = 1.0f;
    m_Console->RegisterVariable(&value, "gfx.value", "", 0.5f, false);
    EXPECT_EQ(Command("bind_scalar KP4 KP6 gfx.value"), "Ok");
    Press(0x8066);
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(m_Keys->GetFeedbackText(), "gfx.value = 1.5");
    Press(0x8064);
    Press(0x8064);
    EXPECT_EQ(value, 0.5f);
    std::string legend;
    m_Keys->FindBinding(0x8064)->GetLegendText(legend);
    EXPECT_EQ(legend, "Decrease gfx.value");

    EXPECT_EQ(Command("bind_scalar KP1 KP2 missing"), "Ok");
    Press(0x8061);
    EXPECT_EQ(m_Keys->GetFeedbackText(), "Unknown command: missing");
}

TEST_F(HotKeys, RebindingReplacesAndTheFeedbackFades)
{
    EXPECT_EQ(Command("bind G first"), "Ok");
    EXPECT_EQ(Command("bind G second"), "Ok");
    EXPECT_EQ(m_Keys->GetBindings().size(), 2u) << "F11 and G";
    Press('G');
    EXPECT_EQ(s_Events, std::vector<std::string>{"second"});
    for (i32 i = 0; i < 250; ++i)
        m_Keys->Update();
    EXPECT_EQ(m_Keys->GetFeedbackTime(), 0.0f) << "gone after two seconds of 0.01 steps";
}

TEST_F(HotKeys, TheLegendShowsAtMost26RowsAndScrolls)
{
    for (char c = 'A'; c <= 'Z'; ++c)
        Command(std::string("bind ") + c + " event_" + c);
    Command("bind 1 event_1");
    Command("bind 2 event_2");
    ASSERT_EQ(m_Keys->GetBindings().size(), 29u);
    Press(HOTKEY_F11);
    ASSERT_TRUE(m_Keys->IsLegendVisible());
    s_Drawn.clear();
    m_Keys->Update();
    EXPECT_EQ(s_Drawn.front(), "Keyboard Shortcuts");
    EXPECT_EQ(s_Drawn.back(), "Last key pressed: F11");
    EXPECT_EQ(s_Drawn.size(), 2u + 2u * 26u);
    for (i32 i = 0; i < 5; ++i)
        Press(0x8028);
    EXPECT_EQ(m_Keys->GetLegendFirstRow(), 3u) << "down stops with the last binding on the last row";
    for (i32 i = 0; i < 5; ++i)
        Press(0x8026);
    EXPECT_EQ(m_Keys->GetLegendFirstRow(), 0u);
    Press('Q');
    EXPECT_EQ(s_Events.back(), "event_Q") << "bindings still run while the legend is up";
    m_Console->SetEnabled(true);
    m_Keys->Update();
    EXPECT_FALSE(m_Keys->IsLegendVisible()) << "an open console hides the legend";
}

// ---- The developer tools in a frame loop ----------------------------------------------------------

namespace
{
u32 s_LoopNowMs = 0;
u32 LoopNow()
{
    return s_LoopNowMs;
}
} // namespace

TEST(DeveloperToolsLoop, AScriptDrivesTheFramesWithCommandsAndWaits)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vd_devtools_loop";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "startup.butt") << "bind KP6 step\n";
    std::ofstream(dir / "autorun.butt") << "# drives a headless run\n"
                                           "counter 1\n"
                                           "wait.frames 3\n"
                                           "counter 2\n"
                                           "wait.time 100\n"
                                           "counter 3\n"
                                           "exit\n"
                                           "counter 99\n";
    s_LoopNowMs = 0;
    SDeveloperToolsParams params;
    params.m_ConsoleHooks.m_GetTimeMs = LoopNow;
    params.m_HotKeyHooks.m_SendEventsByName = SendEvents;
    // Scripts are read from the working folder.
    const std::filesystem::path previous_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    params.m_StartupButtfile = "startup";
    params.m_AutorunButtfile = "autorun.butt";
    i32 counter = 0;
    std::vector<i32> history;
    {
        CDeveloperTools tools(params);
        tools.GetConsole().RegisterVariable(&counter, "counter", "", 1, false);
        tools.Start();
        EXPECT_NE(tools.GetHotKeys().FindBinding(0x8066), nullptr) << "the start-up script ran at once";
        for (i32 frame = 0; frame < 20; ++frame)
        {
            tools.Update(1.0f / 30.0f);
            history.push_back(counter);
            s_LoopNowMs += 33;
        }
        // Keys from the window procedure reach the hot keys through the router.
        s_Events.clear();
        KeyboardRouterWindowKeyDown(0x66);
        tools.Update(1.0f / 30.0f);
        EXPECT_EQ(s_Events, std::vector<std::string>{"step"});
    }
    std::filesystem::current_path(previous_dir);
    std::filesystem::remove_all(dir);
    // Frame by frame: a line is taken, its command runs in the next frame; waits hold the script.
    const std::vector<i32> expected = {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    EXPECT_EQ(history, expected);
}

TEST(DeveloperToolsLoop, TheGameSystemManagerCreatesTheToolsInItsOrder)
{
#if VD_BUILD_FINAL
    GTEST_SKIP() << "the final build has no developer tools among its systems";
#endif
    GameConsoleInstallSystemCreators();
    {
        CGameSystemManager manager;
        manager.RegisterCoreGameSystems();
        manager.CreateCoreGameSystems();
        ASSERT_NE(Base::IKeyboardRouter::Instance, nullptr);
        ASSERT_NE(CConsole::Instance, nullptr);
        ASSERT_NE(CHotKeys::Instance, nullptr);
        ASSERT_NE(CDebugMenu::Instance, nullptr);
        EXPECT_EQ(Base::GetConsole(), CConsole::Instance);
        // The manager's post-initialisation also prepares the workers; the tools need only theirs.
        for (const SGameSystemEntry& entry : manager.GetSystems())
            if (entry.m_System)
                entry.m_System->Init(nullptr);
        for (Base::IAppSystem* system : std::initializer_list<Base::IAppSystem*>{
                 static_cast<CKeyboardRouter*>(Base::IKeyboardRouter::Instance), CConsole::Instance,
                 CHotKeys::Instance, CDebugMenu::Instance})
            system->PostInit();
        i32 value = 0;
        CConsole::Instance->RegisterVariable(&value, "value", "", 1, false);
        CConsole::Instance->QueueCommand("value 4");
        DeveloperToolsUpdate(0.0f);
        DeveloperToolsUpdate(0.0f);
        EXPECT_EQ(value, 4);
        CConsole::Instance->UnregisterVariable(std::string("value"));
    }
    GameSystemClearCreatorFactories();
    EXPECT_EQ(CConsole::Instance, nullptr);
    EXPECT_EQ(Base::IKeyboardRouter::Instance, nullptr);
}
