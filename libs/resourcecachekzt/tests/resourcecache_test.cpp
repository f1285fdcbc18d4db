// Tests of the resource cache: creation, handles and reference counts, full tables, creators chosen by
// path or type, reload order and callbacks, hot reload requests, inspection and the typed pointer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/recordingallocator.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr u32 TYPE_A = 0xA0A0A0A0u;
constexpr u32 TYPE_B = 0xB0B0B0B0u;

// Captures log lines while alive.
class CLogCapture
{
public:
    CLogCapture()
    {
        m_File = std::tmpfile();
        SLogStream stream{m_File, E_LOG_VERBOSE, 0, 0};
        SLogInitParams params;
        params.m_Stream0 = &stream;
        LogInit(params);
        LogSetCallback(&Record, this);
    }
    ~CLogCapture()
    {
        LogShutdown();
        std::fclose(m_File);
    }
    bool Saw(const std::string& text) const
    {
        for (const std::string& line : m_Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_Channels;

private:
    static void Record(i32, const char* channel, const char*, const char* message, bool, u32, i32, u64, void* data)
    {
        static_cast<CLogCapture*>(data)->m_Lines.push_back(message);
        static_cast<CLogCapture*>(data)->m_Channels.push_back(channel);
    }
    FILE* m_File;
};

// A creator that records what the cache asks of it. Data it builds is a running number above 0x1000.
struct SRecordingCreator
{
    std::string m_Name;
    std::vector<std::string>* m_Events = nullptr;
    u64 m_NextData = 0x1000;
    bool m_Fail = false;
    std::vector<u64> m_Destroyed;
    SThreadMutex* m_Mutex = nullptr;
    std::vector<bool> m_LockedElsewhere; // per destroy: true when another thread could not take the lock

    static u64 Create(SResourceCache*, void* user_data, ResourceCacheAllocator*, void*, u32, void*, u64, void*,
                      const char*)
    {
        SRecordingCreator* self = static_cast<SRecordingCreator*>(user_data);
        if (self->m_Events)
            self->m_Events->push_back(self->m_Name + " create");
        return self->m_Fail ? 0 : ++self->m_NextData;
    }
    static u64 CreateInPlace(SResourceCache*, void* user_data, ResourceCacheAllocator*, void*, u32, void*, u64, void*,
                             const char*)
    {
        SRecordingCreator* self = static_cast<SRecordingCreator*>(user_data);
        return self->m_Fail ? 0 : 0x7000 + ++self->m_NextData;
    }
    static void Destroy(SResourceCache*, void* user_data, ResourceCacheAllocator*, void*, u32, u64 data)
    {
        SRecordingCreator* self = static_cast<SRecordingCreator*>(user_data);
        if (self->m_Events)
            self->m_Events->push_back(self->m_Name + " destroy " + std::to_string(data));
        self->m_Destroyed.push_back(data);
        if (self->m_Mutex)
        {
            SThreadMutex* mutex = self->m_Mutex;
            bool taken = true;
            std::thread other([mutex, &taken] {
                taken = ThreadMutexTryLock(mutex);
                if (taken)
                    ThreadMutexUnlock(mutex);
            });
            other.join();
            self->m_LockedElsewhere.push_back(!taken);
        }
    }
    static void Notify(SResourceCacheReloadInfo* info)
    {
        SRecordingCreator* self = static_cast<SRecordingCreator*>(info->m_User);
        self->m_Events->push_back("notify " + std::to_string(info->m_Phase));
    }
};

// A reload callback that records its phase, the data it was told about, and may remove itself.
struct SCallbackRecord
{
    std::vector<std::string>* m_Events = nullptr;
    std::string m_Name = "callback";
    u64 m_NewData = 0;
    u64 m_OldData = 0;
    SResourceCacheHandle* m_RemoveFrom = nullptr;
    u32 m_Id = 0;

    static void Call(SResourceCacheReloadInfo* info)
    {
        SCallbackRecord* self = static_cast<SCallbackRecord*>(info->m_User);
        self->m_Events->push_back(self->m_Name + " " + std::to_string(info->m_Phase));
        self->m_NewData = info->m_NewData;
        self->m_OldData = info->m_OldData;
        if (self->m_RemoveFrom)
        {
            EXPECT_EQ(ResourceCacheRemoveResourceCallback(self->m_RemoveFrom, self->m_Id), E_RESOURCECACHERESULT_OK);
        }
    }
};

class ResourceCacheTest : public ::testing::Test
{
protected:
    void Make(u16 resources = 8, u32 handles = 16, u32 creators = 4, u32 debug_length = 0, u32 callbacks = 4)
    {
        SResourceCacheCreateParams params;
        params.m_Allocator = m_Allocator.Get();
        params.m_Mutex = m_Mutex.GetHandle();
        params.m_MaxNumResources = resources;
        params.m_MaxNumHandles = handles;
        params.m_MaxNumCreators = creators;
        params.m_DebugStringLength = debug_length;
        params.m_NumCallbacks = callbacks;
        params.m_StreamFunc = &Stream;
        params.m_StreamUserData = this;
        m_Cache = ResourceCacheCreate(params);
        ASSERT_NE(m_Cache, nullptr);
        m_CreatorA.m_Name = "A";
        m_CreatorA.m_Events = &m_Events;
        m_CreatorB.m_Name = "B";
        m_CreatorB.m_Events = &m_Events;
    }

    void TearDown() override
    {
        if (m_Cache)
        {
            EXPECT_EQ(ResourceCacheDestroy(m_Cache), E_RESOURCECACHERESULT_OK);
        }
    }

    void RegisterA(u32 key = TYPE_A, u32 flags = 0, u32 notify_mask = 2, SRecordingCreator* creator = nullptr)
    {
        SResourceCacheCreatorParams params;
        params.m_CreateFunc = &SRecordingCreator::Create;
        params.m_InPlaceCreateFunc = &SRecordingCreator::CreateInPlace;
        params.m_DestroyFunc = &SRecordingCreator::Destroy;
        params.m_ReloadNotifyFunc = &SRecordingCreator::Notify;
        params.m_UserData = creator ? creator : &m_CreatorA;
        params.m_KeyHash = key;
        params.m_Flags = flags;
        params.m_NotifyMask = notify_mask;
        ASSERT_EQ(ResourceCacheRegisterCreator(m_Cache, params), E_RESOURCECACHERESULT_OK);
    }

    SResourceCacheHandle* Create(u32 path_hash, u32 type_hash = TYPE_A, const char* path = nullptr)
    {
        SResourceCacheHandle* handle = nullptr;
        EXPECT_EQ(ResourceCacheCreateResource(m_Cache, path_hash, type_hash, nullptr, 0, &handle, nullptr, path),
                  E_RESOURCECACHERESULT_OK);
        return handle;
    }

    static u64 Data(SResourceCacheHandle* handle)
    {
        u64 data = 0;
        EXPECT_EQ(ResourceCacheGetPointer(handle, &data), E_RESOURCECACHERESULT_OK);
        return data;
    }

    static EResourceCacheResult Stream(SResourceCache*, void* user_data, u32 path_hash, u32, const char*)
    {
        ResourceCacheTest* self = static_cast<ResourceCacheTest*>(user_data);
        self->m_Streamed.push_back(path_hash);
        return E_RESOURCECACHERESULT_OK;
    }

    SRecordingAllocator m_Allocator;
    CMutex m_Mutex;
    SResourceCache* m_Cache = nullptr;
    std::vector<std::string> m_Events;
    SRecordingCreator m_CreatorA;
    SRecordingCreator m_CreatorB;
    std::vector<u32> m_Streamed;
};

// ---- Creation ------------------------------------------------------------------------------------------

TEST(ResourceCacheCreateTest, MissingAllocatorOrMutexGivesNullAndLogsEach)
{
    struct SCase
    {
        bool m_Allocator;
        bool m_Mutex;
        bool m_ExpectMutexLine;
        bool m_ExpectAllocatorLine;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, false, true, false, "no mutex"},
        {false, true, false, true, "no allocator"},
        {false, false, true, true, "neither: both are reported before returning"},
    };
    CMutex mutex;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        SResourceCacheCreateParams params;
        params.m_Allocator = c.m_Allocator ? AllocatorGetDefault() : nullptr;
        params.m_Mutex = c.m_Mutex ? mutex.GetHandle() : nullptr;
        EXPECT_EQ(ResourceCacheCreate(params), nullptr);
#if defined(VD_BUILD_DEVELOPMENT) && VD_LOG_ENABLED
        EXPECT_EQ(log.Saw("No mutex assigned in the SResourceCacheCreateParams passed to the call to "
                          "ResourceCacheCreate"),
                  c.m_ExpectMutexLine);
        EXPECT_EQ(log.Saw("No allocator assigned in the SResourceCacheCreateParams passed to the call to "
                          "ResourceCacheCreate"),
                  c.m_ExpectAllocatorLine);
        for (const std::string& channel : log.m_Channels)
            EXPECT_EQ(channel, "RESOURCECACHEKZT");
#endif
    }
}

