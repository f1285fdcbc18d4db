// The context's render-state cache: three packed 64-bit keys (blend, depth-stencil, rasterizer) edited by
// the setters, turned into native state objects on first use and bound only when they change; the
// emulated alpha test; and ApplyPendingState, which brings the native context up to date before a draw.
#include <cmath>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
constexpr u64 RESET_DEPTH_STENCIL_KEY = 0xB;
constexpr u64 RESET_BLEND_KEY = 0xF2421108;
constexpr u64 RESET_RASTERIZER_KEY = 0xF;
constexpr u64 NEW_CONTEXT_APPLIED_RASTERIZER_KEY = 0xD;
constexpr u32 ALPHA_DIRTY = 1;
constexpr u32 ALPHA_ENABLED = 2;
constexpr u32 ALPHA_TEST_SLOT = 4;

/// Replaces `width` bits of the key at `shift` with the value (masked to the width).
inline void SetField(u64& key, u32 shift, u32 width, u64 value)
{
    const u64 mask = ((u64(1) << width) - 1) << shift;
    key = (key & ~mask) | ((value << shift) & mask);
}

inline u32 Field(u64 key, u32 shift, u32 width)
{
    return u32((key >> shift) & ((u64(1) << width) - 1));
}

#define CHECK_CONTEXT(context)                                                                                         \
    VD_ASSERT(context != 0);                                                                                           \
    if (!context)                                                                                                      \
    return

IDepthStencilState* MakeDepthStencilState(Graphics::HContext_t* context, u64 key)
{
    SDepthStencilDesc desc;
    desc.m_DepthEnable = Field(key, 0, 1);
    desc.m_DepthWriteMask = Field(key, 1, 1);
    desc.m_DepthFunc = Field(key, 2, 4);
    desc.m_StencilEnable = Field(key, 6, 1);
    desc.m_FrontFace.m_StencilFunc = Field(key, 7, 4);
    desc.m_StencilReadMask = u8(Field(key, 11, 8));
    desc.m_StencilWriteMask = u8(Field(key, 19, 8));
    desc.m_FrontFace.m_StencilFailOp = Field(key, 27, 4);
    desc.m_FrontFace.m_StencilDepthFailOp = Field(key, 32, 4);
    desc.m_FrontFace.m_StencilPassOp = Field(key, 36, 4);
    // Stencil fields never set hold 0, which the GPU refuses even with stencil off: they mean its defaults.
    SDepthStencilOpDesc& face = desc.m_FrontFace;
    face.m_StencilFunc = face.m_StencilFunc ? face.m_StencilFunc : u32(D3D11_COMPARISON_ALWAYS);
    face.m_StencilFailOp = face.m_StencilFailOp ? face.m_StencilFailOp : u32(D3D11_STENCIL_OP_KEEP);
    face.m_StencilDepthFailOp = face.m_StencilDepthFailOp ? face.m_StencilDepthFailOp : u32(D3D11_STENCIL_OP_KEEP);
    face.m_StencilPassOp = face.m_StencilPassOp ? face.m_StencilPassOp : u32(D3D11_STENCIL_OP_KEEP);
    desc.m_DepthFunc = desc.m_DepthFunc ? desc.m_DepthFunc : u32(D3D11_COMPARISON_LESS);
    desc.m_BackFace = desc.m_FrontFace;
    IDepthStencilState* state = nullptr;
    const HRESULT hr = context->m_OwnerDevice->m_Device->CreateDepthStencilState(&desc, &state);
    if (Failed(hr))
        ReportError(context->m_OwnerDevice, DEPTHSTENCILSSTATE_CREATION_FAILED, hr);
    return state;
}

