// Lock classes: the owning and scoped mutex, the reader/writer lock's ordering (readers overlap, a
// writer waits for them, later readers wait for the writer) and the asserting guard.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/tests/threadtesthelpers.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// ---- CMutex and CScopedMutexLock ------------------------------------------------------------------

TEST(ScopedMutexLockTest, HoldsForTheScopeAndNests)
{
    CMutex mutex;
    ASSERT_NE(mutex.GetHandle(), nullptr);
    {
        CScopedMutexLock outer(mutex);
        {
            CScopedMutexLock inner(mutex.GetHandle()); // the same thread may nest
            EXPECT_FALSE(TestOtherThreadCanEnter(mutex.GetHandle()));
        }
        EXPECT_FALSE(TestOtherThreadCanEnter(mutex.GetHandle()));
    }
    EXPECT_TRUE(TestOtherThreadCanEnter(mutex.GetHandle()));
}

TEST(ScopedMutexLockTest, LeavingTheScopeByAnExceptionReleases)
{
    CMutex mutex;
    bool caught = false;
    try
    {
        CScopedMutexLock lock(mutex);
        throw std::runtime_error("leave the scope");
    }
    catch (const std::runtime_error&)
    {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_TRUE(TestOtherThreadCanEnter(mutex.GetHandle()));
}

TEST(ScopedMutexLockTest, WorkersAreSerialised)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        CMutex mutex;
        u64 counter = 0;
        TestRunWorkers(workers, [&](u32) {
            for (int n = 0; n < 2000; ++n)
            {
                CScopedMutexLock lock(mutex);
                counter = counter + 1;
            }
        });
        EXPECT_EQ(counter, u64(workers) * 2000);
    }
}

// A mutex whose handle went away before destruction (as after a failed creation).
class CMutexWithoutHandle : public CMutex
{
public:
    CMutexWithoutHandle()
    {
        ThreadMutexDestroy(m_Mutex);
        m_Mutex = nullptr;
    }
};

TEST(MutexTest, DestroyingAMutexWithoutHandleDoesNothing)
{
    CMutexWithoutHandle mutex;
    EXPECT_EQ(mutex.GetHandle(), nullptr);
}

// ---- CReadWriteLock: ordering with real threads ---------------------------------------------------

struct SOrderScenario
{
    CReadWriteLock m_Lock;
    CTestSemaphore m_ReaderInside;
    CTestSemaphore m_ReaderLeave;
    CTestSemaphore m_ReaderLeft;
    CTestSemaphore m_WriterStarting;
    CTestSemaphore m_WriterInside;
    CTestSemaphore m_WriterLeave;
    CTestSemaphore m_LateStarting;
    CTestSemaphore m_LateInside;
    std::atomic<u32> m_WriterThreadId{0};
    std::atomic<u32> m_LateThreadId{0};
    std::atomic<bool> m_WriterIn{false};
    std::atomic<bool> m_LateIn{false};
    std::atomic<u32> m_Sequence{0};
    u32 m_WriterOrder = 0;
    u32 m_LateOrder = 0;
};

void EarlyReader(void* p)
{
    SOrderScenario* s = static_cast<SOrderScenario*>(p);
    {
        CScopedReadLock read(&s->m_Lock);
        s->m_ReaderInside.Post();
        s->m_ReaderLeave.Wait();
    }
    s->m_ReaderLeft.Post();
}

void Writer(void* p)
{
    SOrderScenario* s = static_cast<SOrderScenario*>(p);
    s->m_WriterThreadId.store(ThreadGetCurrentID());
    s->m_WriterStarting.Post();
    CScopedWriteLock write(&s->m_Lock);
    s->m_WriterOrder = s->m_Sequence.fetch_add(1);
    s->m_WriterIn.store(true);
    s->m_WriterInside.Post();
    s->m_WriterLeave.Wait();
    s->m_WriterIn.store(false);
}

void LateReader(void* p)
{
    SOrderScenario* s = static_cast<SOrderScenario*>(p);
    s->m_LateThreadId.store(ThreadGetCurrentID());
    s->m_LateStarting.Post();
    CScopedReadLock read(&s->m_Lock);
    s->m_LateOrder = s->m_Sequence.fetch_add(1);
    s->m_LateIn.store(true);
    s->m_LateInside.Post();
}

