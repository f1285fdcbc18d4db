// Internals shared by the memory system's files: the allocator locks (which must never allocate) and
// the layout of the memory context.
#pragma once

#include <atomic>

#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/thread.h"

/// A small mutex over a futex word: one compare-and-swap to take it when free, a short spin, then a
/// sleep in the kernel. Lives in place; needs no allocation and no destruction.
class CMemoryLock
{
public:
    void Init() { m_State.store(0, std::memory_order_relaxed); }
    void Lock()
    {
        u32 expected = 0;
        if (!m_State.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockSlow();
    }
    bool TryLock()
    {
        u32 expected = 0;
        return m_State.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void Unlock()
    {
        if (m_State.exchange(0, std::memory_order_release) == 2)
            Wake();
    }

private:
    void LockSlow();
    void Wake();
    std::atomic<u32> m_State{0};
};

/// Scoped holder of a CMemoryLock.
class CMemoryLockGuard
{
public:
    explicit CMemoryLockGuard(CMemoryLock* lock) : m_Lock(lock) { m_Lock->Lock(); }
    ~CMemoryLockGuard() { m_Lock->Unlock(); }
    CMemoryLockGuard(const CMemoryLockGuard&) = delete;
    CMemoryLockGuard& operator=(const CMemoryLockGuard&) = delete;

private:
    CMemoryLock* m_Lock;
};

/// The core library's recursive mutex held in place (the address map's callbacks re-enter it).
class CMemoryRecursiveLock
{
public:
    void Init() { m_Mutex = ThreadMutexInit(&m_Storage); }
    void Destroy()
    {
        ThreadMutexDestroy(m_Mutex);
        m_Mutex = nullptr;
    }
    void Lock() { ThreadMutexLock(m_Mutex); }
    void Unlock() { ThreadMutexUnlock(m_Mutex); }

private:
    SThreadMutex* m_Mutex;
    SThreadMutex m_Storage;
};

class CMemoryRecursiveLockGuard
{
public:
    explicit CMemoryRecursiveLockGuard(CMemoryRecursiveLock* lock) : m_Lock(lock) { m_Lock->Lock(); }
    ~CMemoryRecursiveLockGuard() { m_Lock->Unlock(); }
    CMemoryRecursiveLockGuard(const CMemoryRecursiveLockGuard&) = delete;
    CMemoryRecursiveLockGuard& operator=(const CMemoryRecursiveLockGuard&) = delete;

private:
    CMemoryRecursiveLock* m_Lock;
};

struct SArenaHeap;
struct SArena;

/// Size of the committed block that holds the context and the heap instances.
constexpr u64 MEMORY_CONTEXT_BLOCK_SIZE = 0x40000;
/// Default size of the debug-heap region.
constexpr u64 MEMORY_DEBUG_HEAP_DEFAULT_SIZE = 0x20000000;

/// The process-wide memory context, at the start of its 256 KiB block; the heap instances follow it
/// in the same block.
struct SMemoryContext
{
    u32 m_Flags;
    SMemoryHeap m_Heaps[E_MEMORY_HEAP_ID_COUNT];
    u32 m_Ranges[E_MEMORY_HEAP_ID_COUNT];
    SArenaHeap* m_ArenaHeaps[E_MEMORY_HEAP_ID_COUNT];
    /// The cacheable arena of each heap that is a plain arena heap (no wrapper), for the quick paths
    /// of MemoryAlloc and MemoryFree; null for other heaps and while the system is not running.
    SArena* m_QuickArenas[E_MEMORY_HEAP_ID_COUNT];
    i64 m_SharkMinSize;
    i64 m_SharkMaxSize;
    u32 m_SharkHeapMask;
    u64 m_SharkTagMask;
    u64 m_DebugHeapBaseGiven;
    u64 m_DebugHeapSizeGiven;
    MemoryPanicCallback m_PanicCallback;
    u64 m_DebugHeapBase;
    u64 m_DebugHeapSize;
    bool m_DebugHeapOwned;
    bool m_Initialized;
    /// The address map (live under E_MEMORY_FLAG_MAP), its whole reservation and its size.
    AddressMap* m_AddressMap;
    u64 m_AddressMapReservation;
    u64 m_AddressMapReservationSize;
    CMemoryRecursiveLock* m_Lock;
    CMemoryRecursiveLock m_LockStorage;
    /// Storage of the address map object (constructed in place under E_MEMORY_FLAG_MAP).
    alignas(16) u8 m_AddressMapStorage[512];
    /// Wrapper-heap state per heap (trace or guard-page heap), null when none is in force.
    void* m_WrapperState[E_MEMORY_HEAP_ID_COUNT];
    /// Next free byte of the block for heap instances.
    u64 m_NextInstance;
};

/// The context while it exists (also during MemoryInit, before m_Initialized is set).
SMemoryContext* MemoryContextGet();

/// Takes size bytes at 64-byte alignment from the context block for a heap instance; null when full.
void* MemoryContextAllocInstance(SMemoryContext* context, u64 size);
