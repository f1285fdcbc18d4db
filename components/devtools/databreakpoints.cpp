// Data breakpoints over the kernel's hardware-breakpoint performance events, with the processor's
// debug-register bookkeeping kept per thread.
#include "components/devtools/databreakpoints.h"

#include <dirent.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "libs/corelibs/base/assert.h"

u32 DebugRegistersLengthCode(u64 size)
{
    if (size <= 1)
        return 0;
    if (size <= 3)
        return 1;
    if (size <= 7)
        return 3;
    return 2;
}

u8 DebugRegistersArm(SDebugRegisters* registers, u64 address, u64 size, u32 condition)
{
    for (u32 slot = 0; slot < DATA_BREAKPOINT_SLOTS; ++slot)
    {
        const u64 enable = u64(1) << (2 * slot);
        if (registers->m_Control & enable)
            continue;
        registers->m_Address[slot] = address;
        const u32 shift = 16 + 4 * slot;
        registers->m_Control &= ~(u64(0xF) << shift);
        registers->m_Control |= u64(condition & 3) << shift;
        registers->m_Control |= u64(DebugRegistersLengthCode(size)) << (shift + 2);
        registers->m_Control |= enable;
        return u8(slot);
    }
    return DATA_BREAKPOINT_NONE;
}

void DebugRegistersClear(SDebugRegisters* registers, u8 slot)
{
    if (slot < DATA_BREAKPOINT_SLOTS)
        registers->m_Control &= ~(u64(1) << (2 * slot));
}

namespace
{
struct SThreadWatches
{
    SDebugRegisters m_Registers = {};
    int m_Events[DATA_BREAKPOINT_SLOTS] = {-1, -1, -1, -1};
};

// Serialises arming and disarming in all threads; also guards the per-thread bookkeeping.
std::recursive_mutex s_Mutex;
std::map<pid_t, SThreadWatches> s_Threads;

u64 LengthInBytes(u32 length_code)
{
    static const u64 bytes[4] = {1, 2, 8, 4};
    return bytes[length_code & 3];
}

// Opens the kernel watch for one slot of one thread; -1 when the kernel refuses it.
int OpenWatch(u64 address, u64 size, u32 condition, pid_t thread)
{
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.type = PERF_TYPE_BREAKPOINT;
    attr.size = sizeof(attr);
    attr.bp_addr = address;
    switch (condition)
    {
    case E_DATA_BREAKPOINT_EXECUTE:
        attr.bp_type = HW_BREAKPOINT_X;
        attr.bp_len = sizeof(long);
        break;
    case E_DATA_BREAKPOINT_WRITE:
        attr.bp_type = HW_BREAKPOINT_W;
        attr.bp_len = LengthInBytes(DebugRegistersLengthCode(size));
        break;
    case E_DATA_BREAKPOINT_READ_WRITE:
        attr.bp_type = HW_BREAKPOINT_RW;
        attr.bp_len = LengthInBytes(DebugRegistersLengthCode(size));
        break;
    default:
        return -1; // I/O breakpoints do not exist for user code
    }
    attr.sample_period = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // A hit stops an attached debugger through a synchronous SIGTRAP; without one the hits are only
    // counted, since a SIGTRAP nobody handles would end the process.
    if (DebuggerIsAttached())
    {
        attr.sigtrap = 1;
        attr.remove_on_exec = 1;
    }
    return int(syscall(SYS_perf_event_open, &attr, thread, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

std::vector<pid_t> ProcessThreads()
{
    std::vector<pid_t> threads;
    DIR* directory = opendir("/proc/self/task");
    if (!directory)
        return threads;
    while (dirent* entry = readdir(directory))
    {
        const pid_t id = pid_t(std::atoi(entry->d_name));
        if (id > 0)
            threads.push_back(id);
    }
    closedir(directory);
    return threads;
}
} // namespace

pid_t DataBreakpointCurrentThread()
{
    return pid_t(syscall(SYS_gettid));
}

SDebugRegisters GetThreadDebugRegisters(pid_t thread)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    auto found = s_Threads.find(thread);
    return found == s_Threads.end() ? SDebugRegisters{} : found->second.m_Registers;
}

u8 SetHardwareBreakpoint(u64 address, u64 size, u32 condition, pid_t thread)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    SThreadWatches& watches = s_Threads[thread];
    SDebugRegisters registers = watches.m_Registers;
    const u8 slot = DebugRegistersArm(&registers, address, size, condition);
    if (slot == DATA_BREAKPOINT_NONE)
        return DATA_BREAKPOINT_NONE;
    const int event = OpenWatch(address, size, condition, thread);
    if (event < 0)
        return DATA_BREAKPOINT_NONE;
    watches.m_Registers = registers;
    watches.m_Events[slot] = event;
    return slot;
}

void ClearHardwareBreakpoint(u8 slot, pid_t thread)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    auto found = s_Threads.find(thread);
    const bool armed = slot < DATA_BREAKPOINT_SLOTS && found != s_Threads.end() && found->second.m_Events[slot] >= 0;
    VD_ASSERT(armed);
    if (!armed)
        return;
    close(found->second.m_Events[slot]);
    found->second.m_Events[slot] = -1;
    DebugRegistersClear(&found->second.m_Registers, slot);
}

u64 GetHardwareBreakpointHits(u8 slot, pid_t thread)
{
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    auto found = s_Threads.find(thread);
    if (slot >= DATA_BREAKPOINT_SLOTS || found == s_Threads.end() || found->second.m_Events[slot] < 0)
        return 0;
    u64 count = 0;
    if (read(found->second.m_Events[slot], &count, sizeof(count)) != ssize_t(sizeof(count)))
        return 0;
    return count;
}

bool CDataBreakpoint::Arm(const void* address, u64 size, bool this_thread_only, u32 condition)
{
    Disarm();
    if (size == 0)
        return false;
    const pid_t self = DataBreakpointCurrentThread();
    if (this_thread_only)
        m_Index = SetHardwareBreakpoint(u64(address), size, condition, self);
    else
    {
        std::lock_guard<std::recursive_mutex> lock(s_Mutex);
        m_Index = SetHardwareBreakpoint(u64(address), size, condition, self);
        if (m_Index == DATA_BREAKPOINT_NONE)
            return false;
        // The kernel applies a watch to a running thread itself; no thread needs to be stopped.
        for (pid_t thread : ProcessThreads())
        {
            if (thread == self)
                continue;
            const u8 other_index = SetHardwareBreakpoint(u64(address), size, condition, thread);
            if (other_index == DATA_BREAKPOINT_NONE)
                continue; // a thread that cannot be watched (or has ended) is skipped
            VD_ASSERT(m_Index == other_index);
        }
    }
    m_ThisThreadOnly = this_thread_only;
    return m_Index != DATA_BREAKPOINT_NONE;
}

void CDataBreakpoint::Disarm()
{
    if (m_Index == DATA_BREAKPOINT_NONE)
        return;
    const pid_t self = DataBreakpointCurrentThread();
    std::lock_guard<std::recursive_mutex> lock(s_Mutex);
    ClearHardwareBreakpoint(m_Index, self);
    if (!m_ThisThreadOnly)
    {
        for (auto& [thread, watches] : s_Threads)
        {
            if (thread != self && watches.m_Events[m_Index] >= 0)
                ClearHardwareBreakpoint(m_Index, thread);
        }
    }
    m_Index = DATA_BREAKPOINT_NONE;
}
