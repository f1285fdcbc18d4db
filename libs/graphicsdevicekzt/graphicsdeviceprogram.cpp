// Programs of the six stages and their binding, the pooled float-constant buffers of four stages with
// their CPU shadows, caller-owned constant buffers, GPU queries, command buffers and the frame-timing
// begin, plus the binding of render setups these need.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

namespace
{
constexpr u32 ALPHA_TEST_SLOT = 4;

const char* const g_CountAssertTexts[FLOAT_STAGE_COUNT] = {
    "index + count <= context->m_VPFloatCBState[buffer].m_Count",
    "index + count <= context->m_FPFloatCBState[buffer].m_Count",
    "index + count <= context->m_CPFloatCBState[buffer].m_Count",
    "index + count <= context->m_GPFloatCBState[buffer].m_Count",
};

/// Binds a constant buffer to a slot of a float-constant stage on the native context.
void BindStageConstantBuffer(IContext* native, u32 stage, u32 slot, IBuffer* buffer)
{
    switch (stage)
    {
    case FLOAT_STAGE_VERTEX: native->VSSetConstantBuffers(slot, 1, &buffer); break;
    case FLOAT_STAGE_FRAGMENT: native->PSSetConstantBuffers(slot, 1, &buffer); break;
    case FLOAT_STAGE_COMPUTE: native->CSSetConstantBuffers(slot, 1, &buffer); break;
    default: native->GSSetConstantBuffers(slot, 1, &buffer); break;
    }
}

void EmptyFloatSlot(Graphics::HContext_t* context, u32 stage, u32 slot)
{
    Graphics::SFloatCBState& state = context->m_FloatCBState[stage][slot];
    state.m_Buffer = nullptr;
    state.m_SizeClass = -1;
    state.m_Base = 0;
    state.m_Count = 0;
    context->m_FloatCBDirty[stage][slot] = 0;
}

void SizeFloatConstants(Graphics::HContext_t* context, u32 stage, i32 buffer, u32 base, u32 count)
{
    VD_ASSERT(context != 0);
    VD_ASSERT_TEXT(u32(buffer) < CB_COUNT, "buffer < CB_COUNT");
    if (!context || u32(buffer) >= CB_COUNT)
        return;
    Graphics::SFloatCBState& state = context->m_FloatCBState[stage][buffer];
    if (count == 0)
    {
        state.m_Buffer = nullptr;
        state.m_SizeClass = -1;
        context->m_FloatCBDirty[stage][buffer] = 0;
        state.m_Base = base;
        state.m_Count = count;
        return;
    }
    i32 size_class = 0;
    if (count > 1)
    {
        size_class = -1;
        for (u32 c = 1; c < FLOAT_CONSTANT_CLASS_COUNT && size_class < 0; ++c)
            if (g_FloatConstantClasses[c] >= count)
                size_class = i32(c);
    }
    // The upload copies the whole class from the shadow: it must end inside the 512 registers.
    const bool fits = size_class >= 0 && u64(base) + g_FloatConstantClasses[size_class] <= FLOAT_CONSTANT_REGISTERS;
    VD_ASSERT_TEXT(fits, "base + size class registers <= FLOAT_CONSTANT_REGISTERS");
    if (!fits)
    {
        EmptyFloatSlot(context, stage, u32(buffer));
        return;
    }
    if (size_class != state.m_SizeClass)
    {
        state.m_Buffer = context->m_FloatCBPool[stage][size_class][buffer];
        state.m_SizeClass = size_class;
        context->m_FloatCBDirty[stage][buffer] = 1;
        LockContext(context);
        BindStageConstantBuffer(context->m_DeviceContext, stage, u32(buffer),
                                state.m_Buffer ? state.m_Buffer->m_Buffer : nullptr);
        UnlockContext(context);
    }
    else if (base != state.m_Base)
        context->m_FloatCBDirty[stage][buffer] = 1;
    state.m_Base = base;
    state.m_Count = count;
}

void WriteFloatConstants(Graphics::HContext_t* context, u32 stage, i32 buffer, u32 index, const f32* data, u32 count)
{
    VD_ASSERT(context != 0);
    VD_ASSERT_TEXT(u32(buffer) < CB_COUNT, "buffer < CB_COUNT");
    if (!context || u32(buffer) >= CB_COUNT)
        return;
    Graphics::SFloatCBState& state = context->m_FloatCBState[stage][buffer];
    VD_ASSERT_TEXT(u64(index) + count <= state.m_Count, g_CountAssertTexts[stage]);
    VD_ASSERT(count > 0);
    // Registers past the shadow are never written.
    const u64 first = u64(state.m_Base) + index;
    if (!data || count == 0 || first + count > FLOAT_CONSTANT_REGISTERS)
        return;
    f32(*shadow)[4] = &context->m_FloatConstants[stage][first];
    u32 equal = 0;
    while (equal < count && std::memcmp(shadow[equal], data + 4 * equal, 16) == 0)
        ++equal;
    if (equal == count)
        return;
    std::memcpy(shadow[equal], data + 4 * equal, (count - equal) * 16u);
    context->m_OwnerDevice->m_FrameCounters[FRAMECOUNTER_WRITTEN + stage] += count * 16u;
    context->m_FloatCBDirty[stage][buffer] = 1;
}

void SetCallerConstantBuffer(Graphics::HContext_t* context, u32 stage, u32 slot, Graphics::HConstantBuffer_t* buffer,
                             bool lock)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    if (lock)
        LockContext(context);
    BindStageConstantBuffer(context->m_DeviceContext, stage, slot, buffer ? buffer->m_Buffer : nullptr);
    if (lock)
        UnlockContext(context);
    if (slot < CB_COUNT)
        EmptyFloatSlot(context, stage, slot);
}

