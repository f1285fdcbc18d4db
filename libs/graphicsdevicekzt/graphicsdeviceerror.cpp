// Fatal failures of native calls: ReportError puts the display back into a safe state, logs the native
// result and hands the fail code to the program's message callback or ends the process; and the readable
// sentence for a removed device.
#include <cstdio>
#include <unistd.h>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
const char* const g_FailCodeTexts[] = {
#define GRAPHICS_FAIL_CODE_TEXT(name, text) text,
    GRAPHICS_FAIL_CODE_LIST(GRAPHICS_FAIL_CODE_TEXT)
#undef GRAPHICS_FAIL_CODE_TEXT
};
static_assert(sizeof(g_FailCodeTexts) / sizeof(g_FailCodeTexts[0]) == FAIL_CODE_COUNT, "one text per code");

void DefaultFatalHook(i32 status)
{
    // The log writes through the C streams; what it holds must reach its files before the process ends
    // without running any clean-up.
    std::fflush(nullptr);
    _exit(status);
}

GraphicsFatalHook g_FatalHook = &DefaultFatalHook;
} // namespace

const char* GetFailCodeName(i32 code)
{
    if (code < 0 || code >= FAIL_CODE_COUNT)
        return "UNKNOWN";
    return g_FailCodeTexts[code];
}

void GraphicsDeviceSetFatalHook(GraphicsFatalHook hook)
{
    g_FatalHook = hook ? hook : &DefaultFatalHook;
}

void SetMessageCallback(SGraphicsDevice* device, GraphicsMessageCallback callback, void* user)
{
    device->m_MessageCallback = callback;
    device->m_MessageUserData = user;
}

GraphicsMessageCallback GetMessageCallback(SGraphicsDevice* device, void** user)
{
    if (user)
        *user = device->m_MessageUserData;
    return device->m_MessageCallback;
}

i32 ReportError(SGraphicsDevice* device, i32 code, HRESULT native_result)
{
    IContext* native_context = device->m_Context ? device->m_Context->m_DeviceContext : nullptr;
    if (native_context)
        native_context->Flush();
    // Windowed, so that a message box or the desktop can be seen.
    if (device->m_SwapChain)
        device->m_SwapChain->SetFullscreenState(0, nullptr);
    if (native_context)
    {
        native_context->ClearState();
        native_context->Flush();
    }
    if (Failed(native_result))
    {
        VD_LOG_ERROR("GraphicsDevice", "Error: %s error description: %s\n", ResultName(native_result),
                     ResultDescription(native_result));
        if (native_result == DXGI_ERROR_DEVICE_REMOVED)
            code = DEVICE_REMOVED;
        else if (native_result == DXGI_ERROR_DEVICE_RESET)
            code = DEVICE_RESET;
    }
    if (device->m_MessageCallback)
        return device->m_MessageCallback(code, GetFailCodeName(code), device->m_MessageUserData);
    VD_LOG_ERROR(GRAPHICS_DEVICE_CHANNEL, "Got error %d with the fail code %d", code, i32(native_result));
    g_FatalHook(1);
    return 0;
}

HRESULT GetDeviceRemovedReasonText(SGraphicsDevice* device, char* buffer, u32 size)
{
    const HRESULT reason = device->m_Device ? device->m_Device->GetDeviceRemovedReason() : DXGI_ERROR_DEVICE_REMOVED;
    if (!buffer || size == 0)
        return reason;
    const char* text = nullptr;
    switch (reason)
    {
    case S_OK: text = "S_OK: Current device is still valid."; break;
    case DXGI_ERROR_INVALID_CALL:
        text = "DXGI_ERROR_INVALID_CALL: Bad parameters to calling function. Debug this.";
        break;
    case DXGI_ERROR_DEVICE_REMOVED:
        text = "DXGI_ERROR_DEVICE_REMOVED: Device was disabled, powered down, or physically removed.";
        break;
    case DXGI_ERROR_DEVICE_HUNG:
        text = "DXGI_ERROR_DEVICE_HUNG: Graphics device stopped responding. There might be an infinite loop in a GPU "
               "program.";
        break;
    case DXGI_ERROR_DEVICE_RESET:
        text = "DXGI_ERROR_DEVICE_RESET: Badly formed command, code sent an invalid draw command.";
        break;
    case DXGI_ERROR_DRIVER_INTERNAL_ERROR:
        text = "DXGI_ERROR_DRIVER_INTERNAL_ERROR: Graphics driver had a problem. Try updating the driver.";
        break;
    default: break;
    }
    if (text)
        SNPrintf(buffer, size, "Device Removed, Reason: %s", text);
    else
        SNPrintf(buffer, size, "Device Removed, Reason: %s: %s", ResultName(reason), ResultDescription(reason));
    return reason;
}
