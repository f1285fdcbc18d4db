// Threads: stack sizes, names, the settings table, attach/detach of the current thread, release by
// destroy and detach, a thread that cannot be created, affinity, priority, processor counts, sleep.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/cpuinfo.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/tests/threadtesthelpers.h"
#include "libs/corelibs/base/threadinternal.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Restores the built-in settings table after every test.
class ThreadTest : public ::testing::Test
{
protected:
    void TearDown() override { ThreadSetSettingsTable(nullptr); }
};

void DoNothing(void*)
{
}

// ---- Stack sizes ----------------------------------------------------------------------------------

TEST(ThreadStackTest, RequestedSizesRoundUpToPagesOfAtLeast4096)
{
    struct SCase
    {
        u64 m_Requested;
        u64 m_Rounded;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 4096, "no size asks for the smallest stack"},
        {1, 4096, "one byte is one page"},
        {4095, 4096, "just under a page"},
        {4096, 4096, "exactly a page stays"},
        {4097, 8192, "one byte over a page is two"},
        {0x10000, 0x10000, "the file system's worker size is already a multiple"},
        {256 * 1024 + 1, 256 * 1024 + 4096, "a worker size plus one byte"},
        {UINT64_MAX, UINT64_MAX & ~u64(4095), "the largest request does not wrap to a tiny stack"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ThreadStackSizeRound(c.m_Requested), c.m_Rounded);
        // What the system is given is never below its minimum.
        EXPECT_EQ(ThreadStackSizeForRequest(c.m_Requested), std::max<u64>(c.m_Rounded, u64(PTHREAD_STACK_MIN)));
    }
}

TEST(ThreadStackTest, TinyRequestRunsOnTheRaisedStackAndTheRecordKeepsTheRequest)
{
    struct SResult
    {
        u64 m_RegionSize = 0;
        bool m_Ran = false;
    } result;
    SThread* thread = ThreadCreate(
        "tiny stack",
        [](void* p) {
            SResult* r = static_cast<SResult*>(p);
            r->m_RegionSize = ThreadGetStackRegionSize();
            r->m_Ran = true;
        },
        &result, 1);
    ASSERT_TRUE(ThreadIsCreated(thread));
    EXPECT_EQ(thread->m_StackSize, 1u);
    EXPECT_EQ(thread->m_OsStackSize, std::max<u64>(4096, PTHREAD_STACK_MIN));
    ThreadDestroy(thread);
    EXPECT_TRUE(result.m_Ran);
    EXPECT_GE(result.m_RegionSize, u64(PTHREAD_STACK_MIN));
}

TEST(ThreadStackTest, LargeRequestGivesAtLeastThatMuchStack)
{
    u64 region = 0;
    SThread* thread = ThreadCreate(
        "big stack", [](void* p) { *static_cast<u64*>(p) = ThreadGetStackRegionSize(); }, &region, 1024 * 1024 + 1);
    ThreadDestroy(thread);
    EXPECT_GE(region, u64(1024 * 1024 + 4096));
}

// ---- Names ----------------------------------------------------------------------------------------

struct SNameSeen
{
    std::string m_FromThread;
    char m_OsName[32] = {};
};

void RecordNames(void* p)
{
    SNameSeen* seen = static_cast<SNameSeen*>(p);
    seen->m_FromThread = ThreadGetName();
    pthread_getname_np(pthread_self(), seen->m_OsName, sizeof(seen->m_OsName));
}

TEST_F(ThreadTest, FullNameStaysInTheRecordAndTheSystemNameIsCutTo15)
{
    const std::string long_name(200, 'n');
    struct SCase
    {
        std::string m_Name;
        std::string m_Kept;
        std::string m_OsName;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"VFS Async", "VFS Async", "VFS Async", "a short name is kept whole"},
        {"Exactly15Chars!", "Exactly15Chars!", "Exactly15Chars!", "15 characters fit the system name"},
        {"CpuFragmentThread10", "CpuFragmentThread10", "CpuFragmentThre", "a longer name is cut for the system only"},
        {std::string(127, 'x'), std::string(127, 'x'), std::string(15, 'x'), "127 characters are kept"},
        {long_name, long_name.substr(0, 127), std::string(15, 'n'), "beyond 127 the record cuts too"},
        {"", "", "", "an empty name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SNameSeen seen;
        SThread* thread = ThreadCreate(c.m_Name.c_str(), &RecordNames, &seen, 0);
        EXPECT_EQ(std::string(ThreadGetNameOf(thread)), c.m_Kept);
        ThreadDestroy(thread);
        // The thread reads its own full name from its first instruction on.
        EXPECT_EQ(seen.m_FromThread, c.m_Kept);
        EXPECT_EQ(std::string(seen.m_OsName), c.m_OsName);
    }
}

