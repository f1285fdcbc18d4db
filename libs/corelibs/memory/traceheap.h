// The trace heap: a wrapper in front of a heap's arena heap that reports every allocation,
// reallocation and free to MemTrace, one named MemTrace heap per memory type.
#pragma once

#include "libs/corelibs/memory/memory_local.h"

struct SArenaHeap;

struct STraceHeap
{
    SArenaHeap* m_Inner;
    u32 m_TraceIds[E_MEMORY_TYPE_COUNT];
};

/// A heap record over a trace heap whose state lives in the context block.
SMemoryHeap TraceHeapMake(SMemoryContext* context, SArenaHeap* inner);
/// The name a heap's memory type has in the trace ("Default", "Graphics [Onion]", ...) into 64 bytes.
void TraceHeapName(const char* heap_name, u32 range, u32 type, char* out, u32 out_size);
/// Starts the trace link: a file when a trace file name is given, else the viewer at host:port
/// (127.0.0.1 and 9811 by default).
void MemoryTraceStart(const SMemoryInitParams* params);
void MemoryTraceStop();

void* TraceHeapAlloc(void* instance, u64 size, u64 alignment, u32 tag, u32 type);
void* TraceHeapRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type);
i32 TraceHeapFree(void* instance, void* pointer);
i32 TraceHeapInit(void* instance, const SMemoryHeapParams* params);
