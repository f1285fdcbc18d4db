// Tests of the null GPU: the configured machine, creation checks, map rules, lazily made bytes, slot limits,
// the fake GPU timeline, call logs, failure injection, reference counts and the headless window.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d11/nullgpu.h"
#include "platform/d3d11/programcontainer.h"
#include "platform/d3d11/virtualwindow.h"

using namespace NDx11;

namespace
{
/// A device with its immediate context on the default machine; every object made in a test must be
/// released by its end (the fixture checks that none is left).
class NullGpuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NullGpuConfigReset();
        m_LiveBefore = NullGpuLiveObjects();
        uint32_t level = 0;
        ASSERT_EQ(CreateD3dDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, D3D11_SDK_VERSION, &m_Device,
                                  &level, &m_Context),
                  S_OK);
        EXPECT_EQ(level, uint32_t(D3D_FEATURE_LEVEL_11_0));
    }
    void TearDown() override
    {
        SafeRelease(m_Context);
        SafeRelease(m_Device);
        EXPECT_EQ(NullGpuLiveObjects(), m_LiveBefore) << "an object of the test was not released";
        NullGpuConfigReset();
    }

    IBuffer* MakeBuffer(uint32_t bytes, uint32_t usage, uint32_t bind, uint32_t cpu = 0, uint32_t misc = 0,
                        uint32_t stride = 0, const void* data = nullptr)
    {
        SBufferDesc desc;
        desc.m_ByteWidth = bytes;
        desc.m_Usage = usage;
        desc.m_BindFlags = bind;
        desc.m_CPUAccessFlags = cpu;
        desc.m_MiscFlags = misc;
        desc.m_StructureByteStride = stride;
        SSubresourceData init;
        init.m_SysMem = data;
        IBuffer* buffer = nullptr;
        m_Device->CreateBuffer(&desc, data ? &init : nullptr, &buffer);
        return buffer;
    }

    static std::vector<uint8_t> Program(EShaderStage stage, std::vector<SProgramSignatureElement> inputs = {})
    {
        SProgramContainer program;
        program.m_Stage = stage;
        program.m_Inputs = std::move(inputs);
        std::vector<uint8_t> bytes;
        ProgramContainerWrite(program, &bytes);
        return bytes;
    }

    int64_t m_LiveBefore = 0;
    IDevice* m_Device = nullptr;
    IContext* m_Context = nullptr;
};

// ---- Machine description ------------------------------------------------------------------------------------

TEST_F(NullGpuTest, FactoryListsTheConfiguredAdaptersOutputsAndModes)
{
    SNullAdapterConfig second = NullGpuConfig().m_Adapters[0];
    std::snprintf(second.m_Desc.m_Description, sizeof(second.m_Desc.m_Description), "%s", "Zweite Karte \xC3\xA4");
    second.m_Outputs.clear();
    NullGpuConfig().m_Adapters.push_back(second);

    IFactory* factory = nullptr;
    ASSERT_EQ(CreateDxgiFactory(&factory), S_OK);
    IAdapter* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters1(1, &adapter), S_OK);
    SAdapterDesc1 desc;
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    EXPECT_STREQ(desc.m_Description, "Zweite Karte \xC3\xA4") << "names are UTF-8";
    IOutput* output = nullptr;
    EXPECT_EQ(adapter->EnumOutputs(0, &output), DXGI_ERROR_NOT_FOUND) << "the second adapter has no output";
    adapter->Release();
    IAdapter* none = nullptr;
    EXPECT_EQ(factory->EnumAdapters1(2, &none), DXGI_ERROR_NOT_FOUND);

    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 4u);
    std::vector<SModeDesc> modes(2);
    count = 2;
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &count, modes.data()),
              DXGI_ERROR_MORE_DATA);
    SModeDesc wanted;
    wanted.m_Width = 1500;
    wanted.m_Height = 850;
    wanted.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    SModeDesc closest;
    ASSERT_EQ(output->FindClosestMatchingMode(&wanted, &closest, m_Device), S_OK);
    EXPECT_EQ(closest.m_Width, 1600u);
    NullGpuConfig().m_Adapters[0].m_Outputs[0].m_ModeListFails = true;
    EXPECT_TRUE(Failed(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, &count, nullptr)));
    output->Release();
    adapter->Release();
    factory->Release();
}

