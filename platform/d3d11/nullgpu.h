// The recording null GPU behind the interface of d3d11.h: the machine it pretends to be (adapters,
// outputs, modes, multisample table, present results, GPU latency, failures to inject), and what tests
// read back (per-context call logs, validation messages, lazily made resource bytes, bound state).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/d3d11/d3d11.h"

// Every call the null GPU knows, for its call logs and for failure injection.
#define NULL_GPU_CALL_LIST(X)                                                                                          \
    X(CreateDxgiFactory)                                                                                               \
    X(CreateD3dDevice)                                                                                                 \
    X(EnumAdapters1)                                                                                                   \
    X(EnumOutputs)                                                                                                     \
    X(GetDesc1)                                                                                                        \
    X(GetDisplayModeList)                                                                                              \
    X(FindClosestMatchingMode)                                                                                         \
    X(CreateSwapChain)                                                                                                 \
    X(MakeWindowAssociation)                                                                                           \
    X(Present)                                                                                                         \
    X(GetBuffer)                                                                                                       \
    X(SetFullscreenState)                                                                                              \
    X(ResizeBuffers)                                                                                                   \
    X(ResizeTarget)                                                                                                    \
    X(CreateBuffer)                                                                                                    \
    X(CreateTexture2D)                                                                                                 \
    X(CreateShaderResourceView)                                                                                        \
    X(CreateUnorderedAccessView)                                                                                       \
    X(CreateRenderTargetView)                                                                                          \
    X(CreateDepthStencilView)                                                                                          \
    X(CreateInputLayout)                                                                                               \
    X(CreateShader)                                                                                                    \
    X(CreateBlendState)                                                                                                \
    X(CreateDepthStencilState)                                                                                         \
    X(CreateRasterizerState)                                                                                           \
    X(CreateSamplerState)                                                                                              \
    X(CreateQuery)                                                                                                     \
    X(CreateDeferredContext)                                                                                           \
    X(CheckFeatureSupport)                                                                                             \
    X(CheckFormatSupport)                                                                                              \
    X(SetMaximumFrameLatency)                                                                                          \
    X(SetShader)                                                                                                       \
    X(SetConstantBuffers)                                                                                              \
    X(SetShaderResources)                                                                                              \
    X(SetSamplers)                                                                                                     \
    X(SetUnorderedAccessViews)                                                                                         \
    X(IASetInputLayout)                                                                                                \
    X(IASetPrimitiveTopology)                                                                                          \
    X(IASetVertexBuffers)                                                                                              \
    X(IASetIndexBuffer)                                                                                                \
    X(OMSetRenderTargets)                                                                                              \
    X(OMSetBlendState)                                                                                                 \
    X(OMSetDepthStencilState)                                                                                          \
    X(RSSetState)                                                                                                      \
    X(RSSetViewports)                                                                                                  \
    X(RSSetScissorRects)                                                                                               \
    X(Map)                                                                                                             \
    X(Unmap)                                                                                                           \
    X(UpdateSubresource)                                                                                               \
    X(CopyResource)                                                                                                    \
    X(CopySubresourceRegion)                                                                                        \
    X(CopyStructureCount)                                                                                           \
    X(ClearRenderTargetView)                                                                                        \
    X(ClearDepthStencilView)                                                                                        \
    X(ResolveSubresource)                                                                                           \
    X(GenerateMips)                                                                                                 \
    X(OMSetRenderTargetsAndUnorderedAccessViews)                                                                    \
    X(Begin)                                                                                                           \
    X(End)                                                                                                             \
    X(GetData)                                                                                                         \
    X(Draw)                                                                                                            \
    X(DrawIndexed)                                                                                                     \
    X(Dispatch)                                                                                                        \
    X(DrawInstanced)                                                                                                \
    X(DrawIndexedInstanced)                                                                                         \
    X(DrawIndexedInstancedIndirect)                                                                                 \
    X(DrawInstancedIndirect)                                                                                        \
    X(DispatchIndirect)                                                                                             \
    X(SOSetTargets)                                                                                                 \
    X(ClearState)                                                                                                      \
    X(Flush)                                                                                                           \
    X(ExecuteCommandList)                                                                                              \
    X(FinishCommandList)

enum ENullGpuCall : uint32_t
{
#define NULL_GPU_CALL_ENUM(name) E_NULLGPU_##name,
    NULL_GPU_CALL_LIST(NULL_GPU_CALL_ENUM)
#undef NULL_GPU_CALL_ENUM
    E_NULLGPU_CALL_COUNT
};

/// The call's name ("Unknown call" for other values).
const char* NullGpuCallName(uint32_t call);

/// One logged call: what, the stage for per-stage calls (else 0), the first slot or a value, a count,
/// a further value and the main object it named.
struct SNullGpuCall
{
    ENullGpuCall m_Call;
    uint32_t m_Stage;
    uint32_t m_Slot;
    uint32_t m_Count;
    uint64_t m_Value;
    const void* m_Object;
};

struct SNullOutputConfig
{
    NDx11::SOutputDesc m_Desc;
    /// Modes of every format the output lists (filtered by format when asked).
    std::vector<NDx11::SModeDesc> m_Modes;
    bool m_ModeListFails = false;
    bool m_ClosestMatchFails = false;
};

