// Tests of the CPU-fragment start-up: the worker-count rule, the "-j" option, creation with the
// plug-in, a failed bundle load, and the pinned per-worker runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "components/gamesystem/cpufragmentstartup.h"
#include "components/gamesystem/tests/logcapture.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(CpuFragmentStartupTest, WorkerCountRule)
{
    struct SCase
    {
        u32 m_Logical;
        u32 m_Cores;
        u32 m_Requested;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {8, 4, CPU_FRAGMENT_WORKERS_UNLIMITED, 5, "8 logical on 4 cores"},
        {4, 4, CPU_FRAGMENT_WORKERS_UNLIMITED, 2, "no hyper-threading"},
        {32, 16, CPU_FRAGMENT_WORKERS_UNLIMITED, 11, "capped at 11"},
        {1, 1, CPU_FRAGMENT_WORKERS_UNLIMITED, 1, "one processor: at least 1, never an underflow"},
        {2, 1, CPU_FRAGMENT_WORKERS_UNLIMITED, 1, "negative formula clamps to 1"},
        {8, 4, 1, 1, "-j1"},
        {32, 16, 20, 11, "-j20 stays at most 11"},
        {8, 4, 0, 0, "-j0 gives no workers"},
        {8, 0, CPU_FRAGMENT_WORKERS_UNLIMITED, 6, "unknown core count counts one core per processor"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Expected, CpuFragmentWorkerCount(c.m_Logical, c.m_Cores, c.m_Requested));
    }
}

TEST(CpuFragmentStartupTest, RequestFromCommandLine)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        u32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"prog"}, CPU_FRAGMENT_WORKERS_UNLIMITED, "no -j: no limit"},
        {{"prog", "-j1"}, 1, "one worker"},
        {{"prog", "-j20"}, 20, "the request as given; the rule caps it"},
        {{"prog", "-j0"}, 0, "zero"},
        {{"prog", "-jabc"}, 0, "no number"},
        {{"prog", "-j"}, 0, "nothing after -j"},
        {{"prog", "-j3", "-j5"}, 3, "the first -j argument counts"},
        {{"prog", "-x", "j4", "-j4x"}, 4, "others passed over; digits up to the first other character"},
        {{"prog", "-j99999999999"}, 0, "a number that does not fit is no number"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Expected, CpuFragmentRequestedWorkers(i32(c.m_Args.size()), c.m_Args.data()));
    }
}

std::atomic<i32> s_InitCalls[CPU_FRAGMENT_MAX_THREADS];
std::atomic<u32> s_InitThreads[CPU_FRAGMENT_MAX_THREADS];

i32 RecordInit(u64 index)
{
    s_InitCalls[index].fetch_add(1);
    s_InitThreads[index].store(ThreadGetCurrentID());
    return 1;
}

i32 CountDeinit(u64)
{
    s_InitCalls[0].fetch_add(1);
    return 1;
}

TEST(CpuFragmentStartupTest, LoadsThePluginAndRunsEachWorkerInitialiserOnceOnItsOwnThread)
{
    SCpuFragmentSystem* system = CreateCpuFragmentSystem("", 3);
    ASSERT_NE(nullptr, system);
    const u32 workers = CpuFragmentGetThreadCount(system);
    EXPECT_GE(workers, 1u);
    EXPECT_LE(workers, 3u);
    EXPECT_EQ(1u, CpuFragmentGetBundleCount(system));
    SCpuFragmentHandle handle;
    EXPECT_EQ(0u, CpuFragmentFindProgram(HashString("CallProxy"), &handle));

    for (u32 i = 0; i < CPU_FRAGMENT_MAX_THREADS; ++i)
    {
        s_InitCalls[i] = 0;
        s_InitThreads[i] = 0;
    }
    InitCpuFragments(system, RecordInit);
    std::set<u32> threads;
    for (u32 i = 0; i < workers; ++i)
    {
        EXPECT_EQ(1, s_InitCalls[i].load()) << "worker " << i;
        threads.insert(s_InitThreads[i].load());
    }
    EXPECT_EQ(workers, threads.size()) << "each run was pinned to a different worker";
    EXPECT_EQ(0u, threads.count(ThreadGetCurrentID())) << "the main thread ran none";
    for (u32 i = 0; i < workers; ++i)
        EXPECT_EQ(E_CPU_FRAGMENT_THREAD_STATE_RUNNING, CpuFragmentGetThreadState(system, i));

    s_InitCalls[0] = 0;
    DeinitCpuFragments(system, CountDeinit);
    EXPECT_EQ(i32(workers), s_InitCalls[0].load());
    CpuFragmentDestroySystem(system);
}

i32 SetFlag(u64)
{
    return 1;
}

TEST(CpuFragmentStartupTest, WithoutWorkersQueuedJobsCompleteOnTheWaitingThread)
{
    const char* args[] = {"VordaleKwy", "-j0"};
    SCpuFragmentSystem* system = CreateCpuFragmentSystem("", CpuFragmentRequestedWorkers(2, args));
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(0u, CpuFragmentGetThreadCount(system));
    s_InitCalls[0] = 0;
    InitCpuFragments(system, RecordInit);
    EXPECT_EQ(0, s_InitCalls[0].load()) << "no worker, no initialiser";

    i32 result = 0;
    SCallProxyParams proxy = {SetFlag, 0, &result};
    ASSERT_EQ(0u, CpuFragmentRunProgram(HashString("CallProxy"), &proxy, sizeof(proxy)));
    CpuFragmentWaitForFlag(&result);
    EXPECT_EQ(1, result);
    CpuFragmentDestroySystem(system);
}

TEST(CpuFragmentStartupTest, FailedBundleLoadLogsListsTheDirectoryAndGoesOn)
{
    char folder[] = "/tmp/vordale_bundle_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string file = std::string(folder) + "/readme.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    const std::string directory = std::string(folder) + "/";

    SCpuFragmentSystem* system = nullptr;
    CLogCapture log;
    {
        CAssertRecorder recorder;
        system = CreateCpuFragmentSystem(directory.c_str(), 1);
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(1u, recorder.Count());
        EXPECT_TRUE(recorder.Saw("ret == E_CPU_FRAGMENT_RESULT_OK"));
#endif
    }
    ASSERT_NE(nullptr, system) << "start-up continues without the plug-in";
#if VD_LOG_ENABLED
    const long unable = log.IndexOf("Unable to load bundle: " + directory + CpuFragmentBundleBaseName() + ", error ");
    const long could = log.IndexOf("Could not load " + directory + CpuFragmentBundleBaseName() + " in " + directory +
                                   "\nDirectory contains:");
    const long listed = log.IndexOf("readme.txt");
    EXPECT_GE(unable, 0);
    EXPECT_EQ(unable + 1, could);
    EXPECT_EQ(could + 1, listed);
#endif
    EXPECT_EQ(0u, CpuFragmentGetBundleCount(system));

    // Without "CallProxy" the worker set-up does not wait for runs that cannot happen.
    InitCpuFragments(system, RecordInit);
    CpuFragmentDestroySystem(system);
    std::remove(file.c_str());
    rmdir(folder);
}
} // namespace
