// Call stacks over glibc's backtrace(), symbol names from the ELF symbol tables and source lines
// from the DWARF line tables through elfutils' libdwfl (dladdr alone where libdw is missing).
#include "libs/corelibs/diagnostics/callstack.h"

#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#if VD_HAVE_LIBDW
#include <elfutils/libdwfl.h>
#endif

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/path.h"

namespace
{
const char* const kFailedSymbol = "failed to lookup symbol";
const char* const kFailedFile = "failed to lookup file";
const char* const kOutOfMemory = "out of memory";
constexpr u32 kLogEntries = 32;
constexpr u32 kLogText = 2048;

std::mutex g_ResolveMutex;

/// Copies a symbol into the pool, demangled when it is a C++ name.
const char* AppendSymbol(SBacktraceTextPool* pool, const char* name)
{
    int status = -1;
    char* demangled = name[0] == '_' && name[1] == 'Z' ? abi::__cxa_demangle(name, nullptr, nullptr, &status) : nullptr;
    const char* text = status == 0 && demangled ? demangled : name;
    const char* copy = BacktraceTextPoolAppend(pool, text, std::strlen(text));
    std::free(demangled);
    return copy;
}

/// Captures the stack from the frame whose return address is the anchor (the return address into the
/// caller of the public function), skipping `skip` frames more; frames of sanitizer interceptors or
/// inlining do not shift the result.
__attribute__((noinline)) u32 CaptureFrames(const void* anchor, u32 skip, u64* addresses, u32 capacity)
{
    void* frames[256];
    int captured = backtrace(frames, 256);
    int first = -1;
    for (int i = 0; i < captured && i < 16; ++i)
    {
        if (frames[i] == anchor)
        {
            first = i;
            break;
        }
    }
    if (first < 0)
        first = 2;
    u32 count = 0;
    for (int i = first + int(skip); i < captured && count < capacity; ++i)
        addresses[count++] = u64(reinterpret_cast<uintptr_t>(frames[i]));
    return count;
}

void WriteEntries(const u64* addresses, u32 count, i32 severity, const char* channel, bool to_log)
{
    SBacktraceEntry entries[kLogEntries];
    char text[kLogText];
    // More than 32 addresses are resolved and written in batches of 32, numbered on.
    for (u32 first = 0; first < count; first += kLogEntries)
    {
        u32 batch = count - first < kLogEntries ? count - first : kLogEntries;
        i32 resolved = BacktraceResolve(addresses + first, entries, i32(batch), text, i32(sizeof(text)));
        for (i32 i = 0; i < resolved; ++i)
        {
            const SBacktraceEntry& e = entries[i];
            if (to_log)
                LogPrint(severity, channel, __FILE__, __LINE__, "%u) %-40s %s(%u)", first + u32(i) + 1, e.m_Symbol,
                         PathGetFileName(e.m_File), e.m_Line);
            else
                std::printf("%u) %-40s %s(%u)\n", first + u32(i) + 1, e.m_Symbol, PathGetFileName(e.m_File), e.m_Line);
        }
    }
}
} // namespace

__attribute__((noinline)) u16 BacktraceCapture(u64* addresses, u32 capacity)
{
    if (capacity == 0)
        return 0;
    std::memset(addresses, 0, u64(capacity) * sizeof(u64));
    if (capacity > 0xFFFF)
        capacity = 0xFFFF;
    return u16(CaptureFrames(__builtin_return_address(0), 0, addresses, capacity));
}

__attribute__((noinline)) i32 BacktraceCaptureSkip(i32 skip, u64* addresses, i32 capacity)
{
    if (capacity <= 0 || skip < 0)
        return 0;
    return i32(CaptureFrames(__builtin_return_address(0), u32(skip), addresses, u32(capacity)));
}

const char* BacktraceTextPoolAppend(SBacktraceTextPool* pool, const char* text, u64 length)
{
    if (pool->m_Next > pool->m_End || u64(pool->m_End - pool->m_Next) < length + 1)
        return kOutOfMemory;
    char* copy = pool->m_Next;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    pool->m_Next += length + 1;
    return copy;
}

