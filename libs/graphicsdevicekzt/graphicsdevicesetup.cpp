// Small immutable binding objects: render setups (the targets of a pass), shared sampler states keyed by
// the hash of their parameters, and vertex declarations (input layouts with per-stream strides).
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/graphicsdevicekzt/graphicsdeviceprivate.h"

using namespace NDx11;

// ---- Render setups ----------------------------------------------------------------------------------------

namespace
{
/// Entries at the start of the array up to the first null.
template <typename T> u32 LeadingCount(T* const (&entries)[8])
{
    u32 count = 0;
    while (count < 8 && entries[count])
        ++count;
    return count;
}
} // namespace

Graphics::HRenderSetup_t* CreateRenderSetup(SGraphicsDevice* device, const SRenderSetupParams& params)
{
    Graphics::HRenderSetup_t* setup = AllocateDeviceRecord<Graphics::HRenderSetup_t>(device, RESOURCETYPE_RENDERSETUP);
    VD_ASSERT_TEXT(setup != NULL, "pRenderSetup != NULL");
    if (!setup)
        return nullptr;
    setup->m_DepthTarget = params.m_DepthTarget;
    std::memcpy(setup->m_ColorTargets, params.m_ColorTargets, sizeof(setup->m_ColorTargets));
    std::memcpy(setup->m_UAVBuffers, params.m_UAVBuffers, sizeof(setup->m_UAVBuffers));
    std::memcpy(setup->m_UAVTextures, params.m_UAVTextures, sizeof(setup->m_UAVTextures));
    setup->m_UAVStartSlot = (params.m_Flags >> 3) & 0xF;
    setup->m_ColorWriteMasks = params.m_ColorWriteMasks;
    setup->m_ColorTargetCount = LeadingCount(setup->m_ColorTargets);
    setup->m_UAVBufferCount = u16(LeadingCount(setup->m_UAVBuffers));
    setup->m_UAVTextureCount = u16(LeadingCount(setup->m_UAVTextures));
    if (setup->m_UAVStartSlot == RENDERSETUP_UAV_AFTER_TARGETS)
        setup->m_UAVStartSlot = setup->m_ColorTargetCount;
    if (!AllotRenderSetupId(device, &setup->m_ID))
    {
        FreeDeviceObject(device, RESOURCETYPE_RENDERSETUP, setup);
        return nullptr;
    }
    return setup;
}

void DestroyRenderSetup(SGraphicsDevice* device, Graphics::HRenderSetup_t* render_setup)
{
    if (!render_setup)
        return;
    VD_ASSERT_TEXT(render_setup->m_ID < ARRAY_LENGTH(device->m_RSAlive),
                   "rendersetup->m_ID < ARRAY_LENGTH(device->m_RSAlive)");
    VD_ASSERT(render_setup->m_DestroyCount == 0);
    if (render_setup->m_DestroyCount++ != 0)
        return;
    if (render_setup->m_ID < ARRAY_LENGTH(device->m_RSAlive))
    {
        ThreadMutexLock(device->m_Lock);
        device->m_RSAlive[render_setup->m_ID] = 0;
        ThreadMutexUnlock(device->m_Lock);
    }
    if (device->m_Context && device->m_CurrentRenderSetup == render_setup)
        SetRenderSetup(device->m_Context, nullptr);
    FreeDeviceObject(device, RESOURCETYPE_RENDERSETUP, render_setup);
}

void SetRenderSetupViewport(Graphics::HRenderSetup_t* render_setup, bool enable, u32 width, u32 x, u32 height, u32 y,
                            f32 depth_range, f32 min_depth)
{
    if (!enable)
    {
        render_setup->m_HasViewport = 0;
        return;
    }
    render_setup->m_HasViewport = 1;
    render_setup->m_Viewport[0] = f32(x);
    render_setup->m_Viewport[1] = f32(y);
    render_setup->m_Viewport[2] = f32(width);
    render_setup->m_Viewport[3] = f32(height);
    render_setup->m_Viewport[4] = min_depth;
    render_setup->m_Viewport[5] = min_depth + depth_range;
}

