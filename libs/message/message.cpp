// Message system: the process-wide port table under one spin lock, sending into the fixed allocator,
// polling in sending order, and statistics.
#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"
#include "libs/message/message.h"
#include "libs/message/message_local.h"

namespace
{
SMessageSystem* s_MessageSystem = nullptr;

// Gives every message of a detached list back to the fixed allocator.
void FreeList(SFixedMemoryAllocator* allocator, SMessage* message)
{
    while (message)
    {
        SMessage* next = message->m_Next;
        FixedMemoryAllocatorFree(allocator, message);
        message = next;
    }
}

u32 HashName(const char* name)
{
    u32 hash = HashString(name);
    HashStringRegister(hash, name);
    return hash;
}
} // namespace

const char* MessageGetResultName(i32 result)
{
    switch (result)
    {
#define VD_MESSAGE_RESULT_NAME(name, value, text)                                                            \
    case value:                                                                                              \
        return text ? text : "Unknown error";
        MESSAGE_RESULT_LIST(VD_MESSAGE_RESULT_NAME)
#undef VD_MESSAGE_RESULT_NAME
    default:
        return "Unknown error";
    }
}

EMessageResult MessageCreateSystem(const SMessageCreateParams& params)
{
    if (!params.m_Allocator || params.m_MaxNumPorts == 0)
        return E_MESSAGE_RESULT_INVALID_PARAMETERS;
    VD_ASSERT(!s_MessageSystem);
    if (s_MessageSystem)
        return E_MESSAGE_RESULT_INVALID_PARAMETERS;
    SAllocator* allocator = params.m_Allocator;
    const u64 buckets = u64(params.m_MaxNumPorts) * 5;
    const u64 table_bytes = THashTable<u32, SMessagePort*, u32>::GetUserAllocatedSizeRequired(buckets, params.m_MaxNumPorts);
    void* system_memory = AllocatorAlloc(allocator, sizeof(SMessageSystem), alignof(SMessageSystem));
    void* table_memory = AllocatorAlloc(allocator, table_bytes, 16);
    SFixedMemoryAllocator* fixed = FixedMemoryAllocatorCreate(allocator);
    if (!system_memory || !table_memory || !fixed)
    {
        AllocatorFree(allocator, system_memory);
        AllocatorFree(allocator, table_memory);
        if (fixed)
            FixedMemoryAllocatorDestroy(fixed);
        return E_MESSAGE_RESULT_OUT_OF_MEMORY;
    }
    SMessageSystem* system = new (system_memory) SMessageSystem();
    ThreadSpinlockInit(&system->m_Lock);
    system->m_FixedAllocator = fixed;
    system->m_Ports.SetUserAllocatedMemory(buckets, params.m_MaxNumPorts, table_memory, table_bytes);
    system->m_PortTableMemory = table_memory;
    system->m_MaxNumPorts = params.m_MaxNumPorts;
    system->m_Allocator = allocator;
    s_MessageSystem = system;
    return E_MESSAGE_RESULT_OK;
}

void MessageDestroySystem()
{
    SMessageSystem* system = s_MessageSystem;
    if (!system)
        return;
    for (u64 it = system->m_Ports.GetFirst(); system->m_Ports.IsValid(it); it = system->m_Ports.GetNext(it))
        AllocatorFree(system->m_Allocator, *system->m_Ports.GetValue(it));
    FixedMemoryAllocatorDestroy(system->m_FixedAllocator);
    SAllocator* allocator = system->m_Allocator;
    void* table_memory = system->m_PortTableMemory;
    ThreadSpinlockDestroy(&system->m_Lock);
    system->~SMessageSystem();
    AllocatorFree(allocator, table_memory);
    AllocatorFree(allocator, system);
    s_MessageSystem = nullptr;
}

void MessageAddMemory(u32 bin, u64 size)
{
    VD_ASSERT(s_MessageSystem);
    if (s_MessageSystem)
        FixedMemoryAllocatorAddBlock(s_MessageSystem->m_FixedAllocator, bin, size);
}