TEST_F(NullGpuTest, FeatureLevelsMultisampleAndThreadingFollowTheConfiguration)
{
    NullGpuConfig().m_Adapters[0].m_FeatureLevel = D3D_FEATURE_LEVEL_10_1;
    IDevice* device = nullptr;
    uint32_t level = 0;
    ASSERT_EQ(
        CreateD3dDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, D3D11_SDK_VERSION, &device, &level, nullptr),
        S_OK);
    EXPECT_EQ(level, uint32_t(D3D_FEATURE_LEVEL_10_1)) << "the default list steps down to what the adapter offers";
    device->Release();

    NullGpuConfig().m_Multisample.push_back({DXGI_FORMAT_R8G8B8A8_UNORM, 16, 3});
    uint32_t levels = 0;
    EXPECT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 16, &levels), S_OK);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R16G16_FLOAT, 16, &levels), S_OK);
    EXPECT_EQ(levels, 0u);

    NullGpuConfig().m_DriverCommandLists = false;
    SFeatureDataThreading threading{};
    ASSERT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading)), S_OK);
    EXPECT_EQ(threading.m_DriverConcurrentCreates, 1u);
    EXPECT_EQ(threading.m_DriverCommandLists, 0u);

    uint32_t support = 0;
    ASSERT_EQ(m_Device->CheckFormatSupport(DXGI_FORMAT_D24_UNORM_S8_UINT, &support), S_OK);
    EXPECT_TRUE(support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL);
    EXPECT_FALSE(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET);
    EXPECT_EQ(m_Device->CheckFormatSupport(105, &support), E_FAIL) << "a number this GPU does not know";
}

// ---- Creation checks ------------------------------------------------------------------------------------------

TEST_F(NullGpuTest, BufferCreationFollowsTheUsageAndBindingRules)
{
    const uint8_t bytes[64] = {1, 2, 3};
    struct SCase
    {
        uint32_t m_Bytes, m_Usage, m_Bind, m_Cpu, m_Misc, m_Stride;
        bool m_WithData;
        HRESULT m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0, false, S_OK, "plain vertex buffer"},
        {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0, false, E_INVALIDARG, "no bytes"},
        {60, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0, false, E_INVALIDARG,
         "constant buffer not a multiple of 16"},
        {64, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_SHADER_RESOURCE, 0, 0, 0, false, E_INVALIDARG,
         "constant binding with another binding"},
        {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0, false, E_INVALIDARG, "immutable without data"},
        {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0, 0, 0, true, S_OK, "immutable with data"},
        {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0, false, E_INVALIDARG, "dynamic without CPU write"},
        {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_UNORDERED_ACCESS, D3D11_CPU_ACCESS_WRITE, 0, 0, false, E_INVALIDARG,
         "dynamic with unordered access"},
        {64, D3D11_USAGE_STAGING, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_READ, 0, 0, false, E_INVALIDARG,
         "staging with binding"},
        {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0, 0, false, S_OK, "staging"},
        {60, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 8, false,
         E_INVALIDARG, "stride does not divide the width"},
        {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0,
         D3D11_RESOURCE_MISC_BUFFER_STRUCTURED | D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 16, false, E_INVALIDARG,
         "structured with raw views"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SBufferDesc desc{c.m_Bytes, c.m_Usage, c.m_Bind, c.m_Cpu, c.m_Misc, c.m_Stride};
        SSubresourceData init;
        init.m_SysMem = bytes;
        IBuffer* buffer = reinterpret_cast<IBuffer*>(1);
        EXPECT_EQ(m_Device->CreateBuffer(&desc, c.m_WithData ? &init : nullptr, &buffer), c.m_Result);
        EXPECT_EQ(buffer != nullptr, c.m_Result == S_OK);
        SafeRelease(buffer);
    }
    EXPECT_FALSE(NullDeviceMessages(m_Device).empty()) << "refusals are explained in the message store";
}

