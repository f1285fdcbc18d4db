// Writes a seed corpus for the program-container fuzzer with our own writer: a vertex program with a
// signature, a fragment program with bindings, and a compute program with a SPIR-V payload.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "platform/d3d11/programcontainer.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    std::vector<u8> bytes;
    SProgramContainer vertex;
    vertex.m_Stage = NDx11::SHADER_STAGE_VERTEX;
    vertex.m_Inputs = {ProgramSignatureElement("POSITION", 0, 3), ProgramSignatureElement("TEXCOORD", 1, 2)};
    vertex.m_Outputs = {ProgramSignatureElement("SV_Position", 0, 4)};
    ProgramContainerWrite(vertex, &bytes);
    bool ok = FuzzWriteSeed(dir + "/vertex.vb", bytes);

    SProgramContainer fragment;
    fragment.m_Stage = NDx11::SHADER_STAGE_PIXEL;
    fragment.m_Inputs = {ProgramSignatureElement("SV_Position", 0, 4)};
    fragment.m_Outputs = {ProgramSignatureElement("SV_Target", 0, 4)};
    fragment.m_Bindings = {{PROGRAM_BINDING_SHADER_RESOURCE, 0, 0}, {PROGRAM_BINDING_CONSTANT_BUFFER, 0, 4}};
    ProgramContainerWrite(fragment, &bytes);
    ok &= FuzzWriteSeed(dir + "/fragment.fb", bytes);

    const u32 spirv[] = {SPIRV_MAGIC, 0x00010000, 0, 8, 0};
    SProgramContainer compute;
    compute.m_Stage = NDx11::SHADER_STAGE_COMPUTE;
    compute.m_PayloadKind = PROGRAM_PAYLOAD_SPIRV;
    compute.m_Payload = reinterpret_cast<const u8*>(spirv);
    compute.m_PayloadSize = sizeof(spirv);
    ProgramContainerWrite(compute, &bytes);
    ok &= FuzzWriteSeed(dir + "/compute.cb", bytes);
    return ok ? 0 : 1;
}