TEST_F(ThreadTest, RenamingAThreadChangesRecordAndSystemName)
{
    CTestSemaphore renamed;
    struct SContext
    {
        CTestSemaphore* m_Renamed;
        SNameSeen m_Seen;
    } context{&renamed, {}};
    SThread* thread = ThreadCreate(
        "before",
        [](void* p) {
            SContext* c = static_cast<SContext*>(p);
            c->m_Renamed->Wait();
            RecordNames(&c->m_Seen);
        },
        &context, 0);
    ThreadSetName(thread, "after the rename");
    renamed.Post();
    ThreadDestroy(thread);
    EXPECT_EQ(context.m_Seen.m_FromThread, "after the rename");
    EXPECT_STREQ(context.m_Seen.m_OsName, "after the renam");
}

TEST(ThreadNameTest, ThreadWithoutRecordGetsTheFallbackName)
{
    std::string name;
    SThread* current = reinterpret_cast<SThread*>(1);
    std::thread plain([&] {
        name = ThreadGetName();
        current = ThreadGetCurrent();
    });
    plain.join();
    EXPECT_EQ(name, "Unknown Thread (Function temporarily disabled for Win32)");
    EXPECT_STREQ(ThreadGetFallbackName(), "Unknown Thread (Function temporarily disabled for Win32)");
    EXPECT_STREQ(ThreadGetCurrentName(), ThreadGetName());
    EXPECT_EQ(current, nullptr);
}

// ---- Settings table -------------------------------------------------------------------------------

struct SInitSeen
{
    std::atomic<i32> m_Calls{0};
    std::atomic<u32> m_ThreadId{0};
    std::atomic<bool> m_BodyRan{false};
    std::atomic<bool> m_InitBeforeBody{false};
};

void RecordInit(void* p)
{
    SInitSeen* seen = static_cast<SInitSeen*>(p);
    seen->m_Calls.fetch_add(1);
    seen->m_ThreadId.store(ThreadGetCurrentID());
    seen->m_InitBeforeBody.store(!seen->m_BodyRan.load());
}

TEST_F(ThreadTest, FindSettingsMatchesNamesByteForByteElseTheLastRow)
{
    const SThreadSettings table[] = {
        {"Worker", E_THREAD_PRIORITY_LOW, 1, 0, nullptr, nullptr},
        {"VFS Async", E_THREAD_PRIORITY_HIGH, 3, 1, nullptr, nullptr},
        {"Worker", E_THREAD_PRIORITY_HIGH, 7, 2, nullptr, nullptr},
        {nullptr, E_THREAD_PRIORITY_NORMAL, THREAD_AFFINITY_ALL, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY, nullptr, nullptr},
    };
    ThreadSetSettingsTable(table);
    struct SCase
    {
        const char* m_Name;
        const SThreadSettings* m_Row;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"Worker", &table[0], "the first matching row wins"},
        {"VFS Async", &table[1], "a later row matches"},
        {"worker", &table[3], "case matters"},
        {"Worker ", &table[3], "a trailing space matters"},
        {"Work", &table[3], "a prefix is not a match"},
        {"", &table[3], "the empty name"},
        {nullptr, &table[3], "no name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ThreadFindSettings(c.m_Name), c.m_Row);
    }
    ThreadSetSettingsTable(nullptr);
    EXPECT_EQ(ThreadFindSettings("Worker"), ThreadGetDefaultSettingsTable());
}

