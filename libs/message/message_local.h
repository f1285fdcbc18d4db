// Message library internals: the fixed allocator record and the port and system records.
#pragma once

#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/thread.h"
#include "libs/message/message.h"

struct SFixedMemoryBlock
{
    u8* m_Memory = nullptr;
    u64 m_Size = 0;
};

struct SFixedMemoryAllocator
{
    SThreadSpinlock m_Lock;
    u32 m_TotalSize = 0;
    void* m_FreeLists[FIXEDMEMORYALLOCATOR_MAX_BINS] = {};
    SFixedMemoryBlock m_MemoryBlocks[FIXEDMEMORYALLOCATOR_MAX_BINS];
    SAllocator* m_Allocator = nullptr;
};

struct SMessagePort
{
    SMessageSystem* m_System;
    u32 m_Hash;
    SMessage* m_First;
    SMessage* m_Last;
};

struct SMessageSystem
{
    SThreadSpinlock m_Lock;
    SFixedMemoryAllocator* m_FixedAllocator;
    THashTable<u32, SMessagePort*, u32> m_Ports;
    void* m_PortTableMemory;
    u32 m_MaxNumPorts;
    SAllocator* m_Allocator;
};