bool GetRenderSetupViewport(const Graphics::HRenderSetup_t* render_setup, bool* enable, u32* width, u32* x, u32* height,
                            u32* y, f32* depth_range, f32* min_depth)
{
    const bool has = render_setup->m_HasViewport != 0;
    if (has)
    {
        *x = u32(render_setup->m_Viewport[0]);
        *y = u32(render_setup->m_Viewport[1]);
        *width = u32(render_setup->m_Viewport[2]);
        *height = u32(render_setup->m_Viewport[3]);
        *min_depth = render_setup->m_Viewport[4];
        *depth_range = render_setup->m_Viewport[5] - render_setup->m_Viewport[4];
    }
    else
    {
        const Graphics::HTexture_t* target =
            render_setup->m_ColorTargets[0] ? render_setup->m_ColorTargets[0] : render_setup->m_DepthTarget;
        *width = target ? target->m_Width : 0;
        *height = target ? target->m_Height : 0;
        *x = 0;
        *y = 0;
        *depth_range = 1.0f;
        *min_depth = 0.0f;
    }
    if (enable)
        *enable = has;
    return has;
}

// ---- Sampler states -----------------------------------------------------------------------------------------

namespace
{
constexpr u32 FILTER_MIP_LINEAR = 0x1;
constexpr u32 FILTER_MAG_LINEAR = 0x4;
constexpr u32 FILTER_MIN_LINEAR = 0x10;
constexpr u32 FILTER_MIN_MAG_MIP_LINEAR = 0x15;
constexpr u32 FILTER_ANISOTROPIC = 0x55;
constexpr u32 FILTER_COMPARISON = 0x80;

bool FilterLinear(u32 filter)
{
    return filter == TEXFILTER_LINEAR || filter == TEXFILTER_LINEAR_MIPLINEAR || filter == TEXFILTER_LINEAR_MIPPOINT ||
           filter == TEXFILTER_ANISOTROPIC_MIPLINEAR;
}

bool FilterMipLinear(u32 filter)
{
    return filter == TEXFILTER_LINEAR_MIPLINEAR || filter == TEXFILTER_POINT_MIPLINEAR ||
           filter == TEXFILTER_ANISOTROPIC_MIPLINEAR;
}

/// Doubles the sampler table's pool when it is full; false when no bigger block could be had.
bool GrowSamplerTable(SGraphicsDevice* device)
{
    typedef THashTable<u32, Graphics::HSamplerState_t*> TSamplerTable;
    TSamplerTable& table = device->m_SamplerStates;
    if (table.m_Count < table.m_ChainPoolSize)
        return true;
    const u64 capacity = u64(table.m_ChainPoolSize) * 2;
    if (capacity >= TSamplerTable::THASHTABLE_INVALID_ID)
        return false;
    const u64 bytes = TSamplerTable::GetUserAllocatedSizeRequired(table.m_HashTableLength, capacity);
    void* block = device->m_Allocate(device->m_AllocatorUserData, 0, bytes, 4, device->m_MemoryTag, RESOURCETYPE_DEVICE);
    VD_ASSERT_TEXT(block != NULL, "pMemory != NULL");
    if (!block)
        return false;
    void* previous = table.SetUserAllocatedMemory(table.m_HashTableLength, capacity, block, bytes);
    if (previous == block)
    {
        device->m_Free(device->m_AllocatorUserData, 0, block);
        return false;
    }
    device->m_Free(device->m_AllocatorUserData, 0, device->m_SamplerTableMemory);
    device->m_SamplerTableMemory = block;
    return true;
}
} // namespace

u32 SamplerFilter(const SSamplerStateParams& params)
{
    u32 filter = 0;
    if (params.m_MinFilter == TEXFILTER_ANISOTROPIC_MIPLINEAR || params.m_MagFilter == TEXFILTER_ANISOTROPIC_MIPLINEAR)
        filter = params.m_MaxAniso > 1 ? FILTER_ANISOTROPIC : FILTER_MIN_MAG_MIP_LINEAR;
    else
        filter = (FilterLinear(params.m_MagFilter) ? FILTER_MAG_LINEAR : 0) +
                 (FilterLinear(params.m_MinFilter) ? FILTER_MIN_LINEAR : 0) +
                 (FilterMipLinear(params.m_MinFilter) ? FILTER_MIP_LINEAR : 0);
    if (params.m_CompareFunc)
        filter |= FILTER_COMPARISON;
    return filter;
}

