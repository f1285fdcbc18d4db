// Owning and scoped lock classes over the core mutex and semaphore: CMutex, CScopedMutexLock, the
// reader/writer lock with its read and write scopes, and the non-blocking CAssertingMutex guard.
#pragma once

#include <atomic>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/thread.h"

/// Owns one recursive mutex for its lifetime.
class CMutex
{
public:
    /// Creates the mutex (ThreadMutexCreate).
    CMutex();
    /// Destroys the mutex unless the handle is null.
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    /// The mutex handle, for CScopedMutexLock or ThreadMutexLock/ThreadMutexUnlock.
    SThreadMutex* GetHandle() const { return m_Mutex; }

protected:
    SThreadMutex* m_Mutex;
};

/// Holds a mutex from construction to the end of the scope, on every path out of it.
class CScopedMutexLock
{
public:
    /// Enters the mutex (ThreadMutexLock).
    explicit CScopedMutexLock(SThreadMutex* mutex);
    /// Enters the mutex that the CMutex owns.
    explicit CScopedMutexLock(const CMutex& mutex);
    /// Leaves the mutex (ThreadMutexUnlock).
    ~CScopedMutexLock();
    CScopedMutexLock(const CScopedMutexLock&) = delete;
    CScopedMutexLock& operator=(const CScopedMutexLock&) = delete;

private:
    SThreadMutex* m_Mutex;
};

/// Many readers or one writer. A writer that waits for the readers to leave keeps new readers out
/// until it has left. Read scopes do not nest once a writer waits, and a writer must not open a read
/// scope on the same lock.
class CReadWriteLock
{
public:
    CReadWriteLock();
    ~CReadWriteLock();
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

private:
    friend class CScopedReadLock;
    friend class CScopedWriteLock;

    SThreadMutex* m_Mutex;         // writers hold it for the whole change, readers only while entering
    SThreadSemaphore* m_Semaphore; // count 1: the data, taken by the first reader or by a writer
    std::atomic<i32> m_ReaderCount;
};

/// A read scope on a CReadWriteLock; a null lock makes a scope that does nothing.
class CScopedReadLock
{
public:
    explicit CScopedReadLock(CReadWriteLock* lock);
    ~CScopedReadLock();
    CScopedReadLock(const CScopedReadLock&) = delete;
    CScopedReadLock& operator=(const CScopedReadLock&) = delete;

private:
    CReadWriteLock* m_Lock;
};

/// A write scope on a CReadWriteLock; a null lock makes a scope that does nothing.
class CScopedWriteLock
{
public:
    explicit CScopedWriteLock(CReadWriteLock* lock);
    ~CScopedWriteLock();
    CScopedWriteLock(const CScopedWriteLock&) = delete;
    CScopedWriteLock& operator=(const CScopedWriteLock&) = delete;

private:
    CReadWriteLock* m_Lock;
};

/// A debug guard that never blocks: it reports overlapping use of what it guards. Exclusive use keeps
/// the count between 0 and 1. For shared use the count rests at 2: readers raise it, and a single
/// writer lowers it to 1 while no reader is inside. The checks, and the counting with them, exist
/// only in builds with asserts.
class CAssertingMutex
{
public:
    explicit CAssertingMutex(i32 initial_count = 0) : m_Count(initial_count) {}
    CAssertingMutex(const CAssertingMutex&) = delete;
    CAssertingMutex& operator=(const CAssertingMutex&) = delete;

    /// Exclusive entry: reports a second entrant.
    void Enter() { VD_ASSERT(AtomicIncrement(&m_Count) == 0); }
    /// Exclusive exit: reports an exit without a matching entry.
    void Leave() { VD_ASSERT(AtomicDecrement(&m_Count) == 1); }
    /// Shared entry: reports a reader arriving while the writer is inside.
    void EnterRead() { VD_ASSERT(AtomicIncrement(&m_Count) >= 2); }
    /// Shared exit: reports a reader leaving that never entered.
    void LeaveRead() { VD_ASSERT(AtomicDecrement(&m_Count) > 2); }
    /// Writer entry: reports readers or another writer inside.
    void EnterWrite() { VD_ASSERT(AtomicDecrement(&m_Count) == 2); }
    /// Writer exit: reports anyone who entered during the write.
    void LeaveWrite() { VD_ASSERT(AtomicIncrement(&m_Count) == 1); }

    /// The current count.
    i32 GetCount() const { return m_Count.load(); }

private:
    // Both return the value before the change.
    static i32 AtomicIncrement(std::atomic<i32>* count) { return count->fetch_add(1); }
    static i32 AtomicDecrement(std::atomic<i32>* count) { return count->fetch_sub(1); }

    std::atomic<i32> m_Count;
};
