// Tests of the CPU-fragment system: running over several worker counts, the main thread's wait,
// halting workers, full queues, parameter limits and the scratch heap.
#include "libs/cpufragment/cpufragment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <vector>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
struct SCountParams
{
    std::atomic<i32>* m_Counter;
    i32* m_DoneFlag; // set when the counter reaches m_Target
    i32 m_Target;
};

void CountFragment(void* data, SCpuFragmentContext* context)
{
    const SCountParams* params = static_cast<const SCountParams*>(data);
    if (params->m_Counter->fetch_add(1) + 1 == params->m_Target && params->m_DoneFlag)
        context->m_StoreInt(params->m_DoneFlag, 1);
}

struct SThreadIdParams
{
    u32* m_ThreadId;
    i32* m_Done;
};

void RecordThreadFragment(void* data, SCpuFragmentContext* context)
{
    const SThreadIdParams* params = static_cast<const SThreadIdParams*>(data);
    *params->m_ThreadId = ThreadGetCurrentID();
    context->m_StoreInt(params->m_Done, 1);
}

/// Queues `m_Count` counting runs from inside a fragment (a producer that is itself a worker).
struct SFanOutParams
{
    SCountParams m_Count;
    i32 m_Runs;
};

void FanOutFragment(void* data, SCpuFragmentContext* context)
{
    const SFanOutParams* params = static_cast<const SFanOutParams*>(data);
    const u32 hash = HashString("test_count");
    for (i32 i = 0; i < params->m_Runs; ++i)
        context->m_RunProgram(hash, &params->m_Count, sizeof(params->m_Count));
}

struct SBlockParams
{
    std::atomic<i32>* m_Release;
    std::atomic<i32>* m_Started;
};

void BlockFragment(void* data, SCpuFragmentContext*)
{
    const SBlockParams* params = static_cast<const SBlockParams*>(data);
    params->m_Started->store(1);
    while (params->m_Release->load() == 0)
        ThreadYield();
}

struct SSizeParams
{
    u8 m_Bytes[CPU_FRAGMENT_MAX_DATA_SIZE];
};

void CheckBytesFragment(void* data, SCpuFragmentContext* context)
{
    SSizeParams* params = static_cast<SSizeParams*>(data);
    i32* flag;
    memcpy(&flag, params->m_Bytes, sizeof(flag));
    // The last byte of a full 112-byte block must have been carried.
    context->m_StoreInt(flag, params->m_Bytes[CPU_FRAGMENT_MAX_DATA_SIZE - 1]);
}

const SCpuFragmentTableEntry s_TestTable[] = {
    {CountFragment, 0, "test_count"},         {RecordThreadFragment, 0, "test_thread"},
    {FanOutFragment, 0, "test_fan_out"},      {BlockFragment, 0, "test_block"},
    {CheckBytesFragment, 0, "test_check_bytes"}, {},
};

class CCpuFragmentSystemTest : public ::testing::Test
{
protected:
    void Create(u32 threads, u32 queue_size = 64)
    {
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = threads;
        params.m_QueueSize = queue_size;
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRegisterFragments(s_TestTable));
    }
    void TearDown() override
    {
        if (m_System)
            CpuFragmentDestroySystem(m_System);
        EXPECT_EQ(nullptr, CpuFragmentGetSystem());
    }
    SCpuFragmentSystem* m_System = nullptr;
};

class CCpuFragmentWorkersTest : public CCpuFragmentSystemTest, public ::testing::WithParamInterface<u32>
{
};

TEST(CpuFragmentResultTest, NamesEveryResultAndAFixedTextOtherwise)
{
    struct SCase
    {
        u32 m_Result;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, "Ok.", "success"},
        {3, "Main program argument buffer to large.", "the text is kept as the system writes it"},
        {6, "No space for registering program.", "full bucket"},
        {11, "Too many bundles.", "no bundle slot"},
        {13, "Unknown error.", "13 has no name"},
        {15, "Deadlock detected. Consider increasing queue size.", "deadlock"},
        {16, "Unknown error.", "past the list"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(c.m_Text, CpuFragmentGetResultName(c.m_Result));
    }
}

TEST_F(CCpuFragmentSystemTest, MoreThanThirtyTwoWorkersCreateNothing)
{
    SCpuFragmentCreateParams params;
    CpuFragmentInitCreateParams(&params);
    params.m_NumThreads = 33;
    SCpuFragmentSystem* system = nullptr;
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR, CpuFragmentCreateSystem(&params, &system));
    EXPECT_EQ(nullptr, system);
    EXPECT_EQ(nullptr, CpuFragmentGetSystem());
}