IBlendState* MakeBlendState(Graphics::HContext_t* context, u64 key)
{
    SBlendDesc desc;
    desc.m_AlphaToCoverageEnable = Field(key, 1, 1);
    desc.m_IndependentBlendEnable = 1;
    for (u32 target = 0; target < 8; ++target)
    {
        SRenderTargetBlendDesc& blend = desc.m_RenderTarget[target];
        blend.m_BlendEnable = Field(key, 0, 1);
        blend.m_SrcBlend = Field(key, 2, 5);
        blend.m_SrcBlendAlpha = Field(key, 7, 5);
        blend.m_DestBlend = Field(key, 12, 5);
        blend.m_DestBlendAlpha = Field(key, 17, 5);
        blend.m_BlendOp = Field(key, 22, 3);
        blend.m_BlendOpAlpha = Field(key, 25, 3);
        blend.m_RenderTargetWriteMask = u8(Field(key, 28 + 4 * target, 4));
    }
    IBlendState* state = nullptr;
    const HRESULT hr = context->m_OwnerDevice->m_Device->CreateBlendState(&desc, &state);
    if (Failed(hr))
        ReportError(context->m_OwnerDevice, BLENDSTATE_CREATION_FAILED, hr);
    return state;
}

IRasterizerState* MakeRasterizerState(Graphics::HContext_t* context, u64 key)
{
    SRasterizerDesc desc;
    desc.m_FillMode = Field(key, 0, 2);
    desc.m_CullMode = Field(key, 2, 2);
    desc.m_FrontCounterClockwise = 1;
    desc.m_DepthBias = i32(i16(u16(Field(key, 16, 16))));
    desc.m_DepthBiasClamp = 0.0f;
    const u32 slope_bits = Field(key, 32, 32);
    std::memcpy(&desc.m_SlopeScaledDepthBias, &slope_bits, sizeof(slope_bits));
    desc.m_DepthClipEnable = Field(key, 6, 1) ? 0 : 1;
    desc.m_ScissorEnable = Field(key, 7, 1);
    desc.m_MultisampleEnable = Field(key, 4, 1);
    desc.m_AntialiasedLineEnable = Field(key, 5, 1);
    IRasterizerState* state = nullptr;
    const HRESULT hr = context->m_OwnerDevice->m_Device->CreateRasterizerState(&desc, &state);
    if (Failed(hr))
        ReportError(context->m_OwnerDevice, RASTERIZERSTATE_CREATION_FAILED, hr);
    return state;
}

/// The map's object for the key, made on a miss (a failed creation is not kept, so it is tried again).
template <typename TState, typename TMake>
TState* FindOrMake(TStateMap<TState>& map, Graphics::HContext_t* context, u64 key, TMake make)
{
    auto it = map.find(key);
    if (it != map.end())
        return it->second;
    TState* state = make(context, key);
    if (state)
        map.emplace(key, state);
    return state;
}

void UploadFloatConstants(Graphics::HContext_t* context)
{
    // The sixteen dirty bytes read as two words: most draws have nothing to upload.
    static_assert(sizeof(context->m_FloatCBDirty) == 16, "four stages of four slots");
    u64 words[2];
    std::memcpy(words, context->m_FloatCBDirty, sizeof(words));
    if (!(words[0] | words[1]))
        return;
    SGraphicsDevice* device = context->m_OwnerDevice;
    for (u32 stage = 0; stage < FLOAT_STAGE_COUNT; ++stage)
    {
        u8* dirty = context->m_FloatCBDirty[stage];
        if (!(dirty[0] | dirty[1] | dirty[2] | dirty[3]))
            continue;
        for (u32 slot = 0; slot < CB_COUNT; ++slot)
        {
            const Graphics::SFloatCBState& state = context->m_FloatCBState[stage][slot];
            if (!dirty[slot] || !state.m_Buffer || state.m_SizeClass < 0)
                continue;
            const u32 registers = g_FloatConstantClasses[state.m_SizeClass];
            SMappedSubresource mapped;
            const HRESULT hr =
                context->m_DeviceContext->Map(state.m_Buffer->m_Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            VD_ASSERT_TEXT(hr == S_OK, "hr == S_OK");
            if (hr != S_OK)
                continue;
            std::memcpy(mapped.m_Data, context->m_FloatConstants[stage][state.m_Base], registers * 16u);
            context->m_DeviceContext->Unmap(state.m_Buffer->m_Buffer, 0);
            device->m_FrameCounters[FRAMECOUNTER_UPLOADED + stage] += registers * 16u;
        }
        std::memset(dirty, 0, CB_COUNT);
    }
}

void SetLiveAlphaPair(Graphics::HContext_t* context, f32 scale, f32 bias)
{
    context->m_AlphaTestLive[0] = scale;
    context->m_AlphaTestLive[1] = bias;
    context->m_AlphaTestFlags |= ALPHA_DIRTY;
}
} // namespace

