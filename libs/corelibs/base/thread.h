// Threads configured by name from a settings table, thread-local slots, and the synchronisation
// primitives (recursive mutex, counting semaphore, condition variable, spin lock) over POSIX threads.
#pragma once

#include <pthread.h>

#include "libs/corelibs/base/types.h"

typedef void (*ThreadFunction)(void* argument);

enum EThreadPriority : i32
{
    E_THREAD_PRIORITY_LOW = 0,
    E_THREAD_PRIORITY_NORMAL = 1,
    E_THREAD_PRIORITY_HIGH = 2,
};

/// Ideal-processor value meaning "no preference".
constexpr i32 THREAD_AFFINITY_IDEAL_PROCESSOR_ANY = -1;
/// Affinity mask of every processor (bit n = logical processor n).
constexpr u64 THREAD_AFFINITY_ALL = ~u64(0);
/// Index of a thread-local slot that is not allocated.
constexpr u32 THREAD_TLS_INVALID_INDEX = 0xFFFFFFFFu;
/// Longest name a thread record keeps (the operating system shows only the first 15 characters).
constexpr u32 THREAD_NAME_MAX_LENGTH = 127;

/// One row of the settings table. The table ends with a row whose name is null; that row applies to
/// every thread whose name is not listed.
struct SThreadSettings
{
    const char* m_Name;
    i32 m_Priority;
    u64 m_AffinityMask;
    i32 m_IdealProcessor;
    void* m_InitArgument;
    ThreadFunction m_InitFunction;
};

struct SThread;
struct SThreadSemaphore;
struct SThreadCond;

/// A thread-local slot: its index, THREAD_TLS_INVALID_INDEX while not allocated.
struct SThreadTls
{
    u32 m_TlsIndex = THREAD_TLS_INVALID_INDEX;
};

/// A recursive mutex. Complete so that it can be prepared in caller memory with ThreadMutexInit.
struct SThreadMutex
{
    pthread_mutex_t m_Mutex;
    i32 m_InPlace; // 1 = prepared in caller memory, 0 = allocated by ThreadMutexCreate
};

/// A spin lock: lock word (0 free, 1 taken) and the in-place flag as for SThreadMutex.
struct SThreadSpinlock
{
    i32 m_Lock;
    i32 m_InPlace;
};

// ---- Settings -------------------------------------------------------------------------------------

/// The built-in table: only the last row (normal priority, all processors, any ideal processor).
const SThreadSettings* ThreadGetDefaultSettingsTable();
/// Installs a settings table (the caller keeps it alive); null restores the built-in table.
void ThreadSetSettingsTable(const SThreadSettings* table);
/// The first row whose name equals the given one byte for byte, else the table's last row (also for null).
const SThreadSettings* ThreadFindSettings(const char* name);

// ---- Threads --------------------------------------------------------------------------------------

/// Creates and starts a thread running entry(argument), configured from the settings row of its name.
/// The stack is the size rounded up to a multiple of 4096 (at least 4096), raised to the system minimum.
/// Never null: when the system cannot start the thread the failure is reported and logged and the
/// record has no thread (ThreadIsCreated is false); ThreadDestroy and ThreadDetach accept it.
SThread* ThreadCreate(const char* name, ThreadFunction entry, void* argument, u64 stack_size);
/// True when the record has a running (or finished, not yet joined) operating-system thread.
bool ThreadIsCreated(const SThread* thread);
/// Waits without time-out until the thread has ended, then frees the record. Null does nothing.
void ThreadDestroy(SThread* thread);
/// Waits until the thread has started its body, then lets it run on unsupervised; the record stays
/// valid for the thread itself and is freed when its body returns. Null does nothing.
void ThreadDetach(SThread* thread);
/// Gives the calling thread (one not started by ThreadCreate) a record with the name and applies its
/// settings. A thread that already has a record reports "thread == NULL" and gets null.
SThread* ThreadAttachCurrent(const char* name);
/// Releases the record of a thread made by ThreadAttachCurrent, on that thread.
void ThreadDetachCurrent();
/// The calling thread's record, or null.
SThread* ThreadGetCurrent();
/// The calling thread's name, or ThreadGetFallbackName() for a thread without a record.
const char* ThreadGetName();
/// Same as ThreadGetName.
inline const char* ThreadGetCurrentName()
{
    return ThreadGetName();
}
/// The name stored in a record.
const char* ThreadGetNameOf(const SThread* thread);
/// "Unknown Thread (Function temporarily disabled for Win32)".
const char* ThreadGetFallbackName();
/// Stores the name (cut to 127 characters) and names the system thread with its first 15 characters.
void ThreadSetName(SThread* thread, const char* name);
/// E_THREAD_PRIORITY_*; best effort: a change the system does not permit is logged and skipped.
void ThreadSetPriority(SThread* thread, i32 priority);
/// The thread's priority as read from the system, mapped onto E_THREAD_PRIORITY_*.
i32 ThreadGetPriority(const SThread* thread);
/// Restricts the thread to mask & process mask; records the ideal processor (-1 or 0..63).
void ThreadSetAffinity(SThread* thread, u64 affinity_mask, i32 ideal_proc);
/// The thread's affinity mask; writes the recorded ideal processor through ideal_proc when given.
u64 ThreadGetAffinity(const SThread* thread, i32* ideal_proc);
/// The processors the process may use (processors 0..63).
u64 ThreadGetProcessAffinity();
/// Sets the processors the process may use and moves every thread of the process onto them.
void ThreadSetProcessAffinity(u64 mask);
/// The system id of the calling thread.
u32 ThreadGetCurrentID();
/// Without a pointer, the system's online logical processors; with one, the logical processors this
/// process may run on, and their number of processor cores written through the pointer.
u32 ThreadGetNumProcessors(u32* core_count);
/// The processor running the calling thread.
u32 ThreadGetCurrentProcessor();
/// Size of the calling thread's stack mapping.
u64 ThreadGetStackRegionSize();
/// Sleeps the calling thread; 0 returns at once without giving up the processor.
void ThreadSleep(u32 milliseconds);
/// Gives up the rest of the time slice to another ready thread.
void ThreadYield();
/// True when a debugger is attached to the process.
bool ThreadIsDebuggerPresent();

