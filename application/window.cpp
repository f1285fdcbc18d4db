// The headless game window: a fixed ring of messages under a mutex, the window procedure's routing
// and the signal path into WM_CLOSE.
#include "application/window.h"

#include <csignal>
#include <cstring>
#include <mutex>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"

namespace
{
SMainWindow g_Window;
bool g_WindowExists = false;
SWindowInputRouting g_Routing;

std::mutex g_QueueMutex;
SWindowMessage g_Queue[WINDOW_MESSAGE_QUEUE_SIZE];
u32 g_QueueHead = 0;
u32 g_QueueCount = 0;

volatile std::sig_atomic_t g_CloseRequested = 0;
bool g_CloseDelivered = false;
struct sigaction g_PreviousInt;
struct sigaction g_PreviousTerm;
bool g_HandlersInstalled = false;

void OnTerminationSignal(int)
{
    WindowRequestCloseFromSignal();
}

void ClearQueue()
{
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    g_QueueHead = 0;
    g_QueueCount = 0;
}
} // namespace

SMainWindow* WindowCreate(const char* title, i32 width, i32 height)
{
    ClearQueue();
    g_Window = SMainWindow();
    SNPrintf(g_Window.m_Title, sizeof(g_Window.m_Title), "%s", title ? title : "");
    g_Window.m_Width = width;
    g_Window.m_Height = height;
    g_Window.m_Created = 1;
    g_Window.m_Focused = 1; // headless: nothing else can take the focus
    g_Window.m_Headless = 1;
    g_WindowExists = true;
    g_CloseDelivered = false;
    return &g_Window;
}

void WindowDestroy()
{
    g_WindowExists = false;
    g_Window.m_Created = 0;
    g_Window.m_Focused = 0;
}

SMainWindow* WindowGet()
{
    return g_WindowExists ? &g_Window : nullptr;
}

bool WindowPostMessage(u32 message, u64 wparam, i64 lparam)
{
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    if (g_QueueCount == WINDOW_MESSAGE_QUEUE_SIZE)
        return false;
    g_Queue[(g_QueueHead + g_QueueCount) % WINDOW_MESSAGE_QUEUE_SIZE] = {message, wparam, lparam};
    ++g_QueueCount;
    return true;
}

void WindowPostQuitMessage(i32 exit_code)
{
    if (!WindowPostMessage(WM_QUIT, u64(u32(exit_code)), 0))
        VD_LOG_ERROR("WINDOW", "The message queue is full; WM_QUIT could not be posted");
}

bool WindowPeekMessage(SWindowMessage* out_message)
{
    // A signal asks once; the close goes through the same path as a closed window.
    if (g_CloseRequested && !g_CloseDelivered)
    {
        g_CloseDelivered = WindowPostMessage(WM_CLOSE, 0, 0);
        if (g_CloseDelivered)
            VD_LOG_INFO("WINDOW", "Termination signal received; closing the window");
    }
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    if (g_QueueCount == 0)
        return false;
    *out_message = g_Queue[g_QueueHead];
    g_QueueHead = (g_QueueHead + 1) % WINDOW_MESSAGE_QUEUE_SIZE;
    --g_QueueCount;
    return true;
}

u32 WindowGetQueuedCount()
{
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    return g_QueueCount;
}

i64 MainWindowProc(u32 message, u64 wparam, i64 lparam)
{
    const u32 code = u32(wparam);
    switch (message)
    {
    case WM_KEYDOWN:
        if (g_Routing.m_RouterKeyDown)
            g_Routing.m_RouterKeyDown(code);
        if (g_Routing.m_UiKeyDown)
            g_Routing.m_UiKeyDown(code);
        if (g_Routing.m_ChatKeyDown)
            g_Routing.m_ChatKeyDown(code);
        break;
    case WM_KEYUP:
        if (g_Routing.m_UiKeyUp)
            g_Routing.m_UiKeyUp(code);
        break;
    case WM_CHAR:
        if (g_Routing.m_RouterChar)
            g_Routing.m_RouterChar(code);
        if (g_Routing.m_UiChar)
            g_Routing.m_UiChar(code);
        if (g_Routing.m_ChatChar)
            g_Routing.m_ChatChar(code);
        break;
    case WM_MOUSEMOVE:
        if (g_Routing.m_UiMouseMove)
            g_Routing.m_UiMouseMove(i32(i16(u16(u64(lparam) & 0xFFFF))), i32(i16(u16((u64(lparam) >> 16) & 0xFFFF))));
        break;
    case WM_INPUTLANGCHANGE:
        if (g_Routing.m_ChatInputLanguageChange)
            g_Routing.m_ChatInputLanguageChange(u32(u64(lparam) & 0xFFFF));
        break;
    case WM_SIZE:
        if (g_WindowExists)
        {
            g_Window.m_Width = i32(u64(lparam) & 0xFFFF);
            g_Window.m_Height = i32((u64(lparam) >> 16) & 0xFFFF);
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Headless: the window keeps the focus whatever arrives.
        break;
    case WM_CLOSE:
        WindowDestroy();
        MainWindowProc(WM_DESTROY, 0, 0);
        break;
    case WM_DESTROY:
        WindowPostQuitMessage(0);
        break;
    default:
        // System keys (WM_SYSKEYDOWN, WM_SYSCHAR) and everything else go to nobody.
        break;
    }
    return 0;
}

void WindowSetInputRouting(const SWindowInputRouting* routing)
{
    g_Routing = routing ? *routing : SWindowInputRouting();
}

void WindowInstallSignalHandlers()
{
    if (g_HandlersInstalled)
        return;
    g_CloseRequested = 0;
    g_CloseDelivered = false;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_PreviousInt);
    sigaction(SIGTERM, &action, &g_PreviousTerm);
    g_HandlersInstalled = true;
}

void WindowRemoveSignalHandlers()
{
    if (!g_HandlersInstalled)
        return;
    sigaction(SIGINT, &g_PreviousInt, nullptr);
    sigaction(SIGTERM, &g_PreviousTerm, nullptr);
    g_HandlersInstalled = false;
}

void WindowRequestCloseFromSignal()
{
    g_CloseRequested = 1;
}