/// Creates a program record of the kind with the shader of its stage.
template <typename TProgram>
TProgram* CreateProgram(SGraphicsDevice* device, const SProgramParams& creation_params, u32 kind, i32 fail_code,
                        HRESULT (IDevice::*create)(const void*, u64, void*, IShader**))
{
    VD_ASSERT(creation_params.m_Code != 0);
    TProgram* program = AllocateDeviceRecord<TProgram>(device, kind);
    if (!program)
        return nullptr;
    if (creation_params.m_Code)
    {
        const HRESULT hr = (device->m_Device->*create)(creation_params.m_Code, creation_params.m_CodeSize, nullptr,
                                                       &program->m_Program);
        if (Failed(hr))
            ReportError(device, fail_code, hr);
        NameNativeObject(program->m_Program, creation_params.m_Name);
    }
    NotifyResourceCreated(device, program, kind, creation_params.m_Name);
    return program;
}

/// Unbinds the program from the immediate context when bound there, releases it and frees the record.
template <typename TProgram, typename TUnbind>
void DestroyProgram(SGraphicsDevice* device, TProgram* program, u32 kind, TProgram* bound, TUnbind unbind)
{
    VD_ASSERT(program != 0);
    if (!program)
        return;
    NotifyResourceDestroyed(device, program, kind);
    if (program->m_Program)
    {
        if (device->m_Context && bound == program)
            unbind(device->m_Context);
        SafeRelease(program->m_Program);
    }
}

IQuery* CreateNativeQuery(SGraphicsDevice* device, u32 kind, i32 fail_code)
{
    SQueryDesc desc;
    desc.m_Query = kind;
    IQuery* query = nullptr;
    const HRESULT hr = device->m_Device->CreateQuery(&desc, &query);
    if (Failed(hr))
        ReportError(device, fail_code, hr);
    return query;
}
} // namespace

// ---- Programs ----------------------------------------------------------------------------------------------------

Graphics::HVertexProgram_t* CreateVertexProgram(SGraphicsDevice* device, const SProgramParams& creation_params)
{
    VD_ASSERT(creation_params.m_Code != 0);
    Graphics::HVertexProgram_t* program =
        AllocateDeviceRecord<Graphics::HVertexProgram_t>(device, RESOURCETYPE_VERTEXPROGRAM);
    if (!program)
        return nullptr;
    const HRESULT hr = device->m_Device->CreateVertexShader(creation_params.m_Code, creation_params.m_CodeSize, nullptr,
                                                            &program->m_Program);
    if (Failed(hr))
        ReportError(device, VERTEXPROGRAM_CREATION_FAILED, hr);
    // A failed creation leaves nothing to name.
    NameNativeObject(program->m_Program, creation_params.m_Name);
    if (creation_params.m_Code && creation_params.m_CodeSize)
    {
        program->m_ByteCode = AllocateDeviceBlock(device, creation_params.m_CodeSize);
        if (program->m_ByteCode)
        {
            std::memcpy(program->m_ByteCode, creation_params.m_Code, creation_params.m_CodeSize);
            program->m_ByteCodeSize = creation_params.m_CodeSize;
        }
    }
    NotifyResourceCreated(device, program, RESOURCETYPE_VERTEXPROGRAM, creation_params.m_Name);
    return program;
}

