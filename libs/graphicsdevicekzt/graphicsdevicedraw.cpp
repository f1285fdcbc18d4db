// Draws and dispatches (pending state first, then one native call, counting draws for the frame
// statistics) and the input-assembly bindings: topology, index and vertex buffers, stream output.
#include <atomic>

#include "libs/corelibs/base/assert.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
/// Bytes of one set of indexed-instanced indirect arguments (five u32).
constexpr u32 INDIRECT_INDEXED_STRIDE = 20;

/// A statistic: contexts on other threads may race on it, so it is read and written atomically but not as
/// one locked step (a lost count costs nothing, a locked add on every draw does).
void CountDraw(Graphics::HContext_t* context)
{
    std::atomic_ref<u32> counter(context->m_OwnerDevice->m_FrameCounters[FRAMECOUNTER_DRAW_CALLS]);
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

/// Runs one draw or dispatch: lock, pending state, the native call, the count, unlock.
template <typename TCall> void Issue(Graphics::HContext_t* context, bool counts, bool lock, TCall call)
{
    if (lock)
        LockContext(context);
    ApplyPendingState(context);
    call(context->m_DeviceContext);
    if (counts)
        CountDraw(context);
    if (lock)
        UnlockContext(context);
}

template <typename TArguments> bool IndirectArguments(const TArguments* arguments)
{
    VD_ASSERT_TEXT(arguments != NULL && arguments->m_Buffer != NULL,
                   "draw_params != NULL && draw_params->m_Buffer != NULL");
    return arguments && arguments->m_Buffer;
}

void DrawIndexedImpl(Graphics::HContext_t* context, u32 start_index, i32 index_count, i32 base_vertex, bool lock)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(index_count > 0);
    if (!context || index_count <= 0)
        return;
    Issue(context, true, lock,
          [&](IContext* native) { native->DrawIndexed(u32(index_count), start_index, base_vertex); });
}

void DrawIndexedInstancedImpl(Graphics::HContext_t* context, u32 start_index, i32 index_count_per_instance,
                              i32 instance_count, bool lock)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(index_count_per_instance > 0);
    VD_ASSERT(instance_count > 0);
    if (!context || index_count_per_instance <= 0 || instance_count <= 0)
        return;
    Issue(context, true, lock, [&](IContext* native) {
        native->DrawIndexedInstanced(u32(index_count_per_instance), u32(instance_count), start_index, 0, 0);
    });
}

void DrawIndexedInstancedIndirectImpl(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params,
                                      u32 offset, bool lock)
{
    VD_ASSERT_TEXT(context, "context");
    if (!context || !IndirectArguments(draw_params))
        return;
    Issue(context, true, lock,
          [&](IContext* native) { native->DrawIndexedInstancedIndirect(draw_params->m_Buffer, offset); });
}

/// Binds the index buffer unless it is the cached one: 16-bit format for 2-byte elements or none.
void BindIndexBuffer(Graphics::HContext_t* context, IBuffer* buffer, u32 element_size, bool lock)
{
    if (buffer == context->m_IndexBuffer)
        return;
    context->m_IndexBuffer = buffer;
    const u32 format = !buffer || element_size == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT;
    if (lock)
        LockContext(context);
    context->m_DeviceContext->IASetIndexBuffer(buffer, format, 0);
    if (lock)
        UnlockContext(context);
}

void BindVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 stream, u32 offset,
                      u32 stride, bool lock)
{
    VD_ASSERT(buffer != 0);
    if (!buffer)
        return;
    VD_ASSERT(stream < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT);
    if (stream >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
        return;
    IBuffer* native = buffer->m_Buffer[buffer->m_CurrentCopy < 4 ? buffer->m_CurrentCopy : 0];
    if (lock)
        LockContext(context);
    context->m_DeviceContext->IASetVertexBuffers(stream, 1, &native, &stride, &offset);
    if (lock)
        UnlockContext(context);
}
} // namespace

// ---- Draws and dispatches --------------------------------------------------------------------------------------

void Draw(Graphics::HContext_t* context, u32 start_vertex, i32 vertex_count)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(vertex_count > 0);
    if (!context || vertex_count <= 0)
        return;
    Issue(context, true, true, [&](IContext* native) { native->Draw(u32(vertex_count), start_vertex); });
}

void DrawIndexed(Graphics::HContext_t* context, u32 start_index, i32 index_count, i32 base_vertex)
{
    DrawIndexedImpl(context, start_index, index_count, base_vertex, true);
}

void DrawIndexedLocked(Graphics::HContext_t* context, u32 start_index, i32 index_count, i32 base_vertex)
{
    DrawIndexedImpl(context, start_index, index_count, base_vertex, false);
}

void DrawInstanced(Graphics::HContext_t* context, u32 start_vertex, i32 vertex_count_per_instance, u32 start_instance,
                   i32 instance_count)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(vertex_count_per_instance > 0);
    VD_ASSERT(instance_count > 0);
    if (!context || vertex_count_per_instance <= 0 || instance_count <= 0)
        return;
    Issue(context, true, true, [&](IContext* native) {
        native->DrawInstanced(u32(vertex_count_per_instance), u32(instance_count), start_vertex, start_instance);
    });
}

void DrawIndexedInstanced(Graphics::HContext_t* context, u32 start_index, i32 index_count_per_instance,
                          i32 instance_count)
{
    DrawIndexedInstancedImpl(context, start_index, index_count_per_instance, instance_count, true);
}

void DrawIndexedInstancedLocked(Graphics::HContext_t* context, u32 start_index, i32 index_count_per_instance,
                                i32 instance_count)
{
    DrawIndexedInstancedImpl(context, start_index, index_count_per_instance, instance_count, false);
}

