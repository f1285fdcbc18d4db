// Shader resources, samplers and unordered-access views bound to the six program stages, with the
// fragment stage's sampler cache; bindings reach the native context at once.
#include "libs/corelibs/base/assert.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
enum EBindStage : u32
{
    BIND_VERTEX,
    BIND_HULL,
    BIND_DOMAIN,
    BIND_GEOMETRY,
    BIND_FRAGMENT,
    BIND_COMPUTE,
};

void SetStageResources(IContext* native, EBindStage stage, u32 start, u32 count, IShaderResourceView* const* views)
{
    switch (stage)
    {
    case BIND_VERTEX: native->VSSetShaderResources(start, count, views); break;
    case BIND_HULL: native->HSSetShaderResources(start, count, views); break;
    case BIND_DOMAIN: native->DSSetShaderResources(start, count, views); break;
    case BIND_GEOMETRY: native->GSSetShaderResources(start, count, views); break;
    case BIND_FRAGMENT: native->PSSetShaderResources(start, count, views); break;
    case BIND_COMPUTE: native->CSSetShaderResources(start, count, views); break;
    }
}

void SetStageSamplers(IContext* native, EBindStage stage, u32 start, u32 count, ISamplerState* const* samplers)
{
    switch (stage)
    {
    case BIND_VERTEX: native->VSSetSamplers(start, count, samplers); break;
    case BIND_HULL: native->HSSetSamplers(start, count, samplers); break;
    case BIND_DOMAIN: native->DSSetSamplers(start, count, samplers); break;
    case BIND_GEOMETRY: native->GSSetSamplers(start, count, samplers); break;
    case BIND_FRAGMENT: native->PSSetSamplers(start, count, samplers); break;
    case BIND_COMPUTE: native->CSSetSamplers(start, count, samplers); break;
    }
}

bool ResourceSlotOk(Graphics::HContext_t* context, u32 index)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(index < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT);
    return context && index < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
}

void BindResource(Graphics::HContext_t* context, EBindStage stage, u32 index, IShaderResourceView* view, bool lock)
{
    if (lock)
        LockContext(context);
    SetStageResources(context->m_DeviceContext, stage, index, 1, &view);
    if (lock)
        UnlockContext(context);
}

void BindTexture(Graphics::HContext_t* context, EBindStage stage, u32 index, Graphics::HTexture_t* texture)
{
    if (!ResourceSlotOk(context, index))
        return;
    BindResource(context, stage, index, texture ? texture->m_SRV : nullptr, true);
}

void BindTextureBuffer(Graphics::HContext_t* context, EBindStage stage, u32 index, Graphics::HTextureBuffer_t* buffer,
                       bool lock)
{
    if (!ResourceSlotOk(context, index))
        return;
    if (lock)
        LockContext(context);
    // Bit 2 of the flags marks a buffer in the system-memory pool, which has no shader view.
    const bool system_memory = buffer && (buffer->m_Flags & 4) != 0;
    VD_ASSERT_TEXT(!system_memory, "!buffer || buffer->m_Staging==0");
    if (!system_memory)
        BindResource(context, stage, index, buffer ? buffer->m_SRV : nullptr, false);
    if (lock)
        UnlockContext(context);
}

void BindSampler(Graphics::HContext_t* context, EBindStage stage, u32 index, Graphics::HSamplerState_t* state)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(index < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT);
    VD_ASSERT_TEXT(state, "state");
    if (!context || index >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT || !state)
        return;
    ISamplerState* native = state->m_SamplerState;
    LockContext(context);
    SetStageSamplers(context->m_DeviceContext, stage, index, 1, &native);
    UnlockContext(context);
}

void ClearResources(Graphics::HContext_t* context, EBindStage stage, u32 first, u32 last)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(first <= last && last < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT);
    if (!context || first > last || last >= D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT)
        return;
    IShaderResourceView* views[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
    LockContext(context);
    SetStageResources(context->m_DeviceContext, stage, first, last - first + 1, views);
    UnlockContext(context);
}

/// Binds the fragment sampler unless the slot's cache holds it (or always when forced) and records it.
void BindFragmentSampler(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state, bool lock,
                         bool forced)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(index < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT);
    VD_ASSERT_TEXT(state, "state");
    if (!context || index >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT || !state)
        return;
    if (!forced && context->m_FragmentSamplers[index] == state)
        return;
    context->m_FragmentSamplers[index] = state;
    ISamplerState* native = state->m_SamplerState;
    if (lock)
        LockContext(context);
    context->m_DeviceContext->PSSetSamplers(index, 1, &native);
    if (lock)
        UnlockContext(context);
}

