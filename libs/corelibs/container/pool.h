// The pool memory system: up to 32 pools of equal items with intrusive free lists of word indices,
// optional locks, guard words, free-pattern and free-list checks, and tracking of the call stacks
// of each item's last allocation and free. Errors are reported through a callback.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/types.h"

constexpr u32 PMS_MAX_POOLS = 32;
constexpr i32 INVALID_ID = -1;
constexpr u32 PMS_GUARD_WORD = 0x87654321;
constexpr u32 PMS_TRACK_FRAMES = 8;

enum EPmsPoolFlags : u16
{
    E_PMS_FLAG_GUARD = 0x1,
    E_PMS_FLAG_CHECK_FREE_PATTERN = 0x2,
    E_PMS_FLAG_CHECK_FREE_LIST = 0x4,
    E_PMS_FLAG_TRACK = 0x8,
};

#define VD_PMS_REASON_LIST(X)                                                                                \
    X(E_PMS_REASON_MEMORY_CORRUPTION_ALLOC, 1)                                                               \
    X(E_PMS_REASON_FREE_STATUS_ERROR, 2)                                                                     \
    X(E_PMS_REASON_DOUBLE_DELETE, 3)                                                                         \
    X(E_PMS_REASON_MEMORY_CORRUPTION_GLOBAL, 4)                                                              \
    X(E_PMS_REASON_GUARDBYTES_NOT_OK, 5)

enum EPmsReason : u32
{
#define VD_PMS_REASON_ENUM(name, value) name = value,
    VD_PMS_REASON_LIST(VD_PMS_REASON_ENUM)
#undef VD_PMS_REASON_ENUM
};

struct SPmsTracking
{
    u64 (*m_AllocStacks)[PMS_TRACK_FRAMES];
    u64 (*m_FreeStacks)[PMS_TRACK_FRAMES];
    u8* m_Allocated;
};

struct SPmsPool
{
    SThreadMutex m_LockStorage;
    SThreadMutex* m_Lock;
    u32* m_Items;
    u32 m_Capacity;
    u32 m_Stride;
    i32 m_FirstFree;
    u32 m_ElementSize;
    u16 m_Flags;
    u16 m_OwnMemory;
    u32 m_ActiveAllocations;
    u32 m_PeakAllocations;
    u32 m_TotalAllocations;
    SPmsTracking* m_Tracking;
};

struct SPmsError
{
    u32 m_Reason;
    const void* m_Address;
    const SPmsPool* m_Pool;
    u32 m_ElementSize;
    const u64* m_AllocStack;
    const u64* m_FreeStack;
    void* m_User;
};

typedef void (*PmsErrorCallback)(const SPmsError* error);

struct SPmsContext
{
    SThreadMutex m_LockStorage;
    SThreadMutex* m_Lock;
    u32 m_ElementSizes[PMS_MAX_POOLS];
    SPmsPool m_Pools[PMS_MAX_POOLS];
    u32 m_NumMemoryPools;
    u32 m_TotalBytes;
    SAllocator* m_Allocator;
    PmsErrorCallback m_Callback;
    void* m_User;
};

struct SPmsPoolParams
{
    /// Caller storage for the items, or null to allocate them.
    void* m_Items;
    u32 m_ElementSize;
    u32 m_Capacity;
    u16 m_Flags;
    /// Bit 0: the pool has its own lock.
    u8 m_ThreadSafe;
};

struct SPmsPoolInfo
{
    u32 m_ElementSize;
    u32 m_ActiveAllocations;
    u32 m_PeakAllocations;
    u32 m_Capacity;
};

/// A context whose memory comes from the allocator; null without an allocator or memory.
SPmsContext* PmsCreate(SAllocator* allocator, PmsErrorCallback callback, void* user);
/// Frees every pool's own storage and the context; null does nothing.
void PmsDestroy(SPmsContext* context);
/// 0; 2 when 32 pools exist; 1 when items are given together with guard words (or the element size
/// is not a whole number of words, or storage cannot be had).
i32 PmsAddPool(SPmsContext* context, SPmsPool** out_pool, const SPmsPoolParams* params);
/// An item of the pool whose element size equals the size rounded up to the alignment (at least 8,
/// at most 256); null when there is none free.
void* PmsAlloc(SPmsContext* context, u64 size, u64 alignment);
/// True when freed (or null); false when no pool holds the pointer as an item start.
bool PmsFree(SPmsContext* context, void* pointer);
/// Name of a reason; "Unknown error" for any other value.
const char* PmsGetReasonName(u32 reason);
/// Writes up to count pool pointers (array may be null); returns how many the context has, at most count.
u32 PmsGetPools(SPmsContext* context, SPmsPool** pools, u32 count);
/// Element size of the pool holding the address, 0 for none.
u32 PmsGetElementSize(SPmsContext* context, const void* address);
void PmsGetPoolInfo(SPmsContext* context, SPmsPoolInfo* info, const SPmsPool* pool);
/// Checks every guard word of every guarded pool (one report per item at most).
void PmsCheckGuards(SPmsContext* context);
/// Follows the free lists of the pools with the free-list flag and reports damage.
void PmsCheckFreeLists(SPmsContext* context);

// The names callers elsewhere use for the same operations.
inline SPmsContext* MemoryPoolSetCreate(SAllocator* allocator, PmsErrorCallback callback, void* user)
{
    return PmsCreate(allocator, callback, user);
}
inline i32 MemoryPoolSetAddPool(SPmsContext* context, SPmsPool** out_pool, const SPmsPoolParams* params)
{
    return PmsAddPool(context, out_pool, params);
}
inline void MemoryPoolSetDestroy(SPmsContext* context)
{
    PmsDestroy(context);
}
inline const char* MemoryPoolErrorName(u32 reason)
{
    return PmsGetReasonName(reason);
}
