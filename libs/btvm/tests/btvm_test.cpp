// Tests of the interpreter: instruction fields, every opcode group, calls and returns with and without
// hooks, relocation, main arguments, and the run-time limits on broken programs.
#include <cstring>

#include <gtest/gtest.h>

#include "libs/btvm/tests/btvmtestsupport.h"

namespace
{
struct SInstr
{
    u32 m_Op = 0, m_A = 0, m_B = 0, m_C = 0;
};

// Runs a main program of the given instructions followed by END; returns the run's result.
u32 RunCode(CBtProgramFixture& fixture, const std::vector<SInstr>& code, u32 memory_size = 4096)
{
    CBtcWriter writer;
    writer.SetMemorySize(memory_size);
    writer.SetTerminateOffset(8);
    for (const SInstr& i : code)
        writer.Emit(i.m_Op, i.m_A, i.m_B, i.m_C);
    writer.Emit(BTOP_END);
    if (!fixture.Load(writer))
        return 0xDEADu;
    return fixture.Run();
}

u64 Reg(const u64* registers, u32 index)
{
    return registers[index];
}

} // namespace

// --- Instruction fields and arithmetic -----------------------------------------------------------------

TEST(BtVm, FieldsArithmeticAndStores)
{
    struct SCase
    {
        std::vector<SInstr> m_Code;
        u32 m_Expected; // word at globals offset 0 after the run
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{{BTOP_LOAD_IMM32, 3, 0x1234, 0x5678}, {BTOP_STORE32, 11, 3, 0}}, 0x12345678u,
         "A in bits 16-31, B in 32-47, C in 48-63, imm32 = B << 16 | C"},
        {{{BTOP_LOAD_IMM32, 1, 0, 5}, {BTOP_ADD_IMM32, 1, 0, 7}, {BTOP_STORE32, 11, 1, 0}}, 12u, "add imm32"},
        {{{BTOP_LOAD_IMM32, 1, 0, 5}, {BTOP_SUB_IMM32, 1, 0, 7}, {BTOP_STORE32, 11, 1, 0}}, 0xFFFFFFFEu,
         "sub imm32 wraps"},
        {{{BTOP_LOAD_IMM32, 1, 0, 5}, {BTOP_LOAD_IMM32, 2, 0, 9}, {BTOP_ADD, 3, 1, 2}, {BTOP_STORE32, 11, 3, 0}},
         14u, "add registers"},
        {{{BTOP_LOAD_IMM32, 1, 0, 5}, {BTOP_LOAD_IMM32, 2, 0, 9}, {BTOP_SUB, 3, 2, 1}, {BTOP_STORE32, 11, 3, 0}},
         4u, "sub registers"},
        {{{BTOP_LOAD_IMM32, 1, 0, 5}, {BTOP_ADD_IMM16, 2, 1, 3}, {BTOP_SUB_IMM16, 2, 2, 1}, {BTOP_STORE32, 11, 2, 0}},
         7u, "imm16 forms"},
        {{{BTOP_LOAD_IMM32, 1, 0, 42}, {BTOP_MOV, 2, 1, 0}, {BTOP_STORE32, 11, 2, 0}}, 42u, "mov"},
        {{{BTOP_MOV, 1, 15, 0}, {BTOP_STORE32, 11, 1, 0}}, 2u, "R15 reads as the index of the next instruction"},
        {{{BTOP_LOAD_IMM32, 14, 0, 100}, {BTOP_MOV, 1, 14, 0}, {BTOP_STORE32, 11, 1, 0}}, 101u,
         "R14 is written by the program and counts on from there"},
        {{{BTOP_ADD_IMM32, 15, 0, 1}, {BTOP_STORE_IMM32_RO, 0xB000, 0, 7}}, 0u, "adding to R15 skips"},
        {{{BTOP_LOAD_IMM32, 1, 0xAAAA, 0xBBBB}, {BTOP_STORE64, 11, 1, 4}, {BTOP_LOAD64, 2, 11, 4},
          {BTOP_STORE32, 11, 2, 0}},
         0xAAAABBBBu, "64-bit store and load at R + 4 * C"},
        {{{BTOP_LOAD_IMM32, 1, 0, 77}, {BTOP_STORE32, 11, 1, 3}, {BTOP_LOAD32, 2, 11, 3}, {BTOP_STORE32, 11, 2, 0}},
         77u, "32-bit store and load"},
        {{{BTOP_STORE_IMM32_RO, 0xB000 | 4, 0x0001, 0x0002}, {BTOP_LOAD32_RO, 1, 0xB000 | 4},
          {BTOP_STORE32, 11, 1, 0}},
         0x00010002u, "register-offset store and load through R11"},
        {{{BTOP_STORE_IMM32_RO, 0xB000 | 4, 0, 9}, {BTOP_COPY32_RO, 0xB000, 0xB000 | 4}}, 9u, "copy32 ro"},
        {{{BTOP_STORE_IMM32_RO, 0xB000 | 4, 0, 9}, {BTOP_STORE_IMM32_RO, 0xB000 | 5, 0, 1},
          {BTOP_COPY64_RO, 0xB000 | 6, 0xB000 | 4}, {BTOP_COPY32_RO, 0xB000, 0xB000 | 7}},
         1u, "copy64 ro moves both words"},
        {{{BTOP_LOAD_IMM32, 1, 0, 31}, {BTOP_STORE32_RO, 0xB000, 1}}, 31u, "store32 ro"},
        {{{BTOP_STORE_IMM32_RO, 0xB000, 0xFFFF, 0xFFFF}, {BTOP_ADD_IMM32_RO, 0xB000, 0, 1}}, 0u,
         "0xFFFFFFFF + 1 wraps to 0"},
        {{{BTOP_SUB_IMM32_RO, 0xB000, 0, 1}}, 0xFFFFFFFFu, "0 - 1 wraps"},
        {{{BTOP_STORE_IMM32_RO, 0xB000 | 8, 0, 5}, {BTOP_STORE_IMM32_RO, 0xB000 | 9, 0, 6},
          {BTOP_ADD_IMM16, 1, 11, 32}, {BTOP_COPY_WORDS, 11, 1, 2}, {BTOP_LOAD32, 2, 11, 1},
          {BTOP_ADD, 3, 2, 0}, {BTOP_LOAD32, 4, 11, 0}, {BTOP_ADD, 5, 4, 2}, {BTOP_STORE32, 11, 5, 0}},
         11u, "copy words copies C words from R[B] to R[A]"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CBtProgramFixture fixture;
        // R0 is not defined at the start of a run; the cases that add it clear it first.
        std::vector<SInstr> code = {{BTOP_LOAD_IMM32, 0, 0, 0}};
        code.insert(code.end(), c.m_Code.begin(), c.m_Code.end());
        RunCode(fixture, code);
        EXPECT_EQ(fixture.m_Context.m_LastRunResult, u32(E_BTVM_RUN_OK));
        EXPECT_EQ(fixture.Word(0), c.m_Expected);
    }
}