void BindFragmentTexture(Graphics::HContext_t* context, u32 sampler, Graphics::HTexture_t* texture,
                         Graphics::HSamplerState_t* state, bool lock)
{
    VD_ASSERT(sampler < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT);
    if (!context || sampler >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT)
        return;
    if (lock)
        LockContext(context);
    if (texture)
        BindFragmentSampler(context, sampler, state, false, false);
    BindResource(context, BIND_FRAGMENT, sampler, texture ? texture->m_SRV : nullptr, false);
    if (lock)
        UnlockContext(context);
}

bool UnorderedSlotOk(Graphics::HContext_t* context, u32 index)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(index < D3D11_PS_CS_UAV_REGISTER_COUNT);
    return context && index < D3D11_PS_CS_UAV_REGISTER_COUNT;
}

void BindUnordered(Graphics::HContext_t* context, u32 index, IUnorderedAccessView* view, const u32* initial_count)
{
    LockContext(context);
    context->m_DeviceContext->CSSetUnorderedAccessViews(index, 1, &view, initial_count);
    UnlockContext(context);
}
} // namespace

// The family of each stage: one shader resource, one texture buffer, one sampler, a range of resources.
#define DEFINE_STAGE_BINDINGS(Stage, stage)                                                                            \
    void Set##Stage##ShaderResource(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture)        \
    {                                                                                                                  \
        BindTexture(context, stage, index, texture);                                                                   \
    }                                                                                                                  \
    void Set##Stage##TextureBuffer(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer)    \
    {                                                                                                                  \
        BindTextureBuffer(context, stage, index, buffer, true);                                                        \
    }                                                                                                                  \
    void Set##Stage##SamplerState(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state)       \
    {                                                                                                                  \
        BindSampler(context, stage, index, state);                                                                     \
    }                                                                                                                  \
    void Clear##Stage##ShaderResources(Graphics::HContext_t* context, u32 first, u32 last)                          \
    {                                                                                                                  \
        ClearResources(context, stage, first, last);                                                                   \
    }

DEFINE_STAGE_BINDINGS(Vertex, BIND_VERTEX)
DEFINE_STAGE_BINDINGS(Hull, BIND_HULL)
DEFINE_STAGE_BINDINGS(Domain, BIND_DOMAIN)
DEFINE_STAGE_BINDINGS(Geometry, BIND_GEOMETRY)
#undef DEFINE_STAGE_BINDINGS

void SetVertexTextureBufferLocked(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer)
{
    BindTextureBuffer(context, BIND_VERTEX, index, buffer, false);
}

// ---- Fragment stage -------------------------------------------------------------------------------------------

void SetFragmentShaderResource(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture)
{
    BindTexture(context, BIND_FRAGMENT, index, texture);
}

void SetFragmentShaderResourceLocked(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture)
{
    if (!ResourceSlotOk(context, index))
        return;
    BindResource(context, BIND_FRAGMENT, index, texture ? texture->m_SRV : nullptr, false);
}

void SetFragmentTextureBuffer(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer)
{
    BindTextureBuffer(context, BIND_FRAGMENT, index, buffer, true);
}

void SetFragmentTextureBufferLocked(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer)
{
    BindTextureBuffer(context, BIND_FRAGMENT, index, buffer, false);
}

void SetFragmentSamplerState(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state)
{
    BindFragmentSampler(context, index, state, true, false);
}

void SetFragmentSamplerStateLocked(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state)
{
    BindFragmentSampler(context, index, state, false, false);
}

void SetFragmentSamplerStateForced(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state)
{
    BindFragmentSampler(context, index, state, false, true);
}

void ClearFragmentShaderResources(Graphics::HContext_t* context, u32 first, u32 last)
{
    ClearResources(context, BIND_FRAGMENT, first, last);
}

void SetFragmentTexture(Graphics::HContext_t* context, u32 sampler, Graphics::HTexture_t* texture,
                        Graphics::HSamplerState_t* state)
{
    VD_ASSERT_TEXT(context, "context");
    BindFragmentTexture(context, sampler, texture, state, true);
}

void SetFragmentTextureLocked(Graphics::HContext_t* context, u32 sampler, Graphics::HTexture_t* texture,
                              Graphics::HSamplerState_t* state)
{
    VD_ASSERT(context != 0);
    BindFragmentTexture(context, sampler, texture, state, false);
}

