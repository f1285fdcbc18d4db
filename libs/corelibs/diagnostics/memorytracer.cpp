// MemTrace: varint records into two 32 KiB buffers used in turn, strings and call stacks sent once
// and then referred to by id, a file or TCP sink, and the module list every 10 seconds.
#include "libs/corelibs/diagnostics/memorytracer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if VD_BUILD_DEVELOPMENT
#include <arpa/inet.h>
#include <atomic>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "libs/corelibs/memory/memory_local.h"
#include "libs/corelibs/base/timer.h"
#endif

u32 MemTraceEncodeVarint(u64 value, u8* out)
{
    u32 length = 0;
    while (value >= 0x80)
    {
        out[length++] = u8(value & 0x7F);
        value >>= 7;
    }
    out[length++] = u8(value | 0x80);
    return length;
}

u64 MemTraceHashString(const char* text, u64 length)
{
    u64 hash = 0xcbf29ce484222325ull;
    for (u64 i = 0; i < length; ++i)
    {
        hash ^= u8(text[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

u64 MemTraceStackKey(const u64* frames, u32 count)
{
    // A 64-bit hash over the frames and their count: two different stacks never share an id merely
    // because a 32-bit hash of theirs collides.
    u64 hash = MemTraceHashString(reinterpret_cast<const char*>(frames), u64(count) * sizeof(u64));
    hash ^= count;
    hash *= 0x100000001b3ull;
    return hash | 1;
}

#if VD_BUILD_DEVELOPMENT
namespace
{
constexpr u32 kBufferSize = 32768;
constexpr u32 kMaxFrames = 256;
constexpr u32 kRingSize = 1024;
constexpr u32 kHashSize = 2048;
constexpr u32 kStreamMagic = 0xBFAF0003;
constexpr u64 kModuleInterval = 10;

enum ERecord : u32
{
    E_REC_STREAM_START = 1,
    E_REC_STREAM_END = 2,
    E_REC_MODULES = 3,
    E_REC_MARK = 4,
    E_REC_ADDRESS_RESERVE = 10,
    E_REC_ADDRESS_RELEASE = 11,
    E_REC_ADDRESS_COMMIT = 12,
    E_REC_ADDRESS_DECOMMIT = 13,
    E_REC_HEAP_CREATE = 18,
    E_REC_HEAP_DESTROY = 19,
    E_REC_HEAP_ADD_RANGE = 20,
    E_REC_HEAP_REMOVE_RANGE = 21,
    E_REC_HEAP_ALLOCATE = 22,
    E_REC_HEAP_REALLOCATE = 23,
    E_REC_HEAP_FREE = 24,
};

/// String and stack table: ids counted up, the last 1024 keys kept in a ring and a probing hash.
struct STable
{
    u32 m_Count;
    u64 m_Ring[kRingSize];
    u64 m_Keys[kHashSize];
    u32 m_Ids[kHashSize];
    u32 m_Lookups;
    u32 m_Hits;

    void Clear() { std::memset(this, 0, sizeof(*this)); }

    void RemoveKey(u64 key)
    {
        u32 mask = kHashSize - 1;
        u32 i = u32(key % kHashSize);
        while (m_Keys[i] != key)
        {
            if (m_Keys[i] == 0)
                return;
            i = (i + 1) & mask;
        }
        m_Keys[i] = 0;
        // Put the keys of the probe run behind the hole back in place.
        for (u32 j = (i + 1) & mask; m_Keys[j] != 0; j = (j + 1) & mask)
        {
            u64 k = m_Keys[j];
            u32 id = m_Ids[j];
            m_Keys[j] = 0;
            u32 slot = u32(k % kHashSize);
            while (m_Keys[slot] != 0)
                slot = (slot + 1) & mask;
            m_Keys[slot] = k;
            m_Ids[slot] = id;
        }
    }

    /// The id of a key; *is_new when it was inserted now.
    u32 LookupOrInsert(u64 key, bool* is_new)
    {
        ++m_Lookups;
        u32 mask = kHashSize - 1;
        for (u32 i = u32(key % kHashSize); m_Keys[i] != 0; i = (i + 1) & mask)
        {
            if (m_Keys[i] == key)
            {
                ++m_Hits;
                *is_new = false;
                return m_Ids[i];
            }
        }
        u32 id = m_Count++;
        u64 old = m_Ring[id % kRingSize];
        if (old)
            RemoveKey(old);
        m_Ring[id % kRingSize] = key;
        u32 slot = u32(key % kHashSize);
        while (m_Keys[slot] != 0)
            slot = (slot + 1) & mask;
        m_Keys[slot] = key;
        m_Ids[slot] = id;
        *is_new = true;
        return id;
    }
};

struct STraceState
{
    std::atomic<u32> m_Active;
    CMemoryRecursiveLock m_Lock;
    bool m_LockReady;
    MemTraceSink m_Sink;
    u64 m_StartTime;
    u32 m_NextHeap;
    STable m_Strings;
    STable m_Stacks;
    u8 m_Buffers[2][kBufferSize];
    u32 m_ActiveBuffer;
    u32 m_Fill;
    int m_File;
    char m_FileName[1024];
    int m_Socket;
    u64 m_LastModules;
    bool m_Suppress;
};

STraceState g_Trace;
thread_local u32 t_ScopeKind = 0;
thread_local const char* t_ScopeText = nullptr;

void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Diagnostic(const char* format, ...)
{
    // Linux has no debugger output channel: the tracer's messages go to standard error.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fputs(text, stderr);
}

void Disable()
{
    CMemoryRecursiveLockGuard lock(&g_Trace.m_Lock);
    // The trace file written so far is kept: it is the record of everything before the failure.
    if (g_Trace.m_File >= 0)
        close(g_Trace.m_File);
    g_Trace.m_File = -1;
    if (g_Trace.m_Socket >= 0)
        close(g_Trace.m_Socket);
    g_Trace.m_Socket = -1;
    g_Trace.m_Active.store(0);
}

void HandToSink(const void* data, u64 length)
{
    if (g_Trace.m_Suppress || !g_Trace.m_Sink)
        return;
    g_Trace.m_Sink(data, length);
}

void SwitchBuffer()
{
    HandToSink(g_Trace.m_Buffers[g_Trace.m_ActiveBuffer], g_Trace.m_Fill);
    g_Trace.m_ActiveBuffer ^= 1;
    g_Trace.m_Fill = 0;
}

void Room(u32 bytes)
{
    if (g_Trace.m_Fill + bytes > kBufferSize)
        SwitchBuffer();
}

void PutVarint(u64 value)
{
    Room(10);
    g_Trace.m_Fill += MemTraceEncodeVarint(value, g_Trace.m_Buffers[g_Trace.m_ActiveBuffer] + g_Trace.m_Fill);
}

void PutBytes(const void* data, u32 length)
{
    Room(length);
    std::memcpy(g_Trace.m_Buffers[g_Trace.m_ActiveBuffer] + g_Trace.m_Fill, data, length);
    g_Trace.m_Fill += length;
}

void PutString(const char* text)
{
    if (!text)
        text = "(null)";
    u64 length = std::strlen(text);
    if (length > kBufferSize)
        length = kBufferSize;
    u64 key = MemTraceHashString(text, length);
    if (key == 0)
        key = 1;
    bool is_new;
    u32 id = g_Trace.m_Strings.LookupOrInsert(key, &is_new);
    PutVarint(id);
    if (!is_new)
        return;
    PutVarint(length);
    PutBytes(text, u32(length));
}

void PutStack(u32 skip)
{
    void* frames[kMaxFrames + 2];
    int captured = backtrace(frames, int(ARRAY_LENGTH(frames)));
    u32 count = captured > int(skip) ? u32(captured) - skip : 0;
    bool too_deep = count >= kMaxFrames;
    if (count > kMaxFrames)
        count = kMaxFrames;
    u64 addresses[kMaxFrames];
    for (u32 i = 0; i < count; ++i)
        addresses[i] = u64(reinterpret_cast<uintptr_t>(frames[skip + i]));
    bool is_new;
    u32 id = g_Trace.m_Stacks.LookupOrInsert(MemTraceStackKey(addresses, count), &is_new);
    PutVarint(id);
    if (is_new)
    {
        PutVarint(count);
        for (u32 i = 0; i < count; ++i)
            PutVarint(addresses[i]);
    }
    if (too_deep)
    {
        Diagnostic("MemTrace: Error: Call stack too deep; bump kMaxFrames\n");
        // The record is completed into the buffer but never sent.
        g_Trace.m_Suppress = true;
        Disable();
    }
}

/// The common part of every record. skip drops the writer frames from the captured stack.
void BeginRecord(u32 code)
{
    PutVarint(code);
    PutVarint(t_ScopeKind);
    if (t_ScopeKind != 0)
        PutString(t_ScopeText);
    PutVarint(TimerGetTicks() - g_Trace.m_StartTime);
    PutStack(3);
}

struct SModuleWalk
{
    u32 m_Count;
};

int ModuleCallback(struct dl_phdr_info* info, size_t, void* user)
{
    SModuleWalk* walk = static_cast<SModuleWalk*>(user);
    if (walk->m_Count >= 1024)
        return 1;
    u64 low = ~0ull;
    u64 high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        if (ph.p_vaddr < low)
            low = ph.p_vaddr;
        if (ph.p_vaddr + ph.p_memsz > high)
            high = ph.p_vaddr + ph.p_memsz;
    }
    if (low == ~0ull)
        return 0;
    char path[257];
    const char* name = info->dlpi_name;
    if (!name || !name[0])
    {
        ssize_t n = readlink("/proc/self/exe", path, 256);
        if (n <= 0)
            return 0;
        path[n] = '\0';
        name = path;
    }
    PutVarint(1);
    PutString(name);
    PutVarint(info->dlpi_addr + low);
    PutVarint(high - low);
    ++walk->m_Count;
    return 0;
}

void DumpModulesIfDue()
{
    u64 now = TimerGetTicks();
    if (g_Trace.m_LastModules != 0 && now - g_Trace.m_LastModules < kModuleInterval * TimerGetFrequency())
        return;
    g_Trace.m_LastModules = now;
    BeginRecord(E_REC_MODULES);
    SModuleWalk walk = {0};
    dl_iterate_phdr(&ModuleCallback, &walk);
    PutVarint(0);
}

void FileSink(const void* data, u64 length)
{
    if (!data || g_Trace.m_File < 0)
        return;
    const u8* bytes = static_cast<const u8*>(data);
    while (length > 0)
    {
        ssize_t written = write(g_Trace.m_File, bytes, length);
        if (written <= 0)
        {
            Diagnostic("MemTrace: write() failed - shutting down\n");
            Disable();
            return;
        }
        bytes += written;
        length -= u64(written);
    }
}

/// Sends all bytes, retrying partial sends; false when the connection failed.
bool SendAll(int socket, const u8* bytes, u64 length)
{
    while (length > 0)
    {
        ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= u64(sent);
    }
    return true;
}

void SocketSink(const void* data, u64 length)
{
    if (!data || g_Trace.m_Socket < 0)
        return;
    if (!SendAll(g_Trace.m_Socket, static_cast<const u8*>(data), length))
    {
        Diagnostic("MemTrace: send() failed - shutting down\n");
        Disable();
    }
}

bool Active()
{
    return g_Trace.m_Active.load(std::memory_order_relaxed) != 0;
}

void EnsureLock()
{
    if (!g_Trace.m_LockReady)
    {
        g_Trace.m_Lock.Init();
        g_Trace.m_LockReady = true;
    }
}

void StartStream(MemTraceSink sink)
{
    EnsureLock();
    g_Trace.m_Active.store(1);
    g_Trace.m_NextHeap = 0;
    g_Trace.m_ActiveBuffer = 0;
    g_Trace.m_Fill = 0;
    g_Trace.m_Sink = sink;
    g_Trace.m_StartTime = TimerGetTicks();
    g_Trace.m_Strings.Clear();
    g_Trace.m_Stacks.Clear();
    g_Trace.m_LastModules = 0;
    g_Trace.m_Suppress = false;
    void* warm[4];
    backtrace(warm, 4); // loads the unwinder before the first record is written
    CMemoryRecursiveLockGuard lock(&g_Trace.m_Lock);
    BeginRecord(E_REC_STREAM_START);
    PutVarint(kStreamMagic);
    PutString("Linux");
    PutVarint(sizeof(void*));
    PutVarint(TimerGetFrequency());
    PutVarint(u64(reinterpret_cast<uintptr_t>(&MemTraceInit)));
    MemTraceHeapCreate("CRT Heap");
    DumpModulesIfDue();
}
} // namespace

void MemTraceInit(MemTraceSink sink)
{
    if (Active())
    {
        Diagnostic("MemTrace: already active\n");
        return;
    }
    g_Trace.m_File = -1;
    g_Trace.m_Socket = -1;
    g_Trace.m_FileName[0] = '\0';
    StartStream(sink);
}

void MemTraceInitFile(const char* path)
{
    // The trace is always a new file: an existing file or link at the path is never opened (a folder of
    // data could otherwise aim the trace at any file the user can write), a fresh name is taken instead.
    char name[sizeof(g_Trace.m_FileName)];
    int file = -1;
    for (u32 attempt = 0; attempt < 100 && file < 0; ++attempt)
    {
        const int length = attempt == 0 ? std::snprintf(name, sizeof(name), "%s", path)
                                        : std::snprintf(name, sizeof(name), "%s.%u", path, attempt);
        if (length < 0 || size_t(length) >= sizeof(name))
            break;
        file = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST)
            break;
    }
    if (file < 0)
    {
        Diagnostic("MemTrace: Failed to open %s for writing, disabling system\n", path);
        return;
    }
    if (std::strcmp(name, path) != 0)
        Diagnostic("MemTrace: %s exists, writing %s\n", path, name);
    MemTraceInit(&FileSink);
    g_Trace.m_File = file;
    std::snprintf(g_Trace.m_FileName, sizeof(g_Trace.m_FileName), "%s", name);
}

void MemTraceInitSocket(const char* address, i32 port)
{
    EnsureLock();
    bool was_active = Active();
    if (was_active)
        g_Trace.m_Lock.Lock();
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(u16(port));
    int socket_fd = -1;
    bool ok = address && inet_pton(AF_INET, address, &target.sin_addr) == 1;
    if (ok)
    {
        socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_fd < 0)
        {
            Diagnostic("MemTrace: Failed to create socket\n");
            ok = false;
        }
        else if (connect(socket_fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        {
            Diagnostic("MemTrace: Failed to connect to %s (port %d)- is the server running?\n", address, port);
            ok = false;
        }
    }
    else
        Diagnostic("MemTrace: Failed to connect to %s (port %d)- is the server running?\n", address ? address : "",
                   port);
    if (!ok)
    {
        if (socket_fd >= 0)
            close(socket_fd);
        if (was_active)
        {
            g_Trace.m_Lock.Unlock();
            Disable();
        }
        return;
    }
    int buffer = 0x20000;
    if (setsockopt(socket_fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer)) != 0)
        Diagnostic("MemTrace: Warning: Couldn't set send buffer size to %d bytes\n", buffer);
    if (!was_active)
    {
        g_Trace.m_File = -1;
        g_Trace.m_FileName[0] = '\0';
        g_Trace.m_Socket = socket_fd;
        StartStream(&SocketSink);
        return;
    }
    g_Trace.m_Socket = socket_fd;
    Diagnostic("MemTrace: Switching to socket transport\n");
    MemTraceFlush();
    bool short_send = false;
    if (g_Trace.m_File >= 0)
    {
        u8 chunk[1024];
        lseek(g_Trace.m_File, 0, SEEK_SET);
        int reader = open(g_Trace.m_FileName, O_RDONLY | O_CLOEXEC);
        for (;;)
        {
            ssize_t n = reader >= 0 ? read(reader, chunk, sizeof(chunk)) : -1;
            if (n <= 0)
                break;
            if (!SendAll(socket_fd, chunk, u64(n)))
            {
                Diagnostic("send() failed while uploading trace file, shutting down.\n");
                short_send = true;
                break;
            }
        }
        if (reader >= 0)
            close(reader);
        close(g_Trace.m_File);
        g_Trace.m_File = -1;
        // The file is deleted only once its bytes have reached the viewer.
        if (!short_send && g_Trace.m_FileName[0])
            unlink(g_Trace.m_FileName);
    }
    g_Trace.m_Sink = &SocketSink;
    g_Trace.m_Lock.Unlock();
    if (short_send)
        Disable();
}

void MemTraceShutdown()
{
    if (!Active())
        return;
    {
        CMemoryRecursiveLockGuard lock(&g_Trace.m_Lock);
        BeginRecord(E_REC_STREAM_END);
        Diagnostic("MemTrace: Shutting down..\n");
        g_Trace.m_Active.store(0);
        HandToSink(g_Trace.m_Buffers[g_Trace.m_ActiveBuffer], g_Trace.m_Fill);
        g_Trace.m_Fill = 0;
        HandToSink(nullptr, 0);
        if (g_Trace.m_Socket >= 0)
            close(g_Trace.m_Socket);
        g_Trace.m_Socket = -1;
        // The file is closed too, so that its descriptor is not left open for the rest of the run.
        if (g_Trace.m_File >= 0)
            close(g_Trace.m_File);
        g_Trace.m_File = -1;
        Diagnostic("MemTrace: %u strings written, of which %u were reused\n", g_Trace.m_Strings.m_Lookups,
                   g_Trace.m_Strings.m_Hits);
        Diagnostic("MemTrace: %u stacks written, of which %u were reused\n", g_Trace.m_Stacks.m_Lookups,
                   g_Trace.m_Stacks.m_Hits);
    }
}

void MemTraceFlush()
{
    if (!Active())
        return;
    CMemoryRecursiveLockGuard lock(&g_Trace.m_Lock);
    SwitchBuffer();
    HandToSink(nullptr, 0);
}

bool MemTraceIsActive()
{
    return Active();
}

u32 MemTraceHeapCreate(const char* name)
{
    if (!Active())
        return 0xFFFFFFFFu;
    CMemoryRecursiveLockGuard lock(&g_Trace.m_Lock);
    u32 id = g_Trace.m_NextHeap++;
    BeginRecord(E_REC_HEAP_CREATE);
    PutVarint(id);
    PutString(name);
    return id;
}

#define VD_MEMTRACE_RECORD(code, modules, body)                                                              \
    do                                                                                                       \
    {                                                                                                        \
        if (!Active())                                                                                       \
            return;                                                                                          \
        CMemoryRecursiveLockGuard lock(&g_Trace.m_Lock);                                                     \
        if (modules)                                                                                         \
            DumpModulesIfDue();                                                                              \
        BeginRecord(code);                                                                                   \
        body;                                                                                                \
    } while (0)

void MemTraceHeapDestroy(u32 heap)
{
    VD_MEMTRACE_RECORD(E_REC_HEAP_DESTROY, false, PutVarint(heap));
}
void MemTraceHeapAddRange(u32 heap, u64 address, u64 size)
{
    VD_MEMTRACE_RECORD(E_REC_HEAP_ADD_RANGE, false, (PutVarint(heap), PutVarint(address), PutVarint(size)));
}
void MemTraceHeapRemoveRange(u32 heap, u64 address, u64 size)
{
    VD_MEMTRACE_RECORD(E_REC_HEAP_REMOVE_RANGE, false, (PutVarint(heap), PutVarint(address), PutVarint(size)));
}
void MemTraceHeapAllocate(u32 heap, u64 address, u64 size)
{
    VD_MEMTRACE_RECORD(E_REC_HEAP_ALLOCATE, true, (PutVarint(heap), PutVarint(address), PutVarint(size)));
}
void MemTraceHeapReallocate(u32 heap, u64 old_address, u64 new_address, u64 size)
{
    VD_MEMTRACE_RECORD(E_REC_HEAP_REALLOCATE, true,
                       (PutVarint(heap), PutVarint(old_address), PutVarint(new_address), PutVarint(size)));
}
void MemTraceHeapFree(u32 heap, u64 address)
{
    VD_MEMTRACE_RECORD(E_REC_HEAP_FREE, true, (PutVarint(heap), PutVarint(address)));
}
void MemTraceAddressReserve(u64 address, u64 size, const char* name)
{
    VD_MEMTRACE_RECORD(E_REC_ADDRESS_RESERVE, false, (PutVarint(address), PutVarint(size), PutString(name)));
}
void MemTraceAddressRelease(u64 address)
{
    if (address == 0)
        return;
    VD_MEMTRACE_RECORD(E_REC_ADDRESS_RELEASE, false, PutVarint(address));
}
void MemTraceAddressCommit(u64 address, u64 size)
{
    VD_MEMTRACE_RECORD(E_REC_ADDRESS_COMMIT, false, (PutVarint(address), PutVarint(size)));
}
void MemTraceAddressDecommit(u64 address, u64 size)
{
    VD_MEMTRACE_RECORD(E_REC_ADDRESS_DECOMMIT, false, (PutVarint(address), PutVarint(size)));
}

void MemTraceMark(const char* format, ...)
{
    if (!Active())
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VD_MEMTRACE_RECORD(E_REC_MARK, false, PutString(text));
}

void MemTraceSetScope(u32 kind, const char* text)
{
    t_ScopeKind = kind;
    t_ScopeText = text;
}

void MemTraceSwapScope(u32 kind, const char* text, u32* old_kind, const char** old_text)
{
    if (old_kind)
        *old_kind = t_ScopeKind;
    if (old_text)
        *old_text = t_ScopeText;
    t_ScopeKind = kind;
    t_ScopeText = text;
}

#else // profile and final builds carry no tracer

void MemTraceInitFile(const char*) {}
void MemTraceInitSocket(const char*, i32) {}
void MemTraceInit(MemTraceSink) {}
void MemTraceShutdown() {}
void MemTraceFlush() {}
bool MemTraceIsActive()
{
    return false;
}
u32 MemTraceHeapCreate(const char*)
{
    return 0xFFFFFFFFu;
}
void MemTraceHeapDestroy(u32) {}
void MemTraceHeapAddRange(u32, u64, u64) {}
void MemTraceHeapRemoveRange(u32, u64, u64) {}
void MemTraceHeapAllocate(u32, u64, u64) {}
void MemTraceHeapReallocate(u32, u64, u64, u64) {}
void MemTraceHeapFree(u32, u64) {}
void MemTraceAddressReserve(u64, u64, const char*) {}
void MemTraceAddressRelease(u64) {}
void MemTraceAddressCommit(u64, u64) {}
void MemTraceAddressDecommit(u64, u64) {}
void MemTraceMark(const char*, ...) {}
void MemTraceSetScope(u32, const char*) {}
void MemTraceSwapScope(u32, const char*, u32* old_kind, const char** old_text)
{
    if (old_kind)
        *old_kind = 0;
    if (old_text)
        *old_text = nullptr;
}
#endif
