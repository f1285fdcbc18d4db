// The assert handler of the program and its command-line options.
#include "components/system/assertcallback.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/diagnostics/callstack.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/crashreport/crashreport.h"

namespace
{
constexpr u32 ASSERT_CALLSTACK_DEPTH = 32;

SAssertCallbackState* s_State = nullptr;
SAssertCallbackState s_StateStorage;
SAssertCallbackHooks s_Hooks;

// Without the assert dialog program the assertion is reported on the terminal; the answer is the one
// a dialog that cannot start gives: continue.
i32 TerminalReport(const char* expression, const char* message, const char* file, u32 line, const char* url)
{
    std::fprintf(stderr, "Assertion failed: %s\n  %s\n  at %s(%u)\n%s%s%s", expression ? expression : "",
                 message ? message : "", file ? file : "", line, url ? "  report: " : "", url ? url : "",
                 url ? "\n" : "");
    std::fflush(stderr);
    return E_ASSERT_DIALOG_CONTINUE;
}
} // namespace

void AssertIdListClear(SAssertIdList* list)
{
    list->m_Count = 0;
    list->m_All = false;
}

bool AssertIdListContains(const SAssertIdList* list, u32 id)
{
    return list->m_All || std::binary_search(list->m_Ids, list->m_Ids + list->m_Count, id);
}

void AssertIdListAdd(SAssertIdList* list, u32 id)
{
    if (std::binary_search(list->m_Ids, list->m_Ids + list->m_Count, id))
        return;
    if (list->m_Count >= ASSERT_ID_LIST_CAPACITY)
    {
        VD_LOG_WARNING("DEFAULT", "The ignore-assert list is full, you can't ignore more asserts!");
        return;
    }
    list->m_Ids[list->m_Count++] = id;
    std::sort(list->m_Ids, list->m_Ids + list->m_Count);
}

u32 AssertIdMake(const char* file, u32 line)
{
    return HashData(file, file ? std::strlen(file) : 0, line);
}

void SetupAssertCallback(i32 argc, const char* const* argv)
{
    if (s_State)
    {
        VD_LOG_ERROR("DEFAULT", "Tried to setup AssertCallback twice!");
        return;
    }
    SAssertCallbackState* state = &s_StateStorage;
    state->m_IgnoreDebugger = false;
    state->m_BreakDisabled = false;
    state->m_DialogEnabled = true;
    state->m_QuitOnAssert = false;
    AssertIdListClear(&state->m_Ignored);
    AssertIdListClear(&state->m_Reported);
    for (i32 i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (!argument)
            continue;
        if (std::strcmp(argument, "--disable-assert-dialog") == 0)
            state->m_DialogEnabled = false;
        else if (std::strcmp(argument, "--ignore-all-asserts") == 0)
            state->m_Ignored.m_All = true;
        else if (std::strcmp(argument, "--disable-assert-break") == 0)
            state->m_BreakDisabled = true;
        else if (std::strcmp(argument, "--quit-on-assert") == 0)
            state->m_QuitOnAssert = true;
        else if (std::strcmp(argument, "--assert-ignore-debugger") == 0)
            state->m_IgnoreDebugger = true;
        else if (std::strcmp(argument, "--backtrace-symbol-dbg-enable") == 0)
            setenv("DBGTOOLS_SYMBOL_DEBUG_OUTPUT", "", 1);
    }
    s_State = state;
    AssertSetHandler(AssertCallback);
}

bool AssertCallback(const char* file, u32 line, const char* expression, const char* message)
{
    if (message)
        LogPrint(E_LOG_ASSERT, "ULV_MAIN", file, line, "%s - %s", expression, message);
    else
        LogPrint(E_LOG_ASSERT, "ULV_MAIN", file, line, "%s", expression);
    u64 addresses[ASSERT_CALLSTACK_DEPTH];
    const u32 depth = BacktraceCapture(addresses, ASSERT_CALLSTACK_DEPTH);

    SAssertCallbackState* state = s_State;
    if (!state)
        return true;
    const u32 id = AssertIdMake(file, line);
    if (AssertIdListContains(&state->m_Ignored, id))
        return false;

    bool result = !state->m_BreakDisabled;
    const bool debugger = s_Hooks.m_DebuggerIsAttached ? s_Hooks.m_DebuggerIsAttached() : DebuggerIsAttached();
    if (!state->m_IgnoreDebugger && debugger)
        return result;

    const char* url = nullptr;
    if (!AssertIdListContains(&state->m_Reported, id) && CrashReporterIsActive())
    {
        SCrashErrorReport report;
        report.m_Message = expression;
        report.m_Message2 = message;
        report.m_FileName = file;
        report.m_Line = line;
        report.m_Flags = CRASHREPORT_ERROR_EVERY_TIME;
        if (CrashReporterGenerateErrorReport(report) == 0)
        {
            AssertIdListAdd(&state->m_Reported, id);
            url = CrashReporterGetReportUrl();
        }
    }

    if (state->m_DialogEnabled)
    {
        const i32 answer = (s_Hooks.m_Dialog ? s_Hooks.m_Dialog : TerminalReport)(expression, message, file, line, url);
        if (answer == E_ASSERT_DIALOG_CONTINUE)
            result = false;
        else if (answer == E_ASSERT_DIALOG_IGNORE)
        {
            AssertIdListAdd(&state->m_Ignored, id);
            result = false;
        }
        else if (answer == E_ASSERT_DIALOG_QUIT)
            state->m_QuitOnAssert = true;
    }

    SBacktraceEntry entries[ASSERT_CALLSTACK_DEPTH];
    char names[2048];
    const i32 resolved = BacktraceResolve(addresses, entries, i32(depth), names, sizeof(names));
    for (i32 i = 0; i < resolved; ++i)
    {
        LogPrint(E_LOG_ASSERT, "ULV_MAIN", file, line, "\t%u) %s %s(%u)", u32(i),
                 entries[i].m_Symbol ? entries[i].m_Symbol : "", entries[i].m_File ? entries[i].m_File : "",
                 entries[i].m_Line);
    }

    if (state->m_QuitOnAssert)
    {
        if (s_Hooks.m_Exit)
            s_Hooks.m_Exit(1);
        else
            _exit(1);
    }
    return result;
}

void AssertCallbackSetHooks(const SAssertCallbackHooks& hooks)
{
    s_Hooks = hooks;
}

const SAssertCallbackState* AssertCallbackGetState()
{
    return s_State;
}

void AssertCallbackResetForTests()
{
    s_State = nullptr;
}
