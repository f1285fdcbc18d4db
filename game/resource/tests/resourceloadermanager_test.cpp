// The loader manager: type resolution by extension, the table operations' range checks, the request
// pool with its reserve and deferred ring, the read arena's ring order and the handler parking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/containerhandler.h"
#include "game/resource/resourceloadermanager.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
class ResourceLoaderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = std::make_unique<CResourceLoaderManager>();
        ASSERT_TRUE(m_Manager->Init());
    }
    void TearDown() override
    {
        m_Manager.reset();
    }
    /// True when a line holds the text (always in builds without the log).
    bool Logged(const std::string& text) const { return m_Log->Count(text) >= LOGGED(1); }

    /// Starts a fresh capture (the lines so far are dropped).
    void ClearLog()
    {
        m_Log.reset();
        m_Log = std::make_unique<CLogCapture>();
    }

    std::unique_ptr<CLogCapture> m_Log = std::make_unique<CLogCapture>();
    std::unique_ptr<CResourceLoaderManager> m_Manager;
};

TEST_F(ResourceLoaderManagerTest, ExtensionsResolveToTheirTypes)
{
    struct SCase
    {
        const char* m_Name;
        u32 m_Type;
        const char* m_TypeName;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"textures/a.ddsc", 1, "E_LRT_Texture", "plain texture"},
        {"textures/a.hmddsc", 1, "E_LRT_Texture", "high-mip texture shares the type"},
        {"models/a.vmod", 40, "E_LRT_VMod", "source vmod"},
        {"models/a.vmodc", 40, "E_LRT_VMod", "compiled vmod shares the type"},
        {"fx/a.pfxc", 2, "E_LRT_Pfx", "physics effect"},
        {"fx/a.deformc", 2, "E_LRT_Pfx", "deform shares the physics-effect type"},
        {"sound/a.vocalsc", 57, "E_LRT_Vocals", "vocals"},
        {"sound/vocals_settings.vocals_settingsc", 57, "E_LRT_Vocals", "vocal settings share the type"},
        {"locations/a.blo", 7, "E_LRT_Location", "nested location archive"},
        {"ai/a.aisystune", 41, "E_LRT_AISysTune", "source tuning"},
        {"env/a.watertunec", 61, "E_LRT_WaterTune", "compiled water tuning"},
        {"tune/a.ammotunec", 63, "E_LRT_AmmunitoinTdfTuning", "the enumerator keeps its spelling"},
        {"missions/a.kzmissionsc", 67, "E_LRT_KZMissions", "last named type"},
        {"misc/a.unknownext", 0, "", "unknown extension"},
        {"misc/noextension", 0, "", "no dot at all"},
        {"dir.d/file", 0, "", "the last dot belongs to a folder"},
        {"a.DDSC", 0, "", "extensions match case-sensitively"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const u32 type = m_Manager->GetTypeFromName(c.m_Name);
        EXPECT_EQ(type, c.m_Type);
        EXPECT_STREQ(m_Manager->GetTypeName(type), c.m_TypeName);
    }
    EXPECT_STREQ(m_Manager->GetTypeName(68), "");
    EXPECT_TRUE(m_Manager->GetUseCPUFragment(E_LRT_Texture));
    EXPECT_TRUE(m_Manager->GetUseCPUFragment(E_LRT_BehaviorTree));
    EXPECT_FALSE(m_Manager->GetUseCPUFragment(E_LRT_Model));
}

TEST_F(ResourceLoaderManagerTest, RegisteringAnExtensionAgainOverwritesItsType)
{
    m_Manager->RegisterExtension(".ddsc", E_LRT_Model);
    EXPECT_EQ(m_Manager->GetTypeFromExtensionHash(HashString(".ddsc")), u32(E_LRT_Model));
    // The table grows past its first 79 entries.
    for (u32 i = 0; i < 200; ++i)
        m_Manager->RegisterExtension((".x" + std::to_string(i)).c_str(), E_LRT_CSV);
    EXPECT_EQ(m_Manager->GetTypeFromName("a.x199"), u32(E_LRT_CSV));
    EXPECT_EQ(m_Manager->GetTypeFromName("a.hmddsc"), u32(E_LRT_Texture));
}

