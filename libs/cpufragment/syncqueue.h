// The sync queue: a fixed ring of equal-size entries for many producers and many consumers. Pushes
// serialise on one lock and pops on another; each side moves only its own index.
#pragma once

#include <atomic>

#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/types.h"

struct SSyncQueue
{
    SThreadSpinlock m_PopLock;
    SThreadSpinlock m_PushLock;
    u8* m_Buffer;
    u32 m_EntrySize;
    u32 m_Depth;
    alignas(64) std::atomic<u32> m_ReadIndex;
    alignas(64) std::atomic<u32> m_WriteIndex;
};

/// Prepares the queue over a caller buffer of entry_size * depth bytes; it holds at most depth - 1.
i32 SyncQueueInit(SSyncQueue* queue, void* buffer, u32 entry_size, u32 depth);
/// Releases the locks; the buffer stays the caller's.
i32 SyncQueueDestroy(SSyncQueue* queue);
/// Empties the queue and zeroes its buffer.
i32 SyncQueueReset(SSyncQueue* queue);
/// Copies one entry in; -1 when full (or a null queue).
i32 SyncQueueTryPush(SSyncQueue* queue, const void* entry);
/// Copies one entry in, yielding while full.
i32 SyncQueuePush(SSyncQueue* queue, const void* entry);
/// Copies the oldest entry out; -1 when empty (or a null queue).
i32 SyncQueueTryPop(SSyncQueue* queue, void* out_entry);
/// Copies the oldest entry out, yielding while empty.
i32 SyncQueuePop(SSyncQueue* queue, void* out_entry);
/// Entries held now (a snapshot).
i32 SyncQueueGetCount(SSyncQueue* queue);
/// True when nothing is held (a snapshot, without taking a lock).
bool SyncQueueIsEmpty(const SSyncQueue* queue);
