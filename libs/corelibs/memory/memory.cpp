// The memory system: the context and its heaps, the allocation path with its collect-and-retry step
// and out-of-memory handler, the C-runtime heap, memory scopes and the allocator locks.
#include "libs/corelibs/memory/memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <linux/futex.h>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "libs/corelibs/memory/addressmap.h"
#include "libs/corelibs/memory/arena.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/guardheap.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/traceheap.h"
#include "libs/corelibs/memory/virtualmemory.h"

// ---------------------------------------------------------------------------------------------
// Locks.
void CMemoryLock::LockSlow()
{
    for (u32 spin = 0; spin < 64; ++spin)
    {
        u32 expected = 0;
        if (m_State.load(std::memory_order_relaxed) == 0 &&
            m_State.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        __builtin_ia32_pause();
    }
    u32 state = m_State.exchange(2, std::memory_order_acquire);
    while (state != 0)
    {
        syscall(SYS_futex, reinterpret_cast<u32*>(&m_State), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        state = m_State.exchange(2, std::memory_order_acquire);
    }
}

void CMemoryLock::Wake()
{
    syscall(SYS_futex, reinterpret_cast<u32*>(&m_State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
namespace
{
SMemoryContext* g_Context = nullptr;
std::atomic<bool> g_Initialized{false};
thread_local SMemoryScopeStack t_ScopeStack;

const SMemoryHeapParams g_BuiltinHeapParams[E_MEMORY_HEAP_ID_COUNT] = {
    {"Default", E_MEMORY_HEAP_ID_DEFAULT, E_MEMORY_RANGE_SYSTEM, 1, 0, 0, 0},
    {"Graphics", E_MEMORY_HEAP_ID_GRAPHICS, E_MEMORY_RANGE_GRAPHICS, 3, 0, 0, 0},
    {"Debug", E_MEMORY_HEAP_ID_DEBUG, E_MEMORY_RANGE_SYSTEM, 1, 0, 0, 0},
};

// The C-runtime heap.
void* NativeAlloc(void*, u64 size, u64 alignment, u32, u32)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    u64 rounded = AlignUp(size ? size : 1, alignment);
    return std::aligned_alloc(alignment, rounded);
}
void* NativeRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type)
{
    if (!pointer)
        return NativeAlloc(instance, size, alignment, tag, type);
    void* block = NativeAlloc(instance, size, alignment, tag, type);
    if (!block)
        return nullptr;
    u64 old_size = malloc_usable_size(pointer);
    std::memcpy(block, pointer, old_size < size ? old_size : size);
    std::free(pointer);
    return block;
}
u64 NativeGetSize(void*, void*)
{
    return 0;
}
i32 NativeFree(void*, void* pointer)
{
    std::free(pointer);
    return 0;
}
i32 NativeGetStats(void*, i32, SMemoryHeapStats*)
{
    return E_MEMORY_RESULT_NOT_SUPPORTED;
}
i32 NativeCollect(void*, const SMemoryCollectParams*)
{
    return E_MEMORY_RESULT_NOT_SUPPORTED;
}
bool NativeWalk(void*, MemoryWalkCallback, i32, void*)
{
    return false;
}
i32 NativeInit(void*, const SMemoryHeapParams*)
{
    return 0;
}
void NativeShutdown(void*) {}

SMemoryHeap NativeHeapMake()
{
    SMemoryHeap heap = {nullptr,         &NativeAlloc,   &NativeRealloc, &NativeGetSize, &NativeFree,
                        &NativeGetStats, &NativeCollect, &NativeWalk,    &NativeInit,    &NativeShutdown};
    return heap;
}

/// Commits the context block read-write; null when it cannot be had.
void* ContextBlockAlloc()
{
    void* block = MemoryReserveAligned(MEMORY_CONTEXT_BLOCK_SIZE, 0x1000, E_MEMORY_PAGE_TYPE_4K);
    if (!block)
        return nullptr;
    if (mprotect(block, MEMORY_CONTEXT_BLOCK_SIZE, PROT_READ | PROT_WRITE) != 0)
    {
        MemoryVirtualRelease(block);
        return nullptr;
    }
    return block;
}

/// Releases what MemoryContextCreate made (address map, debug region, context block).
void MemoryContextRelease(SMemoryContext* context)
{
    if (context->m_AddressMap)
    {
        context->m_AddressMap->Shutdown();
        context->m_AddressMap = nullptr;
        u64 base = context->m_AddressMapReservation;
        context->m_AddressMapReservation = 0;
        if (base)
            MemoryVirtualRelease(reinterpret_cast<void*>(uintptr_t(base)));
    }
    if (context->m_DebugHeapOwned && context->m_DebugHeapBase)
        MemoryVirtualRelease(reinterpret_cast<void*>(uintptr_t(context->m_DebugHeapBase)));
    context->m_DebugHeapBase = 0;
    context->m_DebugHeapOwned = false;
    context->m_Lock->Destroy();
    g_Context = nullptr;
    MemoryVirtualRelease(context);
}

/// Makes and publishes the context; null when a block cannot be had (nothing is left behind).
SMemoryContext* MemoryContextCreate(const SMemoryInitParams* params, u32 flags)
{
    void* block = ContextBlockAlloc();
    if (!block)
        return nullptr;
    std::memset(block, 0, MEMORY_CONTEXT_BLOCK_SIZE);
    SMemoryContext* context = static_cast<SMemoryContext*>(block);
    context->m_Flags = flags;
    context->m_SharkMinSize = params->m_SharkMinSize;
    context->m_SharkMaxSize = params->m_SharkMaxSize;
    context->m_SharkHeapMask = params->m_SharkHeapMask;
    context->m_SharkTagMask = params->m_SharkTagMask;
    context->m_DebugHeapBaseGiven = params->m_DebugHeapBase;
    context->m_DebugHeapSizeGiven = params->m_DebugHeapSize;
    context->m_PanicCallback = params->m_PanicCallback ? params->m_PanicCallback : &MemoryPanicDefault;
    context->m_LockStorage.Init();
    context->m_Lock = &context->m_LockStorage;
    context->m_NextInstance = AlignUp(sizeof(SMemoryContext), 64);
    g_Context = context;

    if (flags & E_MEMORY_FLAG_MAP)
    {
        u64 meta = (flags & (E_MEMORY_FLAG_SHARK | E_MEMORY_FLAG_AGE)) ? 0x10000000ull : 0x1000000ull;
        constexpr u64 RANGE = 0x8000000000ull;
        u8* base = static_cast<u8*>(MemoryReserveAligned(RANGE + meta, 0x4000000, E_MEMORY_PAGE_TYPE_4K));
        if (!base || mprotect(base + RANGE, meta, PROT_READ | PROT_WRITE) != 0)
        {
            if (base)
                MemoryVirtualRelease(base);
            MemoryContextRelease(context);
            return nullptr;
        }
        context->m_AddressMapReservation = u64(reinterpret_cast<uintptr_t>(base));
        context->m_AddressMapReservationSize = RANGE + meta;
        static_assert(sizeof(AddressMap) <= sizeof(context->m_AddressMapStorage), "address map fits its slot");
        AddressMap* map = new (context->m_AddressMapStorage) AddressMap();
        SAddressMapParams map_params = {};
        map_params.m_Count = 1;
        map_params.m_EnableAging = (flags & E_MEMORY_FLAG_AGE) ? 1 : 0;
        map_params.m_Range[0].m_Base = u64(reinterpret_cast<uintptr_t>(base));
        map_params.m_Range[0].m_Size = RANGE;
        map_params.m_Meta.m_Base = u64(reinterpret_cast<uintptr_t>(base + RANGE));
        map_params.m_Meta.m_Size = meta;
        map->Init(map_params);
        context->m_AddressMap = map;
    }
    if (flags & E_MEMORY_FLAG_DEBUG)
    {
        u64 size = AlignDown(params->m_DebugHeapSize ? params->m_DebugHeapSize : MEMORY_DEBUG_HEAP_DEFAULT_SIZE, 0x1000);
        u64 base = params->m_DebugHeapBase;
        if (base == 0 && size != 0)
        {
            void* region = MemoryReserveAligned(size, 0x4000000, E_MEMORY_PAGE_TYPE_4K);
            if (!region || mprotect(region, size, PROT_READ | PROT_WRITE) != 0)
            {
                if (region)
                    MemoryVirtualRelease(region);
                MemoryContextRelease(context);
                return nullptr;
            }
            base = u64(reinterpret_cast<uintptr_t>(region));
            context->m_DebugHeapOwned = true;
        }
        context->m_DebugHeapBase = base;
        context->m_DebugHeapSize = base ? size : 0;
    }
    return context;
}

bool CheckHeapAndTag(u32 heap, u32* tag)
{
    VD_ASSERT(heap < E_MEMORY_HEAP_ID_COUNT && "heap < E_MEMORY_HEAP_ID_COUNT");
    VD_ASSERT(*tag < E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT && "tag < E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT");
    if (*tag >= E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT)
        *tag = 0;
    return heap < E_MEMORY_HEAP_ID_COUNT;
}

SMemoryContext* ReadyContext()
{
    SMemoryContext* context = g_Context;
    VD_ASSERT(context && context->m_Initialized && "context->m_Initialized");
    return context && context->m_Initialized ? context : nullptr;
}

void CollectEveryHeap(SMemoryContext* context)
{
    SMemoryCollectParams collect = {1, 0};
    for (u32 i = 0; i < E_MEMORY_HEAP_ID_COUNT; ++i)
        context->m_Heaps[i].Collect(context->m_Heaps[i].m_Instance, &collect);
}
} // namespace

const char* MemoryResultName(i32 result)
{
    switch (result)
    {
#define VD_MEMORY_RESULT_NAME(name, value)                                                                   \
    case value:                                                                                              \
        return #name;
        VD_MEMORY_RESULT_LIST(VD_MEMORY_RESULT_NAME)
#undef VD_MEMORY_RESULT_NAME
    default:
        return "Unknown memory result";
    }
}

SMemoryContext* MemoryContextGet()
{
    return g_Context;
}

void* MemoryContextAllocInstance(SMemoryContext* context, u64 size)
{
    u64 offset = AlignUp(context->m_NextInstance, 64);
    if (offset + size > MEMORY_CONTEXT_BLOCK_SIZE)
        return nullptr;
    context->m_NextInstance = offset + size;
    return reinterpret_cast<u8*>(context) + offset;
}

i32 MemoryInit(const SMemoryInitParams* params)
{
    if (g_Context)
        return E_MEMORY_RESULT_ALREADY_INITIALIZED;
    SMemoryInitParams copy = *params;
    if (copy.m_Flags & E_MEMORY_FLAG_RESERVE)
        MemoryReserveLowAddressSpace();
    if (copy.m_Flags & E_MEMORY_FLAG_SHARK)
        copy.m_Flags |= E_MEMORY_FLAG_MAP;
    SMemoryContext* context = MemoryContextCreate(&copy, copy.m_Flags);
    if (!context)
        return E_MEMORY_RESULT_FAILURE;

    u32 flags = context->m_Flags;
    for (u32 id = 0; id < E_MEMORY_HEAP_ID_COUNT; ++id)
    {
        if (copy.m_Heaps[id])
        {
            context->m_Heaps[id] = *copy.m_Heaps[id];
            continue;
        }
        void* slot = MemoryContextAllocInstance(context, sizeof(SArenaHeap));
        SArenaHeap* arena_heap = new (slot) SArenaHeap();
        context->m_ArenaHeaps[id] = arena_heap;
        context->m_Heaps[id] = ArenaHeapMake(arena_heap);
        if (flags & E_MEMORY_FLAG_TRACE)
            context->m_Heaps[id] = TraceHeapMake(context, arena_heap);
        else if (flags & E_MEMORY_FLAG_SHARK)
            context->m_Heaps[id] = SharkHeapMake(context, arena_heap, id);
        else if (flags & E_MEMORY_FLAG_NATIVE)
            context->m_Heaps[id] = NativeHeapMake();
    }
    if (flags & E_MEMORY_FLAG_TRACE)
        MemoryTraceStart(&copy);
    bool shark = (flags & E_MEMORY_FLAG_SHARK) && SharkStart(&copy);

    u32 ready = 0;
    i32 result = 0;
    for (; ready < E_MEMORY_HEAP_ID_COUNT; ++ready)
    {
        SMemoryHeapParams row = g_BuiltinHeapParams[ready];
        if (ready == E_MEMORY_HEAP_ID_DEBUG && context->m_DebugHeapBase)
        {
            row.m_Base = context->m_DebugHeapBase;
            row.m_Size = context->m_DebugHeapSize;
        }
        row.m_Flags |= flags & (E_MEMORY_FLAG_TAG | E_MEMORY_FLAG_FILL | E_MEMORY_FLAG_DECOMMIT);
        if (ready == E_MEMORY_HEAP_ID_DEBUG)
            row.m_Flags &= ~u32(E_MEMORY_FLAG_TAG);
        if (!(copy.m_FillHeapMask & (1u << ready)))
            row.m_Flags &= ~u32(E_MEMORY_FLAG_FILL);
        SMemoryHeap& heap = context->m_Heaps[ready];
        result = heap.Init(heap.m_Instance, &row);
        if (result != 0)
            break;
        context->m_Ranges[ready] = row.m_Range;
    }
    if (result != 0)
    {
        // A heap that cannot start fails the whole start-up: undo everything done so far.
        VD_LOG_ERROR("CORELIBS", "MemoryInit: heap %u failed to initialise (%s)", ready, MemoryResultName(result));
        for (u32 id = 0; id < ready; ++id)
            context->m_Heaps[id].Shutdown(context->m_Heaps[id].m_Instance);
        if (shark)
            SharkStop();
        if (flags & E_MEMORY_FLAG_TRACE)
            MemoryTraceStop();
        MemoryContextRelease(context);
        return E_MEMORY_RESULT_FAILURE;
    }
    for (u32 id = 0; id < E_MEMORY_HEAP_ID_COUNT; ++id)
    {
        const SMemoryHeap& heap = context->m_Heaps[id];
        SArenaHeap* arena_heap = context->m_ArenaHeaps[id];
        if (arena_heap && heap.m_Instance == arena_heap && heap.Alloc == &ArenaHeapAlloc &&
            heap.Free == &ArenaHeapFree && !arena_heap->m_Disabled[E_MEMORY_TYPE_CACHEABLE])
            context->m_QuickArenas[id] = &arena_heap->m_Arenas[E_MEMORY_TYPE_CACHEABLE];
    }
    context->m_Initialized = true;
    g_Initialized.store(true, std::memory_order_release);
    return 0;
}

void MemoryShutdown()
{
    SMemoryContext* context = g_Context;
    VD_ASSERT(context && context->m_Initialized == true && "context->m_Initialized == true");
    if (!context || !context->m_Initialized)
        return;
    g_Initialized.store(false, std::memory_order_release);
    std::memset(context->m_QuickArenas, 0, sizeof(context->m_QuickArenas));
    for (u32 id = 0; id < E_MEMORY_HEAP_ID_COUNT; ++id)
        context->m_Heaps[id].Shutdown(context->m_Heaps[id].m_Instance);
    if (context->m_Flags & E_MEMORY_FLAG_SHARK)
        SharkStop();
    if (context->m_Flags & E_MEMORY_FLAG_TRACE)
        MemoryTraceStop();
    context->m_Initialized = false;
    MemoryContextRelease(context);
}

SMemoryContext* MemoryGetContext()
{
    return g_Context;
}

i32 MemorySetContext(SMemoryContext* context)
{
    g_Context = context;
    g_Initialized.store(context && context->m_Initialized, std::memory_order_release);
    return 0;
}

bool MemoryOwnsBlock(const void* pointer)
{
    return MemoryOwnershipTest(pointer) || SharkRangeContains(pointer);
}

bool MemoryIsInitialized()
{
    return g_Initialized.load(std::memory_order_acquire);
}

namespace
{
/// The allocation path behind the quick one: any heap, with the collect-and-retry step and the panic.
__attribute__((noinline)) void* MemoryAllocFull(u32 heap, u64 size, u64 alignment, u32 tag, u32 type)
{
    SMemoryContext* context = ReadyContext();
    if (!context || !CheckHeapAndTag(heap, &tag))
        return nullptr;
    SMemoryHeap& h = context->m_Heaps[heap];
    void* address = h.Alloc(h.m_Instance, size, alignment, tag, type);
    if (!address)
    {
        CollectEveryHeap(context);
        address = h.Alloc(h.m_Instance, size, alignment, tag, type);
    }
    if (address)
    {
        VD_ASSERT(IsAligned(address, alignment) && "IsAligned(addr, align)");
        return address;
    }
    MemoryPanic(size, alignment, tag, context->m_Ranges[heap], type);
    return nullptr;
}

/// The free path behind the quick one.
__attribute__((noinline)) i32 MemoryFreeFull(u32 heap, void* pointer)
{
    if (!pointer)
        return 0;
    SMemoryContext* context = ReadyContext();
    u32 tag = 0;
    if (!context)
        return E_MEMORY_RESULT_FAILURE;
    if (!CheckHeapAndTag(heap, &tag))
        return E_MEMORY_RESULT_INVALID_PARAMETERS;
    return context->m_Heaps[heap].Free(context->m_Heaps[heap].m_Instance, pointer);
}
} // namespace

void* MemoryAlloc(u32 heap, u64 size, u64 alignment, u32 tag, u32 type)
{
    // The common small request of a plain arena heap is served from the thread's cache right here.
    SMemoryContext* quick = g_Context;
    if (quick && heap < E_MEMORY_HEAP_ID_COUNT && type == E_MEMORY_TYPE_CACHEABLE && quick->m_QuickArenas[heap])
        if (void* block = ArenaAllocQuick(quick->m_QuickArenas[heap], size, alignment))
            return block;
    return MemoryAllocFull(heap, size, alignment, tag, type);
}

void* MemoryRealloc(u32 heap, void* pointer, u64 size, u64 alignment, u32 tag, u32 type)
{
    SMemoryContext* context = ReadyContext();
    if (!context || !CheckHeapAndTag(heap, &tag))
        return nullptr;
    SMemoryHeap& h = context->m_Heaps[heap];
    void* address = h.Realloc(h.m_Instance, pointer, size, alignment, tag, type);
    if (!address)
    {
        CollectEveryHeap(context);
        address = h.Realloc(h.m_Instance, pointer, size, alignment, tag, type);
    }
    if (address)
    {
        VD_ASSERT(IsAligned(address, alignment) && "IsAligned(addr, align)");
        return address;
    }
    MemoryPanic(size, alignment, tag, context->m_Ranges[heap], type);
    return nullptr;
}

i32 MemoryFree(u32 heap, void* pointer)
{
    if (!pointer)
        return 0;
    SMemoryContext* quick = g_Context;
    if (quick && heap < E_MEMORY_HEAP_ID_COUNT && quick->m_QuickArenas[heap] && MemoryOwnershipTest(pointer) &&
        (reinterpret_cast<uintptr_t>(pointer) & ~kChunkAddressMask) != 0 &&
        ArenaFreeQuick(ArenaChunkOf(pointer)->m_Arena, pointer))
        return 0;
    return MemoryFreeFull(heap, pointer);
}

u64 MemoryGetSize(u32 heap, void* pointer)
{
    if (!pointer)
        return 0;
    SMemoryContext* context = ReadyContext();
    u32 tag = 0;
    if (!context || !CheckHeapAndTag(heap, &tag))
        return 0;
    return context->m_Heaps[heap].GetSize(context->m_Heaps[heap].m_Instance, pointer);
}

u64 MemoryGetAllocationSize(u32 heap, void* pointer)
{
    SMemoryContext* context = ReadyContext();
    u32 tag = 0;
    if (!pointer || !context || !CheckHeapAndTag(heap, &tag))
        return SIZE_MAX;
    SArenaHeap* arena_heap = context->m_ArenaHeaps[heap];
    SMemoryHeap& h = context->m_Heaps[heap];
    if (arena_heap && h.GetSize == &ArenaHeapGetSize && !ArenaHeapOwns(arena_heap, pointer))
        return SIZE_MAX;
    u64 size = h.GetSize(h.m_Instance, pointer);
    return size ? size : SIZE_MAX;
}

i32 MemoryHeapGetStats(u32 heap, i32 selector, SMemoryHeapStats* stats)
{
    SMemoryContext* context = ReadyContext();
    u32 tag = 0;
    if (!context || !CheckHeapAndTag(heap, &tag))
        return E_MEMORY_RESULT_INVALID_PARAMETERS;
    return context->m_Heaps[heap].GetStats(context->m_Heaps[heap].m_Instance, selector, stats);
}

i32 MemoryGetStats(u32 heap, i32 selector, SMemoryHeapStats* stats)
{
    return MemoryHeapGetStats(heap, selector, stats);
}

i32 MemoryHeapCollect(u32 heap, const SMemoryCollectParams* params)
{
    SMemoryContext* context = ReadyContext();
    u32 tag = 0;
    if (!context || !CheckHeapAndTag(heap, &tag))
        return E_MEMORY_RESULT_INVALID_PARAMETERS;
    return context->m_Heaps[heap].Collect(context->m_Heaps[heap].m_Instance, params);
}

bool MemoryHeapWalk(u32 heap, MemoryWalkCallback callback, i32 selector, void* user)
{
    SMemoryContext* context = ReadyContext();
    u32 tag = 0;
    if (!callback || !context || !CheckHeapAndTag(heap, &tag))
        return false;
    return context->m_Heaps[heap].Walk(context->m_Heaps[heap].m_Instance, callback, selector, user);
}

void MemoryCollectAll(const SMemoryCollectParams* params)
{
    SMemoryContext* context = ReadyContext();
    if (!context || !params || !(params->m_Flags & 1))
        return;
    CollectEveryHeap(context);
}

void MemoryPanic(u64 size, u64 alignment, u32 tag, u32 range, u32 type)
{
    SMemoryContext* context = g_Context;
    if (!context)
        return;
    CMemoryRecursiveLockGuard lock(context->m_Lock);
    context->m_PanicCallback(size, alignment, tag, range, type);
}

void MemoryPanicDefault(u64 size, u64 alignment, u32 tag, u32 range, u32 type)
{
#if VD_ASSERTS_ENABLED
    LogPrint(E_LOG_ERROR, "MemoryPanicDefault:", __FILE__, __LINE__,
             "Memory allocation failure during allocation of size=%llu alignment=%llu tag=%u range=%d, type=%d",
             (unsigned long long)size, (unsigned long long)alignment, tag, i32(range), i32(type));
    VD_ASSERT(false && "MemoryPanicDefault: memory allocation failure (out of memory).");
#else
    (void)size;
    (void)alignment;
    (void)tag;
    (void)range;
    (void)type;
#endif
}

void MemoryGetSystemStatus(SMemorySystemStatus* status)
{
    std::memset(status, 0, sizeof(*status));
    MemoryPlatformGetSystemStatus(status);
}

// ---------------------------------------------------------------------------------------------
void MemoryScopePush(u8 tag, u64 value)
{
    SMemoryScopeStack& stack = t_ScopeStack;
    VD_ASSERT(stack.m_Depth + 1 < i32(E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX) &&
              "depth < E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX");
    if (stack.m_Depth + 1 >= i32(E_MEMORY_CONSTANTS_SCOPE_DEPTH_MAX))
        return;
    ++stack.m_Depth;
    stack.m_Tags[stack.m_Depth] = tag;
    stack.m_Values[stack.m_Depth] = value;
}

void MemoryScopePop()
{
    SMemoryScopeStack& stack = t_ScopeStack;
    // Popping the base entry would read outside the stack from then on: report it and stay at 0.
    VD_ASSERT(stack.m_Depth > 0 && "MemoryScopePop: no scope to pop");
    if (stack.m_Depth > 0)
        --stack.m_Depth;
}

u8 MemoryScopeGetTag()
{
    SMemoryScopeStack& stack = t_ScopeStack;
    return stack.m_Tags[stack.m_Depth];
}

u64 MemoryScopeGetValue()
{
    SMemoryScopeStack& stack = t_ScopeStack;
    return stack.m_Values[stack.m_Depth];
}

i32 MemoryScopeGetDepth()
{
    return t_ScopeStack.m_Depth;
}