void InitialiseContextState(Graphics::HContext_t* context)
{
    ResetContextState(context);
    // A new context has the reset keys applied for depth-stencil and blend; its rasterizer differs.
    context->m_AppliedDepthStencilKey = context->m_CurrentDepthStencilKey;
    context->m_AppliedBlendKey = context->m_CurrentBlendKey;
    context->m_AppliedRasterizerKey = NEW_CONTEXT_APPLIED_RASTERIZER_KEY;
}

void ResetContextState(Graphics::HContext_t* context)
{
    CHECK_CONTEXT(context);
    for (f32& channel : context->m_BlendColor)
        channel = 1.0f;
    context->m_CurrentDepthStencilKey = RESET_DEPTH_STENCIL_KEY;
    context->m_CurrentBlendKey = RESET_BLEND_KEY;
    context->m_CurrentRasterizerKey = RESET_RASTERIZER_KEY;
    context->m_AppliedDepthStencilKey = ~RESET_DEPTH_STENCIL_KEY;
    context->m_AppliedBlendKey = ~RESET_BLEND_KEY;
    context->m_AppliedRasterizerKey = ~RESET_RASTERIZER_KEY;
    context->m_AppliedStencilRef = 0;
    context->m_CurrentStencilRef = 0;
    context->m_AppliedSampleMask = 0xFFFFFFFF;
    context->m_CurrentSampleMask = 0xFFFFFFFF;
    context->m_AppliedBlendColor = 0xFFFFFFFF;
    context->m_CurrentBlendColor = 0xFFFFFFFF;
    context->m_AlphaTestLive[0] = context->m_AlphaTestLive[1] = 0.0f;
    context->m_AlphaTestConfigured[0] = context->m_AlphaTestConfigured[1] = 0.0f;
    context->m_AlphaTestFlags = ALPHA_DIRTY;
    context->m_Topology = 0;
    context->m_IndexBuffer = nullptr;
    context->m_VertexProgram = nullptr;
    context->m_VertexDeclaration = nullptr;
    context->m_FragmentProgram = nullptr;
    context->m_ComputeProgram = nullptr;
    context->m_HullProgram = nullptr;
    context->m_DomainProgram = nullptr;
    context->m_GeometryProgram = nullptr;
    std::memset(context->m_FragmentSamplers, 0, sizeof(context->m_FragmentSamplers));
    for (auto& stage : context->m_FloatCBState)
        for (Graphics::SFloatCBState& state : stage)
        {
            state.m_Buffer = nullptr;
            state.m_SizeClass = -1;
        }
    std::memset(context->m_FloatCBDirty, 0, sizeof(context->m_FloatCBDirty));
    context->m_RecordingCommandBuffer = nullptr;
}

void ApplyPendingState(Graphics::HContext_t* context)
{
    CHECK_CONTEXT(context);
    IContext* native = context->m_DeviceContext;
    UploadFloatConstants(context);
    if ((context->m_AlphaTestFlags & ALPHA_DIRTY) && context->m_AlphaTestCB)
    {
        f32 constants[16] = {context->m_AlphaTestLive[0], context->m_AlphaTestLive[1]};
        native->UpdateSubresource(context->m_AlphaTestCB->m_Buffer, 0, nullptr, constants, 0, 0);
        native->PSSetConstantBuffers(ALPHA_TEST_SLOT, 1, &context->m_AlphaTestCB->m_Buffer);
        context->m_AlphaTestFlags &= ~ALPHA_DIRTY;
        context->m_OwnerDevice->m_FrameCounters[FRAMECOUNTER_UPLOADED + FLOAT_STAGE_FRAGMENT] += 16;
    }
    if (context->m_CurrentDepthStencilKey != context->m_AppliedDepthStencilKey ||
        context->m_CurrentStencilRef != context->m_AppliedStencilRef)
    {
        IDepthStencilState* state = FindOrMake(context->m_DepthStencilStates, context,
                                               context->m_CurrentDepthStencilKey, MakeDepthStencilState);
        native->OMSetDepthStencilState(state, context->m_CurrentStencilRef);
        context->m_AppliedDepthStencilKey = context->m_CurrentDepthStencilKey;
        context->m_AppliedStencilRef = context->m_CurrentStencilRef;
    }
    if (context->m_CurrentBlendKey != context->m_AppliedBlendKey ||
        context->m_CurrentBlendColor != context->m_AppliedBlendColor ||
        context->m_CurrentSampleMask != context->m_AppliedSampleMask)
    {
        IBlendState* state = FindOrMake(context->m_BlendStates, context, context->m_CurrentBlendKey, MakeBlendState);
        native->OMSetBlendState(state, context->m_BlendColor, context->m_CurrentSampleMask);
        context->m_AppliedBlendKey = context->m_CurrentBlendKey;
        context->m_AppliedBlendColor = context->m_CurrentBlendColor;
        context->m_AppliedSampleMask = context->m_CurrentSampleMask;
    }
    if (context->m_CurrentRasterizerKey != context->m_AppliedRasterizerKey)
    {
        IRasterizerState* state =
            FindOrMake(context->m_RasterizerStates, context, context->m_CurrentRasterizerKey, MakeRasterizerState);
        native->RSSetState(state);
        context->m_AppliedRasterizerKey = context->m_CurrentRasterizerKey;
    }
}