TEST_F(ThreadTest, DefaultTableIsOneLastRowForEveryThread)
{
    const SThreadSettings* row = ThreadGetDefaultSettingsTable();
    EXPECT_EQ(row->m_Name, nullptr);
    EXPECT_EQ(row->m_Priority, E_THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(row->m_AffinityMask, THREAD_AFFINITY_ALL);
    EXPECT_EQ(row->m_IdealProcessor, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY);
    EXPECT_EQ(row->m_InitFunction, nullptr);
}

TEST_F(ThreadTest, ListedThreadRunsItsInitHookFirstAndGetsItsRowsSettings)
{
    const u64 process = ThreadGetProcessAffinity();
    const u64 lowest = process & (~process + 1);
    SInitSeen seen;
    const SThreadSettings table[] = {
        {"Configured", E_THREAD_PRIORITY_LOW, lowest, 5, &seen, &RecordInit},
        {nullptr, E_THREAD_PRIORITY_NORMAL, THREAD_AFFINITY_ALL, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY, nullptr, nullptr},
    };
    ThreadSetSettingsTable(table);

    struct SBody
    {
        SInitSeen* m_Seen;
        u32 m_Processor;
    } body{&seen, 0};
    SThread* thread = ThreadCreate(
        "Configured",
        [](void* p) {
            SBody* b = static_cast<SBody*>(p);
            b->m_Seen->m_BodyRan.store(true);
            b->m_Processor = ThreadGetCurrentProcessor();
        },
        &body, 0);
    EXPECT_EQ(ThreadGetPriority(thread), E_THREAD_PRIORITY_LOW);
    i32 ideal = -2;
    EXPECT_EQ(ThreadGetAffinity(thread, &ideal), lowest);
    EXPECT_EQ(ideal, 5); // kept in the record: the system has no such hint
    const u32 id = thread->m_ThreadId.load();
    ThreadDestroy(thread);

    EXPECT_EQ(seen.m_Calls.load(), 1);
    EXPECT_EQ(seen.m_ThreadId.load(), id);
    EXPECT_NE(id, ThreadGetCurrentID());
    EXPECT_TRUE(seen.m_InitBeforeBody.load());
    // The affinity was in force before the body's first instruction.
    EXPECT_EQ(u64(1) << body.m_Processor, lowest);
}

TEST_F(ThreadTest, UnlistedThreadGetsTheLastRow)
{
    SInitSeen seen;
    const SThreadSettings table[] = {
        {"Configured", E_THREAD_PRIORITY_LOW, 1, 0, &seen, &RecordInit},
        {nullptr, E_THREAD_PRIORITY_NORMAL, THREAD_AFFINITY_ALL, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY, nullptr, nullptr},
    };
    ThreadSetSettingsTable(table);
    CTestSemaphore release;
    SThread* thread = ThreadCreate(
        "Somebody else", [](void* p) { static_cast<CTestSemaphore*>(p)->Wait(); }, &release, 0);
    EXPECT_EQ(ThreadGetPriority(thread), E_THREAD_PRIORITY_NORMAL);
    i32 ideal = -2;
    EXPECT_EQ(ThreadGetAffinity(thread, &ideal), ThreadGetProcessAffinity());
    EXPECT_EQ(ideal, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY);
    release.Post();
    ThreadDestroy(thread);
    EXPECT_EQ(seen.m_Calls.load(), 0);
}

// ---- Current thread -------------------------------------------------------------------------------

TEST(ThreadAttachTest, AttachGivesARecordOnceAndDetachTakesItBack)
{
    std::thread plain([] {
        SThread* thread = ThreadAttachCurrent("Attached");
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(ThreadGetCurrent(), thread);
        EXPECT_STREQ(ThreadGetName(), "Attached");
        EXPECT_EQ(thread->m_ThreadId.load(), ThreadGetCurrentID());
        char os_name[32] = {};
        pthread_getname_np(pthread_self(), os_name, sizeof(os_name));
        EXPECT_STREQ(os_name, "Attached");
        {
            CAssertRecorder recorder;
            EXPECT_EQ(ThreadAttachCurrent("Again"), nullptr);
#if VD_ASSERTS_ENABLED
            EXPECT_TRUE(recorder.Saw("thread == NULL"));
#endif
        }
        EXPECT_EQ(ThreadGetCurrent(), thread); // the first record stays
        ThreadDetachCurrent();
        EXPECT_EQ(ThreadGetCurrent(), nullptr);
        EXPECT_STREQ(ThreadGetName(), ThreadGetFallbackName());
    });
    plain.join();
}

TEST(ThreadAttachTest, AttachedRecordIsNotReleasedByDestroyOrDetach)
{
    std::thread plain([] {
        SThread* thread = ThreadAttachCurrent("Attached");
        {
            CAssertRecorder recorder;
            ThreadDestroy(thread); // would wait for itself
            ThreadDetach(thread);
#if VD_ASSERTS_ENABLED
            EXPECT_EQ(recorder.Count(), 2u);
#endif
        }
        EXPECT_EQ(ThreadGetCurrent(), thread);
        EXPECT_STREQ(ThreadGetName(), "Attached");
        ThreadDetachCurrent();
    });
    plain.join();
}

TEST(ThreadAttachTest, DetachCurrentOnACreatedThreadIsRefusedAndKeepsTheRecord)
{
    struct SResult
    {
        bool m_Refused = false;
        bool m_StillNamed = false;
    } result;
    CAssertRecorder recorder;
    SThread* thread = ThreadCreate(
        "Created",
        [](void* p) {
            ThreadDetachCurrent();
            SResult* r = static_cast<SResult*>(p);
            r->m_StillNamed = ThreadGetCurrent() != nullptr && std::string(ThreadGetName()) == "Created";
        },
        &result, 0);
    ThreadDestroy(thread);
    EXPECT_TRUE(result.m_StillNamed);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("thread_impl->m_Entry == NULL"));
#endif
}