TEST(ResourceCacheCreateTest, DefaultsAndRefusedAllocationLeaveNothing)
{
    SResourceCacheCreateParams params;
    EXPECT_EQ(params.m_MaxNumCreators, 64u);
    EXPECT_EQ(params.m_MaxNumResources, 512u);
    EXPECT_EQ(params.m_MaxNumHandles, 2048u);
    EXPECT_EQ(params.m_DebugStringLength, 0u);
    EXPECT_EQ(params.m_NumCallbacks, 0u);
    SResourceCacheCreatorParams creator;
    EXPECT_EQ(creator.m_NotifyMask, 2u);
    EXPECT_EQ(creator.m_Flags, 0u);
    EXPECT_EQ(creator.m_CreateFunc, nullptr);

    CMutex mutex;
    SRecordingAllocator allocator;
    params.m_Allocator = allocator.Get();
    params.m_Mutex = mutex.GetHandle();
    params.m_DebugStringLength = 32;
    params.m_NumCallbacks = 8;
    SResourceCache* cache = ResourceCacheCreate(params);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(ResourceCacheGetMaxNumResources(cache), 512u);
    EXPECT_EQ(ResourceCacheGetMaxNumHandles(cache), 2048u);
    EXPECT_EQ(ResourceCacheGetMaxNumCreators(cache), 64u);
    const int requests = allocator.m_Requests;
    EXPECT_EQ(ResourceCacheDestroy(cache), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(allocator.m_Live, 0);

    // Each allocation refused in turn: the cache is null and every block taken so far is returned.
    for (int fail_at = 1; fail_at <= requests; ++fail_at)
    {
        SCOPED_TRACE(fail_at);
        struct SFailingAllocator
        {
            SAllocator m_Base;
            SRecordingAllocator* m_Inner;
            int m_Left;
        } failing{{[](SAllocator* a, u64 size, u32 alignment) -> void* {
                       SFailingAllocator* self = reinterpret_cast<SFailingAllocator*>(a);
                       if (--self->m_Left == 0)
                           return nullptr;
                       return AllocatorAlloc(self->m_Inner->Get(), size, alignment);
                   },
                   [](SAllocator* a, void* block) {
                       AllocatorFree(reinterpret_cast<SFailingAllocator*>(a)->m_Inner->Get(), block);
                   }},
                  &allocator,
                  fail_at};
        params.m_Allocator = &failing.m_Base;
        EXPECT_EQ(ResourceCacheCreate(params), nullptr);
        EXPECT_EQ(allocator.m_Live, 0);
    }
}

// ---- Handles, reference counts and full tables --------------------------------------------------------

TEST_F(ResourceCacheTest, CreatingTwiceKeepsTheFirstDataAndCountsBothHandles)
{
    Make();
    RegisterA();
    SResourceCacheHandle* first = Create(1);
    SResourceCacheHandle* second = nullptr;
    EXPECT_EQ(ResourceCacheCreateResource(m_Cache, 1, TYPE_A, nullptr, 0, &second, nullptr, nullptr),
              E_RESOURCECACHERESULT_ALREADY_CREATED);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(ResourceCacheGetReferenceCount(first), 2u);
    EXPECT_EQ(Data(second), Data(first));
    EXPECT_EQ(m_Events, std::vector<std::string>({"A create"}));
    EXPECT_EQ(ResourceCacheGetNumResources(m_Cache), 1u);
    EXPECT_EQ(ResourceCacheGetNumHandles(m_Cache), 2u);

    ResourceCacheReleaseResource(first);
    EXPECT_TRUE(m_CreatorA.m_Destroyed.empty());
    EXPECT_EQ(ResourceCacheGetReferenceCount(second), 1u);
    ResourceCacheReleaseResource(second);
    EXPECT_EQ(m_CreatorA.m_Destroyed, std::vector<u64>({0x1001}));
    EXPECT_EQ(ResourceCacheHasResource(m_Cache, 1), E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
}

TEST_F(ResourceCacheTest, FullTablesReturnTheirCodes)
{
    Make(/*resources*/ 2, /*handles*/ 3);
    RegisterA();
    SResourceCacheHandle* a = Create(1);
    SResourceCacheHandle* b = Create(2);
    SResourceCacheHandle* h = nullptr;
    // The fullness test comes before the look-up: an existing path gives 5, not 3.
    EXPECT_EQ(ResourceCacheCreateResource(m_Cache, 1, TYPE_A, nullptr, 0, &h, nullptr, nullptr),
              E_RESOURCECACHERESULT_RESOURCES_FULL);
    EXPECT_EQ(ResourceCacheCreateResource(m_Cache, 3, TYPE_A, nullptr, 0, &h, nullptr, nullptr),
              E_RESOURCECACHERESULT_RESOURCES_FULL);
    EXPECT_EQ(ResourceCacheAddResource(m_Cache, 3, TYPE_A, 0x55, &h, nullptr, nullptr),
              E_RESOURCECACHERESULT_RESOURCES_FULL);
    EXPECT_EQ(h, nullptr);
    SResourceCacheHandle* c = nullptr;
    ASSERT_EQ(ResourceCacheGetResource(m_Cache, 1, &c, nullptr), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheGetResource(m_Cache, 1, &h, nullptr), E_RESOURCECACHERESULT_HANDLES_FULL);
    EXPECT_EQ(ResourceCacheCopyHandle(&h, a, nullptr), E_RESOURCECACHERESULT_HANDLES_FULL);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ResourceCacheGetReferenceCount(a), 2u);
    ResourceCacheReleaseResource(a);
    ResourceCacheReleaseResource(b);
    ResourceCacheReleaseResource(c);
}

TEST_F(ResourceCacheTest, CreateWithoutAFreeHandleKeepsTheResourceForALaterLookup)
{
    Make(/*resources*/ 4, /*handles*/ 1);
    RegisterA();
    SResourceCacheHandle* a = Create(1);
    SResourceCacheHandle* h = nullptr;
    EXPECT_EQ(ResourceCacheCreateResource(m_Cache, 2, TYPE_A, nullptr, 0, &h, nullptr, nullptr),
              E_RESOURCECACHERESULT_HANDLES_FULL);
    EXPECT_EQ(ResourceCacheHasResource(m_Cache, 2), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheGetNumResources(m_Cache), 2u);
    ResourceCacheReleaseResource(a);
    // Resource 2 is still held at reference count 0: destroying now reports the resource left.
    EXPECT_EQ(ResourceCacheDestroy(m_Cache), E_RESOURCECACHERESULT_DESTROY_RESOURCES_LEFT);
    ASSERT_EQ(ResourceCacheGetResource(m_Cache, 2, &h, nullptr), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheGetReferenceCount(h), 1u);
    EXPECT_EQ(ResourceCacheDestroy(m_Cache), E_RESOURCECACHERESULT_DESTROY_HANDLES_LEFT);
    ResourceCacheReleaseResource(h);
    EXPECT_EQ(m_CreatorA.m_Destroyed.size(), 2u);
}

TEST_F(ResourceCacheTest, CreateFailuresRegisterNothing)
{
    Make();
    SResourceCacheHandle* h = nullptr;
    EXPECT_EQ(ResourceCacheCreateResource(m_Cache, 1, TYPE_A, nullptr, 0, &h, nullptr, nullptr),
              E_RESOURCECACHERESULT_NO_MATCHING_CREATOR);
    RegisterA();
    m_CreatorA.m_Fail = true;
    EXPECT_EQ(ResourceCacheCreateResource(m_Cache, 1, TYPE_A, nullptr, 0, &h, nullptr, nullptr),
              E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ResourceCacheGetNumResources(m_Cache), 0u);
    EXPECT_EQ(ResourceCacheHasResource(m_Cache, 1), E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
}

TEST_F(ResourceCacheTest, LastReleaseDestroysOnceUnderTheLock)
{
    Make();
    m_CreatorA.m_Mutex = m_Mutex.GetHandle();
    RegisterA();
    SResourceCacheHandle* a = Create(7);
    SResourceCacheHandle* b = nullptr;
    ASSERT_EQ(ResourceCacheCopyHandle(&b, a, nullptr), E_RESOURCECACHERESULT_OK);
    const u64 data = Data(a);
    ResourceCacheReleaseResource(b);
    EXPECT_TRUE(m_CreatorA.m_Destroyed.empty());
    ResourceCacheReleaseResource(a);
    EXPECT_EQ(m_CreatorA.m_Destroyed, std::vector<u64>({data}));
    EXPECT_EQ(m_CreatorA.m_LockedElsewhere, std::vector<bool>({true}));
    EXPECT_EQ(ResourceCacheGetNumHandles(m_Cache), 0u);
    EXPECT_EQ(ResourceCacheGetNumResources(m_Cache), 0u);
}

TEST_F(ResourceCacheTest, AddedResourcesUseNoCreatorUntilTheyAreDestroyed)
{
    Make();
    RegisterA();
    SResourceCacheHandle* h = nullptr;
    ASSERT_EQ(ResourceCacheAddResource(m_Cache, 9, TYPE_A, 0xABCD, &h, &m_Events, "added.a"),
              E_RESOURCECACHERESULT_OK);
    EXPECT_TRUE(m_Events.empty());
    EXPECT_EQ(Data(h), 0xABCDu);
    EXPECT_EQ(ResourceCacheGetUserData(h), &m_Events);
    EXPECT_EQ(ResourceCacheGetTypeHash(h), TYPE_A);
    EXPECT_EQ(ResourceCacheGetPathHash(h), 9u);
    ResourceCacheReleaseResource(h);
    EXPECT_EQ(m_CreatorA.m_Destroyed, std::vector<u64>({0xABCD}));
}

TEST_F(ResourceCacheTest, SlotsAreGivenOutInOrderAndReusedLastFreedFirst)
{
    Make(/*resources*/ 4, /*handles*/ 4);
    RegisterA();
    SResourceCacheHandle* h0 = Create(10);
    SResourceCacheHandle* h1 = Create(11);
    SResourceCacheHandle* h2 = Create(12);
    EXPECT_EQ(h0->m_ResourceIndex, 0u);
    EXPECT_EQ(h1->m_ResourceIndex, 1u);
    EXPECT_EQ(h2->m_ResourceIndex, 2u);
    EXPECT_EQ(h1, h0 + 1);
    ResourceCacheReleaseResource(h1);
    EXPECT_EQ(h1->m_ResourceIndex, 0xFFFFu);
    SResourceCacheHandle* again = Create(13);
    EXPECT_EQ(again, h1);
    EXPECT_EQ(again->m_ResourceIndex, 1u);
    ResourceCacheReleaseResource(h0);
    ResourceCacheReleaseResource(h2);
    ResourceCacheReleaseResource(again);
}

TEST_F(ResourceCacheTest, TimeStampsStartAtOneAndWrapAfter65535)
{
    Make(/*resources*/ 1, /*handles*/ 1);
    ASSERT_EQ(ResourceCacheRegisterCreator(m_Cache, TYPE_A, &SRecordingCreator::Create, nullptr, &m_CreatorB,
                                           nullptr, nullptr),
              E_RESOURCECACHERESULT_OK);
    m_CreatorB.m_Events = nullptr;
    for (u32 n = 1; n <= 65537; ++n)
    {
        SResourceCacheHandle* h = nullptr;
        ASSERT_EQ(ResourceCacheCreateResource(m_Cache, n, TYPE_A, nullptr, 0, &h, nullptr, nullptr),
                  E_RESOURCECACHERESULT_OK);
        const u16 expected = n == 65536 ? 0 : u16(n);
        if (n <= 2 || n >= 65535)
        {
            EXPECT_EQ(h->m_Timestamp, expected) << n;
        }
        ResourceCacheReleaseResource(h);
    }
}

TEST_F(ResourceCacheTest, OldHandlesAreReportedAndReadNothingOutside)
{
    Make();
    RegisterA();
    SResourceCacheHandle* h = Create(1);
    SResourceCacheHandle* copy = nullptr;
    ASSERT_EQ(ResourceCacheCopyHandle(&copy, h, nullptr), E_RESOURCECACHERESULT_OK);
    {
        // A handle whose stamp no longer matches its slot (its resource was replaced under it).
        CAssertRecorder recorder;
        ++copy->m_Timestamp;
        EXPECT_EQ(ResourceCacheGetReferenceCount(copy), 2u);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("resource->m_Timestamp == m_Timestamp"));
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Asserts()[0].m_Message, "You are trying to use an old handle! Stop it!");
#endif
        u64 data = 0;
        EXPECT_EQ(ResourceCacheGetPointer(copy, &data), E_RESOURCECACHERESULT_OK);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("resource.m_Timestamp == handle->m_Timestamp"));
#endif
        --copy->m_Timestamp;
    }
    ResourceCacheReleaseResource(copy);
    {
        // A released handle: reported, and nothing is read or released through it.
        CAssertRecorder recorder;
        u64 data = 0x99;
        EXPECT_NE(ResourceCacheGetPointer(copy, &data), E_RESOURCECACHERESULT_OK);
        EXPECT_EQ(data, 0u);
        EXPECT_EQ(ResourceCacheReleaseResource(copy), E_RESOURCECACHERESULT_OK);
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 1u);
        EXPECT_EQ(ResourceCacheGetNumHandles(m_Cache), 1u);