void BindAlphaTestConstants(Graphics::HContext_t* context)
{
    if (context->m_AlphaTestCB && context->m_DeviceContext)
        context->m_DeviceContext->PSSetConstantBuffers(ALPHA_TEST_SLOT, 1, &context->m_AlphaTestCB->m_Buffer);
}

void CreateAlphaTestConstants(Graphics::HContext_t* context)
{
    SConstantBufferParams params;
    params.m_SizeInBytes = 64;
    params.m_UsageType = USAGETYPE_DEFAULT;
    params.m_Name = "AlphaTestCB";
    params.m_MemoryTag.m_Value = context->m_OwnerDevice->m_MemoryTag;
    context->m_AlphaTestCB = CreateConstantBuffer(context->m_OwnerDevice, params);
    context->m_AlphaTestFlags |= ALPHA_DIRTY;
}

// ---- Setters
// ---------------------------------------------------------------------------------------------------------

void SetBlendEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentBlendKey, 0, 1, enable);
}

void SetAlphaToCoverageEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentBlendKey, 1, 1, enable);
}

void SetBlendFunction(Graphics::HContext_t* context, u32 source, u32 source_alpha, u32 destination,
                      u32 destination_alpha)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentBlendKey, 2, 5, source);
    SetField(context->m_CurrentBlendKey, 7, 5, source_alpha);
    SetField(context->m_CurrentBlendKey, 12, 5, destination);
    SetField(context->m_CurrentBlendKey, 17, 5, destination_alpha);
}

void SetBlendOperation(Graphics::HContext_t* context, u32 colour_operation, u32 alpha_operation)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentBlendKey, 22, 3, colour_operation);
    SetField(context->m_CurrentBlendKey, 25, 3, alpha_operation);
}

void SetColorWriteMask(Graphics::HContext_t* context, u32 masks)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentBlendKey, 28, 32, masks);
}

void SetBlendColor(Graphics::HContext_t* context, u32 packed_colour)
{
    CHECK_CONTEXT(context);
    context->m_CurrentBlendColor = packed_colour;
    for (u32 i = 0; i < 4; ++i)
        context->m_BlendColor[i] = f32((packed_colour >> (8 * i)) & 0xFF) * (1.0f / 255.0f);
}

void SetMultisample(Graphics::HContext_t* context, u32 enable, u32 sample_mask)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentRasterizerKey, 4, 1, enable);
    context->m_CurrentSampleMask = sample_mask;
}

void SetFillMode(Graphics::HContext_t* context, u32 mode)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentRasterizerKey, 0, 2, mode);
}

void SetCullMode(Graphics::HContext_t* context, u32 mode)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentRasterizerKey, 2, 2, mode);
}

void SetAntialiasedLineEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentRasterizerKey, 5, 1, enable);
}

void SetDepthClampEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentRasterizerKey, 6, 1, enable);
}

void SetScissorEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentRasterizerKey, 7, 1, enable);
}

