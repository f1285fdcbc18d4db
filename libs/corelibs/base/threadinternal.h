// Layout of the thread, semaphore and condition-variable records, shared by the thread sources and
// their tests; code elsewhere uses the records only through thread.h.
#pragma once

#include <semaphore.h>

#include <cstring>

#include <atomic>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/thread.h"

struct SThreadSemaphore
{
    sem_t m_Semaphore;
};

struct SThreadCond
{
    pthread_cond_t m_Condition;
    SThreadMutex* m_Mutex;
};

/// How a started thread's record is released: by the thread when its body returns after a detach,
/// or by ThreadDetach when the body had already returned.
enum EThreadRelease : u32
{
    E_THREAD_RELEASE_RUNNING = 0,
    E_THREAD_RELEASE_ENDED = 1,
    E_THREAD_RELEASE_DETACHED = 2,
};

struct SThread
{
    pthread_t m_Thread;
    bool m_HasThread;           // false for a record whose thread could not be created
    bool m_Attached;            // made by ThreadAttachCurrent for a thread started elsewhere
    ThreadFunction m_Entry;     // null for an attached thread
    void* m_Argument;
    std::atomic<u32> m_ThreadId; // 0 until the started thread has published it
    char m_Name[THREAD_NAME_MAX_LENGTH + 1];
    SThreadSemaphore* m_StartSemaphore;
    void* m_InitArgument;
    ThreadFunction m_InitFunction;
    u64 m_StackSize;        // as requested by the caller
    u64 m_OsStackSize;      // as given to the system
    i32 m_IdealProcessor;   // recorded only: the system has no ideal-processor hint
    std::atomic<bool> m_SettingsApplied;
    std::atomic<u32> m_Release;
};

/// Text of a system error number (thread-safe, never null).
inline const char* ThreadErrorText(int error)
{
    const char* text = strerrordesc_np(error);
    return text ? text : "unknown error";
}

/// A requested stack size rounded up to a multiple of 4096, at least 4096.
u64 ThreadStackSizeRound(u64 requested);
/// Stack size given to the system for a requested size: ThreadStackSizeRound, raised to the system minimum.
u64 ThreadStackSizeForRequest(u64 requested);

