// Tests of asynchronously loaded resources over a real streamer and resource cache: a cached path,
// a streamed file, a missing file, cancellation, locking and hot reloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/filesystem/asyncresource.h"
#include "components/events/tests/basetestutil.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/streamer.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// Text resources: the data is a zero-terminated copy of the file's bytes.
u64 CreateText(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, void* data, u64 size, void*, const char*)
{
    char* copy = static_cast<char*>(AllocatorAlloc(AllocatorGetDefault(), size + 1, 16));
    std::memcpy(copy, data, size);
    copy[size] = 0;
    return u64(uintptr_t(copy));
}

void DestroyText(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, u64 data)
{
    AllocatorFree(AllocatorGetDefault(), reinterpret_cast<void*>(uintptr_t(data)));
}

struct SCalls
{
    int m_Loaded = 0;
    int m_Reloaded = 0;
    int m_Finished = 0;
    u64 m_First = 0;
};

void OnLoaded(void* user, CAsyncLoadedResource*, u64 first, u64)
{
    ++static_cast<SCalls*>(user)->m_Loaded;
    static_cast<SCalls*>(user)->m_First = first;
}
void OnReloaded(void* user, u64, u64, CAsyncLoadedResource*)
{
    ++static_cast<SCalls*>(user)->m_Reloaded;
}
void OnFinished(void* user, CAsyncLoadedResource*)
{
    ++static_cast<SCalls*>(user)->m_Finished;
}

class CAsyncResourceTest : public ::testing::Test
{
protected:
    CAsyncResourceTest()
    {
        SCpuFragmentCreateParams fragments;
        CpuFragmentInitCreateParams(&fragments);
        fragments.m_NumThreads = 0;
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&fragments, &m_Fragments));

        SStreamerCreateParams params;
        std::memset(&params, 0, sizeof(params));
        params.m_Vfs = m_Vfs.m_Vfs;
        params.m_StreamBufferSize = 64 * 1024;
        params.m_MaxNumStreamRequests = 64;
        params.m_FileOffsetAlignment = 2048;
        params.m_FileReadAlignment = 1;
        params.m_StreamBufferAddressAlignment = 128;
        params.m_MemoryAddressAlignment = 16;
        params.m_StreamerFlags = E_SF_SYNCHRONOUS_FILE_INFO | E_SF_CONTIGUOUS_BATCHES;
        m_StreamerSize = StreamerGetRequiredMemorySize(&params);
        m_StreamerBlock = AllocatorAlloc(AllocatorGetDefault(), m_StreamerSize, 128);
        EXPECT_EQ(u32(E_SR_OK), StreamerCreate(&params, m_StreamerBlock, m_StreamerSize));

        m_Mutex = ThreadMutexCreate();
        SResourceCacheCreateParams cache;
        cache.m_Allocator = AllocatorGetDefault();
        cache.m_Mutex = m_Mutex;
        cache.m_DebugStringLength = 128;
        cache.m_NumCallbacks = 16;
        m_Cache = ResourceCacheCreate(cache);
        EXPECT_EQ(ResourceCacheRegisterCreator(m_Cache, HashString(".txt"), &CreateText, &DestroyText, nullptr,
                                               nullptr, nullptr),
                  E_RESOURCECACHERESULT_OK);
    }
    ~CAsyncResourceTest() override
    {
        Pump();
        ResourceCacheDestroy(m_Cache);
        ThreadMutexDestroy(m_Mutex);
        StreamerDestroy();
        AllocatorFree(AllocatorGetDefault(), m_StreamerBlock);
        CpuFragmentDestroySystem(m_Fragments);
    }
    /// Updates the streamer until the calls show the load finished (or a minute passed).
    void Pump(const SCalls* calls = nullptr)
    {
        const u64 give_up = TimerGetTicks() + 60 * TIMER_FREQUENCY;
        while (TimerGetTicks() < give_up)
        {
            StreamerUpdate(20000);
            while (CpuFragmentHelpOnce())
            {
            }
            if (calls ? calls->m_Finished > 0 : StreamerGetBusyFlags() == 0)
                return;
            ThreadYield();
        }
        ADD_FAILURE() << "the load did not finish";
    }
    const char* Text(const CAsyncLoadedResource& resource) { return static_cast<const char*>(resource.GetPointer()); }

    CScratchVfs m_Vfs;
    SCpuFragmentSystem* m_Fragments = nullptr;
    void* m_StreamerBlock = nullptr;
    u64 m_StreamerSize = 0;
    SThreadMutex* m_Mutex = nullptr;
    SResourceCache* m_Cache = nullptr;
};

