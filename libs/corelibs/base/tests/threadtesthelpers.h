// Helpers for the thread and lock tests: worker counts, a one-shot event and waiting until a thread
// is asleep in the kernel (so that "it waits" is observed, not assumed after a sleep).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"

/// The worker counts the concurrent tests run over.
inline constexpr u32 kWorkerCounts[] = {0, 1, 2, 4, 8};

/// A semaphore owned for the length of a test.
class CTestSemaphore
{
public:
    explicit CTestSemaphore(u32 initial = 0) : m_Semaphore(ThreadSemaphoreCreate(initial)) {}
    ~CTestSemaphore() { ThreadSemaphoreDestroy(m_Semaphore); }
    CTestSemaphore(const CTestSemaphore&) = delete;
    CTestSemaphore& operator=(const CTestSemaphore&) = delete;
    void Post() { ThreadSemaphorePost(m_Semaphore); }
    void Wait() { ThreadSemaphoreWait(m_Semaphore); }
    bool TryWait() { return ThreadSemaphoreTryWait(m_Semaphore); }

private:
    SThreadSemaphore* m_Semaphore;
};

/// Scheduler state letter of a thread of this process ('R' running, 'S' asleep, ...), or 0.
inline char TestThreadState(u32 thread_id)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/stat", thread_id);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char text[512] = {};
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // "tid (comm) S ...": the name may hold spaces and parentheses, so look after the last ')'.
    const char* close = std::strrchr(text, ')');
    return close && close[1] == ' ' ? close[2] : 0;
}

/// Waits (yielding, never sleeping) until the thread is asleep in the kernel, i.e. blocked on
/// something. Returns false only if that has not happened within a minute, a broken test.
inline bool TestWaitUntilBlocked(u32 thread_id)
{
    const u64 limit = TimerGetTicks() + 60ull * TIMER_FREQUENCY;
    while (TestThreadState(thread_id) != 'S')
    {
        if (TimerGetTicks() > limit)
            return false;
        ThreadYield();
    }
    return true;
}

// Runs body(index) on `workers` threads made by ThreadCreate, then during() on the calling thread,
// and waits for all of them.
template <typename TBody, typename TDuring>
void TestRunWorkers(u32 workers, TBody body, TDuring during)
{
    struct SWorker
    {
        TBody* m_Body;
        u32 m_Index;
    };
    std::vector<SWorker> slots(workers);
    std::vector<SThread*> threads;
    for (u32 i = 0; i < workers; ++i)
    {
        slots[i] = {&body, i};
        threads.push_back(ThreadCreate(
            "Test worker",
            [](void* p) {
                SWorker* w = static_cast<SWorker*>(p);
                (*w->m_Body)(w->m_Index);
            },
            &slots[i], 0));
    }
    during();
    for (SThread* thread : threads)
        ThreadDestroy(thread);
}

template <typename TBody>
void TestRunWorkers(u32 workers, TBody body)
{
    TestRunWorkers(workers, body, [] {});
}

// Answers on another thread, for checks that the calling thread's own re-entry would hide.
template <typename TQuery>
bool TestAskAnotherThread(TQuery query)
{
    struct SQuestion
    {
        TQuery* m_Query;
        bool m_Answer;
    } question{&query, false};
    SThread* thread = ThreadCreate(
        "Asker",
        [](void* p) {
            SQuestion* q = static_cast<SQuestion*>(p);
            q->m_Answer = (*q->m_Query)();
        },
        &question, 0);
    ThreadDestroy(thread);
    return question.m_Answer;
}

/// True when another thread can enter the mutex now (it leaves again at once).
inline bool TestOtherThreadCanEnter(SThreadMutex* mutex)
{
    return TestAskAnotherThread([mutex] {
        bool entered = ThreadMutexTryLock(mutex);
        if (entered)
            ThreadMutexUnlock(mutex);
        return entered;
    });
}