Graphics::HFragmentProgram_t* CreateFragmentProgram(SGraphicsDevice* device, const SProgramParams& creation_params)
{
    return CreateProgram<Graphics::HFragmentProgram_t>(device, creation_params, RESOURCETYPE_FRAGMENTPROGRAM,
                                                       FRAGMENTPROGRAM_CREATION_FAILED, &IDevice::CreatePixelShader);
}

Graphics::HComputeProgram_t* CreateComputeProgram(SGraphicsDevice* device, const SProgramParams& creation_params)
{
    return CreateProgram<Graphics::HComputeProgram_t>(device, creation_params, RESOURCETYPE_COMPUTEPROGRAM,
                                                      COMPUTEPROGRAM_CREATION_FAILED, &IDevice::CreateComputeShader);
}

Graphics::HHullProgram_t* CreateHullProgram(SGraphicsDevice* device, const SProgramParams& creation_params)
{
    return CreateProgram<Graphics::HHullProgram_t>(device, creation_params, RESOURCETYPE_HULLPROGRAM,
                                                   HULLPROGRAM_CREATION_FAILED, &IDevice::CreateHullShader);
}

Graphics::HDomainProgram_t* CreateDomainProgram(SGraphicsDevice* device, const SProgramParams& creation_params)
{
    return CreateProgram<Graphics::HDomainProgram_t>(device, creation_params, RESOURCETYPE_DOMAINPROGRAM,
                                                     DOMAINPROGRAM_CREATION_FAILED, &IDevice::CreateDomainShader);
}

Graphics::HGeometryProgram_t* CreateGeometryProgram(SGraphicsDevice* device, const SProgramParams& creation_params)
{
    return CreateProgram<Graphics::HGeometryProgram_t>(device, creation_params, RESOURCETYPE_GEOMETRYPROGRAM,
                                                       GEOMETRYPROGRAM_CREATION_FAILED, &IDevice::CreateGeometryShader);
}

void DestroyVertexProgram(SGraphicsDevice* device, Graphics::HVertexProgram_t* program)
{
    DestroyProgram(device, program, RESOURCETYPE_VERTEXPROGRAM,
                   device->m_Context ? device->m_Context->m_VertexProgram : nullptr,
                   [](Graphics::HContext_t* context) { SetVertexProgram(context, nullptr); });
    if (!program)
        return;
    FreeDeviceBlock(device, program->m_ByteCode);
    FreeDeviceObject(device, RESOURCETYPE_VERTEXPROGRAM, program);
}

void DestroyFragmentProgram(SGraphicsDevice* device, Graphics::HFragmentProgram_t* program)
{
    DestroyProgram(device, program, RESOURCETYPE_FRAGMENTPROGRAM,
                   device->m_Context ? device->m_Context->m_FragmentProgram : nullptr,
                   [](Graphics::HContext_t* context) { SetFragmentProgram(context, nullptr); });
    if (program)
        FreeDeviceObject(device, RESOURCETYPE_FRAGMENTPROGRAM, program);
}

void DestroyComputeProgram(SGraphicsDevice* device, Graphics::HComputeProgram_t* program)
{
    DestroyProgram(device, program, RESOURCETYPE_COMPUTEPROGRAM,
                   device->m_Context ? device->m_Context->m_ComputeProgram : nullptr,
                   [](Graphics::HContext_t* context) { SetComputeProgram(context, nullptr); });
    if (program)
        FreeDeviceObject(device, RESOURCETYPE_COMPUTEPROGRAM, program);
}

