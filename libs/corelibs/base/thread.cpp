// Threads over POSIX: creation and release, the settings table, the current-thread record, names,
// priorities, processor affinity, processor counts, sleeping and yielding.
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "libs/corelibs/base/cpuinfo.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/threadinternal.h"

namespace
{
constexpr u64 STACK_GRANULE = 4096;
// Nice-value distance of the low and high priorities from the process's own nice value.
constexpr int PRIORITY_NICE_STEP = 5;
constexpr u32 MAX_MASK_PROCESSORS = 64;
// The system also places the thread's static thread-local data in its stack block, so a stack at the
// documented minimum can still be refused as too small; it is then doubled up to this size.
constexpr u64 STACK_RETRY_LIMIT = 1024 * 1024;

const char* const FALLBACK_NAME = "Unknown Thread (Function temporarily disabled for Win32)";

const SThreadSettings g_DefaultSettings[] = {
    {nullptr, E_THREAD_PRIORITY_NORMAL, THREAD_AFFINITY_ALL, THREAD_AFFINITY_IDEAL_PROCESSOR_ANY, nullptr, nullptr},
};

std::atomic<const SThreadSettings*> g_Settings{g_DefaultSettings};

// The slot holding each thread's SThread, allocated on first use under its guard word.
SThreadTls g_CurrentThreadSlot;
i32 g_CurrentThreadSlotGuard = 0;

u64 CpuSetToMask(const cpu_set_t& set)
{
    u64 mask = 0;
    for (u32 cpu = 0; cpu < MAX_MASK_PROCESSORS; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= u64(1) << cpu;
    return mask;
}

cpu_set_t MaskToCpuSet(u64 mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (u32 cpu = 0; cpu < MAX_MASK_PROCESSORS; ++cpu)
        if (mask & (u64(1) << cpu))
            CPU_SET(cpu, &set);
    return set;
}

// What the process was given when it started: the processors it may use (the system has no process
// mask separate from its threads') and its nice value, the base of the three priorities.
struct SProcessStart
{
    std::atomic<u64> m_Affinity{0};
    bool m_AffinityRead = false;
    int m_BaseNice = 0;

    SProcessStart()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        m_AffinityRead = sched_getaffinity(0, sizeof(set), &set) == 0;
        u64 mask = m_AffinityRead ? CpuSetToMask(set) : 0;
        if (mask == 0)
        {
            long online = sysconf(_SC_NPROCESSORS_ONLN);
            u32 count = online < 1 ? 1 : std::min<u32>(u32(online), MAX_MASK_PROCESSORS);
            mask = count == MAX_MASK_PROCESSORS ? THREAD_AFFINITY_ALL : (u64(1) << count) - 1;
        }
        m_Affinity.store(mask);
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, 0);
        m_BaseNice = errno == 0 ? nice : 0;
    }
};

SProcessStart& ProcessStart()
{
    static SProcessStart start;
    return start;
}

// Read at load time, before any thread is moved or re-prioritised.
[[maybe_unused]] const SProcessStart& g_ProcessStartAtLoad = ProcessStart();

// The calling thread's id, asked of the kernel once per thread (0 until then). A forked child's only
// thread forgets the parent's value.
constinit thread_local u32 t_CurrentThreadId __attribute__((tls_model("initial-exec"))) = 0;

void ForgetThreadIdInChild()
{
    t_CurrentThreadId = 0;
}

[[maybe_unused]] const int g_ThreadIdForkHandler = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);

u32 CurrentThreadId()
{
    u32 id = t_CurrentThreadId;
    if (id == 0) [[unlikely]]
    {
        id = u32(gettid());
        t_CurrentThreadId = id;
    }
    return id;
}

void CopyName(char* destination, const char* name)
{
    size_t length = name ? strnlen(name, THREAD_NAME_MAX_LENGTH) : 0;
    std::memcpy(destination, name ? name : "", length);
    destination[length] = '\0';
}

SThread* NewRecord(const char* name)
{
    SThread* thread = new SThread;
    thread->m_Thread = pthread_t();
    thread->m_HasThread = false;
    thread->m_Attached = false;
    thread->m_Entry = nullptr;
    thread->m_Argument = nullptr;
    thread->m_ThreadId.store(0);
    CopyName(thread->m_Name, name);
    thread->m_StartSemaphore = ThreadSemaphoreCreate(0);
    thread->m_InitArgument = nullptr;
    thread->m_InitFunction = nullptr;
    thread->m_StackSize = 0;
    thread->m_OsStackSize = 0;
    thread->m_IdealProcessor = THREAD_AFFINITY_IDEAL_PROCESSOR_ANY;
    thread->m_SettingsApplied.store(false);
    thread->m_Release.store(E_THREAD_RELEASE_RUNNING);
    return thread;
}

