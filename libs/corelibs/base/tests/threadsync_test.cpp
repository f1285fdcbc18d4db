// Mutexes, semaphores, condition variables, spin locks and thread-local slots, alone and under
// several worker counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "libs/corelibs/base/tests/threadtesthelpers.h"
#include "libs/corelibs/base/threadinternal.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr u32 kIterations = 2000;

// ---- Mutexes --------------------------------------------------------------------------------------

TEST(ThreadMutexTest, HolderMayEnterAgainAndOthersWaitUntilTheLastLeave)
{
    SThreadMutex* mutex = ThreadMutexCreate();
    auto other_can_enter = [&] { return TestOtherThreadCanEnter(mutex); };
    ThreadMutexLock(mutex);
    EXPECT_TRUE(ThreadMutexTryLock(mutex)); // re-entry by the holder
    ThreadMutexLock(mutex);
    EXPECT_FALSE(other_can_enter());
    ThreadMutexUnlock(mutex);
    ThreadMutexUnlock(mutex);
    EXPECT_FALSE(other_can_enter()); // still held once
    ThreadMutexUnlock(mutex);
    EXPECT_TRUE(other_can_enter());
    ThreadMutexDestroy(mutex);
}

TEST(ThreadMutexTest, SerialisesWorkers)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        SThreadMutex* mutex = ThreadMutexCreate();
        u64 counter = 0; // plain on purpose: only the mutex keeps it right
        TestRunWorkers(workers, [&](u32) {
            for (u32 i = 0; i < kIterations; ++i)
            {
                ThreadMutexLock(mutex);
                counter = counter + 1;
                ThreadMutexUnlock(mutex);
            }
        });
        EXPECT_EQ(counter, u64(workers) * kIterations);
        ThreadMutexDestroy(mutex);
    }
}

TEST(ThreadMutexTest, InPlaceMutexLeavesCallerMemoryAlone)
{
    // Guard bytes on both sides show that nothing beyond the record is touched, and destroying it
    // must not free the (stack) memory, which the sanitizer build would report.
    struct alignas(SThreadMutex) SStorage
    {
        u8 m_Before[16];
        u8 m_Record[sizeof(SThreadMutex)];
        u8 m_After[16];
    } storage;
    std::memset(&storage, 0xAB, sizeof(storage));
    SThreadMutex* mutex = ThreadMutexInit(storage.m_Record);
    EXPECT_EQ(static_cast<void*>(mutex), static_cast<void*>(storage.m_Record));
    EXPECT_EQ(mutex->m_InPlace, 1);
    ThreadMutexLock(mutex);
    ThreadMutexLock(mutex);
    ThreadMutexUnlock(mutex);
    ThreadMutexUnlock(mutex);
    ThreadMutexDestroy(mutex);
    for (u8 b : storage.m_Before)
        EXPECT_EQ(b, 0xAB);
    for (u8 b : storage.m_After)
        EXPECT_EQ(b, 0xAB);
    ThreadMutexDestroy(nullptr);
}

// ---- Semaphores -----------------------------------------------------------------------------------

TEST(ThreadSemaphoreTest, TryWaitTakesOnlyWhatWasPosted)
{
    struct SCase
    {
        u32 m_Initial;
        u32 m_Posts;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, "nothing to take"},
        {0, 1, "one post, one take"},
        {3, 0, "the initial count"},
        {2, 3, "initial count and posts add up"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SThreadSemaphore* s = ThreadSemaphoreCreate(c.m_Initial);
        for (u32 i = 0; i < c.m_Posts; ++i)
            ThreadSemaphorePost(s);
        for (u32 i = 0; i < c.m_Initial + c.m_Posts; ++i)
            EXPECT_TRUE(ThreadSemaphoreTryWait(s));
        EXPECT_FALSE(ThreadSemaphoreTryWait(s));
        ThreadSemaphoreDestroy(s);
    }
}

