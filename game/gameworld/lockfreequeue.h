// A bounded multi-producer, multi-consumer FIFO of pointers over a fixed pool of cache-line nodes,
// linked by 16-bit node indices with 16-bit modification tags (no allocation after construction).
#pragma once

#include <atomic>

#include "libs/corelibs/base/types.h"

class CLockFreeQueue
{
public:
    /// Nodes in the pool; one is always the queue's dummy node, so CAPACITY pointers fit at once.
    static constexpr u32 NODE_COUNT = 6001;
    static constexpr u32 CAPACITY = NODE_COUNT - 1;
    /// The index that names no node.
    static constexpr u32 NONE = NODE_COUNT;

    CLockFreeQueue();
    ~CLockFreeQueue();
    CLockFreeQueue(const CLockFreeQueue&) = delete;
    CLockFreeQueue& operator=(const CLockFreeQueue&) = delete;

    /// Appends a pointer; false (nothing queued) when every node is in use. Any thread.
    bool Push(void* value);
    /// Takes the oldest pointer; false when the queue is empty. Any thread.
    bool Pop(void** value);
    /// True when nothing is queued (a snapshot).
    bool Empty() const;
    /// Pops everything and puts every node back into the free list. No other thread may use it then.
    void Reset();

private:
    struct alignas(64) SNode
    {
        std::atomic<u32> m_Next;
        // Atomic because a consumer may read a node's value while a slower consumer's node is recycled and
        // refilled by a producer; the read is thrown away when its head exchange fails, but it must not be a
        // data race.
        std::atomic<void*> m_Value;
    };

    static u32 Index(u32 word) { return word & 0xFFFF; }
    static u32 Tag(u32 word) { return word >> 16; }
    static u32 Make(u32 index, u32 tag) { return (index & 0xFFFF) | ((tag & 0xFFFF) << 16); }

    u32 AllocNode();
    void FreeNode(u32 index);

    alignas(64) std::atomic<u32> m_Head;
    alignas(64) std::atomic<u32> m_Tail;
    SNode* m_Nodes;
    alignas(64) std::atomic<u32> m_FreeHead;
};