#if VD_ASSERTS_ENABLED
        EXPECT_GE(recorder.Count(), 2u);
#endif
    }
    ResourceCacheReleaseResource(h);
}

TEST_F(ResourceCacheTest, MissingResourceFunctionAnswersUnknownPaths)
{
    Make();
    RegisterA();
    SResourceCacheHandle* h = nullptr;
    EXPECT_EQ(ResourceCacheGetResource(m_Cache, 42, &h, nullptr), E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
    struct SMissing
    {
        static EResourceCacheResult Func(SResourceCache* cache, void* user_data, u32 path_hash,
                                         SResourceCacheHandle** out)
        {
            *static_cast<u32*>(user_data) = path_hash;
            // Creating from inside the lookup: the cache lock is recursive.
            return ResourceCacheCreateResource(cache, path_hash, TYPE_A, nullptr, 0, out, nullptr, nullptr);
        }
    };
    u32 asked = 0;
    ResourceCacheSetMissingResourceFunc(m_Cache, &SMissing::Func, &asked);
    ASSERT_EQ(ResourceCacheGetResource(m_Cache, 42, &h, &asked), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(asked, 42u);
    SResourceCacheHandle* second = nullptr;
    ASSERT_EQ(ResourceCacheGetResource(m_Cache, 42, &second, &asked), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheGetHandleUserData(second), &asked);
    EXPECT_EQ(ResourceCacheSetHandleUserData(second, nullptr), &asked);
    EXPECT_EQ(ResourceCacheGetReferenceCount(h), 2u);
    ResourceCacheReleaseResource(h);
    ResourceCacheReleaseResource(second);
}

// ---- Creators and allocators ----------------------------------------------------------------------------

TEST_F(ResourceCacheTest, CreatorTableFullIsCheckedBeforeTheKey)
{
    Make(8, 16, /*creators*/ 2);
    RegisterA(TYPE_A);
    RegisterA(TYPE_B);
    EXPECT_EQ(ResourceCacheGetNumCreators(m_Cache), 2u);
    SResourceCacheCreatorParams params;
    params.m_KeyHash = TYPE_A;
    EXPECT_EQ(ResourceCacheRegisterCreator(m_Cache, params), E_RESOURCECACHERESULT_CREATORS_FULL);
    EXPECT_EQ(ResourceCacheSetCreatorFlags(m_Cache, 0x1234, 1), E_RESOURCECACHERESULT_NO_MATCHING_CREATOR);
    EXPECT_EQ(ResourceCacheSetCreatorFlags(m_Cache, TYPE_B, 1), E_RESOURCECACHERESULT_OK);
}

TEST_F(ResourceCacheTest, ReRegisteringAKeyOverwritesItsCreator)
{
    Make(8, 16, /*creators*/ 3);
    RegisterA(TYPE_A);
    RegisterA(TYPE_A, 0, 2, &m_CreatorB);
    EXPECT_EQ(ResourceCacheGetNumCreators(m_Cache), 1u);
    SResourceCacheHandle* h = Create(1);
    EXPECT_EQ(m_Events, std::vector<std::string>({"B create"}));
    ResourceCacheReleaseResource(h);
}

TEST_F(ResourceCacheTest, CreatorOfAPathOverridesTheCreatorOfItsType)
{
    Make();
    RegisterA(TYPE_A);
    RegisterA(/*key: the path hash*/ 5, 0, 2, &m_CreatorB);
    ResourceCacheAllocator* wrapper = nullptr;
    ASSERT_EQ(ResourceCacheCreateAllocator(m_Cache, AllocatorGetDefault(), 64, &wrapper), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheGetCreatorAllocator(m_Cache, 5, TYPE_A), nullptr);
    EXPECT_TRUE(ResourceCacheCreatorHasInPlaceCreate(m_Cache, 5, TYPE_A));
    EXPECT_TRUE(ResourceCacheCreatorHasInPlaceCreate(m_Cache, 5, 0x77));
    EXPECT_TRUE(ResourceCacheCreatorHasInPlaceCreate(m_Cache, 6, TYPE_A));
    EXPECT_FALSE(ResourceCacheCreatorHasInPlaceCreate(m_Cache, 6, 0x77));

    SResourceCacheHandle* special = Create(5);
    SResourceCacheHandle* plain = Create(6);
    EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 5, TYPE_A, nullptr, 0, nullptr, nullptr),
              E_RESOURCECACHERESULT_OK);
    ResourceCacheReleaseResource(special);
    ResourceCacheReleaseResource(plain);
    EXPECT_EQ(m_Events, std::vector<std::string>({"B create", "A create", "B create", "notify 2", "B destroy 4097",
                                                  "B destroy 4098", "A destroy 4097"}));
}