void DrawIndexedInstancedIndirect(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params, u32 offset)
{
    DrawIndexedInstancedIndirectImpl(context, draw_params, offset, true);
}

void DrawIndexedInstancedIndirectLocked(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params,
                                        u32 offset)
{
    DrawIndexedInstancedIndirectImpl(context, draw_params, offset, false);
}

void DrawInstancedIndirect(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params, u32 offset)
{
    VD_ASSERT_TEXT(context, "context");
    if (!context || !IndirectArguments(draw_params))
        return;
    Issue(context, true, true, [&](IContext* native) { native->DrawInstancedIndirect(draw_params->m_Buffer, offset); });
}

void MultiDrawIndexedInstancedIndirect(Graphics::HContext_t* context, u32 draw_count,
                                       Graphics::HTextureBuffer_t* draw_params, u32 offset)
{
    VD_ASSERT_TEXT(context, "context");
    if (!context || !IndirectArguments(draw_params))
        return;
    Issue(context, false, true, [&](IContext* native) {
        for (u32 i = 0; i < draw_count; ++i)
            native->DrawIndexedInstancedIndirect(draw_params->m_Buffer, offset + INDIRECT_INDEXED_STRIDE * i);
    });
}

void Dispatch(Graphics::HContext_t* context, u32 threadgroup_count_x, u32 threadgroup_count_y, u32 threadgroup_count_z)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(threadgroup_count_x <= 65535);
    VD_ASSERT(threadgroup_count_y <= 65535);
    VD_ASSERT(threadgroup_count_z <= 65535);
    if (!context)
        return;
    Issue(context, false, true, [&](IContext* native) {
        native->Dispatch(threadgroup_count_x, threadgroup_count_y, threadgroup_count_z);
    });
}

void DispatchIndirect(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* dispatch_params, u32 offset)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT_TEXT(dispatch_params != NULL && dispatch_params->m_Buffer != NULL,
                   "dispatch_params != NULL && dispatch_params->m_Buffer != NULL");
    if (!context || !dispatch_params || !dispatch_params->m_Buffer)
        return;
    Issue(context, false, true, [&](IContext* native) { native->DispatchIndirect(dispatch_params->m_Buffer, offset); });
}

void DispatchHint(Graphics::HContext_t*, i32, i32) {}

// ---- Input assembly ------------------------------------------------------------------------------------------------

bool IsKnownTopology(u32 topology)
{
    // Lists and strips, their adjacency forms, and patch lists of 1 to 32 control points.
    return (topology >= 1 && topology <= 5) || (topology >= 10 && topology <= 13) || (topology >= 33 && topology <= 64);
}

void SetPrimitiveType(Graphics::HContext_t* context, u32 topology)
{
    VD_ASSERT_TEXT(IsKnownTopology(topology), "unknown primitive type");
    if (!IsKnownTopology(topology))
        return;
    if (topology == context->m_Topology)
        return;
    context->m_Topology = topology;
    LockContext(context);
    context->m_DeviceContext->IASetPrimitiveTopology(topology);
    UnlockContext(context);
}

void SetIndexBuffer(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer)
{
    BindIndexBuffer(context, buffer ? buffer->m_Buffer : nullptr, buffer ? buffer->m_ElementSize : 2, true);
}

void SetIndexBufferLocked(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer)
{
    BindIndexBuffer(context, buffer ? buffer->m_Buffer : nullptr, buffer ? buffer->m_ElementSize : 2, false);
}

void SetIndexBufferRaw(Graphics::HContext_t* context, IBuffer* buffer, u32 format)
{
    context->m_IndexBuffer = buffer;
    context->m_DeviceContext->IASetIndexBuffer(buffer, format, 0);
}

void SetIndexBufferFromTextureBuffer(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer)
{
    BindIndexBuffer(context, buffer ? buffer->m_Buffer : nullptr, buffer ? buffer->m_ElementSize : 2, true);
}

void SetVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 stream, u32 offset,
                     u32 stride)
{
    BindVertexBuffer(context, buffer, stream, offset, stride, true);
}

void SetVertexBufferLocked(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 stream, u32 offset,
                           u32 stride)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    BindVertexBuffer(context, buffer, stream, offset, stride, false);
}

void ClearVertexBuffers(Graphics::HContext_t* context)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    IBuffer* buffers[MAX_VERTEX_STREAM_COUNT] = {};
    const u32 zeros[MAX_VERTEX_STREAM_COUNT] = {};
    LockContext(context);
    context->m_DeviceContext->IASetVertexBuffers(0, MAX_VERTEX_STREAM_COUNT, buffers, zeros, zeros);
    UnlockContext(context);
}

void SetStreamOutTarget(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 offset)
{
    IBuffer* target = buffer ? buffer->m_Buffer : nullptr;
    context->m_DeviceContext->SOSetTargets(1, &target, &offset);
}

u32 PrimitiveCountToVertexCount(u32 topology, u32 primitives)
{
    switch (topology)
    {
    case 1: return primitives;
    case 2: return primitives * 2;
    case 3: return primitives + 1;
    case 4: return primitives * 3;
    case 5: return primitives + 2;
    default: VD_ASSERT_TEXT(false, "unknown primitive type"); return 0;
    }
}

u32 VertexCountToPrimitiveCount(u32 topology, u32 vertices)
{
    const i32 n = i32(vertices);
    switch (topology)
    {
    case 1: return u32(n);
    case 2: return u32(n / 2);
    case 3: return u32(n - 1);
    case 4: return u32(n / 3);
    case 5: return u32(n - 2);
    default: VD_ASSERT_TEXT(false, "unknown primitive type"); return 0;
    }
}