TEST(ThreadSemaphoreTest, CountsBeyondTheMaximumAreReported)
{
    {
        CAssertRecorder recorder;
        SThreadSemaphore* s = ThreadSemaphoreCreate(0x80000000u);
        EXPECT_TRUE(ThreadSemaphoreTryWait(s)); // held at the maximum and still usable
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("The initial value is to large, Win32 semaphores can only handle signed int sizes."));
#endif
        ThreadSemaphoreDestroy(s);
    }
    {
        SThreadSemaphore* s = ThreadSemaphoreCreate(0x7FFFFFFF);
        CAssertRecorder recorder;
        ThreadSemaphorePost(s);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("result == TRUE"));
#endif
        ThreadSemaphoreDestroy(s);
    }
}

TEST(ThreadSemaphoreTest, EveryPostWakesExactlyOneWait)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        SThreadSemaphore* items = ThreadSemaphoreCreate(0);
        std::atomic<u32> taken{0};
        constexpr u32 kPerWorker = 200;
        struct SProducer
        {
            SThreadSemaphore* m_Items;
            u32 m_Count;
        } producer{items, workers * kPerWorker};
        SThread* thread = ThreadCreate(
            "Producer",
            [](void* p) {
                SProducer* pr = static_cast<SProducer*>(p);
                for (u32 i = 0; i < pr->m_Count; ++i)
                    ThreadSemaphorePost(pr->m_Items);
            },
            &producer, 0);
        TestRunWorkers(workers, [&](u32) {
            for (u32 i = 0; i < kPerWorker; ++i)
            {
                ThreadSemaphoreWait(items);
                taken.fetch_add(1);
            }
        });
        ThreadDestroy(thread);
        EXPECT_EQ(taken.load(), workers * kPerWorker);
        EXPECT_FALSE(ThreadSemaphoreTryWait(items)); // nothing left over
        ThreadSemaphoreDestroy(items);
    }
}

// ---- Condition variables --------------------------------------------------------------------------

TEST(ThreadCondTest, WaitReleasesTheMutexAndTakesItBack)
{
    SThreadMutex* mutex = ThreadMutexCreate();
    SThreadCond* cond = ThreadConditionCreate(mutex);
    struct SState
    {
        SThreadMutex* m_Mutex;
        SThreadCond* m_Cond;
        bool m_Waiting = false;
        bool m_Go = false;
        bool m_HeldAfterWake = false;
    } state{mutex, cond};
    SThread* thread = ThreadCreate(
        "Waiter",
        [](void* p) {
            SState* s = static_cast<SState*>(p);
            ThreadMutexLock(s->m_Mutex);
            s->m_Waiting = true;
            while (!s->m_Go)
                ThreadConditionWait(s->m_Cond);
            // Taken back: another thread cannot enter now.
            s->m_HeldAfterWake = !TestOtherThreadCanEnter(s->m_Mutex);
            ThreadMutexUnlock(s->m_Mutex);
        },
        &state, 0);
    // Entering here succeeds only because the waiter released the mutex inside the wait.
    bool seen_waiting = false;
    while (!seen_waiting)
    {
        ThreadMutexLock(mutex);
        seen_waiting = state.m_Waiting;
        if (seen_waiting)
        {
            state.m_Go = true;
            ThreadConditionSignal(cond);
        }
        ThreadMutexUnlock(mutex);
        ThreadYield();
    }
    ThreadDestroy(thread);
    EXPECT_TRUE(state.m_HeldAfterWake);
    ThreadConditionDestroy(cond);
    ThreadMutexDestroy(mutex);
}