TEST_P(CCpuFragmentWorkersTest, EveryQueuedRunExecutesOnce)
{
    Create(GetParam(), 16);
    EXPECT_EQ(GetParam(), CpuFragmentGetThreadCount(m_System));
    std::atomic<i32> counter{0};
    i32 done = 0;
    const i32 runs = 2000; // far more than the queue holds
    SCountParams params = {&counter, &done, runs};
    for (i32 i = 0; i < runs; ++i)
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRunProgram(HashString("test_count"), &params, sizeof(params)));
    CpuFragmentWaitForFlag(&done);
    EXPECT_EQ(runs, counter.load());
}

TEST_P(CCpuFragmentWorkersTest, AWorkerFacingAFullQueueRunsCommandsItself)
{
    // One fragment queues many more runs than the queue holds while every other consumer may be busy.
    Create(GetParam(), 8);
    std::atomic<i32> counter{0};
    i32 done = 0;
    SFanOutParams params = {{&counter, &done, 500}, 500};
    CpuFragmentRunProgram(HashString("test_fan_out"), &params, sizeof(params));
    CpuFragmentWaitForFlag(&done);
    EXPECT_EQ(500, counter.load());
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, CCpuFragmentWorkersTest, ::testing::Values(0u, 1u, 2u, 4u, 8u));

TEST_F(CCpuFragmentSystemTest, WithoutWorkersRunsExecuteOnlyInsideTheWait)
{
    Create(0);
    u32 thread_id = 0;
    i32 done = 0;
    SThreadIdParams params = {&thread_id, &done};
    CpuFragmentRunProgram(HashString("test_thread"), &params, sizeof(params));
    ThreadSleep(20);
    EXPECT_EQ(0, done) << "nothing runs a queued command outside the wait";
    CpuFragmentWaitForFlag(&done);
    EXPECT_EQ(ThreadGetCurrentID(), thread_id);
}

TEST_F(CCpuFragmentSystemTest, OneEnabledWorkerRunsEverythingAlone)
{
    Create(4);
    CpuFragmentEnableCpus(m_System, u64(1) << 2, true);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(i == 2 ? E_CPU_FRAGMENT_THREAD_STATE_RUNNING : E_CPU_FRAGMENT_THREAD_STATE_HALTED,
                  CpuFragmentGetThreadState(m_System, i));

    std::set<u32> threads;
    for (i32 i = 0; i < 20; ++i)
    {
        u32 thread_id = 0;
        i32 done = 0;
        SThreadIdParams params = {&thread_id, &done};
        CpuFragmentRunProgram(HashString("test_thread"), &params, sizeof(params));
        while (CpuFragmentLoadInt(&done) == 0)
            ThreadYield(); // not the wait: the main thread must not take the command itself
        threads.insert(thread_id);
    }
    EXPECT_EQ(1u, threads.size());
    EXPECT_EQ(0u, threads.count(ThreadGetCurrentID()));

    CpuFragmentEnableCpus(m_System, ~u64(0), true);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(E_CPU_FRAGMENT_THREAD_STATE_RUNNING, CpuFragmentGetThreadState(m_System, i));
}

TEST_F(CCpuFragmentSystemTest, HaltedWorkersAndABusyWorkerStillLetTheMainThreadFinish)
{
    // Every worker is held; the main thread queues past the queue depth and must not stall.
    Create(2, 4);
    std::atomic<i32> release{0};
    std::atomic<i32> started{0};
    SBlockParams block = {&release, &started};
    CpuFragmentRunProgram(HashString("test_block"), &block, sizeof(block));
    while (started.load() == 0)
        ThreadYield();
    CpuFragmentEnableCpus(m_System, 1, false);
    std::atomic<i32> counter{0};
    i32 done = 0;
    SCountParams params = {&counter, &done, 40};
    for (i32 i = 0; i < 39; ++i)
        CpuFragmentRunProgram(HashString("test_count"), &params, sizeof(params));
    release.store(1);
    CpuFragmentRunProgram(HashString("test_count"), &params, sizeof(params));
    CpuFragmentWaitForFlag(&done);
    EXPECT_EQ(40, counter.load());
    // The held worker may not have seen the release yet: stop the system while `release` still lives.
    CpuFragmentDestroySystem(m_System);
    m_System = nullptr;
}

