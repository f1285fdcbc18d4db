// Tests of the program container: a written container reads back whole, and damaged ones are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d11/programcontainer.h"

namespace
{
SProgramContainer VertexProgram()
{
    SProgramContainer program;
    program.m_Stage = NDx11::SHADER_STAGE_VERTEX;
    program.m_Inputs.push_back(ProgramSignatureElement("POSITION", 0, 3));
    program.m_Inputs.push_back(ProgramSignatureElement("TEXCOORD", 1, 2));
    program.m_Outputs.push_back(ProgramSignatureElement("SV_Position", 0, 4));
    program.m_Bindings.push_back({PROGRAM_BINDING_CONSTANT_BUFFER, 0, 4});
    return program;
}

TEST(ProgramContainer, WrittenContainerReadsBack)
{
    const uint32_t spirv[] = {SPIRV_MAGIC, 0x00010000, 0, 8, 0};
    SProgramContainer program = VertexProgram();
    program.m_PayloadKind = PROGRAM_PAYLOAD_SPIRV;
    program.m_Payload = reinterpret_cast<const uint8_t*>(spirv);
    program.m_PayloadSize = sizeof(spirv);
    std::vector<uint8_t> bytes;
    ProgramContainerWrite(program, &bytes);

    SProgramContainer read;
    ASSERT_EQ(ProgramContainerRead(bytes.data(), bytes.size(), &read), PROGRAM_CONTAINER_OK);
    EXPECT_EQ(read.m_Stage, NDx11::SHADER_STAGE_VERTEX);
    ASSERT_EQ(read.m_Inputs.size(), 2u);
    EXPECT_STREQ(read.m_Inputs[1].m_Semantic, "TEXCOORD");
    EXPECT_EQ(read.m_Inputs[1].m_SemanticIndex, 1u);
    EXPECT_EQ(read.m_Inputs[1].m_ComponentCount, 2u);
    ASSERT_EQ(read.m_Bindings.size(), 1u);
    EXPECT_EQ(read.m_Bindings[0].m_Slot, 4u);
    ASSERT_EQ(read.m_PayloadSize, sizeof(spirv));
    EXPECT_EQ(std::memcmp(read.m_Payload, spirv, sizeof(spirv)), 0);
}

TEST(ProgramContainer, DamagedContainersAreRefused)
{
    std::vector<uint8_t> good;
    ProgramContainerWrite(VertexProgram(), &good);
    struct SCase
    {
        size_t m_Offset;
        uint8_t m_Value;
        size_t m_Size;
        EProgramContainerResult m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 'X', 0, PROGRAM_CONTAINER_BAD_MAGIC, "magic"},
        {4, 9, 0, PROGRAM_CONTAINER_BAD_VERSION, "version"},
        {6, 6, 0, PROGRAM_CONTAINER_BAD_STAGE, "stage past compute"},
        {8, 200, 0, PROGRAM_CONTAINER_BAD_COUNTS, "input count above the limit"},
        {8, 3, 0, PROGRAM_CONTAINER_TRUNCATED, "one input more than the bytes hold"},
        {7, 1, 0, PROGRAM_CONTAINER_BAD_PAYLOAD, "SPIR-V kind with no payload"},
        {16, 4, 0, PROGRAM_CONTAINER_BAD_PAYLOAD, "a payload with kind none"},
        {20, 0, 0, PROGRAM_CONTAINER_BAD_ELEMENT, "empty semantic name"},
        {20 + 36, 9, 0, PROGRAM_CONTAINER_BAD_ELEMENT, "five components"},
        {0, 0, 10, PROGRAM_CONTAINER_TRUNCATED, "cut inside the header"},
        {0, 0, 1, PROGRAM_CONTAINER_TRAILING_BYTES, "a byte after the end (size grows)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<uint8_t> bytes = good;
        if (c.m_Size == 10)
            bytes.resize(10);
        else if (c.m_Size == 1)
            bytes.push_back(0);
        else
            bytes[c.m_Offset] = c.m_Value;
        SProgramContainer read;
        read.m_Inputs.push_back(ProgramSignatureElement("STALE", 0, 1));
        EXPECT_EQ(ProgramContainerRead(bytes.data(), bytes.size(), &read), c.m_Result);
        EXPECT_TRUE(read.m_Inputs.empty()) << "a refused container leaves the record empty";
    }
    SProgramContainer read;
    EXPECT_EQ(ProgramContainerRead(nullptr, 100, &read), PROGRAM_CONTAINER_TRUNCATED);
    EXPECT_STREQ(ProgramContainerResultName(999), "Unknown error!");
}

TEST(ProgramContainer, UnterminatedSemanticIsRefused)
{
    std::vector<uint8_t> bytes;
    ProgramContainerWrite(VertexProgram(), &bytes);
    std::memset(bytes.data() + 20, 'A', PROGRAM_SEMANTIC_LENGTH);
    SProgramContainer read;
    EXPECT_EQ(ProgramContainerRead(bytes.data(), bytes.size(), &read), PROGRAM_CONTAINER_BAD_ELEMENT);
}
} // namespace
