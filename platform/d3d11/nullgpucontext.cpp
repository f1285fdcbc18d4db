// The null GPU's draw context: binding with the runtime's slot and stage checks, map rules, lazily made
// bytes, queries on a fake GPU timeline (answers a fixed number of presents after they were issued,
// timestamps counted from the calls made), command lists, and the per-context call log.
#include "platform/d3d11/nullgpu_local.h"

namespace NDx11
{
namespace
{
const char* const g_StageNames[SHADER_STAGE_COUNT] = {"VS", "PS", "GS", "HS", "DS", "CS"};
}

CNullContext::CNullContext(CNullDevice* device, EDeviceContextType type)
    : TNullObject<IContext>(device), m_Type(type), m_Recording(NullGpuConfig().m_RecordCalls)
{
    std::memset(&m_Bindings, 0, sizeof(m_Bindings));
    m_Bindings.m_SampleMask = 0xFFFFFFFF;
    for (float& factor : m_Bindings.m_BlendFactor)
        factor = 1.0f;
}

CNullContext::~CNullContext()
{
    if (m_Type == D3D11_DEVICE_CONTEXT_IMMEDIATE)
    {
        std::lock_guard<std::mutex> lock(m_Device->m_Mutex);
        if (m_Device->m_Immediate == this)
            m_Device->m_Immediate = nullptr;
    }
}

void CNullContext::Invalid(const char* text)
{
    m_Device->Message(text);
}

void CNullContext::SetShader(EShaderStage stage, IShader* shader)
{
    Record(E_NULLGPU_SetShader, stage, 0, 1, 0, shader);
    if (shader && static_cast<CNullShader*>(shader)->m_Stage != stage)
    {
        m_Device->Message(std::string(g_StageNames[stage]) + "SetShader: the program is of another stage");
        return;
    }
    m_Bindings.m_Shaders[stage] = shader;
}

void CNullContext::SetConstantBuffers(EShaderStage stage, uint32_t start, uint32_t count, IBuffer* const* buffers)
{
    Record(E_NULLGPU_SetConstantBuffers, stage, start, count, 0, count && buffers ? buffers[0] : nullptr);
    if (uint64_t(start) + count > D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT || (count && !buffers))
    {
        Invalid("SetConstantBuffers: slots beyond the 14 constant-buffer slots");
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (buffers[i] && !(static_cast<CNullBuffer*>(buffers[i])->m_Desc.m_BindFlags & D3D11_BIND_CONSTANT_BUFFER))
        {
            Invalid("SetConstantBuffers: a buffer without constant-buffer binding");
            return;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        m_Bindings.m_ConstantBuffers[stage][start + i] = buffers[i];
}

void CNullContext::SetShaderResources(EShaderStage stage, uint32_t start, uint32_t count,
                                      IShaderResourceView* const* views)
{
    Record(E_NULLGPU_SetShaderResources, stage, start, count, 0, count && views ? views[0] : nullptr);
    if (uint64_t(start) + count > D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT || (count && !views))
        Invalid("SetShaderResources: slots beyond the 128 input slots");
}

void CNullContext::SetSamplers(EShaderStage stage, uint32_t start, uint32_t count, ISamplerState* const* samplers)
{
    Record(E_NULLGPU_SetSamplers, stage, start, count, 0, count && samplers ? samplers[0] : nullptr);
    if (uint64_t(start) + count > D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT || (count && !samplers))
        Invalid("SetSamplers: slots beyond the 16 sampler slots");
}

void CNullContext::CSSetUnorderedAccessViews(uint32_t start, uint32_t count, IUnorderedAccessView* const* views,
                                             const uint32_t* initial_counts)
{
    // The value carries the first initial count with bit 32 set when counts were passed.
    Record(E_NULLGPU_SetUnorderedAccessViews, SHADER_STAGE_COMPUTE, start, count,
           initial_counts && count ? (uint64_t(1) << 32) | initial_counts[0] : 0, count && views ? views[0] : nullptr);
    if (uint64_t(start) + count > D3D11_PS_CS_UAV_REGISTER_COUNT || (count && !views))
        Invalid("CSSetUnorderedAccessViews: slots beyond the 8 unordered-access slots");
}

void CNullContext::IASetInputLayout(IInputLayout* layout)
{
    Record(E_NULLGPU_IASetInputLayout, 0, 0, 0, 0, layout);
    m_Bindings.m_InputLayout = layout;
}

void CNullContext::IASetPrimitiveTopology(uint32_t topology)
{
    Record(E_NULLGPU_IASetPrimitiveTopology, 0, 0, 0, topology, nullptr);
    if (topology > 64)
    {
        Invalid("IASetPrimitiveTopology: unknown topology");
        return;
    }
    m_Bindings.m_Topology = topology;
}

void CNullContext::IASetVertexBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers, const uint32_t*,
                                      const uint32_t*)
{
    Record(E_NULLGPU_IASetVertexBuffers, 0, start, count, 0, count && buffers ? buffers[0] : nullptr);
    if (uint64_t(start) + count > D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT || (count && !buffers))
        Invalid("IASetVertexBuffers: slots beyond the 32 input slots");
}

void CNullContext::IASetIndexBuffer(IBuffer* buffer, uint32_t format, uint32_t offset)
{
    Record(E_NULLGPU_IASetIndexBuffer, 0, offset, 0, format, buffer);
    if (buffer && format != DXGI_FORMAT_R16_UINT && format != DXGI_FORMAT_R32_UINT)
        Invalid("IASetIndexBuffer: the format must be R16_UINT or R32_UINT");
}

void CNullContext::OMSetRenderTargets(uint32_t count, IRenderTargetView* const* views, IDepthStencilView* depth)
{
    Record(E_NULLGPU_OMSetRenderTargets, 0, 0, count, 0,
           count && views ? static_cast<const void*>(views[0]) : static_cast<const void*>(depth));
    if (count > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT || (count && !views))
    {
        Invalid("OMSetRenderTargets: more than 8 render targets");
        return;
    }
    for (uint32_t i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        m_Bindings.m_RenderTargets[i] = i < count ? views[i] : nullptr;
    m_Bindings.m_DepthStencil = depth;
}

void CNullContext::OMSetBlendState(IBlendState* state, const float factor[4], uint32_t sample_mask)
{
    Record(E_NULLGPU_OMSetBlendState, 0, 0, 0, sample_mask, state);
    m_Bindings.m_BlendState = state;
    for (int i = 0; i < 4; ++i)
        m_Bindings.m_BlendFactor[i] = factor ? factor[i] : 1.0f;
    m_Bindings.m_SampleMask = sample_mask;
}

void CNullContext::OMSetDepthStencilState(IDepthStencilState* state, uint32_t stencil_ref)
{
    Record(E_NULLGPU_OMSetDepthStencilState, 0, 0, 0, stencil_ref, state);
    m_Bindings.m_DepthStencilState = state;
    m_Bindings.m_StencilRef = stencil_ref;
}

void CNullContext::RSSetState(IRasterizerState* state)
{
    Record(E_NULLGPU_RSSetState, 0, 0, 0, 0, state);
    m_Bindings.m_RasterizerState = state;
}

void CNullContext::RSSetViewports(uint32_t count, const SViewport* viewports)
{
    Record(E_NULLGPU_RSSetViewports, 0, 0, count, 0, viewports);
    if (count > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || (count && !viewports))
        Invalid("RSSetViewports: more than 16 viewports");
}

void CNullContext::RSSetScissorRects(uint32_t count, const SRect* rects)
{
    Record(E_NULLGPU_RSSetScissorRects, 0, 0, count, 0, rects);
    if (count > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || (count && !rects))
        Invalid("RSSetScissorRects: more than 16 rectangles");
}

HRESULT CNullContext::Map(IResource* resource, uint32_t subresource, uint32_t map_type, uint32_t map_flags,
                          SMappedSubresource* mapped)
{
    Record(E_NULLGPU_Map, 0, subresource, map_type, map_flags, resource);
    if (mapped)
        *mapped = SMappedSubresource();
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_Map))
        return failure;
    SNullResourceData* data = NullResourceData(resource);
    if (!data || !mapped || subresource >= data->m_Bytes.size() || map_type < D3D11_MAP_READ ||
        map_type > D3D11_MAP_WRITE_NO_OVERWRITE || (map_flags & ~D3D11_MAP_FLAG_DO_NOT_WAIT))
    {
        Invalid("Map: no resource, a subresource out of range or an unknown map type");
        return E_INVALIDARG;
    }
    if (data->m_Mapped[subresource])
    {
        Invalid("Map: the subresource is mapped already");
        return E_INVALIDARG;
    }
    const bool reads = map_type == D3D11_MAP_READ || map_type == D3D11_MAP_READ_WRITE;
    const bool writes = map_type != D3D11_MAP_READ;
    const char* problem = nullptr;
    switch (data->m_Usage)
    {
    case D3D11_USAGE_DYNAMIC:
        if (map_type != D3D11_MAP_WRITE_DISCARD && map_type != D3D11_MAP_WRITE_NO_OVERWRITE)
            problem = "Map: a dynamic resource maps only with WRITE_DISCARD or WRITE_NO_OVERWRITE";
        else if (map_type == D3D11_MAP_WRITE_NO_OVERWRITE && (data->m_BindFlags & D3D11_BIND_CONSTANT_BUFFER))
            problem = "Map: a constant buffer cannot be mapped with WRITE_NO_OVERWRITE";
        break;
    case D3D11_USAGE_STAGING:
        if (map_type == D3D11_MAP_WRITE_DISCARD || map_type == D3D11_MAP_WRITE_NO_OVERWRITE)
            problem = "Map: a staging resource cannot be mapped with a discard or no-overwrite write";
        else if ((reads && !(data->m_CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
                 (writes && !(data->m_CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)))
            problem = "Map: the map type needs CPU access the resource was not made with";
        break;
    default: problem = "Map: only dynamic and staging resources can be mapped"; break;
    }
    if (!problem && m_Type == D3D11_DEVICE_CONTEXT_DEFERRED && data->m_Usage != D3D11_USAGE_DYNAMIC)
        problem = "Map: a deferred context maps only dynamic resources";
    if (problem)
    {
        Invalid(problem);
        return E_INVALIDARG;
    }
    if (reads && data->m_GpuBusyUntilFrame > m_Device->m_Frame.load())
    {
        if (map_flags & D3D11_MAP_FLAG_DO_NOT_WAIT)
            return DXGI_ERROR_WAS_STILL_DRAWING;
        // A waiting read lets the GPU catch up with the copy.
        data->m_GpuBusyUntilFrame = 0;
    }
    data->m_Mapped[subresource] = 1;
    mapped->m_Data = data->Bytes(subresource);
    mapped->m_RowPitch = data->m_RowPitches[subresource];
    mapped->m_DepthPitch = data->m_DepthPitches[subresource] ? data->m_DepthPitches[subresource]
                                                             : uint32_t(data->m_Sizes[subresource]);
    return S_OK;
}

void CNullContext::Unmap(IResource* resource, uint32_t subresource)
{
    Record(E_NULLGPU_Unmap, 0, subresource, 0, 0, resource);
    SNullResourceData* data = NullResourceData(resource);
    if (!data || subresource >= data->m_Bytes.size() || !data->m_Mapped[subresource])
    {
        Invalid("Unmap: the subresource is not mapped");
        return;
    }
    data->m_Mapped[subresource] = 0;
}

void CNullContext::UpdateSubresource(IResource* resource, uint32_t subresource, const SBox* box, const void* data,
                                     uint32_t row_pitch, uint32_t depth_pitch)
{
    Record(E_NULLGPU_UpdateSubresource, 0, subresource, row_pitch, depth_pitch, resource);
    SNullResourceData* target = NullResourceData(resource);
    if (!target || !data || subresource >= target->m_Bytes.size())
    {
        Invalid("UpdateSubresource: no resource, no data or a subresource out of range");
        return;
    }
    if (target->m_Usage != D3D11_USAGE_DEFAULT || (target->m_BindFlags & D3D11_BIND_DEPTH_STENCIL))
    {
        Invalid("UpdateSubresource: only default-usage resources without depth-stencil binding can be updated");
        return;
    }
    if (box && (target->m_BindFlags & D3D11_BIND_CONSTANT_BUFFER))
    {
        Invalid("UpdateSubresource: a constant buffer is updated whole");
        return;
    }
    uint64_t offset = 0;
    uint64_t size = target->m_Sizes[subresource];
    if (box && resource->GetDimension() == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        if (box->m_Right <= box->m_Left || box->m_Right > size)
        {
            Invalid("UpdateSubresource: the box lies outside the buffer");
            return;
        }
        offset = box->m_Left;
        size = box->m_Right - box->m_Left;
    }
    const uint32_t target_pitch = target->m_RowPitches.empty() ? 0 : target->m_RowPitches[subresource];
    if (resource->GetDimension() != D3D11_RESOURCE_DIMENSION_BUFFER && row_pitch && target_pitch &&
        row_pitch != target_pitch)
    {
        // Rows of the caller's pitch into rows of the texture's own.
        const uint64_t rows = size / target_pitch;
        const uint32_t row_bytes = std::min(row_pitch, target_pitch);
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(target->Bytes(subresource) + row * target_pitch,
                        static_cast<const uint8_t*>(data) + row * row_pitch, row_bytes);
        return;
    }
    std::memcpy(target->Bytes(subresource) + offset, data, size);
}

void CNullContext::CopyResource(IResource* destination, IResource* source)
{
    Record(E_NULLGPU_CopyResource, 0, 0, 0, 0, destination);
    SNullResourceData* to = NullResourceData(destination);
    SNullResourceData* from = NullResourceData(source);
    if (!to || !from || to == from || destination->GetDimension() != source->GetDimension() ||
        to->m_Sizes != from->m_Sizes || to->m_Usage == D3D11_USAGE_IMMUTABLE ||
        FormatInfo(to->m_Format).m_Family != FormatInfo(from->m_Format).m_Family)
    {
        Invalid("CopyResource: the resources differ in kind, size or format family, or the target is immutable");
        return;
    }
    for (size_t sub = 0; sub < to->m_Bytes.size(); ++sub)
    {
        if (from->m_Bytes[sub])
            std::memcpy(to->Bytes(uint32_t(sub)), from->m_Bytes[sub].get(), to->m_Sizes[sub]);
        else if (to->m_Bytes[sub])
            std::memset(to->m_Bytes[sub].get(), 0, to->m_Sizes[sub]);
    }
    to->m_GpuBusyUntilFrame = m_Device->m_Frame.load() + NullGpuConfig().m_GpuLatencyFrames;
}

void CNullContext::Begin(IQuery* query)
{
    Record(E_NULLGPU_Begin, 0, 0, 0, 0, query);
    CNullQuery* null_query = static_cast<CNullQuery*>(query);
    if (!null_query || null_query->m_Desc.m_Query == D3D11_QUERY_EVENT ||
        null_query->m_Desc.m_Query == D3D11_QUERY_TIMESTAMP)
    {
        Invalid("Begin: event and timestamp queries have no begin");
        return;
    }
    null_query->m_Begun = true;
    null_query->m_Ended = false;
    null_query->m_VerticesAtBegin = m_Vertices;
}

void CNullContext::End(IQuery* query)
{
    Record(E_NULLGPU_End, 0, 0, 0, 0, query);
    CNullQuery* null_query = static_cast<CNullQuery*>(query);
    if (!null_query)
    {
        Invalid("End: no query");
        return;
    }
    const uint32_t kind = null_query->m_Desc.m_Query;
    if ((kind == D3D11_QUERY_OCCLUSION || kind == D3D11_QUERY_TIMESTAMP_DISJOINT) && !null_query->m_Begun)
    {
        Invalid("End: the query was not begun");
        return;
    }
    null_query->m_Begun = false;
    null_query->m_Ended = true;
    null_query->m_EndFrame = m_Device->m_Frame.load();
    null_query->m_Samples = m_Vertices - null_query->m_VerticesAtBegin;
    // The GPU clock runs on by the work recorded since the last stamp.
    const uint64_t ticks = m_Work * NullGpuConfig().m_TimestampTicksPerCall;
    m_Work = 0;
    null_query->m_Timestamp = m_Device->m_GpuClock.fetch_add(ticks) + ticks;
}

HRESULT CNullContext::GetData(IQuery* query, void* data, uint32_t size, uint32_t)
{
    Record(E_NULLGPU_GetData, 0, 0, size, 0, query);
    CNullQuery* null_query = static_cast<CNullQuery*>(query);
    if (!null_query)
    {
        Invalid("GetData: no query");
        return E_INVALIDARG;
    }
    if (m_Type == D3D11_DEVICE_CONTEXT_DEFERRED)
    {
        Invalid("GetData: a deferred context cannot read queries");
        return DXGI_ERROR_INVALID_CALL;
    }
    if (!null_query->m_Ended || m_Device->m_Frame.load() - null_query->m_EndFrame < NullGpuConfig().m_GpuLatencyFrames)
        return S_FALSE;
    if (!data)
        return S_OK;
    switch (null_query->m_Desc.m_Query)
    {
    case D3D11_QUERY_EVENT:
        if (size != sizeof(uint32_t))
            return E_INVALIDARG;
        *static_cast<uint32_t*>(data) = 1;
        return S_OK;
    case D3D11_QUERY_OCCLUSION:
        if (size != sizeof(uint64_t))
            return E_INVALIDARG;
        std::memcpy(data, &null_query->m_Samples, sizeof(uint64_t));
        return S_OK;
    case D3D11_QUERY_TIMESTAMP:
        if (size != sizeof(uint64_t))
            return E_INVALIDARG;
        std::memcpy(data, &null_query->m_Timestamp, sizeof(uint64_t));
        return S_OK;
    default:
    {
        if (size != sizeof(SQueryDataTimestampDisjoint))
            return E_INVALIDARG;
        SQueryDataTimestampDisjoint answer{NullGpuConfig().m_TimestampFrequency, 0};
        std::memcpy(data, &answer, sizeof(answer));
        return S_OK;
    }
    }
}

void CNullContext::Draw(uint32_t vertex_count, uint32_t first_vertex)
{
    Record(E_NULLGPU_Draw, 0, first_vertex, vertex_count, 0, nullptr);
    if (!m_Bindings.m_Shaders[SHADER_STAGE_VERTEX])
        Invalid("Draw: no vertex program is bound");
    m_Vertices += vertex_count;
}

void CNullContext::DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex)
{
    Record(E_NULLGPU_DrawIndexed, 0, first_index, index_count, uint64_t(int64_t(base_vertex)), nullptr);
    if (!m_Bindings.m_Shaders[SHADER_STAGE_VERTEX])
        Invalid("DrawIndexed: no vertex program is bound");
    m_Vertices += index_count;
}

void CNullContext::Dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    Record(E_NULLGPU_Dispatch, 0, x, y, z, nullptr);
    if (!m_Bindings.m_Shaders[SHADER_STAGE_COMPUTE])
        Invalid("Dispatch: no compute program is bound");
    if (x > 65535 || y > 65535 || z > 65535)
        Invalid("Dispatch: more than 65535 groups along an axis");
}

void CNullContext::DrawInstanced(uint32_t vertex_count_per_instance, uint32_t instance_count, uint32_t start_vertex,
                                 uint32_t start_instance)
{
    Record(E_NULLGPU_DrawInstanced, 0, start_vertex, vertex_count_per_instance,
           (uint64_t(start_instance) << 32) | instance_count, nullptr);
    if (!m_Bindings.m_Shaders[SHADER_STAGE_VERTEX])
        Invalid("DrawInstanced: no vertex program is bound");
    m_Vertices += uint64_t(vertex_count_per_instance) * instance_count;
}

void CNullContext::DrawIndexedInstanced(uint32_t index_count_per_instance, uint32_t instance_count,
                                        uint32_t start_index, int32_t base_vertex, uint32_t start_instance)
{
    Record(E_NULLGPU_DrawIndexedInstanced, 0, start_index, index_count_per_instance,
           (uint64_t(start_instance) << 32) | instance_count, nullptr);
    (void)base_vertex;
    if (!m_Bindings.m_Shaders[SHADER_STAGE_VERTEX])
        Invalid("DrawIndexedInstanced: no vertex program is bound");
    m_Vertices += uint64_t(index_count_per_instance) * instance_count;
}

void CNullContext::CheckIndirect(const char* call, IBuffer* arguments, uint32_t offset, uint32_t bytes)
{
    if (!arguments)
    {
        Invalid((std::string(call) + ": no argument buffer").c_str());
        return;
    }
    SBufferDesc desc;
    arguments->GetDesc(&desc);
    if (!(desc.m_MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) || uint64_t(offset) + bytes > desc.m_ByteWidth ||
        offset % 4)
        Invalid((std::string(call) + ": the arguments are not inside an indirect-argument buffer").c_str());
}

void CNullContext::DrawIndexedInstancedIndirect(IBuffer* arguments, uint32_t offset)
{
    Record(E_NULLGPU_DrawIndexedInstancedIndirect, 0, offset, 0, 0, arguments);
    CheckIndirect("DrawIndexedInstancedIndirect", arguments, offset, 20);
}

void CNullContext::DrawInstancedIndirect(IBuffer* arguments, uint32_t offset)
{
    Record(E_NULLGPU_DrawInstancedIndirect, 0, offset, 0, 0, arguments);
    CheckIndirect("DrawInstancedIndirect", arguments, offset, 16);
}

void CNullContext::DispatchIndirect(IBuffer* arguments, uint32_t offset)
{
    Record(E_NULLGPU_DispatchIndirect, 0, offset, 0, 0, arguments);
    CheckIndirect("DispatchIndirect", arguments, offset, 12);
}

void CNullContext::SOSetTargets(uint32_t count, IBuffer* const* targets, const uint32_t* offsets)
{
    Record(E_NULLGPU_SOSetTargets, 0, offsets && count ? offsets[0] : 0, count, 0,
           targets && count ? targets[0] : nullptr);
    if (count > 4 || (count && !targets))
        Invalid("SOSetTargets: more than 4 targets");
}

void CNullContext::ClearState()
{
    Record(E_NULLGPU_ClearState, 0, 0, 0, 0, nullptr);
    std::memset(&m_Bindings, 0, sizeof(m_Bindings));
    m_Bindings.m_SampleMask = 0xFFFFFFFF;
    for (float& factor : m_Bindings.m_BlendFactor)
        factor = 1.0f;
}

void CNullContext::Flush()
{
    Record(E_NULLGPU_Flush, 0, 0, 0, 0, nullptr);
    if (m_Type == D3D11_DEVICE_CONTEXT_DEFERRED)
        Invalid("Flush: a deferred context cannot flush");
}

void CNullContext::ExecuteCommandList(ICommandList* list, uint32_t restore_state)
{
    Record(E_NULLGPU_ExecuteCommandList, 0, 0,
           list ? uint32_t(static_cast<CNullCommandList*>(list)->m_Calls.size()) : 0, restore_state, list);
    if (!list || m_Type != D3D11_DEVICE_CONTEXT_IMMEDIATE)
    {
        Invalid("ExecuteCommandList: the immediate context executes a command list");
        return;
    }
    m_Work += static_cast<CNullCommandList*>(list)->m_Calls.size();
    if (!restore_state)
        ClearState();
}

HRESULT CNullContext::FinishCommandList(uint32_t restore_state, ICommandList** list)
{
    Record(E_NULLGPU_FinishCommandList, 0, 0, 0, restore_state, nullptr);
    if (!list || m_Type != D3D11_DEVICE_CONTEXT_DEFERRED)
    {
        Invalid("FinishCommandList: only a deferred context finishes a command list");
        return DXGI_ERROR_INVALID_CALL;
    }
    *list = nullptr;
    if (const HRESULT failure = NullInjectedFailure(E_NULLGPU_FinishCommandList))
        return failure;
    CNullCommandList* made = new CNullCommandList(m_Device);
    made->m_Calls = m_Calls;
    m_Calls.clear();
    if (!restore_state)
        ClearState();
    *list = made;
    return S_OK;
}
} // namespace NDx11
