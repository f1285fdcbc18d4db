// Tests of the program's assert handler: options, ignore and report lists, debugger and dialog rules,
// quitting, and the call-stack print.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "components/system/assertcallback.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"

namespace
{
bool s_Debugger = false;
i32 s_Answer = E_ASSERT_DIALOG_CONTINUE;
u32 s_Dialogs = 0;
std::vector<i32> s_Exits;

bool FakeDebugger()
{
    return s_Debugger;
}
i32 FakeDialog(const char*, const char*, const char*, u32, const char*)
{
    ++s_Dialogs;
    return s_Answer;
}
void FakeExit(i32 code)
{
    s_Exits.push_back(code);
}

class CAssertCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = AssertGetHandler();
        AssertCallbackResetForTests();
        SAssertCallbackHooks hooks;
        hooks.m_DebuggerIsAttached = FakeDebugger;
        hooks.m_Dialog = FakeDialog;
        hooks.m_Exit = FakeExit;
        AssertCallbackSetHooks(hooks);
        s_Debugger = false;
        s_Answer = E_ASSERT_DIALOG_CONTINUE;
        s_Dialogs = 0;
        s_Exits.clear();
    }
    void TearDown() override
    {
        AssertSetHandler(m_Previous);
        AssertCallbackResetForTests();
        AssertCallbackSetHooks(SAssertCallbackHooks());
    }
    static void Setup(std::vector<const char*> options)
    {
        options.insert(options.begin(), "VordaleKwy");
        SetupAssertCallback(i32(options.size()), options.data());
    }
    AssertHandler m_Previous = nullptr;
};

TEST_F(CAssertCallbackTest, OptionsSetTheStateAndInstallTheHandler)
{
    struct SCase
    {
        const char* m_Option;
        bool m_IgnoreDebugger, m_BreakDisabled, m_DialogEnabled, m_QuitOnAssert, m_IgnoreAll;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"--unknown", false, false, true, false, false, "defaults; unknown arguments passed over"},
        {"--disable-assert-dialog", false, false, false, false, false, "no dialog"},
        {"--ignore-all-asserts", false, false, true, false, true, "every assertion ignored"},
        {"--disable-assert-break", false, true, true, false, false, "never break"},
        {"--quit-on-assert", false, false, true, true, false, "quit"},
        {"--assert-ignore-debugger", true, false, true, false, false, "dialog and report under a debugger"},
        {"--Quit-On-Assert", false, false, true, false, false, "case-sensitive"},
        {"--quit-on-assert=1", false, false, true, false, false, "whole arguments only"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        AssertCallbackResetForTests();
        Setup({c.m_Option});
        const SAssertCallbackState* state = AssertCallbackGetState();
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(c.m_IgnoreDebugger, state->m_IgnoreDebugger);
        EXPECT_EQ(c.m_BreakDisabled, state->m_BreakDisabled);
        EXPECT_EQ(c.m_DialogEnabled, state->m_DialogEnabled);
        EXPECT_EQ(c.m_QuitOnAssert, state->m_QuitOnAssert);
        EXPECT_EQ(c.m_IgnoreAll, state->m_Ignored.m_All);
        EXPECT_EQ(&AssertCallback, AssertGetHandler());
    }
}

TEST_F(CAssertCallbackTest, SecondSetupIsRefused)
{
    Setup({"--quit-on-assert"});
    CLogCapture log;
    Setup({"--disable-assert-dialog"});
    EXPECT_EQ(LOGGED(1u), log.Count("DEFAULT: Tried to setup AssertCallback twice!"));
    EXPECT_TRUE(AssertCallbackGetState()->m_QuitOnAssert);
    EXPECT_TRUE(AssertCallbackGetState()->m_DialogEnabled);
}

TEST_F(CAssertCallbackTest, WithoutSetupTheAssertionIsLoggedAndBreaks)
{
    CLogCapture log;
    EXPECT_TRUE(AssertCallback("a.cpp", 3, "x > 0", nullptr));
    EXPECT_EQ(1u, log.Count("ULV_MAIN: x > 0")) << "the handler writes its lines in every build";
}

TEST_F(CAssertCallbackTest, AssertIdHashesThePathWithTheLineAsSeed)
{
    const char* path = "game/gamestates/gamestate.cpp";
    EXPECT_EQ(HashData(path, std::strlen(path), 42), AssertIdMake(path, 42));
    EXPECT_EQ(AssertIdMake(path, 42), AssertIdMake(path, 42));
    EXPECT_NE(AssertIdMake(path, 42), AssertIdMake(path, 43));
    EXPECT_NE(AssertIdMake("./game/gamestates/gamestate.cpp", 42), AssertIdMake(path, 42))
        << "two path texts of the same file are two ids";
}