// ---- Release: destroy and detach ------------------------------------------------------------------

TEST(ThreadReleaseTest, DestroyWaitsForEveryWorker)
{
    for (u32 workers : kWorkerCounts)
    {
        SCOPED_TRACE(workers);
        std::atomic<u32> finished{0};
        std::vector<SThread*> threads;
        for (u32 i = 0; i < workers; ++i)
            threads.push_back(ThreadCreate(
                "Worker",
                [](void* p) {
                    ThreadYield();
                    static_cast<std::atomic<u32>*>(p)->fetch_add(1);
                },
                &finished, 64 * 1024));
        for (SThread* thread : threads)
            ThreadDestroy(thread);
        EXPECT_EQ(finished.load(), workers);
    }
}

struct SDetached
{
    CTestSemaphore m_Go;
    CTestSemaphore m_Done;
    std::string m_Name;
};

TEST(ThreadReleaseTest, DetachedThreadKeepsReadingItsNameAfterDetach)
{
    SDetached state;
    SThread* thread = ThreadCreate(
        "Detached worker",
        [](void* p) {
            SDetached* s = static_cast<SDetached*>(p);
            s->m_Go.Wait();
            s->m_Name = ThreadGetName();
            s->m_Done.Post();
        },
        &state, 0);
    ThreadDetach(thread); // returns once the body runs; the body still waits
    state.m_Go.Post();
    state.m_Done.Wait();
    EXPECT_EQ(state.m_Name, "Detached worker");
    // The record is freed by the thread itself when its body returns; the leak checker sees to it.
}

TEST(ThreadReleaseTest, DetachAfterTheBodyHasEndedFreesTheRecord)
{
    SThread* thread = ThreadCreate("Short", &DoNothing, nullptr, 0);
    // Wait for the body to have returned (observed through the record, not a sleep).
    while (thread->m_Release.load() != E_THREAD_RELEASE_ENDED)
        ThreadYield();
    ThreadDetach(thread);
}

TEST(ThreadReleaseTest, NullThreadIsIgnored)
{
    ThreadDestroy(nullptr);
    ThreadDetach(nullptr);
}

// ---- A thread that cannot be created --------------------------------------------------------------

struct SLogged
{
    std::vector<std::string> m_Lines;
};

void RecordLogLine(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                   void* data)
{
    if (severity == E_LOG_ERROR && std::string(channel) == "CORELIBS")
        static_cast<SLogged*>(data)->m_Lines.push_back(message);
}

class ThreadCreateFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Log = std::tmpfile();
        SLogStream quiet{m_Log, E_LOG_VERBOSE, 0, 0};
        SLogInitParams params;
        params.m_Stream0 = &quiet;
        LogInit(params);
        LogSetCallback(&RecordLogLine, &m_Logged);
    }
    void TearDown() override
    {
        LogShutdown();
        std::fclose(m_Log);
    }
    // No system has this much address space for one stack.
    static constexpr u64 kImpossibleStack = u64(1) << 62;
    FILE* m_Log = nullptr;
    SLogged m_Logged;
};