void CreateNothing(SResourceLoadRequest*)
{
}

TEST_F(ResourceLoaderManagerTest, TableOperationsRefuseTypesOutsideTheRange)
{
    m_Manager->RegistrateCallbacks(69, &CreateNothing, true);
    EXPECT_TRUE(Logged("DEFAULT: CResourceLoaderManager::RegistrateCallbacks: Resource type is outside range!: 69"));
    EXPECT_EQ(m_Manager->GetResourceCreationFunction(69), nullptr);
    EXPECT_TRUE(
        Logged("DEFAULT: CResourceLoaderManager::GetResourceCreationFunction: Resource type is outside range!: 69"));
    EXPECT_FALSE(m_Manager->GetUseCPUFragment(0xFFFFFFFF));
    EXPECT_TRUE(Logged("CResourceLoaderManager::GetUseCPUFragment: Resource type is outside range!: -1"));

    m_Manager->RegistrateCallbacks(68, &CreateNothing, true);
    EXPECT_EQ(m_Manager->GetResourceCreationFunction(68), &CreateNothing);
    EXPECT_TRUE(m_Manager->GetUseCPUFragment(68));
}

TEST_F(ResourceLoaderManagerTest, TheReserveKeepsRequestsForArchiveEntries)
{
    std::vector<SResourceLoadRequest*> taken;
    while (SResourceLoadRequest* request = m_Manager->TakeRequest(256))
        taken.push_back(request);
    EXPECT_EQ(taken.size(), 256u) << "separately read files stop while 256 are free";
    SResourceLoadRequest* entry = m_Manager->TakeRequest(0);
    ASSERT_NE(entry, nullptr) << "archive entries still get one";
    taken.push_back(entry);
    while (SResourceLoadRequest* request = m_Manager->TakeRequest(0))
        taken.push_back(request);
    EXPECT_EQ(taken.size(), size_t(CResourceLoaderManager::REQUEST_COUNT));
    for (SResourceLoadRequest* request : taken)
        m_Manager->ReleaseRequest(request);
    EXPECT_EQ(m_Manager->GetFreeRequestCount(), CResourceLoaderManager::REQUEST_COUNT);
}

TEST_F(ResourceLoaderManagerTest, BusyRequestsAreDeferredAndLeaveInOrder)
{
    SResourceLoadRequest* reading = m_Manager->TakeRequest(0);
    SResourceLoadRequest* job = m_Manager->TakeRequest(0);
    reading->m_State = EReading;
    job->m_State = ECreated;
    job->m_Job = std::make_shared<SBackgroundJobRecord>();
    const u32 free_before = m_Manager->GetFreeRequestCount();

    m_Manager->ReleaseRequest(reading);
    m_Manager->ReleaseRequest(job);
    EXPECT_EQ(m_Manager->GetDeferredRequestCount(), 2u);

    job->m_Job->m_Completion = 1; // the later one ends first: it still waits behind the read
    m_Manager->ReclaimRequests();
    EXPECT_EQ(m_Manager->GetDeferredRequestCount(), 2u);

    reading->m_State = ERead; // the read completes after its loader reset
    m_Manager->ReclaimRequests();
    EXPECT_EQ(m_Manager->GetDeferredRequestCount(), 0u);
    EXPECT_EQ(m_Manager->GetFreeRequestCount(), free_before + 2);
    EXPECT_EQ(job->m_Job, nullptr);
}

TEST_F(ResourceLoaderManagerTest, ReleasingAnArenaRequestFreesItsBuffer)
{
    SResourceLoadRequest* request = m_Manager->TakeRequest(0);
    request->m_Buffer = m_Manager->AllocReadBuffer(1000);
    ASSERT_NE(request->m_Buffer, nullptr);
    request->m_Origin = E_RDO_ARENA;
    request->m_State = ERead;
    m_Manager->ReleaseRequest(request);
    SResourceLoaderBufferStats stats;
    m_Manager->GetBufferStats(&stats);
    EXPECT_EQ(stats.m_BuffersInUse, 0u);
    EXPECT_EQ(stats.m_BuffersFree, u64(CResourceLoaderManager::REQUEST_COUNT));
}

