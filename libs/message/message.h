// Message ports: any thread posts small typed messages to a named port; the port's owner collects
// them all at once with a poll. Message memory comes from a fixed allocator of power-of-two bins.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

/// Data of one message is below this many bytes.
constexpr u32 MESSAGE_MAX_MESSAGESIZE = 512;
constexpr u32 FIXEDMEMORYALLOCATOR_MIN_BIN = 5;
constexpr u32 FIXEDMEMORYALLOCATOR_MAX_BINS = 9;

#define MESSAGE_RESULT_LIST(X)                                                                               \
    X(E_MESSAGE_RESULT_OK, 0, "No errors occurred")                                                          \
    X(E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST, 1, "The port does not exist")                                    \
    X(E_MESSAGE_RESULT_PORT_ALREADY_REGISTERED, 2, "The port is already registered")                         \
    X(E_MESSAGE_RESULT_OUT_OF_MEMORY, 3, "Out of memory")                                                    \
    X(E_MESSAGE_RESULT_OUT_OF_PORTS, 4, "No ports are available")                                            \
    X(E_MESSAGE_RESULT_INVALID_PARAMETERS, 5, nullptr)

enum EMessageResult : i32
{
#define VD_MESSAGE_RESULT_ENUM(name, value, text) name = value,
    MESSAGE_RESULT_LIST(VD_MESSAGE_RESULT_ENUM)
#undef VD_MESSAGE_RESULT_ENUM
};

struct SMessageCreateParams
{
    SAllocator* m_Allocator = nullptr;
    u32 m_MaxNumPorts = 0;
};

struct SMessagePort;
struct SMessageSystem;
struct SFixedMemoryAllocator;
struct SThreadSpinlock;

/// One message as a poll function sees it: the 48-byte header, then the data (16-byte aligned).
struct alignas(16) SMessage
{
    u32 m_Size;
    u32 m_MessageType;
    u64 m_UserValue2;
    SMessage* m_Next;
    u64 m_UserValue1;
    u8 m_Reserved[16];

    void* GetData() { return this + 1; }
    const void* GetData() const { return this + 1; }
};
static_assert(sizeof(SMessage) == 48, "message header is 48 bytes");

typedef void (*MessagePollFunction)(SMessage* message, void* user_data);

struct SMessagePortStats
{
    u32 m_PortHash;
    u32 m_NumMessages;
    u32 m_NumBytes;
};

struct SMessageSystemStats
{
    u64 m_BinMemory[FIXEDMEMORYALLOCATOR_MAX_BINS];
    u16 m_PortCapacity;
    u16 m_NumPorts;
    u32 m_NumMessages;
    u32 m_NumBytes;
    SMessagePortStats* m_Ports; ///< one per port, in the same allocation right after the record
};

/// 5 when the allocator or the port count is zero; reports a second system.
EMessageResult MessageCreateSystem(const SMessageCreateParams& params);
/// Frees every port and all message memory. No other thread may use the library any longer.
void MessageDestroySystem();
/// Gives a bin (5 to 8) its memory, a multiple of its block size.
void MessageAddMemory(u32 bin, u64 size);
/// Creates a port for the name's hash (the name is recorded in the hash-name registry): 0, 2 when the
/// hash is taken (also by another name), 4 when the table is full.
EMessageResult MessageNewPort(const char* name, SMessagePort** out_port);
EMessageResult MessageNewPortByHash(const u32* hash, SMessagePort** out_port);
/// 0 with the port, or 1.
EMessageResult MessageFindPort(const char* name, SMessagePort** out_port);
EMessageResult MessageFindPortByHash(const u32* hash, SMessagePort** out_port);
/// Drops the port's pending messages without calling anything and frees it: 0, or 1 when missing.
EMessageResult MessageDeletePort(SMessagePort* port);
EMessageResult MessageDeletePortByName(const char* name);
EMessageResult MessageDeletePortByHash(const u32* hash);
/// Appends a copy of `size` (below 512) data bytes: 0, or 3 when no free block is large enough.
EMessageResult MessageSend(SMessagePort* port, u64 user_value1, u64 user_value2, const void* data, u32 size,
                           u32 message_type);
/// Takes every pending message and calls the function for each in sending order; messages sent while
/// it runs wait for the next poll.
void MessagePoll(SMessagePort* port, MessagePollFunction poll_function, void* user_data);
/// Statistics in one allocation from `allocator`, freed by the caller; null without a system.
SMessageSystemStats* MessageGetStats(SAllocator* allocator);
/// The result's text; "Unknown error" for 5 and any value without one.
const char* MessageGetResultName(i32 result);
/// The system lock and fixed allocator behind a port.
void MessagePortGetLockAndAllocator(SMessagePort* port, SThreadSpinlock** out_lock,
                                    SFixedMemoryAllocator** out_allocator);

SFixedMemoryAllocator* FixedMemoryAllocatorCreate(SAllocator* allocator);
void FixedMemoryAllocatorDestroy(SFixedMemoryAllocator* allocator);
/// Gives bin `bin` (5 to 8, once) `size` bytes, a multiple of 2^bin.
void FixedMemoryAllocatorAddBlock(SFixedMemoryAllocator* allocator, u32 bin, u64 size);
/// A block from the smallest bin whose blocks hold `size` bytes and that has one free; else null.
void* FixedMemoryAllocatorAlloc(SFixedMemoryAllocator* allocator, u64 size);
/// Returns a block; a pointer that no bin holds is ignored.
void FixedMemoryAllocatorFree(SFixedMemoryAllocator* allocator, void* block);
u64 FixedMemoryAllocatorGetBinSize(SFixedMemoryAllocator* allocator, u32 bin);