TEST(BtVm, EncodeAndDecodeRegOffset)
{
    u16 operand = 0;
    EXPECT_TRUE(BtVmEncodeRegOffset(11, 16380, &operand));
    EXPECT_EQ(operand, 0xBFFFu);
    u32 reg = 0, offset = 0;
    BtVmDecodeRegOffset(operand, &reg, &offset);
    EXPECT_EQ(reg, 11u);
    EXPECT_EQ(offset, 16380u);
    EXPECT_FALSE(BtVmEncodeRegOffset(16, 0, &operand));
    EXPECT_FALSE(BtVmEncodeRegOffset(1, 6, &operand));
    EXPECT_FALSE(BtVmEncodeRegOffset(1, 16384, &operand));
}

// --- Jumps ---------------------------------------------------------------------------------------------

TEST(BtVm, Jumps)
{
    // Each program stores 1 at globals offset 0 when the jump is taken and 2 when it falls through;
    // the taken target is instruction index 4 of the program (after the common prologue below).
    struct SCase
    {
        SInstr m_Jump;
        u32 m_Word4;  // word at frame offset 4 before the jump
        u32 m_Word8;  // word at frame offset 8
        u32 m_Result; // R13 before the jump
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{BTOP_JUMP_IF_RESULT_EQ, 6, 3, 0}, 0, 0, 3, 1, "result equal"},
        {{BTOP_JUMP_IF_RESULT_EQ, 6, 3, 0}, 0, 0, 4, 2, "result different"},
        {{BTOP_JUMP_IF_RESULT_NE, 6, 3, 0}, 0, 0, 4, 1, "result not equal"},
        {{BTOP_JUMP_IF_WORD_EQ, 6, 5, 4}, 0x10005, 0, 0, 1, "word compares its low 16 bits"},
        {{BTOP_JUMP_IF_WORD_NE, 6, 5, 4}, 0x10005, 0, 0, 2, "word equal: no jump"},
        {{BTOP_JUMP_TO_WORD_IF_WORD_EQ, 8, 5, 4}, 5, 6, 0, 1, "target read from W(A)"},
        {{BTOP_JUMP_TO_WORD_IF_WORD_NE, 8, 5, 4}, 5, 6, 0, 2, "not taken"},
        {{BTOP_JUMP_TO_WORD_IF_WORDS_EQ, 8, 4, 12}, 6, 6, 0, 1, "W(B) = W(C)"},
        {{BTOP_JUMP_TO_WORD_IF_WORDS_NE, 8, 4, 12}, 6, 6, 0, 2, "W(B) = W(C): no jump"},
        {{BTOP_JUMP, 6, 0, 0}, 0, 0, 0, 1, "jump"},
        {{BTOP_JUMP_REL, 3, 0, 0}, 0, 0, 0, 1, "skip counts from the next instruction"},
        {{BTOP_JUMP_TO_WORD, 8, 0, 0}, 0, 6, 0, 1, "jump to word"},
        {{BTOP_JUMP_REL_WORD, 8, 0, 0}, 0, 3, 0, 1, "skip by word"},
        {{BTOP_JUMP_SET, 6, 16, 99}, 0, 0, 0, 1, "jump and set"},
        {{BTOP_JUMP_REL_SET, 3, 16, 99}, 0, 0, 0, 1, "skip and set"},
        {{BTOP_JUMP_TO_WORD_SET, 8, 16, 99}, 0, 6, 0, 1, "jump to word and set"},
        {{BTOP_JUMP_REL_WORD_SET, 8, 16, 99}, 0, 3, 0, 1, "skip by word and set"},
        {{BTOP_MOV, 15, 1, 0}, 0, 0, 0, 1, "mov into R15 jumps to the value"},
        {{BTOP_LOAD_IMM32, 15, 0, 6}, 0, 0, 0, 1, "load imm32 into R15 jumps"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CBtProgramFixture fixture;
        const std::vector<SInstr> code = {
            {BTOP_LOAD_IMM32, 13, 0, c.m_Result}, // 0
            {BTOP_LOAD_IMM32, 1, 0, 6},           // 1: R1 = 6 for the computed jump
            c.m_Jump,                             // 2
            {BTOP_STORE_IMM32_RO, 0xB000, 0, 2},  // 3: fall through
            {BTOP_END},                           // 4
            {BTOP_END},                           // 5
            {BTOP_STORE_IMM32_RO, 0xB000, 0, 1},  // 6: taken
        };
        CBtcWriter writer;
        writer.SetTerminateOffset(200);
        for (const SInstr& i : code)
            writer.Emit(i.m_Op, i.m_A, i.m_B, i.m_C);
        writer.Emit(BTOP_END);
        ASSERT_TRUE(fixture.Load(writer));
        fixture.SetWord(4, c.m_Word4);
        fixture.SetWord(8, c.m_Word8);
        fixture.SetWord(12, 6);
        fixture.Run();
        EXPECT_EQ(fixture.m_Context.m_LastRunResult, u32(E_BTVM_RUN_OK));
        EXPECT_EQ(fixture.Word(0), c.m_Expected);
        if (c.m_Jump.m_Op >= BTOP_JUMP_SET && c.m_Jump.m_Op <= BTOP_JUMP_REL_WORD_SET)
        {
            EXPECT_EQ(fixture.Word(16), 99u);
        }
    }
}