TEST_F(CAsyncResourceTest, ACachedPathIsLoadedAndFinishedAtOnce)
{
    SResourceCacheHandle* first = nullptr;
    char data[] = "cached";
    ASSERT_EQ(ResourceCacheCreateResource(m_Cache, HashString("ui/cached.txt"), HashString(".txt"), data, 6, &first,
                                          nullptr, "ui/cached.txt"),
              E_RESOURCECACHERESULT_OK);
    SCalls calls;
    {
        CAsyncLoadedResource resource(m_Cache, "ui/cached.txt", false, &OnLoaded, nullptr, &OnFinished, &calls, 0);
        EXPECT_EQ(calls.m_Loaded, 1);
        EXPECT_EQ(calls.m_Finished, 1);
        EXPECT_FALSE(resource.IsRequestInFlight()) << "no streamer request";
        ASSERT_TRUE(resource.IsLoaded());
        EXPECT_STREQ(Text(resource), "cached");
        EXPECT_EQ(ResourceCacheGetReferenceCount(first), 2u);
        // A creation announced from elsewhere carries its two values to the loaded callback.
        resource.OnCreated(7, 8);
        EXPECT_EQ(calls.m_Loaded, 2);
        EXPECT_EQ(calls.m_First, 7u);
    }
    EXPECT_EQ(ResourceCacheGetReferenceCount(first), 1u) << "the handle was released";
    ResourceCacheReleaseResource(first);
}

TEST_F(CAsyncResourceTest, AStreamedFileBecomesAResource)
{
    m_Vfs.m_Folder.Write("sub/title.txt", "hello subtitles");
    SCalls calls;
    CAsyncLoadedResource resource(m_Cache, "sub/title.txt", false, &OnLoaded, &OnReloaded, &OnFinished, &calls, 0);
    EXPECT_TRUE(resource.IsRequestInFlight());
    EXPECT_FALSE(resource.IsLoaded());
    Pump(&calls);
    EXPECT_EQ(calls.m_Loaded, 1);
    EXPECT_EQ(calls.m_Finished, 1);
    ASSERT_TRUE(resource.IsLoaded());
    EXPECT_STREQ(Text(resource), "hello subtitles");

    // Hot reloads reach the owner while it lives.
    char fresh[] = "new text";
    ASSERT_EQ(ResourceCacheReloadResource(m_Cache, HashString("sub/title.txt"), HashString(".txt"), fresh, 8, nullptr,
                                          "sub/title.txt"),
              E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(calls.m_Reloaded, 1);
    EXPECT_STREQ(Text(resource), "new text");

    // Locking twice is reported; the data stays locked once.
    ASSERT_NE(resource.Lock(), nullptr);
    {
        CAssertRecorder recorder;
        EXPECT_EQ(resource.Lock(), nullptr);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("!m_Locked"));
#endif
    }
    resource.Unlock();
    resource.UnlockIfLocked();
}

TEST_F(CAsyncResourceTest, AMissingFileFinishesWithoutAHandle)
{
    SCalls calls;
    CChannelLogCapture log;
    CAsyncLoadedResource resource(m_Cache, "sound/dialogue/eng/none.txt", false, &OnLoaded, nullptr, &OnFinished, &calls, 0);
    Pump(&calls);
    EXPECT_EQ(calls.m_Finished, 1);
    EXPECT_EQ(calls.m_Loaded, 0);
    EXPECT_FALSE(resource.IsLoaded());
    EXPECT_LOG_COUNT(log, "ASYNCLOAD", "Failed to load file sound/dialogue/eng/none.txt", 1u);
}

TEST_F(CAsyncResourceTest, DestroyingWhileInFlightCancelsWithoutCallbacks)
{
    m_Vfs.m_Folder.Write("late.txt", "late");
    SCalls calls;
    {
        CAsyncLoadedResource resource(m_Cache, "late.txt", false, &OnLoaded, nullptr, &OnFinished, &calls, 0);
        EXPECT_TRUE(resource.IsRequestInFlight());
    }
    Pump();
    EXPECT_EQ(calls.m_Loaded, 0);
    EXPECT_EQ(calls.m_Finished, 0);
    EXPECT_EQ(ResourceCacheHasResource(m_Cache, HashString("late.txt")), E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
}

} // namespace
