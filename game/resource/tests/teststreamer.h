// Test helper: the streamer over a test's file system, with the chunk size the resource loader needs,
// for as long as the helper lives.
#pragma once

#include <cstring>

#include "game/resource/resourceloader.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/io/streamer.h"

class CTestStreamer
{
public:
    explicit CTestStreamer(SVfs* vfs)
    {
        SStreamerCreateParams params;
        std::memset(&params, 0, sizeof(params));
        params.m_Vfs = vfs;
        params.m_StreamBufferSize = CResourceLoader::STREAMER_BUFFER_SIZE;
        params.m_MaxNumStreamRequests = 16;
        params.m_FileOffsetAlignment = 2048;
        params.m_FileReadAlignment = 1;
        params.m_StreamBufferAddressAlignment = 128;
        params.m_MemoryAddressAlignment = 16;
        params.m_StreamerFlags = E_SF_SYNCHRONOUS_FILE_INFO;
        const u64 size = StreamerGetRequiredMemorySize(&params);
        m_Block = AllocatorAlloc(AllocatorGetDefault(), size, 128);
        m_Created = m_Block && StreamerCreate(&params, m_Block, size) == E_SR_OK;
    }
    ~CTestStreamer()
    {
        if (m_Created)
            StreamerDestroy();
        if (m_Block)
            AllocatorFree(AllocatorGetDefault(), m_Block);
    }
    CTestStreamer(const CTestStreamer&) = delete;
    CTestStreamer& operator=(const CTestStreamer&) = delete;
    bool IsCreated() const { return m_Created; }

private:
    void* m_Block = nullptr;
    bool m_Created = false;
};
