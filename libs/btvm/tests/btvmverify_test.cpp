// Tests of the load-time verification: good files pass with their limits, each kind of damage is named,
// and what the format allows (negative value offsets, computed jumps, opcodes above 45) still passes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "libs/btvm/btvmverify.h"
#include "libs/corelibs/base/hash.h"
#include "tools/btasm/btcwriter.h"

namespace
{
CBtcWriter GoodWriter()
{
    CBtcWriter writer;
    writer.SetName("tree");
    writer.SetTerminateOffset(8);
    writer.AddConstant("text", 5);
    writer.AddMainArgument(0x1234, {0, 0, 0}, 2000, 2008);
    const u32 f = writer.AddFunction();
    writer.EmitTo(f, BTOP_RETURN);
    writer.Emit(BTOP_LOAD_IMM32, 1, 0, f);
    writer.Emit(BTOP_CALL, 10, 1, 0);
    writer.Emit(BTOP_END);
    return writer;
}

u32 Verify(const std::vector<u8>& file, SBtVmVerifyReport* report)
{
    return BtVmVerifyFile(file.data(), u32(file.size()), BT_VM_INSTANCE_MEMORY, report);
}

template <typename T>
void Poke(std::vector<u8>& file, size_t at, T value)
{
    memcpy(file.data() + at, &value, sizeof(T));
}
} // namespace

TEST(BtVmVerify, GoodFilePassesWithItsLimits)
{
    const std::vector<u8> file = GoodWriter().Build();
    SBtVmVerifyReport report;
    ASSERT_EQ(Verify(file, &report), u32(E_BTVM_VERIFY_OK)) << BtVmVerifyResultText(report.m_Result);
    EXPECT_EQ(report.m_Limits.m_FunctionCount, 1u);
    EXPECT_EQ(report.m_Limits.m_MainCodeLength, 4u * 8u) << "the code area holds main code and functions";
    EXPECT_EQ(report.m_Limits.m_ImageSize, file.size() - CBtcWriter::ImageOffset(file));
}

TEST(BtVmVerify, DamageIsNamed)
{
    const std::vector<u8> good = GoodWriter().Build();
    const u32 image = CBtcWriter::ImageOffset(good);
    SBtProgramHeader header;
    memcpy(&header, good.data() + image, sizeof(header));
    const u32 data_end = image + 36 + header.m_DataSize;
    const u32 fixups = data_end + header.m_FixupOffset;
    const u32 code = image + header.m_CodeOffset;
    struct SCase
    {
        size_t m_At;
        u32 m_Value;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 13, E_BTVM_VERIFY_VERSION, "version 13"},
        {0, 15, E_BTVM_VERIFY_VERSION, "version 15"},
        {4, 0x7FFFFFF8u, E_BTVM_VERIFY_IMAGE_OFFSET, "image past the file"},
        {4, image + 4, E_BTVM_VERIFY_IMAGE_OFFSET, "image not 8-byte aligned"},
        {16, 7, E_BTVM_VERIFY_MAIN_ARGUMENTS, "argument table not whole entries"},
        {12, 0xFFFFFF00u, E_BTVM_VERIFY_MAIN_ARGUMENTS, "argument table past the file"},
        {28, u32(good.size()), E_BTVM_VERIFY_NAME, "name past the file"},
        {image + 0, 0xFFFF0000u, E_BTVM_VERIFY_DATA_AREA, "data area past the image"},
        {image + 20, BT_VM_INSTANCE_MEMORY + 4, E_BTVM_VERIFY_MEMORY, "memory size above instance memory"},
        {image + 40, BT_VM_INSTANCE_MEMORY - 2, E_BTVM_VERIFY_MEMORY, "terminate word outside memory"},
        {image + 16, 1000, E_BTVM_VERIFY_FIXUP_TABLE, "fix-up count past the image"},
        {fixups, 0xFFFFFFF0u, E_BTVM_VERIFY_FIXUP_TARGET, "fix-up target before the data area"},
        {fixups, header.m_DataSize - 4, E_BTVM_VERIFY_FIXUP_TARGET, "fix-up target overlapping the data end"},
        {fixups, 4, E_BTVM_VERIFY_FIXUP_TARGET, "fix-up target on the terminate-word offset"},
        {fixups + 4, 0x10000000u, E_BTVM_VERIFY_FIXUP_VALUE, "fix-up value far past the image"},
        {28, image + 40, E_BTVM_VERIFY_NAME, "name inside the data area that relocation rewrites"},
        {12, image + 36, E_BTVM_VERIFY_MAIN_ARGUMENTS, "argument table inside the data area"},
        {fixups + 4, 0x80000000u, E_BTVM_VERIFY_FIXUP_VALUE, "fix-up value far before the image"},
        {image + 4, header.m_CodeOffset + 4, E_BTVM_VERIFY_CODE, "code offset not aligned"},
        {image + 4, 0x7FFFFFF8u, E_BTVM_VERIFY_CODE, "code past the image"},
        {image + header.m_FunctionTableOffset + 4, 16, E_BTVM_VERIFY_FUNCTION, "function runs past the code"},
        {image + header.m_FunctionTableOffset, 0x1000, E_BTVM_VERIFY_FUNCTION, "function outside the code"},
        {image + header.m_FunctionTableOffset + 4, 0, E_BTVM_VERIFY_FUNCTION, "empty function"},
        {code + 2, 16, E_BTVM_VERIFY_REGISTER, "register field 16"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u8> file = good;
        Poke(file, c.m_At, c.m_Value);
        SBtVmVerifyReport report;
        EXPECT_EQ(Verify(file, &report), c.m_Expected) << BtVmVerifyResultName(report.m_Result);
    }
    std::vector<u8> cut(good.begin(), good.begin() + 20);
    SBtVmVerifyReport report;
    EXPECT_EQ(Verify(cut, &report), u32(E_BTVM_VERIFY_TOO_SMALL));
}

