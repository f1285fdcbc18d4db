// Load-time checks of compiled-tree files and their program images, and the disassembler that walks
// the same structure: a file that passes may be relocated and run; its limits go into the run context.
#pragma once

#include "libs/btvm/btvm.h"

#define BT_VM_VERIFY_RESULT_LIST(X)                                                                          \
    X(E_BTVM_VERIFY_OK, "ok")                                                                                \
    X(E_BTVM_VERIFY_TOO_SMALL, "file smaller than its header")                                               \
    X(E_BTVM_VERIFY_VERSION, "file version does not match")                                                 \
    X(E_BTVM_VERIFY_IMAGE_OFFSET, "image offset outside the file")                                           \
    X(E_BTVM_VERIFY_MAIN_ARGUMENTS, "main-argument table outside the file or memory")                        \
    X(E_BTVM_VERIFY_NAME, "tree name outside the file or not terminated")                                    \
    X(E_BTVM_VERIFY_DATA_AREA, "data area outside the image")                                                \
    X(E_BTVM_VERIFY_MEMORY, "memory size or terminate word outside instance memory")                         \
    X(E_BTVM_VERIFY_FIXUP_TABLE, "fix-up table outside the image")                                           \
    X(E_BTVM_VERIFY_FIXUP_TARGET, "fix-up target outside the data area")                                     \
    X(E_BTVM_VERIFY_FIXUP_VALUE, "fix-up value address outside the image")                                   \
    X(E_BTVM_VERIFY_CODE, "code area outside the image or empty")                                            \
    X(E_BTVM_VERIFY_FUNCTION_TABLE, "function table outside the image")                                      \
    X(E_BTVM_VERIFY_FUNCTION, "function code outside the code area")                                         \
    X(E_BTVM_VERIFY_REGISTER, "register field above 15")                                                     \
    X(E_BTVM_VERIFY_WORD_OFFSET, "memory offset outside instance memory")                                    \
    X(E_BTVM_VERIFY_COPY_COUNT, "word copy of 0 words")

enum EBtVmVerifyResult : u32
{
#define BT_VM_VERIFY_ENUM(name, text) name,
    BT_VM_VERIFY_RESULT_LIST(BT_VM_VERIFY_ENUM)
#undef BT_VM_VERIFY_ENUM
};
/// Enumerator name ("E_BTVM_VERIFY_OK").
const char* BtVmVerifyResultName(u32 result);
/// What the result means, for error lines ("fix-up target outside the data area").
const char* BtVmVerifyResultText(u32 result);

/// What a verification found: the result, the byte offset in the file where it failed, and the limits
/// of a good image.
struct SBtVmVerifyReport
{
    u32 m_Result = E_BTVM_VERIFY_OK;
    u32 m_FileOffset = 0;
    SBtVmLimits m_Limits;
};

/// Checks a whole ".btc" file of `size` bytes (not relocated yet) against instance memory of
/// `memory_size` bytes. The version is checked first (E_BTVM_VERIFY_VERSION). Reads nothing outside
/// [data, data + size).
u32 BtVmVerifyFile(const u8* data, u32 size, u32 memory_size, SBtVmVerifyReport* report);
/// Checks one program image of `size` bytes.
u32 BtVmVerifyImage(const u8* image, u32 size, u32 memory_size, SBtVmVerifyReport* report);

/// One instruction as text ("BTOP_JUMP a=3 b=0 c=0"); returns the length written (cut to `space`).
u32 BtVmFormatInstruction(u64 word, char* out, u32 space);
typedef void (*BtVmLineCallback)(const char* line, void* user);
/// Lists a verified image: the header, the fix-ups, the functions and every instruction of the code
/// area, one line per call.
void BtVmDisassemble(const u8* image, const SBtVmLimits& limits, BtVmLineCallback callback, void* user);