// --- Actions and results -------------------------------------------------------------------------------

TEST(BtVm, ActionModesAndKeptResults)
{
    CBtProgramFixture fixture;
    fixture.m_ActionResult = 7;
    const std::vector<SInstr> code = {
        {BTOP_LOAD_IMM32, 13, 0, 3},       {BTOP_LOAD_IMM32, 0, 0x1111, 0x2222}, {BTOP_ADD_IMM16, 1, 11, 64},
        {BTOP_ADD_IMM16, 2, 11, 128},      {BTOP_ACTION_ENTER, 0, 1, 2},         {BTOP_STORE32, 11, 13, 0},
        {BTOP_ACTION_UPDATE, 0, 1, 2},     {BTOP_STORE32, 11, 13, 1},            {BTOP_ACTION_EXIT, 0, 1, 2},
        {BTOP_ACTION_CONDITION, 0, 1, 2},  {BTOP_ACTION_FILTER, 0, 1, 2},
    };
    EXPECT_EQ(RunCode(fixture, code), 7u);
    EXPECT_EQ(fixture.Word(0), 3u) << "opcode 2 drops the action's result";
    EXPECT_EQ(fixture.Word(4), 7u) << "opcode 3 keeps it";
    ASSERT_EQ(fixture.m_Calls.size(), 5u);
    for (u32 i = 0; i < 5; ++i)
    {
        EXPECT_EQ(fixture.m_Calls[i].m_Id, 0x11112222u);
        EXPECT_EQ(fixture.m_Calls[i].m_Mode, i);
        EXPECT_EQ(fixture.m_Calls[i].m_State, fixture.m_Memory + 64);
        EXPECT_EQ(fixture.m_Calls[i].m_Arguments, fixture.m_Memory + 128);
    }
}