struct SNullAdapterConfig
{
    NDx11::SAdapterDesc1 m_Desc;
    std::vector<SNullOutputConfig> m_Outputs;
    /// The level a device made on this adapter gets.
    uint32_t m_FeatureLevel = NDx11::D3D_FEATURE_LEVEL_11_0;
};

/// Quality levels for a sample count (and a format, 0 meaning any).
struct SNullMultisampleEntry
{
    uint32_t m_Format;
    uint32_t m_SampleCount;
    uint32_t m_QualityLevels;
};

/// A failure to inject: the call answers `m_Result` after `m_Skip` successful calls, `m_Times` times.
struct SNullFailure
{
    ENullGpuCall m_Call;
    NDx11::HRESULT m_Result;
    uint32_t m_Skip = 0;
    uint32_t m_Times = 1;
};

/// The machine the null GPU pretends to be. Read when factories, devices and contexts are made and on
/// each call that depends on it.
struct SNullGpuConfig
{
    std::vector<SNullAdapterConfig> m_Adapters;
    std::vector<SNullMultisampleEntry> m_Multisample;
    bool m_DriverConcurrentCreates = true;
    bool m_DriverCommandLists = true;
    /// Results of the next presents, used in order; an empty queue presents with S_OK.
    std::deque<NDx11::HRESULT> m_PresentResults;
    NDx11::HRESULT m_DeviceRemovedReason = NDx11::S_OK;
    /// Presents after which the GPU has finished the work of a frame.
    uint32_t m_GpuLatencyFrames = 2;
    uint64_t m_TimestampFrequency = 1000000000ull;
    /// Timestamp ticks the GPU spends on each recorded context call.
    uint64_t m_TimestampTicksPerCall = 1000;
    NDx11::SRect m_WorkArea{0, 0, 1920, 1040};
    /// Format support answers that replace the built-in rule, as (format, support bits) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> m_FormatSupport;
    /// Whether new contexts record their calls.
    bool m_RecordCalls = true;
    std::vector<SNullFailure> m_Failures;
};

/// The process-wide machine description. Change it only while no device works on other threads.
SNullGpuConfig& NullGpuConfig();
/// Back to the default machine: one adapter "Vordale Null GPU" (vendor 0x1D17) with one output of
/// 1920 x 1080 and four modes, sample counts 1, 2, 4 and 8 with one quality level, no failures.
void NullGpuConfigReset();
/// Adds a failure to inject.
void NullGpuInjectFailure(ENullGpuCall call, NDx11::HRESULT result, uint32_t skip = 0, uint32_t times = 1);

/// Objects of the null GPU alive in the process (every kind, devices and contexts included).
int64_t NullGpuLiveObjects();

/// The context's call log (every call while recording was on).
const std::vector<SNullGpuCall>& NullContextCalls(NDx11::IContext* context);
/// Calls of one kind in the context's log (for one stage when `stage` is not ~0u).
uint32_t NullContextCountCalls(NDx11::IContext* context, ENullGpuCall call, uint32_t stage = ~0u);
void NullContextClearCalls(NDx11::IContext* context);
void NullContextSetRecording(NDx11::IContext* context, bool on);

/// What a context has bound (no references held).
struct SNullContextBindings
{
    NDx11::IShader* m_Shaders[NDx11::SHADER_STAGE_COUNT];
    NDx11::IBuffer* m_ConstantBuffers[NDx11::SHADER_STAGE_COUNT]
                                     [NDx11::D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT];
    NDx11::IBlendState* m_BlendState;
    float m_BlendFactor[4];
    uint32_t m_SampleMask;
    NDx11::IDepthStencilState* m_DepthStencilState;
    uint32_t m_StencilRef;
    NDx11::IRasterizerState* m_RasterizerState;
    NDx11::IInputLayout* m_InputLayout;
    NDx11::IRenderTargetView* m_RenderTargets[NDx11::D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    NDx11::IDepthStencilView* m_DepthStencil;
    uint32_t m_Topology;
};
const SNullContextBindings& NullContextBindings(NDx11::IContext* context);

/// The device's call log of creations and checks.
const std::vector<SNullGpuCall>& NullDeviceCalls(NDx11::IDevice* device);
uint32_t NullDeviceCountCalls(NDx11::IDevice* device, ENullGpuCall call);
/// Validation messages of the device and its contexts, oldest first.
std::vector<std::string> NullDeviceMessages(NDx11::IDevice* device);
void NullDeviceClearMessages(NDx11::IDevice* device);
/// Presents made by swap chains of the device.
uint64_t NullDevicePresents(NDx11::IDevice* device);
/// The device's maximum frame latency as last set (0 = never set).
uint32_t NullDeviceFrameLatency(NDx11::IDevice* device);
/// The filters pushed on the device's information queue (storage and retrieval) and still in place.
uint32_t NullDeviceInfoQueueFilters(NDx11::IDevice* device);

/// The bytes of a resource's subresource and their size, or null while nothing was ever written there
/// (the bytes are made when first written or mapped).
const uint8_t* NullResourceBytes(NDx11::IResource* resource, uint32_t subresource, uint64_t* size = nullptr);
/// The debug name given to an object ("" when none).
std::string NullObjectDebugName(NDx11::IObject* object);

/// The names of the debugger regions open now, outermost first (UTF-16 as given).
std::vector<std::u16string> NullPerfEvents();

/// The window associated with the factory and the flags it was associated with.
uint32_t NullFactoryAssociationFlags(NDx11::IFactory* factory);
