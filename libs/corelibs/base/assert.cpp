// Assert reporting through the installed handler, and debugger detection on Linux.
#include "libs/corelibs/base/assert.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<AssertHandler> g_AssertHandler{nullptr};
}

bool AssertFailed(const char* file, u32 line, const char* expression)
{
    AssertHandler handler = g_AssertHandler.load();
    if (!handler)
        return true;
    return handler(file, line, expression, nullptr);
}

bool AssertFailedFormat(const char* file, u32 line, const char* expression, const char* format, ...)
{
    AssertHandler handler = g_AssertHandler.load();
    if (!handler)
        return true;
    char message[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (n < 0)
        message[0] = '\0';
    return handler(file, line, expression, message);
}

AssertHandler AssertSetHandler(AssertHandler handler)
{
    return g_AssertHandler.exchange(handler);
}

AssertHandler AssertGetHandler()
{
    return g_AssertHandler.load();
}

bool DebuggerIsAttached()
{
    // "TracerPid:\t<pid>" in /proc/self/status is non-zero while a tracer is attached.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), f))
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void DebuggerBreakIfAttached()
{
    if (DebuggerIsAttached())
        std::raise(SIGTRAP);
}
