// The program's global allocation operators: 16-byte aligned blocks. Tests and the plug-in do not
// link this file, so they keep the runtime's own operators.
#include <cstdlib>
#include <new>

namespace
{
constexpr std::size_t GLOBAL_NEW_ALIGNMENT = 16;

void* GlobalAlloc(std::size_t size, std::size_t alignment)
{
    if (alignment < GLOBAL_NEW_ALIGNMENT)
        alignment = GLOBAL_NEW_ALIGNMENT;
    std::size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded == 0)
        rounded = alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (!block)
        throw std::bad_alloc();
    return block;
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
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return GlobalAlloc(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return GlobalAlloc(size, std::size_t(alignment));
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
