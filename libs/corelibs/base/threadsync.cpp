// Synchronisation primitives over POSIX: recursive mutexes, counting semaphores, condition variables,
// spin locks and thread-local slots.
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <new>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/threadinternal.h"

namespace
{
constexpr u32 SEMAPHORE_MAX_COUNT = 0x7FFFFFFF;
// Tries before a contended mutex blocks in the kernel.
constexpr u32 MUTEX_SPIN_COUNT = 1000;
// Failed exchanges before a spinning thread yields the processor.
constexpr u32 SPIN_TRIES_BEFORE_YIELD = 100;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

SThreadMutex* PrepareMutex(SThreadMutex* m, i32 in_place)
{
    m->m_InPlace = in_place;
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result == 0)
    {
        result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        if (result == 0)
            result = pthread_mutex_init(&m->m_Mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    if (result != 0)
    {
        VD_LOG_ERROR("CORELIBS", "Could not prepare a mutex: %s", ThreadErrorText(result));
        // A plain mutex still serialises; only re-entry by the holder would then block.
        pthread_mutex_t fallback = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
        m->m_Mutex = fallback;
    }
    VD_ASSERT_TEXT(result == 0, "InitializeCriticalSectionAndSpinCount(&(m->m_Mutex), 1000)");
    return m;
}
} // namespace

// ---- Mutexes --------------------------------------------------------------------------------------

SThreadMutex* ThreadMutexCreate()
{
    return PrepareMutex(new SThreadMutex, 0);
}

SThreadMutex* ThreadMutexInit(void* memory)
{
    return PrepareMutex(new (memory) SThreadMutex, 1);
}

void ThreadMutexDestroy(SThreadMutex* mutex)
{
    if (!mutex)
        return;
    int result = pthread_mutex_destroy(&mutex->m_Mutex);
    VD_ASSERT_MSG(result == 0, "destroying a mutex that is held");
    if (!mutex->m_InPlace)
        delete mutex;
}

void ThreadMutexLock(SThreadMutex* mutex)
{
    // Short waits are common: spin a little before sleeping in the kernel.
    for (u32 i = 0; i < MUTEX_SPIN_COUNT; ++i)
    {
        if (pthread_mutex_trylock(&mutex->m_Mutex) == 0)
            return;
        CpuRelax();
    }
    int result = pthread_mutex_lock(&mutex->m_Mutex);
    VD_ASSERT_MSG(result == 0, "pthread_mutex_lock: %s", ThreadErrorText(result));
}

bool ThreadMutexTryLock(SThreadMutex* mutex)
{
    return pthread_mutex_trylock(&mutex->m_Mutex) == 0;
}

void ThreadMutexUnlock(SThreadMutex* mutex)
{
    int result = pthread_mutex_unlock(&mutex->m_Mutex);
    VD_ASSERT_MSG(result == 0, "leaving a mutex that this thread does not hold");
}

// ---- Semaphores -----------------------------------------------------------------------------------

SThreadSemaphore* ThreadSemaphoreCreate(u32 initial_value)
{
    VD_ASSERT((int)initial_value >= 0 &&
              "The initial value is to large, Win32 semaphores can only handle signed int sizes.");
    // A count beyond the maximum is held at the maximum so the semaphore stays usable.
    if (initial_value > SEMAPHORE_MAX_COUNT)
        initial_value = SEMAPHORE_MAX_COUNT;
    SThreadSemaphore* s = new SThreadSemaphore;
    int result = sem_init(&s->m_Semaphore, 0, initial_value);
    VD_ASSERT_TEXT(result == 0, "s->m_Semaphore != 0");
    return s;
}

void ThreadSemaphoreDestroy(SThreadSemaphore* semaphore)
{
    if (!semaphore)
        return;
    sem_destroy(&semaphore->m_Semaphore);
    delete semaphore;
}

void ThreadSemaphorePost(SThreadSemaphore* semaphore)
{
    int result = sem_post(&semaphore->m_Semaphore);
    VD_ASSERT_TEXT(result == 0, "result == TRUE");
}

bool ThreadSemaphoreTryWait(SThreadSemaphore* semaphore)
{
    int result;
    do
        result = sem_trywait(&semaphore->m_Semaphore);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void ThreadSemaphoreWait(SThreadSemaphore* semaphore)
{
    int result;
    do
        result = sem_wait(&semaphore->m_Semaphore);
    while (result != 0 && errno == EINTR);
    VD_ASSERT_TEXT(result == 0, "dwWaitResult == WAIT_OBJECT_0");
}

// ---- Condition variables --------------------------------------------------------------------------

SThreadCond* ThreadCondCreate(SThreadMutex* mutex)
{
    SThreadCond* cond = new SThreadCond;
    cond->m_Mutex = mutex;
    int result = pthread_cond_init(&cond->m_Condition, nullptr);
    VD_ASSERT_MSG(result == 0, "pthread_cond_init: %s", ThreadErrorText(result));
    return cond;
}

void ThreadCondDestroy(SThreadCond* cond)
{
    if (!cond)
        return;
    pthread_cond_destroy(&cond->m_Condition);
    delete cond;
}

void ThreadCondSignal(SThreadCond* cond)
{
    pthread_cond_signal(&cond->m_Condition);
}

void ThreadCondBroadcast(SThreadCond* cond)
{
    pthread_cond_broadcast(&cond->m_Condition);
}

void ThreadCondWait(SThreadCond* cond)
{
    int result = pthread_cond_wait(&cond->m_Condition, &cond->m_Mutex->m_Mutex);
    VD_ASSERT_MSG(result == 0, "pthread_cond_wait: %s", ThreadErrorText(result));
}

// ---- Spin locks -----------------------------------------------------------------------------------

void ThreadSpinWordLock(i32* word)
{
    std::atomic_ref<i32> lock(*word);
    u32 tries = 0;
    while (lock.exchange(1, std::memory_order_seq_cst) == 1)
    {
        if (++tries == SPIN_TRIES_BEFORE_YIELD)
        {
            ThreadYield();
            tries = 0;
        }
    }
}

bool ThreadSpinWordTryLock(i32* word)
{
    return std::atomic_ref<i32>(*word).exchange(1, std::memory_order_seq_cst) != 1;
}

void ThreadSpinWordUnlock(i32* word)
{
    std::atomic_ref<i32>(*word).exchange(0, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

SThreadSpinlock* ThreadSpinlockCreate()
{
    return new SThreadSpinlock{0, 0};
}

SThreadSpinlock* ThreadSpinlockInit(void* memory)
{
    return new (memory) SThreadSpinlock{0, 1};
}

void ThreadSpinlockDestroy(SThreadSpinlock* lock)
{
    if (lock && !lock->m_InPlace)
        delete lock;
}

void ThreadSpinlockLock(SThreadSpinlock* lock)
{
    ThreadSpinWordLock(&lock->m_Lock);
}

bool ThreadSpinlockTryLock(SThreadSpinlock* lock)
{
    return ThreadSpinWordTryLock(&lock->m_Lock);
}

void ThreadSpinlockUnlock(SThreadSpinlock* lock)
{
    ThreadSpinWordUnlock(&lock->m_Lock);
}

// ---- Thread-local slots ---------------------------------------------------------------------------

void ThreadTlsCreate(SThreadTls* tls)
{
    pthread_key_t key;
    int result = pthread_key_create(&key, nullptr);
    std::atomic_ref<u32>(tls->m_TlsIndex).store(result == 0 ? u32(key) : THREAD_TLS_INVALID_INDEX,
                                                std::memory_order_release);
    if (result != 0)
        VD_LOG_ERROR("CORELIBS", "No thread-local slot left: %s", ThreadErrorText(result));
    VD_ASSERT_TEXT(result == 0, "tls->m_TlsIndex != TLS_OUT_OF_INDEXES");
}

void ThreadTlsDestroy(SThreadTls* tls)
{
    int ret = EINVAL;
    if (tls->m_TlsIndex != THREAD_TLS_INVALID_INDEX)
        ret = pthread_key_delete(pthread_key_t(tls->m_TlsIndex));
    tls->m_TlsIndex = THREAD_TLS_INVALID_INDEX;
    VD_ASSERT_TEXT(ret == 0, "ret");
}

void ThreadTlsCreateOnce(SThreadTls* tls, i32* guard)
{
    std::atomic_ref<u32> index(tls->m_TlsIndex);
    if (index.load(std::memory_order_acquire) != THREAD_TLS_INVALID_INDEX)
        return;
    ThreadSpinWordLock(guard);
    if (index.load(std::memory_order_relaxed) == THREAD_TLS_INVALID_INDEX)
        ThreadTlsCreate(tls); // a new slot reads null on every thread
    ThreadSpinWordUnlock(guard);
}

void* ThreadTlsGetValue(const SThreadTls* tls)
{
    u32 index = std::atomic_ref<u32>(const_cast<u32&>(tls->m_TlsIndex)).load(std::memory_order_acquire);
    if (index == THREAD_TLS_INVALID_INDEX)
        return nullptr;
    return pthread_getspecific(pthread_key_t(index));
}

void ThreadTlsSetValue(SThreadTls* tls, void* value)
{
    u32 index = std::atomic_ref<u32>(tls->m_TlsIndex).load(std::memory_order_acquire);
    VD_ASSERT_MSG(index != THREAD_TLS_INVALID_INDEX, "setting a value in a slot that is not allocated");
    if (index == THREAD_TLS_INVALID_INDEX)
        return;
    int result = pthread_setspecific(pthread_key_t(index), value);
    VD_ASSERT_MSG(result == 0, "pthread_setspecific: %s", ThreadErrorText(result));
}
