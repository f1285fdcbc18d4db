// CPU-fragment start-up: worker count, system creation with the plug-in, and the pinned per-worker runs.
#include "components/gamesystem/cpufragmentstartup.h"

#include <climits>
#include <cstring>

#include "engine/ulvcore/fileutil.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/cpuinfo.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memoryutil.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/file/process.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/crashreport/crashreport.h"
#include "libs/profile/profiler.h"

namespace
{
void* s_DebugRenderer = nullptr;

// Heap 0's allocator; the default one where the memory system does not run.
SAllocator* HeapZeroAllocator()
{
    SAllocator* allocator = MemoryIsInitialized() ? GetHeapAllocator(0) : nullptr;
    return allocator ? allocator : AllocatorGetDefault();
}

// Logs every file below the directory that a failed bundle load was looked for in.
class CPrintFilesInDir : public CTraverseCallback
{
public:
    i32 OnDirectory(const char*, const SFileSearchEntry&, const char*) override { return 0; }
    i32 OnFile(const char*, const SFileSearchEntry&, const char* full_path) override
    {
        (void)full_path; // builds without the log
        VD_LOG_ERROR("DEFAULT", "%s", full_path);
        return 0;
    }
};

// Parks every worker but `index`, runs the routine there through "CallProxy" and waits for its result.
// The wait yields instead of helping: the main thread must not run the routine itself.
bool RunPinned(SCpuFragmentSystem* system, u32 index, CpuFragmentWorkerRoutine routine, u64 argument)
{
    static const u32 s_CallProxyHash = HashString("CallProxy");
    SCpuFragmentHandle handle;
    if (CpuFragmentFindProgramInSystem(system, s_CallProxyHash, &handle) != E_CPU_FRAGMENT_RESULT_OK)
        return false;
    CpuFragmentEnableCpus(system, u64(1) << index, true);
    i32 result = 0;
    SCallProxyParams proxy = {routine, argument, &result};
    if (CpuFragmentRunProgramHandle(&handle, &proxy, sizeof(proxy)) != E_CPU_FRAGMENT_RESULT_OK)
        return false;
    while (CpuFragmentLoadInt(&result) == 0)
        ThreadYield();
    return true;
}
} // namespace

const char* CpuFragmentBundleBaseName()
{
    // Every configuration builds the plug-in under this one name.
    return "Shardpack_R";
}

void CpuFragmentStartupSetDebugRenderer(void* renderer)
{
    s_DebugRenderer = renderer;
}

u32 CpuFragmentWorkerCount(u32 logical, u32 cores, u32 requested)
{
    const i64 l = i64(logical);
    const i64 c = cores ? i64(cores) : (l > 0 ? l : 1);
    i64 workers = l - l / c - 1;
    if (workers < 1)
        workers = 1;
    if (workers > i64(CPU_FRAGMENT_WORKERS_MAX))
        workers = CPU_FRAGMENT_WORKERS_MAX;
    return i64(requested) < workers ? requested : u32(workers);
}

u32 CpuFragmentRequestedWorkers(i32 argc, const char* const* argv)
{
    for (i32 i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (!argument || argument[0] != '-' || argument[1] != 'j')
            continue;
        u64 value = 0;
        for (const char* p = argument + 2; *p >= '0' && *p <= '9'; ++p)
        {
            value = value * 10 + u64(*p - '0');
            if (value > UINT_MAX)
                return 0;
        }
        return u32(value);
    }
    return CPU_FRAGMENT_WORKERS_UNLIMITED;
}

