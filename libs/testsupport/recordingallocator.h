// Test allocator that records each request, can be told to fail, and checks that every block is returned.
#pragma once

#include <gtest/gtest.h>

#include "libs/corelibs/base/allocator.h"

struct SRecordingAllocator
{
    SAllocator m_Base{&Alloc, &Free};
    bool m_Fail = false;
    int m_Requests = 0;
    int m_Live = 0;
    u64 m_LastSize = 0;
    u32 m_LastAlignment = 0;

    SAllocator* Get() { return &m_Base; }
    ~SRecordingAllocator() { EXPECT_EQ(m_Live, 0) << "a block was not returned"; }

    static void* Alloc(SAllocator* a, u64 size, u32 alignment)
    {
        SRecordingAllocator* self = reinterpret_cast<SRecordingAllocator*>(a);
        ++self->m_Requests;
        self->m_LastSize = size;
        self->m_LastAlignment = alignment;
        if (self->m_Fail)
            return nullptr;
        ++self->m_Live;
        return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
    }
    static void Free(SAllocator* a, void* block)
    {
        SRecordingAllocator* self = reinterpret_cast<SRecordingAllocator*>(a);
        --self->m_Live;
        AllocatorFree(AllocatorGetDefault(), block);
    }
};