TEST_F(ResourceCacheTest, AllocatorWrappersAreLimitedToTwicePerCreator)
{
    Make(8, 16, /*creators*/ 2);
    ResourceCacheAllocator* wrappers[4] = {};
    for (ResourceCacheAllocator*& wrapper : wrappers)
        ASSERT_EQ(ResourceCacheCreateAllocator(m_Cache, m_Allocator.Get(), 128, &wrapper), E_RESOURCECACHERESULT_OK);
    ResourceCacheAllocator* extra = nullptr;
    EXPECT_EQ(ResourceCacheCreateAllocator(m_Cache, m_Allocator.Get(), 128, &extra),
              E_RESOURCECACHERESULT_ALLOCATORS_FULL);
    EXPECT_EQ(extra, nullptr);
    void* block = ResourceCacheAllocatorAlloc(wrappers[3], 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    EXPECT_EQ(m_Allocator.m_LastAlignment, 128u);
    EXPECT_EQ(ResourceCacheAllocatorGetAllocator(wrappers[3]), m_Allocator.Get());
    ResourceCacheAllocatorFree(wrappers[3], block);

    SResourceCacheCreatorParams params;
    params.m_KeyHash = TYPE_A;
    params.m_Allocator = wrappers[1];
    params.m_ExtraData = &extra;
    ASSERT_EQ(ResourceCacheRegisterCreator(m_Cache, params), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheGetCreatorAllocator(m_Cache, 1, TYPE_A), wrappers[1]);
    EXPECT_EQ(ResourceCacheGetCreatorExtraData(m_Cache, 1, TYPE_A), &extra);
    EXPECT_EQ(ResourceCacheGetCreatorExtraData(m_Cache, 1, TYPE_B), nullptr);
}

TEST_F(ResourceCacheTest, CreatingDataRegistersNothing)
{
    Make();
    u64 data = 0;
    struct SCase
    {
        bool m_InPlace;
        bool m_Register;
        bool m_Fail;
        EResourceCacheResult m_Expected;
        u64 m_ExpectedData;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, false, false, E_RESOURCECACHERESULT_NO_MATCHING_CREATOR, 0, "no creator"},
        {false, true, true, E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED, 0, "create returns 0"},
        {false, true, false, E_RESOURCECACHERESULT_OK, 0x1001, "create"},
        {true, true, false, E_RESOURCECACHERESULT_OK, 0x8002, "in-place create"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        if (c.m_Register)
            RegisterA();
        m_CreatorA.m_Fail = c.m_Fail;
        data = 0;
        const EResourceCacheResult result =
            c.m_InPlace ? ResourceCacheCreateResourceDataInPlace(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr, &data)
                        : ResourceCacheCreateResourceData(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr, &data);
        EXPECT_EQ(result, c.m_Expected);
        EXPECT_EQ(data, c.m_ExpectedData);
        EXPECT_EQ(ResourceCacheGetNumResources(m_Cache), 0u);
    }
}

// ---- Reload ---------------------------------------------------------------------------------------------

TEST_F(ResourceCacheTest, ReloadCallsInTheOrderOfTheCreatorFlags)
{
    struct SCase
    {
        u32 m_Flags;
        std::vector<std::string> m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0,
         {"notify 1", "callback 1", "A create", "notify 2", "callback 2", "A destroy 4097"},
         "build first: the old data goes after everyone saw the new"},
        {1,
         {"notify 1", "callback 1", "A destroy 4097", "A create", "notify 2", "callback 2"},
         "destroy first"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Make();
        RegisterA(TYPE_A, c.m_Flags, /*notify mask*/ 3);
        SResourceCacheHandle* h = Create(1);
        SCallbackRecord record;
        record.m_Events = &m_Events;
        u32 id = 0;
        ASSERT_EQ(ResourceCacheAddResourceCallbackEx(h, 3, &SCallbackRecord::Call, &record, &id),
                  E_RESOURCECACHERESULT_OK);
        EXPECT_EQ(id & 0xFFFF, h->m_ResourceIndex);
        m_Events.clear();
        int user = 0;
        EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, &user, nullptr),
                  E_RESOURCECACHERESULT_OK);
        EXPECT_EQ(m_Events, c.m_Expected);
        EXPECT_EQ(record.m_NewData, 0x1002u);
        EXPECT_EQ(record.m_OldData, c.m_Flags ? 0u : 0x1001u);
        // Handles keep their stamp and see the new data.
        EXPECT_EQ(Data(h), 0x1002u);
        EXPECT_EQ(ResourceCacheGetUserData(h), &user);
        EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, id), E_RESOURCECACHERESULT_OK);
        ResourceCacheReleaseResource(h);
        EXPECT_EQ(ResourceCacheDestroy(m_Cache), E_RESOURCECACHERESULT_OK);
        m_Cache = nullptr;
        m_Events.clear();
        m_CreatorA = SRecordingCreator();
    }
}

