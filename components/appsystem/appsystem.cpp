// Memory of application systems: the program's aligned global allocation (heap 0 of the memory
// system under the calling thread's current tag once it runs).
#include "components/appsystem/appsystem.h"

#include <new>

namespace Base
{
namespace
{
constexpr std::align_val_t APP_SYSTEM_ALIGNMENT{16};
}

void* AppSystemAlloc(u64 size)
{
    return ::operator new(size ? size : 1, APP_SYSTEM_ALIGNMENT, std::nothrow);
}

void AppSystemFree(void* block)
{
    ::operator delete(block, APP_SYSTEM_ALIGNMENT);
}
} // namespace Base