EMessageResult MessageNewPortByHash(const u32* hash, SMessagePort** out_port)
{
    SMessageSystem* system = s_MessageSystem;
    VD_ASSERT(system);
    if (!system || !hash || !out_port)
        return E_MESSAGE_RESULT_INVALID_PARAMETERS;
    ThreadSpinlockLock(&system->m_Lock);
    EMessageResult result = E_MESSAGE_RESULT_OK;
    if (system->m_Ports.m_Count >= system->m_MaxNumPorts)
        result = E_MESSAGE_RESULT_OUT_OF_PORTS;
    else if (system->m_Ports.Find(*hash))
        result = E_MESSAGE_RESULT_PORT_ALREADY_REGISTERED;
    else
    {
        SMessagePort* port =
            static_cast<SMessagePort*>(AllocatorAlloc(system->m_Allocator, sizeof(SMessagePort), 16));
        if (!port)
            result = E_MESSAGE_RESULT_OUT_OF_MEMORY;
        else
        {
            *port = SMessagePort{system, *hash, nullptr, nullptr};
            system->m_Ports.Insert(*hash, port);
            *out_port = port;
        }
    }
    ThreadSpinlockUnlock(&system->m_Lock);
    return result;
}

EMessageResult MessageNewPort(const char* name, SMessagePort** out_port)
{
    if (!name)
        return E_MESSAGE_RESULT_INVALID_PARAMETERS;
    u32 hash = HashName(name);
    return MessageNewPortByHash(&hash, out_port);
}

EMessageResult MessageFindPortByHash(const u32* hash, SMessagePort** out_port)
{
    SMessageSystem* system = s_MessageSystem;
    VD_ASSERT(system);
    if (!system || !hash || !out_port)
        return E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
    ThreadSpinlockLock(&system->m_Lock);
    SMessagePort** found = system->m_Ports.Find(*hash);
    if (found)
        *out_port = *found;
    ThreadSpinlockUnlock(&system->m_Lock);
    return found ? E_MESSAGE_RESULT_OK : E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
}

EMessageResult MessageFindPort(const char* name, SMessagePort** out_port)
{
    if (!name)
        return E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
    u32 hash = HashName(name);
    return MessageFindPortByHash(&hash, out_port);
}

EMessageResult MessageDeletePortByHash(const u32* hash)
{
    SMessageSystem* system = s_MessageSystem;
    VD_ASSERT(system);
    if (!system || !hash)
        return E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
    ThreadSpinlockLock(&system->m_Lock);
    SMessagePort** found = system->m_Ports.Find(*hash);
    if (!found)
    {
        ThreadSpinlockUnlock(&system->m_Lock);
        return E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
    }
    SMessagePort* port = *found;
    system->m_Ports.Remove(*hash);
    FreeList(system->m_FixedAllocator, port->m_First);
    AllocatorFree(system->m_Allocator, port);
    ThreadSpinlockUnlock(&system->m_Lock);
    return E_MESSAGE_RESULT_OK;
}

EMessageResult MessageDeletePort(SMessagePort* port)
{
    if (!port)
        return E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
    u32 hash = port->m_Hash;
    return MessageDeletePortByHash(&hash);
}

EMessageResult MessageDeletePortByName(const char* name)
{
    if (!name)
        return E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST;
    u32 hash = HashName(name);
    return MessageDeletePortByHash(&hash);
}