TEST_F(ResourceCacheTest, CallbackOfMaskTwoHearsOnlyTheRebuiltDataAndMayRemoveItself)
{
    Make();
    RegisterA(TYPE_A, 0, /*notify mask*/ 0);
    SResourceCacheHandle* h = Create(1);
    SCallbackRecord first;
    first.m_Events = &m_Events;
    first.m_Name = "first";
    first.m_RemoveFrom = h;
    SCallbackRecord second;
    second.m_Events = &m_Events;
    second.m_Name = "second";
    ASSERT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &first, &first.m_Id),
              E_RESOURCECACHERESULT_OK);
    ASSERT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &second, &second.m_Id),
              E_RESOURCECACHERESULT_OK);
    EXPECT_NE(first.m_Id, second.m_Id);
    m_Events.clear();
    ASSERT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr), E_RESOURCECACHERESULT_OK);
    // The first removed itself during the dispatch; the second was still called, in list order.
    EXPECT_EQ(m_Events, std::vector<std::string>({"A create", "first 2", "second 2", "A destroy 4097"}));
    EXPECT_EQ(first.m_NewData, 0x1002u);
    EXPECT_EQ(first.m_OldData, 0x1001u);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, first.m_Id), E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, second.m_Id), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(nullptr, second.m_Id), E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED);
    ResourceCacheReleaseResource(h);
}