TEST(ReadWriteLockTest, ReadersOverlapAWriterWaitsForThemAndLaterReadersWaitForTheWriter)
{
    for (u32 readers : kWorkerCounts)
    {
        SCOPED_TRACE(testing::Message() << readers << " early readers");
        SOrderScenario s;
        std::vector<SThread*> early;
        for (u32 i = 0; i < readers; ++i)
            early.push_back(ThreadCreate("Early reader", &EarlyReader, &s, 0));
        // All of them are inside at the same time: each stays until told to leave.
        for (u32 i = 0; i < readers; ++i)
            s.m_ReaderInside.Wait();

        SThread* writer = ThreadCreate("Writer", &Writer, &s, 0);
        s.m_WriterStarting.Wait();
        if (readers > 0)
        {
            ASSERT_TRUE(TestWaitUntilBlocked(s.m_WriterThreadId.load()));
            EXPECT_FALSE(s.m_WriterIn.load()) << "the writer went in while readers were inside";
        }
        else
        {
            s.m_WriterInside.Wait(); // nobody inside: the writer goes straight in
        }

        // A reader arriving now (writer waiting or inside) must wait for the writer.
        SThread* late = ThreadCreate("Late reader", &LateReader, &s, 0);
        s.m_LateStarting.Wait();
        ASSERT_TRUE(TestWaitUntilBlocked(s.m_LateThreadId.load()));
        EXPECT_FALSE(s.m_LateIn.load());

        // The early readers leave; they must not need anything the waiting writer holds.
        for (u32 i = 0; i < readers; ++i)
        {
            EXPECT_FALSE(s.m_WriterIn.load()) << "the writer went in before the last reader left";
            s.m_ReaderLeave.Post();
            s.m_ReaderLeft.Wait();
        }
        if (readers > 0)
            s.m_WriterInside.Wait();
        EXPECT_FALSE(s.m_LateIn.load()) << "a later reader overtook the writer";

        s.m_WriterLeave.Post();
        s.m_LateInside.Wait();
        EXPECT_LT(s.m_WriterOrder, s.m_LateOrder);

        for (SThread* thread : early)
            ThreadDestroy(thread);
        ThreadDestroy(writer);
        ThreadDestroy(late);
    }
}

TEST(ReadWriteLockTest, WritersExcludeEachOtherAndReadersSeeWholeChanges)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        CReadWriteLock lock;
        u64 a = 0; // a writer changes both; a reader must never see them differ
        u64 b = 0;
        std::atomic<u32> torn{0};
        TestRunWorkers(workers, [&](u32) {
            for (int n = 0; n < 500; ++n)
            {
                {
                    CScopedWriteLock write(&lock);
                    a = a + 1;
                    ThreadYield();
                    b = b + 1;
                }
                for (int r = 0; r < 3; ++r)
                {
                    CScopedReadLock read(&lock);
                    if (a != b)
                        torn.fetch_add(1);
                }
            }
        });
        EXPECT_EQ(torn.load(), 0u);
        EXPECT_EQ(a, u64(workers) * 500);
        EXPECT_EQ(b, u64(workers) * 500);
    }
}

TEST(ReadWriteLockTest, ScopesOnANullLockDoNothing)
{
    CScopedReadLock read(nullptr);
    CScopedWriteLock write(nullptr);
}

TEST(ReadWriteLockTest, LockIsFreeAgainAfterEachKindOfScope)
{
    CReadWriteLock lock;
    {
        CScopedReadLock a(&lock);
        CScopedReadLock b(&lock); // nesting reads is fine while no writer waits
    }
    {
        CScopedWriteLock write(&lock);
    }
    {
        CScopedReadLock read(&lock);
    }
    CScopedWriteLock last(&lock); // would wait forever if a scope had not given the lock back
}

// ---- CAssertingMutex ------------------------------------------------------------------------------

#if VD_ASSERTS_ENABLED
TEST(AssertingMutexTest, ReportsOverlapWithoutBlocking)
{
    enum EStep
    {
        ENTER,
        LEAVE,
        ENTER_READ,
        LEAVE_READ,
        ENTER_WRITE,
        LEAVE_WRITE,
    };
    struct SCase
    {
        i32 m_Initial;
        std::vector<EStep> m_Steps;
        const char* m_Expected; // null: no report
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, {ENTER, LEAVE, ENTER, LEAVE}, nullptr, "one user after another"},
        {0, {ENTER, ENTER}, "AtomicIncrement(&m_Count) == 0", "a second entrant"},
        {0, {LEAVE}, "AtomicDecrement(&m_Count) == 1", "leaving without entering"},
        {2, {ENTER_READ, ENTER_READ, LEAVE_READ, LEAVE_READ}, nullptr, "readers overlap"},
        {2, {ENTER_WRITE, LEAVE_WRITE, ENTER_READ, LEAVE_READ}, nullptr, "a writer, then a reader"},
        {2, {ENTER_WRITE, ENTER_READ}, "AtomicIncrement(&m_Count) >= 2", "a reader during the write"},
        {2, {ENTER_READ, ENTER_WRITE}, "AtomicDecrement(&m_Count) == 2", "a writer during a read"},
        {2, {ENTER_WRITE, ENTER_WRITE}, "AtomicDecrement(&m_Count) == 2", "two writers"},
        {2, {LEAVE_READ}, "AtomicDecrement(&m_Count) > 2", "a reader leaving that never entered"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertingMutex guard(c.m_Initial);
        CAssertRecorder recorder;
        for (EStep step : c.m_Steps)
        {
            switch (step)
            {
            case ENTER: guard.Enter(); break;
            case LEAVE: guard.Leave(); break;
            case ENTER_READ: guard.EnterRead(); break;
            case LEAVE_READ: guard.LeaveRead(); break;
            case ENTER_WRITE: guard.EnterWrite(); break;
            case LEAVE_WRITE: guard.LeaveWrite(); break;
            }
        }
        if (c.m_Expected)
        {
            ASSERT_EQ(recorder.Count(), 1u);
            EXPECT_EQ(recorder.Asserts()[0].m_Expression, c.m_Expected);
        }
        else
        {
            EXPECT_EQ(recorder.Count(), 0u);
            EXPECT_EQ(guard.GetCount(), c.m_Initial);
        }
    }
}
#endif
} // namespace
