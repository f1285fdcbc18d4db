// Assert reporting: one replaceable process-wide handler decides whether a failed check breaks into
// the debugger. The checks compile in only where the build has asserts (VD_ASSERTS_ENABLED).
#pragma once

#include "libs/corelibs/base/types.h"

/// Handler for a failed check: (source file, line, expression text, message or null) -> true when the
/// caller must break into the debugger.
typedef bool (*AssertHandler)(const char* file, u32 line, const char* expression, const char* message);

/// Reports a failed check with no message. With no handler installed, returns true.
bool AssertFailed(const char* file, u32 line, const char* expression);

/// Reports a failed check with a printf-style message (formatted into 2048 bytes, cut and terminated).
/// With no handler installed, returns true without formatting.
bool AssertFailedFormat(const char* file, u32 line, const char* expression, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/// Installs a handler (null for none); returns the previous one.
AssertHandler AssertSetHandler(AssertHandler handler);

/// The installed handler, or null.
AssertHandler AssertGetHandler();

/// True when a debugger (ptrace tracer) is attached to this process.
bool DebuggerIsAttached();

/// Breaks into the debugger when one is attached; without one it does nothing (a raised SIGTRAP
/// with no debugger would kill the process).
void DebuggerBreakIfAttached();

#define VD_DEBUG_BREAK() DebuggerBreakIfAttached()

#if VD_ASSERTS_ENABLED
/// Checks a condition; on failure reports "expr", file and line and breaks when the handler says so.
#define VD_ASSERT(expr)                                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expr) && AssertFailed(__FILE__, __LINE__, #expr))                                              \
            VD_DEBUG_BREAK();                                                                                \
    } while (0)
/// As VD_ASSERT with a printf-style message.
#define VD_ASSERT_MSG(expr, ...)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (!(expr) && AssertFailedFormat(__FILE__, __LINE__, #expr, __VA_ARGS__))                           \
            VD_DEBUG_BREAK();                                                                                \
    } while (0)
/// Checks a condition but reports the given text as the expression: for checks whose reported text names
/// the state being checked rather than the local expression that tests it.
#define VD_ASSERT_TEXT(condition, text)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition) && AssertFailed(__FILE__, __LINE__, text))                                          \
            VD_DEBUG_BREAK();                                                                                \
    } while (0)
#else
#define VD_ASSERT(expr)                                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        (void)sizeof(!(expr));                                                                               \
    } while (0)
#define VD_ASSERT_MSG(expr, ...)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        (void)sizeof(!(expr));                                                                               \
        if (false)                                                                                           \
            (void)AssertFailedFormat(__FILE__, __LINE__, #expr, __VA_ARGS__);                                \
    } while (0)
#define VD_ASSERT_TEXT(condition, text)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        (void)sizeof(!(condition));                                                                          \
    } while (0)
#endif