void ClearFragmentTextures(Graphics::HContext_t* context, u32 first, u32 last)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT_TEXT(first <= last && last < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT,
                   "first <= last && last < COMMON_MAX_SAMPLER_SLOT_COUNT");
    if (!context || first > last || last >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT)
        return;
    ClearResources(context, BIND_FRAGMENT, first, last);
    for (u32 slot = first; slot <= last; ++slot)
        context->m_FragmentSamplers[slot] = nullptr;
}

// ---- Compute stage ----------------------------------------------------------------------------------------------

void SetComputeShaderResource(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture)
{
    VD_ASSERT(texture == NULL || texture->m_SRV != NULL);
    BindTexture(context, BIND_COMPUTE, index, texture);
}

void SetComputeTextureBuffer(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer == NULL || buffer->m_SRV != NULL);
    BindTextureBuffer(context, BIND_COMPUTE, index, buffer, true);
}

void SetComputeTextureBufferLocked(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer)
{
    VD_ASSERT(buffer == NULL || buffer->m_SRV != NULL);
    BindTextureBuffer(context, BIND_COMPUTE, index, buffer, false);
}

void SetComputeSamplerState(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state)
{
    BindSampler(context, BIND_COMPUTE, index, state);
}

void ClearComputeShaderResources(Graphics::HContext_t* context, u32 first, u32 last)
{
    ClearResources(context, BIND_COMPUTE, first, last);
}

void SetComputeUnorderedTexture(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture)
{
    VD_ASSERT(texture == NULL || texture->m_UAV != NULL);
    if (UnorderedSlotOk(context, index))
        BindUnordered(context, index, texture ? texture->m_UAV : nullptr, nullptr);
}

void SetComputeUnorderedBuffer(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer,
                               i32 initial_count)
{
    VD_ASSERT(buffer == NULL || buffer->m_UAV != NULL);
    const u32 count = u32(initial_count);
    if (UnorderedSlotOk(context, index))
        BindUnordered(context, index, buffer ? buffer->m_UAV : nullptr, initial_count == -1 ? nullptr : &count);
}

void SetComputeUnorderedVertexBuffer(Graphics::HContext_t* context, u32 index, Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer == NULL || buffer->m_UAV != NULL);
    if (UnorderedSlotOk(context, index))
        BindUnordered(context, index, buffer ? buffer->m_UAV : nullptr, nullptr);
}

void SetComputeUnorderedIndexBuffer(Graphics::HContext_t* context, u32 index, Graphics::HIndexBuffer_t* index_buffer)
{
    VD_ASSERT(index_buffer == NULL || index_buffer->m_UAV != NULL);
    if (UnorderedSlotOk(context, index))
        BindUnordered(context, index, index_buffer ? index_buffer->m_UAV : nullptr, nullptr);
}

void SetComputeVertexBufferResource(Graphics::HContext_t* context, u32 index, Graphics::HVertexBuffer_t* buffer)
{
    VD_ASSERT(buffer == NULL || buffer->m_SRV != NULL);
    if (ResourceSlotOk(context, index))
        BindResource(context, BIND_COMPUTE, index, buffer ? buffer->m_SRV : nullptr, true);
}

void SetComputeIndexBufferResource(Graphics::HContext_t* context, u32 index, Graphics::HIndexBuffer_t* index_buffer)
{
    VD_ASSERT_TEXT(index_buffer == NULL || index_buffer->m_SRV != NULL, "buffer == NULL || buffer->m_SRV != NULL");
    if (ResourceSlotOk(context, index))
        BindResource(context, BIND_COMPUTE, index, index_buffer ? index_buffer->m_SRV : nullptr, true);
}

void ClearComputeUnorderedAccessViews(Graphics::HContext_t* context, u32 first, u32 last)
{
    VD_ASSERT_TEXT(context, "context");
    VD_ASSERT(first <= last && last < D3D11_PS_CS_UAV_REGISTER_COUNT);
    if (!context || first > last || last >= D3D11_PS_CS_UAV_REGISTER_COUNT)
        return;
    IUnorderedAccessView* views[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
    LockContext(context);
    context->m_DeviceContext->CSSetUnorderedAccessViews(first, last - first + 1, views, nullptr);
    UnlockContext(context);
}

void ClearComputeUnorderedBuffers(Graphics::HContext_t* context, u32 first, u32 last)
{
    ClearComputeUnorderedAccessViews(context, first, last);
}
