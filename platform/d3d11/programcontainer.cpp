// Writing and reading our program container. The reader checks every count and length against the bytes
// it was given before it touches them.
#include "platform/d3d11/programcontainer.h"

#include <cstring>

namespace
{
// Header: magic, version, stage, payload kind, input count, output count, binding count, reserved,
// payload size.
constexpr uint32_t HEADER_SIZE = 4 + 2 + 1 + 1 + 2 + 2 + 2 + 2 + 4;
constexpr uint32_t ELEMENT_SIZE = PROGRAM_SEMANTIC_LENGTH + 4 + 1 + 1 + 2;
constexpr uint32_t BINDING_SIZE = 4;

void Put(std::vector<uint8_t>* out, uint64_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

uint64_t Get(const uint8_t* at, uint32_t bytes)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= uint64_t(at[i]) << (8 * i);
    return value;
}

void PutElement(std::vector<uint8_t>* out, const SProgramSignatureElement& element)
{
    char semantic[PROGRAM_SEMANTIC_LENGTH] = {};
    std::memcpy(semantic, element.m_Semantic, PROGRAM_SEMANTIC_LENGTH);
    semantic[PROGRAM_SEMANTIC_LENGTH - 1] = 0;
    out->insert(out->end(), semantic, semantic + PROGRAM_SEMANTIC_LENGTH);
    Put(out, element.m_SemanticIndex, 4);
    Put(out, element.m_ComponentCount, 1);
    Put(out, element.m_ComponentType, 1);
    Put(out, element.m_Register, 2);
}

/// Reads `count` elements at `at`; false when one is malformed.
bool GetElements(const uint8_t* at, uint32_t count, std::vector<SProgramSignatureElement>* out)
{
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i, at += ELEMENT_SIZE)
    {
        SProgramSignatureElement& element = (*out)[i];
        std::memcpy(element.m_Semantic, at, PROGRAM_SEMANTIC_LENGTH);
        // The name must be terminated inside its field and not be empty.
        if (element.m_Semantic[0] == 0 || !std::memchr(element.m_Semantic, 0, PROGRAM_SEMANTIC_LENGTH))
            return false;
        element.m_SemanticIndex = uint32_t(Get(at + PROGRAM_SEMANTIC_LENGTH, 4));
        element.m_ComponentCount = at[PROGRAM_SEMANTIC_LENGTH + 4];
        element.m_ComponentType = at[PROGRAM_SEMANTIC_LENGTH + 5];
        element.m_Register = uint16_t(Get(at + PROGRAM_SEMANTIC_LENGTH + 6, 2));
        if (element.m_ComponentCount < 1 || element.m_ComponentCount > 4 ||
            element.m_ComponentType > PROGRAM_COMPONENT_SINT)
            return false;
    }
    return true;
}
} // namespace

const char* ProgramContainerResultName(uint32_t result)
{
    switch (result)
    {
    case PROGRAM_CONTAINER_OK: return "OK";
    case PROGRAM_CONTAINER_TRUNCATED: return "The program container is shorter than its contents say";
    case PROGRAM_CONTAINER_BAD_MAGIC: return "The bytes are not a program container";
    case PROGRAM_CONTAINER_BAD_VERSION: return "The program container's version is not known";
    case PROGRAM_CONTAINER_BAD_STAGE: return "The program container names an unknown stage";
    case PROGRAM_CONTAINER_BAD_COUNTS: return "The program container's signature or binding counts exceed the limits";
    case PROGRAM_CONTAINER_BAD_ELEMENT: return "A signature element or binding of the program container is malformed";
    case PROGRAM_CONTAINER_BAD_PAYLOAD: return "The program container's payload is not valid";
    case PROGRAM_CONTAINER_TRAILING_BYTES: return "The program container has bytes after its payload";
    default: return "Unknown error!";
    }
}