TEST(ThreadCondTest, SignalsAndBroadcastReleaseEveryWaiter)
{
    for (u32 workers : kWorkerCounts)
    {
        for (bool broadcast : {false, true})
        {
            SCOPED_TRACE(testing::Message() << workers << (broadcast ? " broadcast" : " signal"));
            SThreadMutex* mutex = ThreadMutexCreate();
            SThreadCond* cond = ThreadCondCreate(mutex);
            u32 tickets = 0;
            u32 served = 0;
            CTestSemaphore started;
            struct SBody
            {
                SThreadMutex* m_Mutex;
                SThreadCond* m_Cond;
                u32* m_Tickets;
                u32* m_Served;
                CTestSemaphore* m_Started;
            } body{mutex, cond, &tickets, &served, &started};
            std::vector<SThread*> threads;
            for (u32 i = 0; i < workers; ++i)
                threads.push_back(ThreadCreate(
                    "Waiter",
                    [](void* p) {
                        SBody* b = static_cast<SBody*>(p);
                        b->m_Started->Post();
                        ThreadMutexLock(b->m_Mutex);
                        while (*b->m_Tickets == 0)
                            ThreadCondWait(b->m_Cond);
                        --*b->m_Tickets;
                        ++*b->m_Served;
                        ThreadMutexUnlock(b->m_Mutex);
                    },
                    &body, 0));
            for (u32 i = 0; i < workers; ++i)
                started.Wait();
            ThreadMutexLock(mutex);
            tickets = workers;
            if (broadcast)
                ThreadCondBroadcast(cond);
            else
                for (u32 i = 0; i < workers; ++i)
                    ThreadCondSignal(cond);
            ThreadMutexUnlock(mutex);
            for (SThread* thread : threads)
                ThreadDestroy(thread);
            EXPECT_EQ(served, workers);
            EXPECT_EQ(tickets, 0u);
            ThreadCondDestroy(cond);
            ThreadMutexDestroy(mutex);
        }
    }
}

// ---- Spin locks -----------------------------------------------------------------------------------

TEST(ThreadSpinlockTest, TryLockFailsWhileHeldEvenForTheHolder)
{
    SThreadSpinlock* lock = ThreadSpinlockCreate();
    EXPECT_EQ(lock->m_InPlace, 0);
    EXPECT_TRUE(ThreadSpinlockTryLock(lock));
    EXPECT_FALSE(ThreadSpinlockTryLock(lock)); // not re-entrant
    EXPECT_FALSE(TestAskAnotherThread([&] { return ThreadSpinlockTryLock(lock); }));
    ThreadSpinlockUnlock(lock);
    EXPECT_TRUE(ThreadSpinlockTryLock(lock));
    ThreadSpinlockUnlock(lock);
    ThreadSpinlockDestroy(lock);
}

TEST(ThreadSpinlockTest, InPlaceLockLeavesCallerMemoryAlone)
{
    SThreadSpinlock storage[3];
    std::memset(storage, 0xCD, sizeof(storage));
    SThreadSpinlock* lock = ThreadSpinlockInit(&storage[1]);
    EXPECT_EQ(lock->m_InPlace, 1);
    EXPECT_EQ(lock->m_Lock, 0);
    ThreadSpinlockLock(lock);
    ThreadSpinlockUnlock(lock);
    ThreadSpinlockDestroy(lock);
    ThreadSpinlockDestroy(nullptr);
    const u8* bytes = reinterpret_cast<const u8*>(storage);
    for (size_t i = 0; i < sizeof(SThreadSpinlock); ++i)
    {
        EXPECT_EQ(bytes[i], 0xCD);
        EXPECT_EQ(bytes[2 * sizeof(SThreadSpinlock) + i], 0xCD);
    }
}

TEST(ThreadSpinlockTest, SerialisesWorkersOnRecordsAndBareWords)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        SThreadSpinlock* lock = ThreadSpinlockCreate();
        i32 word = 0;
        u64 counter_record = 0;
        u64 counter_word = 0;
        TestRunWorkers(workers, [&](u32) {
            for (u32 i = 0; i < kIterations; ++i)
            {
                ThreadSpinlockLock(lock);
                counter_record = counter_record + 1;
                ThreadSpinlockUnlock(lock);
                ThreadSpinWordLock(&word);
                counter_word = counter_word + 1;
                ThreadSpinWordUnlock(&word);
            }
        });
        EXPECT_EQ(counter_record, u64(workers) * kIterations);
        EXPECT_EQ(counter_word, u64(workers) * kIterations);
        EXPECT_EQ(word, 0);
        EXPECT_TRUE(ThreadSpinWordTryLock(&word));
        EXPECT_FALSE(ThreadSpinWordTryLock(&word));
        ThreadSpinWordUnlock(&word);
        ThreadSpinlockDestroy(lock);
    }
}