Graphics::HSamplerState_t* CreateSamplerState(SGraphicsDevice* device, const SSamplerStateParams& params)
{
    const u32 key = HashDataWithLength(&params, sizeof(params), 0);
    if (Graphics::HSamplerState_t** found = device->m_SamplerStates.Find(key))
    {
        ++(*found)->m_RefCount;
        return *found;
    }
    Graphics::HSamplerState_t* sampler =
        AllocateDeviceRecord<Graphics::HSamplerState_t>(device, RESOURCETYPE_SAMPLERSTATE);
    if (!sampler)
        return nullptr;
    sampler->m_RefCount = 1;
    sampler->m_Key = key;
    VD_ASSERT(params.m_LodBias >= -15.0f && params.m_LodBias <= 15.0f);
    VD_ASSERT(params.m_MinMip >= 0.0f && params.m_MinMip <= 15.0f);
    VD_ASSERT(params.m_MaxMip >= 0.0f && params.m_MaxMip <= 15.0f);
    VD_ASSERT(params.m_MaxAniso >= 1 && params.m_MaxAniso <= 16);
    VD_ASSERT(params.m_MinFilter <= TEXFILTER_ANISOTROPIC_MIPLINEAR);
    VD_ASSERT(params.m_MagFilter <= TEXFILTER_LINEAR || params.m_MagFilter == TEXFILTER_ANISOTROPIC_MIPLINEAR);

    SSamplerDesc desc;
    desc.m_Filter = SamplerFilter(params);
    desc.m_ComparisonFunc = params.m_CompareFunc ? params.m_CompareFunc : D3D11_COMPARISON_NEVER;
    desc.m_AddressU = params.m_AddressU;
    desc.m_AddressV = params.m_AddressV;
    desc.m_AddressW = params.m_AddressW;
    desc.m_MipLODBias = params.m_LodBias;
    desc.m_MaxAnisotropy = params.m_MaxAniso;
    const f32 border = params.m_BorderWhite ? 1.0f : 0.0f;
    for (f32& channel : desc.m_BorderColor)
        channel = border;
    desc.m_MinLOD = params.m_MinMip;
    desc.m_MaxLOD = params.m_MaxMip;
    const HRESULT hr = device->m_Device->CreateSamplerState(&desc, &sampler->m_SamplerState);
    if (Failed(hr))
    {
        ReportError(device, SAMPLERSTATE_CREATION_FAILED, hr);
        FreeDeviceObject(device, RESOURCETYPE_SAMPLERSTATE, sampler);
        return nullptr;
    }
    if (!GrowSamplerTable(device) || !device->m_SamplerStates.Insert(key, sampler))
    {
        // Unshared but usable: the last destroy frees it without a table entry.
        sampler->m_Key = key;
    }
    return sampler;
}

void DestroySamplerState(SGraphicsDevice* device, Graphics::HSamplerState_t* sampler)
{
    if (!sampler)
        return;
    if (--sampler->m_RefCount != 0)
        return;
    SafeRelease(sampler->m_SamplerState);
    Graphics::HSamplerState_t** entry = device->m_SamplerStates.Find(sampler->m_Key);
    if (entry && *entry == sampler)
        device->m_SamplerStates.Remove(sampler->m_Key);
    FreeDeviceObject(device, RESOURCETYPE_SAMPLERSTATE, sampler);
}

// ---- Vertex declarations --------------------------------------------------------------------------------------