TEST_F(ThreadCreateFailureTest, RecordSaysNoThreadAndTheReasonIsLogged)
{
    bool ran = false;
    CAssertRecorder recorder;
    SThread* thread = ThreadCreate("Doomed", [](void* p) { *static_cast<bool*>(p) = true; }, &ran, kImpossibleStack);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(ThreadIsCreated(thread));
    EXPECT_STREQ(ThreadGetNameOf(thread), "Doomed");
    EXPECT_EQ(thread->m_StackSize, kImpossibleStack);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("thread->m_Thread != NULL"));
#endif
#if VD_LOG_ENABLED
    ASSERT_EQ(m_Logged.m_Lines.size(), 1u);
    EXPECT_NE(m_Logged.m_Lines[0].find("Could not create thread \"Doomed\""), std::string::npos);
#endif

    // Callers use the record without a null check: every operation on it must be safe.
    ThreadSetName(thread, "Still doomed");
    ThreadSetPriority(thread, E_THREAD_PRIORITY_HIGH);
    ThreadSetAffinity(thread, THREAD_AFFINITY_ALL, 2);
    EXPECT_EQ(ThreadGetPriority(thread), E_THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(ThreadGetAffinity(thread, nullptr), 0u);
    EXPECT_STREQ(ThreadGetNameOf(thread), "Still doomed");
    ThreadDestroy(thread);
    EXPECT_FALSE(ran);
}

TEST_F(ThreadCreateFailureTest, NoEntryFunctionStartsNoThread)
{
    CAssertRecorder recorder;
    SThread* thread = ThreadCreate("No body", nullptr, nullptr, 0);
    EXPECT_FALSE(ThreadIsCreated(thread));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("entry != NULL"));
#endif
    ThreadDestroy(thread);
}

TEST_F(ThreadCreateFailureTest, DetachDoesNotWaitForAThreadThatNeverStarted)
{
    CAssertRecorder recorder;
    SThread* thread = ThreadCreate("Doomed", &DoNothing, nullptr, kImpossibleStack);
    EXPECT_FALSE(ThreadIsCreated(thread));
    ThreadDetach(thread); // would wait forever on the start signal
}

// ---- Affinity and priority ------------------------------------------------------------------------

class ThreadSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Thread = ThreadCreate(
            "Subject", [](void* p) { static_cast<CTestSemaphore*>(p)->Wait(); }, &m_Release, 0);
        ASSERT_TRUE(ThreadIsCreated(m_Thread));
    }
    void TearDown() override
    {
        m_Release.Post();
        ThreadDestroy(m_Thread);
    }
    CTestSemaphore m_Release;
    SThread* m_Thread = nullptr;
};

TEST_F(ThreadSettingsTest, AffinityIsIntersectedWithTheProcessMask)
{
    const u64 process = ThreadGetProcessAffinity();
    ASSERT_NE(process, 0u);
    const u64 lowest = process & (~process + 1);
    ThreadSetAffinity(m_Thread, lowest, 0);
    EXPECT_EQ(ThreadGetAffinity(m_Thread, nullptr), lowest);
    // Processors outside the process's set are dropped.
    ThreadSetAffinity(m_Thread, THREAD_AFFINITY_ALL, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY);
    i32 ideal = -2;
    EXPECT_EQ(ThreadGetAffinity(m_Thread, &ideal), process);
    EXPECT_EQ(ideal, 0); // "any" leaves the recorded ideal processor as it was
}

TEST_F(ThreadSettingsTest, BadAffinityRequestsAreReportedAndChangeNothing)
{
    const u64 process = ThreadGetProcessAffinity();
    const u64 before = ThreadGetAffinity(m_Thread, nullptr);
    struct SCase
    {
        u64 m_Mask;
        i32 m_Ideal;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY, "affinity_mask != 0", "an empty mask"},
        {~process, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY, "affinity_mask != 0",
         "a mask sharing no processor with the process"},
        {process, 64, "ideal_proc <= 63", "ideal processor beyond 63"},
        {process, -2, "ideal_proc >= 0", "ideal processor below -1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        ThreadSetAffinity(m_Thread, c.m_Mask, c.m_Ideal);
        i32 ideal = -3;
        EXPECT_EQ(ThreadGetAffinity(m_Thread, &ideal), c.m_Mask & process ? c.m_Mask & process : before);
        EXPECT_EQ(ideal, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw(c.m_Expected));
#endif
    }
}

