// The headless stand-in for the game window and its display: a window record whose procedure is called
// synchronously for sent messages, which keeps its placement, show state, style and gamma ramp, plus the
// desktop work area and the performance counter.
#pragma once

#include <cstdint>

#include "platform/d3d11/d3d11.h"

/// Window messages and show commands the graphics layer sends.
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SW_SHOWMINNOACTIVE = 7;
constexpr uint32_t SW_RESTORE = 9;
constexpr uint32_t SW_SHOW = 5;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_NOSENDCHANGING = 0x0400;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_POPUP = 0x80000000;

/// Pixels a thick frame adds on each side and a caption adds at the top (fixed, so layouts are exact).
constexpr int32_t VIRTUAL_WINDOW_FRAME = 8;
constexpr int32_t VIRTUAL_WINDOW_CAPTION = 23;

struct SVirtualWindow;

/// The window procedure: (window, message, wparam, lparam, user value) -> result.
typedef intptr_t (*VirtualWindowProcedure)(SVirtualWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                           void* user);

struct SVirtualWindowParams
{
    VirtualWindowProcedure m_Procedure = nullptr;
    void* m_User = nullptr;
    uint32_t m_Style = WS_OVERLAPPEDWINDOW;
    uint32_t m_ExStyle = 0;
    /// Outer rectangle.
    NDx11::SRect m_Rect{0, 0, 1296, 751};
};

/// The window record. The fields are the window's state; the functions below change them the way the
/// window system would.
struct SVirtualWindow
{
    VirtualWindowProcedure m_Procedure;
    void* m_User;
    uint32_t m_Style;
    uint32_t m_ExStyle;
    NDx11::SRect m_Rect;
    /// The last show command (SW_...); 0 until one was given.
    uint32_t m_ShowCommand;
    bool m_Minimised;
    /// SetWindowPos calls so far and the flags of the last one.
    uint32_t m_PositionChanges;
    uint32_t m_LastPositionFlags;
    /// Messages sent so far, and the count of WM_SIZE among them.
    uint32_t m_MessagesSent;
    uint32_t m_SizeMessages;
    /// The display's gamma ramp as last set (red, green, blue; 256 entries each), and whether one was.
    uint16_t m_GammaRamp[3][256];
    bool m_HasGammaRamp;
};

SVirtualWindow* VirtualWindowCreate(const SVirtualWindowParams& params);
/// Null does nothing.
void VirtualWindowDestroy(SVirtualWindow* window);

/// Calls the window's procedure at once with the message and returns its answer (0 without one).
intptr_t VirtualWindowSendMessage(SVirtualWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
/// Records the show command; SW_SHOWMINNOACTIVE minimises, SW_RESTORE and SW_SHOW restore.
bool VirtualWindowShow(SVirtualWindow* window, uint32_t command);
/// Moves and sizes the window (outer rectangle) and records the flags.
bool VirtualWindowSetPosition(SVirtualWindow* window, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t flags);
/// The client rectangle, (0, 0) to its size.
NDx11::SRect VirtualWindowGetClientRect(const SVirtualWindow* window);
/// Grows a client rectangle to the outer rectangle of a window with this style (no menu).
void VirtualWindowAdjustRect(NDx11::SRect* rect, uint32_t style, uint32_t ex_style);
/// Stores a gamma ramp of 3 x 256 entries for the window's display.
bool VirtualWindowSetGammaRamp(SVirtualWindow* window, const uint16_t ramp[3][256]);

/// The desktop work area (set through the null GPU's configuration).
NDx11::SRect VirtualDesktopGetWorkArea();

/// The performance counter: CLOCK_MONOTONIC at a fixed 10 MHz.
uint64_t PerformanceCounterGet();
/// 10,000,000.
uint64_t PerformanceCounterFrequency();
