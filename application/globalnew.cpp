// The program's global allocation operators over the memory system's Default heap: alignment 16 (or
// the type's own), the calling thread's current memory tag. Blocks made before MemoryInit or after
// MemoryShutdown come from the C runtime; a block is always given back to whoever made it.
// In the sanitizer build every block comes from the C runtime, so the address sanitizer sees each one.
#include <cstdlib>
#include <new>

#include "libs/corelibs/memory/memory.h"

namespace
{
constexpr std::size_t GLOBAL_NEW_ALIGNMENT = 16;

void* RuntimeAlloc(std::size_t size, std::size_t alignment)
{
    std::size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded == 0)
        rounded = alignment;
    return std::aligned_alloc(alignment, rounded);
}

void* GlobalAlloc(std::size_t size, std::size_t alignment)
{
    if (alignment < GLOBAL_NEW_ALIGNMENT)
        alignment = GLOBAL_NEW_ALIGNMENT;
#if !defined(VD_SANITIZE)
    if (MemoryIsInitialized())
        // Out of memory is handled by the memory system (collect, retry, handler); null comes back then.
        return MemoryAlloc(E_MEMORY_HEAP_ID_DEFAULT, size ? size : 1, alignment, MemoryScopeGetTag(),
                           E_MEMORY_TYPE_CACHEABLE);
#endif
    return RuntimeAlloc(size, alignment);
}

void GlobalFree(void* block)
{
    if (!block)
        return;
#if !defined(VD_SANITIZE)
    if (MemoryOwnsBlock(block))
    {
        // After MemoryShutdown the heaps are gone: such a block is simply left to the process's end.
        if (MemoryIsInitialized())
            MemoryFree(E_MEMORY_HEAP_ID_DEFAULT, block);
        return;
    }
#endif
    std::free(block);
}
} // namespace

void* operator new(std::size_t size)
{
    return GlobalAlloc(size, GLOBAL_NEW_ALIGNMENT);
}
void* operator new[](std::size_t size)
{
    return GlobalAlloc(size, GLOBAL_NEW_ALIGNMENT);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return GlobalAlloc(size, GLOBAL_NEW_ALIGNMENT);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return GlobalAlloc(size, GLOBAL_NEW_ALIGNMENT);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return GlobalAlloc(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return GlobalAlloc(size, std::size_t(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return GlobalAlloc(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return GlobalAlloc(size, std::size_t(alignment));
}
void operator delete(void* block) noexcept
{
    GlobalFree(block);
}
void operator delete[](void* block) noexcept
{
    GlobalFree(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    GlobalFree(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    GlobalFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    GlobalFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    GlobalFree(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    GlobalFree(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    GlobalFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    GlobalFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    GlobalFree(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    GlobalFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    GlobalFree(block);
}
