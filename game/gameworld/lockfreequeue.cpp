// The bounded lock-free pointer queue: a Michael-Scott queue whose nodes come from a tagged free stack.
#include "game/gameworld/lockfreequeue.h"

#include <new>

CLockFreeQueue::CLockFreeQueue()
{
    m_Nodes = new SNode[NODE_COUNT];
    Reset();
}

CLockFreeQueue::~CLockFreeQueue()
{
    delete[] m_Nodes;
}

void CLockFreeQueue::Reset()
{
    // Free list: every node but node 0, which becomes the dummy.
    for (u32 i = 0; i < NODE_COUNT; ++i)
    {
        m_Nodes[i].m_Next.store(Make(i + 1 < NODE_COUNT ? i + 1 : NONE, 0), std::memory_order_relaxed);
        m_Nodes[i].m_Value.store(nullptr, std::memory_order_relaxed);
    }
    m_Nodes[0].m_Next.store(Make(NONE, 0), std::memory_order_relaxed);
    m_FreeHead.store(Make(1, 0), std::memory_order_relaxed);
    m_Head.store(Make(0, 0), std::memory_order_relaxed);
    m_Tail.store(Make(0, 0), std::memory_order_release);
}

u32 CLockFreeQueue::AllocNode()
{
    u32 head = m_FreeHead.load(std::memory_order_acquire);
    for (;;)
    {
        u32 index = Index(head);
        if (index == NONE)
            return NONE;
        u32 next = Index(m_Nodes[index].m_Next.load(std::memory_order_acquire));
        if (m_FreeHead.compare_exchange_weak(head, Make(next, Tag(head) + 1), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            return index;
    }
}

void CLockFreeQueue::FreeNode(u32 index)
{
    u32 head = m_FreeHead.load(std::memory_order_acquire);
    for (;;)
    {
        u32 link = m_Nodes[index].m_Next.load(std::memory_order_relaxed);
        m_Nodes[index].m_Next.store(Make(Index(head), Tag(link) + 1), std::memory_order_release);
        if (m_FreeHead.compare_exchange_weak(head, Make(index, Tag(head) + 1), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            return;
    }
}

bool CLockFreeQueue::Push(void* value)
{
    u32 node = AllocNode();
    if (node == NONE)
        return false;
    m_Nodes[node].m_Value.store(value, std::memory_order_relaxed);
    u32 link = m_Nodes[node].m_Next.load(std::memory_order_relaxed);
    m_Nodes[node].m_Next.store(Make(NONE, Tag(link) + 1), std::memory_order_release);
    for (;;)
    {
        u32 tail = m_Tail.load(std::memory_order_acquire);
        u32 next = m_Nodes[Index(tail)].m_Next.load(std::memory_order_acquire);
        if (tail != m_Tail.load(std::memory_order_acquire))
            continue;
        if (Index(next) == NONE)
        {
            if (m_Nodes[Index(tail)].m_Next.compare_exchange_weak(next, Make(node, Tag(next) + 1),
                                                                   std::memory_order_acq_rel))
            {
                m_Tail.compare_exchange_strong(tail, Make(node, Tag(tail) + 1), std::memory_order_acq_rel);
                return true;
            }
        }
        else
        {
            // A lagging tail is swung forward before trying again.
            m_Tail.compare_exchange_strong(tail, Make(Index(next), Tag(tail) + 1), std::memory_order_acq_rel);
        }
    }
}

bool CLockFreeQueue::Pop(void** value)
{
    for (;;)
    {
        u32 head = m_Head.load(std::memory_order_acquire);
        u32 tail = m_Tail.load(std::memory_order_acquire);
        u32 next = m_Nodes[Index(head)].m_Next.load(std::memory_order_acquire);
        if (head != m_Head.load(std::memory_order_acquire))
            continue;
        if (Index(head) == Index(tail))
        {
            if (Index(next) == NONE)
                return false;
            m_Tail.compare_exchange_strong(tail, Make(Index(next), Tag(tail) + 1), std::memory_order_acq_rel);
            continue;
        }
        if (Index(next) == NONE)
            continue;
        void* result = m_Nodes[Index(next)].m_Value.load(std::memory_order_relaxed);
        if (m_Head.compare_exchange_weak(head, Make(Index(next), Tag(head) + 1), std::memory_order_acq_rel))
        {
            *value = result;
            FreeNode(Index(head));
            return true;
        }
    }
}

bool CLockFreeQueue::Empty() const
{
    u32 head = m_Head.load(std::memory_order_acquire);
    return Index(m_Nodes[Index(head)].m_Next.load(std::memory_order_acquire)) == NONE;
}
