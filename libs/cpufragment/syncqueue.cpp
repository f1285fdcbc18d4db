// The sync queue: a ring of depth slots of which one always stays empty, so that full and empty can be
// told apart from the two indices alone.
#include "libs/cpufragment/syncqueue.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"

i32 SyncQueueInit(SSyncQueue* queue, void* buffer, u32 entry_size, u32 depth)
{
    if (!queue)
        return -1;
    VD_ASSERT(buffer != 0);
    VD_ASSERT(entry_size != 0);
    VD_ASSERT(depth != 0);
    ThreadSpinlockInit(&queue->m_PopLock);
    ThreadSpinlockInit(&queue->m_PushLock);
    queue->m_Buffer = static_cast<u8*>(buffer);
    queue->m_EntrySize = entry_size;
    queue->m_Depth = depth;
    return SyncQueueReset(queue);
}

i32 SyncQueueDestroy(SSyncQueue* queue)
{
    if (!queue)
        return -1;
    ThreadSpinlockDestroy(&queue->m_PopLock);
    ThreadSpinlockDestroy(&queue->m_PushLock);
    return 0;
}

i32 SyncQueueReset(SSyncQueue* queue)
{
    if (!queue)
        return -1;
    ThreadSpinlockLock(&queue->m_PushLock);
    ThreadSpinlockLock(&queue->m_PopLock);
    queue->m_ReadIndex.store(0, std::memory_order_relaxed);
    queue->m_WriteIndex.store(0, std::memory_order_relaxed);
    if (queue->m_Buffer)
        memset(queue->m_Buffer, 0, u64(queue->m_EntrySize) * queue->m_Depth);
    ThreadSpinlockUnlock(&queue->m_PopLock);
    ThreadSpinlockUnlock(&queue->m_PushLock);
    return 0;
}

i32 SyncQueueTryPush(SSyncQueue* queue, const void* entry)
{
    if (!queue)
        return -1;
    ThreadSpinlockLock(&queue->m_PushLock);
    const u32 write = queue->m_WriteIndex.load(std::memory_order_relaxed);
    const u32 next = write + 1 == queue->m_Depth ? 0 : write + 1;
    if (next == queue->m_ReadIndex.load(std::memory_order_acquire))
    {
        ThreadSpinlockUnlock(&queue->m_PushLock);
        return -1;
    }
    memcpy(queue->m_Buffer + u64(next) * queue->m_EntrySize, entry, queue->m_EntrySize);
    queue->m_WriteIndex.store(next, std::memory_order_release);
    ThreadSpinlockUnlock(&queue->m_PushLock);
    return 0;
}

i32 SyncQueuePush(SSyncQueue* queue, const void* entry)
{
    if (!queue)
        return -1;
    while (SyncQueueTryPush(queue, entry) != 0)
        ThreadYield();
    return 0;
}

i32 SyncQueueTryPop(SSyncQueue* queue, void* out_entry)
{
    if (!queue)
        return -1;
    // Looking before locking keeps idle consumers off the lock's cache line.
    if (SyncQueueIsEmpty(queue))
        return -1;
    ThreadSpinlockLock(&queue->m_PopLock);
    const u32 read = queue->m_ReadIndex.load(std::memory_order_relaxed);
    if (read == queue->m_WriteIndex.load(std::memory_order_acquire))
    {
        ThreadSpinlockUnlock(&queue->m_PopLock);
        return -1;
    }
    const u32 next = read + 1 == queue->m_Depth ? 0 : read + 1;
    memcpy(out_entry, queue->m_Buffer + u64(next) * queue->m_EntrySize, queue->m_EntrySize);
    queue->m_ReadIndex.store(next, std::memory_order_release);
    ThreadSpinlockUnlock(&queue->m_PopLock);
    return 0;
}

i32 SyncQueuePop(SSyncQueue* queue, void* out_entry)
{
    if (!queue)
        return -1;
    while (SyncQueueTryPop(queue, out_entry) != 0)
        ThreadYield();
    return 0;
}

i32 SyncQueueGetCount(SSyncQueue* queue)
{
    if (!queue)
        return -1;
    const u32 read = queue->m_ReadIndex.load(std::memory_order_acquire);
    const u32 write = queue->m_WriteIndex.load(std::memory_order_acquire);
    return i32(write >= read ? write - read : write + queue->m_Depth - read);
}

bool SyncQueueIsEmpty(const SSyncQueue* queue)
{
    return queue->m_ReadIndex.load(std::memory_order_acquire) == queue->m_WriteIndex.load(std::memory_order_acquire);
}
