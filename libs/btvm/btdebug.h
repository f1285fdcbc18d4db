// Behaviour-tree debugger records: the big-endian stream a running game sends to the debugger client
// (run records with their trace entries, end-of-frame records) and the frame allowances it reads back.
// Writers never write past the space given (-1 instead); parsers never read past the data given.
#pragma once

#include "libs/corelibs/base/types.h"

enum EBtDbgRecordType : u8
{
    E_BTDBG_RECORD_RUN = 0,
    E_BTDBG_RECORD_END_OF_FRAME = 1,
    E_BTDBG_RECORD_FRAMES = 2,
};

enum EBtDbgEntryType : u8
{
    E_BTDBG_ENTRY_NODE = 0,
    E_BTDBG_ENTRY_TEXT = 1,
    E_BTDBG_ENTRY_DUMP = 2,
    E_BTDBG_ENTRY_TIMED_NODE = 3,
};

struct SBtDbgRecordCallbacks
{
    void (*m_Run)(u32 value0, u32 value1, u32 value2, const char* text2, u32 text2_length, const char* text1,
                  u32 text1_length, const u8* trace, u32 trace_length, void* user) = nullptr;
    void (*m_EndOfFrame)(void* user) = nullptr;
    void (*m_FrameAllowance)(u32 value, void* user) = nullptr;
};

struct SBtDbgTraceCallbacks
{
    /// time is -1 for an untimed event.
    void (*m_Node)(u16 node_id, u32 kind, u32 result, u32 flag, i64 time, void* user) = nullptr;
    void (*m_Text)(const char* text, u32 length, void* user) = nullptr;
    void (*m_Dump)(u32 id, u64 address, u32 length, const u8* data, void* user) = nullptr;
};

// Stream helpers (big-endian); each advances the cursor.
void BtDbgPutU8(u8** cursor, u8 value);
void BtDbgPutU16(u8** cursor, u16 value);
void BtDbgPutU32(u8** cursor, u32 value);
void BtDbgPutU64(u8** cursor, u64 value);
void BtDbgPutBytes(u8** cursor, const void* data, u32 size);
u8 BtDbgGetU8(const u8** cursor);
u16 BtDbgGetU16(const u8** cursor);
u32 BtDbgGetU32(const u8** cursor);
u64 BtDbgGetU64(const u8** cursor);
/// Advances by n and returns the old position.
const u8* BtDbgSkip(const u8** cursor, u32 n);
void BtDbgPutBits(u8* byte, u32 value, u32 bits, u32 shift);
u32 BtDbgGetBits(u8 byte, u32 bits, u32 shift);

// Writers: bytes written, or -1 (nothing written) when the space is too small or a limit is broken.
i32 BtDbgWriteRecordHeader(u8** cursor, u8 type, u32 length);
/// Header and run record body up to the pad bytes; the caller appends trace_size trace bytes.
i32 BtDbgWriteRunRecord(u32 value0, u32 value1, u32 value2, const char* text2, const char* text1, u32 trace_size,
                        u8* out, u32 space);
i32 BtDbgWriteEndOfFrame(u8* out, u32 space);
i32 BtDbgWriteFrameAllowance(u32 value, u8* out, u32 space);
/// A text entry; a null text is written with length 0; more than 255 bytes gives -1.
i32 BtDbgWriteText(const char* text, u8* out, u32 space);
/// A text entry of `length` bytes (not terminated).
i32 BtDbgWriteTextBytes(const char* text, u32 length, u8* out, u32 space);
/// A dump entry copying n bytes from address.
i32 BtDbgWriteDump(u32 id, u32 n, u64 address, u8* out, u32 space);
/// trace_record: {imm32, operand A} of the trace opcode; registers: the register file (13 is read).
i32 BtDbgWriteNodeHeader(u8 type, const u64* trace_record, const u64* registers, u8* out, u32 space);
i32 BtDbgWriteNodeEvent(const u64* trace_record, const u64* registers, u8* out, u32 space);
/// time in 100-nanosecond units since the start of the run's buffer (bit 31 dropped).
i32 BtDbgWriteTimedNodeEvent(const u64* trace_record, const u64* registers, u32 time, u8* out, u32 space);

// Parsers.
/// Reads the 4-byte header: returns the type, stores the 24-bit length.
u8 BtDbgReadRecordHeader(const u8** cursor, u32* length);
/// Whole records only; returns the bytes consumed.
u32 BtDbgParseRecords(const u8* data, u32 size, const SBtDbgRecordCallbacks* callbacks, void* user);
/// Trace entries up to the first incomplete or unknown one; returns the bytes consumed.
u32 BtDbgParseTrace(const u8* data, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user);
/// Splits a run body; false when the body is shorter than its own fields say.
bool BtDbgDispatchRun(u32 length, const u8* body, const SBtDbgRecordCallbacks* callbacks, void* user);
void BtDbgDispatchEndOfFrame(const u8* body, const SBtDbgRecordCallbacks* callbacks, void* user);
void BtDbgDispatchFrameAllowance(const u8* body, const SBtDbgRecordCallbacks* callbacks, void* user);
/// Entry bodies (after the type byte): size consumed, or -1 when incomplete.
i32 BtDbgParseTimedNode(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user);
i32 BtDbgParseNode(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user);
i32 BtDbgParseText(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user);
i32 BtDbgParseDump(const u8* body, u32 size, const SBtDbgTraceCallbacks* callbacks, void* user);
/// Kind, result, flag and node id of an untimed event: 3, or -1 with fewer than 3 bytes.
i32 BtDbgDecodeNode(const u8* body, u32 size, u32* kind, u32* result, u32* flag, u16* node_id);
