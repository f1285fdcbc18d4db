// Fixed memory allocator: bins of 32 to 256-byte blocks, each carved from one memory block, with
// intrusive free lists under one spin lock.
#include <cstdint>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/thread.h"
#include "libs/message/message.h"
#include "libs/message/message_local.h"

SFixedMemoryAllocator* FixedMemoryAllocatorCreate(SAllocator* allocator)
{
    SFixedMemoryAllocator* handle =
        static_cast<SFixedMemoryAllocator*>(AllocatorAlloc(allocator, sizeof(SFixedMemoryAllocator), 16));
    VD_ASSERT(handle != 0x0);
    if (!handle)
        return nullptr;
    *handle = SFixedMemoryAllocator{};
    ThreadSpinlockInit(&handle->m_Lock);
    handle->m_Allocator = allocator;
    return handle;
}

void FixedMemoryAllocatorDestroy(SFixedMemoryAllocator* allocator)
{
    VD_ASSERT(allocator);
    if (!allocator)
        return;
    for (u32 bin = 0; bin < FIXEDMEMORYALLOCATOR_MAX_BINS; ++bin)
        if (allocator->m_MemoryBlocks[bin].m_Memory)
            AllocatorFree(allocator->m_Allocator, allocator->m_MemoryBlocks[bin].m_Memory);
    ThreadSpinlockDestroy(&allocator->m_Lock);
    AllocatorFree(allocator->m_Allocator, allocator);
}

void FixedMemoryAllocatorAddBlock(SFixedMemoryAllocator* allocator, u32 bin, u64 size)
{
    VD_ASSERT(bin < FIXEDMEMORYALLOCATOR_MAX_BINS);
    VD_ASSERT(bin >= FIXEDMEMORYALLOCATOR_MIN_BIN);
    VD_ASSERT(size <= 0xFFFFFFFF);
    if (bin >= FIXEDMEMORYALLOCATOR_MAX_BINS || bin < FIXEDMEMORYALLOCATOR_MIN_BIN || size > 0xFFFFFFFF)
        return;
    VD_ASSERT(allocator->m_MemoryBlocks[bin].m_Memory == 0);
    const u64 bin_size = u64(1) << bin;
    VD_ASSERT(size % bin_size == 0);
    if (size % bin_size != 0 || size == 0)
        return;
    ThreadSpinlockLock(&allocator->m_Lock);
    SFixedMemoryBlock* block = &allocator->m_MemoryBlocks[bin];
    VD_ASSERT(block->m_Memory == 0);
    if (block->m_Memory)
    {
        ThreadSpinlockUnlock(&allocator->m_Lock);
        return;
    }
    u8* memory = static_cast<u8*>(AllocatorAlloc(allocator->m_Allocator, size, 16));
    if (memory)
    {
        block->m_Memory = memory;
        block->m_Size = size;
        // Pushed from the lowest address up, so the highest block is handed out first.
        for (u64 offset = 0; offset < size; offset += bin_size)
        {
            void** free_block = reinterpret_cast<void**>(memory + offset);
            *free_block = allocator->m_FreeLists[bin];
            allocator->m_FreeLists[bin] = free_block;
        }
        allocator->m_TotalSize += u32(size);
    }
    ThreadSpinlockUnlock(&allocator->m_Lock);
}

void* FixedMemoryAllocatorAlloc(SFixedMemoryAllocator* allocator, u64 size)
{
    ThreadSpinlockLock(&allocator->m_Lock);
    void* result = nullptr;
    for (u32 bin = FIXEDMEMORYALLOCATOR_MIN_BIN; bin < FIXEDMEMORYALLOCATOR_MAX_BINS && !result; ++bin)
    {
        if ((u64(1) << bin) < size || !allocator->m_FreeLists[bin])
            continue;
        void** block = static_cast<void**>(allocator->m_FreeLists[bin]);
        allocator->m_FreeLists[bin] = *block;
        result = block;
    }
    ThreadSpinlockUnlock(&allocator->m_Lock);
    return result;
}

void FixedMemoryAllocatorFree(SFixedMemoryAllocator* allocator, void* block)
{
    if (!block)
        return;
    ThreadSpinlockLock(&allocator->m_Lock);
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    for (u32 bin = FIXEDMEMORYALLOCATOR_MIN_BIN; bin < FIXEDMEMORYALLOCATOR_MAX_BINS; ++bin)
    {
        const SFixedMemoryBlock& memory = allocator->m_MemoryBlocks[bin];
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory.m_Memory);
        if (!memory.m_Memory || address < start || address + (u64(1) << bin) > start + memory.m_Size)
            continue;
        void** free_block = static_cast<void**>(block);
        *free_block = allocator->m_FreeLists[bin];
        allocator->m_FreeLists[bin] = free_block;
        break;
    }
    ThreadSpinlockUnlock(&allocator->m_Lock);
}

u64 FixedMemoryAllocatorGetBinSize(SFixedMemoryAllocator* allocator, u32 bin)
{
    if (!allocator || bin >= FIXEDMEMORYALLOCATOR_MAX_BINS)
        return 0;
    return allocator->m_MemoryBlocks[bin].m_Size;
}