TEST_F(ResourceLoaderManagerTest, ArenaSpaceReturnsInAllocationOrder)
{
    constexpr u64 MiB = 1024 * 1024;
    u8* base = m_Manager->GetArenaBase();
    SAsyncFileReadBuffer* a = m_Manager->AllocReadBuffer(48 * MiB);
    SAsyncFileReadBuffer* b = m_Manager->AllocReadBuffer(48 * MiB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_Pointer, base);
    EXPECT_EQ(b->m_Pointer, base + 48 * MiB);

    EXPECT_EQ(m_Manager->AllocReadBuffer(33 * MiB), nullptr) << "32 MiB remain at the end";
    SAsyncFileReadBuffer* c = m_Manager->AllocReadBuffer(32 * MiB);
    ASSERT_NE(c, nullptr) << "a file as large as the remaining space fits";

    m_Manager->FreeReadBuffer(b); // out of order: the space stays taken behind a
    EXPECT_EQ(m_Manager->AllocReadBuffer(16), nullptr);
    m_Manager->FreeReadBuffer(a);
    SAsyncFileReadBuffer* d = m_Manager->AllocReadBuffer(96 * MiB);
    ASSERT_NE(d, nullptr) << "once a and b are free the space before c wraps around";
    EXPECT_EQ(d->m_Pointer, base);
    m_Manager->FreeReadBuffer(c);
    m_Manager->FreeReadBuffer(d);
    SAsyncFileReadBuffer* whole = m_Manager->AllocReadBuffer(CResourceLoaderManager::AFR_BUFFER_SIZE);
    ASSERT_NE(whole, nullptr) << "an empty arena resets to its base";
    EXPECT_EQ(m_Manager->AllocReadBuffer(1), nullptr);
    m_Manager->FreeReadBuffer(whole);
}

TEST_F(ResourceLoaderManagerTest, OddSizesKeepBuffersAlignedAndInsideTheArena)
{
    SAsyncFileReadBuffer* a = m_Manager->AllocReadBuffer(1);
    SAsyncFileReadBuffer* b = m_Manager->AllocReadBuffer(CResourceLoaderManager::AFR_BUFFER_SIZE - 16 - 3);
    SAsyncFileReadBuffer* c = m_Manager->AllocReadBuffer(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Pointer - a->m_Pointer, 16);
    EXPECT_EQ(c, nullptr) << "no room is left at the end and none before the read end";
    m_Manager->FreeReadBuffer(a);
    m_Manager->FreeReadBuffer(b);
}