TEST_F(NullGpuTest, BufferViewsMustMatchTheBufferKind)
{
    IBuffer* raw = MakeBuffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS, 0,
                              D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
    IBuffer* structured =
        MakeBuffer(1200, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS, 0,
                   D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 12);
    IBuffer* typed = MakeBuffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
    ASSERT_TRUE(raw && structured && typed);
    struct SCase
    {
        IBuffer* m_Buffer;
        uint32_t m_Format;
        uint32_t m_Flags;
        uint32_t m_Elements;
        HRESULT m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {raw, DXGI_FORMAT_R32_TYPELESS, D3D11_BUFFER_UAV_FLAG_RAW, 16, S_OK, "raw view of a raw buffer"},
        {raw, DXGI_FORMAT_R32_UINT, D3D11_BUFFER_UAV_FLAG_RAW, 16, E_INVALIDARG, "raw view with a typed format"},
        {typed, DXGI_FORMAT_R32_TYPELESS, D3D11_BUFFER_UAV_FLAG_RAW, 16, E_INVALIDARG,
         "raw view without raw permission"},
        {structured, DXGI_FORMAT_UNKNOWN, 0, 100, S_OK, "structured view, format unknown"},
        {structured, DXGI_FORMAT_UNKNOWN, D3D11_BUFFER_UAV_FLAG_APPEND, 100, S_OK, "append on a structured buffer"},
        {structured, DXGI_FORMAT_UNKNOWN, 0, 101, E_INVALIDARG, "one element past the end"},
        {typed, DXGI_FORMAT_R32_FLOAT, 0, 16, S_OK, "typed view with the element format"},
        {typed, DXGI_FORMAT_UNKNOWN, 0, 16, E_INVALIDARG, "typed view without a format"},
        {typed, DXGI_FORMAT_UNKNOWN, D3D11_BUFFER_UAV_FLAG_COUNTER, 16, E_INVALIDARG, "counter on a typed buffer"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SUnorderedAccessViewDesc desc;
        desc.m_Format = c.m_Format;
        desc.m_ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        desc.m_NumElements = c.m_Elements;
        desc.m_Flags = c.m_Flags;
        IUnorderedAccessView* view = nullptr;
        EXPECT_EQ(m_Device->CreateUnorderedAccessView(c.m_Buffer, &desc, &view), c.m_Result);
        SafeRelease(view);
    }
    IShaderResourceView* srv = nullptr;
    EXPECT_EQ(m_Device->CreateShaderResourceView(typed, nullptr, &srv), E_INVALIDARG)
        << "a typed buffer has no default view";
    EXPECT_EQ(m_Device->CreateShaderResourceView(structured, nullptr, &srv), S_OK);
    SafeRelease(srv);
    raw->Release();
    structured->Release();
    typed->Release();
}

TEST_F(NullGpuTest, InputLayoutIsCheckedAgainstTheProgramSignature)
{
    const std::vector<uint8_t> vertex = Program(
        SHADER_STAGE_VERTEX, {ProgramSignatureElement("POSITION", 0, 3), ProgramSignatureElement("TEXCOORD", 0, 2)});
    const std::vector<uint8_t> pixel = Program(SHADER_STAGE_PIXEL);
    const SInputElementDesc both[] = {{"position", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, 0, 0},
                                      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, 0, 0},
                                      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, 0, 0}};
    IInputLayout* layout = nullptr;
    EXPECT_EQ(m_Device->CreateInputLayout(both, 3, vertex.data(), vertex.size(), &layout), S_OK)
        << "case of the semantic does not matter; extra elements are allowed";
    SafeRelease(layout);
    EXPECT_EQ(m_Device->CreateInputLayout(both, 1, vertex.data(), vertex.size(), &layout), E_INVALIDARG)
        << "TEXCOORD0 is read but not supplied";
    EXPECT_EQ(m_Device->CreateInputLayout(both, 3, pixel.data(), pixel.size(), &layout), E_INVALIDARG)
        << "not a vertex program";
    IShader* shader = nullptr;
    EXPECT_EQ(m_Device->CreateVertexShader(pixel.data(), pixel.size(), nullptr, &shader), E_INVALIDARG);
    const uint8_t junk[8] = {};
    EXPECT_EQ(m_Device->CreatePixelShader(junk, sizeof(junk), nullptr, &shader), E_INVALIDARG);
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(shader, nullptr);
}

