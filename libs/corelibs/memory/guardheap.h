// The guard-page heap ("shark"): selected requests get pages of their own, the block placed at the very
// end of its committed pages with an uncommitted page behind it, so that an overrun faults at once.
#pragma once

#include "libs/corelibs/memory/addressmap.h"
#include "libs/corelibs/memory/memory_local.h"

struct SArenaHeap;

struct SSharkHeap
{
    SArenaHeap* m_Inner;
    u32 m_Range;
    u32 m_Zero;
    u32 m_HeapBit;
};

struct SSharkContext
{
    AddressMap m_Map;
    i64 m_MinSize;
    u64 m_MaxSize;
    u64 m_TagMask;
    u32 m_HeapMask;
    u32 m_TypeMask;
    u32 m_PageTypes[2][2];
    u64 m_MetaBase;
    u64 m_RangeBase;
};

/// A heap record over a guard-page heap whose state lives in the context block.
SMemoryHeap SharkHeapMake(SMemoryContext* context, SArenaHeap* inner, u32 heap_id);
/// Sets the guard-page context up; false when its memory cannot be had (requests then go to the arenas).
bool SharkStart(const SMemoryInitParams* params);
void SharkStop();
SSharkContext* SharkGetContext();
/// True when the address lies in a guard-page range of this process, live or retired.
bool SharkRangeContains(const void* address);

void* SharkHeapAlloc(void* instance, u64 size, u64 alignment, u32 tag, u32 type);
i32 SharkHeapFree(void* instance, void* pointer);
u64 SharkHeapGetSize(void* instance, void* pointer);
void* SharkHeapRealloc(void* instance, void* pointer, u64 size, u64 alignment, u32 tag, u32 type);
