// Deletion of the mesh cache record through its allocator.
#include "components/meshcache/meshcacherecords.h"

void DeleteWithAllocator(SAllocator* allocator, SMeshCache* record)
{
    if (!record)
        return;
    record->~SMeshCache();
    AllocatorFree(allocator, record);
}
