// Untyped helpers of the core array: shifting elements to open or close a gap, and the guard-word test.
#include "libs/corelibs/container/array.h"

void ArrayShift(void* begin, void** end, u64 element_size, u64 index, i64 count)
{
    u8* first = static_cast<u8*>(begin);
    u8* last = static_cast<u8*>(*end);
    u64 size = first ? u64(last - first) / element_size : 0;
    // Opening a gap past the end, or closing more elements than lie before the index, would write
    // outside the array.
    VD_ASSERT(index <= size);
    VD_ASSERT(count >= 0 || u64(-count) <= index);
    if (index > size || (count < 0 && u64(-count) > index))
        return;
    if (index < size) // at the end there is nothing to move
        std::memmove(first + (i64(index) + count) * i64(element_size), first + index * element_size,
                     (size - index) * element_size);
    *end = last + count * i64(element_size);
}

bool ArrayCheckGuards(const void* begin, const void* last, bool check)
{
    if (!begin || !check)
        return true;
    static const u32 s_Head[4] = {0xCAFE, 0xFACE, 0xFEED, 0xBEEF};
    u32 head[4];
    u32 tail;
    std::memcpy(head, static_cast<const u8*>(begin) - sizeof(head), sizeof(head));
    std::memcpy(&tail, last, sizeof(tail));
    return std::memcmp(head, s_Head, sizeof(head)) == 0 && tail == 0xBABE;
}