void FreeRecord(SThread* thread)
{
    ThreadSemaphoreDestroy(thread->m_StartSemaphore);
    delete thread;
}

void ApplySettings(SThread* thread, const char* name, const SThreadSettings* row)
{
    ThreadSetName(thread, name);
    ThreadSetPriority(thread, row->m_Priority);
    ThreadSetAffinity(thread, row->m_AffinityMask, row->m_IdealProcessor);
}

void* ThreadStart(void* parameter)
{
    SThread* thread = static_cast<SThread*>(parameter);
    ThreadTlsSetValue(&g_CurrentThreadSlot, thread);
    thread->m_ThreadId.store(CurrentThreadId(), std::memory_order_release);
    thread->m_ThreadId.notify_all();
    // The creator applies name, priority and affinity before the thread runs any of its own code.
    thread->m_SettingsApplied.wait(false, std::memory_order_acquire);

    if (thread->m_InitFunction)
        thread->m_InitFunction(thread->m_InitArgument);
    ThreadSemaphorePost(thread->m_StartSemaphore);
    thread->m_Entry(thread->m_Argument);

    if (thread->m_Release.exchange(E_THREAD_RELEASE_ENDED, std::memory_order_acq_rel) == E_THREAD_RELEASE_DETACHED)
    {
        ThreadTlsSetValue(&g_CurrentThreadSlot, nullptr);
        FreeRecord(thread);
    }
    return nullptr;
}

// Starts the record's system thread with its stack size; 0 or the system's error number.
int StartThread(SThread* thread)
{
    for (;;)
    {
        pthread_attr_t attributes;
        int result = pthread_attr_init(&attributes);
        if (result != 0)
            return result;
        result = pthread_attr_setstacksize(&attributes, size_t(thread->m_OsStackSize));
        if (result == 0)
            result = pthread_create(&thread->m_Thread, &attributes, &ThreadStart, thread);
        pthread_attr_destroy(&attributes);
        if (result != EINVAL || thread->m_OsStackSize >= STACK_RETRY_LIMIT)
            return result;
        thread->m_OsStackSize *= 2;
    }
}

// Sets a system thread's processors; returns the previous mask, or 0 when the system refused.
u64 SetOsAffinity(pthread_t os_thread, u64 mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(os_thread, sizeof(set), &set) != 0)
        return 0;
    u64 previous = CpuSetToMask(set);
    set = MaskToCpuSet(mask);
    if (pthread_setaffinity_np(os_thread, sizeof(set), &set) != 0)
        return 0;
    return previous == 0 ? THREAD_AFFINITY_ALL : previous;
}

} // namespace

u64 ThreadStackSizeRound(u64 requested)
{
    if (requested <= STACK_GRANULE)
        return STACK_GRANULE;
    if (requested > UINT64_MAX - (STACK_GRANULE - 1))
        return UINT64_MAX & ~(STACK_GRANULE - 1);
    return (requested + STACK_GRANULE - 1) & ~(STACK_GRANULE - 1);
}

u64 ThreadStackSizeForRequest(u64 requested)
{
    return std::max<u64>(ThreadStackSizeRound(requested), u64(PTHREAD_STACK_MIN));
}

// ---- Settings -------------------------------------------------------------------------------------

const SThreadSettings* ThreadGetDefaultSettingsTable()
{
    return g_DefaultSettings;
}

void ThreadSetSettingsTable(const SThreadSettings* table)
{
    g_Settings.store(table ? table : g_DefaultSettings);
}

const SThreadSettings* ThreadFindSettings(const char* name)
{
    const SThreadSettings* row = g_Settings.load();
    for (; row->m_Name; ++row)
        if (name && std::strcmp(row->m_Name, name) == 0)
            return row;
    return row;
}

// ---- Threads --------------------------------------------------------------------------------------