// ---- Context: maps, bytes, slots -------------------------------------------------------------------------------

TEST_F(NullGpuTest, MapFollowsTheUsageRules)
{
    IBuffer* dynamic = MakeBuffer(64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE);
    IBuffer* constant = MakeBuffer(64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
    IBuffer* staging = MakeBuffer(64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    IBuffer* plain = MakeBuffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
    struct SCase
    {
        IBuffer* m_Buffer;
        uint32_t m_Type;
        HRESULT m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {dynamic, D3D11_MAP_WRITE_DISCARD, S_OK, "dynamic, discard"},
        {dynamic, D3D11_MAP_WRITE_NO_OVERWRITE, S_OK, "dynamic vertex buffer, no overwrite"},
        {dynamic, D3D11_MAP_WRITE, E_INVALIDARG, "dynamic, plain write"},
        {constant, D3D11_MAP_WRITE_NO_OVERWRITE, E_INVALIDARG, "constant buffer, no overwrite"},
        {staging, D3D11_MAP_READ, S_OK, "staging read"},
        {staging, D3D11_MAP_WRITE, E_INVALIDARG, "staging write without CPU write access"},
        {plain, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG, "default usage"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SMappedSubresource mapped;
        EXPECT_EQ(m_Context->Map(c.m_Buffer, 0, c.m_Type, 0, &mapped), c.m_Result);
        EXPECT_EQ(mapped.m_Data != nullptr, c.m_Result == S_OK);
        if (c.m_Result == S_OK)
            m_Context->Unmap(c.m_Buffer, 0);
    }
    SMappedSubresource mapped;
    ASSERT_EQ(m_Context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    EXPECT_EQ(m_Context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG) << "mapped twice";
    m_Context->Unmap(dynamic, 0);
    NullDeviceClearMessages(m_Device);
    m_Context->Unmap(dynamic, 0);
    EXPECT_EQ(NullDeviceMessages(m_Device).size(), 1u) << "an unmap without a map is reported";
    for (IBuffer* buffer : {dynamic, constant, staging, plain})
        buffer->Release();
}

TEST_F(NullGpuTest, BytesAreMadeOnFirstWriteAndCopiesKeepTheGpuBusy)
{
    const uint8_t data[16] = {7, 7, 7, 7};
    IBuffer* source = MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
    IBuffer* staging = MakeBuffer(16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    EXPECT_EQ(NullResourceBytes(source, 0), nullptr) << "nothing written yet";
    m_Context->UpdateSubresource(source, 0, nullptr, data, 0, 0);
    uint64_t size = 0;
    const uint8_t* bytes = NullResourceBytes(source, 0, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(bytes[0], 7);

    m_Context->CopyResource(staging, source);
    SMappedSubresource mapped;
    EXPECT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped),
              DXGI_ERROR_WAS_STILL_DRAWING)
        << "the copy is still in flight";
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK) << "a waiting read gets the data";
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.m_Data)[0], 7);
    m_Context->Unmap(staging, 0);
    source->Release();
    staging->Release();
}

TEST_F(NullGpuTest, RequestsBeyondTheSlotLimitsAreDropped)
{
    IBuffer* constant = MakeBuffer(16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE);
    IBuffer* vertex = MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
    m_Context->PSSetConstantBuffers(13, 1, &constant);
    EXPECT_EQ(NullContextBindings(m_Context).m_ConstantBuffers[SHADER_STAGE_PIXEL][13], constant);
    NullDeviceClearMessages(m_Device);
    IBuffer* two[2] = {constant, constant};
    m_Context->PSSetConstantBuffers(13, 2, two);
    m_Context->VSSetConstantBuffers(0, 1, &vertex);
    EXPECT_EQ(NullDeviceMessages(m_Device).size(), 2u);
    EXPECT_EQ(NullContextBindings(m_Context).m_ConstantBuffers[SHADER_STAGE_VERTEX][0], nullptr)
        << "a buffer without constant binding is not bound";
    const std::vector<uint8_t> vertex_program = Program(SHADER_STAGE_VERTEX);
    IShader* shader = nullptr;
    ASSERT_EQ(m_Device->CreateVertexShader(vertex_program.data(), vertex_program.size(), nullptr, &shader), S_OK);
    m_Context->PSSetShader(shader);
    EXPECT_EQ(NullContextBindings(m_Context).m_Shaders[SHADER_STAGE_PIXEL], nullptr)
        << "a vertex program in the pixel stage";
    shader->Release();
    constant->Release();
    vertex->Release();
}

// ---- Timeline, logs, failures ----------------------------------------------------------------------------------

TEST_F(NullGpuTest, QueriesAnswerAfterTheConfiguredLatency)
{
    NullGpuConfig().m_GpuLatencyFrames = 2;
    SQueryDesc desc;
    desc.m_Query = D3D11_QUERY_TIMESTAMP;
    IQuery* first = nullptr;
    IQuery* second = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(&desc, &first), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&desc, &second), S_OK);
    uint64_t stamp = 0;
    EXPECT_EQ(m_Context->GetData(first, &stamp, sizeof(stamp), 0), S_FALSE) << "never issued";
    m_Context->End(first);
    m_Context->Draw(3, 0);
    m_Context->End(second);

    IFactory* factory = nullptr;
    ASSERT_EQ(CreateDxgiFactory(&factory), S_OK);
    SVirtualWindow* window = VirtualWindowCreate(SVirtualWindowParams());
    SSwapChainDesc chain;
    chain.m_BufferDesc.m_Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    chain.m_BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chain.m_OutputWindow = window;
    ISwapChain* swap_chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(m_Device, &chain, &swap_chain), S_OK);
    EXPECT_EQ(swap_chain->Present(0, 0), S_OK);
    EXPECT_EQ(m_Context->GetData(first, &stamp, sizeof(stamp), 0), S_FALSE) << "one present is not enough";
    EXPECT_EQ(swap_chain->Present(0, 0), S_OK);
    uint64_t later = 0;
    ASSERT_EQ(m_Context->GetData(first, &stamp, sizeof(stamp), 0), S_OK);
    ASSERT_EQ(m_Context->GetData(second, &later, sizeof(later), 0), S_OK);
    EXPECT_EQ(later - stamp, 2 * NullGpuConfig().m_TimestampTicksPerCall) << "the draw and the end are GPU work";

    NullGpuConfig().m_PresentResults = {DXGI_STATUS_OCCLUDED, DXGI_ERROR_DEVICE_HUNG};
    EXPECT_EQ(swap_chain->Present(0, 0), DXGI_STATUS_OCCLUDED);
    EXPECT_EQ(swap_chain->Present(0, 0), DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(swap_chain->Present(0, 0), S_OK) << "the queue is used up";
    EXPECT_EQ(NullDevicePresents(m_Device), 4u) << "the hung present did not count";

    swap_chain->Release();
    factory->Release();
    VirtualWindowDestroy(window);
    first->Release();
    second->Release();
}

