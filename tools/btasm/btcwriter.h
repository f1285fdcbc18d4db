// Writer and small text assembler of compiled behaviour trees (".btc", version 14): builds the file
// header, main arguments, the program image with its data area, constants, fix-ups, functions and code.
// Used by the tests, the fuzz seeds, the benchmarks and the btasm tool.
#pragma once

#include <string>
#include <vector>

#include "libs/btvm/btvm.h"

class CBtcWriter
{
public:
    CBtcWriter();

    void SetVersion(u32 version) { m_Version = version; }
    void SetMemorySize(u32 size) { m_MemorySize = size; }
    /// Byte offset in instance memory of the terminate word.
    void SetTerminateOffset(u32 offset);
    void SetName(const char* name) { m_HasName = name != nullptr; m_Name = name ? name : ""; }
    void SetTreeId(u32 id) { m_TreeId = id; }

    /// Appends a 32-bit word to the data area; returns its offset from the data area start.
    u32 AddDataWord(u32 value);
    /// Appends a constant after the data area and a 64-bit data slot pointing at it (relocated at
    /// load); returns the slot's offset from the data area start.
    u32 AddConstant(const void* bytes, u32 size);
    /// A raw fix-up entry (target and value offsets as stored).
    void AddFixup(i32 target, i32 value) { m_Fixups.push_back({target, value}); }

    /// Main-argument entry and its type codes.
    void AddMainArgument(u32 name_hash, const std::vector<u32>& type_codes, u32 pointer_offset, u32 slot_offset);

    /// Appends an instruction to the main program (function index 0xFFFFFFFF) or to a function.
    void Emit(u32 opcode, u32 a = 0, u32 b = 0, u32 c = 0) { EmitTo(BT_VM_MAIN_FUNCTION, opcode, a, b, c); }
    void EmitTo(u32 function, u32 opcode, u32 a = 0, u32 b = 0, u32 c = 0);
    /// Loads a 32-bit value into a register (opcode 30).
    void LoadImm32(u32 reg, u32 value, u32 function = BT_VM_MAIN_FUNCTION);
    /// A new empty function; returns its index.
    u32 AddFunction();
    /// Number of instructions of the main program or a function so far.
    u32 CodeSize(u32 function = BT_VM_MAIN_FUNCTION) const;

    /// The whole file.
    std::vector<u8> Build() const;
    /// Byte offset of the image in files that Build makes.
    static u32 ImageOffset(const std::vector<u8>& file);

private:
    std::vector<u64>& Code(u32 function);

    u32 m_Version = BT_VM_VERSION;
    u32 m_MemorySize = 4096;
    u32 m_TreeId = 0;
    bool m_HasName = false;
    std::string m_Name;
    std::vector<u32> m_Data;
    std::vector<u8> m_Constants;
    std::vector<SBtFixup> m_Fixups;
    std::vector<SBtMainArgument> m_Arguments;
    std::vector<u32> m_TypeCodes;
    std::vector<u64> m_Main;
    std::vector<std::vector<u64>> m_Functions;
};

/// Assembles the text form: one statement per line, '#' starts a comment.
///   .memory N | .terminate N | .name TEXT | .treeid N | .function (later code goes to a new function)
///   .main (later code goes to the main program) | .text TEXT (a constant; its slot offset is printed
///   nowhere: use the order of declaration)
///   OPCODE a b c   with OPCODE a name like BTOP_JUMP or JUMP, or a number; operands are numbers,
///   rN for register N, or @Name for the lookup3 hash of Name (its low and high halves split over b, c
///   by LOAD_IMM32 / ADD_IMM32 / SUB_IMM32 / STORE_IMM32_RO / ADD_IMM32_RO / SUB_IMM32_RO).
/// Returns false with a message naming the line when a statement is not understood.
bool BtcAssemble(const std::string& text, CBtcWriter* writer, std::string* error);