void DestroyHullProgram(SGraphicsDevice* device, Graphics::HHullProgram_t* program)
{
    DestroyProgram(device, program, RESOURCETYPE_HULLPROGRAM,
                   device->m_Context ? device->m_Context->m_HullProgram : nullptr,
                   [](Graphics::HContext_t* context) { SetHullProgram(context, nullptr); });
    if (program)
        FreeDeviceObject(device, RESOURCETYPE_HULLPROGRAM, program);
}

void DestroyDomainProgram(SGraphicsDevice* device, Graphics::HDomainProgram_t* program)
{
    DestroyProgram(device, program, RESOURCETYPE_DOMAINPROGRAM,
                   device->m_Context ? device->m_Context->m_DomainProgram : nullptr,
                   [](Graphics::HContext_t* context) { SetDomainProgram(context, nullptr); });
    if (program)
        FreeDeviceObject(device, RESOURCETYPE_DOMAINPROGRAM, program);
}

void DestroyGeometryProgram(SGraphicsDevice* device, Graphics::HGeometryProgram_t* program)
{
    DestroyProgram(device, program, RESOURCETYPE_GEOMETRYPROGRAM,
                   device->m_Context ? device->m_Context->m_GeometryProgram : nullptr,
                   [](Graphics::HContext_t* context) { SetGeometryProgram(context, nullptr); });
    if (program)
        FreeDeviceObject(device, RESOURCETYPE_GEOMETRYPROGRAM, program);
}

// ---- Program binding
// -------------------------------------------------------------------------------------------------

#define DEFINE_PROGRAM_SETTERS(Name, Type, Member, NativeCall)                                                         \
    void Set##Name##Forced(Graphics::HContext_t* context, Graphics::Type* program)                                     \
    {                                                                                                                  \
        VD_ASSERT(context != 0);                                                                                       \
        if (!context)                                                                                                  \
            return;                                                                                                    \
        context->m_DeviceContext->NativeCall(program ? program->m_Program : nullptr);                                  \
        context->Member = program;                                                                                     \
    }                                                                                                                  \
    void Set##Name##Locked(Graphics::HContext_t* context, Graphics::Type* program)                                     \
    {                                                                                                                  \
        VD_ASSERT(context != 0);                                                                                       \
        if (!context || context->Member == program)                                                                    \
            return;                                                                                                    \
        Set##Name##Forced(context, program);                                                                           \
    }                                                                                                                  \
    void Set##Name(Graphics::HContext_t* context, Graphics::Type* program)                                             \
    {                                                                                                                  \
        VD_ASSERT(context != 0);                                                                                       \
        if (!context || context->Member == program)                                                                    \
            return;                                                                                                    \
        LockContext(context);                                                                                          \
        Set##Name##Forced(context, program);                                                                           \
        UnlockContext(context);                                                                                        \
    }

DEFINE_PROGRAM_SETTERS(VertexProgram, HVertexProgram_t, m_VertexProgram, VSSetShader)
DEFINE_PROGRAM_SETTERS(FragmentProgram, HFragmentProgram_t, m_FragmentProgram, PSSetShader)
DEFINE_PROGRAM_SETTERS(GeometryProgram, HGeometryProgram_t, m_GeometryProgram, GSSetShader)
#undef DEFINE_PROGRAM_SETTERS

void SetHullProgram(Graphics::HContext_t* context, Graphics::HHullProgram_t* program)
{
    VD_ASSERT(context != 0);
    if (!context || context->m_HullProgram == program)
        return;
    LockContext(context);
    context->m_DeviceContext->HSSetShader(program ? program->m_Program : nullptr);
    context->m_HullProgram = program;
    UnlockContext(context);
}

void SetDomainProgram(Graphics::HContext_t* context, Graphics::HDomainProgram_t* program)
{
    VD_ASSERT(context != 0);
    if (!context || context->m_DomainProgram == program)
        return;
    LockContext(context);
    context->m_DeviceContext->DSSetShader(program ? program->m_Program : nullptr);
    context->m_DomainProgram = program;
    UnlockContext(context);
}