TEST_F(ResourceCacheTest, ReloadFailuresLeaveTheResourceAsItWas)
{
    Make();
    RegisterA();
    EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_B, nullptr, 0, nullptr, nullptr),
              E_RESOURCECACHERESULT_NO_MATCHING_CREATOR);
    EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr),
              E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
    SResourceCacheHandle* h = Create(1);
    m_CreatorA.m_Fail = true;
    EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr),
              E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED);
    EXPECT_EQ(Data(h), 0x1001u);
    EXPECT_TRUE(m_CreatorA.m_Destroyed.empty());
    ResourceCacheReleaseResource(h);
    EXPECT_EQ(m_CreatorA.m_Destroyed, std::vector<u64>({0x1001}));
}

TEST_F(ResourceCacheTest, FailedDestroyFirstReloadNeverDestroysTheFillPattern)
{
    struct SCase
    {
        bool m_ReloadAgain;
        std::vector<u64> m_Destroyed;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, {0x1001}, "released while holding the pattern: the old data was destroyed once, nothing more"},
        {true, {0x1001, 0x1002}, "a later successful reload replaces the pattern and is destroyed on release"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Make();
        RegisterA(TYPE_A, /*destroy first*/ 1);
        SResourceCacheHandle* h = Create(1);
        m_CreatorA.m_Fail = true;
        EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr),
                  E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED);
        EXPECT_EQ(Data(h), RESOURCECACHE_FILL_PATTERN);
        // A second failing reload does not destroy the pattern either.
        EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr),
                  E_RESOURCECACHERESULT_NO_RESOURCE_ALLOCATED);
        m_CreatorA.m_Fail = false;
        if (c.m_ReloadAgain)
        {
            SCallbackRecord record;
            record.m_Events = &m_Events;
            u32 id = 0;
            ASSERT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &record, &id),
                      E_RESOURCECACHERESULT_OK);
            EXPECT_EQ(ResourceCacheReloadResource(m_Cache, 1, TYPE_A, nullptr, 0, nullptr, nullptr),
                      E_RESOURCECACHERESULT_OK);
            EXPECT_EQ(record.m_OldData, 0u);
            EXPECT_EQ(Data(h), 0x1002u);
            ResourceCacheRemoveResourceCallback(h, id);
        }
        ResourceCacheReleaseResource(h);
        EXPECT_EQ(m_CreatorA.m_Destroyed, c.m_Destroyed);
        EXPECT_EQ(ResourceCacheDestroy(m_Cache), E_RESOURCECACHERESULT_OK);
        m_Cache = nullptr;
        m_CreatorA = SRecordingCreator();
        m_Events.clear();
    }
}