namespace
{
/// Stack the DWARF line-table reader may need; threads made with small stacks (the game's init thread
/// has 64 KiB) resolve on a helper thread instead.
constexpr uintptr_t RESOLVE_STACK_NEEDED = 512 * 1024;

/// True when less than RESOLVE_STACK_NEEDED bytes of the calling thread's stack are left (also when
/// that cannot be told).
bool IsStackShort()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return true;
    void* base = nullptr;
    size_t size = 0;
    const int result = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    const char here = 0;
    const uintptr_t low = uintptr_t(base);
    const uintptr_t at = uintptr_t(&here);
    return result != 0 || at < low || at - low < RESOLVE_STACK_NEEDED;
}

i32 ResolveOnThisThread(const u64* addresses, SBacktraceEntry* entries, i32 count, char* text, i32 text_size);
} // namespace

i32 BacktraceResolve(const u64* addresses, SBacktraceEntry* entries, i32 count, char* text, i32 text_size)
{
    if (count <= 0)
        return 0;
    if (!IsStackShort())
        return ResolveOnThisThread(addresses, entries, count, text, text_size);
    i32 resolved = 0;
    std::thread helper([&] { resolved = ResolveOnThisThread(addresses, entries, count, text, text_size); });
    helper.join();
    return resolved;
}

namespace
{
i32 ResolveOnThisThread(const u64* addresses, SBacktraceEntry* entries, i32 count, char* text, i32 text_size)
{
    std::memset(entries, 0, sizeof(SBacktraceEntry) * u64(count));
    SBacktraceTextPool pool = {text, text + (text_size > 0 ? text_size : 0)};
    std::lock_guard<std::mutex> lock(g_ResolveMutex);
#if VD_HAVE_LIBDW
    static char* s_DebugPath = nullptr;
    static const Dwfl_Callbacks s_Callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                               &s_DebugPath};
    Dwfl* dwfl = dwfl_begin(&s_Callbacks);
    if (!dwfl)
        return 0;
    dwfl_report_begin(dwfl);
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0)
    {
        dwfl_end(dwfl);
        return 0;
    }
    dwfl_report_end(dwfl, nullptr, nullptr);
#endif
    for (i32 i = 0; i < count; ++i)
    {
        SBacktraceEntry& e = entries[i];
        e.m_Symbol = kFailedSymbol;
        e.m_File = kFailedFile;
        u64 address = addresses[i];
#if VD_HAVE_LIBDW
        Dwfl_Module* module = dwfl_addrmodule(dwfl, Dwarf_Addr(address));
        const char* name = module ? dwfl_module_addrname(module, Dwarf_Addr(address)) : nullptr;
        if (name)
            e.m_Symbol = AppendSymbol(&pool, name);
        Dwfl_Line* line = module ? dwfl_module_getsrc(module, Dwarf_Addr(address)) : nullptr;
        int line_number = 0;
        Dwarf_Addr line_address = 0;
        const char* file = line ? dwfl_lineinfo(line, &line_address, &line_number, nullptr, nullptr, nullptr) : nullptr;
        if (file)
        {
            e.m_Displacement = u32(address - line_address);
            e.m_File = BacktraceTextPoolAppend(&pool, file, std::strlen(file));
            e.m_Line = u32(line_number);
        }
        if (name)
            continue;
#endif
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(uintptr_t(address)), &info) && info.dli_sname)
            e.m_Symbol = AppendSymbol(&pool, info.dli_sname);
    }
#if VD_HAVE_LIBDW
    dwfl_end(dwfl);
#endif
    return count;
}
} // namespace

void BacktraceLog(const u64* addresses, u32 count, i32 severity, const char* channel)
{
    WriteEntries(addresses, count, severity, channel, true);
}

void BacktraceLogDebug(const u64* addresses, u32 count)
{
    BacktraceLog(addresses, count, E_LOG_INFO, "DEBUG");
}

__attribute__((noinline)) void BacktraceLogCurrent()
{
    u64 addresses[32];
    u16 count = BacktraceCapture(addresses, 32);
    // The first address lies in this function itself: the listing starts in its caller.
    if (count > 1)
        BacktraceLogDebug(addresses + 1, count - 1u);
}

void BacktracePrint(const u64* addresses, u32 count)
{
    WriteEntries(addresses, count, 0, nullptr, false);
}

__attribute__((noinline)) void BacktracePrintCurrent()
{
    u64 addresses[32];
    u16 count = BacktraceCapture(addresses, 32);
    if (count > 1)
        BacktracePrint(addresses + 1, count - 1u);
}