void SetComputeProgram(Graphics::HContext_t* context, Graphics::HComputeProgram_t* program)
{
    VD_ASSERT(context != 0);
    VD_ASSERT(program == NULL || program->m_Program != NULL);
    if (!context || context->m_ComputeProgram == program)
        return;
    LockContext(context);
    context->m_DeviceContext->CSSetShader(program ? program->m_Program : nullptr);
    context->m_ComputeProgram = program;
    UnlockContext(context);
}

void SetVertexDeclarationForced(Graphics::HContext_t* context, Graphics::HVertexDeclaration_t* declaration)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    context->m_DeviceContext->IASetInputLayout(declaration ? declaration->m_InputLayout : nullptr);
    context->m_VertexDeclaration = declaration;
}

void SetVertexDeclarationLocked(Graphics::HContext_t* context, Graphics::HVertexDeclaration_t* declaration)
{
    VD_ASSERT(context != 0);
    if (!context || context->m_VertexDeclaration == declaration)
        return;
    SetVertexDeclarationForced(context, declaration);
}

void SetVertexDeclaration(Graphics::HContext_t* context, Graphics::HVertexDeclaration_t* declaration)
{
    VD_ASSERT(context != 0);
    if (!context || context->m_VertexDeclaration == declaration)
        return;
    LockContext(context);
    SetVertexDeclarationForced(context, declaration);
    UnlockContext(context);
}

// ---- Constant buffers
// --------------------------------------------------------------------------------------------------

void SetVertexProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    SetCallerConstantBuffer(context, FLOAT_STAGE_VERTEX, slot, buffer, true);
}

void SetVertexProgramConstantBufferLocked(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    SetCallerConstantBuffer(context, FLOAT_STAGE_VERTEX, slot, buffer, false);
}

void SetFragmentProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    SetCallerConstantBuffer(context, FLOAT_STAGE_FRAGMENT, slot, buffer, true);
}

void SetFragmentProgramConstantBufferLocked(Graphics::HContext_t* context, u32 slot,
                                            Graphics::HConstantBuffer_t* buffer)
{
    SetCallerConstantBuffer(context, FLOAT_STAGE_FRAGMENT, slot, buffer, false);
}

void SetGeometryProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    SetCallerConstantBuffer(context, FLOAT_STAGE_GEOMETRY, slot, buffer, true);
}

void SetComputeProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    SetCallerConstantBuffer(context, FLOAT_STAGE_COMPUTE, slot, buffer, true);
}

void SetHullProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    IBuffer* native = buffer ? buffer->m_Buffer : nullptr;
    LockContext(context);
    context->m_DeviceContext->HSSetConstantBuffers(slot, 1, &native);
    UnlockContext(context);
}

void SetDomainProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer)
{
    VD_ASSERT(context != 0);
    if (!context)
        return;
    IBuffer* native = buffer ? buffer->m_Buffer : nullptr;
    LockContext(context);
    context->m_DeviceContext->DSSetConstantBuffers(slot, 1, &native);
    UnlockContext(context);
}

void* LockConstantBufferLocked(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer)
{
    VD_ASSERT(buffer != 0);
    if (!buffer)
        return nullptr;
    SMappedSubresource mapped;
    const HRESULT hr = context->m_DeviceContext->Map(buffer->m_Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    VD_ASSERT_TEXT(Succeeded(hr), "SUCCEEDED(hr)");
    return Succeeded(hr) ? mapped.m_Data : nullptr;
}

void* LockConstantBuffer(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer)
{
    LockContext(context);
    void* data = LockConstantBufferLocked(context, buffer);
    UnlockContext(context);
    return data;
}

void UnlockConstantBufferLocked(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer)
{
    if (buffer)
        context->m_DeviceContext->Unmap(buffer->m_Buffer, 0);
}

void UnlockConstantBuffer(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer)
{
    LockContext(context);
    UnlockConstantBufferLocked(context, buffer);
    UnlockContext(context);
}

void UpdateConstantBuffer(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer, const void* data,
                          u32 size)
{
    VD_ASSERT(buffer != 0);
    if (!buffer)
        return;
    LockContext(context);
    context->m_DeviceContext->UpdateSubresource(buffer->m_Buffer, 0, nullptr, data, size, size);
    UnlockContext(context);
}

// ---- Float constants
// ----------------------------------------------------------------------------------------------------

void SetVertexProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count)
{
    SizeFloatConstants(context, FLOAT_STAGE_VERTEX, buffer, base, count);
}

void SetFragmentProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count)
{
    SizeFloatConstants(context, FLOAT_STAGE_FRAGMENT, buffer, base, count);
}

void SetComputeProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count)
{
    SizeFloatConstants(context, FLOAT_STAGE_COMPUTE, buffer, base, count);
}

void SetGeometryProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count)
{
    SizeFloatConstants(context, FLOAT_STAGE_GEOMETRY, buffer, base, count);
}

void SetVertexProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count)
{
    WriteFloatConstants(context, FLOAT_STAGE_VERTEX, buffer, index, data, count);
}

void SetFragmentProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count)
{
    WriteFloatConstants(context, FLOAT_STAGE_FRAGMENT, buffer, index, data, count);
}

void SetComputeProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count)
{
    WriteFloatConstants(context, FLOAT_STAGE_COMPUTE, buffer, index, data, count);
}

void SetGeometryProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count)
{
    WriteFloatConstants(context, FLOAT_STAGE_GEOMETRY, buffer, index, data, count);
}

void CreateFloatConstantPools(Graphics::HContext_t* context, const char* name)
{
    SConstantBufferParams params;
    params.m_UsageType = USAGETYPE_DYNAMIC;
    params.m_Name = name;
    params.m_MemoryTag.m_Value = context->m_OwnerDevice->m_MemoryTag;
    for (u32 size_class = 0; size_class < FLOAT_CONSTANT_CLASS_COUNT; ++size_class)
    {
        params.m_SizeInBytes = g_FloatConstantClasses[size_class] * 16;
        for (u32 slot = 0; slot < CB_COUNT; ++slot)
            for (u32 stage = 0; stage < FLOAT_STAGE_COUNT; ++stage)
                context->m_FloatCBPool[stage][size_class][slot] = CreateConstantBuffer(context->m_OwnerDevice, params);
    }
}

// ---- Queries
// -------------------------------------------------------------------------------------------------------------

IQuery* CreateEventQuery(SGraphicsDevice* device)
{
    return CreateNativeQuery(device, D3D11_QUERY_EVENT, EVENTQUERIES_CREATION_FAILED);
}

IQuery* CreateTimestampQuery(SGraphicsDevice* device)
{
    return CreateNativeQuery(device, D3D11_QUERY_TIMESTAMP, TIMESTAMPQUERY_CREATION_FAILED);
}

IQuery* CreateTimestampDisjointQuery(SGraphicsDevice* device)
{
    return CreateNativeQuery(device, D3D11_QUERY_TIMESTAMP_DISJOINT, TIMESTAMPDISJOINTQUERY_CREATION_FAILED);
}

Graphics::HQuery_t* CreateOcclusionQuery(SGraphicsDevice* device)
{
    Graphics::HQuery_t* query = AllocateDeviceRecord<Graphics::HQuery_t>(device, RESOURCETYPE_QUERY);
    if (!query)
        return nullptr;
    query->m_Query = CreateNativeQuery(device, D3D11_QUERY_OCCLUSION, OCCLUSIONQUERY_CREATION_FAILED);
    query->m_State = 0;
    return query;
}

void DestroyQuery(SGraphicsDevice* device, Graphics::HQuery_t* query)
{
    VD_ASSERT(query != NULL);
    if (!query)
        return;
    SafeRelease(query->m_Query);
    FreeDeviceObject(device, RESOURCETYPE_QUERY, query);
}

void BeginQuery(Graphics::HContext_t* context, Graphics::HQuery_t* query)
{
    VD_ASSERT(context != NULL);
    VD_ASSERT(query != NULL);
    if (!context || !query)
        return;
    LockContext(context);
    context->m_DeviceContext->Begin(query->m_Query);
    UnlockContext(context);
}

void BeginRawQuery(Graphics::HContext_t* context, IQuery* query)
{
    LockContext(context);
    context->m_DeviceContext->Begin(query);
    UnlockContext(context);
}