EMessageResult MessageSend(SMessagePort* port, u64 user_value1, u64 user_value2, const void* data,
                           u32 message_size, u32 message_type)
{
    VD_ASSERT(port);
    VD_ASSERT(message_size < MESSAGE_MAX_MESSAGESIZE);
    const u32 size = message_size;
    if (!port || size >= MESSAGE_MAX_MESSAGESIZE || (size && !data))
        return E_MESSAGE_RESULT_INVALID_PARAMETERS;
    SMessageSystem* system = port->m_System;
    SMessage* message =
        static_cast<SMessage*>(FixedMemoryAllocatorAlloc(system->m_FixedAllocator, u64(size) + sizeof(SMessage)));
    if (!message)
        return E_MESSAGE_RESULT_OUT_OF_MEMORY;
    message->m_Size = size;
    message->m_MessageType = message_type;
    message->m_UserValue2 = user_value2;
    message->m_Next = nullptr;
    message->m_UserValue1 = user_value1;
    if (size)
        memcpy(message->GetData(), data, size);
    ThreadSpinlockLock(&system->m_Lock);
    if (port->m_Last)
        port->m_Last->m_Next = message;
    else
        port->m_First = message;
    port->m_Last = message;
    ThreadSpinlockUnlock(&system->m_Lock);
    return E_MESSAGE_RESULT_OK;
}

void MessagePoll(SMessagePort* port, MessagePollFunction poll_function, void* user_data)
{
    VD_ASSERT(port);
    VD_ASSERT(poll_function);
    if (!port || !poll_function)
        return;
    SMessageSystem* system = port->m_System;
    ThreadSpinlockLock(&system->m_Lock);
    SMessage* message = port->m_First;
    port->m_First = nullptr;
    port->m_Last = nullptr;
    ThreadSpinlockUnlock(&system->m_Lock);
    while (message)
    {
        SMessage* next = message->m_Next;
        message->m_Next = nullptr;
        poll_function(message, user_data);
        FixedMemoryAllocatorFree(system->m_FixedAllocator, message);
        message = next;
    }
}

SMessageSystemStats* MessageGetStats(SAllocator* allocator)
{
    SMessageSystem* system = s_MessageSystem;
    if (!system || !allocator)
        return nullptr;
    ThreadSpinlockLock(&system->m_Lock);
    const u32 num_ports = system->m_Ports.m_Count;
    const u64 bytes = sizeof(SMessageSystemStats) + u64(num_ports) * sizeof(SMessagePortStats);
    SMessageSystemStats* stats = static_cast<SMessageSystemStats*>(AllocatorAlloc(allocator, bytes, 8));
    if (stats)
    {
        memset(static_cast<void*>(stats), 0, bytes);
        for (u32 bin = 0; bin < FIXEDMEMORYALLOCATOR_MAX_BINS; ++bin)
            stats->m_BinMemory[bin] = FixedMemoryAllocatorGetBinSize(system->m_FixedAllocator, bin);
        stats->m_PortCapacity = u16(system->m_MaxNumPorts > 0xFFFF ? 0xFFFF : system->m_MaxNumPorts);
        stats->m_NumPorts = u16(num_ports > 0xFFFF ? 0xFFFF : num_ports);
        stats->m_Ports = reinterpret_cast<SMessagePortStats*>(stats + 1);
        u32 index = 0;
        for (u64 it = system->m_Ports.GetFirst(); system->m_Ports.IsValid(it) && index < num_ports;
             it = system->m_Ports.GetNext(it), ++index)
        {
            const SMessagePort* port = *system->m_Ports.GetValue(it);
            SMessagePortStats& entry = stats->m_Ports[index];
            entry.m_PortHash = port->m_Hash;
            for (const SMessage* message = port->m_First; message; message = message->m_Next)
            {
                ++entry.m_NumMessages;
                entry.m_NumBytes += message->m_Size;
            }
            stats->m_NumMessages += entry.m_NumMessages;
            stats->m_NumBytes += entry.m_NumBytes;
        }
    }
    ThreadSpinlockUnlock(&system->m_Lock);
    return stats;
}

void MessagePortGetLockAndAllocator(SMessagePort* in_port, SThreadSpinlock** out_lock,
                                    SFixedMemoryAllocator** out_allocator)
{
    VD_ASSERT(in_port);
    VD_ASSERT(out_lock);
    VD_ASSERT(out_allocator);
    if (!in_port || !out_lock || !out_allocator)
        return;
    *out_lock = &in_port->m_System->m_Lock;
    *out_allocator = in_port->m_System->m_FixedAllocator;
}