void SetDepthBias(Graphics::HContext_t* context, f32 slope_scale, f32 bias)
{
    CHECK_CONTEXT(context);
    u32 slope_bits = 0;
    std::memcpy(&slope_bits, &slope_scale, sizeof(slope_bits));
    SetField(context->m_CurrentRasterizerKey, 32, 32, slope_bits);
    // Rounded half up; the field is a signed 16-bit value.
    const f32 rounded = std::floor(bias + 0.5f);
    const i32 clamped = rounded < -32768.0f ? -32768 : (rounded > 32767.0f ? 32767 : i32(rounded));
    SetField(context->m_CurrentRasterizerKey, 16, 16, u16(i16(clamped)));
}

void SetDepthBiasEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    if (enable)
        return;
    SetField(context->m_CurrentRasterizerKey, 16, 16, 0);
    SetField(context->m_CurrentRasterizerKey, 32, 32, 0);
}

void SetDepthTest(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 0, 1, enable);
}

void SetDepthWrite(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 1, 1, enable);
}

void SetDepthFunction(Graphics::HContext_t* context, u32 comparison)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 2, 4, comparison);
}

void SetStencilTest(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 6, 1, enable);
}

void SetStencilFunction(Graphics::HContext_t* context, u32 comparison, u32 reference, u32 read_mask)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 7, 4, comparison);
    SetField(context->m_CurrentDepthStencilKey, 11, 8, read_mask);
    context->m_CurrentStencilRef = reference;
}

void SetStencilWriteMask(Graphics::HContext_t* context, u32 mask)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 19, 8, mask);
}

void SetStencilOperation(Graphics::HContext_t* context, u32 stencil_fail, u32 depth_fail, u32 pass)
{
    CHECK_CONTEXT(context);
    SetField(context->m_CurrentDepthStencilKey, 27, 4, stencil_fail);
    SetField(context->m_CurrentDepthStencilKey, 32, 4, depth_fail);
    SetField(context->m_CurrentDepthStencilKey, 36, 4, pass);
}

void SetAlphaTestEnable(Graphics::HContext_t* context, u32 enable)
{
    CHECK_CONTEXT(context);
    const bool on = enable != 0;
    if (on == ((context->m_AlphaTestFlags & ALPHA_ENABLED) != 0))
        return;
    if (on)
    {
        context->m_AlphaTestFlags |= ALPHA_ENABLED;
        SetLiveAlphaPair(context, context->m_AlphaTestConfigured[0], context->m_AlphaTestConfigured[1]);
    }
    else
    {
        // Disabled: every fragment is kept.
        context->m_AlphaTestFlags &= ~ALPHA_ENABLED;
        SetLiveAlphaPair(context, 0.0f, 1.0f);
    }
}

void SetAlphaTestFunction(Graphics::HContext_t* context, u32 comparison, i32 reference)
{
    CHECK_CONTEXT(context);
    const f32 r = f32(reference);
    f32 scale = 0.0f;
    f32 bias = 0.0f;
    switch (comparison)
    {
    case D3D11_COMPARISON_NEVER:
        scale = 0.0f;
        bias = -1.0f;
        break;
    case D3D11_COMPARISON_LESS:
        scale = -255.0f;
        bias = r + 0.5f;
        break;
    case D3D11_COMPARISON_LESS_EQUAL:
        scale = -255.0f;
        bias = r - 0.5f;
        break;
    case D3D11_COMPARISON_GREATER:
        scale = 255.0f;
        bias = -r - 0.5f;
        break;
    case D3D11_COMPARISON_GREATER_EQUAL:
        scale = 255.0f;
        bias = 0.5f - r;
        break;
    case D3D11_COMPARISON_ALWAYS:
        scale = 0.0f;
        bias = 1.0f;
        break;
    default:
        // Equal and not-equal cannot be expressed as a scale and a bias.
        VD_ASSERT(false);
        return;
    }
    context->m_AlphaTestConfigured[0] = scale;
    context->m_AlphaTestConfigured[1] = bias;
    if ((context->m_AlphaTestFlags & ALPHA_ENABLED) &&
        (context->m_AlphaTestLive[0] != scale || context->m_AlphaTestLive[1] != bias))
        SetLiveAlphaPair(context, scale, bias);
}
