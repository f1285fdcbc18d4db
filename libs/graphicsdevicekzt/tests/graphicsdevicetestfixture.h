// Shared by the device layer's tests: a device on the null GPU with a counting allocator, a recording message
// callback, a window whose size messages resize the back buffer, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapturebase.h"
#include "platform/d3d11/nullgpu.h"
#include "platform/d3d11/virtualwindow.h"

/// Checks a recorded assert, or a count of logged lines, only where the build has asserts or a log.
#if VD_ASSERTS_ENABLED
#define EXPECT_ASSERTED(recorder, text) EXPECT_TRUE((recorder).Saw(text)) << (text)
#else
#define EXPECT_ASSERTED(recorder, text) (void)(recorder)
#endif
#if VD_LOG_ENABLED
#define EXPECT_LOGGED(lines, text, count) EXPECT_EQ((lines).Count(text), size_t(count)) << (text)
#else
#define EXPECT_LOGGED(lines, text, count) (void)(lines)
#endif

/// Every line logged while alive.
class CLogLines : public CLogCaptureBase
{
public:
    CLogLines() { Start(); }
    ~CLogLines() override { Stop(); }
    /// Lines that contain the text.
    size_t Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        for (const std::string& line : m_Lines)
            count += line.find(text) != std::string::npos;
        return count;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }

protected:
    void OnLine(i32, const char* channel, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(std::string(channel) + ": " + message);
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

/// An allocator that counts the blocks it handed out, so every test is also a leak test.
struct SCountingAllocator
{
    i64 m_Blocks = 0;
    u32 m_LastType = 0;

    static void* Allocate(void* user, u64, u64 size, u64 alignment, u8, u32 type)
    {
        SCountingAllocator* self = static_cast<SCountingAllocator*>(user);
        const u64 align = alignment < 16 ? 16 : alignment;
        void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
        if (block)
        {
            ++self->m_Blocks;
            self->m_LastType = type;
        }
        return block;
    }
    static void Free(void* user, u64, void* block)
    {
        if (block)
            --static_cast<SCountingAllocator*>(user)->m_Blocks;
        std::free(block);
    }
};

struct SReportedError
{
    i32 m_Code;
    std::string m_Text;
};

/// A device on the null GPU, created in each test with the parameters the test chose.
class GraphicsDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NullGpuConfigReset();
        GraphicsDeviceResetIdCursors();
        m_LiveBefore = NullGpuLiveObjects();
        SVirtualWindowParams window;
        window.m_Procedure = &WindowProcedure;
        window.m_User = this;
        window.m_Rect = {0, 0, 1280 + 2 * VIRTUAL_WINDOW_FRAME,
                         720 + 2 * VIRTUAL_WINDOW_FRAME + VIRTUAL_WINDOW_CAPTION};
        m_Window = VirtualWindowCreate(window);
        m_Params.m_Allocate = &SCountingAllocator::Allocate;
        m_Params.m_Free = &SCountingAllocator::Free;
        m_Params.m_AllocatorUserData = &m_Allocator;
        m_Params.m_Window = m_Window;
        m_Params.m_Width = 1280;
        m_Params.m_Height = 720;
        m_Params.m_MessageCallback = &RecordError;
        m_Params.m_MessageUserData = this;
        m_Params.m_MemoryTag = 1;
        m_Params.m_Title = "Corvane Engine";
    }
    void TearDown() override
    {
        DestroyDevice(m_Device);
        m_Device = nullptr;
        EXPECT_EQ(m_Allocator.m_Blocks, 0) << "a block of the device was not freed";
        EXPECT_EQ(NullGpuLiveObjects(), m_LiveBefore) << "a native object was not released";
        VirtualWindowDestroy(m_Window);
        NullGpuConfigReset();
    }

    /// Creates the device with m_Params (and the swap chain when asked).
    void Create(bool initialise = true)
    {
        m_Device = CreateDevice(m_Params);
        ASSERT_NE(m_Device, nullptr);
        m_Context = GetImmediateContext(m_Device);
        if (initialise)
        {
            SSwapChainInitParams init;
            init.m_Width = m_Params.m_Width;
            init.m_Height = m_Params.m_Height;
            InitializeDevice(m_Device, init);
        }
    }

    NDx11::IContext* Native() const { return m_Context->m_DeviceContext; }

    static i32 RecordError(i32 code, const char* text, void* user)
    {
        static_cast<GraphicsDeviceTest*>(user)->m_Errors.push_back({code, text ? text : ""});
        return 0;
    }
    static intptr_t WindowProcedure(SVirtualWindow*, u32 message, uintptr_t, intptr_t lparam, void* user)
    {
        GraphicsDeviceTest* self = static_cast<GraphicsDeviceTest*>(user);
        if (message == WM_SIZE && self->m_Device)
            ResizeBackBuffer(self->m_Device, u32(lparam & 0xFFFF), u32((lparam >> 16) & 0xFFFF));
        return 0;
    }

    SCountingAllocator m_Allocator;
    SDeviceCreateParams m_Params;
    SVirtualWindow* m_Window = nullptr;
    SGraphicsDevice* m_Device = nullptr;
    Graphics::HContext_t* m_Context = nullptr;
    std::vector<SReportedError> m_Errors;
    int64_t m_LiveBefore = 0;
};