TEST(BtVm, FirstInstructionEndReturnsWhateverR13Held)
{
    CBtProgramFixture fixture;
    EXPECT_EQ(RunCode(fixture, {}), 0u) << "registers start cleared in this implementation";
    EXPECT_EQ(fixture.m_Context.m_LastRunResult, u32(E_BTVM_RUN_OK));
}

namespace
{
std::vector<std::vector<u64>> g_Snapshots;

void SnapshotRegisters(SBtVmContext*, const u64*, const u64* registers, void*)
{
    g_Snapshots.emplace_back(registers, registers + 16);
}
} // namespace

TEST(BtVm, OpcodesAbove45ChangeOnlyCounterAndProgramCounter)
{
    CBtProgramFixture fixture;
    CBtcWriter writer;
    writer.SetTerminateOffset(8);
    writer.Emit(BTOP_LOAD_IMM32, 13, 0, 5);
    writer.Emit(BTOP_TRACE);
    writer.Emit(46, 13, 1, 2);
    writer.Emit(0xFFFF, 1, 2, 3);
    writer.Emit(BTOP_TRACE);
    writer.Emit(BTOP_END);
    ASSERT_TRUE(fixture.Load(writer));
    fixture.m_Context.m_TraceHook = &SnapshotRegisters;
    g_Snapshots.clear();
    const u8 before = fixture.m_Memory[100];
    EXPECT_EQ(fixture.Run(), 5u);
    ASSERT_EQ(g_Snapshots.size(), 2u);
    for (u32 r = 0; r < 14; ++r)
        EXPECT_EQ(g_Snapshots[0][r], g_Snapshots[1][r]) << "register " << r;
    EXPECT_EQ(g_Snapshots[1][14], g_Snapshots[0][14] + 3);
    EXPECT_EQ(g_Snapshots[1][15], g_Snapshots[0][15] + 3);
    EXPECT_EQ(fixture.m_Memory[100], before);
    EXPECT_EQ(Reg(g_Snapshots[0].data(), 12), u64(reinterpret_cast<uintptr_t>(fixture.m_Image + 36)));
}

// --- Calls and returns ---------------------------------------------------------------------------------

namespace
{
std::vector<u64> g_CopiedCode;
u32 g_Leaves = 0;

const void* EnterWithOtherCode(SBtVmContext*, u32, u32, u32)
{
    return g_CopiedCode.data();
}

void CountLeave(SBtVmContext*, u32, u32, u32)
{
    ++g_Leaves;
}
} // namespace

TEST(BtVm, CallWithA9SetsFrameBaseAfterThePush)
{
    CBtProgramFixture fixture;
    CBtcWriter writer;
    writer.SetMemorySize(1024);
    writer.SetTerminateOffset(8);
    const u32 f = writer.AddFunction();
    writer.EmitTo(f, BTOP_STORE64, 11, 10, 0); // the callee's frame base
    writer.EmitTo(f, BTOP_LOAD_IMM32, 13, 0, 9);
    writer.EmitTo(f, BTOP_RETURN);
    writer.LoadImm32(1, f);
    writer.Emit(BTOP_CALL, 9, 1, 0);
    writer.Emit(BTOP_STORE64, 11, 10, 2); // restored frame base
    writer.Emit(BTOP_STORE64, 11, 9, 4);  // restored stack pointer
    writer.Emit(BTOP_END);
    ASSERT_TRUE(fixture.Load(writer));
    EXPECT_EQ(fixture.Run(), 9u);
    const u64 memory = u64(reinterpret_cast<uintptr_t>(fixture.m_Memory));
    u64 callee_base = 0, restored_base = 0, restored_sp = 0;
    memcpy(&callee_base, fixture.m_Memory, 8);
    memcpy(&restored_base, fixture.m_Memory + 8, 8);
    memcpy(&restored_sp, fixture.m_Memory + 16, 8);
    EXPECT_EQ(callee_base, memory + 1024 - 28);
    EXPECT_EQ(restored_base, memory);
    EXPECT_EQ(restored_sp, memory + 1024);
    // The frame below the stack: caller's base, program counter (after the call), function index.
    SBtCallFrame frame;
    memcpy(&frame, fixture.m_Memory + 1024 - 28, 28);
    EXPECT_EQ(frame.m_FrameBase, memory);
    EXPECT_EQ(frame.m_ProgramCounter, 2u);
    EXPECT_EQ(frame.m_FunctionIndex, BT_VM_MAIN_FUNCTION);
}

