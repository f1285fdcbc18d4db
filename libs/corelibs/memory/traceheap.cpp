// The trace heap over an arena heap, and the start and stop of the trace link.
#include "libs/corelibs/memory/traceheap.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/diagnostics/memorytracer.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/memory/arena.h"

namespace
{
SArenaHeap* Inner(void* instance)
{
    return static_cast<STraceHeap*>(instance)->m_Inner;
}
u32 TraceId(void* instance, u32 type)
{
    return type < E_MEMORY_TYPE_COUNT ? static_cast<STraceHeap*>(instance)->m_TraceIds[type] : 0xFFFFFFFFu;
}
u64 Addr(const void* p)
{
    return u64(reinterpret_cast<uintptr_t>(p));
}

u64 TraceHeapGetSize(void* instance, void* pointer)
{
    return ArenaHeapGetSize(Inner(instance), pointer);
}
i32 TraceHeapGetStats(void* instance, i32 selector, SMemoryHeapStats* stats)
{
    return ArenaHeapGetStats(Inner(instance), selector, stats);
}
i32 TraceHeapCollect(void* instance, const SMemoryCollectParams* params)
{
    return ArenaHeapCollect(Inner(instance), params);
}
bool TraceHeapWalk(void* instance, MemoryWalkCallback callback, i32 selector, void* user)
{
    return ArenaHeapWalk(Inner(instance), callback, selector, user);
}
void TraceHeapShutdown(void* instance)
{
    ArenaHeapShutdown(Inner(instance));
}
} // namespace

void TraceHeapName(const char* heap_name, u32 range, u32 type, char* out, u32 out_size)
{
    static const char* const s_Suffix[2][2] = {{"", " [WC]"}, {" [Onion]", " [Garlic]"}};
    const char* suffix = range < 2 && type < 2 ? s_Suffix[range][type] : "";
    std::snprintf(out, out_size, "%.16s%s", heap_name, suffix);
}

void* TraceHeapAlloc(void* instance, u64 size, u64 alignment, u32 tag, u32 type)
{
    void* block = ArenaHeapAlloc(Inner(instance), size, alignment, tag, type);
    if (block)
        MemTraceHeapAllocate(TraceId(instance, type), Addr(block), size);
    return block;
}

void* TraceHeapRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type)
{
    void* block = ArenaHeapRealloc(Inner(instance), pointer, size, alignment, tag, type);
    if (block)
        MemTraceHeapReallocate(TraceId(instance, type), Addr(pointer), Addr(block), size);
    return block;
}

i32 TraceHeapFree(void* instance, void* pointer)
{
    u32 type = ArenaHeapGetType(Inner(instance), pointer);
    if (type <= E_MEMORY_TYPE_WRITE_COMBINE)
        MemTraceHeapFree(TraceId(instance, type), Addr(pointer));
    return ArenaHeapFree(Inner(instance), pointer);
}

i32 TraceHeapInit(void* instance, const SMemoryHeapParams* params)
{
    i32 result = ArenaHeapInit(Inner(instance), params);
    if (result != 0)
        return result;
    STraceHeap* heap = static_cast<STraceHeap*>(instance);
    for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
    {
        heap->m_TraceIds[type] = 0;
        if (!(params->m_TypeMask & (1u << type)))
            continue;
        char name[64];
        TraceHeapName(params->m_Name, params->m_Range, type, name, sizeof(name));
        heap->m_TraceIds[type] = MemTraceHeapCreate(name);
    }
    return 0;
}

SMemoryHeap TraceHeapMake(SMemoryContext* context, SArenaHeap* inner)
{
    void* slot = MemoryContextAllocInstance(context, sizeof(STraceHeap));
    STraceHeap* state = new (slot) STraceHeap();
    state->m_Inner = inner;
    SMemoryHeap heap = {state,          &TraceHeapAlloc,    &TraceHeapRealloc, &TraceHeapGetSize,
                        &TraceHeapFree, &TraceHeapGetStats, &TraceHeapCollect, &TraceHeapWalk,
                        &TraceHeapInit, &TraceHeapShutdown};
    return heap;
}

void MemoryTraceStart(const SMemoryInitParams* params)
{
    if (params->m_TraceFileName[0])
    {
        char name[sizeof(params->m_TraceFileName) + 1];
        std::snprintf(name, sizeof(name), "%.*s", int(sizeof(params->m_TraceFileName)), params->m_TraceFileName);
        // A plain name (the only kind a settings file may give) is a file in the program's own folder; a
        // path can only come from the command line and is the user's own choice.
        if (!PathIsPlainName(name))
        {
            MemTraceInitFile(name);
            return;
        }
        char folder[768];
        char path[sizeof(folder) + sizeof(name) + 1];
        if (!PathGetProgramStateFolder(folder, sizeof(folder)))
        {
            std::fprintf(stderr, "MemTrace: no folder of the program's own for %s, disabling system\n", name);
            return;
        }
        std::snprintf(path, sizeof(path), "%s/%s", folder, name);
        MemTraceInitFile(path);
        return;
    }
    char host[sizeof(params->m_TraceHost) + 1];
    std::snprintf(host, sizeof(host), "%.*s", int(sizeof(params->m_TraceHost)), params->m_TraceHost);
    MemTraceInitSocket(host[0] ? host : "127.0.0.1", params->m_TracePort ? params->m_TracePort : MEMTRACE_DEFAULT_PORT);
}

void MemoryTraceStop()
{
    MemTraceShutdown();
}
