// The program's assert handler: logs a failed assertion, decides whether to break, reports it once to
// the crash reporter, reports it on the terminal in place of the assert dialog, prints the call stack
// and can end the process; command-line options set its behaviour.
#pragma once

#include "libs/corelibs/base/types.h"

/// Most ids an assert-id list holds.
constexpr u32 ASSERT_ID_LIST_CAPACITY = 64;

/// A bounded sorted set of assert ids; `m_All` makes every id a member.
struct SAssertIdList
{
    u32 m_Ids[ASSERT_ID_LIST_CAPACITY];
    u32 m_Count;
    bool m_All;
};

/// Empties a list.
void AssertIdListClear(SAssertIdList* list);
/// True when the list holds the id or its all flag is set.
bool AssertIdListContains(const SAssertIdList* list, u32 id);
/// Adds the id (kept sorted); a full list logs "The ignore-assert list is full, you can't ignore more
/// asserts!" and stays unchanged. Adding a member again changes nothing.
void AssertIdListAdd(SAssertIdList* list, u32 id);

/// The id of an assertion: lookup3 of the file path's bytes with the line as seed.
u32 AssertIdMake(const char* file, u32 line);

/// Answers of the assert dialog.
enum EAssertDialogAnswer : i32
{
    E_ASSERT_DIALOG_CONTINUE = 0,
    E_ASSERT_DIALOG_IGNORE = 1,
    E_ASSERT_DIALOG_QUIT = 2,
};

/// Reads the options "--disable-assert-dialog", "--ignore-all-asserts", "--disable-assert-break",
/// "--quit-on-assert", "--assert-ignore-debugger", "--backtrace-symbol-dbg-enable" (whole arguments,
/// case-sensitive) and installs AssertCallback. A second call logs "Tried to setup AssertCallback
/// twice!" and changes nothing.
void SetupAssertCallback(i32 argc, const char* const* argv);

/// The handler; true asks the caller to break into the debugger.
bool AssertCallback(const char* file, u32 line, const char* expression, const char* message);

/// What the handler asks of its surroundings; tests replace these.
struct SAssertCallbackHooks
{
    bool (*m_DebuggerIsAttached)() = nullptr;
    /// Shows the assertion and returns the answer; null writes it to the terminal (answer continue).
    i32 (*m_Dialog)(const char* expression, const char* message, const char* file, u32 line, const char* url) = nullptr;
    /// Ends the process; null is _exit.
    void (*m_Exit)(i32 code) = nullptr;
};
void AssertCallbackSetHooks(const SAssertCallbackHooks& hooks);

/// Read access to the state for tests and tools; null before the set-up.
struct SAssertCallbackState
{
    bool m_IgnoreDebugger;
    bool m_BreakDisabled;
    bool m_DialogEnabled;
    bool m_QuitOnAssert;
    SAssertIdList m_Ignored;
    SAssertIdList m_Reported;
};
const SAssertCallbackState* AssertCallbackGetState();
/// Forgets the state so that the set-up can run again (tests only); the handler stays installed.
void AssertCallbackResetForTests();