// ---- Thread-local slots ---------------------------------------------------------------------------

/// Allocates a slot; reports "tls->m_TlsIndex != TLS_OUT_OF_INDEXES" (index stays invalid) when none is left.
void ThreadTlsCreate(SThreadTls* tls);
/// Frees the slot (reports "ret" when the system refuses) and marks it invalid.
void ThreadTlsDestroy(SThreadTls* tls);
/// Allocates the slot once per process under the spin-lock word guard, testing again inside the lock.
void ThreadTlsCreateOnce(SThreadTls* tls, i32* guard);
/// The calling thread's value in the slot; null when never set or when the slot is not allocated.
void* ThreadTlsGetValue(const SThreadTls* tls);
/// Sets the calling thread's value in the slot.
void ThreadTlsSetValue(SThreadTls* tls, void* value);
/// Same as ThreadTlsCreate.
inline void ThreadTlsAlloc(SThreadTls* tls)
{
    ThreadTlsCreate(tls);
}
/// Same as ThreadTlsDestroy.
inline void ThreadTlsFree(SThreadTls* tls)
{
    ThreadTlsDestroy(tls);
}

// ---- Mutexes --------------------------------------------------------------------------------------

/// A new recursive mutex (allocated).
SThreadMutex* ThreadMutexCreate();
/// Prepares a recursive mutex in caller memory (sizeof(SThreadMutex) bytes, aligned for it).
SThreadMutex* ThreadMutexInit(void* memory);
/// Deletes the mutex; frees the record unless it was prepared in caller memory. Null does nothing.
void ThreadMutexDestroy(SThreadMutex* mutex);
/// Enters the mutex, waiting while another thread holds it; the holder may enter again.
void ThreadMutexLock(SThreadMutex* mutex);
/// Enters without waiting; true when entered (always for the thread that already holds it).
bool ThreadMutexTryLock(SThreadMutex* mutex);
/// Leaves the mutex once.
void ThreadMutexUnlock(SThreadMutex* mutex);

// ---- Semaphores -----------------------------------------------------------------------------------

/// A counting semaphore with maximum count 0x7FFFFFFF.
SThreadSemaphore* ThreadSemaphoreCreate(u32 initial_value);
/// Frees the semaphore; null does nothing.
void ThreadSemaphoreDestroy(SThreadSemaphore* semaphore);
/// Releases one count (reports "result == TRUE" beyond the maximum).
void ThreadSemaphorePost(SThreadSemaphore* semaphore);
/// Takes one count when available, without waiting.
bool ThreadSemaphoreTryWait(SThreadSemaphore* semaphore);
/// Waits without time-out and takes one count.
void ThreadSemaphoreWait(SThreadSemaphore* semaphore);

// ---- Condition variables --------------------------------------------------------------------------

/// A condition variable used with the given mutex.
SThreadCond* ThreadCondCreate(SThreadMutex* mutex);
/// Frees the condition variable; null does nothing.
void ThreadCondDestroy(SThreadCond* cond);
/// Wakes one waiter, if any.
void ThreadCondSignal(SThreadCond* cond);
/// Wakes every waiter.
void ThreadCondBroadcast(SThreadCond* cond);
/// Releases the mutex (held once by the caller), waits without time-out and takes it again; wake-ups
/// may be spurious, so the caller tests its condition again.
void ThreadCondWait(SThreadCond* cond);
/// Same as ThreadCondCreate.
inline SThreadCond* ThreadConditionCreate(SThreadMutex* mutex)
{
    return ThreadCondCreate(mutex);
}
/// Same as ThreadCondDestroy.
inline void ThreadConditionDestroy(SThreadCond* cond)
{
    ThreadCondDestroy(cond);
}
/// Same as ThreadCondSignal.
inline void ThreadConditionSignal(SThreadCond* cond)
{
    ThreadCondSignal(cond);
}
/// Same as ThreadCondWait.
inline void ThreadConditionWait(SThreadCond* cond)
{
    ThreadCondWait(cond);
}

// ---- Spin locks -----------------------------------------------------------------------------------

/// A new unlocked spin lock (allocated).
SThreadSpinlock* ThreadSpinlockCreate();
/// Prepares an unlocked spin lock in caller memory.
SThreadSpinlock* ThreadSpinlockInit(void* memory);
/// Frees the lock unless it was prepared in caller memory. Null does nothing.
void ThreadSpinlockDestroy(SThreadSpinlock* lock);
/// Takes the lock, spinning; yields the processor after every 100 failed tries. Not re-entrant.
void ThreadSpinlockLock(SThreadSpinlock* lock);
/// Takes the lock when free; false when it is held (by anyone, the caller included).
bool ThreadSpinlockTryLock(SThreadSpinlock* lock);
/// Releases the lock with a full barrier.
void ThreadSpinlockUnlock(SThreadSpinlock* lock);

/// The same three steps on a bare lock word (0 free, 1 taken), for process-wide guards.
void ThreadSpinWordLock(i32* word);
bool ThreadSpinWordTryLock(i32* word);
void ThreadSpinWordUnlock(i32* word);