namespace
{
struct SElementFormat
{
    u32 m_Format[4];
    u32 m_Bytes[4];
};

// Formats and sizes for 1, 2, 3 and 4 components of each element type (0: not available).
const SElementFormat g_ElementFormats[ELEMENTTYPE_COUNT] = {
    {{DXGI_FORMAT_R16_SNORM, DXGI_FORMAT_R16G16_SNORM, 0, DXGI_FORMAT_R16G16B16A16_SNORM}, {2, 4, 0, 8}},
    {{DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, 0, DXGI_FORMAT_R16G16B16A16_UNORM}, {2, 4, 0, 8}},
    {{DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32B32_SINT, DXGI_FORMAT_R32G32B32A32_SINT},
     {4, 8, 12, 16}},
    {{DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32B32_UINT, DXGI_FORMAT_R32G32B32A32_UINT},
     {4, 8, 12, 16}},
    {{DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     {4, 8, 12, 16}},
    {{DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, 0, DXGI_FORMAT_R16G16B16A16_FLOAT}, {2, 4, 0, 8}},
    {{DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, 0, DXGI_FORMAT_R8G8B8A8_UNORM}, {1, 2, 0, 4}},
    {{DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R16G16_SINT, 0, DXGI_FORMAT_R16G16B16A16_SINT}, {2, 4, 0, 8}},
    {{DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16G16_UINT, 0, DXGI_FORMAT_R16G16B16A16_UINT}, {2, 4, 0, 8}},
    {{0, 0, DXGI_FORMAT_R10G10B10A2_UNORM, 0}, {0, 0, 4, 0}},
    {{DXGI_FORMAT_R8_UINT, DXGI_FORMAT_R8G8_UINT, 0, DXGI_FORMAT_R8G8B8A8_UINT}, {1, 2, 0, 4}},
};

const char* const g_UsageNames[VERTEXUSAGE_COUNT] = {
    "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE", "TEXCOORD", "TANGENT",  "BINORMAL",
    "TESSFACTOR", "POSITIONT", "COLOR",       "FOG",          "DEPTH",  "SAMPLE", "VOID"};
const char* const g_InstanceUsageNames[VERTEXUSAGE_COUNT] = {
    "INST_POSITION",  "INST_BLENDWEIGHT", "INST_BLENDINDICES", "INST_NORMAL", "INST_PSIZE",
    "INST_TEXCOORD",  "INST_TANGENT",     "INST_BINORMAL",     "INST_TESSFACTOR", "INST_POSITIONT",
    "INST_COLOR",     "INST_FOG",         "INST_DEPTH",        "INST_SAMPLE", "INST_VOID"};

/// Byte size and format of an element; 0 for a type or count outside the table.
u32 ElementBytes(u32 type, u32 components, u32* format)
{
    *format = 0;
    if (type >= ELEMENTTYPE_COUNT || components < 1 || components > 4)
        return 0;
    *format = g_ElementFormats[type].m_Format[components - 1];
    return g_ElementFormats[type].m_Bytes[components - 1];
}

/// Adds one element at its stream's running offset; false for an element that cannot be laid out.
bool AddElement(const SVertexElement& element, bool per_instance, u32 step_rate, u32 offsets[MAX_VERTEX_STREAM_COUNT],
                SInputElementDesc* descs, u32* desc_count)
{
    VD_ASSERT_TEXT(element.m_Stream >= 0 && element.m_Stream < MAX_VERTEX_STREAM_COUNT,
                   "stream >= 0 && stream < MAX_VERTEX_STREAM_COUNT");
    if (element.m_Stream < 0 || element.m_Stream >= i32(MAX_VERTEX_STREAM_COUNT))
        return false;
    u32 format = 0;
    const u32 size = ElementBytes(u32(element.m_Type), u32(element.m_Components), &format);
    const u32 usage = u32(element.m_Usage);
    VD_ASSERT_TEXT(usage < VERTEXUSAGE_COUNT, "usage < VERTEXUSAGE_COUNT");
    if (usage >= VERTEXUSAGE_COUNT)
        return false;
    u32& offset = offsets[element.m_Stream];
    if (usage != VERTEXUSAGE_VOID)
    {
        SInputElementDesc& desc = descs[(*desc_count)++];
        desc.m_SemanticName = per_instance ? g_InstanceUsageNames[usage] : g_UsageNames[usage];
        desc.m_SemanticIndex = u32(element.m_UsageIndex);
        desc.m_Format = format;
        desc.m_InputSlot = u32(element.m_Stream);
        desc.m_AlignedByteOffset = offset;
        desc.m_InputSlotClass = per_instance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
        desc.m_InstanceDataStepRate = per_instance ? step_rate : 0;
    }
    VD_ASSERT(size > 0);
    offset += size;
    return true;
}

Graphics::HVertexDeclaration_t* MakeDeclaration(SGraphicsDevice* device, const SVertexElement* elements, u32 count,
                                                const SInstancedVertexElement* instanced, u32 instanced_count,
                                                Graphics::HVertexProgram_t* program, EIdCursor cursor)
{
    SInputElementDesc descs[MAX_VERTEX_ELEMENTS] = {};
    u32 desc_count = 0;
    u32 offsets[MAX_VERTEX_STREAM_COUNT] = {};
    for (u32 i = 0; i < count; ++i)
        if (!AddElement(elements[i], false, 0, offsets, descs, &desc_count))
            return nullptr;
    for (u32 i = 0; i < instanced_count; ++i)
        if (!AddElement(instanced[i].m_Element, true, u32(instanced[i].m_StepRate), offsets, descs, &desc_count))
            return nullptr;
    Graphics::HVertexDeclaration_t* declaration =
        AllocateDeviceRecord<Graphics::HVertexDeclaration_t>(device, RESOURCETYPE_VERTEXDECLARATION);
    if (!declaration)
        return nullptr;
    const void* code = program ? program->m_ByteCode : nullptr;
    const u64 code_size = program ? program->m_ByteCodeSize : 0;
    const HRESULT hr = device->m_Device->CreateInputLayout(descs, desc_count, code, code_size,
                                                           &declaration->m_InputLayout);
    if (Failed(hr))
    {
        ReportError(device, INPUTLAYOUT_CREATION_FAILED, hr);
        FreeDeviceObject(device, RESOURCETYPE_VERTEXDECLARATION, declaration);
        return nullptr;
    }
    std::memcpy(declaration->m_StreamStrides, offsets, sizeof(offsets));
    if (!AllotRotatingId(device, cursor, device->m_ILAlive, IL_ID_COUNT, &declaration->m_ID))
    {
        SafeRelease(declaration->m_InputLayout);
        FreeDeviceObject(device, RESOURCETYPE_VERTEXDECLARATION, declaration);
        return nullptr;
    }
    NotifyResourceCreated(device, declaration, RESOURCETYPE_VERTEXDECLARATION, nullptr);
    return declaration;
}
} // namespace

Graphics::HVertexDeclaration_t* CreateVertexDeclaration(SGraphicsDevice* device, const SVertexElement* parameters,
                                                        u32 parameters_count, Graphics::HVertexProgram_t* program)
{
    VD_ASSERT(parameters != 0);
    VD_ASSERT(parameters_count > 0);
    VD_ASSERT(parameters_count <= 16);
    if (!parameters || parameters_count == 0 || parameters_count > MAX_VERTEX_ELEMENTS)
        return nullptr;
    return MakeDeclaration(device, parameters, parameters_count, nullptr, 0, program, IDCURSOR_VERTEXDECLARATION);
}

Graphics::HVertexDeclaration_t* CreateInstancedVertexDeclaration(SGraphicsDevice* device,
                                                                 const SVertexElement* parameters, u32 parameters_count,
                                                                 const SInstancedVertexElement* inst_parameters,
                                                                 u32 inst_parameters_count,
                                                                 Graphics::HVertexProgram_t* program)
{
    VD_ASSERT(inst_parameters != 0);
    VD_ASSERT(inst_parameters_count > 0);
    VD_ASSERT(parameters_count + inst_parameters_count <= 16);
    if (!inst_parameters || inst_parameters_count == 0 || (parameters_count && !parameters) ||
        parameters_count + inst_parameters_count > MAX_VERTEX_ELEMENTS)
        return nullptr;
    return MakeDeclaration(device, parameters, parameters_count, inst_parameters, inst_parameters_count, program,
                           IDCURSOR_INSTANCED_VERTEXDECLARATION);
}

void DestroyVertexDeclaration(SGraphicsDevice* device, Graphics::HVertexDeclaration_t* vertex_declaration)
{
    VD_ASSERT(vertex_declaration != 0);
    if (!vertex_declaration)
        return;
    VD_ASSERT(vertex_declaration->m_ID < (ARRAY_LENGTH(device->m_ILAlive)));
    VD_ASSERT(vertex_declaration->m_DestroyCount == 0);
    if (vertex_declaration->m_DestroyCount++ != 0)
        return;
    NotifyResourceDestroyed(device, vertex_declaration, RESOURCETYPE_VERTEXDECLARATION);
    if (vertex_declaration->m_ID < ARRAY_LENGTH(device->m_ILAlive))
    {
        ThreadMutexLock(device->m_Lock);
        device->m_ILAlive[vertex_declaration->m_ID] = 0;
        ThreadMutexUnlock(device->m_Lock);
    }
    if (device->m_Context && device->m_Context->m_VertexDeclaration == vertex_declaration)
        SetVertexDeclarationForced(device->m_Context, nullptr);
    SafeRelease(vertex_declaration->m_InputLayout);
    FreeDeviceObject(device, RESOURCETYPE_VERTEXDECLARATION, vertex_declaration);
}

u32 GetVertexDeclarationStride(const Graphics::HVertexDeclaration_t* vertex_declaration, i32 stream)
{
    VD_ASSERT(vertex_declaration != 0);
    VD_ASSERT(stream >= 0 && stream < MAX_VERTEX_STREAM_COUNT);
    if (!vertex_declaration || stream < 0 || stream >= i32(MAX_VERTEX_STREAM_COUNT))
        return 0;
    return vertex_declaration->m_StreamStrides[stream];
}