TEST_F(ResourceLoaderManagerTest, HandlersWithRunningJobsAreParkedAndReleasedWhenTheyEnd)
{
    std::vector<CResourceLoaderRuntimeContainerHandler*> handlers;
    for (u32 i = 0; i < CResourceLoaderManager::DELAY_RELEASE_COUNT; ++i)
    {
        CResourceLoaderRuntimeContainerHandler* handler = m_Manager->AllocRuntimeContainerHandler();
        handler->BeginJob();
        handlers.push_back(handler);
        m_Manager->ReleaseRuntimeContainerHandler(handler);
    }
    EXPECT_EQ(m_Log->Count("delay release queue"), 0u);
    EXPECT_EQ(m_Manager->UpdateDelayRelease(), CResourceLoaderManager::DELAY_RELEASE_COUNT);

    // A ninth: the error is logged, and the handler is freed once its job ends instead of leaking.
    // The job ends only once the release has seen it running and logged, so the release always meets a
    // running job however the threads are scheduled.
    struct CErrorSignal : CLogCaptureBase
    {
        CErrorSignal() { Start(); }
        ~CErrorSignal() override { Stop(); }
        void OnLine(i32, const char*, const char* message) override
        {
            if (strstr(message, "We already have 8 CResourceLoaderRuntimeContainerHandler in delay release queue!!! "
                                "(Memory Leak!, there is something really wrong here!!)"))
                m_Seen.store(true);
        }
        std::atomic<bool> m_Seen{false};
    };
    CResourceLoaderRuntimeContainerHandler* ninth = m_Manager->AllocRuntimeContainerHandler();
    ninth->BeginJob();
    CErrorSignal signal;
    std::thread worker([ninth, &signal] {
        for (int i = 0; VD_LOG_ENABLED && i < 10000 && !signal.m_Seen.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ninth->EndJob();
    });
    m_Manager->ReleaseRuntimeContainerHandler(ninth);
    worker.join();
    EXPECT_EQ(signal.m_Seen.load(), LOGGED(1) == 1);

    handlers[0]->EndJob();
    EXPECT_EQ(m_Manager->UpdateDelayRelease(), CResourceLoaderManager::DELAY_RELEASE_COUNT - 1);
    for (u32 i = 1; i < handlers.size(); ++i)
        handlers[i]->EndJob();
    EXPECT_EQ(m_Manager->UpdateDelayRelease(), 0u);

    CResourceLoaderRuntimeContainerHandler* idle = m_Manager->AllocRuntimeContainerHandler();
    m_Manager->ReleaseRuntimeContainerHandler(idle); // no job: destroyed at once
    EXPECT_EQ(m_Manager->UpdateDelayRelease(), 0u);
}

TEST(ResourceLoaderOptions, OnlyWholeArgumentsSwitchTheDebugOptions)
{
    g_ResourceLoaderEnableDebugInfo = false;
    g_ResourceLoaderCreateTimeStampFile = false;
    const char* partial[] = {"-debug_resources_x", "x-create_time_stamp_file", nullptr};
    ResourceLoaderParseOptions(3, partial);
    EXPECT_FALSE(g_ResourceLoaderEnableDebugInfo);
    EXPECT_FALSE(g_ResourceLoaderCreateTimeStampFile);
    const char* whole[] = {"game", "-debug_resources", "-create_time_stamp_file"};
    ResourceLoaderParseOptions(3, whole);
    EXPECT_TRUE(g_ResourceLoaderEnableDebugInfo);
    EXPECT_TRUE(g_ResourceLoaderCreateTimeStampFile);
    g_ResourceLoaderEnableDebugInfo = false;
    g_ResourceLoaderCreateTimeStampFile = false;
}
} // namespace

namespace
{
struct SJobProbe
{
    std::atomic<u32> m_Runs{0};
    std::atomic<u64> m_Thread{0};
};

void ProbeJob(void* argument)
{
    SJobProbe* probe = static_cast<SJobProbe*>(argument);
    probe->m_Thread.store(ThreadGetCurrentID());
    probe->m_Runs.fetch_add(1);
}

void ProxyFragment(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    const i32 result = params->m_Function(params->m_Argument);
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

/// Waits for the job (a guard against a hang, not a speed check).
bool WaitForRun(const SJobProbe& probe)
{
    const u64 give_up = TimerGetTicks() + 30 * TIMER_FREQUENCY;
    while (probe.m_Runs.load() == 0 && TimerGetTicks() < give_up)
        ThreadYield();
    return probe.m_Runs.load() == 1;
}
} // namespace

// Jobs run on a fragment worker through "CallProxy" when the process has workers; without any they
// still run once, off the calling thread.
TEST(ResourceLoaderJobs, JobsRunOnceOffTheCallingThread)
{
    struct SCase
    {
        u32 m_Workers;
        bool m_RegisterProxy;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {2, true, "fragment workers with CallProxy"},
        {1, true, "a single fragment worker"},
        {2, false, "workers without CallProxy"},
        {0, false, "no fragment system"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SCpuFragmentSystem* system = nullptr;
        if (c.m_Workers)
        {
            SCpuFragmentCreateParams params;
            CpuFragmentInitCreateParams(&params);
            params.m_NumThreads = c.m_Workers;
            params.m_QueueSize = 16;
            ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &system));
            if (c.m_RegisterProxy)
            {
                ASSERT_EQ(0u, CpuFragmentRegisterFragment(ProxyFragment, "CallProxy"));
            }
        }
        {
            CResourceLoaderManager manager;
            SJobProbe probe;
            manager.RunJob(&ProbeJob, &probe);
            EXPECT_TRUE(WaitForRun(probe));
            EXPECT_NE(probe.m_Thread.load(), ThreadGetCurrentID());
        }
        if (system)
            CpuFragmentDestroySystem(system);
    }
}
