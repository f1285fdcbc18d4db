// The behaviour-tree register machine: compiled-tree file and program-image records, relocation,
// main-argument binding and the interpreter loop that runs a program against an action callback.
#pragma once

#include "libs/corelibs/base/types.h"

/// Compiled-tree file header (".btc", little-endian, all words unsigned 32-bit).
struct SBtFileHeader
{
    u32 m_Version;
    u32 m_ImageOffset;
    u32 m_Reserved8;
    u32 m_MainArgsOffset;
    u32 m_MainArgsSize;
    u32 m_TypeTableOffset;
    u32 m_TypeTableLength;
    u32 m_NameOffset; ///< 0xFFFFFFFF when the tree has no name
    u32 m_Word32;
    u32 m_TreeId;
};
static_assert(sizeof(SBtFileHeader) == 40, "file header is 40 bytes");

/// One main argument of a tree (20 bytes).
struct SBtMainArgument
{
    u32 m_NameHash;
    u16 m_TypeIndex;
    u16 m_TypeCount;
    u32 m_PointerOffset;
    u32 m_SlotOffset;
    u32 m_Reserved;
};
static_assert(sizeof(SBtMainArgument) == 20, "main argument is 20 bytes");

/// Program-image header; the data area starts right after it at image offset 36.
struct SBtProgramHeader
{
    u32 m_DataSize;
    u32 m_CodeOffset;
    u32 m_Reserved8;
    u32 m_FixupOffset; ///< counted from the end of the data area
    u32 m_FixupCount;
    u32 m_MemorySize;
    u32 m_Reserved24;
    u32 m_FunctionTableOffset;
    u32 m_Word32;
};
static_assert(sizeof(SBtProgramHeader) == 36, "program header is 36 bytes");

struct SBtFixup
{
    i32 m_Target;
    i32 m_Value;
};

struct SBtFunctionEntry
{
    u32 m_CodeOffset; ///< from the header's code offset
    u32 m_CodeLength; ///< bytes
};

/// Call frame pushed below the stack pointer (28 bytes, packed).
struct __attribute__((packed)) SBtCallFrame
{
    u64 m_FrameBase;
    u64 m_ProgramCounter;
    u64 m_CodeAddress;
    u32 m_FunctionIndex;
};
static_assert(sizeof(SBtCallFrame) == 28, "call frame is 28 bytes");

enum : u32
{
    BT_VM_VERSION = 14,
    BT_VM_DATA_START = 36,
    BT_VM_TERMINATE_WORD = 40, ///< image offset of the terminate-word offset
    BT_VM_INSTANCE_MEMORY = 25600,
    BT_VM_MAIN_FUNCTION = 0xFFFFFFFFu,
    BT_VM_DEFAULT_BUDGET = 1u << 20,
    BT_VM_MAX_CALL_DEPTH = 256,
};

