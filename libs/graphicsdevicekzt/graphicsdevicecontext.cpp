// Context operations around drawing: locking, resetting and committing the cached state, scissor
// rectangles, ending and reading GPU queries without waiting, debugger regions and the accessors.
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

/// Longest debugger-region name kept; longer names are cut rather than ending the program.
constexpr u32 PERF_EVENT_NAME_MAX = 99;

bool TryLockContext(Graphics::HContext_t* context)
{
    return !context->m_Lock || ThreadMutexTryLock(context->m_Lock);
}

void ResetContext(Graphics::HContext_t* context)
{
    ResetContextState(context);
    LockContext(context);
    context->m_DeviceContext->ClearState();
    SetRenderSetup(context, nullptr);
    BindAlphaTestConstants(context);
    UnlockContext(context);
}

void CommitContextState(Graphics::HContext_t* context)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    LockContext(context);
    ApplyPendingState(context);
    UnlockContext(context);
}

void SetScissorRects(Graphics::HContext_t* context, u32 count, const SScissorRect* rects)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    SRect native[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    VD_ASSERT(count <= D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    if (count > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || (count && !rects))
        return;
    for (u32 i = 0; i < count; ++i)
        native[i] = SRect{rects[i].m_Left, rects[i].m_Top, rects[i].m_Right, rects[i].m_Bottom};
    LockContext(context);
    context->m_DeviceContext->RSSetScissorRects(count, native);
    UnlockContext(context);
}

// ---- Queries ----------------------------------------------------------------------------------------------

void EndQuery(Graphics::HContext_t* context, Graphics::HQuery_t* query)
{
    VD_ASSERT(context != NULL);
    VD_ASSERT(query != NULL);
    if (!context || !query)
        return;
    LockContext(context);
    context->m_DeviceContext->End(query->m_Query);
    query->m_State = 1;
    UnlockContext(context);
}

bool GetQueryResult(Graphics::HContext_t* context, Graphics::HQuery_t* query, u32* out_count)
{
    VD_ASSERT(query != NULL);
    if (!query)
        return false;
    bool ready = false;
    LockContext(context);
    if (query->m_State == 1)
    {
        u64 samples = 0;
        if (context->m_DeviceContext->GetData(query->m_Query, &samples, sizeof(samples), 0) == S_OK)
        {
            if (out_count)
                *out_count = u32(samples & 0xFFFFFFFFu);
            query->m_State = 0;
            ready = true;
        }
    }
    UnlockContext(context);
    return ready;
}

namespace
{
void EndNativeQuery(Graphics::HContext_t* context, IQuery* query)
{
    LockContext(context);
    context->m_DeviceContext->End(query);
    UnlockContext(context);
}
} // namespace

void IssueEventQuery(Graphics::HContext_t* context, IQuery* query)
{
    EndNativeQuery(context, query);
}

void IssueTimestampQuery(Graphics::HContext_t* context, IQuery* query)
{
    EndNativeQuery(context, query);
}

void EndDisjointQuery(Graphics::HContext_t* context, IQuery* query)
{
    EndNativeQuery(context, query);
}

bool IsQueryDone(Graphics::HContext_t* context, IQuery* query)
{
    u32 data = 0;
    LockContext(context);
    const HRESULT hr = context->m_DeviceContext->GetData(query, &data, sizeof(data), 0);
    UnlockContext(context);
    // Only "not yet" keeps a query pending; an error counts as done so that nobody waits on it.
    return hr != S_FALSE;
}

void DestroyEventQuery(SGraphicsDevice*, IQuery* query)
{
    SafeRelease(query);
}

void DestroyTimestampQuery(SGraphicsDevice*, IQuery* query)
{
    SafeRelease(query);
}

void DestroyTimestampDisjointQuery(SGraphicsDevice*, IQuery* query)
{
    SafeRelease(query);
}

// ---- Debugger regions ---------------------------------------------------------------------------------------

void BeginPerfEvent(Graphics::HContext_t*, const char* name)
{
    char16_t wide[PERF_EVENT_NAME_MAX + 1];
    u32 length = 0;
    if (name)
        for (; length < PERF_EVENT_NAME_MAX && name[length]; ++length)
            wide[length] = char16_t(i16(static_cast<signed char>(name[length])));
    wide[length] = 0;
    PerfBeginEvent(0, wide);
}

void EndPerfEvent(Graphics::HContext_t*)
{
    PerfEndEvent();
}

// ---- Accessors ------------------------------------------------------------------------------------------------

IContext* GetNativeContext(Graphics::HContext_t* context)
{
    return context->m_DeviceContext;
}

SGraphicsDevice* GetContextDevice(Graphics::HContext_t* context)
{
    return context->m_OwnerDevice;
}

IDevice* GetNativeDevice(SGraphicsDevice* device)
{
    return device->m_Device;
}

void PurgeInactiveResources(SGraphicsDevice*) {}