TEST_F(CCpuFragmentSystemTest, ParameterBlocksUpTo112BytesAreCarried)
{
    Create(1);
    i32 flag = 0;
    SSizeParams params;
    memset(&params, 0, sizeof(params));
    i32* flag_pointer = &flag;
    memcpy(params.m_Bytes, &flag_pointer, sizeof(flag_pointer));
    params.m_Bytes[CPU_FRAGMENT_MAX_DATA_SIZE - 1] = 0x5A;
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRunProgram(HashString("test_check_bytes"), &params, 112));
    CpuFragmentWaitForFlag(&flag);
    EXPECT_EQ(0x5A, flag);

    u8 too_large[CPU_FRAGMENT_MAX_DATA_SIZE + 1] = {};
    CAssertRecorder recorder;
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_ARGUMENT_TOO_LARGE,
              CpuFragmentRunProgram(HashString("test_check_bytes"), too_large, sizeof(too_large)));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("data_size <= sizeof(command.m_Data)"));
#endif
}

TEST_F(CCpuFragmentSystemTest, AnUnknownHashQueuesNothing)
{
    Create(0);
    CAssertRecorder recorder;
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST, CpuFragmentRunProgram(0x1234u, nullptr, 0));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("false"));
#endif
    SCpuFragmentHandle handle;
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST, CpuFragmentFindProgram(0x1234u, &handle));
    EXPECT_EQ(nullptr, CpuFragmentFindFunction(0x1234u));
}

TEST_F(CCpuFragmentSystemTest, HooksSeeEveryRunOnItsThread)
{
    Create(0);
    static std::vector<u32> s_Begins;
    static std::vector<u32> s_Ends;
    s_Begins.clear();
    s_Ends.clear();
    CpuFragmentSetBeginCallback([](u32 hash, void*) { s_Begins.push_back(hash); }, nullptr);
    CpuFragmentSetEndCallback([](u32 hash, void*) { s_Ends.push_back(hash); }, nullptr);
    u32 thread_id = 0;
    i32 done = 0;
    SThreadIdParams params = {&thread_id, &done};
    CpuFragmentCallProgram(HashString("test_thread"), &params);
    EXPECT_EQ(1, done);
    ASSERT_EQ(1u, s_Begins.size());
    EXPECT_EQ(HashString("test_thread"), s_Begins[0]);
    EXPECT_EQ(s_Begins, s_Ends);
}

// ---- Scratch heap ---------------------------------------------------------------------------------

struct SHeapResults
{
    bool m_ExactFits;
    bool m_OneMoreFails;
    bool m_Aligned;
    u32 m_UsedAfterSmall;
    i32 m_SixteenthRestorePoint;
    u32 m_UsedAfterPop;
};

void HeapFragment(void* data, SCpuFragmentContext* context)
{
    SHeapResults* results = *static_cast<SHeapResults**>(data);
    void* small = context->m_HeapAlloc(3);
    results->m_Aligned = small && (reinterpret_cast<uintptr_t>(small) % 16) == 0;
    results->m_UsedAfterSmall = context->m_HeapGetUsed();
    const i32 point = context->m_PushRestorePoint();
    results->m_ExactFits = context->m_HeapAlloc(context->m_HeapGetFree()) != nullptr;
    results->m_OneMoreFails = context->m_HeapAlloc(1) == nullptr;
    context->m_PopRestorePoint(point);
    results->m_UsedAfterPop = context->m_HeapGetUsed();
    for (i32 i = 0; i < CPU_FRAGMENT_MAX_RESTORE_POINTS; ++i)
        context->m_PushRestorePoint();
    results->m_SixteenthRestorePoint = context->m_PushRestorePoint();
}

TEST_F(CCpuFragmentSystemTest, ScratchHeapFillsExactlyAndIsReleasedAfterTheRun)
{
    Create(0);
    CpuFragmentRegisterFragment(HeapFragment, "test_heap");
    SHeapResults results = {};
    SHeapResults* pointer = &results;
    CpuFragmentCallProgram(HashString("test_heap"), &pointer);
    EXPECT_TRUE(results.m_Aligned);
    EXPECT_EQ(16u, results.m_UsedAfterSmall) << "3 bytes take one 16-byte step";
    EXPECT_TRUE(results.m_ExactFits) << "a request ending at 262144 bytes in use succeeds";
    EXPECT_TRUE(results.m_OneMoreFails);
    EXPECT_EQ(16u, results.m_UsedAfterPop);
    EXPECT_EQ(-1, results.m_SixteenthRestorePoint);
    EXPECT_EQ(0u, CpuFragmentHeapGetUsed()) << "everything a fragment allocates goes when it returns";
    EXPECT_EQ(CPU_FRAGMENT_HEAP_SIZE, CpuFragmentHeapGetFree());
}
} // namespace
