// The path sampler's channel tables, the segment walk and the save and restore of channel data.
#include "engine/curves/beziersampler.h"

#include <cmath>
#include <new>

#include "libs/corelibs/base/assert.h"

void SSamplerSerialDataStore::Allocate(u64 size)
{
    FreeBuffer();
    m_pData = new u8[size];
}

void SSamplerSerialDataStore::FreeBuffer()
{
    delete[] m_pData;
    m_pData = nullptr;
}

template <typename T>
T* CCubicBezierPathSampler::AllocateTable()
{
    T* table = static_cast<T*>(AllocatorAlloc(m_pAllocator, u64(sizeof(T)) * m_MaxChannels, 8));
    if (table != nullptr)
        for (u32 i = 0; i < m_MaxChannels; ++i)
            new (table + i) T();
    return table;
}

template <typename T>
void CCubicBezierPathSampler::FreeTable(T*& table)
{
    if (table == nullptr)
        return;
    for (u32 i = 0; i < m_MaxChannels; ++i)
        table[i].~T();
    AllocatorFree(m_pAllocator, table);
    table = nullptr;
}

void CCubicBezierPathSampler::Init(u32 max_channels, SAllocator* allocator)
{
    Release();
    m_MaxChannels = max_channels;
    m_pAllocator = allocator != nullptr ? allocator : AllocatorGetDefault();
    m_NumChannels = 0;
    m_pUserData = AllocateTable<const void*>();
    m_pScratch = AllocateTable<u8*>();
    m_pBegin = AllocateTable<TBeginCallback>();
    m_pSegment = AllocateTable<TSegmentCallback>();
    m_pEvaluate = AllocateTable<TEvaluateCallback>();
    m_pQuery = AllocateTable<TQueryCallback>();
    m_pSave = AllocateTable<TSaveCallback>();
    m_pRestore = AllocateTable<TRestoreCallback>();
    if (!m_pUserData || !m_pScratch || !m_pBegin || !m_pSegment || !m_pEvaluate || !m_pQuery || !m_pSave || !m_pRestore)
    {
        // Without every table the sampler serves no channel at all.
        Release();
    }
}

void CCubicBezierPathSampler::Release()
{
    if (m_pScratch != nullptr)
        for (u32 i = 0; i < m_MaxChannels; ++i)
            delete[] m_pScratch[i];
    FreeTable(m_pScratch);
    FreeTable(m_pUserData);
    FreeTable(m_pBegin);
    FreeTable(m_pSegment);
    FreeTable(m_pEvaluate);
    FreeTable(m_pQuery);
    FreeTable(m_pSave);
    FreeTable(m_pRestore);
    m_NumChannels = 0;
    m_MaxChannels = 0;
}

void CCubicBezierPathSampler::RegisterChannel(u32 channel, u32 scratch_size, const void* user_data)
{
    VD_ASSERT_MSG(channel < m_MaxChannels, "Too many data channels being registered with the CubicBezierPathSampler object.");
    if (!(channel < m_MaxChannels))
        return;
    m_NumChannels = channel + 1 > m_NumChannels ? channel + 1 : m_NumChannels;
    delete[] m_pScratch[channel];
    m_pScratch[channel] = new u8[scratch_size]();
    m_pUserData[channel] = user_data;
}

void CCubicBezierPathSampler::SetChannelCallbacks(u32 channel, TBeginCallback begin, TSegmentCallback segment,
                                                  TEvaluateCallback evaluate, TQueryCallback query, TSaveCallback save,
                                                  TRestoreCallback restore)
{
    VD_ASSERT_MSG(channel < m_NumChannels, "Data channel out of range, use RegisterChannel() to register it first.");
    if (!(channel < m_NumChannels))
        return;
    m_pBegin[channel] = std::move(begin);
    m_pSegment[channel] = std::move(segment);
    m_pEvaluate[channel] = std::move(evaluate);
    m_pQuery[channel] = std::move(query);
    m_pSave[channel] = std::move(save);
    m_pRestore[channel] = std::move(restore);
}

void CCubicBezierPathSampler::UnregisterChannel(u32 channel)
{
    if (!(channel < m_MaxChannels))
        return;
    delete[] m_pScratch[channel];
    m_pScratch[channel] = nullptr;
    m_pBegin[channel] = nullptr;
    m_pSegment[channel] = nullptr;
    m_pEvaluate[channel] = nullptr;
    m_pQuery[channel] = nullptr;
    m_pSave[channel] = nullptr;
    m_pRestore[channel] = nullptr;
}

bool CCubicBezierPathSampler::Begin(u32 point_count, i32 start_segment, f32& out, f32 value)
{
    out = 0.0f;
    if (point_count < 2)
        return false;
    m_CurrentSegment = start_segment;
    m_PointCount = point_count;
    for (u32 c = 0; c < m_NumChannels; ++c)
        if (m_pUserData[c] != nullptr && m_pBegin[c])
            m_pBegin[c](this, c, m_pUserData[c], value, out);
    return true;
}

bool CCubicBezierPathSampler::Step(f32& u, f32& wrapped, f32 x)
{
    if (!(x >= 0.0f))
        return false;
    if (u > 1.0f)
    {
        ++m_CurrentSegment;
        if (i64(m_CurrentSegment) + 1 >= i64(m_PointCount))
            return false;
        for (u32 c = 0; c < m_NumChannels; ++c)
            if (m_pUserData[c] != nullptr && m_pSegment[c])
                m_pSegment[c](this, c, m_pUserData[c]);
        u = u - std::floor(u);
        wrapped = u;
    }
    // A registered channel without an evaluate callback is passed over.
    for (u32 c = 0; c < m_NumChannels; ++c)
        if (m_pEvaluate[c])
            m_pEvaluate[c](this, c, x, u);
    return true;
}

void CCubicBezierPathSampler::CallChannelQuery(u32 channel, u64 value, void* reference, u32 value32)
{
    if (channel < m_MaxChannels && m_pQuery[channel] && m_pUserData[channel] != nullptr)
        m_pQuery[channel](channel, value, m_pUserData[channel], reference, value32);
}

void CCubicBezierPathSampler::Serialize(SSamplerSerialDataStore* store, u32 first_channel)
{
    // The store has room for the first 64 channels only.
    const u32 end = m_NumChannels < SSamplerSerialDataStore::MAX_CHANNELS ? m_NumChannels : SSamplerSerialDataStore::MAX_CHANNELS;
    store->m_TotalSize = 0;
    for (u32 c = first_channel; c < end; ++c)
    {
        if (!m_pSave[c] || m_pUserData[c] == nullptr)
            continue;
        store->m_Offsets[c] = store->m_TotalSize;
        const u64 size = m_pSave[c](this, c, nullptr);
        store->m_Sizes[c] = size;
        store->m_TotalSize += size;
    }
    store->Allocate(store->m_TotalSize);
    for (u32 c = first_channel; c < end; ++c)
        if (m_pSave[c] && m_pUserData[c] != nullptr)
            m_pSave[c](this, c, store);
}

void CCubicBezierPathSampler::Deserialize(SSamplerSerialDataStore* store, u32 first_channel)
{
    for (u32 c = first_channel; c < m_NumChannels; ++c)
        if (m_pRestore[c] && m_pUserData[c] != nullptr)
            m_pRestore[c](this, c, store);
}
