// Writer and text assembler of compiled behaviour trees.
#include "tools/btasm/btcwriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "libs/corelibs/base/hash.h"

namespace
{
template <typename T>
void Put(std::vector<u8>& out, size_t at, const T& value)
{
    const u8* bytes = reinterpret_cast<const u8*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out[at + i] = bytes[i];
}

template <typename T>
void Append(std::vector<u8>& out, const T& value)
{
    const u8* bytes = reinterpret_cast<const u8*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void Align(std::vector<u8>& out, size_t alignment)
{
    while (out.size() % alignment)
        out.push_back(0);
}
} // namespace

CBtcWriter::CBtcWriter()
{
    // Word 0 of the data area is unused; word 1 holds the terminate-word offset.
    m_Data = {0, 0};
}

void CBtcWriter::SetTerminateOffset(u32 offset)
{
    m_Data[1] = offset;
}

u32 CBtcWriter::AddDataWord(u32 value)
{
    m_Data.push_back(value);
    return u32(m_Data.size() - 1) * 4u;
}

u32 CBtcWriter::AddConstant(const void* bytes, u32 size)
{
    const u32 slot = AddDataWord(0);
    AddDataWord(0);
    const u32 at = u32(m_Constants.size());
    m_Constants.insert(m_Constants.end(), static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + size);
    while (m_Constants.size() % 8)
        m_Constants.push_back(0);
    m_Fixups.push_back({i32(slot), i32(at)});
    return slot;
}

void CBtcWriter::AddMainArgument(u32 name_hash, const std::vector<u32>& type_codes, u32 pointer_offset,
                                 u32 slot_offset)
{
    SBtMainArgument argument = {};
    argument.m_NameHash = name_hash;
    argument.m_TypeIndex = u16(m_TypeCodes.size());
    argument.m_TypeCount = u16(type_codes.size());
    argument.m_PointerOffset = pointer_offset;
    argument.m_SlotOffset = slot_offset;
    m_TypeCodes.insert(m_TypeCodes.end(), type_codes.begin(), type_codes.end());
    m_Arguments.push_back(argument);
}

std::vector<u64>& CBtcWriter::Code(u32 function)
{
    return function == BT_VM_MAIN_FUNCTION ? m_Main : m_Functions.at(function);
}

void CBtcWriter::EmitTo(u32 function, u32 opcode, u32 a, u32 b, u32 c)
{
    Code(function).push_back(BtVmEncode(opcode, a, b, c));
}

void CBtcWriter::LoadImm32(u32 reg, u32 value, u32 function)
{
    EmitTo(function, BTOP_LOAD_IMM32, reg, value >> 16, value & 0xFFFFu);
}

u32 CBtcWriter::AddFunction()
{
    m_Functions.emplace_back();
    return u32(m_Functions.size() - 1);
}

u32 CBtcWriter::CodeSize(u32 function) const
{
    return u32(function == BT_VM_MAIN_FUNCTION ? m_Main.size() : m_Functions.at(function).size());
}

std::vector<u8> CBtcWriter::Build() const
{
    std::vector<u8> out(sizeof(SBtFileHeader), 0);
    SBtFileHeader header = {};
    header.m_Version = m_Version;
    header.m_TreeId = m_TreeId;
    header.m_NameOffset = 0xFFFFFFFFu;
    if (m_HasName)
    {
        header.m_NameOffset = u32(out.size());
        for (char ch : m_Name)
            out.push_back(u8(ch));
        out.push_back(0);
    }
    Align(out, 4);
    header.m_MainArgsOffset = u32(out.size());
    header.m_MainArgsSize = u32(m_Arguments.size() * sizeof(SBtMainArgument));
    for (const SBtMainArgument& argument : m_Arguments)
    {
        Append(out, argument);
    }
    header.m_TypeTableOffset = u32(out.size());
    header.m_TypeTableLength = u32(m_TypeCodes.size() * 4);
    for (u32 code : m_TypeCodes)
    {
        Append(out, code);
    }
    Align(out, 8);
    header.m_ImageOffset = u32(out.size());
    Put(out, 0, header);

    // Image: header, data area, constants, fix-ups, function table, code.
    const size_t image = out.size();
    SBtProgramHeader program = {};
    program.m_DataSize = u32(m_Data.size() * 4);
    program.m_MemorySize = m_MemorySize;
    out.resize(image + sizeof(program));
    for (u32 word : m_Data)
    {
        Append(out, word);
    }
    const size_t data_end = out.size();
    out.insert(out.end(), m_Constants.begin(), m_Constants.end());
    program.m_FixupOffset = u32(out.size() - data_end);
    program.m_FixupCount = u32(m_Fixups.size());
    for (const SBtFixup& fixup : m_Fixups)
    {
        Append(out, fixup);
    }
    program.m_FunctionTableOffset = u32(out.size() - image);
    const size_t table = out.size();
    out.resize(out.size() + 8 * m_Functions.size());
    Align(out, 8);
    if ((out.size() - image) % 8)
        out.resize(out.size() + 4);
    program.m_CodeOffset = u32(out.size() - image);
    if (m_Functions.empty())
        program.m_FunctionTableOffset = program.m_CodeOffset;
    for (u64 word : m_Main)
    {
        Append(out, word);
    }
    for (size_t i = 0; i < m_Functions.size(); ++i)
    {
        SBtFunctionEntry entry = {u32(out.size() - image) - program.m_CodeOffset, u32(m_Functions[i].size() * 8)};
        Put(out, table + 8 * i, entry);
        for (u64 word : m_Functions[i])
        {
            Append(out, word);
        }
    }
    Put(out, image, program);
    return out;
}

u32 CBtcWriter::ImageOffset(const std::vector<u8>& file)
{
    u32 offset = 0;
    memcpy(&offset, file.data() + 4, 4);
    return offset;
}

namespace
{
bool ParseOperand(const std::string& token, u32* value)
{
    if (token.empty())
        return false;
    if (token[0] == '@')
    {
        *value = HashString(token.c_str() + 1);
        return true;
    }
    const char* start = token.c_str() + (token[0] == 'r' ? 1 : 0);
    char* end = nullptr;
    const unsigned long parsed = strtoul(start, &end, 0);
    if (*start == '\0' || *end != '\0' || parsed > 0xFFFFFFFFul)
        return false;
    *value = u32(parsed);
    return true;
}

bool ParseOpcode(const std::string& token, u32* opcode)
{
    for (u32 op = 0; op < BTOP_COUNT; ++op)
    {
        const char* name = BtVmOpcodeName(op);
        if (token == name || token == name + 5)
        {
            *opcode = op;
            return true;
        }
    }
    return ParseOperand(token, opcode) && *opcode <= 0xFFFF;
}

bool TakesImm32(u32 op)
{
    return op == BTOP_LOAD_IMM32 || op == BTOP_ADD_IMM32 || op == BTOP_SUB_IMM32 || op == BTOP_STORE_IMM32_RO ||
           op == BTOP_ADD_IMM32_RO || op == BTOP_SUB_IMM32_RO;
}
} // namespace

bool BtcAssemble(const std::string& text, CBtcWriter* writer, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    u32 number = 0;
    u32 function = BT_VM_MAIN_FUNCTION;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream words(line);
        std::string head;
        if (!(words >> head))
            continue;
        std::string rest;
        std::getline(words, rest);
        const size_t first = rest.find_first_not_of(" \t");
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        u32 value = 0;
        bool ok = true;
        if (head == ".memory")
            ok = ParseOperand(rest, &value), writer->SetMemorySize(value);
        else if (head == ".terminate")
            ok = ParseOperand(rest, &value), writer->SetTerminateOffset(value);
        else if (head == ".treeid")
            ok = ParseOperand(rest, &value), writer->SetTreeId(value);
        else if (head == ".name")
            writer->SetName(rest.c_str());
        else if (head == ".text")
            writer->AddConstant(rest.c_str(), u32(rest.size() + 1));
        else if (head == ".function")
            function = writer->AddFunction();
        else if (head == ".main")
            function = BT_VM_MAIN_FUNCTION;
        else
        {
            u32 opcode = 0;
            u32 operands[3] = {0, 0, 0};
            ok = ParseOpcode(head, &opcode);
            std::istringstream fields(rest);
            std::string token;
            u32 count = 0;
            while (ok && fields >> token)
            {
                ok = count < 3 && ParseOperand(token, &operands[count]);
                ++count;
            }
            if (ok && TakesImm32(opcode) && count == 2)
                writer->EmitTo(function, opcode, operands[0], operands[1] >> 16, operands[1] & 0xFFFFu);
            else if (ok)
                ok = operands[0] <= 0xFFFF && operands[1] <= 0xFFFF && operands[2] <= 0xFFFF,
                writer->EmitTo(function, opcode, operands[0], operands[1], operands[2]);
        }
        if (!ok)
        {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}
