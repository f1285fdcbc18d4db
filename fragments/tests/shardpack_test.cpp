// Tests of the plug-in as the program loads it: its exports, the per-worker set-up through
// "CallProxy" and the connection of its core libraries to the host through "SetupFragment".
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/process.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::string PluginPath()
{
    char folder[1024];
    const i32 length = ProcessGetExecutableDirectory(folder, sizeof(folder));
    return length > 0 && u32(length) < sizeof(folder) ? std::string(folder) + "/Shardpack_R.so" : std::string();
}

TEST(ShardpackTest, ExportsOnlyItsTwoEntryPoints)
{
    void* library = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    EXPECT_NE(nullptr, dlsym(library, "GetFragmentTable"));
    EXPECT_NE(nullptr, dlsym(library, "SetCpuFragmentInterface"));
    // Its copies of the core libraries stay private, so the dynamic linker binds nothing across.
    for (const char* name : {"_Z8LogPrintiPKcS0_jS0_z", "_Z16AssertSetHandlerPFbPKcjS0_S0_E", "_Z19AllocatorGetDefaultv"})
        EXPECT_EQ(nullptr, dlsym(library, name)) << name;
    dlclose(library);
}

i32 s_SetupCalls[CPU_FRAGMENT_MAX_THREADS];

i32 PerThreadSetup(u64 index)
{
    __atomic_fetch_add(&s_SetupCalls[index], 1, __ATOMIC_ACQ_REL);
    return i32(index) + 1;
}

class CShardpackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = 3;
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentLoadBundle("Shardpack_R"));
    }
    void TearDown() override { CpuFragmentDestroySystem(m_System); }

    void RunSetupFragment(AssertHandler handler)
    {
        i32 done = 0;
        SSetupFragmentParams setup = {&done, reinterpret_cast<void*>(handler), LogGetContext(), nullptr,
                                      AllocatorGetDefault()};
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRunProgram(HashString("SetupFragment"), &setup, sizeof(setup)));
        while (CpuFragmentLoadInt(&done) == 0)
            ThreadYield();
        EXPECT_EQ(1, done);
    }
    SCpuFragmentSystem* m_System = nullptr;
};

TEST_F(CShardpackTest, EachWorkerIsSetUpInTurnThroughCallProxy)
{
    for (i32& calls : s_SetupCalls)
        calls = 0;
    for (u32 i = 0; i < CpuFragmentGetThreadCount(m_System); ++i)
    {
        CpuFragmentEnableCpus(m_System, u64(1) << i, true);
        i32 result = 0;
        SCallProxyParams proxy = {PerThreadSetup, i, &result};
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRunProgram(HashString("CallProxy"), &proxy, sizeof(proxy)));
        while (CpuFragmentLoadInt(&result) == 0)
            ThreadYield();
        EXPECT_EQ(i32(i) + 1, result);
        if (i == 0)
            RunSetupFragment(AssertGetHandler());
    }
    CpuFragmentEnableCpus(m_System, ~u64(0), true);
    for (u32 i = 0; i < CpuFragmentGetThreadCount(m_System); ++i)
        EXPECT_EQ(1, s_SetupCalls[i]) << i;
}

TEST_F(CShardpackTest, AfterSetupThePluginAssertsThroughTheHostHandler)
{
    CAssertRecorder recorder;
    RunSetupFragment(AssertGetHandler());
    i32 result = 0;
    SCallProxyParams proxy = {nullptr, 0, &result};
    CpuFragmentRunProgram(HashString("CallProxy"), &proxy, sizeof(proxy));
    while (CpuFragmentLoadInt(&result) == 0)
        ThreadYield();
    EXPECT_EQ(-1, result) << "a waiter is released even without a function";
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("params->m_Function != 0"));
#endif
}
} // namespace
