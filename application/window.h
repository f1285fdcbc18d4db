// The game window and its message queue. The program runs headless: the window record exists without
// an operating-system window, always has the focus, and receives its messages from the queue, where
// SIGINT and SIGTERM arrive as one close message. Message numbers are the ones the game's input and UI
// code know.
#pragma once

#include "libs/corelibs/base/types.h"

enum EWindowMessage : u32
{
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_INPUTLANGCHANGE = 0x0051,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSCHAR = 0x0106,
    WM_MOUSEMOVE = 0x0200,
};

/// One queued message: number and its two parameters.
struct SWindowMessage
{
    u32 m_Message;
    u64 m_WParam;
    i64 m_LParam;
};

/// The one game window.
struct SMainWindow
{
    u8 m_Created = 0;
    u8 m_Focused = 0;
    u8 m_Headless = 1;
    i32 m_Width = 0;
    i32 m_Height = 0;
    char m_Title[64] = {};
};

/// The consumers the window procedure hands input to, in routing order; each is called only when it
/// is installed (null otherwise). The keyboard router comes first, then the UI manager, then the
/// chat window.
struct SWindowInputRouting
{
    void (*m_RouterKeyDown)(u32 key) = nullptr;
    void (*m_RouterChar)(u32 character) = nullptr;
    void (*m_UiKeyDown)(u32 key) = nullptr;
    void (*m_UiKeyUp)(u32 key) = nullptr;
    void (*m_UiChar)(u32 character) = nullptr;
    void (*m_UiMouseMove)(i32 x, i32 y) = nullptr;
    void (*m_ChatKeyDown)(u32 key) = nullptr;
    void (*m_ChatChar)(u32 character) = nullptr;
    void (*m_ChatInputLanguageChange)(u32 language) = nullptr;
};

/// Messages the queue holds at most; posting to a full queue fails.
constexpr u32 WINDOW_MESSAGE_QUEUE_SIZE = 256;

/// Creates the window record (headless: no OS window, focused) and empties the queue.
SMainWindow* WindowCreate(const char* title, i32 width, i32 height);
/// Forgets the window; its queue is emptied.
void WindowDestroy();
/// The window, or null before WindowCreate and after WindowDestroy.
SMainWindow* WindowGet();

/// Queues a message from any thread; false when the queue is full.
bool WindowPostMessage(u32 message, u64 wparam, i64 lparam);
/// Queues WM_QUIT with the exit code.
void WindowPostQuitMessage(i32 exit_code);
/// Takes the oldest message; false when none is queued. A close request from a signal is turned into
/// one WM_CLOSE here first.
bool WindowPeekMessage(SWindowMessage* out_message);
/// Messages waiting.
u32 WindowGetQueuedCount();

/// The window procedure: routes input to the installed consumers, tracks size and focus, and answers
/// WM_CLOSE by destroying the window, which posts WM_QUIT. Returns 0.
i64 MainWindowProc(u32 message, u64 wparam, i64 lparam);
/// Installs the input consumers (copied); null clears them all.
void WindowSetInputRouting(const SWindowInputRouting* routing);

/// Installs the SIGINT and SIGTERM handlers that ask for a close; the previous handlers are restored
/// by WindowRemoveSignalHandlers.
void WindowInstallSignalHandlers();
void WindowRemoveSignalHandlers();
/// What a signal handler does: notes a close request (async-signal-safe).
void WindowRequestCloseFromSignal();

/// The lparam of a mouse message: client x in the low 16 bits, y in the next 16 (both signed).
inline i64 WindowMakePointParam(i32 x, i32 y)
{
    return i64(u32(u16(i16(x))) | (u32(u16(i16(y))) << 16));
}
