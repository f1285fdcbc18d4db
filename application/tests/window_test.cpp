// The headless window: the message queue, the window procedure's routing order and the close path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/window.h"

namespace
{
std::vector<std::string> g_Calls;

void Record(const char* who, i64 a, i64 b = 0)
{
    g_Calls.push_back(std::string(who) + ":" + std::to_string(a) + (b ? "," + std::to_string(b) : ""));
}

class CWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        WindowCreate("test", 640, 480);
    }
    void TearDown() override
    {
        WindowSetInputRouting(nullptr);
        WindowDestroy();
    }
    static SWindowInputRouting FullRouting()
    {
        SWindowInputRouting r;
        r.m_RouterKeyDown = [](u32 k) { Record("router.keydown", k); };
        r.m_RouterChar = [](u32 c) { Record("router.char", c); };
        r.m_UiKeyDown = [](u32 k) { Record("ui.keydown", k); };
        r.m_UiKeyUp = [](u32 k) { Record("ui.keyup", k); };
        r.m_UiChar = [](u32 c) { Record("ui.char", c); };
        r.m_UiMouseMove = [](i32 x, i32 y) { Record("ui.mouse", x, y); };
        r.m_ChatKeyDown = [](u32 k) { Record("chat.keydown", k); };
        r.m_ChatChar = [](u32 c) { Record("chat.char", c); };
        r.m_ChatInputLanguageChange = [](u32 l) { Record("chat.language", l); };
        return r;
    }
};

TEST_F(CWindowTest, HeadlessWindowIsFocusedAndKeepsTheFocus)
{
    SMainWindow* window = WindowGet();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1, window->m_Headless);
    EXPECT_EQ(1, window->m_Focused);
    MainWindowProc(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(1, window->m_Focused);
    MainWindowProc(WM_SIZE, 0, (i64(600) << 16) | 800);
    EXPECT_EQ(800, window->m_Width);
    EXPECT_EQ(600, window->m_Height);
}

TEST_F(CWindowTest, InputIsRoutedInOrder)
{
    struct SCase
    {
        u32 m_Message;
        u64 m_WParam;
        i64 m_LParam;
        std::vector<std::string> m_Expected;
        const char* m_Why;
    };
    const SCase cases[] = {
        {WM_KEYDOWN, 65, 0, {"router.keydown:65", "ui.keydown:65", "chat.keydown:65"}, "router, UI, chat"},
        {WM_CHAR, 97, 0, {"router.char:97", "ui.char:97", "chat.char:97"}, "characters likewise"},
        {WM_KEYUP, 65, 0, {"ui.keyup:65"}, "key-up only to the UI"},
        {WM_MOUSEMOVE, 0, WindowMakePointParam(320, 200), {"ui.mouse:320,200"}, "mouse position to the UI"},
        {WM_MOUSEMOVE, 0, WindowMakePointParam(-5, -7), {"ui.mouse:-5,-7"}, "client coordinates are signed"},
        {WM_INPUTLANGCHANGE, 0, 0x12340409, {"chat.language:1033"}, "low 16 bits of the language"},
        {WM_SYSKEYDOWN, 18, 0, {}, "system keys reach nobody"},
        {WM_SYSCHAR, 97, 0, {}, "system characters reach nobody"},
    };
    const SWindowInputRouting routing = FullRouting();
    WindowSetInputRouting(&routing);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        g_Calls.clear();
        MainWindowProc(c.m_Message, c.m_WParam, c.m_LParam);
        EXPECT_EQ(c.m_Expected, g_Calls);
    }
}

TEST_F(CWindowTest, MissingConsumersAreSkipped)
{
    SWindowInputRouting routing;
    routing.m_ChatKeyDown = [](u32 k) { Record("chat.keydown", k); };
    WindowSetInputRouting(&routing);
    MainWindowProc(WM_KEYDOWN, 13, 0);
    MainWindowProc(WM_CHAR, 13, 0);
    MainWindowProc(WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"chat.keydown:13"}, g_Calls);
}

TEST_F(CWindowTest, QueueKeepsOrderAndRefusesWhenFull)
{
    for (u32 i = 0; i < WINDOW_MESSAGE_QUEUE_SIZE; ++i)
        ASSERT_TRUE(WindowPostMessage(WM_KEYDOWN, i, 0));
    EXPECT_FALSE(WindowPostMessage(WM_KEYDOWN, 999, 0));
    SWindowMessage message;
    for (u32 i = 0; i < WINDOW_MESSAGE_QUEUE_SIZE; ++i)
    {
        ASSERT_TRUE(WindowPeekMessage(&message));
        EXPECT_EQ(i, message.m_WParam);
    }
    EXPECT_FALSE(WindowPeekMessage(&message));
}

TEST_F(CWindowTest, CloseDestroysTheWindowAndPostsQuit)
{
    ASSERT_TRUE(WindowPostMessage(WM_CLOSE, 0, 0));
    SWindowMessage message;
    ASSERT_TRUE(WindowPeekMessage(&message));
    MainWindowProc(message.m_Message, message.m_WParam, message.m_LParam);
    EXPECT_EQ(nullptr, WindowGet());
    ASSERT_TRUE(WindowPeekMessage(&message));
    EXPECT_EQ(u32(WM_QUIT), message.m_Message);
    EXPECT_EQ(0u, message.m_WParam);
}

TEST_F(CWindowTest, ASignalBecomesOneCloseMessage)
{
    WindowInstallSignalHandlers();
    WindowRequestCloseFromSignal();
    WindowRequestCloseFromSignal();
    SWindowMessage message;
    ASSERT_TRUE(WindowPeekMessage(&message));
    EXPECT_EQ(u32(WM_CLOSE), message.m_Message);
    WindowRequestCloseFromSignal();
    EXPECT_FALSE(WindowPeekMessage(&message)) << "repeated signals ask only once";
    WindowRemoveSignalHandlers();
}
} // namespace
