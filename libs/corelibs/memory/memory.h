// The process-wide memory system: three heaps behind one heap interface, 64 allocation tags, memory
// types, per-thread memory scopes, the retry-then-panic allocation path and the statistics records.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

enum EMemoryHeapId : u32
{
    E_MEMORY_HEAP_ID_DEFAULT = 0,
    E_MEMORY_HEAP_ID_GRAPHICS = 1,
    E_MEMORY_HEAP_ID_DEBUG = 2,
    E_MEMORY_HEAP_ID_COUNT = 3,
};

enum EMemoryConstants : u32
{
    E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT = 64,
    E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX = 256,
};

enum EMemoryType : u32
{
    E_MEMORY_TYPE_CACHEABLE = 0,
    E_MEMORY_TYPE_WRITE_COMBINE = 1,
    E_MEMORY_TYPE_COUNT = 2,
};

enum EMemoryRange : u32
{
    E_MEMORY_RANGE_SYSTEM = 0,
    E_MEMORY_RANGE_GRAPHICS = 1,
};

enum EMemoryFlag : u32
{
    E_MEMORY_FLAG_DEBUG = 0x1,
    E_MEMORY_FLAG_TAG = 0x4,
    E_MEMORY_FLAG_RESERVE = 0x20,
    E_MEMORY_FLAG_MAP = 0x40,
    E_MEMORY_FLAG_AGE = 0x80,
    E_MEMORY_FLAG_FILL = 0x100,
    E_MEMORY_FLAG_DECOMMIT = 0x200,
    E_MEMORY_FLAG_TRACE = 0x400,
    E_MEMORY_FLAG_SHARK = 0x800,
    E_MEMORY_FLAG_NATIVE = 0x1000,
};

// Results of the memory layer: 0 for success, negative for failures.
#define VD_MEMORY_RESULT_LIST(X)                                                                             \
    X(E_MEMORY_RESULT_OK, 0)                                                                                 \
    X(E_MEMORY_RESULT_FAILURE, -1)                                                                           \
    X(E_MEMORY_RESULT_INVALID_PARAMETERS, -2)                                                                \
    X(E_MEMORY_RESULT_ALREADY_INITIALIZED, -3)                                                               \
    X(E_MEMORY_RESULT_NOT_SUPPORTED, -5)                                                                     \
    X(E_MEMORY_RESULT_INVALID_ADDRESS, -6)

enum EMemoryResult : i32
{
#define VD_MEMORY_RESULT_ENUM(name, value) name = value,
    VD_MEMORY_RESULT_LIST(VD_MEMORY_RESULT_ENUM)
#undef VD_MEMORY_RESULT_ENUM
};

/// The enumerator's name of a memory result; "Unknown memory result" for any other value.
const char* MemoryResultName(i32 result);

/// Number of small-block size classes (and bins per arena).
constexpr u32 ARENA_BIN_COUNT = 87;

/// Figures of one size-class bin.
struct SArenaBinStats
{
    u64 m_Size;
    u64 m_Live;
    u64 m_Capacity;
    u32 m_BlocksPerRun;
    u32 m_Waste;
};

/// Figures of one arena (one memory type of a heap).
struct SArenaStats
{
    u64 m_Reserved;
    u64 m_Committed;
    u64 m_Active;
    u64 m_Metadata;
    u64 m_LargestFreeRun;
    /// Per tag: [0] bytes, [1] number of blocks.
    u64 m_Tags[E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT][2];
    SArenaBinStats m_Bins[ARENA_BIN_COUNT];
    u64 m_ReservedArea[8];
    /// Bit 0 tagging off, bit 1 tagging failed.
    u8 m_Flags;
};

/// What MemoryHeapGetStats hands out: the heap's range, the mask of types with an arena and one
/// SArenaStats per memory type (zero for a type without an arena).
struct SMemoryHeapStats
{
    u32 m_Range;
    u32 m_TypeMask;
    SArenaStats m_Arenas[E_MEMORY_TYPE_COUNT];
};

struct SMemoryHeapParams
{
    char m_Name[16];
    u32 m_HeapId;
    u32 m_Range;
    /// Bit 0 cacheable, bit 1 write-combined.
    u32 m_TypeMask;
    u64 m_Base;
    u64 m_Size;
    /// E_MEMORY_FLAG_TAG, E_MEMORY_FLAG_FILL, E_MEMORY_FLAG_DECOMMIT.
    u32 m_Flags;
};

struct SMemoryCollectParams
{
    /// Bit 0: release spare memory.
    u32 m_Flags;
    /// Bytes to release; 0 = as much as possible.
    u64 m_Amount;
};

struct SMemorySystemStatus
{
    u64 m_TotalPhysical;
    u64 m_AvailablePhysical;
    u64 m_Reserved;
};

typedef void (*MemoryPanicCallback)(u64 size, u64 alignment, u32 tag, u32 range, u32 type);
typedef bool (*MemoryWalkCallback)(void* user, void* address, u64 size, u32 tag, u32 range, u32 type);

/// The heap interface: an instance followed by nine operations, each receiving the instance first.
struct SMemoryHeap
{
    void* m_Instance;
    void* (*Alloc)(void* instance, u64 size, u64 alignment, u32 tag, u32 type);
    void* (*Realloc)(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type);
    u64 (*GetSize)(void* instance, void* pointer);
    i32 (*Free)(void* instance, void* pointer);
    i32 (*GetStats)(void* instance, i32 selector, SMemoryHeapStats* stats);
    i32 (*Collect)(void* instance, const SMemoryCollectParams* params);
    bool (*Walk)(void* instance, MemoryWalkCallback callback, i32 selector, void* user);
    i32 (*Init)(void* instance, const SMemoryHeapParams* params);
    void (*Shutdown)(void* instance);
};