TEST(BtVmVerify, InstructionOperandChecks)
{
    struct SCase
    {
        u64 m_Word;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {BtVmEncode(BTOP_ADD, 1, 2, 16), E_BTVM_VERIFY_REGISTER, "C names register 16"},
        {BtVmEncode(BTOP_CALL, 16, 1, 0), E_BTVM_VERIFY_REGISTER, "call frame base register 16"},
        {BtVmEncode(BTOP_JUMP_IF_WORD_EQ, 0, 0, BT_VM_INSTANCE_MEMORY), E_BTVM_VERIFY_WORD_OFFSET,
         "W(C) outside instance memory"},
        {BtVmEncode(BTOP_JUMP_TO_WORD_SET, 0, 60000, 0), E_BTVM_VERIFY_WORD_OFFSET, "W(B) outside memory"},
        {BtVmEncode(BTOP_COPY_WORDS, 1, 2, 0), E_BTVM_VERIFY_COPY_COUNT, "copy of 0 words"},
        {BtVmEncode(BTOP_MOV, 15, 3, 0), E_BTVM_VERIFY_OK, "computed jump, left to the run"},
        {BtVmEncode(BTOP_LOAD_IMM32, 15, 0xFFFF, 0xFFFF), E_BTVM_VERIFY_OK, "jump to an immediate"},
        {BtVmEncode(46, 0xFFFF, 0xFFFF, 0xFFFF), E_BTVM_VERIFY_OK, "opcodes above 45 are not refused"},
        {BtVmEncode(BTOP_JUMP, 0xFFFF, 0, 0), E_BTVM_VERIFY_OK, "jump targets are checked by the run"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CBtcWriter writer;
        writer.SetTerminateOffset(8);
        writer.Emit(u32(c.m_Word & 0xFFFF), u32(c.m_Word >> 16) & 0xFFFF, u32(c.m_Word >> 32) & 0xFFFF,
                    u32(c.m_Word >> 48));
        writer.Emit(BTOP_END);
        SBtVmVerifyReport report;
        EXPECT_EQ(Verify(writer.Build(), &report), c.m_Expected) << BtVmVerifyResultName(report.m_Result);
    }
}

TEST(BtVmVerify, NegativeValueOffsetInsideTheImagePasses)
{
    CBtcWriter writer;
    writer.SetTerminateOffset(8);
    const u32 slot = writer.AddDataWord(0);
    writer.AddDataWord(0);
    writer.AddFixup(i32(slot), -12);
    writer.Emit(BTOP_END);
    SBtVmVerifyReport report;
    EXPECT_EQ(Verify(writer.Build(), &report), u32(E_BTVM_VERIFY_OK));
}

TEST(BtVmVerify, AssemblerAndDisassemblerAgree)
{
    CBtcWriter writer;
    std::string error;
    ASSERT_TRUE(BtcAssemble(".terminate 8\n.name demo\nLOAD_IMM32 r0 @Sleep  # action id\n"
                            "BTOP_ACTION_UPDATE r0 r1 r2\n.function\nRETURN\n.main\nEND\n",
                            &writer, &error))
        << error;
    const std::vector<u8> file = writer.Build();
    SBtVmVerifyReport report;
    ASSERT_EQ(Verify(file, &report), u32(E_BTVM_VERIFY_OK));
    std::string listing;
    BtVmDisassemble(
        file.data() + CBtcWriter::ImageOffset(file), report.m_Limits,
        [](const char* line, void* user) { *static_cast<std::string*>(user) += std::string(line) + "\n"; },
        &listing);
    const u32 id = HashString("Sleep");
    const std::string load = "BTOP_LOAD_IMM32 a=0 b=" + std::to_string(id >> 16) + " c=" + std::to_string(id & 0xFFFF);
    EXPECT_NE(listing.find(load), std::string::npos) << listing;
    EXPECT_NE(listing.find("function 0: code+24, 8 bytes"), std::string::npos) << listing;

    CBtcWriter bad;
    EXPECT_FALSE(BtcAssemble("JUMP 1\nNOPE 1 2\n", &bad, &error));
    EXPECT_EQ(error, "line 2: cannot read \"NOPE 1 2\"");
}