EProgramContainerResult ProgramContainerRead(const void* data, uint64_t size, SProgramContainer* out)
{
    *out = SProgramContainer();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < HEADER_SIZE)
        return PROGRAM_CONTAINER_TRUNCATED;
    if (Get(bytes, 4) != PROGRAM_CONTAINER_MAGIC)
        return PROGRAM_CONTAINER_BAD_MAGIC;
    if (Get(bytes + 4, 2) != PROGRAM_CONTAINER_VERSION)
        return PROGRAM_CONTAINER_BAD_VERSION;
    const uint32_t stage = bytes[6];
    const uint32_t payload_kind = bytes[7];
    const uint32_t inputs = uint32_t(Get(bytes + 8, 2));
    const uint32_t outputs = uint32_t(Get(bytes + 10, 2));
    const uint32_t bindings = uint32_t(Get(bytes + 12, 2));
    const uint32_t payload_size = uint32_t(Get(bytes + 16, 4));
    if (stage >= NDx11::SHADER_STAGE_COUNT)
        return PROGRAM_CONTAINER_BAD_STAGE;
    if (inputs > PROGRAM_MAX_SIGNATURE || outputs > PROGRAM_MAX_SIGNATURE || bindings > PROGRAM_MAX_BINDINGS)
        return PROGRAM_CONTAINER_BAD_COUNTS;
    if (payload_kind > PROGRAM_PAYLOAD_SPIRV || payload_size > PROGRAM_MAX_PAYLOAD ||
        (payload_kind == PROGRAM_PAYLOAD_NONE && payload_size != 0))
        return PROGRAM_CONTAINER_BAD_PAYLOAD;
    const uint64_t needed = uint64_t(HEADER_SIZE) + uint64_t(inputs + outputs) * ELEMENT_SIZE +
                            uint64_t(bindings) * BINDING_SIZE + payload_size;
    if (size < needed)
        return PROGRAM_CONTAINER_TRUNCATED;
    if (size > needed)
        return PROGRAM_CONTAINER_TRAILING_BYTES;
    SProgramContainer result;
    result.m_Stage = NDx11::EShaderStage(stage);
    result.m_PayloadKind = uint8_t(payload_kind);
    const uint8_t* at = bytes + HEADER_SIZE;
    if (!GetElements(at, inputs, &result.m_Inputs))
        return PROGRAM_CONTAINER_BAD_ELEMENT;
    at += uint64_t(inputs) * ELEMENT_SIZE;
    if (!GetElements(at, outputs, &result.m_Outputs))
        return PROGRAM_CONTAINER_BAD_ELEMENT;
    at += uint64_t(outputs) * ELEMENT_SIZE;
    result.m_Bindings.resize(bindings);
    for (uint32_t i = 0; i < bindings; ++i, at += BINDING_SIZE)
    {
        SProgramBinding& binding = result.m_Bindings[i];
        binding.m_Kind = at[0];
        binding.m_Reserved = at[1];
        binding.m_Slot = uint16_t(Get(at + 2, 2));
        if (binding.m_Kind > PROGRAM_BINDING_UNORDERED_ACCESS)
            return PROGRAM_CONTAINER_BAD_ELEMENT;
    }
    if (payload_kind == PROGRAM_PAYLOAD_SPIRV &&
        (payload_size < 20 || payload_size % 4 != 0 || Get(at, 4) != SPIRV_MAGIC))
        return PROGRAM_CONTAINER_BAD_PAYLOAD;
    result.m_Payload = payload_size ? at : nullptr;
    result.m_PayloadSize = payload_size;
    *out = std::move(result);
    return PROGRAM_CONTAINER_OK;
}

void ProgramContainerWrite(const SProgramContainer& container, std::vector<uint8_t>* out)
{
    out->clear();
    Put(out, PROGRAM_CONTAINER_MAGIC, 4);
    Put(out, PROGRAM_CONTAINER_VERSION, 2);
    Put(out, container.m_Stage, 1);
    Put(out, container.m_PayloadKind, 1);
    Put(out, container.m_Inputs.size(), 2);
    Put(out, container.m_Outputs.size(), 2);
    Put(out, container.m_Bindings.size(), 2);
    Put(out, 0, 2);
    const uint32_t payload = container.m_PayloadKind == PROGRAM_PAYLOAD_NONE ? 0 : container.m_PayloadSize;
    Put(out, payload, 4);
    for (const SProgramSignatureElement& element : container.m_Inputs)
        PutElement(out, element);
    for (const SProgramSignatureElement& element : container.m_Outputs)
        PutElement(out, element);
    for (const SProgramBinding& binding : container.m_Bindings)
    {
        Put(out, binding.m_Kind, 1);
        Put(out, 0, 1);
        Put(out, binding.m_Slot, 2);
    }
    if (payload)
        out->insert(out->end(), container.m_Payload, container.m_Payload + payload);
}

SProgramSignatureElement ProgramSignatureElement(const char* semantic, uint32_t index, uint8_t components, uint8_t type,
                                                 uint16_t reg)
{
    SProgramSignatureElement element{};
    std::strncpy(element.m_Semantic, semantic ? semantic : "", PROGRAM_SEMANTIC_LENGTH - 1);
    element.m_SemanticIndex = index;
    element.m_ComponentCount = components;
    element.m_ComponentType = type;
    element.m_Register = reg;
    return element;
}
