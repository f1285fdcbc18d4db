// The allocator record every library allocates through, and the process-wide default over the C runtime.
#pragma once

#include "libs/corelibs/base/types.h"

/// Two operations, each called with the address of the record it is called through. A stateful
/// allocator is a larger struct whose first member is the SAllocator.
struct SAllocator
{
    void* (*Alloc)(SAllocator* allocator, u64 size, u32 alignment);
    void (*Free)(SAllocator* allocator, void* block);
};

/// The static default record (C runtime aligned allocation). Same address on every call, never null,
/// usable before any system has been created.
SAllocator* AllocatorGetDefault();

/// Allocates through a record; null when the allocator cannot satisfy the request.
inline void* AllocatorAlloc(SAllocator* allocator, u64 size, u32 alignment)
{
    return allocator->Alloc(allocator, size, alignment);
}

/// Releases a block through the record that allocated it; null does nothing.
inline void AllocatorFree(SAllocator* allocator, void* block)
{
    if (block)
        allocator->Free(allocator, block);
}

/// Changes the capacity of a {begin, end, end-of-capacity} array through a record. Capacity 0 releases
/// the block and clears the three pointers; otherwise the first min(count, capacity) elements are
/// copied bytewise into a new block. Returns false (array unchanged) when allocation fails.
bool ArrayReallocate(SAllocator* allocator, void** begin, void** end, void** capacity_end, u64 element_size,
                     u64 new_capacity, u32 alignment);