SThread* ThreadCreate(const char* name, ThreadFunction entry, void* argument, u64 stack_size)
{
    VD_ASSERT(entry != NULL);
    const SThreadSettings* row = ThreadFindSettings(name);
    // The name is in the record before the thread exists, so the thread can read it at once.
    SThread* thread = NewRecord(name);
    thread->m_Entry = entry;
    thread->m_Argument = argument;
    thread->m_InitArgument = row->m_InitArgument;
    thread->m_InitFunction = row->m_InitFunction;
    thread->m_StackSize = stack_size;
    thread->m_OsStackSize = ThreadStackSizeForRequest(stack_size);
    ThreadTlsCreateOnce(&g_CurrentThreadSlot, &g_CurrentThreadSlotGuard);

    int result = entry ? StartThread(thread) : EINVAL;
    if (result != 0)
    {
        VD_LOG_ERROR("CORELIBS", "Could not create thread \"%s\" with a stack of %llu bytes: %s", thread->m_Name,
                     (unsigned long long)thread->m_OsStackSize, ThreadErrorText(result));
        VD_ASSERT_TEXT(false, "thread->m_Thread != NULL");
        return thread;
    }
    thread->m_HasThread = true;
    thread->m_ThreadId.wait(0, std::memory_order_acquire);
    ApplySettings(thread, name, row);
    thread->m_SettingsApplied.store(true, std::memory_order_release);
    thread->m_SettingsApplied.notify_all();
    return thread;
}

bool ThreadIsCreated(const SThread* thread)
{
    return thread && thread->m_HasThread;
}

void ThreadDestroy(SThread* thread)
{
    if (!thread)
        return;
    // An attached thread is released by ThreadDetachCurrent on itself.
    VD_VERIFY_OR_RETURN(!thread->m_Attached);
    if (thread->m_HasThread)
    {
        int result = pthread_join(thread->m_Thread, nullptr);
        if (result != 0)
        {
            // Joining itself or an already released thread: keep the record rather than free it in use.
            VD_LOG_ERROR("CORELIBS", "Could not wait for thread \"%s\": %s", thread->m_Name, ThreadErrorText(result));
            VD_ASSERT_MSG(result == 0, "ThreadDestroy could not wait for the thread");
            return;
        }
    }
    FreeRecord(thread);
}

void ThreadDetach(SThread* thread)
{
    if (!thread)
        return;
    VD_VERIFY_OR_RETURN(!thread->m_Attached);
    if (!thread->m_HasThread)
    {
        FreeRecord(thread);
        return;
    }
    ThreadSemaphoreWait(thread->m_StartSemaphore);
    pthread_detach(thread->m_Thread);
    ThreadSemaphoreDestroy(thread->m_StartSemaphore);
    thread->m_StartSemaphore = nullptr;
    // Whoever comes second (this call or the end of the thread's body) frees the record.
    if (thread->m_Release.exchange(E_THREAD_RELEASE_DETACHED, std::memory_order_acq_rel) == E_THREAD_RELEASE_ENDED)
        FreeRecord(thread);
}

SThread* ThreadAttachCurrent(const char* name)
{
    ThreadTlsCreateOnce(&g_CurrentThreadSlot, &g_CurrentThreadSlotGuard);
    SThread* thread = ThreadGetCurrent();
    VD_VERIFY_OR_RETURN(thread == NULL, nullptr);
    thread = NewRecord(name);
    thread->m_Thread = pthread_self();
    thread->m_HasThread = true;
    thread->m_Attached = true;
    thread->m_ThreadId.store(CurrentThreadId());
    thread->m_SettingsApplied.store(true);
    ThreadTlsSetValue(&g_CurrentThreadSlot, thread);
    ApplySettings(thread, name, ThreadFindSettings(name));
    return thread;
}

void ThreadDetachCurrent()
{
    SThread* thread_impl = ThreadGetCurrent();
    VD_VERIFY_OR_RETURN(thread_impl != NULL);
    VD_ASSERT(thread_impl->m_Entry == NULL);
    if (!thread_impl->m_Attached)
        return;
    ThreadTlsSetValue(&g_CurrentThreadSlot, nullptr);
    FreeRecord(thread_impl);
}

SThread* ThreadGetCurrent()
{
    return static_cast<SThread*>(ThreadTlsGetValue(&g_CurrentThreadSlot));
}

const char* ThreadGetName()
{
    SThread* thread = ThreadGetCurrent();
    return thread ? thread->m_Name : FALLBACK_NAME;
}

const char* ThreadGetNameOf(const SThread* thread)
{
    return thread->m_Name;
}

const char* ThreadGetFallbackName()
{
    return FALLBACK_NAME;
}

void ThreadSetName(SThread* thread, const char* name)
{
    CopyName(thread->m_Name, name);
    if (!thread->m_HasThread)
        return;
    // The system keeps 15 characters; naming the thread is also how a debugger learns the name.
    char os_name[16];
    std::memcpy(os_name, thread->m_Name, sizeof(os_name) - 1);
    os_name[sizeof(os_name) - 1] = '\0';
    int result = pthread_setname_np(thread->m_Thread, os_name);
    if (result != 0)
        VD_LOG_VERBOSE("CORELIBS", "Could not name thread \"%s\": %s", thread->m_Name, ThreadErrorText(result));
}