TEST_F(ResourceCacheTest, CallbackRecordsAreLimited)
{
    Make(8, 16, 4, /*debug*/ 32, /*callbacks*/ 1);
    RegisterA();
    SResourceCacheHandle* h = Create(1, TYPE_A, "data/one.a");
    SCallbackRecord record;
    record.m_Events = &m_Events;
    u32 id = 0;
    ASSERT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &record, &id), E_RESOURCECACHERESULT_OK);
    {
        CLogCapture log;
        u32 second = 0;
        EXPECT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &record, &second),
                  E_RESOURCECACHERESULT_CALLBACKS_FULL);
#if defined(VD_BUILD_DEVELOPMENT) && VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw("No more reload callbacks available, hot reloading might not work properly! Handle "
                            "points to: data/one.a"));
#endif
    }
    EXPECT_EQ(ResourceCacheAddResourceCallback(nullptr, &SCallbackRecord::Call, &record, &id),
              E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, id + 0x10000), E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, id), E_RESOURCECACHERESULT_OK);
    // The record is free again.
    ASSERT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &record, &id), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, id), E_RESOURCECACHERESULT_OK);
    ResourceCacheReleaseResource(h);
}

TEST_F(ResourceCacheTest, CallbacksDisabledGiveTwentyWithoutALine)
{
    Make(8, 16, 4, 0, /*callbacks*/ 0);
    RegisterA();
    SResourceCacheHandle* h = Create(1);
    CLogCapture log;
    SCallbackRecord record;
    u32 id = 0;
    EXPECT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &record, &id),
              E_RESOURCECACHERESULT_CALLBACKS_FULL);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(h, id), E_RESOURCECACHERESULT_CALLBACK_NOT_ADDED);
    EXPECT_TRUE(log.m_Lines.empty());
    ResourceCacheReleaseResource(h);
}

TEST_F(ResourceCacheTest, ReleasingWithCallbacksAttachedIsReportedAndFreesTheRecords)
{
    Make(8, 16, 4, 0, /*callbacks*/ 1);
    RegisterA();
    SResourceCacheHandle* h = Create(1);
    SCallbackRecord record;
    record.m_Events = &m_Events;
    u32 id = 0;
    ASSERT_EQ(ResourceCacheAddResourceCallback(h, &SCallbackRecord::Call, &record, &id), E_RESOURCECACHERESULT_OK);
    {
        CLogCapture log;
        CAssertRecorder recorder;
        ResourceCacheReleaseResource(h);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("resource.m_ReloadCallbacks == 0"));
#endif
#if defined(VD_BUILD_DEVELOPMENT) && VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw("Not all reload callbacks have been removed for resource <path not available>"));
#endif
    }
    // The slot's next resource starts without the old callback, and the record can be taken again.
    SResourceCacheHandle* next = Create(2);
    m_Events.clear();
    ASSERT_EQ(ResourceCacheReloadResource(m_Cache, 2, TYPE_A, nullptr, 0, nullptr, nullptr), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(m_Events, std::vector<std::string>({"A create", "notify 2", "A destroy 4098"}));
    ASSERT_EQ(ResourceCacheAddResourceCallback(next, &SCallbackRecord::Call, &record, &id), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheRemoveResourceCallback(next, id), E_RESOURCECACHERESULT_OK);
    ResourceCacheReleaseResource(next);
}