/// Start-up parameters of the memory system (fill with zeros, then from the memory options).
struct SMemoryInitParams
{
    u32 m_Flags;
    SMemoryHeap* m_Heaps[E_MEMORY_HEAP_ID_COUNT];
    MemoryPanicCallback m_PanicCallback;
    i64 m_SharkMinSize;
    i64 m_SharkMaxSize;
    u32 m_SharkHeapMask;
    u64 m_SharkTagMask;
    u64 m_DebugHeapBase;
    u64 m_DebugHeapSize;
    char m_TraceFileName[260];
    char m_TraceHost[124];
    i32 m_TracePort;
    u32 m_FillHeapMask;
};

class AddressMap;
struct SMemoryContext;

/// Per-thread memory-scope stack: entry 0 is the base entry (tag 0, value 0); the top is at m_Depth.
struct SMemoryScopeStack
{
    i32 m_Depth;
    u8 m_Tags[E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX];
    u64 m_Values[E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX];
};

/// Starts the memory system: 0; -3 when already initialised; -1 when the context block cannot be had
/// or a heap fails to initialise (everything done so far is undone then).
i32 MemoryInit(const SMemoryInitParams* params);
/// Stops the memory system; blocks still held are not given back.
void MemoryShutdown();
/// The process-wide context, null before MemoryInit and after MemoryShutdown.
SMemoryContext* MemoryGetContext();
/// Adopts a context made by another module of the process; returns 0.
i32 MemorySetContext(SMemoryContext* context);
/// True once MemoryInit has completed (and until MemoryShutdown).
bool MemoryIsInitialized();
/// True when a block at this address was made by the memory system's own allocators (arena chunks,
/// huge blocks, guard pages), also after MemoryShutdown; false for C-runtime blocks.
bool MemoryOwnsBlock(const void* pointer);

/// A block of at least size bytes aligned to alignment from a heap, or null (after one collect pass,
/// one retry and the out-of-memory handler).
void* MemoryAlloc(u32 heap, u64 size, u64 alignment, u32 tag, u32 type = E_MEMORY_TYPE_CACHEABLE);
/// Resizes a block (null pointer allocates); null on failure with the old block kept.
void* MemoryRealloc(u32 heap, void* pointer, u64 size, u64 alignment, u32 tag,
                    u32 type = E_MEMORY_TYPE_CACHEABLE);
/// Frees a block; 0 for null, else the heap's result.
i32 MemoryFree(u32 heap, void* pointer);
/// Usable size of a live block; 0 for null.
u64 MemoryGetSize(u32 heap, void* pointer);
/// Usable size of a block of the heap; SIZE_MAX for a block the heap does not own.
u64 MemoryGetAllocationSize(u32 heap, void* pointer);
i32 MemoryHeapGetStats(u32 heap, i32 selector, SMemoryHeapStats* stats);
/// MemoryHeapGetStats under the name the statistics readers use.
i32 MemoryGetStats(u32 heap, i32 selector, SMemoryHeapStats* stats);
i32 MemoryHeapCollect(u32 heap, const SMemoryCollectParams* params);
/// Visits every live block of a heap; false when the callback stopped the walk or is null.
bool MemoryHeapWalk(u32 heap, MemoryWalkCallback callback, i32 selector, void* user);
/// When bit 0 of the parameters is set, asks every heap to release all its spare memory.
void MemoryCollectAll(const SMemoryCollectParams* params);
/// Calls the out-of-memory handler under the context lock.
void MemoryPanic(u64 size, u64 alignment, u32 tag, u32 range, u32 type);
/// The default out-of-memory handler: an error line and a failed assert.
void MemoryPanicDefault(u64 size, u64 alignment, u32 tag, u32 range, u32 type);
/// Total and available physical memory.
void MemoryGetSystemStatus(SMemorySystemStatus* status);

/// Pushes (tag, value) on the calling thread's scope stack (at most 255 open scopes).
void MemoryScopePush(u8 tag, u64 value = 0);
/// Pushes a tag with a label text as its value.
template <class TChar>
inline void MemoryScopePush(u8 tag, const TChar* label)
{
    MemoryScopePush(tag, u64(reinterpret_cast<uintptr_t>(label)));
}
/// Pops the calling thread's scope stack; popping the base entry is reported and ignored.
void MemoryScopePop();
/// Tag on top of the calling thread's stack (0 on a thread that never pushed).
u8 MemoryScopeGetTag();
u64 MemoryScopeGetValue();
/// Depth of the calling thread's stack (0 = only the base entry).
i32 MemoryScopeGetDepth();

/// Allocation statistics of the built-in allocators' own tags.
enum EMemoryInternalTag : u32
{
    E_MEMORY_TAG_CHUNK = 59,
    E_MEMORY_TAG_POOLS = 61,
    E_MEMORY_TAG_METADATA = 62,
};

// Helpers shared by the allocators.
inline bool IsPow2u(u32 value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
inline bool IsPow2uint64(u64 value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
/// Index of the highest set bit; 0 for 0.
inline u32 Log2uint32(u32 value)
{
    return value ? 31u - u32(__builtin_clz(value)) : 0u;
}
inline bool IsAligned(u64 value, u64 alignment)
{
    return (value & (alignment - 1)) == 0;
}
inline bool IsAligned(const void* pointer, u64 alignment)
{
    return IsAligned(u64(reinterpret_cast<uintptr_t>(pointer)), alignment);
}
inline u64 AlignUp(u64 value, u64 alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
inline u64 AlignDown(u64 value, u64 alignment)
{
    return value & ~(alignment - 1);
}
