// The null GPU's object classes, shared by its device, context and DXGI sources.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d11/nullgpu.h"
#include "platform/d3d11/programcontainer.h"

namespace NDx11
{
class CNullDevice;

/// Counts every null-GPU object alive.
extern std::atomic<int64_t> g_NullLiveObjects;

/// The answer of an injected failure for the call, or S_OK.
HRESULT NullInjectedFailure(ENullGpuCall call);

/// Reference counting, debug name and the owning device (held by a reference) of every object.
template <typename TInterface> class TNullObject : public TInterface
{
public:
    explicit TNullObject(CNullDevice* device);
    ~TNullObject() override;

    uint32_t AddRef() override { return m_References.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = m_References.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT SetDebugName(uint32_t size, const void* name) override
    {
        if (!name && size)
            return E_INVALIDARG;
        m_DebugName.assign(static_cast<const char*>(name), size);
        return S_OK;
    }
    HRESULT GetDebugName(uint32_t* size, void* name) override
    {
        if (!size)
            return E_INVALIDARG;
        if (name)
        {
            const uint32_t count = std::min<uint32_t>(*size, uint32_t(m_DebugName.size()));
            std::memcpy(name, m_DebugName.data(), count);
            *size = count;
            return count < m_DebugName.size() ? DXGI_ERROR_MORE_DATA : S_OK;
        }
        *size = uint32_t(m_DebugName.size());
        return S_OK;
    }

    std::atomic<uint32_t> m_References{1};
    std::string m_DebugName;
    CNullDevice* m_Device;
};

/// The bytes of a resource, one block per subresource, made when first written or mapped.
struct SNullResourceData
{
    std::vector<std::unique_ptr<uint8_t[]>> m_Bytes;
    std::vector<uint64_t> m_Sizes;
    std::vector<uint32_t> m_RowPitches;
    /// Bytes of one depth slice (volumes), else the subresource's size.
    std::vector<uint32_t> m_DepthPitches;
    std::vector<uint8_t> m_Mapped;
    uint32_t m_Usage = D3D11_USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CPUAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    /// The device frame until which the GPU still writes the resource (a copy into it).
    uint64_t m_GpuBusyUntilFrame = 0;

    void Init(uint32_t subresources);
    /// The subresource's bytes, made (zero-filled) on first use.
    uint8_t* Bytes(uint32_t subresource);
};

class CNullBuffer final : public TNullObject<IBuffer>
{
public:
    CNullBuffer(CNullDevice* device, const SBufferDesc& desc);
    EResourceDimension GetDimension() override { return D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(SBufferDesc* desc) override { *desc = m_Desc; }

    SBufferDesc m_Desc;
    SNullResourceData m_Data;
};

class CNullTexture2D final : public TNullObject<ITexture2D>
{
public:
    CNullTexture2D(CNullDevice* device, const STexture2DDesc& desc);
    EResourceDimension GetDimension() override { return D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    void GetDesc(STexture2DDesc* desc) override { *desc = m_Desc; }

    STexture2DDesc m_Desc;
    SNullResourceData m_Data;
};

class CNullTexture1D final : public TNullObject<ITexture1D>
{
public:
    CNullTexture1D(CNullDevice* device, const STexture1DDesc& desc);
    EResourceDimension GetDimension() override { return D3D11_RESOURCE_DIMENSION_TEXTURE1D; }
    void GetDesc(STexture1DDesc* desc) override { *desc = m_Desc; }

    STexture1DDesc m_Desc;
    SNullResourceData m_Data;
};

class CNullTexture3D final : public TNullObject<ITexture3D>
{
public:
    CNullTexture3D(CNullDevice* device, const STexture3DDesc& desc);
    EResourceDimension GetDimension() override { return D3D11_RESOURCE_DIMENSION_TEXTURE3D; }
    void GetDesc(STexture3DDesc* desc) override { *desc = m_Desc; }

    STexture3DDesc m_Desc;
    SNullResourceData m_Data;
};

/// The data of a resource of ours, or null for null.
SNullResourceData* NullResourceData(IResource* resource);

template <typename TInterface, typename TDesc> class TNullView final : public TNullObject<TInterface>
{
public:
    TNullView(CNullDevice* device, IResource* resource, const TDesc& desc)
        : TNullObject<TInterface>(device), m_Resource(resource), m_Desc(desc)
    {
        m_Resource->AddRef();
    }
    ~TNullView() override { m_Resource->Release(); }
    void GetResource(IResource** resource) override
    {
        m_Resource->AddRef();
        *resource = m_Resource;
    }
    void GetDesc(TDesc* desc) override { *desc = m_Desc; }

    IResource* m_Resource;
    TDesc m_Desc;
};

typedef TNullView<IShaderResourceView, SShaderResourceViewDesc> CNullShaderResourceView;
typedef TNullView<IUnorderedAccessView, SUnorderedAccessViewDesc> CNullUnorderedAccessView;
typedef TNullView<IRenderTargetView, SRenderTargetViewDesc> CNullRenderTargetView;
typedef TNullView<IDepthStencilView, SDepthStencilViewDesc> CNullDepthStencilView;

class CNullShader final : public TNullObject<IShader>
{
public:
    CNullShader(CNullDevice* device, EShaderStage stage) : TNullObject<IShader>(device), m_Stage(stage) {}
    EShaderStage GetStage() override { return m_Stage; }

    EShaderStage m_Stage;
    std::vector<SProgramSignatureElement> m_Inputs;
};

class CNullInputLayout final : public TNullObject<IInputLayout>
{
public:
    using TNullObject<IInputLayout>::TNullObject;
    uint32_t m_ElementCount = 0;
};

template <typename TInterface, typename TDesc> class TNullState final : public TNullObject<TInterface>
{
public:
    TNullState(CNullDevice* device, const TDesc& desc) : TNullObject<TInterface>(device), m_Desc(desc) {}
    void GetDesc(TDesc* desc) override { *desc = m_Desc; }
    TDesc m_Desc;
};

typedef TNullState<IBlendState, SBlendDesc> CNullBlendState;
typedef TNullState<IDepthStencilState, SDepthStencilDesc> CNullDepthStencilState;
typedef TNullState<IRasterizerState, SRasterizerDesc> CNullRasterizerState;
typedef TNullState<ISamplerState, SSamplerDesc> CNullSamplerState;

class CNullQuery final : public TNullObject<IQuery>
{
public:
    CNullQuery(CNullDevice* device, const SQueryDesc& desc) : TNullObject<IQuery>(device), m_Desc(desc) {}
    void GetDesc(SQueryDesc* desc) override { *desc = m_Desc; }

    SQueryDesc m_Desc;
    bool m_Begun = false;
    bool m_Ended = false;
    /// The device frame at End, the timestamp taken, the vertices drawn between Begin and End.
    uint64_t m_EndFrame = 0;
    uint64_t m_Timestamp = 0;
    uint64_t m_VerticesAtBegin = 0;
    uint64_t m_Samples = 0;
};

class CNullCommandList final : public TNullObject<ICommandList>
{
public:
    using TNullObject<ICommandList>::TNullObject;
    std::vector<SNullGpuCall> m_Calls;
};

class CNullInfoQueue final : public TNullObject<IInfoQueue>
{
public:
    using TNullObject<IInfoQueue>::TNullObject;
    HRESULT PushStorageFilter(const SInfoQueueFilter* filter) override;
    HRESULT PushRetrievalFilter(const SInfoQueueFilter* filter) override;
    void PopRetrievalFilter() override;
};

class CNullDxgiDevice final : public TNullObject<IDxgiDevice>
{
public:
    using TNullObject<IDxgiDevice>::TNullObject;
    HRESULT SetMaximumFrameLatency(uint32_t frames) override;
    HRESULT GetMaximumFrameLatency(uint32_t* frames) override;
};

class CNullDebugLayer final : public TNullObject<IDebugLayer>
{
public:
    using TNullObject<IDebugLayer>::TNullObject;
    HRESULT ReportLiveDeviceObjects(uint32_t flags) override;
};

class CNullContext final : public TNullObject<IContext>
{
public:
    CNullContext(CNullDevice* device, EDeviceContextType type);
    ~CNullContext() override;

    EDeviceContextType GetType() override { return m_Type; }

    void VSSetShader(IShader* shader) override { SetShader(SHADER_STAGE_VERTEX, shader); }
    void PSSetShader(IShader* shader) override { SetShader(SHADER_STAGE_PIXEL, shader); }
    void GSSetShader(IShader* shader) override { SetShader(SHADER_STAGE_GEOMETRY, shader); }
    void HSSetShader(IShader* shader) override { SetShader(SHADER_STAGE_HULL, shader); }
    void DSSetShader(IShader* shader) override { SetShader(SHADER_STAGE_DOMAIN, shader); }
    void CSSetShader(IShader* shader) override { SetShader(SHADER_STAGE_COMPUTE, shader); }

    void VSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override
    {
        SetConstantBuffers(SHADER_STAGE_VERTEX, start, count, buffers);
    }
    void PSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override
    {
        SetConstantBuffers(SHADER_STAGE_PIXEL, start, count, buffers);
    }
    void GSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override
    {
        SetConstantBuffers(SHADER_STAGE_GEOMETRY, start, count, buffers);
    }
    void HSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override
    {
        SetConstantBuffers(SHADER_STAGE_HULL, start, count, buffers);
    }
    void DSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override
    {
        SetConstantBuffers(SHADER_STAGE_DOMAIN, start, count, buffers);
    }
    void CSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override
    {
        SetConstantBuffers(SHADER_STAGE_COMPUTE, start, count, buffers);
    }

    void VSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override
    {
        SetShaderResources(SHADER_STAGE_VERTEX, start, count, views);
    }
    void PSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override
    {
        SetShaderResources(SHADER_STAGE_PIXEL, start, count, views);
    }
    void CSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override
    {
        SetShaderResources(SHADER_STAGE_COMPUTE, start, count, views);
    }
    void HSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override
    {
        SetShaderResources(SHADER_STAGE_HULL, start, count, views);
    }
    void DSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override
    {
        SetShaderResources(SHADER_STAGE_DOMAIN, start, count, views);
    }
    void GSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override
    {
        SetShaderResources(SHADER_STAGE_GEOMETRY, start, count, views);
    }
    void VSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override
    {
        SetSamplers(SHADER_STAGE_VERTEX, start, count, samplers);
    }
    void HSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override
    {
        SetSamplers(SHADER_STAGE_HULL, start, count, samplers);
    }
    void DSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override
    {
        SetSamplers(SHADER_STAGE_DOMAIN, start, count, samplers);
    }
    void GSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override
    {
        SetSamplers(SHADER_STAGE_GEOMETRY, start, count, samplers);
    }
    void PSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override
    {
        SetSamplers(SHADER_STAGE_PIXEL, start, count, samplers);
    }
    void CSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override
    {
        SetSamplers(SHADER_STAGE_COMPUTE, start, count, samplers);
    }
    void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, IUnorderedAccessView* const* views,
                                   const uint32_t* initial_counts) override;

    void IASetInputLayout(IInputLayout* layout) override;
    void IASetPrimitiveTopology(uint32_t topology) override;
    void IASetVertexBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override;
    void IASetIndexBuffer(IBuffer* buffer, uint32_t format, uint32_t offset) override;

    void OMSetRenderTargets(uint32_t count, IRenderTargetView* const* views, IDepthStencilView* depth) override;
    void OMSetBlendState(IBlendState* state, const float factor[4], uint32_t sample_mask) override;
    void OMSetDepthStencilState(IDepthStencilState* state, uint32_t stencil_ref) override;
    void RSSetState(IRasterizerState* state) override;
    void RSSetViewports(uint32_t count, const SViewport* viewports) override;
    void RSSetScissorRects(uint32_t count, const SRect* rects) override;

    HRESULT Map(IResource* resource, uint32_t subresource, uint32_t map_type, uint32_t map_flags,
                SMappedSubresource* mapped) override;
    void Unmap(IResource* resource, uint32_t subresource) override;
    void UpdateSubresource(IResource* resource, uint32_t subresource, const SBox* box, const void* data,
                           uint32_t row_pitch, uint32_t depth_pitch) override;
    void CopyResource(IResource* destination, IResource* source) override;
    void CopySubresourceRegion(IResource* destination, uint32_t destination_subresource, uint32_t x, uint32_t y,
                               uint32_t z, IResource* source, uint32_t source_subresource, const SBox* box) override;
    void CopyStructureCount(IBuffer* destination, uint32_t offset, IUnorderedAccessView* source) override;
    void ClearRenderTargetView(IRenderTargetView* view, const float colour[4]) override;
    void ClearDepthStencilView(IDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override;
    void ResolveSubresource(IResource* destination, uint32_t destination_subresource, IResource* source,
                            uint32_t source_subresource, uint32_t format) override;
    void GenerateMips(IShaderResourceView* view) override;
    void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, IRenderTargetView* const* views,
                                                   IDepthStencilView* depth, uint32_t uav_start, uint32_t uav_count,
                                                   IUnorderedAccessView* const* uavs,
                                                   const uint32_t* initial_counts) override;

    void Begin(IQuery* query) override;
    void End(IQuery* query) override;
    HRESULT GetData(IQuery* query, void* data, uint32_t size, uint32_t flags) override;

    void Draw(uint32_t vertex_count, uint32_t first_vertex) override;
    void DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex) override;
    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void DrawInstanced(uint32_t vertex_count_per_instance, uint32_t instance_count, uint32_t start_vertex,
                       uint32_t start_instance) override;
    void DrawIndexedInstanced(uint32_t index_count_per_instance, uint32_t instance_count, uint32_t start_index,
                              int32_t base_vertex, uint32_t start_instance) override;
    void DrawIndexedInstancedIndirect(IBuffer* arguments, uint32_t offset) override;
    void DrawInstancedIndirect(IBuffer* arguments, uint32_t offset) override;
    void DispatchIndirect(IBuffer* arguments, uint32_t offset) override;
    void SOSetTargets(uint32_t count, IBuffer* const* targets, const uint32_t* offsets) override;

    void ClearState() override;
    void Flush() override;
    void ExecuteCommandList(ICommandList* list, uint32_t restore_state) override;
    HRESULT FinishCommandList(uint32_t restore_state, ICommandList** list) override;

    /// Counts the call as GPU work and logs it while recording.
    void Record(ENullGpuCall call, uint32_t stage, uint32_t slot, uint32_t count, uint64_t value, const void* object)
    {
        ++m_Work;
        if (m_Recording)
            m_Calls.push_back({call, stage, slot, count, value, object});
    }
    /// Tells the device's message store about a dropped or refused request.
    void Invalid(const char* text);

    void SetShader(EShaderStage stage, IShader* shader);
    void SetConstantBuffers(EShaderStage stage, uint32_t start, uint32_t count, IBuffer* const* buffers);
    void SetShaderResources(EShaderStage stage, uint32_t start, uint32_t count, IShaderResourceView* const* views);
    void SetSamplers(EShaderStage stage, uint32_t start, uint32_t count, ISamplerState* const* samplers);
    /// Checks an indirect-argument buffer: ours, made with the draw-indirect flag, the arguments inside it.
    void CheckIndirect(const char* call, IBuffer* arguments, uint32_t offset, uint32_t bytes);

    EDeviceContextType m_Type;
    bool m_Recording;
    std::vector<SNullGpuCall> m_Calls;
    SNullContextBindings m_Bindings;
    /// Calls made so far (the GPU work behind the timestamps) and vertices drawn.
    uint64_t m_Work = 0;
    uint64_t m_Vertices = 0;
};

class CNullDevice final : public TNullObject<IDevice>
{
public:
    CNullDevice(uint32_t adapter, uint32_t flags, uint32_t feature_level);
    ~CNullDevice() override;

    HRESULT CreateBuffer(const SBufferDesc* desc, const SSubresourceData* data, IBuffer** buffer) override;
    HRESULT CreateTexture2D(const STexture2DDesc* desc, const SSubresourceData* data, ITexture2D** texture) override;
    HRESULT CreateTexture1D(const STexture1DDesc* desc, const SSubresourceData* data, ITexture1D** texture) override;
    HRESULT CreateTexture3D(const STexture3DDesc* desc, const SSubresourceData* data, ITexture3D** texture) override;
    HRESULT CreateShaderResourceView(IResource* resource, const SShaderResourceViewDesc* desc,
                                     IShaderResourceView** view) override;
    HRESULT CreateUnorderedAccessView(IResource* resource, const SUnorderedAccessViewDesc* desc,
                                      IUnorderedAccessView** view) override;
    HRESULT CreateRenderTargetView(IResource* resource, const SRenderTargetViewDesc* desc,
                                   IRenderTargetView** view) override;
    HRESULT CreateDepthStencilView(IResource* resource, const SDepthStencilViewDesc* desc,
                                   IDepthStencilView** view) override;
    HRESULT CreateInputLayout(const SInputElementDesc* elements, uint32_t count, const void* code, uint64_t code_size,
                              IInputLayout** layout) override;
    HRESULT CreateVertexShader(const void* code, uint64_t size, void*, IShader** shader) override
    {
        return CreateShader(SHADER_STAGE_VERTEX, code, size, shader);
    }
    HRESULT CreatePixelShader(const void* code, uint64_t size, void*, IShader** shader) override
    {
        return CreateShader(SHADER_STAGE_PIXEL, code, size, shader);
    }
    HRESULT CreateGeometryShader(const void* code, uint64_t size, void*, IShader** shader) override
    {
        return CreateShader(SHADER_STAGE_GEOMETRY, code, size, shader);
    }
    HRESULT CreateHullShader(const void* code, uint64_t size, void*, IShader** shader) override
    {
        return CreateShader(SHADER_STAGE_HULL, code, size, shader);
    }
    HRESULT CreateDomainShader(const void* code, uint64_t size, void*, IShader** shader) override
    {
        return CreateShader(SHADER_STAGE_DOMAIN, code, size, shader);
    }
    HRESULT CreateComputeShader(const void* code, uint64_t size, void*, IShader** shader) override
    {
        return CreateShader(SHADER_STAGE_COMPUTE, code, size, shader);
    }
    HRESULT CreateBlendState(const SBlendDesc* desc, IBlendState** state) override;
    HRESULT CreateDepthStencilState(const SDepthStencilDesc* desc, IDepthStencilState** state) override;
    HRESULT CreateRasterizerState(const SRasterizerDesc* desc, IRasterizerState** state) override;
    HRESULT CreateSamplerState(const SSamplerDesc* desc, ISamplerState** state) override;
    HRESULT CreateQuery(const SQueryDesc* desc, IQuery** query) override;
    HRESULT CreateDeferredContext(uint32_t flags, IContext** context) override;
    void GetImmediateContext(IContext** context) override;
    HRESULT CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) override;
    HRESULT CheckMultisampleQualityLevels(uint32_t format, uint32_t sample_count, uint32_t* levels) override;
    HRESULT CheckFormatSupport(uint32_t format, uint32_t* support) override;
    HRESULT GetDeviceRemovedReason() override;
    uint32_t GetFeatureLevel() override { return m_FeatureLevel; }
    uint32_t GetCreationFlags() override { return m_Flags; }
    HRESULT QueryInfoQueue(IInfoQueue** queue) override;
    HRESULT QueryDxgiDevice(IDxgiDevice** device) override;
    HRESULT QueryDebugLayer(IDebugLayer** debug) override;

    HRESULT CreateShader(EShaderStage stage, const void* code, uint64_t size, IShader** shader);
    /// Logs a device call.
    void Record(ENullGpuCall call, uint32_t slot, uint32_t count, uint64_t value, const void* object);
    void Message(const std::string& text);
    /// The vendor id of the device's adapter (0 when the adapter is gone from the configuration).
    uint32_t VendorId() const;

    uint32_t m_Adapter;
    uint32_t m_Flags;
    uint32_t m_FeatureLevel;
    /// The immediate context while it exists (it holds a reference on the device, not the other way).
    CNullContext* m_Immediate = nullptr;
    std::mutex m_Mutex;
    std::vector<SNullGpuCall> m_Calls;
    std::vector<std::string> m_Messages;
    std::atomic<uint64_t> m_Frame{0};
    std::atomic<uint64_t> m_GpuClock{0};
    std::atomic<uint32_t> m_FrameLatency{0};
    std::atomic<int32_t> m_InfoQueueFilters{0};
};

template <typename TInterface> TNullObject<TInterface>::TNullObject(CNullDevice* device) : m_Device(device)
{
    g_NullLiveObjects.fetch_add(1, std::memory_order_relaxed);
    if (m_Device)
        m_Device->AddRef();
}

template <typename TInterface> TNullObject<TInterface>::~TNullObject()
{
    if (m_Device)
        m_Device->Release();
    g_NullLiveObjects.fetch_sub(1, std::memory_order_relaxed);
}
} // namespace NDx11