u64 GetTimestamp(Graphics::HContext_t* context, IQuery* query)
{
    u64 timestamp = 0;
    LockContext(context);
    const HRESULT hr = query ? context->m_DeviceContext->GetData(query, &timestamp, sizeof(timestamp), 0) : E_FAIL;
    UnlockContext(context);
    return hr == S_OK ? timestamp : 0;
}

u8 GetTimestampFrequency(Graphics::HContext_t* context, IQuery* query, u64* out_frequency)
{
    VD_ASSERT(out_frequency);
    if (!out_frequency)
        return 2;
    SQueryDataTimestampDisjoint data{};
    LockContext(context);
    const HRESULT hr = query ? context->m_DeviceContext->GetData(query, &data, sizeof(data), 0) : E_FAIL;
    UnlockContext(context);
    if (hr != S_OK)
    {
        *out_frequency = 0;
        return 2;
    }
    *out_frequency = data.m_Frequency;
    return data.m_Disjoint ? 1 : 0;
}

void BeginFrameTiming(Graphics::HContext_t* context)
{
    SGraphicsDevice* device = context->m_OwnerDevice;
    LockContext(context);
    const u32 slot = device->m_FrameSlot;
    context->m_DeviceContext->End(device->m_FrameBeginQueries[slot]);
    context->m_DeviceContext->Begin(device->m_FrameDisjointQueries[slot]);
    ResetContextState(context);
    context->m_DeviceContext->ClearState();
    SetRenderSetup(context, nullptr);
    BindAlphaTestConstants(context);
    UnlockContext(context);
}

// ---- Command buffers
// -----------------------------------------------------------------------------------------------------

Graphics::HCommandBuffer_t* CreateCommandBuffer(SGraphicsDevice* device, const SCommandBufferParams& params)
{
    VD_ASSERT(params.m_Usage == USAGETYPE_DYNAMIC);
    return AllocateDeviceRecord<Graphics::HCommandBuffer_t>(device, RESOURCETYPE_COMMANDBUFFER);
}

void DestroyCommandBuffer(SGraphicsDevice* device, Graphics::HCommandBuffer_t* command_buffer)
{
    if (command_buffer)
        SafeRelease(command_buffer->m_CommandList);
    FreeDeviceObject(device, RESOURCETYPE_COMMANDBUFFER, command_buffer);
}

void BeginCommandBuffer(Graphics::HContext_t* context, const SCommandBufferBinding& binding)
{
    ResetContextState(context);
    context->m_RecordingCommandBuffer = binding.m_CommandBuffer;
    SetRenderSetup(context, binding.m_RenderSetup);
    BindAlphaTestConstants(context);
}

bool EndCommandBuffer(Graphics::HContext_t* context)
{
    Graphics::HCommandBuffer_t* command_buffer = context->m_RecordingCommandBuffer;
    if (!command_buffer)
        return false;
    SafeRelease(command_buffer->m_CommandList);
    const HRESULT hr = context->m_DeviceContext->FinishCommandList(0, &command_buffer->m_CommandList);
    context->m_RecordingCommandBuffer = nullptr;
    return Succeeded(hr);
}

void ExecuteCommandBuffer(Graphics::HContext_t* context, Graphics::HCommandBuffer_t* command_buffer)
{
    VD_ASSERT(command_buffer->m_CommandList);
    if (!command_buffer->m_CommandList)
        return;
    SGraphicsDevice* device = context->m_OwnerDevice;
    LockContext(context);
    context->m_DeviceContext->ExecuteCommandList(command_buffer->m_CommandList, 0);
    SafeRelease(command_buffer->m_CommandList);
    ResetContextState(context);
    device->m_CurrentRenderSetup = nullptr;
    SetRenderSetup(context, command_buffer->m_RenderSetup);
    BindAlphaTestConstants(context);
    command_buffer->m_RenderSetup = nullptr;
    UnlockContext(context);
}

// ---- Render setups
// --------------------------------------------------------------------------------------------------------

Graphics::HRenderSetup_t* GetRenderSetup(Graphics::HContext_t* context)
{
    if (context->m_RecordingCommandBuffer)
        return context->m_RecordingCommandBuffer->m_RenderSetup;
    return context == context->m_OwnerDevice->m_Context ? context->m_OwnerDevice->m_CurrentRenderSetup : nullptr;
}