// ---- Thread-local slots ---------------------------------------------------------------------------

TEST(ThreadTlsTest, EachWorkerSeesOnlyItsOwnValue)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        SThreadTls tls;
        ThreadTlsAlloc(&tls);
        ASSERT_NE(tls.m_TlsIndex, THREAD_TLS_INVALID_INDEX);
        ThreadTlsSetValue(&tls, &tls); // the creating thread's value is its own
        // Every worker has set its value before any reads, so a shared slot would show.
        CTestSemaphore all_set;
        CTestSemaphore read;
        std::atomic<u32> wrong{0};
        std::atomic<u32> unset_was_null{0};
        std::vector<u32> values(workers);
        TestRunWorkers(workers, [&](u32 index) {
            if (ThreadTlsGetValue(&tls) == nullptr)
                unset_was_null.fetch_add(1);
            ThreadTlsSetValue(&tls, &values[index]);
            all_set.Post();
            read.Wait();
            if (ThreadTlsGetValue(&tls) != &values[index])
                wrong.fetch_add(1);
        }, [&] {
            for (u32 i = 0; i < workers; ++i)
                all_set.Wait();
            for (u32 i = 0; i < workers; ++i)
                read.Post();
        });
        EXPECT_EQ(wrong.load(), 0u);
        EXPECT_EQ(unset_was_null.load(), workers);
        EXPECT_EQ(ThreadTlsGetValue(&tls), &tls);
        ThreadTlsFree(&tls);
        EXPECT_EQ(tls.m_TlsIndex, THREAD_TLS_INVALID_INDEX);
        EXPECT_EQ(ThreadTlsGetValue(&tls), nullptr);
    }
}

TEST(ThreadTlsTest, RunningOutOfSlotsAndFreeingTwiceAreReported)
{
    std::vector<SThreadTls> slots;
    {
        CAssertRecorder recorder;
        // The system has a fixed number of slots; ask until it refuses.
        for (u32 i = 0; i < 100000; ++i)
        {
            SThreadTls tls;
            ThreadTlsCreate(&tls);
            if (tls.m_TlsIndex == THREAD_TLS_INVALID_INDEX)
                break;
            slots.push_back(tls);
        }
        EXPECT_LT(slots.size(), 100000u);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 1u);
        EXPECT_TRUE(recorder.Saw("tls->m_TlsIndex != TLS_OUT_OF_INDEXES"));
#endif
    }
    SThreadTls again = slots.back();
    for (SThreadTls& tls : slots)
        ThreadTlsDestroy(&tls);
    {
        CAssertRecorder recorder;
        ThreadTlsDestroy(&again); // already freed
#if VD_ASSERTS_ENABLED
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Asserts()[0].m_Expression, "ret");
#endif
    }
}

TEST(ThreadTlsTest, CreateOnceMakesOneSlotForAllWorkers)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        SThreadTls tls;
        i32 guard = 0;
        std::vector<u32> seen(workers);
        TestRunWorkers(workers, [&](u32 index) {
            ThreadTlsCreateOnce(&tls, &guard);
            seen[index] = tls.m_TlsIndex;
        });
        ThreadTlsCreateOnce(&tls, &guard);
        const u32 index = tls.m_TlsIndex;
        EXPECT_NE(index, THREAD_TLS_INVALID_INDEX);
        for (u32 s : seen)
            EXPECT_EQ(s, index);
        EXPECT_EQ(guard, 0);
        ThreadTlsDestroy(&tls);
    }
}
} // namespace