TEST_F(ResourceCacheTest, StreamRequestsAreRefusedForLockedOrUnknownResources)
{
    Make();
    RegisterA();
    SResourceCacheHandle* h = Create(1);
    EXPECT_EQ(ResourceCacheStreamResource(m_Cache, 2, TYPE_A, "two"), E_RESOURCECACHERESULT_NO_SUCH_RESOURCE);
    u64 data = 0;
    ASSERT_EQ(ResourceCacheLockPointer(h, &data), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(data, 0x1001u);
    EXPECT_EQ(ResourceCacheIsAnyResourceLocked(m_Cache), E_RESOURCECACHERESULT_RESOURCE_LOCKED);
    EXPECT_EQ(ResourceCacheStreamResource(m_Cache, 1, TYPE_A, "one"), E_RESOURCECACHERESULT_RESOURCE_LOCKED);
    EXPECT_TRUE(m_Streamed.empty());
    ASSERT_EQ(ResourceCacheUnlockPointer(h), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheIsAnyResourceLocked(m_Cache), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(ResourceCacheStreamResource(m_Cache, 1, TYPE_A, "one"), E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(m_Streamed, std::vector<u32>({1}));
    ResourceCacheReleaseResource(h);

    CMutex mutex;
    SResourceCacheCreateParams params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_Mutex = mutex.GetHandle();
    SResourceCache* no_stream = ResourceCacheCreate(params);
    ASSERT_NE(no_stream, nullptr);
    EXPECT_EQ(ResourceCacheStreamResource(no_stream, 1, TYPE_A, "one"), E_RESOURCECACHERESULT_NO_STREAM_FUNC);
    EXPECT_EQ(ResourceCacheDestroy(no_stream), E_RESOURCECACHERESULT_OK);
}

// ---- Inspection -----------------------------------------------------------------------------------------

TEST_F(ResourceCacheTest, NextResourceSkipsFreeSlotsAndCopiesPaths)
{
    Make(8, 16, 4, /*debug*/ 8);
    RegisterA();
    SResourceCacheHandle* h0 = Create(100, TYPE_A, "zero");
    SResourceCacheHandle* h1 = Create(101, TYPE_A, "one");
    SResourceCacheHandle* h2 = Create(102, TYPE_A, "a long path cut to the slot");
    ResourceCacheReleaseResource(h1);

    std::vector<u32> hashes;
    std::vector<std::string> paths;
    char buffer[64];
    u32 index = 0;
    while (true)
    {
        u32 hash = 0, type = 0, refs = 0;
        void* user = &hash;
        index = ResourceCacheGetNextResource(m_Cache, index, &hash, &type, &refs, &user, buffer, sizeof(buffer));
        if (index == RESOURCECACHE_NO_MORE_RESOURCES)
            break;
        EXPECT_EQ(type, TYPE_A);
        EXPECT_EQ(refs, 1u);
        EXPECT_EQ(user, nullptr);
        hashes.push_back(hash);
        paths.push_back(buffer);
    }
    EXPECT_EQ(hashes, std::vector<u32>({100, 102}));
    EXPECT_EQ(paths, std::vector<std::string>({"zero", "a long "}));

    struct SCase
    {
        u32 m_Size;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {64, "a long ", "the kept path, cut to the slot's 8 bytes"},
        {4, "a l", "cut to the caller's buffer"},
        {1, "", "room for the terminator only"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(ResourceCacheGetDebugPath(h2, buffer, c.m_Size), E_RESOURCECACHERESULT_OK);
        EXPECT_STREQ(buffer, c.m_Expected);
    }
    ResourceCacheReleaseResource(h0);
    ResourceCacheReleaseResource(h2);
}

TEST_F(ResourceCacheTest, DebugPathsNeedALengthAtCreation)
{
    Make();
    RegisterA();
    SResourceCacheHandle* h = Create(1, TYPE_A, "kept nowhere");
    char buffer[16] = "untouched";
    EXPECT_EQ(ResourceCacheGetDebugPath(h, buffer, sizeof(buffer)), E_RESOURCECACHERESULT_NO_DEBUG_STRINGS);
    u32 hash = 0;
    EXPECT_EQ(ResourceCacheGetNextResource(m_Cache, 0, &hash, nullptr, nullptr, nullptr, buffer, sizeof(buffer)), 1u);
    EXPECT_STREQ(buffer, "");
    ResourceCacheReleaseResource(h);
}

TEST(ResourceCacheResultTest, NamesComeFromTheListAndUnknownValuesHaveAFixedText)
{
    struct SCase
    {
        u32 m_Value;
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, "E_RESOURCECACHERESULT_OK", "first"},
        {3, "E_RESOURCECACHERESULT_ALREADY_CREATED", "middle"},
        {14, "E_RESOURCECACHERESULT_HANDLE_LOCKED", "a code the cache never returns still has its name"},
        {20, "E_RESOURCECACHERESULT_CALLBACKS_FULL", "last"},
        {21, "Unknown result code!", "one past the last"},
        {0xFFFFFFFF, "Unknown result code!", "far outside"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(ResourceCacheGetResultName(EResourceCacheResult(c.m_Value)), c.m_Name);
    }
}

// ---- Typed pointer --------------------------------------------------------------------------------------

TEST_F(ResourceCacheTest, TypedPointerHoldsItsOwnHandle)
{
    Make();
    static int s_Object = 7;
    SResourceCacheHandle* h = nullptr;
    ASSERT_EQ(ResourceCacheAddResource(m_Cache, 1, TYPE_A, reinterpret_cast<uintptr_t>(&s_Object), &h, nullptr,
                                       nullptr),
              E_RESOURCECACHERESULT_OK);
    {
        TResourceCachePtr<int> empty;
        EXPECT_EQ(empty.get(), nullptr);
        EXPECT_FALSE(empty);

        TResourceCachePtr<int> a(h);
        EXPECT_EQ(a.get(), &s_Object);
        EXPECT_NE(a.GetHandle(), h);
        EXPECT_EQ(ResourceCacheGetHandleUserData(a.GetHandle()), &a);
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 2u);

        TResourceCachePtr<int> b(a);
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 3u);
        b = b;
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 3u);
        empty = a;
        EXPECT_EQ(*empty.get(), 7);
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 4u);
        b = TResourceCachePtr<int>();
        EXPECT_FALSE(b);
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 3u);
        a.Reset();
        a.Reset();
        EXPECT_EQ(ResourceCacheGetReferenceCount(h), 2u);
    }
    EXPECT_EQ(ResourceCacheGetReferenceCount(h), 1u);
    EXPECT_EQ(ResourceCacheGetNumHandles(m_Cache), 1u);
    ResourceCacheReleaseResource(h);
}
} // namespace