void ThreadSetPriority(SThread* thread, i32 priority)
{
    const int base = ProcessStart().m_BaseNice;
    int nice;
    switch (priority)
    {
    case E_THREAD_PRIORITY_LOW:
        nice = std::min(base + PRIORITY_NICE_STEP, 19);
        break;
    case E_THREAD_PRIORITY_NORMAL:
        nice = base;
        break;
    case E_THREAD_PRIORITY_HIGH:
        nice = std::max(base - PRIORITY_NICE_STEP, -20);
        break;
    default:
        VD_ASSERT(false && "This should not happen!");
        return;
    }
    if (!thread->m_HasThread)
        return;
    // Raising a priority needs a privilege most processes lack: the thread then keeps its priority.
    if (setpriority(PRIO_PROCESS, id_t(thread->m_ThreadId.load()), nice) != 0)
        VD_LOG_VERBOSE("CORELIBS", "Thread \"%s\" keeps its priority (nice %d not permitted: %s)", thread->m_Name,
                       nice, ThreadErrorText(errno));
}

i32 ThreadGetPriority(const SThread* thread)
{
    if (!thread->m_HasThread)
        return E_THREAD_PRIORITY_NORMAL;
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, id_t(thread->m_ThreadId.load()));
    if (errno != 0)
        return E_THREAD_PRIORITY_NORMAL;
    const int base = ProcessStart().m_BaseNice;
    if (nice > base)
        return E_THREAD_PRIORITY_LOW;
    if (nice < base)
        return E_THREAD_PRIORITY_HIGH;
    return E_THREAD_PRIORITY_NORMAL;
}

void ThreadSetAffinity(SThread* thread, u64 affinity_mask, i32 ideal_proc)
{
    VD_ASSERT(affinity_mask != 0);
    VD_ASSERT(ideal_proc == THREAD_AFFINITY_IDEAL_PROCESSOR_ANY || (ideal_proc >= 0 && ideal_proc <= 63));
    affinity_mask &= ThreadGetProcessAffinity();
    VD_ASSERT(affinity_mask != 0);
    if (affinity_mask == 0)
        return; // an empty set would leave the thread no processor
    if (thread->m_HasThread)
    {
        u64 prev_mask = SetOsAffinity(thread->m_Thread, affinity_mask);
        VD_ASSERT(prev_mask != 0);
    }
    // The system has no ideal-processor hint: the value is kept in the record only.
    if (ideal_proc >= 0 && ideal_proc <= 63)
        thread->m_IdealProcessor = ideal_proc;
}

u64 ThreadGetAffinity(const SThread* thread, i32* ideal_proc)
{
    if (ideal_proc)
        *ideal_proc = thread->m_IdealProcessor;
    if (!thread->m_HasThread)
        return 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(thread->m_Thread, sizeof(set), &set) != 0)
        return 0;
    return CpuSetToMask(set);
}

u64 ThreadGetProcessAffinity()
{
    const SProcessStart& start = ProcessStart();
    VD_ASSERT_TEXT(start.m_AffinityRead, "ret != FALSE");
    return start.m_Affinity.load();
}

void ThreadSetProcessAffinity(u64 mask)
{
    cpu_set_t set = MaskToCpuSet(mask);
    bool ret = sched_setaffinity(0, sizeof(set), &set) == 0;
    VD_VERIFY_TEXT_OR_RETURN(ret, "ret != FALSE");
    ProcessStart().m_Affinity.store(mask);
    // The mask applies to the whole process: move every other thread too.
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
        {
            char* end = nullptr;
            long tid = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && tid > 0)
                sched_setaffinity(pid_t(tid), sizeof(set), &set);
        }
        closedir(tasks);
    }
}

u32 ThreadGetCurrentID()
{
    return CurrentThreadId();
}

u32 ThreadGetNumProcessors(u32* core_count)
{
    if (core_count)
        return GetProcessorCounts(core_count);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : u32(online);
}

u32 ThreadGetCurrentProcessor()
{
    int cpu = sched_getcpu();
    return cpu < 0 ? 0 : u32(cpu);
}

u64 ThreadGetStackRegionSize()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &address, &size) != 0)
        size = 0;
    pthread_attr_destroy(&attributes);
    return size;
}

void ThreadSleep(u32 milliseconds)
{
    if (milliseconds == 0)
        return;
    timespec request{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

void ThreadYield()
{
    sched_yield();
}

bool ThreadIsDebuggerPresent()
{
    return DebuggerIsAttached();
}