/// Opcodes (bits 0..15 of an instruction).
#define BT_OPCODE_LIST(X)                                                                                    \
    X(BTOP_TRACE)                                                                                            \
    X(BTOP_DUMP)                                                                                             \
    X(BTOP_ACTION_ENTER)                                                                                     \
    X(BTOP_ACTION_UPDATE)                                                                                    \
    X(BTOP_ACTION_EXIT)                                                                                      \
    X(BTOP_ACTION_CONDITION)                                                                                 \
    X(BTOP_ACTION_FILTER)                                                                                    \
    X(BTOP_JUMP_IF_RESULT_EQ)                                                                                \
    X(BTOP_JUMP_IF_RESULT_NE)                                                                                \
    X(BTOP_JUMP_IF_WORD_EQ)                                                                                  \
    X(BTOP_JUMP_IF_WORD_NE)                                                                                  \
    X(BTOP_JUMP_TO_WORD_IF_WORD_EQ)                                                                          \
    X(BTOP_JUMP_TO_WORD_IF_WORD_NE)                                                                          \
    X(BTOP_JUMP_TO_WORD_IF_WORDS_EQ)                                                                         \
    X(BTOP_JUMP_TO_WORD_IF_WORDS_NE)                                                                         \
    X(BTOP_JUMP)                                                                                             \
    X(BTOP_JUMP_REL)                                                                                         \
    X(BTOP_JUMP_TO_WORD)                                                                                     \
    X(BTOP_JUMP_REL_WORD)                                                                                    \
    X(BTOP_JUMP_SET)                                                                                         \
    X(BTOP_JUMP_REL_SET)                                                                                     \
    X(BTOP_JUMP_TO_WORD_SET)                                                                                 \
    X(BTOP_JUMP_REL_WORD_SET)                                                                                \
    X(BTOP_ADD_IMM32)                                                                                        \
    X(BTOP_SUB_IMM32)                                                                                        \
    X(BTOP_ADD)                                                                                              \
    X(BTOP_SUB)                                                                                              \
    X(BTOP_ADD_IMM16)                                                                                        \
    X(BTOP_SUB_IMM16)                                                                                        \
    X(BTOP_MOV)                                                                                              \
    X(BTOP_LOAD_IMM32)                                                                                       \
    X(BTOP_LOAD64)                                                                                           \
    X(BTOP_STORE64)                                                                                          \
    X(BTOP_LOAD32)                                                                                           \
    X(BTOP_STORE32)                                                                                          \
    X(BTOP_LOAD32_RO)                                                                                        \
    X(BTOP_COPY32_RO)                                                                                        \
    X(BTOP_COPY64_RO)                                                                                        \
    X(BTOP_STORE32_RO)                                                                                       \
    X(BTOP_STORE_IMM32_RO)                                                                                   \
    X(BTOP_ADD_IMM32_RO)                                                                                     \
    X(BTOP_SUB_IMM32_RO)                                                                                     \
    X(BTOP_COPY_WORDS)                                                                                       \
    X(BTOP_CALL)                                                                                             \
    X(BTOP_RETURN)                                                                                           \
    X(BTOP_END)

enum EBtOpcode : u16
{
#define BT_OPCODE_ENUM(name) name,
    BT_OPCODE_LIST(BT_OPCODE_ENUM)
#undef BT_OPCODE_ENUM
        BTOP_COUNT
};

/// Name of an opcode ("BTOP_END"), or null for 46 and above.
const char* BtVmOpcodeName(u32 opcode);

/// How a run ended.
#define BT_VM_RUN_RESULT_LIST(X)                                                                             \
    X(E_BTVM_RUN_OK)                                                                                         \
    X(E_BTVM_RUN_BUDGET)                                                                                     \
    X(E_BTVM_RUN_CODE_RANGE)                                                                                 \
    X(E_BTVM_RUN_MEMORY_RANGE)                                                                               \
    X(E_BTVM_RUN_BAD_FUNCTION)                                                                               \
    X(E_BTVM_RUN_CALL_DEPTH)                                                                                 \
    X(E_BTVM_RUN_BAD_RETURN)

enum EBtVmRunResult : u32
{
#define BT_VM_RUN_ENUM(name) name,
    BT_VM_RUN_RESULT_LIST(BT_VM_RUN_ENUM)
#undef BT_VM_RUN_ENUM
};
const char* BtVmRunResultName(u32 result);

struct SBtVmContext;
typedef u32 (*BtVmActionCallback)(u32 action_id, u32 mode, void* state_block, void* argument_list,
                                  void* callback_data);
typedef void (*BtVmTraceHook)(SBtVmContext* context, const u64* trace_record, const u64* registers,
                              void* callback_data);
typedef void (*BtVmDumpHook)(SBtVmContext* context, u32 id, u32 length, u64 address);
typedef const void* (*BtVmEnterHook)(SBtVmContext* context, u32 function_index, u32 code_offset, u32 code_length);
typedef void (*BtVmLeaveHook)(SBtVmContext* context, u32 function_index, u32 code_offset, u32 code_length);
/// Told once when a run stops on broken code (budget spent, a jump out of its code, an access outside
/// instance memory or the image, a bad call or return); the run then returns 0xFFFFFFFF.
typedef void (*BtVmInvalidCodeHook)(SBtVmContext* context, u32 run_result);

