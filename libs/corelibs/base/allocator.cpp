// The default allocator record over the C runtime's aligned allocation.
#include "libs/corelibs/base/allocator.h"

#include <cstdlib>
#include <cstring>

namespace
{
void* DefaultAlloc(SAllocator*, u64 size, u32 alignment)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // aligned_alloc wants the size to be a multiple of the alignment.
    u64 rounded = (size + alignment - 1) & ~u64(alignment - 1);
    if (rounded == 0)
        rounded = alignment;
    return std::aligned_alloc(alignment, rounded);
}

void DefaultFree(SAllocator*, void* block)
{
    std::free(block);
}

SAllocator g_DefaultAllocator = {&DefaultAlloc, &DefaultFree};
} // namespace

SAllocator* AllocatorGetDefault()
{
    return &g_DefaultAllocator;
}

bool ArrayReallocate(SAllocator* allocator, void** begin, void** end, void** capacity_end, u64 element_size,
                     u64 new_capacity, u32 alignment)
{
    u8* old_begin = static_cast<u8*>(*begin);
    if (new_capacity == 0)
    {
        AllocatorFree(allocator, old_begin);
        *begin = *end = *capacity_end = nullptr;
        return true;
    }
    u8* block = static_cast<u8*>(AllocatorAlloc(allocator, new_capacity * element_size, alignment));
    if (!block)
        return false;
    u64 old_count = old_begin ? u64(static_cast<u8*>(*end) - old_begin) / element_size : 0;
    u64 keep = old_count < new_capacity ? old_count : new_capacity;
    if (keep)
        std::memcpy(block, old_begin, keep * element_size);
    AllocatorFree(allocator, old_begin);
    *begin = block;
    *end = block + keep * element_size;
    *capacity_end = block + new_capacity * element_size;
    return true;
}
