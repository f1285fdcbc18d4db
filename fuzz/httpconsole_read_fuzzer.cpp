// libFuzzer target for the HTTP server with the console behind it: the input is sent by a loopback
// client in pieces while the console polls its server, then the client closes. "@TOKEN@" in the input
// stands for the run's token, so that changes and calls are reached too. Variables that may be changed
// must keep values inside their ranges, and the server must close every connection once its client has
// left.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzzloopback.h"
#include "fuzz/fuzzsupport.h"
#include "libs/console/console.h"
#include "libs/console/console_local.h"
#include "libs/network/httpserver.h"

namespace
{
i32 g_Number = 3;
f32 g_Speed = 1.0f;
bool g_Flag = false;
u8 g_Pair[2] = {1, 2};

EConsoleResult Echo(SConsoleFunctionContext& ctx)
{
    std::snprintf(ctx.m_Output, ctx.m_OutputSize, "%s|%s|%s", ctx.m_Arguments[0].m_String,
                  ctx.m_Payload ? ctx.m_Payload : "", ConsoleGetAttribute(ctx, "X-Agent") ? "agent" : "");
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult Custom(SConsoleFunctionContext& ctx)
{
    ConsoleSetMimeType(ctx, ctx.m_Arguments[0].m_String);
    ConsoleWriteResponse(ctx, ctx.m_Arguments[1].m_Int32 != 0, ctx.m_Arguments[0].m_String,
                         std::strlen(ctx.m_Arguments[0].m_String));
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult Failing(SConsoleFunctionContext& ctx)
{
    std::snprintf(ctx.m_Output, ctx.m_OutputSize, "failed \xff");
    return E_CONSOLE_RESULT_FUNCTION_ERROR;
}

SConsoleContext* Console()
{
    static SConsoleContext* console = [] {
        SConsoleCreateContext params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_MaxNumVariables = 16;
        params.m_MaxStringLength = 64;
        params.m_Port = 0;
        params.m_InternalBufferSize = 2048;
        SConsoleContext* context = nullptr;
        if (ConsoleCreate(params, &context) != E_CONSOLE_RESULT_OK)
            return static_cast<SConsoleContext*>(nullptr);
        ConsoleVarAdd(context, "number", 1, &g_Number, E_CONSOLE_VAR_INT32, "a number", "spin");
        ConsoleVarAddWithRange(context, "speed", 1, &g_Speed, E_CONSOLE_VAR_FLOAT, "a speed", "slider", 0.0, 10.0, 0.5);
        ConsoleVarAdd(context, "flag", 1, &g_Flag, E_CONSOLE_VAR_BOOL, "a flag", nullptr);
        ConsoleVarAdd(context, "pair", 2, g_Pair, E_CONSOLE_VAR_UINT8, "two bytes", nullptr);
        ConsoleFuncAdd(context, "echo", Echo, nullptr, "echoes", 1, E_CONSOLE_VAR_STRING);
        ConsoleFuncAdd(context, "custom", Custom, nullptr, "custom answer", 2, E_CONSOLE_VAR_STRING, E_CONSOLE_VAR_INT32);
        ConsoleFuncAdd(context, "failing", Failing, nullptr, "fails", 0);
        return context;
    }();
    return console;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SConsoleContext* console = Console();
    if (!console)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    const std::string token = ConsoleGetToken(console);
    for (size_t at = input.find("@TOKEN@"); at != std::string::npos; at = input.find("@TOKEN@", at + token.size()))
        input.replace(at, 7, token);
    // Pieces of varying size reach the server's state machine between polls.
    const size_t piece = 1 + (size % 3 == 0 ? input.size() : size % 97);
    const bool closed = FuzzLoopbackExchange(ConsoleGetPort(console), reinterpret_cast<const u8*>(input.data()),
                                             input.size(), piece, [console] { ConsoleUpdate(console); });
    // The server closes every connection whose client has left once it has handled what arrived.
    FuzzCheck(closed && HttpServerGetNumConnections(console->m_Server) == 0);
    FuzzCheck(g_Speed >= 0.0f && g_Speed <= 10.0f);
    return 0;
}