/// Limits of one verified image, found by BtVmVerifyImage; the run holds the program to them.
struct SBtVmLimits
{
    u32 m_ImageSize = 0;      ///< bytes the image may be read at
    u32 m_MainCodeLength = 0; ///< bytes of the main program's code
    u32 m_FunctionCount = 0;
};

/// Everything one run needs; read once when the run starts.
struct SBtVmContext
{
    const u8* m_Image = nullptr;
    u8* m_Memory = nullptr;
    void* m_CallbackData = nullptr;
    BtVmActionCallback m_ActionCallback = nullptr; ///< required
    BtVmTraceHook m_TraceHook = nullptr;
    BtVmDumpHook m_DumpHook = nullptr;
    BtVmEnterHook m_EnterHook = nullptr;
    BtVmLeaveHook m_LeaveHook = nullptr;
    BtVmInvalidCodeHook m_InvalidCodeHook = nullptr;
    SBtVmLimits m_Limits;
    u32 m_MemorySize = BT_VM_INSTANCE_MEMORY;       ///< bytes of instance memory at m_Memory
    u32 m_InstructionBudget = BT_VM_DEFAULT_BUDGET; ///< instructions one run may execute
    u32 m_LastRunResult = E_BTVM_RUN_OK;            ///< written by BtVmRun
};

/// 14, the image format this library runs.
u32 BtVmGetVersion();
/// Applies the fix-up table (idempotent: it writes only addresses computed from the image's position).
/// The image must have passed BtVmVerifyImage.
void BtVmRelocate(u8* image);
/// Writes 1 (or 0) to the terminate word of instance memory.
void BtVmSetTerminate(const u8* image, u8* memory);
void BtVmClearTerminate(const u8* image, u8* memory);
/// Binds main-argument values: value address = value_data + value_offsets[i]; see the file format.
void BtVmBindMainArguments(SBtVmContext* context, const SBtMainArgument* arguments, u32 count,
                           const u32* value_offsets, u8* value_data);
/// For each argument: memory + slot offset, or memory + pointer offset when the slot offset is 0.
void BtVmGetMainArgumentAddresses(SBtVmContext* context, const SBtMainArgument* arguments, u32 count, u8** out);
/// Address of an argument's type entry inside the file.
const u32* BtVmGetArgumentType(const u8* file, const SBtMainArgument* argument);
/// Code offset + code offset of function 0.
u32 BtVmGetEntryOffset(const u8* image);
u32 BtVmGetHeaderWord32(const void* header);
/// Runs the program from instruction 0 of the main code; returns the low 32 bits of register 13, or
/// 0xFFFFFFFF when the run stopped on broken code (m_LastRunResult tells why).
u32 BtVmRun(SBtVmContext* context);
void BtVmSetProgramCounter(void* ignored, u64* registers, void* ignored2, u64 value);

/// Builds a register-offset operand; false (operand untouched) unless reg < 16 and byte_offset is a
/// multiple of 4 below 16384.
bool BtVmEncodeRegOffset(u32 reg, u32 byte_offset, u16* operand);
void BtVmDecodeRegOffset(u16 operand, u32* reg, u32* byte_offset);

/// Event-word helpers of the trace opcode's operand A.
inline bool BtVmEventKindIs(u32 event_word, u32 kind) { return (event_word & 0xFu) == kind; }
inline bool BtVmEventFlag4(u32 event_word) { return (event_word >> 4) & 1u; }
inline bool BtVmEventFlag5(u32 event_word) { return (event_word >> 5) & 1u; }
inline bool BtVmEventFlag6(u32 event_word) { return (event_word >> 6) & 1u; }
inline bool BtVmEventFlag7(u32 event_word) { return (event_word >> 7) & 1u; }

/// One instruction word from its fields.
inline u64 BtVmEncode(u32 opcode, u32 a, u32 b, u32 c)
{
    return u64(opcode & 0xFFFFu) | (u64(a & 0xFFFFu) << 16) | (u64(b & 0xFFFFu) << 32) | (u64(c & 0xFFFFu) << 48);
}