SCpuFragmentSystem* CreateCpuFragmentSystem(const char* directory, u32 requested)
{
    u32 cores = 0;
    const u32 logical = GetProcessorCounts(&cores);

    SCpuFragmentCreateParams params;
    CpuFragmentInitCreateParams(&params);
    params.m_Allocator = HeapZeroAllocator();
    params.m_IdealProcessors = nullptr;
    params.m_NumThreads = CpuFragmentWorkerCount(logical, cores, requested);
    params.m_QueueSize = CPU_FRAGMENT_GAME_QUEUE_SIZE;
    params.m_AffinityMask = ~u64(0);
    params.m_StackSize = CPU_FRAGMENT_GAME_STACK_SIZE;

    SCpuFragmentSystem* system = nullptr;
    u32 ret = CpuFragmentCreateSystem(&params, &system);
    if (ret != E_CPU_FRAGMENT_RESULT_OK)
    {
        VD_LOG_ERROR("DEFAULT", "Unable to init cpu-fragment system: %d", i32(ret));
        VD_ASSERT(E_CPU_FRAGMENT_RESULT_OK == ret);
        return nullptr;
    }

    char bundle[128];
    SNPrintf(bundle, sizeof(bundle), "%s%s", directory, CpuFragmentBundleBaseName());
    ret = CpuFragmentLoadBundle(bundle);
    if (ret != E_CPU_FRAGMENT_RESULT_OK)
    {
        // Bundles are looked for in the program's folder; an empty directory text names that folder.
        char folder[1024];
        const char* listed = directory;
        if (!directory[0])
        {
            const i32 length = ProcessGetExecutableDirectory(folder, sizeof(folder));
            listed = length > 0 && u32(length) < sizeof(folder) ? folder : ".";
        }
        VD_LOG_ERROR("DEFAULT", "Unable to load bundle: %s, error %s", bundle, CpuFragmentGetResultName(ret));
        VD_LOG_ERROR("DEFAULT", "Could not load %s in %s\nDirectory contains:", bundle, listed);
        CPrintFilesInDir printer;
        ForEachFileInDirectory(&printer, listed);
        VD_ASSERT(ret == E_CPU_FRAGMENT_RESULT_OK);
    }

    ret = CpuFragmentEnableCpus(system, ~u64(0), true);
    if (ret != E_CPU_FRAGMENT_RESULT_OK)
    {
        VD_LOG_ERROR("DEFAULT", "Unable to enable cpus: %d", i32(ret));
        VD_ASSERT(E_CPU_FRAGMENT_RESULT_OK == ret);
    }
    return system;
}

void InitCpuFragments(SCpuFragmentSystem* system, CpuFragmentWorkerRoutine initialiser)
{
    VD_PROFILE_SCOPE("CGameSystemManager_InitCpuFragments");
    for (u32 i = 0; i < CpuFragmentGetThreadCount(system); ++i)
    {
        if (!RunPinned(system, i, initialiser, i))
            break;
        if (i == 0)
        {
            i32 done = 0;
            SSetupFragmentParams setup = {&done, reinterpret_cast<void*>(AssertGetHandler()), LogGetContext(), s_DebugRenderer,
                                          HeapZeroAllocator()};
            SCpuFragmentHandle handle;
            if (CpuFragmentFindProgramInSystem(system, HashString("SetupFragment"), &handle) == E_CPU_FRAGMENT_RESULT_OK &&
                CpuFragmentRunProgramHandle(&handle, &setup, sizeof(setup)) == E_CPU_FRAGMENT_RESULT_OK)
            {
                while (CpuFragmentLoadInt(&done) == 0)
                    ThreadYield();
            }
        }
    }
    CpuFragmentEnableCpus(system, ~u64(0), true);
}

void DeinitCpuFragments(SCpuFragmentSystem* system, CpuFragmentWorkerRoutine deinitialiser)
{
    for (u32 i = 0; i < CpuFragmentGetThreadCount(system); ++i)
    {
        if (!RunPinned(system, i, deinitialiser, 0))
            break;
    }
    CpuFragmentEnableCpus(system, ~u64(0), true);
}

i32 FragmentWorkerInit(u64 worker_index)
{
    (void)worker_index;
    CrashReportInstallOnThread();
    // Linux threads have no COM apartment to enter.
    MemoryScopePush(32, "ProfilerInitThread");
    if (SProfiler* profiler = ProfilerGet())
        ProfilerSetThreadName(profiler, ThreadGetName());
    MemoryScopePop();
    return 1;
}

i32 FragmentWorkerDeinit(u64 argument)
{
    (void)argument;
    CrashReportUninstallFromThread();
    return 1;
}
