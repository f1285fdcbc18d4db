// The headless window: placement, show state and gamma ramp kept in the record, messages delivered by
// calling the window's procedure at once, and the performance counter over CLOCK_MONOTONIC.
#include "platform/d3d11/virtualwindow.h"

#include <cstring>
#include <ctime>
#include <new>

#include "platform/d3d11/nullgpu.h"

SVirtualWindow* VirtualWindowCreate(const SVirtualWindowParams& params)
{
    SVirtualWindow* window = new (std::nothrow) SVirtualWindow();
    if (!window)
        return nullptr;
    window->m_Procedure = params.m_Procedure;
    window->m_User = params.m_User;
    window->m_Style = params.m_Style;
    window->m_ExStyle = params.m_ExStyle;
    window->m_Rect = params.m_Rect;
    return window;
}

void VirtualWindowDestroy(SVirtualWindow* window)
{
    delete window;
}

intptr_t VirtualWindowSendMessage(SVirtualWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!window)
        return 0;
    ++window->m_MessagesSent;
    if (message == WM_SIZE)
        ++window->m_SizeMessages;
    return window->m_Procedure ? window->m_Procedure(window, message, wparam, lparam, window->m_User) : 0;
}

bool VirtualWindowShow(SVirtualWindow* window, uint32_t command)
{
    if (!window)
        return false;
    const bool was_visible = !window->m_Minimised;
    window->m_ShowCommand = command;
    if (command == SW_SHOWMINNOACTIVE)
        window->m_Minimised = true;
    else if (command == SW_RESTORE || command == SW_SHOW)
        window->m_Minimised = false;
    return was_visible;
}

bool VirtualWindowSetPosition(SVirtualWindow* window, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t flags)
{
    if (!window || width < 0 || height < 0)
        return false;
    window->m_Rect = {x, y, x + width, y + height};
    ++window->m_PositionChanges;
    window->m_LastPositionFlags = flags;
    return true;
}

NDx11::SRect VirtualWindowGetClientRect(const SVirtualWindow* window)
{
    if (!window)
        return NDx11::SRect();
    NDx11::SRect frame{0, 0, 0, 0};
    VirtualWindowAdjustRect(&frame, window->m_Style, window->m_ExStyle);
    const int32_t width = (window->m_Rect.m_Right - window->m_Rect.m_Left) - (frame.m_Right - frame.m_Left);
    const int32_t height = (window->m_Rect.m_Bottom - window->m_Rect.m_Top) - (frame.m_Bottom - frame.m_Top);
    return NDx11::SRect{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

void VirtualWindowAdjustRect(NDx11::SRect* rect, uint32_t style, uint32_t)
{
    if (!rect)
        return;
    if (style & WS_THICKFRAME)
    {
        rect->m_Left -= VIRTUAL_WINDOW_FRAME;
        rect->m_Right += VIRTUAL_WINDOW_FRAME;
        rect->m_Top -= VIRTUAL_WINDOW_FRAME;
        rect->m_Bottom += VIRTUAL_WINDOW_FRAME;
    }
    if ((style & WS_CAPTION) == WS_CAPTION)
        rect->m_Top -= VIRTUAL_WINDOW_CAPTION;
}

bool VirtualWindowSetGammaRamp(SVirtualWindow* window, const uint16_t ramp[3][256])
{
    if (!window || !ramp)
        return false;
    std::memcpy(window->m_GammaRamp, ramp, sizeof(window->m_GammaRamp));
    window->m_HasGammaRamp = true;
    return true;
}

NDx11::SRect VirtualDesktopGetWorkArea()
{
    return NullGpuConfig().m_WorkArea;
}

uint64_t PerformanceCounterGet()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 10000000ull + uint64_t(now.tv_nsec) / 100ull;
}

uint64_t PerformanceCounterFrequency()
{
    return 10000000ull;
}