TEST_F(NullGpuTest, CallLogIsPerContextAndSwitchable)
{
    IContext* deferred = nullptr;
    ASSERT_EQ(m_Device->CreateDeferredContext(0, &deferred), S_OK);
    m_Context->IASetPrimitiveTopology(4);
    deferred->IASetPrimitiveTopology(5);
    NullContextSetRecording(m_Context, false);
    m_Context->IASetPrimitiveTopology(2);
    ASSERT_EQ(NullContextCalls(m_Context).size(), 1u);
    EXPECT_EQ(NullContextCalls(m_Context)[0].m_Value, 4u);
    EXPECT_EQ(NullContextCountCalls(deferred, E_NULLGPU_IASetPrimitiveTopology), 1u);
    EXPECT_STREQ(NullGpuCallName(E_NULLGPU_IASetPrimitiveTopology), "IASetPrimitiveTopology");

    ICommandList* list = nullptr;
    ASSERT_EQ(deferred->FinishCommandList(0, &list), S_OK);
    m_Context->ExecuteCommandList(list, 0);
    EXPECT_EQ(NullContextBindings(m_Context).m_Topology, 0u) << "executing without restore clears the state";
    list->Release();
    deferred->Release();
}

TEST_F(NullGpuTest, InjectedFailuresHitTheChosenCall)
{
    NullGpuInjectFailure(E_NULLGPU_CreateBuffer, E_OUTOFMEMORY, 1, 2);
    IBuffer* first = MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
    EXPECT_NE(first, nullptr) << "the first call is skipped";
    SBufferDesc desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    IBuffer* buffer = nullptr;
    EXPECT_EQ(m_Device->CreateBuffer(&desc, nullptr, &buffer), E_OUTOFMEMORY);
    EXPECT_EQ(m_Device->CreateBuffer(&desc, nullptr, &buffer), E_OUTOFMEMORY);
    EXPECT_EQ(m_Device->CreateBuffer(&desc, nullptr, &buffer), S_OK) << "two failures only";
    buffer->Release();
    first->Release();
    NullGpuInjectFailure(E_NULLGPU_CreateD3dDevice, DXGI_ERROR_UNSUPPORTED);
    IDevice* device = nullptr;
    EXPECT_EQ(
        CreateD3dDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, D3D11_SDK_VERSION, &device, nullptr, nullptr),
        DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(device, nullptr);
}