TEST_F(ThreadSettingsTest, ProcessAffinityMovesEveryThread)
{
    const u64 original = ThreadGetProcessAffinity();
    const u64 lowest = original & (~original + 1);
    ThreadSetProcessAffinity(lowest);
    EXPECT_EQ(ThreadGetProcessAffinity(), lowest);
    EXPECT_EQ(ThreadGetAffinity(m_Thread, nullptr), lowest); // a thread that already ran
    u64 created_after = 0;
    ThreadDestroy(ThreadCreate(
        "After", [](void* p) { *static_cast<u64*>(p) = ThreadGetAffinity(ThreadGetCurrent(), nullptr); },
        &created_after, 0));
    EXPECT_EQ(created_after, lowest);
    {
        CAssertRecorder recorder;
        ThreadSetProcessAffinity(0);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("ret != FALSE"));
#endif
        EXPECT_EQ(ThreadGetProcessAffinity(), lowest);
    }
    ThreadSetProcessAffinity(original);
    EXPECT_EQ(ThreadGetProcessAffinity(), original);
    EXPECT_EQ(ThreadGetAffinity(m_Thread, nullptr), original);
}

TEST_F(ThreadSettingsTest, PrioritiesMapOntoNiceValuesBestEffort)
{
    ThreadSetPriority(m_Thread, E_THREAD_PRIORITY_LOW);
    EXPECT_EQ(ThreadGetPriority(m_Thread), E_THREAD_PRIORITY_LOW);
    // Going back up needs a privilege: with it the priority changes, without it nothing fails.
    const bool privileged = setpriority(PRIO_PROCESS, id_t(m_Thread->m_ThreadId.load()), getpriority(PRIO_PROCESS, 0)) == 0;
    ThreadSetPriority(m_Thread, E_THREAD_PRIORITY_LOW);
    ThreadSetPriority(m_Thread, E_THREAD_PRIORITY_HIGH);
    EXPECT_EQ(ThreadGetPriority(m_Thread), privileged ? E_THREAD_PRIORITY_HIGH : E_THREAD_PRIORITY_LOW);
    ThreadSetPriority(m_Thread, E_THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(ThreadGetPriority(m_Thread), privileged ? E_THREAD_PRIORITY_NORMAL : E_THREAD_PRIORITY_LOW);
}

TEST_F(ThreadSettingsTest, UnknownPriorityIsReportedAndIgnored)
{
    const i32 before = ThreadGetPriority(m_Thread);
    CAssertRecorder recorder;
    ThreadSetPriority(m_Thread, 3);
    EXPECT_EQ(ThreadGetPriority(m_Thread), before);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("false && \"This should not happen!\""));
#endif
}

// ---- Processors, ids, sleep -----------------------------------------------------------------------

TEST(ThreadProcessorTest, CountsAreConsistent)
{
    const u32 system = ThreadGetNumProcessors(nullptr);
    EXPECT_EQ(long(system), sysconf(_SC_NPROCESSORS_ONLN));
    u32 cores = 0;
    const u32 logical = ThreadGetNumProcessors(&cores);
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, logical);
    EXPECT_LE(logical, system);
    u32 cpuinfo_cores = 0;
    EXPECT_EQ(logical, GetProcessorCounts(&cpuinfo_cores));
    EXPECT_EQ(cores, cpuinfo_cores);
    // The processor running this thread is one the process may use.
    EXPECT_NE(ThreadGetProcessAffinity() & (u64(1) << ThreadGetCurrentProcessor()), 0u);
    EXPECT_EQ(ThreadIsDebuggerPresent(), DebuggerIsAttached());
}

long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST(ThreadSleepTest, SleepZeroNeitherSleepsNorYieldsWhileSleepOneBlocks)
{
    const long before = VoluntarySwitches();
    for (int i = 0; i < 1000; ++i)
        ThreadSleep(0);
    EXPECT_EQ(VoluntarySwitches(), before);
    ThreadSleep(1);
    EXPECT_GT(VoluntarySwitches(), before);
}
} // namespace
