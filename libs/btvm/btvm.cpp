// The behaviour-tree interpreter: relocation, main-argument binding and the run loop. A run holds the
// program to the limits its image was verified with: every fetch inside the current function's code,
// every access inside instance memory (reads may also touch the image), calls and returns paired, and
// an instruction budget so that a loop without end cannot hang the AI tick.
#include "libs/btvm/btvm.h"

#include <cstring>

namespace
{
template <typename T>
T ReadAt(const void* address)
{
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

template <typename T>
void WriteAt(void* address, T value)
{
    memcpy(address, &value, sizeof(T));
}

const SBtProgramHeader* Header(const u8* image)
{
    return reinterpret_cast<const SBtProgramHeader*>(image);
}

u32 TerminateOffset(const u8* image)
{
    return ReadAt<u32>(image + BT_VM_TERMINATE_WORD);
}

// Where the run may read and write.
struct SRanges
{
    u64 m_Memory;
    u64 m_MemorySize;
    u64 m_Image;
    u64 m_ImageSize;

    bool Writable(u64 address, u64 size) const
    {
        return address - m_Memory <= m_MemorySize && size <= m_MemorySize - (address - m_Memory);
    }
    bool Readable(u64 address, u64 size) const
    {
        if (Writable(address, size))
            return true;
        return address - m_Image <= m_ImageSize && size <= m_ImageSize - (address - m_Image);
    }
};

struct SShadowFrame
{
    const u8* m_Code;
    u64 m_CodeWords;
    u32 m_FunctionIndex;
};
} // namespace

const char* BtVmOpcodeName(u32 opcode)
{
    static const char* const names[] = {
#define BT_OPCODE_NAME(name) #name,
        BT_OPCODE_LIST(BT_OPCODE_NAME)
#undef BT_OPCODE_NAME
    };
    return opcode < BTOP_COUNT ? names[opcode] : nullptr;
}

const char* BtVmRunResultName(u32 result)
{
    static const char* const names[] = {
#define BT_VM_RUN_NAME(name) #name,
        BT_VM_RUN_RESULT_LIST(BT_VM_RUN_NAME)
#undef BT_VM_RUN_NAME
    };
    return result < sizeof(names) / sizeof(names[0]) ? names[result] : "E_BTVM_RUN_UNKNOWN";
}

u32 BtVmGetVersion()
{
    return BT_VM_VERSION;
}

void BtVmRelocate(u8* image)
{
    const SBtProgramHeader* header = Header(image);
    u8* data = image + BT_VM_DATA_START;
    u8* data_end = data + header->m_DataSize;
    const u8* table = data_end + header->m_FixupOffset;
    for (u32 i = 0; i < header->m_FixupCount; ++i)
    {
        const SBtFixup fixup = ReadAt<SBtFixup>(table + 8ull * i);
        const u64 address = u64(reinterpret_cast<uintptr_t>(data_end) + uintptr_t(intptr_t(fixup.m_Value)));
        WriteAt<u64>(data + intptr_t(fixup.m_Target), address);
    }
}

void BtVmSetTerminate(const u8* image, u8* memory)
{
    WriteAt<u32>(memory + TerminateOffset(image), 1u);
}

void BtVmClearTerminate(const u8* image, u8* memory)
{
    WriteAt<u32>(memory + TerminateOffset(image), 0u);
}

void BtVmBindMainArguments(SBtVmContext* context, const SBtMainArgument* arguments, u32 count,
                           const u32* value_offsets, u8* value_data)
{
    u8* memory = context->m_Memory;
    for (u32 i = 0; i < count; ++i)
    {
        const SBtMainArgument argument = ReadAt<SBtMainArgument>(arguments + i);
        const u64 value_address = u64(reinterpret_cast<uintptr_t>(value_data + value_offsets[i]));
        if (argument.m_SlotOffset != 0)
        {
            WriteAt<u64>(memory + argument.m_SlotOffset, value_address);
            WriteAt<u64>(memory + argument.m_PointerOffset,
                         u64(reinterpret_cast<uintptr_t>(memory + argument.m_SlotOffset)));
        }
        else
        {
            WriteAt<u64>(memory + argument.m_PointerOffset, value_address);
        }
    }
}

void BtVmGetMainArgumentAddresses(SBtVmContext* context, const SBtMainArgument* arguments, u32 count, u8** out)
{
    for (u32 i = 0; i < count; ++i)
    {
        const SBtMainArgument argument = ReadAt<SBtMainArgument>(arguments + i);
        out[i] = context->m_Memory + (argument.m_SlotOffset != 0 ? argument.m_SlotOffset : argument.m_PointerOffset);
    }
}

const u32* BtVmGetArgumentType(const u8* file, const SBtMainArgument* argument)
{
    const SBtFileHeader* header = reinterpret_cast<const SBtFileHeader*>(file);
    return reinterpret_cast<const u32*>(file + header->m_TypeTableOffset + 4u * argument->m_TypeIndex);
}

u32 BtVmGetEntryOffset(const u8* image)
{
    const SBtProgramHeader* header = Header(image);
    return header->m_CodeOffset + ReadAt<u32>(image + header->m_FunctionTableOffset);
}

u32 BtVmGetHeaderWord32(const void* header)
{
    return ReadAt<u32>(static_cast<const u8*>(header) + 32);
}

void BtVmSetProgramCounter(void*, u64* registers, void*, u64 value)
{
    registers[15] = value;
}

bool BtVmEncodeRegOffset(u32 reg, u32 byte_offset, u16* operand)
{
    if (reg > 15 || (byte_offset & 3u) != 0 || byte_offset >= 16384)
        return false;
    *operand = u16((reg << 12) | (byte_offset >> 2));
    return true;
}

void BtVmDecodeRegOffset(u16 operand, u32* reg, u32* byte_offset)
{
    *reg = u32(operand) >> 12;
    *byte_offset = (u32(operand) & 0xFFFu) * 4u;
}

u32 BtVmRun(SBtVmContext* context)
{
    const u8* const image = context->m_Image;
    u8* const memory = context->m_Memory;
    void* const callback_data = context->m_CallbackData;
    const BtVmActionCallback action = context->m_ActionCallback;
    const BtVmTraceHook trace_hook = context->m_TraceHook;
    const BtVmDumpHook dump_hook = context->m_DumpHook;
    const BtVmEnterHook enter_hook = context->m_EnterHook;
    const BtVmLeaveHook leave_hook = context->m_LeaveHook;
    const SBtProgramHeader header = ReadAt<SBtProgramHeader>(image);
    const u8* const function_table = image + header.m_FunctionTableOffset;
    const u32 function_count = context->m_Limits.m_FunctionCount;
    const SRanges ranges = {u64(reinterpret_cast<uintptr_t>(memory)), context->m_MemorySize,
                            u64(reinterpret_cast<uintptr_t>(image)), context->m_Limits.m_ImageSize};
    u32 budget = context->m_InstructionBudget;

    const u8* code = image + header.m_CodeOffset;
    u64 code_words = context->m_Limits.m_MainCodeLength / 8u;
    u32 function_index = BT_VM_MAIN_FUNCTION;
    SShadowFrame shadow[BT_VM_MAX_CALL_DEPTH];
    u32 depth = 0;

    u64 R[16] = {};
    R[9] = ranges.m_Memory + header.m_MemorySize;
    R[10] = ranges.m_Memory;
    R[11] = ranges.m_Memory;
    R[12] = ranges.m_Image + BT_VM_DATA_START;
    R[14] = 0;
    R[15] = 0;

    u32 failure = E_BTVM_RUN_OK;
// A word of instance memory at frame base + a; leaves the run when it is outside the allowed range.
#define BT_CHECK_READ(address, size)                                                                         \
    if (!ranges.Readable((address), (size)))                                                                 \
    {                                                                                                        \
        failure = E_BTVM_RUN_MEMORY_RANGE;                                                                   \
        goto broken;                                                                                         \
    }
#define BT_CHECK_WRITE(address, size)                                                                        \
    if (!ranges.Writable((address), (size)))                                                                 \
    {                                                                                                        \
        failure = E_BTVM_RUN_MEMORY_RANGE;                                                                   \
        goto broken;                                                                                         \
    }
#define BT_PTR(address) reinterpret_cast<u8*>(uintptr_t(address))

    // Threaded dispatch: every handler fetches the next instruction itself (BT_NEXT).
    static void* const s_Handlers[BTOP_COUNT] = {
#define BT_OPCODE_LABEL(name) &&L_##name,
        BT_OPCODE_LIST(BT_OPCODE_LABEL)
#undef BT_OPCODE_LABEL
    };
    u64 word = 0;
    u32 a = 0, b = 0, c = 0, imm32 = 0;
#define BT_NEXT goto next
next:
    {
        if (budget == 0)
        {
            failure = E_BTVM_RUN_BUDGET;
            goto broken;
        }
        --budget;
        if (R[15] >= code_words)
        {
            failure = E_BTVM_RUN_CODE_RANGE;
            goto broken;
        }
        word = ReadAt<u64>(code + 8u * R[15]);
        R[15] += 1;
        R[14] += 1;
        a = u32(word >> 16) & 0xFFFFu;
        b = u32(word >> 32) & 0xFFFFu;
        c = u32(word >> 48);
        imm32 = (b << 16) | c;
        const u32 op = u32(word & 0xFFFFu);
        goto* (op < BTOP_COUNT ? s_Handlers[op] : &&L_DEFAULT);
    }
    L_BTOP_TRACE:
        if (trace_hook)
        {
            const u64 record[2] = {imm32, a};
            trace_hook(context, record, R, callback_data);
        }
        BT_NEXT;
    L_BTOP_DUMP:
        if (dump_hook)
            dump_hook(context, u32(R[a & 15]), u32(R[b & 15]), R[c & 15]);
        BT_NEXT;
    L_BTOP_ACTION_ENTER:
        action(u32(R[a & 15]), 0, BT_PTR(R[b & 15]), BT_PTR(R[c & 15]), callback_data);
        BT_NEXT;
    L_BTOP_ACTION_UPDATE:
        R[13] = action(u32(R[a & 15]), 1, BT_PTR(R[b & 15]), BT_PTR(R[c & 15]), callback_data);
        BT_NEXT;
    L_BTOP_ACTION_EXIT:
        action(u32(R[a & 15]), 2, BT_PTR(R[b & 15]), BT_PTR(R[c & 15]), callback_data);
        BT_NEXT;
    L_BTOP_ACTION_CONDITION:
        R[13] = action(u32(R[a & 15]), 3, BT_PTR(R[b & 15]), BT_PTR(R[c & 15]), callback_data);
        BT_NEXT;
    L_BTOP_ACTION_FILTER:
        R[13] = action(u32(R[a & 15]), 4, BT_PTR(R[b & 15]), BT_PTR(R[c & 15]), callback_data);
        BT_NEXT;
    L_BTOP_JUMP_IF_RESULT_EQ:
        if (R[13] == b)
            R[15] = a;
        BT_NEXT;
    L_BTOP_JUMP_IF_RESULT_NE:
        if (R[13] != b)
            R[15] = a;
        BT_NEXT;
    L_BTOP_JUMP_IF_WORD_EQ:
    L_BTOP_JUMP_IF_WORD_NE:
    {
        BT_CHECK_READ(R[10] + c, 4);
        const bool equal = (ReadAt<u32>(BT_PTR(R[10] + c)) & 0xFFFFu) == b;
        if (equal == ((word & 0xFFFFu) == BTOP_JUMP_IF_WORD_EQ))
            R[15] = a;
        BT_NEXT;
    }
    L_BTOP_JUMP_TO_WORD_IF_WORD_EQ:
    L_BTOP_JUMP_TO_WORD_IF_WORD_NE:
    {
        BT_CHECK_READ(R[10] + c, 4);
        BT_CHECK_READ(R[10] + a, 4);
        const bool equal = (ReadAt<u32>(BT_PTR(R[10] + c)) & 0xFFFFu) == b;
        if (equal == ((word & 0xFFFFu) == BTOP_JUMP_TO_WORD_IF_WORD_EQ))
            R[15] = ReadAt<u32>(BT_PTR(R[10] + a));
        BT_NEXT;
    }
    L_BTOP_JUMP_TO_WORD_IF_WORDS_EQ:
    L_BTOP_JUMP_TO_WORD_IF_WORDS_NE:
    {
        BT_CHECK_READ(R[10] + b, 4);
        BT_CHECK_READ(R[10] + c, 4);
        BT_CHECK_READ(R[10] + a, 4);
        const bool equal = ReadAt<u32>(BT_PTR(R[10] + b)) == ReadAt<u32>(BT_PTR(R[10] + c));
        if (equal == ((word & 0xFFFFu) == BTOP_JUMP_TO_WORD_IF_WORDS_EQ))
            R[15] = ReadAt<u32>(BT_PTR(R[10] + a));
        BT_NEXT;
    }
    L_BTOP_JUMP:
        R[15] = a;
        BT_NEXT;
    L_BTOP_JUMP_REL:
        R[15] += a;
        BT_NEXT;
    L_BTOP_JUMP_TO_WORD:
        BT_CHECK_READ(R[10] + a, 4);
        R[15] = ReadAt<u32>(BT_PTR(R[10] + a));
        BT_NEXT;
    L_BTOP_JUMP_REL_WORD:
        BT_CHECK_READ(R[10] + a, 4);
        R[15] += ReadAt<u32>(BT_PTR(R[10] + a));
        BT_NEXT;
    L_BTOP_JUMP_SET:
    L_BTOP_JUMP_REL_SET:
    L_BTOP_JUMP_TO_WORD_SET:
    L_BTOP_JUMP_REL_WORD_SET:
    {
        const u32 op = u32(word & 0xFFFFu);
        u64 target = a;
        if (op == BTOP_JUMP_TO_WORD_SET || op == BTOP_JUMP_REL_WORD_SET)
        {
            BT_CHECK_READ(R[10] + a, 4);
            target = ReadAt<u32>(BT_PTR(R[10] + a));
        }
        if (op == BTOP_JUMP_SET || op == BTOP_JUMP_TO_WORD_SET)
            R[15] = target;
        else
            R[15] += target;
        BT_CHECK_WRITE(R[10] + b, 4);
        WriteAt<u32>(BT_PTR(R[10] + b), c);
        BT_NEXT;
    }
    L_BTOP_ADD_IMM32:
        R[a & 15] += imm32;
        BT_NEXT;
    L_BTOP_SUB_IMM32:
        R[a & 15] -= imm32;
        BT_NEXT;
    L_BTOP_ADD:
        R[a & 15] = R[b & 15] + R[c & 15];
        BT_NEXT;
    L_BTOP_SUB:
        R[a & 15] = R[b & 15] - R[c & 15];
        BT_NEXT;
    L_BTOP_ADD_IMM16:
        R[a & 15] = R[b & 15] + c;
        BT_NEXT;
    L_BTOP_SUB_IMM16:
        R[a & 15] = R[b & 15] - c;
        BT_NEXT;
    L_BTOP_MOV:
        R[a & 15] = R[b & 15];
        BT_NEXT;
    L_BTOP_LOAD_IMM32:
        R[a & 15] = imm32;
        BT_NEXT;
    L_BTOP_LOAD64:
    {
        const u64 address = R[b & 15] + 4ull * c;
        BT_CHECK_READ(address, 8);
        R[a & 15] = ReadAt<u64>(BT_PTR(address));
        BT_NEXT;
    }
    L_BTOP_STORE64:
    {
        const u64 address = R[a & 15] + 4ull * c;
        BT_CHECK_WRITE(address, 8);
        WriteAt<u64>(BT_PTR(address), R[b & 15]);
        BT_NEXT;
    }
    L_BTOP_LOAD32:
    {
        const u64 address = R[b & 15] + 4ull * c;
        BT_CHECK_READ(address, 4);
        R[a & 15] = ReadAt<u32>(BT_PTR(address));
        BT_NEXT;
    }
    L_BTOP_STORE32:
    {
        const u64 address = R[a & 15] + 4ull * c;
        BT_CHECK_WRITE(address, 4);
        WriteAt<u32>(BT_PTR(address), u32(R[b & 15]));
        BT_NEXT;
    }
    L_BTOP_LOAD32_RO:
    {
        const u64 address = R[b >> 12] + 4ull * (b & 0xFFFu);
        BT_CHECK_READ(address, 4);
        R[a & 15] = ReadAt<u32>(BT_PTR(address));
        BT_NEXT;
    }
    L_BTOP_COPY32_RO:
    {
        const u64 to = R[a >> 12] + 4ull * (a & 0xFFFu);
        const u64 from = R[b >> 12] + 4ull * (b & 0xFFFu);
        BT_CHECK_READ(from, 4);
        BT_CHECK_WRITE(to, 4);
        WriteAt<u32>(BT_PTR(to), ReadAt<u32>(BT_PTR(from)));
        BT_NEXT;
    }
    L_BTOP_COPY64_RO:
    {
        const u64 to = R[a >> 12] + 4ull * (a & 0xFFFu);
        const u64 from = R[b >> 12] + 4ull * (b & 0xFFFu);
        BT_CHECK_READ(from, 8);
        BT_CHECK_WRITE(to, 8);
        WriteAt<u64>(BT_PTR(to), ReadAt<u64>(BT_PTR(from)));
        BT_NEXT;
    }
    L_BTOP_STORE32_RO:
    {
        const u64 to = R[a >> 12] + 4ull * (a & 0xFFFu);
        BT_CHECK_WRITE(to, 4);
        WriteAt<u32>(BT_PTR(to), u32(R[b & 15]));
        BT_NEXT;
    }
    L_BTOP_STORE_IMM32_RO:
    {
        const u64 to = R[a >> 12] + 4ull * (a & 0xFFFu);
        BT_CHECK_WRITE(to, 4);
        WriteAt<u32>(BT_PTR(to), imm32);
        BT_NEXT;
    }
    L_BTOP_ADD_IMM32_RO:
    L_BTOP_SUB_IMM32_RO:
    {
        const u64 to = R[a >> 12] + 4ull * (a & 0xFFFu);
        BT_CHECK_WRITE(to, 4);
        const u32 old = ReadAt<u32>(BT_PTR(to));
        WriteAt<u32>(BT_PTR(to), (word & 0xFFFFu) == BTOP_ADD_IMM32_RO ? old + imm32 : old - imm32);
        BT_NEXT;
    }
    L_BTOP_COPY_WORDS:
    {
        const u64 to = R[a & 15];
        const u64 from = R[b & 15];
        BT_CHECK_READ(from, 4ull * c);
        BT_CHECK_WRITE(to, 4ull * c);
        for (u32 i = 0; i < c; ++i)
            WriteAt<u32>(BT_PTR(to + 4ull * i), ReadAt<u32>(BT_PTR(from + 4ull * i)));
        BT_NEXT;
    }
    L_BTOP_CALL:
    {
        if (depth >= BT_VM_MAX_CALL_DEPTH)
        {
            failure = E_BTVM_RUN_CALL_DEPTH;
            goto broken;
        }
        const u64 frame_address = R[9] - sizeof(SBtCallFrame);
        BT_CHECK_WRITE(frame_address, sizeof(SBtCallFrame));
        R[9] = frame_address;
        SBtCallFrame frame;
        frame.m_FrameBase = R[10];
        frame.m_ProgramCounter = R[15];
        frame.m_CodeAddress = u64(reinterpret_cast<uintptr_t>(code));
        frame.m_FunctionIndex = function_index;
        WriteAt<SBtCallFrame>(BT_PTR(frame_address), frame);
        const u32 index = u32(R[b & 15]);
        if (index >= function_count)
        {
            failure = E_BTVM_RUN_BAD_FUNCTION;
            goto broken;
        }
        shadow[depth++] = {code, code_words, function_index};
        const SBtFunctionEntry entry = ReadAt<SBtFunctionEntry>(function_table + 8u * index);
        const u32 offset = header.m_CodeOffset + entry.m_CodeOffset;
        if (enter_hook)
        {
            code = static_cast<const u8*>(enter_hook(context, index, offset, entry.m_CodeLength));
            if (!code)
            {
                failure = E_BTVM_RUN_BAD_FUNCTION;
                goto broken;
            }
        }
        else
        {
            code = image + offset;
        }
        code_words = entry.m_CodeLength / 8u;
        R[10] = R[a & 15];
        R[15] = 0;
        function_index = index;
        BT_NEXT;
    }
    L_BTOP_RETURN:
    {
        if (depth == 0)
        {
            failure = E_BTVM_RUN_BAD_RETURN;
            goto broken;
        }
        BT_CHECK_READ(R[9], sizeof(SBtCallFrame));
        const SBtCallFrame frame = ReadAt<SBtCallFrame>(BT_PTR(R[9]));
        if (leave_hook)
        {
            const SBtFunctionEntry entry = ReadAt<SBtFunctionEntry>(function_table + 8u * function_index);
            leave_hook(context, function_index, header.m_CodeOffset + entry.m_CodeOffset, entry.m_CodeLength);
        }
        // The code to go back to comes from the run's own record of the calls, not from instance
        // memory, which the program can write.
        --depth;
        code = shadow[depth].m_Code;
        code_words = shadow[depth].m_CodeWords;
        function_index = shadow[depth].m_FunctionIndex;
        R[9] += sizeof(SBtCallFrame);
        R[15] = frame.m_ProgramCounter;
        R[10] = frame.m_FrameBase;
        BT_NEXT;
    }
    L_BTOP_END:
        context->m_LastRunResult = E_BTVM_RUN_OK;
        return u32(R[13]);
    L_DEFAULT:
        BT_NEXT;

broken:
    context->m_LastRunResult = failure;
    if (context->m_InvalidCodeHook)
        context->m_InvalidCodeHook(context, failure);
    return 0xFFFFFFFFu;
#undef BT_CHECK_READ
#undef BT_CHECK_WRITE
#undef BT_PTR
#undef BT_NEXT
}