TEST(BtVm, EnterHookCodeRunsInPlaceOfTheImageCode)
{
    CBtProgramFixture fixture;
    CBtcWriter writer;
    writer.SetTerminateOffset(8);
    const u32 f = writer.AddFunction();
    writer.EmitTo(f, BTOP_LOAD_IMM32, 13, 0, 1);
    writer.EmitTo(f, BTOP_RETURN);
    writer.LoadImm32(1, f);
    writer.Emit(BTOP_CALL, 10, 1, 0);
    writer.Emit(BTOP_END);
    ASSERT_TRUE(fixture.Load(writer));
    g_CopiedCode = {BtVmEncode(BTOP_LOAD_IMM32, 13, 0, 2), BtVmEncode(BTOP_RETURN, 0, 0, 0)};
    g_Leaves = 0;
    fixture.m_Context.m_EnterHook = &EnterWithOtherCode;
    fixture.m_Context.m_LeaveHook = &CountLeave;
    EXPECT_EQ(fixture.Run(), 2u);
    EXPECT_EQ(g_Leaves, 1u);
}

// --- Broken programs stop ------------------------------------------------------------------------------

namespace
{
u32 g_InvalidResult = 0;
void RecordInvalid(SBtVmContext*, u32 result)
{
    g_InvalidResult = result;
}
} // namespace

TEST(BtVm, BrokenProgramsStopWithTheirReason)
{
    struct SCase
    {
        std::vector<SInstr> m_Code;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{{BTOP_JUMP, 0, 0, 0}}, E_BTVM_RUN_BUDGET, "a loop without end spends the budget"},
        {{{BTOP_LOAD_IMM32, 15, 0, 500}}, E_BTVM_RUN_CODE_RANGE, "computed jump past the code"},
        {{{BTOP_JUMP_REL, 900, 0, 0}}, E_BTVM_RUN_CODE_RANGE, "skip past the code"},
        {{{BTOP_LOAD_IMM32, 1, 0, 0}, {BTOP_STORE32, 1, 1, 0}}, E_BTVM_RUN_MEMORY_RANGE, "store to address 0"},
        {{{BTOP_LOAD32, 1, 12, 0xFFFF}}, E_BTVM_RUN_MEMORY_RANGE, "load past the image"},
        {{{BTOP_MOV, 10, 12, 0}, {BTOP_JUMP_SET, 2, 0, 1}}, E_BTVM_RUN_MEMORY_RANGE,
         "the image is read-only to the program"},
        {{{BTOP_RETURN}}, E_BTVM_RUN_BAD_RETURN, "return without a call"},
        {{{BTOP_LOAD_IMM32, 1, 0, 3}, {BTOP_CALL, 10, 1, 0}}, E_BTVM_RUN_BAD_FUNCTION, "no function 3"},
        {{{BTOP_MOV, 9, 11, 0}, {BTOP_LOAD_IMM32, 1, 0, 0}, {BTOP_CALL, 10, 1, 0}}, E_BTVM_RUN_MEMORY_RANGE,
         "stack below instance memory"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CBtProgramFixture fixture;
        CBtcWriter writer;
        writer.SetTerminateOffset(8);
        const u32 f = writer.AddFunction();
        writer.EmitTo(f, BTOP_RETURN);
        for (const SInstr& i : c.m_Code)
            writer.Emit(i.m_Op, i.m_A, i.m_B, i.m_C);
        writer.Emit(BTOP_END);
        ASSERT_TRUE(fixture.Load(writer));
        fixture.m_Context.m_InstructionBudget = 1000;
        fixture.m_Context.m_InvalidCodeHook = &RecordInvalid;
        g_InvalidResult = 0xFFu;
        EXPECT_EQ(fixture.Run(), 0xFFFFFFFFu);
        EXPECT_EQ(fixture.m_Context.m_LastRunResult, c.m_Expected) << BtVmRunResultName(c.m_Expected);
        EXPECT_EQ(g_InvalidResult, c.m_Expected);
    }
}

