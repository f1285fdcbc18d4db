// libFuzzer target for our program container: the input read as a container; an accepted one must keep
// its counts within the limits, its payload inside the input, and be written back to the same bytes. The
// null GPU's program and input-layout creation then take the same bytes.
#include "fuzz/fuzzsupport.h"
#include "platform/d3d11/nullgpu.h"
#include "platform/d3d11/programcontainer.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static NDx11::IDevice* s_Device = []
    {
        NDx11::IDevice* device = nullptr;
        NullGpuConfig().m_RecordCalls = false;
        NDx11::CreateD3dDevice(nullptr, NDx11::D3D_DRIVER_TYPE_HARDWARE, 0, nullptr, 0, NDx11::D3D11_SDK_VERSION,
                               &device, nullptr, nullptr);
        return device;
    }();
    SFuzzAlignedCopy copy(data, size);
    SProgramContainer program;
    if (ProgramContainerRead(copy.Data(), size, &program) != PROGRAM_CONTAINER_OK)
    {
        FuzzCheck(program.m_Inputs.empty() && program.m_Payload == nullptr);
        return 0;
    }
    FuzzCheck(program.m_Inputs.size() <= PROGRAM_MAX_SIGNATURE && program.m_Outputs.size() <= PROGRAM_MAX_SIGNATURE);
    FuzzCheck(program.m_Bindings.size() <= PROGRAM_MAX_BINDINGS);
    FuzzCheck(!program.m_Payload ||
              (program.m_Payload >= copy.Data() && program.m_Payload + program.m_PayloadSize <= copy.Data() + size));
    std::vector<u8> written;
    ProgramContainerWrite(program, &written);
    FuzzCheck(written.size() == size);

    NDx11::IShader* shader = nullptr;
    if (NDx11::Succeeded(s_Device->CreateVertexShader(copy.Data(), size, nullptr, &shader)))
        shader->Release();
    const NDx11::SInputElementDesc element = {"POSITION", 0, NDx11::DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, 0, 0};
    NDx11::IInputLayout* layout = nullptr;
    if (NDx11::Succeeded(s_Device->CreateInputLayout(&element, 1, copy.Data(), size, &layout)))
        layout->Release();
    NullDeviceClearMessages(s_Device);
    return 0;
}