TEST_F(CAssertCallbackTest, DebuggerAndDialogDecideTheBreak)
{
    struct SCase
    {
        std::vector<const char*> m_Options;
        bool m_Debugger;
        i32 m_Answer;
        bool m_Break;
        u32 m_Dialogs;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, true, E_ASSERT_DIALOG_CONTINUE, true, 0, "debugger attached: break, no dialog"},
        {{"--disable-assert-break"}, true, E_ASSERT_DIALOG_CONTINUE, false, 0, "debugger, break disabled"},
        {{"--assert-ignore-debugger"}, true, E_ASSERT_DIALOG_CONTINUE, false, 1, "dialog under the debugger"},
        {{"--disable-assert-dialog"}, false, E_ASSERT_DIALOG_CONTINUE, true, 0, "no dialog: break"},
        {{"--disable-assert-dialog", "--disable-assert-break"}, false, 0, false, 0, "no dialog, no break"},
        {{}, false, E_ASSERT_DIALOG_CONTINUE, false, 1, "continue"},
        {{}, false, 7, true, 1, "another answer keeps the break"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        AssertCallbackResetForTests();
        Setup(c.m_Options);
        s_Debugger = c.m_Debugger;
        s_Answer = c.m_Answer;
        s_Dialogs = 0;
        CLogCapture log;
        EXPECT_EQ(c.m_Break, AssertCallback("a.cpp", 10, "p != nullptr", "no %s"));
        EXPECT_EQ(c.m_Dialogs, s_Dialogs);
        EXPECT_EQ(1u, log.Count("ULV_MAIN: p != nullptr - no %s"));
        // The call stack is printed only past the debugger rule.
        const bool printed = !c.m_Debugger || AssertCallbackGetState()->m_IgnoreDebugger;
        EXPECT_EQ(printed ? 1u : 0u, log.Count("ULV_MAIN: \t0) "));
    }
}

TEST_F(CAssertCallbackTest, IgnoreAnswerSilencesThatAssertionOnly)
{
    Setup({});
    s_Answer = E_ASSERT_DIALOG_IGNORE;
    EXPECT_FALSE(AssertCallback("a.cpp", 10, "first", nullptr));
    EXPECT_EQ(1u, s_Dialogs);
    CLogCapture log;
    EXPECT_FALSE(AssertCallback("a.cpp", 10, "first", nullptr));
    EXPECT_EQ(1u, s_Dialogs) << "no dialog the second time";
    EXPECT_EQ(1u, log.Count("ULV_MAIN: first")) << "still logged";
    EXPECT_EQ(0u, log.Count("\t0) "));
    s_Answer = E_ASSERT_DIALOG_CONTINUE;
    AssertCallback("a.cpp", 11, "other line", nullptr);
    EXPECT_EQ(2u, s_Dialogs);
}

TEST_F(CAssertCallbackTest, FullIgnoreListWarnsAndKeepsShowing)
{
    Setup({});
    s_Answer = E_ASSERT_DIALOG_IGNORE;
    for (u32 line = 1; line <= ASSERT_ID_LIST_CAPACITY; ++line)
        AssertCallback("b.cpp", line, "e", nullptr);
    EXPECT_EQ(ASSERT_ID_LIST_CAPACITY, AssertCallbackGetState()->m_Ignored.m_Count);
    CLogCapture log;
    AssertCallback("b.cpp", 65, "e", nullptr);
    EXPECT_EQ(LOGGED(1u), log.Count("DEFAULT: The ignore-assert list is full, you can't ignore more asserts!"));
    AssertCallback("b.cpp", 65, "e", nullptr);
    EXPECT_EQ(ASSERT_ID_LIST_CAPACITY + 2, s_Dialogs) << "the 65th stays shown";
}

TEST_F(CAssertCallbackTest, IdListStaysSortedWithoutDuplicates)
{
    SAssertIdList list;
    AssertIdListClear(&list);
    for (u32 id : {30u, 10u, 20u, 10u})
        AssertIdListAdd(&list, id);
    ASSERT_EQ(3u, list.m_Count);
    EXPECT_EQ(10u, list.m_Ids[0]);
    EXPECT_EQ(30u, list.m_Ids[2]);
    EXPECT_TRUE(AssertIdListContains(&list, 20));
    EXPECT_FALSE(AssertIdListContains(&list, 25));
    list.m_All = true;
    EXPECT_TRUE(AssertIdListContains(&list, 25));
}

TEST_F(CAssertCallbackTest, QuitEndsTheProcessAfterTheCallStack)
{
    struct SCase
    {
        std::vector<const char*> m_Options;
        i32 m_Answer;
        size_t m_Exits;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"--quit-on-assert"}, E_ASSERT_DIALOG_CONTINUE, 1, "option"},
        {{}, E_ASSERT_DIALOG_QUIT, 1, "dialog answer 2"},
        {{"--quit-on-assert", "--ignore-all-asserts"}, E_ASSERT_DIALOG_CONTINUE, 0, "ignored assertions never quit"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        AssertCallbackResetForTests();
        Setup(c.m_Options);
        s_Answer = c.m_Answer;
        s_Exits.clear();
        AssertCallback("q.cpp", 1, "quit", nullptr);
        ASSERT_EQ(c.m_Exits, s_Exits.size());
        if (c.m_Exits)
        {
            EXPECT_EQ(1, s_Exits[0]);
        }
    }
}
} // namespace