TEST(BtVm, DeepRecursionStopsAtTheCallDepth)
{
    CBtProgramFixture fixture;
    CBtcWriter writer;
    writer.SetMemorySize(BT_VM_INSTANCE_MEMORY);
    writer.SetTerminateOffset(8);
    const u32 f = writer.AddFunction();
    writer.LoadImm32(1, f, f);
    writer.EmitTo(f, BTOP_CALL, 10, 1, 0);
    writer.EmitTo(f, BTOP_RETURN);
    writer.LoadImm32(1, f);
    writer.Emit(BTOP_CALL, 10, 1, 0);
    writer.Emit(BTOP_END);
    ASSERT_TRUE(fixture.Load(writer));
    EXPECT_EQ(fixture.Run(), 0xFFFFFFFFu);
    EXPECT_EQ(fixture.m_Context.m_LastRunResult, u32(E_BTVM_RUN_CALL_DEPTH));
}

// --- Relocation, terminate word, main arguments -----------------------------------------------------------

TEST(BtVm, RelocationWritesImageAddressesAndIsIdempotent)
{
    CBtcWriter writer;
    writer.SetTerminateOffset(8);
    const u32 slot = writer.AddConstant("abc", 4);
    const u32 negative = writer.AddDataWord(0);
    writer.AddDataWord(0);
    writer.AddFixup(i32(negative), -8);
    writer.Emit(BTOP_LOAD64, 1, 12, slot / 4);
    writer.Emit(BTOP_LOAD32, 13, 1, 0);
    writer.Emit(BTOP_END);
    CBtProgramFixture fixture;
    ASSERT_TRUE(fixture.Load(writer));
    const SBtProgramHeader* header = reinterpret_cast<const SBtProgramHeader*>(fixture.m_Image);
    const u8* data_end = fixture.m_Image + 36 + header->m_DataSize;
    u64 address = 0;
    memcpy(&address, fixture.m_Image + 36 + slot, 8);
    EXPECT_EQ(address, u64(reinterpret_cast<uintptr_t>(data_end)));
    EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(address)), "abc");
    memcpy(&address, fixture.m_Image + 36 + negative, 8);
    EXPECT_EQ(address, u64(reinterpret_cast<uintptr_t>(data_end - 8))) << "negative value offset";

    const std::vector<u64> once = fixture.m_File;
    BtVmRelocate(fixture.m_Image);
    EXPECT_EQ(fixture.m_File, once) << "relocating twice gives the same image";
    EXPECT_EQ(fixture.Run(), 0x00636261u) << "the program reads the constant through its slot";
}

TEST(BtVm, TerminateWordAndMainArguments)
{
    CBtcWriter writer;
    writer.SetTerminateOffset(20);
    writer.Emit(BTOP_END);
    CBtProgramFixture fixture;
    ASSERT_TRUE(fixture.Load(writer));
    BtVmSetTerminate(fixture.m_Image, fixture.m_Memory);
    EXPECT_EQ(fixture.Word(20), 1u);
    BtVmClearTerminate(fixture.m_Image, fixture.m_Memory);
    EXPECT_EQ(fixture.Word(20), 0u);

    const SBtMainArgument arguments[2] = {{1, 0, 1, 100, 0, 0}, {2, 1, 3, 108, 116, 0}};
    u8 values[32] = {};
    const u32 offsets[2] = {0, 16};
    BtVmBindMainArguments(&fixture.m_Context, arguments, 2, offsets, values);
    u64 word = 0;
    memcpy(&word, fixture.m_Memory + 100, 8);
    EXPECT_EQ(word, u64(reinterpret_cast<uintptr_t>(values)));
    memcpy(&word, fixture.m_Memory + 116, 8);
    EXPECT_EQ(word, u64(reinterpret_cast<uintptr_t>(values + 16)));
    memcpy(&word, fixture.m_Memory + 108, 8);
    EXPECT_EQ(word, u64(reinterpret_cast<uintptr_t>(fixture.m_Memory + 116)));
    u8* addresses[2] = {};
    BtVmGetMainArgumentAddresses(&fixture.m_Context, arguments, 2, addresses);
    EXPECT_EQ(addresses[0], fixture.m_Memory + 100);
    EXPECT_EQ(addresses[1], fixture.m_Memory + 116);
    EXPECT_EQ(BtVmGetVersion(), 14u);
}
