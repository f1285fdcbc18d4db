// Our compiled-program container: the stage, the input and output signatures, the resource bindings and
// an optional code payload (none or SPIR-V), with the writer and a bounds-checked reader.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d11/d3d11.h"

/// Magic of a program container, "VDPG" read as a little-endian word.
constexpr uint32_t PROGRAM_CONTAINER_MAGIC = 0x47504456;
constexpr uint16_t PROGRAM_CONTAINER_VERSION = 1;
constexpr uint32_t PROGRAM_SEMANTIC_LENGTH = 32;
/// Limits the reader holds a container to.
constexpr uint32_t PROGRAM_MAX_SIGNATURE = 32;
constexpr uint32_t PROGRAM_MAX_BINDINGS = 256;
constexpr uint32_t PROGRAM_MAX_PAYLOAD = 16u << 20;
constexpr uint32_t SPIRV_MAGIC = 0x07230203;

enum EProgramPayload : uint8_t
{
    PROGRAM_PAYLOAD_NONE = 0,
    PROGRAM_PAYLOAD_SPIRV = 1,
};

enum EProgramComponentType : uint8_t
{
    PROGRAM_COMPONENT_FLOAT = 0,
    PROGRAM_COMPONENT_UINT = 1,
    PROGRAM_COMPONENT_SINT = 2,
};

enum EProgramBindingKind : uint8_t
{
    PROGRAM_BINDING_CONSTANT_BUFFER = 0,
    PROGRAM_BINDING_SHADER_RESOURCE = 1,
    PROGRAM_BINDING_SAMPLER = 2,
    PROGRAM_BINDING_UNORDERED_ACCESS = 3,
};

/// One signature element: semantic name (zero-terminated, at most 31 characters), index, components.
struct SProgramSignatureElement
{
    char m_Semantic[PROGRAM_SEMANTIC_LENGTH];
    uint32_t m_SemanticIndex;
    uint8_t m_ComponentCount;
    uint8_t m_ComponentType;
    uint16_t m_Register;
};

struct SProgramBinding
{
    uint8_t m_Kind;
    uint8_t m_Reserved;
    uint16_t m_Slot;
};

/// A container's contents. The reader's payload points into the bytes it was given.
struct SProgramContainer
{
    NDx11::EShaderStage m_Stage = NDx11::SHADER_STAGE_VERTEX;
    uint8_t m_PayloadKind = PROGRAM_PAYLOAD_NONE;
    std::vector<SProgramSignatureElement> m_Inputs;
    std::vector<SProgramSignatureElement> m_Outputs;
    std::vector<SProgramBinding> m_Bindings;
    const uint8_t* m_Payload = nullptr;
    uint32_t m_PayloadSize = 0;
};

enum EProgramContainerResult : uint32_t
{
    PROGRAM_CONTAINER_OK = 0,
    PROGRAM_CONTAINER_TRUNCATED,
    PROGRAM_CONTAINER_BAD_MAGIC,
    PROGRAM_CONTAINER_BAD_VERSION,
    PROGRAM_CONTAINER_BAD_STAGE,
    PROGRAM_CONTAINER_BAD_COUNTS,
    PROGRAM_CONTAINER_BAD_ELEMENT,
    PROGRAM_CONTAINER_BAD_PAYLOAD,
    PROGRAM_CONTAINER_TRAILING_BYTES,
};

/// The result's text ("Unknown error!" for other values).
const char* ProgramContainerResultName(uint32_t result);

/// Reads a container from `size` bytes; never reads outside them. On failure `out` is left empty.
EProgramContainerResult ProgramContainerRead(const void* data, uint64_t size, SProgramContainer* out);

/// Writes the container (the payload copied from m_Payload) to `out`; the record must be within the
/// reader's limits.
void ProgramContainerWrite(const SProgramContainer& container, std::vector<uint8_t>* out);

/// A signature element with the semantic cut to 31 characters.
SProgramSignatureElement ProgramSignatureElement(const char* semantic, uint32_t index, uint8_t components,
                                                 uint8_t type = PROGRAM_COMPONENT_FLOAT, uint16_t reg = 0);
