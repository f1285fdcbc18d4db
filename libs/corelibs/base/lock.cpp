// Owning mutex, scoped mutex lock and the reader/writer lock with its scopes.
#include "libs/corelibs/base/lock.h"

CMutex::CMutex() : m_Mutex(ThreadMutexCreate())
{
}

CMutex::~CMutex()
{
    if (m_Mutex)
        ThreadMutexDestroy(m_Mutex);
}

CScopedMutexLock::CScopedMutexLock(SThreadMutex* mutex) : m_Mutex(mutex)
{
    ThreadMutexLock(m_Mutex);
}

CScopedMutexLock::CScopedMutexLock(const CMutex& mutex) : CScopedMutexLock(mutex.GetHandle())
{
}

CScopedMutexLock::~CScopedMutexLock()
{
    ThreadMutexUnlock(m_Mutex);
}

CReadWriteLock::CReadWriteLock() : m_Mutex(ThreadMutexCreate()), m_Semaphore(ThreadSemaphoreCreate(1))
{
    m_ReaderCount.exchange(0);
}

CReadWriteLock::~CReadWriteLock()
{
    ThreadMutexDestroy(m_Mutex);
    ThreadSemaphoreDestroy(m_Semaphore);
}

// The semaphore stands for the data: the first reader takes it for all readers and the last gives it
// back. Readers enter under the mutex, so a writer waiting with the mutex held keeps later readers
// behind it; they leave without the mutex, so that writer cannot block their exit.
CScopedReadLock::CScopedReadLock(CReadWriteLock* lock) : m_Lock(lock)
{
    if (!m_Lock)
        return;
    ThreadMutexLock(m_Lock->m_Mutex);
    if (m_Lock->m_ReaderCount.fetch_add(1) == 0)
        ThreadSemaphoreWait(m_Lock->m_Semaphore);
    ThreadMutexUnlock(m_Lock->m_Mutex);
}

CScopedReadLock::~CScopedReadLock()
{
    if (m_Lock && m_Lock->m_ReaderCount.fetch_sub(1) == 1)
        ThreadSemaphorePost(m_Lock->m_Semaphore);
}

CScopedWriteLock::CScopedWriteLock(CReadWriteLock* lock) : m_Lock(lock)
{
    if (!m_Lock)
        return;
    ThreadMutexLock(m_Lock->m_Mutex);
    ThreadSemaphoreWait(m_Lock->m_Semaphore);
}

CScopedWriteLock::~CScopedWriteLock()
{
    if (!m_Lock)
        return;
    ThreadSemaphorePost(m_Lock->m_Semaphore);
    ThreadMutexUnlock(m_Lock->m_Mutex);
}
