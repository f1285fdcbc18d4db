// CCubicBezierPathSampler: walks a path segment by segment with a local parameter in [0, 1] and calls
// per-channel callbacks that evaluate each channel's data; channel state saves into SSamplerSerialDataStore.
#pragma once

#include <functional>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

class CCubicBezierPathSampler;

/// Saved channel data: one buffer with a size and offset per channel (at most 64 channels).
struct SSamplerSerialDataStore
{
    static constexpr u32 MAX_CHANNELS = 64;

    u64 m_TotalSize = 0;
    u64 m_Sizes[MAX_CHANNELS] = {};
    u64 m_Offsets[MAX_CHANNELS] = {};
    u8* m_pData = nullptr;

    SSamplerSerialDataStore() = default;
    ~SSamplerSerialDataStore() { FreeBuffer(); }
    SSamplerSerialDataStore(const SSamplerSerialDataStore&) = delete;
    SSamplerSerialDataStore& operator=(const SSamplerSerialDataStore&) = delete;

    /// Frees the buffer, if any, and allocates `size` bytes.
    void Allocate(u64 size);
    /// Frees the buffer and sets it to null.
    void FreeBuffer();
};
static_assert(sizeof(SSamplerSerialDataStore) == 1040, "the store layout is fixed");

class CCubicBezierPathSampler
{
public:
    /// (sampler, channel, user data, value, out) at Begin.
    typedef std::function<bool(CCubicBezierPathSampler*, u32, const void*, f32, f32&)> TBeginCallback;
    /// (sampler, channel, user data) when the walk enters the next segment.
    typedef std::function<bool(CCubicBezierPathSampler*, u32, const void*)> TSegmentCallback;
    /// (sampler, channel, x, local parameter) on every step; may change the local parameter.
    typedef std::function<bool(CCubicBezierPathSampler*, u32, f32, f32&)> TEvaluateCallback;
    /// (channel, 64-bit value, user data, caller reference, 32-bit value) through CallChannelQuery.
    typedef std::function<void(u32, u64, const void*, void*, u32)> TQueryCallback;
    /// (sampler, channel, store): the byte count the channel saves; with a store it also writes them.
    typedef std::function<u64(CCubicBezierPathSampler*, u32, SSamplerSerialDataStore*)> TSaveCallback;
    /// (sampler, channel, store): reads the channel's saved data back.
    typedef std::function<void(CCubicBezierPathSampler*, u32, SSamplerSerialDataStore*)> TRestoreCallback;

    CCubicBezierPathSampler() = default;
    /// Releases the tables and every scratch buffer.
    ~CCubicBezierPathSampler() { Release(); }
    CCubicBezierPathSampler(const CCubicBezierPathSampler&) = delete;
    CCubicBezierPathSampler& operator=(const CCubicBezierPathSampler&) = delete;

    /// Releases what the sampler holds, then allocates empty tables for `max_channels` channels through the
    /// allocator (null: the default allocator).
    void Init(u32 max_channels, SAllocator* allocator);
    /// Frees the tables, the callbacks and every scratch buffer.
    void Release();

    /// Registers a channel with a fresh scratch buffer of `scratch_size` bytes (an earlier buffer of the
    /// channel is freed) and the caller's data (null: inactive). The channel count becomes at least channel + 1.
    void RegisterChannel(u32 channel, u32 scratch_size, const void* user_data);
    /// Installs the six callbacks of a registered channel.
    void SetChannelCallbacks(u32 channel, TBeginCallback begin, TSegmentCallback segment, TEvaluateCallback evaluate,
                             TQueryCallback query, TSaveCallback save, TRestoreCallback restore);
    /// Frees the channel's scratch buffer and empties its callbacks; its user data and the count stay.
    void UnregisterChannel(u32 channel);

    /// Starts a walk over `point_count` points at `start_segment` and calls every active channel's begin
    /// callback. out is set to 0; false (nothing else done) with fewer than 2 points.
    bool Begin(u32 point_count, i32 start_segment, f32& out, f32 value);
    /// One step: past u = 1 moves to the next segment (false after the last) and wraps u into [0, 1), also
    /// into `wrapped`; then every channel's evaluate callback. False for a negative or NaN x.
    bool Step(f32& u, f32& wrapped, f32 x);
    /// Calls the channel's query callback when it and the user data are set.
    void CallChannelQuery(u32 channel, u64 value, void* reference, u32 value32);

    /// Sizes, places and writes the data of every saving channel from `first_channel` on into the store.
    void Serialize(SSamplerSerialDataStore* store, u32 first_channel);
    /// Restores every channel from `first_channel` on that has a restore callback and user data.
    void Deserialize(SSamplerSerialDataStore* store, u32 first_channel);

    u32 GetPointCount() const { return m_PointCount; }
    i32 GetCurrentSegment() const { return m_CurrentSegment; }
    u32 GetMaxChannels() const { return m_MaxChannels; }
    u32 GetNumChannels() const { return m_NumChannels; }
    /// The channel's scratch buffer (null when none or out of range).
    void* GetScratch(u32 channel) const { return channel < m_MaxChannels ? m_pScratch[channel] : nullptr; }
    const void* GetUserData(u32 channel) const { return channel < m_MaxChannels ? m_pUserData[channel] : nullptr; }

private:
    template <typename T>
    T* AllocateTable();
    template <typename T>
    void FreeTable(T*& table);

    u32 m_PointCount = 0;
    i32 m_CurrentSegment = 0;
    u32 m_MaxChannels = 0;
    u32 m_NumChannels = 0;
    const void** m_pUserData = nullptr;
    u8** m_pScratch = nullptr;
    TBeginCallback* m_pBegin = nullptr;
    TSegmentCallback* m_pSegment = nullptr;
    TEvaluateCallback* m_pEvaluate = nullptr;
    TQueryCallback* m_pQuery = nullptr;
    TSaveCallback* m_pSave = nullptr;
    TRestoreCallback* m_pRestore = nullptr;
    SAllocator* m_pAllocator = nullptr;
};