TEST_F(NullGpuTest, ObjectsHoldTheDeviceUntilReleased)
{
    IBuffer* buffer = MakeBuffer(16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER);
    buffer->SetDebugName(5, "vb:01");
    EXPECT_EQ(NullObjectDebugName(buffer), "vb:01");
    SafeRelease(m_Context);
    EXPECT_EQ(m_Device->Release(), 1u) << "the buffer still holds the device";
    m_Device = nullptr;
    buffer->Release();
}

// ---- Window ------------------------------------------------------------------------------------------------------

TEST(VirtualWindow, SentMessagesReachTheProcedureAtOnce)
{
    struct SSeen
    {
        uint32_t m_Message = 0;
        intptr_t m_Param = 0;
    } seen;
    SVirtualWindowParams params;
    params.m_User = &seen;
    params.m_Procedure = [](SVirtualWindow*, uint32_t message, uintptr_t, intptr_t lparam, void* user) -> intptr_t
    {
        static_cast<SSeen*>(user)->m_Message = message;
        static_cast<SSeen*>(user)->m_Param = lparam;
        return 42;
    };
    SVirtualWindow* window = VirtualWindowCreate(params);
    EXPECT_EQ(VirtualWindowSendMessage(window, WM_SIZE, SIZE_RESTORED, (600 << 16) | 800), 42);
    EXPECT_EQ(seen.m_Message, uint32_t(WM_SIZE));
    EXPECT_EQ(window->m_SizeMessages, 1u);

    SRect rect{0, 0, 800, 600};
    VirtualWindowAdjustRect(&rect, WS_OVERLAPPEDWINDOW, 0);
    EXPECT_EQ(rect.m_Right - rect.m_Left, 800 + 2 * VIRTUAL_WINDOW_FRAME);
    EXPECT_EQ(rect.m_Bottom - rect.m_Top, 600 + 2 * VIRTUAL_WINDOW_FRAME + VIRTUAL_WINDOW_CAPTION);
    VirtualWindowSetPosition(window, 10, 20, rect.m_Right - rect.m_Left, rect.m_Bottom - rect.m_Top, SWP_NOZORDER);
    EXPECT_EQ(VirtualWindowGetClientRect(window).m_Right, 800);
    EXPECT_EQ(VirtualWindowGetClientRect(window).m_Bottom, 600);
    VirtualWindowShow(window, SW_SHOWMINNOACTIVE);
    EXPECT_TRUE(window->m_Minimised);

    uint16_t ramp[3][256] = {};
    ramp[2][255] = 65535;
    VirtualWindowSetGammaRamp(window, ramp);
    EXPECT_TRUE(window->m_HasGammaRamp);
    EXPECT_EQ(window->m_GammaRamp[2][255], 65535);
    VirtualWindowDestroy(window);
    EXPECT_GT(PerformanceCounterGet(), 0u);
    EXPECT_EQ(PerformanceCounterFrequency(), 10000000u);
}
} // namespace
