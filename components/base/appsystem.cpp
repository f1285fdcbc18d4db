// Memory of application systems.
#include "components/base/appsystem.h"

#include <cstdlib>

#include "libs/corelibs/memory.h"

namespace Base
{
void* AppSystemAlloc(u64 size)
{
#if !defined(VD_SANITIZE)
    if (MemoryIsInitialized())
        return MemoryAlloc(E_MEMORY_HEAP_ID_DEFAULT, size ? size : 1, 16, MemoryScopeGetTag());
#endif
    return std::aligned_alloc(16, (size + 15) & ~u64(15));
}

void AppSystemFree(void* block)
{
    if (!block)
        return;
#if !defined(VD_SANITIZE)
    if (MemoryOwnsBlock(block))
    {
        if (MemoryIsInitialized())
            MemoryFree(E_MEMORY_HEAP_ID_DEFAULT, block);
        return;
    }
#endif
    std::free(block);
}
} // namespace Base
