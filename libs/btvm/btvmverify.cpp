// Verification of compiled-tree files and images before relocation, and the disassembler.
#include "libs/btvm/btvmverify.h"

#include <cstdio>
#include <cstring>

namespace
{
template <typename T>
T ReadAt(const u8* address)
{
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

// [offset, offset + size) lies inside [0, limit).
bool Inside(u64 offset, u64 size, u64 limit)
{
    return offset <= limit && size <= limit - offset;
}

u32 Fail(SBtVmVerifyReport* report, u32 result, u64 offset)
{
    report->m_Result = result;
    report->m_FileOffset = u32(offset);
    return result;
}

// Section starts of an image, used to find where the code area and the function table end.
struct SSections
{
    u64 m_Starts[6];
    u32 m_Count = 0;

    void Add(u64 start) { m_Starts[m_Count++] = start; }
    u64 EndOf(u64 start, u64 image_size) const
    {
        u64 end = image_size;
        for (u32 i = 0; i < m_Count; ++i)
            if (m_Starts[i] > start && m_Starts[i] < end)
                end = m_Starts[i];
        return end;
    }
};

// Register operands of each opcode: bit 0 A, bit 1 B, bit 2 C.
u32 RegisterFields(u32 op)
{
    switch (op)
    {
    case BTOP_DUMP:
    case BTOP_ACTION_ENTER:
    case BTOP_ACTION_UPDATE:
    case BTOP_ACTION_EXIT:
    case BTOP_ACTION_CONDITION:
    case BTOP_ACTION_FILTER:
    case BTOP_ADD:
    case BTOP_SUB:
        return 7;
    case BTOP_ADD_IMM32:
    case BTOP_SUB_IMM32:
    case BTOP_LOAD_IMM32:
    case BTOP_LOAD32_RO:
        return 1;
    case BTOP_ADD_IMM16:
    case BTOP_SUB_IMM16:
    case BTOP_MOV:
    case BTOP_LOAD64:
    case BTOP_STORE64:
    case BTOP_LOAD32:
    case BTOP_STORE32:
    case BTOP_COPY_WORDS:
    case BTOP_CALL:
        return 3;
    case BTOP_STORE32_RO:
        return 2;
    default:
        return 0;
    }
}

// Operands that are byte offsets of words from the frame base: bit 0 A, bit 1 B, bit 2 C.
u32 WordFields(u32 op)
{
    switch (op)
    {
    case BTOP_JUMP_IF_WORD_EQ:
    case BTOP_JUMP_IF_WORD_NE:
        return 4;
    case BTOP_JUMP_TO_WORD_IF_WORD_EQ:
    case BTOP_JUMP_TO_WORD_IF_WORD_NE:
        return 5;
    case BTOP_JUMP_TO_WORD_IF_WORDS_EQ:
    case BTOP_JUMP_TO_WORD_IF_WORDS_NE:
        return 7;
    case BTOP_JUMP_TO_WORD:
    case BTOP_JUMP_REL_WORD:
        return 1;
    case BTOP_JUMP_SET:
    case BTOP_JUMP_REL_SET:
        return 2;
    case BTOP_JUMP_TO_WORD_SET:
    case BTOP_JUMP_REL_WORD_SET:
        return 3;
    default:
        return 0;
    }
}

struct SImageLayout
{
    SBtProgramHeader m_Header;
    u64 m_DataEnd;
    u64 m_FixupStart;
    u64 m_CodeEnd;
};

SImageLayout Layout(const u8* image, u64 size)
{
    SImageLayout layout;
    layout.m_Header = ReadAt<SBtProgramHeader>(image);
    layout.m_DataEnd = BT_VM_DATA_START + u64(layout.m_Header.m_DataSize);
    layout.m_FixupStart = layout.m_DataEnd + layout.m_Header.m_FixupOffset;
    SSections sections;
    sections.Add(layout.m_DataEnd);
    sections.Add(layout.m_FixupStart);
    sections.Add(layout.m_FixupStart + 8ull * layout.m_Header.m_FixupCount);
    sections.Add(layout.m_Header.m_FunctionTableOffset);
    layout.m_CodeEnd = sections.EndOf(layout.m_Header.m_CodeOffset, size);
    return layout;
}
} // namespace

const char* BtVmVerifyResultName(u32 result)
{
    static const char* const names[] = {
#define BT_VM_VERIFY_NAME(name, text) #name,
        BT_VM_VERIFY_RESULT_LIST(BT_VM_VERIFY_NAME)
#undef BT_VM_VERIFY_NAME
    };
    return result < sizeof(names) / sizeof(names[0]) ? names[result] : "E_BTVM_VERIFY_UNKNOWN";
}

const char* BtVmVerifyResultText(u32 result)
{
    static const char* const texts[] = {
#define BT_VM_VERIFY_TEXT(name, text) text,
        BT_VM_VERIFY_RESULT_LIST(BT_VM_VERIFY_TEXT)
#undef BT_VM_VERIFY_TEXT
    };
    return result < sizeof(texts) / sizeof(texts[0]) ? texts[result] : "unknown";
}

u32 BtVmVerifyImage(const u8* image, u32 size, u32 memory_size, SBtVmVerifyReport* report)
{
    report->m_Result = E_BTVM_VERIFY_OK;
    report->m_Limits = SBtVmLimits();
    // The data area must hold the terminate-word offset.
    if (size < BT_VM_TERMINATE_WORD + 4)
        return Fail(report, E_BTVM_VERIFY_DATA_AREA, 0);
    const SImageLayout layout = Layout(image, size);
    const SBtProgramHeader& header = layout.m_Header;
    if (header.m_DataSize < 8 || !Inside(BT_VM_DATA_START, header.m_DataSize, size))
        return Fail(report, E_BTVM_VERIFY_DATA_AREA, 0);
    const u32 terminate = ReadAt<u32>(image + BT_VM_TERMINATE_WORD);
    if (header.m_MemorySize > memory_size || !Inside(terminate, 4, memory_size))
        return Fail(report, E_BTVM_VERIFY_MEMORY, 20);

    if (!Inside(layout.m_FixupStart, 8ull * header.m_FixupCount, size))
        return Fail(report, E_BTVM_VERIFY_FIXUP_TABLE, 12);
    for (u32 i = 0; i < header.m_FixupCount; ++i)
    {
        const u64 at = layout.m_FixupStart + 8ull * i;
        const SBtFixup fixup = ReadAt<SBtFixup>(image + at);
        // Relocation writes only into the data area past the terminate-word offset, so it can never
        // change the header, the terminate word's place, the tables or the code checked here.
        if (fixup.m_Target < 8 || !Inside(u64(fixup.m_Target), 8, header.m_DataSize))
            return Fail(report, E_BTVM_VERIFY_FIXUP_TARGET, at);
        // The address it writes must lie in the image; a negative value offset is fine.
        const i64 value = i64(layout.m_DataEnd) + fixup.m_Value;
        if (value < 0 || u64(value) > size)
            return Fail(report, E_BTVM_VERIFY_FIXUP_VALUE, at + 4);
    }

    if ((header.m_CodeOffset & 7u) != 0 || header.m_CodeOffset < layout.m_DataEnd ||
        layout.m_CodeEnd < u64(header.m_CodeOffset) + 8)
        return Fail(report, E_BTVM_VERIFY_CODE, 4);
    const u64 code_end = layout.m_CodeEnd - (layout.m_CodeEnd - header.m_CodeOffset) % 8u;

    u32 function_count = 0;
    if (header.m_FunctionTableOffset != header.m_CodeOffset)
    {
        SSections sections;
        sections.Add(layout.m_DataEnd);
        sections.Add(layout.m_FixupStart);
        sections.Add(layout.m_FixupStart + 8ull * header.m_FixupCount);
        sections.Add(header.m_CodeOffset);
        if (header.m_FunctionTableOffset < layout.m_DataEnd || header.m_FunctionTableOffset > size)
            return Fail(report, E_BTVM_VERIFY_FUNCTION_TABLE, 28);
        const u64 table_end = sections.EndOf(header.m_FunctionTableOffset, size);
        function_count = u32((table_end - header.m_FunctionTableOffset) / 8u);
    }
    for (u32 i = 0; i < function_count; ++i)
    {
        const u64 at = header.m_FunctionTableOffset + 8ull * i;
        const SBtFunctionEntry entry = ReadAt<SBtFunctionEntry>(image + at);
        const u64 start = u64(header.m_CodeOffset) + entry.m_CodeOffset;
        if ((entry.m_CodeOffset & 7u) != 0 || (entry.m_CodeLength & 7u) != 0 || entry.m_CodeLength == 0 ||
            !Inside(start, entry.m_CodeLength, code_end))
            return Fail(report, E_BTVM_VERIFY_FUNCTION, at);
    }

    for (u64 at = header.m_CodeOffset; at < code_end; at += 8)
    {
        const u64 word = ReadAt<u64>(image + at);
        const u32 op = u32(word & 0xFFFFu);
        const u32 fields[3] = {u32(word >> 16) & 0xFFFFu, u32(word >> 32) & 0xFFFFu, u32(word >> 48)};
        const u32 registers = RegisterFields(op);
        const u32 words = WordFields(op);
        for (u32 f = 0; f < 3; ++f)
        {
            if ((registers >> f) & 1u && fields[f] > 15)
                return Fail(report, E_BTVM_VERIFY_REGISTER, at);
            if ((words >> f) & 1u && !Inside(fields[f], 4, memory_size))
                return Fail(report, E_BTVM_VERIFY_WORD_OFFSET, at);
        }
        if (op == BTOP_COPY_WORDS && fields[2] == 0)
            return Fail(report, E_BTVM_VERIFY_COPY_COUNT, at);
    }

    report->m_Limits.m_ImageSize = size;
    report->m_Limits.m_MainCodeLength = u32(code_end - header.m_CodeOffset);
    report->m_Limits.m_FunctionCount = function_count;
    return E_BTVM_VERIFY_OK;
}

u32 BtVmVerifyFile(const u8* data, u32 size, u32 memory_size, SBtVmVerifyReport* report)
{
    report->m_Result = E_BTVM_VERIFY_OK;
    report->m_Limits = SBtVmLimits();
    if (size < sizeof(SBtFileHeader))
        return Fail(report, E_BTVM_VERIFY_TOO_SMALL, 0);
    const SBtFileHeader header = ReadAt<SBtFileHeader>(data);
    if (header.m_Version != BT_VM_VERSION)
        return Fail(report, E_BTVM_VERIFY_VERSION, 0);
    // Relocation stores 64-bit words: keep the image 8-byte aligned relative to the file.
    if ((header.m_ImageOffset & 7u) != 0 || header.m_ImageOffset < sizeof(SBtFileHeader) ||
        header.m_ImageOffset >= size)
        return Fail(report, E_BTVM_VERIFY_IMAGE_OFFSET, 4);
    if (header.m_MainArgsSize % sizeof(SBtMainArgument) != 0 ||
        !Inside(header.m_MainArgsOffset, header.m_MainArgsSize, size))
        return Fail(report, E_BTVM_VERIFY_MAIN_ARGUMENTS, 12);
    for (u32 i = 0; i < header.m_MainArgsSize / sizeof(SBtMainArgument); ++i)
    {
        const u64 at = header.m_MainArgsOffset + u64(i) * sizeof(SBtMainArgument);
        const SBtMainArgument argument = ReadAt<SBtMainArgument>(data + at);
        if (!Inside(u64(header.m_TypeTableOffset) + 4ull * argument.m_TypeIndex, 4ull * argument.m_TypeCount, size) ||
            !Inside(argument.m_PointerOffset, 8, memory_size) ||
            (argument.m_SlotOffset != 0 && !Inside(argument.m_SlotOffset, 8, memory_size)))
            return Fail(report, E_BTVM_VERIFY_MAIN_ARGUMENTS, at);
    }
    if (header.m_NameOffset != 0xFFFFFFFFu &&
        (header.m_NameOffset >= size || !memchr(data + header.m_NameOffset, 0, size - header.m_NameOffset)))
        return Fail(report, E_BTVM_VERIFY_NAME, 28);
    const u32 result = BtVmVerifyImage(data + header.m_ImageOffset, size - header.m_ImageOffset, memory_size, report);
    if (result != E_BTVM_VERIFY_OK)
    {
        report->m_FileOffset += header.m_ImageOffset;
        return result;
    }
    // The file's own tables must not share bytes with the data area, which relocation rewrites.
    SBtProgramHeader program;
    memcpy(&program, data + header.m_ImageOffset, sizeof(program));
    const u64 data_start = u64(header.m_ImageOffset) + BT_VM_DATA_START;
    const u64 data_end = data_start + program.m_DataSize;
    auto overlaps = [&](u64 start, u64 length) { return length != 0 && start < data_end && data_start < start + length; };
    if (overlaps(header.m_MainArgsOffset, header.m_MainArgsSize))
        return Fail(report, E_BTVM_VERIFY_MAIN_ARGUMENTS, 12);
    for (u32 i = 0; i < header.m_MainArgsSize / sizeof(SBtMainArgument); ++i)
    {
        const SBtMainArgument argument =
            ReadAt<SBtMainArgument>(data + header.m_MainArgsOffset + u64(i) * sizeof(SBtMainArgument));
        if (overlaps(u64(header.m_TypeTableOffset) + 4ull * argument.m_TypeIndex, 4ull * argument.m_TypeCount))
            return Fail(report, E_BTVM_VERIFY_MAIN_ARGUMENTS, 20);
    }
    if (header.m_NameOffset != 0xFFFFFFFFu &&
        overlaps(header.m_NameOffset, strlen(reinterpret_cast<const char*>(data + header.m_NameOffset)) + 1))
        return Fail(report, E_BTVM_VERIFY_NAME, 28);
    return result;
}

u32 BtVmFormatInstruction(u64 word, char* out, u32 space)
{
    if (space == 0)
        return 0;
    const u32 op = u32(word & 0xFFFFu);
    const char* name = BtVmOpcodeName(op);
    char unknown[24];
    if (!name)
    {
        snprintf(unknown, sizeof(unknown), "op%u", op);
        name = unknown;
    }
    const int written = snprintf(out, space, "%s a=%u b=%u c=%u", name, u32(word >> 16) & 0xFFFFu,
                                 u32(word >> 32) & 0xFFFFu, u32(word >> 48));
    return written < 0 ? 0 : (u32(written) < space ? u32(written) : space - 1);
}

void BtVmDisassemble(const u8* image, const SBtVmLimits& limits, BtVmLineCallback callback, void* user)
{
    const SImageLayout layout = Layout(image, limits.m_ImageSize);
    const SBtProgramHeader& header = layout.m_Header;
    char line[160];
    snprintf(line, sizeof(line), "image: data %u, code @%u, fix-ups %u @%llu, memory %u, functions %u @%u",
             header.m_DataSize, header.m_CodeOffset, header.m_FixupCount,
             static_cast<unsigned long long>(layout.m_FixupStart), header.m_MemorySize, limits.m_FunctionCount,
             header.m_FunctionTableOffset);
    callback(line, user);
    for (u32 i = 0; i < header.m_FixupCount; ++i)
    {
        const SBtFixup fixup = ReadAt<SBtFixup>(image + layout.m_FixupStart + 8ull * i);
        snprintf(line, sizeof(line), "fixup %u: data+%d <- end+%d", i, fixup.m_Target, fixup.m_Value);
        callback(line, user);
    }
    for (u32 i = 0; i < limits.m_FunctionCount; ++i)
    {
        const SBtFunctionEntry entry = ReadAt<SBtFunctionEntry>(image + header.m_FunctionTableOffset + 8ull * i);
        snprintf(line, sizeof(line), "function %u: code+%u, %u bytes", i, entry.m_CodeOffset, entry.m_CodeLength);
        callback(line, user);
    }
    for (u32 i = 0; i < limits.m_MainCodeLength / 8u; ++i)
    {
        const int lead = snprintf(line, sizeof(line), "%5u: ", i);
        BtVmFormatInstruction(ReadAt<u64>(image + header.m_CodeOffset + 8ull * i), line + lead,
                              u32(sizeof(line)) - u32(lead));
        callback(line, user);
    }
}
