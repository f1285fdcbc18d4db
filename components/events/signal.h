// Typed signals and slots: a signal calls its connected callables in order; a connection object owns
// each link, and either side may go first. Slots may connect and disconnect slots while it emits.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "libs/corelibs/base/types.h"

class CSignalConnection;

/// One connected callable and the connection that owns it (null once disconnected).
template <typename TSignature>
struct SSignalSlot
{
    std::function<TSignature> m_Callable;
    CSignalConnection* m_Tracker = nullptr;

    SSignalSlot() = default;
    SSignalSlot(std::function<TSignature>&& callable) : m_Callable(std::move(callable)) {}
    SSignalSlot(SSignalSlot&& other) noexcept { Take(other); }
    SSignalSlot& operator=(SSignalSlot&& other) noexcept
    {
        if (this != &other)
            Take(other);
        return *this;
    }
    SSignalSlot(const SSignalSlot&) = delete;
    SSignalSlot& operator=(const SSignalSlot&) = delete;
    ~SSignalSlot() { Unlink(); }

    inline void Take(SSignalSlot& other) noexcept;
    inline void Unlink() noexcept;
};

/// Owns one connection; disconnects it when destroyed. Movable, not copyable.
class CSignalConnection
{
public:
    CSignalConnection() = default;
    CSignalConnection(CSignalConnection&& other) noexcept { Take(other); }
    CSignalConnection& operator=(CSignalConnection&& other) noexcept
    {
        if (this != &other)
        {
            Disconnect();
            Take(other);
        }
        return *this;
    }
    CSignalConnection(const CSignalConnection&) = delete;
    CSignalConnection& operator=(const CSignalConnection&) = delete;
    ~CSignalConnection() { Disconnect(); }

    /// Ends the connection: the slot is no longer called and is removed later. Nothing when unlinked.
    void Disconnect()
    {
        if (m_Link)
        {
            *m_Link = nullptr;
            m_Link = nullptr;
        }
    }
    bool IsConnected() const { return m_Link != nullptr; }

private:
    template <typename> friend struct SSignalSlot;
    template <typename> friend class CSignal;

    void Take(CSignalConnection& other)
    {
        m_Link = other.m_Link;
        other.m_Link = nullptr;
        if (m_Link)
            *m_Link = this;
    }

    /// The tracker field of the slot this connection owns.
    CSignalConnection** m_Link = nullptr;
};

template <typename TSignature>
void SSignalSlot<TSignature>::Take(SSignalSlot& other) noexcept
{
    Unlink();
    m_Callable = std::move(other.m_Callable);
    m_Tracker = other.m_Tracker;
    other.m_Tracker = nullptr;
    if (m_Tracker)
        m_Tracker->m_Link = &m_Tracker;
}

template <typename TSignature>
void SSignalSlot<TSignature>::Unlink() noexcept
{
    if (m_Tracker)
    {
        m_Tracker->m_Link = nullptr;
        m_Tracker = nullptr;
    }
}

template <typename TSignature>
class CSignal;

/// A signal of call signature void (TArgs...).
template <typename... TArgs>
class CSignal<void(TArgs...)>
{
public:
    typedef SSignalSlot<void(TArgs...)> TSlot;

    CSignal() = default;
    CSignal(CSignal&& other) noexcept
        : m_Slots(std::move(other.m_Slots)), m_Pending(std::move(other.m_Pending))
    {
        other.m_Slots.clear();
        other.m_Pending.clear();
    }
    CSignal& operator=(CSignal&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            m_Slots = std::move(other.m_Slots);
            m_Pending = std::move(other.m_Pending);
            other.m_Slots.clear();
            other.m_Pending.clear();
        }
        return *this;
    }
    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;
    ~CSignal() { Clear(); }

    /// Stores the callable as a new slot and returns the connection that owns it.
    template <typename TCallable>
    [[nodiscard]] CSignalConnection Connect(TCallable&& callable)
    {
        CSignalConnection connection;
        TSlot slot(std::function<void(TArgs...)>(std::forward<TCallable>(callable)));
        // The main list never reallocates here: an emission may be walking it.
        std::vector<TSlot>* list = &m_Slots;
        if (m_Slots.size() == m_Slots.capacity())
        {
            RemoveDisconnected(m_Pending);
            list = &m_Pending;
        }
        list->push_back(std::move(slot));
        TSlot& stored = list->back();
        stored.m_Tracker = &connection;
        connection.m_Link = &stored.m_Tracker;
        return connection;
    }

    /// Calls every connected slot in order; arguments are passed by reference.
    void Emit(TArgs&... arguments)
    {
        if (m_Depth > 0)
        {
            // A nested emission (from inside a slot) only calls: the outer one owns the lists, and
            // nothing may move or free the slots it is walking.
            const size_t end = m_Slots.size();
            for (size_t i = 0; i < end; ++i)
                if (m_Slots[i].m_Tracker)
                    m_Slots[i].m_Callable(arguments...);
            return;
        }
        for (TSlot& slot : m_Pending)
            if (slot.m_Tracker)
                m_Slots.push_back(std::move(slot));
        m_Pending.clear();

        ++m_Depth;
        const size_t end = m_Slots.size();
        size_t kept = 0;
        for (size_t i = 0; i < end; ++i)
        {
            if (!m_Slots[i].m_Tracker)
                continue;
            m_Slots[i].m_Callable(arguments...);
            kept = KeepIfConnected(m_Slots, i, kept);
        }
        // Slots connected during the walk stay, behind the kept ones.
        for (size_t i = end; i < m_Slots.size(); ++i)
            kept = KeepIfConnected(m_Slots, i, kept);
        m_Slots.erase(m_Slots.begin() + ptrdiff_t(kept), m_Slots.end());
        --m_Depth;
    }

    /// Emit for arguments given by value.
    template <typename... TValues>
    void operator()(TValues&&... values)
    {
        Emit(values...);
    }

    /// Number of slots held (connected or waiting to be removed), main and pending.
    size_t GetSlotCount() const { return m_Slots.size() + m_Pending.size(); }

private:
    /// Moves slot i down to position `kept` when it is still connected; returns the new kept count.
    static size_t KeepIfConnected(std::vector<TSlot>& list, size_t i, size_t kept)
    {
        if (!list[i].m_Tracker)
            return kept;
        if (kept != i)
            list[kept] = std::move(list[i]);
        return kept + 1;
    }

    static void RemoveDisconnected(std::vector<TSlot>& list)
    {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
            kept = KeepIfConnected(list, i, kept);
        list.erase(list.begin() + ptrdiff_t(kept), list.end());
    }

    void Clear()
    {
        m_Pending.clear();
        m_Slots.clear();
    }

    std::vector<TSlot> m_Slots;
    std::vector<TSlot> m_Pending;
    u32 m_Depth = 0;
};
