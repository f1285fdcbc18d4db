// The resource loader over archives written by the project's own writer: creation in table order
// with separately read files, chunk windows, header and size failures, the cache route's errors,
// recreation of stale resources, drop-zone files, background creation limits and occluder files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "components/devtools/debugdraw.h"
#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/gameresourcecache.h"
#include "game/resource/resourcecontainer.h"
#include "game/resource/resourceloader.h"
#include "game/resource/tests/teststreamer.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/timer.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::vector<std::string>* g_Created = nullptr;
std::vector<u64>* g_CreatedSizes = nullptr;

u64 RecordCreate(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, void*, u64 size, void*, const char* path)
{
    if (g_Created)
        g_Created->push_back(path ? path : "");
    if (g_CreatedSizes)
        g_CreatedSizes->push_back(size);
    return 1 + size; // nonzero: a resource
}

void DestroyNothing(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, u64)
{
}

void RegisterCreators(SGameResourceCache* cache)
{
    for (const char* extension : {".ddsc", ".vmodc", ".modelc", ".ban"})
        ResourceCacheRegisterCreator(cache->m_ResourceCache, HashString(extension), &RecordCreate, &DestroyNothing,
                                     nullptr, nullptr, nullptr);
}

std::shared_ptr<void> FactoryCreate(const char* name, u32, const u8*, u64, void*)
{
    if (g_Created)
        g_Created->push_back(std::string("factory:") + name);
    return std::make_shared<int>(1);
}

// Jobs held back until the test runs them, to watch how many run at once.
std::deque<std::pair<void (*)(void*), void*>> g_HeldJobs;
void HoldJob(void (*job)(void*), void* argument)
{
    g_HeldJobs.push_back({job, argument});
}

std::vector<u8> Bytes(u32 count, u8 value)
{
    return std::vector<u8>(count, value);
}

class ResourceLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Created = &m_Created;
        g_CreatedSizes = &m_Sizes;

        m_Root = std::filesystem::temp_directory_path() /
                 ("vordale_loader_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root / "shared");
        SVfsCreateParams vfs_params{};
        vfs_params.m_NumRequestsProcessedAtOnce = 4;
        m_Vfs = VfsCreate(&vfs_params);
        ASSERT_EQ(VfsMount(m_Vfs, "data", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Root.c_str(),
                           E_VFS_MOUNT_KEY_END),
                  u32(E_VFS_ERROR_OK));

        m_Manager = std::make_unique<CResourceLoaderManager>();
        ASSERT_TRUE(m_Manager->Init());
        m_Manager->SetVfs(m_Vfs);
        m_Manager->SetResourceFactory(&FactoryCreate, nullptr);
        ASSERT_TRUE(GameResourceCacheCreateGameCache(1, &m_Cache, nullptr, nullptr, &RegisterCreators, nullptr, 0));
    }

    void TearDown() override
    {
        m_Container.reset();
        m_Manager->Shutdown();
        while (!g_HeldJobs.empty())
            RunOneHeldJob();
        m_Manager.reset();
        {
            CAssertRecorder leftovers; // resources the tests left in the cache are listed, not failed
            GameResourceCacheDestroy(&m_Cache);
        }
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
        std::filesystem::remove_all(m_Root);
        g_Created = nullptr;
        g_CreatedSizes = nullptr;
    }

    static void RunOneHeldJob()
    {
        auto job = g_HeldJobs.front();
        g_HeldJobs.pop_front();
        job.first(job.second);
    }

    void WriteFile(const std::string& name, const std::vector<u8>& bytes)
    {
        std::filesystem::create_directories((m_Root / name).parent_path());
        FILE* file = std::fopen((m_Root / name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // Feeds the archive as the streamer would, chunk by chunk, until each chunk is consumed.
    i32 Stream(const std::vector<u8>& archive, const std::vector<u64>& chunk_starts, u32 max_calls = 2000)
    {
        if (!m_Container)
            m_Container = std::make_unique<CResourceContainer>("test");
        m_Container->StartLoading("", m_Cache.m_ResourceCache, 0, 0);
        CResourceLoader* loader = m_Container->GetResourceLoader();
        i32 consumed = 0;
        for (size_t c = 0; c < chunk_starts.size(); ++c)
        {
            const u64 start = chunk_starts[c];
            const u64 end = c + 1 < chunk_starts.size() ? chunk_starts[c + 1] : archive.size();
            consumed = 0;
            for (u32 call = 0; call < max_calls && !consumed; ++call)
            {
                consumed = loader->ProcessChunk(archive.data() + start, u32(end - start), archive.size(),
                                                archive.size() - end, 2000, "test.blo");
                m_Manager->ShortUpdate(100);
                if (!consumed && !g_HeldJobs.empty() && m_RunHeldJobs)
                {
                    m_MostHeldJobs = std::max<u64>(m_MostHeldJobs, g_HeldJobs.size());
                    RunOneHeldJob();
                }
                else if (!consumed)
                {
                    ThreadSleep(1); // lets the file system's thread finish its reads
                }
            }
            m_ChunkCreated.push_back(loader->m_Created);
        }
        return consumed;
    }

    /// True when a line holds the text (always in builds without the log).
    bool Logged(const std::string& text) const { return m_Log->Count(text) >= LOGGED(1); }

    std::filesystem::path m_Root;
    SVfs* m_Vfs = nullptr;
    std::unique_ptr<CResourceLoaderManager> m_Manager;
    SGameResourceCache m_Cache;
    std::unique_ptr<CResourceContainer> m_Container;
    /// Starts a fresh capture (the lines so far are dropped).
    void ClearLog()
    {
        m_Log.reset();
        m_Log = std::make_unique<CLogCapture>();
    }

    std::unique_ptr<CLogCapture> m_Log = std::make_unique<CLogCapture>();
    std::vector<std::string> m_Created;
    std::vector<u64> m_Sizes;
    std::vector<u64> m_ChunkCreated;
    bool m_RunHeldJobs = true;
    u64 m_MostHeldJobs = 0;
};

TEST_F(ResourceLoaderTest, EntriesAreCreatedInTableOrderWithSeparatelyReadFiles)
{
    WriteFile("shared/b.modelc", Bytes(300, 9));
    const std::vector<u8> archive = LocationArchiveWrite({
        {"models/a.vmodc", Bytes(40, 1), false},
        {"shared/b.modelc", {}, true},
        {"misc/c.csvc", Bytes(8, 2), false},
        {"anims/d.ban", Bytes(24, 3), false},
    });
    EXPECT_EQ(Stream(archive, {0}), 1);
    EXPECT_EQ(m_Created, (std::vector<std::string>{"models/a.vmodc", "shared/b.modelc", "factory:misc/c.csvc",
                                                   "anims/d.ban"}));
    ASSERT_EQ(m_Sizes.size(), 3u); // the factory file has no cache creator
    EXPECT_EQ(m_Sizes[1], 300u) << "the separately read file arrives whole";
    CResourceLoader* loader = m_Container->GetResourceLoader();
    EXPECT_EQ(loader->m_Created, 4u);
    EXPECT_FALSE(loader->IsLoading());
    EXPECT_EQ(loader->GetBundle().m_Handles.size(), 3u) << "the cache handles stay with the loader";
    EXPECT_EQ(m_Container->GetLoadState(), u32(CResourceContainer::EPostLoading));
    EXPECT_EQ(ResourceCacheHasResource(m_Cache.m_ResourceCache, HashString("shared/b.modelc")),
              E_RESOURCECACHERESULT_OK);
    EXPECT_EQ(m_Manager->GetFreeRequestCount(), CResourceLoaderManager::REQUEST_COUNT);

    m_Container->UpdateLoading(nullptr);
    EXPECT_EQ(m_Container->GetLoadState(), u32(CResourceContainer::EAllPostLoaded)) << "an empty list in one call";
    m_Container->UpdateLoading(nullptr);
    EXPECT_EQ(m_Container->GetLoadState(), u32(CResourceContainer::ELoaded));
}

TEST_F(ResourceLoaderTest, AnEntryStraddlingAChunkEndIsCreatedWithTheLaterChunk)
{
    const std::vector<u8> archive = LocationArchiveWrite({
        {"a.vmodc", Bytes(64, 1), false},
        {"b.vmodc", Bytes(64, 2), false},
        {"c.vmodc", Bytes(16, 3), false},
    });
    CLocationToc toc;
    ASSERT_EQ(LocationArchiveReadToc(archive.data(), archive.size(), archive.size(), "t", &toc), E_LOCATION_ARCHIVE_OK);
    const u64 b_start = toc.m_Entries[1].m_Offset;
    // The first chunk ends inside b; the streamer's next chunk starts where b starts.
    std::vector<u8> first(archive.begin(), archive.begin() + b_start + 32);
    CResourceContainer container("straddle");
    container.StartLoading("", m_Cache.m_ResourceCache, 0, 0);
    CResourceLoader* loader = container.GetResourceLoader();
    EXPECT_EQ(loader->ProcessChunk(first.data(), u32(first.size()), archive.size(), archive.size() - first.size(),
                                   5000, "t.blo"),
              1);
    EXPECT_EQ(m_Created, (std::vector<std::string>{"a.vmodc"}));
    EXPECT_EQ(loader->ProcessChunk(first.data(), u32(first.size()), archive.size(), archive.size() - first.size(),
                                   5000, "t.blo"),
              1)
        << "the same chunk again changes nothing";
    EXPECT_EQ(m_Created.size(), 1u);
    i32 consumed = 0;
    for (u32 i = 0; i < 100 && !consumed; ++i)
        consumed = loader->ProcessChunk(archive.data() + b_start, u32(archive.size() - b_start), archive.size(), 0,
                                        5000, "t.blo");
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(m_Created, (std::vector<std::string>{"a.vmodc", "b.vmodc", "c.vmodc"}));
    ASSERT_EQ(m_Sizes.size(), 3u);
    EXPECT_EQ(m_Sizes[1], 64u);
}

TEST_F(ResourceLoaderTest, BadArchivesEndTheLoadWithTheirMessages)
{
    struct SCase
    {
        std::vector<u8> m_Archive;
        const char* m_Message;
        const char* m_pWhy;
    };
    std::vector<u8> bad_magic = LocationArchiveWrite({{"a.vmodc", Bytes(4, 1), false}});
    bad_magic[4] = 'X';
    const SCase cases[] = {
        {bad_magic, "DEFAULT: Location 'test.blo' had no valid SARC header", "magic is not SARC"},
        {{1, 2, 3}, "DEFAULT: Location 'test.blo' had no valid SARC header", "shorter than a header"},
        {{}, "RESLOADER: Skipped 0 byte location: test.blo", "empty file"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        ClearLog();
        CResourceContainer container("bad");
        container.StartLoading("", m_Cache.m_ResourceCache, 0, 0);
        const u8 none = 0;
        EXPECT_EQ(container.GetResourceLoader()->ProcessChunk(c.m_Archive.empty() ? &none : c.m_Archive.data(),
                                                              u32(c.m_Archive.size()), c.m_Archive.size(), 0, 5000,
                                                              "test.blo"),
                  1);
        EXPECT_TRUE(Logged(c.m_Message));
        EXPECT_EQ(container.GetLoadState(), u32(CResourceContainer::ELoaderDone));
        EXPECT_TRUE(container.GetResourceLoader()->IsFinished());
    }
}

TEST_F(ResourceLoaderTest, FilesThatCannotBeReadCountAsDoneInsteadOfStalling)
{
    // A file the read arena can never hold (a sparse file of 128 MiB).
    WriteFile("shared/huge.modelc", {});
    std::filesystem::resize_file(m_Root / "shared/huge.modelc", CResourceLoaderManager::AFR_BUFFER_SIZE);
    std::vector<u8> archive = LocationArchiveWrite({
        {"a.vmodc", Bytes(16, 1), false},
        {"shared/missing.modelc", {}, true},
        {"shared/huge.modelc", {}, true},
        {"b.vmodc", Bytes(64, 2), false},
    });
    archive.resize(archive.size() - 8); // b now reaches past the end of the file
    EXPECT_EQ(Stream(archive, {0}), 1);
    EXPECT_EQ(m_Created, (std::vector<std::string>{"a.vmodc"}));
    EXPECT_TRUE(Logged("DEFAULT: Failed loading file: shared/missing.modelc"));
    EXPECT_TRUE(Logged("DEFAULT: Failed loading file: shared/huge.modelc"));
    EXPECT_TRUE(Logged("DEFAULT: Failed loading file: b.vmodc"));
    EXPECT_EQ(m_Container->GetResourceLoader()->m_Created, 4u);
    EXPECT_EQ(m_Container->GetLoadState(), u32(CResourceContainer::EPostLoading));
}

TEST_F(ResourceLoaderTest, AFileWithoutACreatorIsLoggedAndLoadingGoesOn)
{
    const std::vector<u8> archive = LocationArchiveWrite({
        {"gui/a.guic", Bytes(16, 1), false},
        {"b.vmodc", Bytes(16, 2), false},
    });
    CAssertRecorder recorder;
    EXPECT_EQ(Stream(archive, {0}), 1);
    EXPECT_TRUE(Logged("DEFAULT: Failed to load asset 'gui/a.guic' to cache: no matching creator"));
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 1u);
#endif
    EXPECT_EQ(m_Created, (std::vector<std::string>{"b.vmodc"}));
    EXPECT_EQ(m_Container->GetResourceLoader()->m_Created, 2u);
}

TEST_F(ResourceLoaderTest, AtMostTwoTextureJobsRunAtOnce)
{
    m_Manager->SetJobRunner(&HoldJob);
    std::vector<SLocationArchiveFile> files;
    for (u32 i = 0; i < 5; ++i)
        files.push_back({"t" + std::to_string(i) + ".ddsc", Bytes(16, u8(i)), false});
    files.push_back({"after.vmodc", Bytes(16, 9), false});
    EXPECT_EQ(Stream(LocationArchiveWrite(files), {0}), 1);
    EXPECT_EQ(m_MostHeldJobs, 2u);
    ASSERT_EQ(m_Created.size(), 6u);
    EXPECT_EQ(m_Created.back(), "after.vmodc") << "a foreground file waits for the background ones";
}

TEST_F(ResourceLoaderTest, StaleCachedResourcesAreRecreatedByTheirStamp)
{
    // A resource from an earlier load, stamped 5; the drop zone stamps this archive 9.
    SResourceCacheHandle* handle = nullptr;
    ASSERT_EQ(ResourceCacheCreateResource(m_Cache.m_ResourceCache, HashString("a.vmodc"), HashString(".vmodc"),
                                          Bytes(4, 0).data(), 4, &handle, nullptr, "a.vmodc"),
              E_RESOURCECACHERESULT_OK);
    u32 stamp = 5;
    ResourceCacheSetUserData(handle, &stamp);
    m_Manager->MountDropzone(m_Root.c_str());
    m_Manager->DropzoneAdd("test.blo", 9);
    m_Created.clear();
    static std::vector<std::string> s_Changes;
    s_Changes.clear();
    m_Manager->SetDataChangeCallback(
        [](u32, u32, const char* name, bool changed, void*) {
            s_Changes.push_back(std::string(changed ? "changed:" : "changing:") + name);
        },
        nullptr);

    EXPECT_EQ(Stream(LocationArchiveWrite({{"a.vmodc", Bytes(16, 1), false}}), {0}), 1);
    EXPECT_TRUE(Logged("DEFAULT: Recreating:a.vmodc"));
    EXPECT_EQ(stamp, 9u);
    EXPECT_EQ(s_Changes, (std::vector<std::string>{"changing:a.vmodc", "changed:a.vmodc"}));
    ClearLog();
    m_Container.reset();

    // Loading again with the same stamp keeps the cached resource.
    EXPECT_EQ(Stream(LocationArchiveWrite({{"a.vmodc", Bytes(16, 1), false}}), {0}), 1);
    EXPECT_EQ(m_Log->Count("Recreating:"), 0u);
    m_Container.reset();
    ResourceCacheSetUserData(handle, nullptr);
    ResourceCacheReleaseResource(handle);
}

TEST_F(ResourceLoaderTest, ADropZoneFileReplacesTheEntryUpTo32MiB)
{
    const u64 big = 0x2000000 + 100;
    WriteFile("models/a.vmodc", std::vector<u8>(big, 7));
    m_Manager->MountDropzone(m_Root.c_str());
    m_Manager->DropzoneAdd("models/a.vmodc", 1);
    EXPECT_EQ(Stream(LocationArchiveWrite({{"models/a.vmodc", Bytes(16, 1), false}}), {0}), 1);
    EXPECT_TRUE(Logged("DEFAULT: From dropzone:models/a.vmodc"));
    ASSERT_EQ(m_Sizes.size(), 1u);
    EXPECT_EQ(m_Sizes[0], 0x2000000u) << "created from its first 32 MiB";
}

/// Streams the container's archive until it leaves ELoading (a guard against a hang, not a speed check).
void StreamUntilLoaded(CResourceContainer* container, CResourceLoaderManager* manager)
{
    const u64 give_up = TimerGetTicks() + 30 * TIMER_FREQUENCY;
    while (container->GetLoadState() == CResourceContainer::ELoading && TimerGetTicks() < give_up)
    {
        StreamerUpdate(5000);
        manager->ShortUpdate(100);
        ThreadSleep(1);
    }
    for (u32 i = 0; i < 100 && container->GetResourceLoader()->HasStreamRequest(); ++i)
        StreamerUpdate(5000);
}

TEST_F(ResourceLoaderTest, ALocationStreamsThroughTheStreamer)
{
    WriteFile("shared/b.modelc", Bytes(100, 9));
    WriteFile("world/loc.blo", LocationArchiveWrite({
                                   {"models/a.vmodc", Bytes(40, 1), false},
                                   {"shared/b.modelc", {}, true},
                                   {"anims/d.ban", Bytes(24, 3), false},
                               }));
    CTestStreamer streamer(m_Vfs);
    ASSERT_TRUE(streamer.IsCreated());
    m_Container = std::make_unique<CResourceContainer>("streamed");
    m_Container->StartLoading("world/loc.blo", m_Cache.m_ResourceCache, 0, 0);
    StreamUntilLoaded(m_Container.get(), m_Manager.get());
    EXPECT_EQ(m_Container->GetLoadState(), u32(CResourceContainer::EPostLoading));
    EXPECT_EQ(m_Created, (std::vector<std::string>{"models/a.vmodc", "shared/b.modelc", "anims/d.ban"}));
    EXPECT_FALSE(m_Container->GetResourceLoader()->HasStreamRequest()) << "the streamer reported the request done";
    m_Container.reset();
}

// The time-stamp file is open only while both debug switches are on; a streamed load writes its
// update, creation and short-update lines into it.
TEST_F(ResourceLoaderTest, TheTimeStampFileFollowsTheDebugSwitches)
{
    WriteFile("world/loc.blo", LocationArchiveWrite({{"models/a.vmodc", Bytes(40, 1), false}}));
    const std::string path = (m_Root / "rl.log").string();
    m_Manager->SetTimeStampFilePath(path.c_str());
    struct SCase
    {
        bool m_Debug;
        bool m_Stamps;
        bool m_Open;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, true, true, "both switches on"},
        {true, false, false, "time stamps off: the file closes"},
        {false, true, false, "debug information off: the switches are not looked at"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        g_ResourceLoaderEnableDebugInfo = c.m_Debug;
        g_ResourceLoaderCreateTimeStampFile = c.m_Stamps;
        m_Manager->ShortUpdate(100);
        EXPECT_EQ(m_Manager->GetTimeStampFile() != nullptr, c.m_Open);
        if (!c.m_Open)
            continue;
        CTestStreamer streamer(m_Vfs);
        ASSERT_TRUE(streamer.IsCreated());
        m_Container = std::make_unique<CResourceContainer>("stamped");
        m_Container->StartLoading("world/loc.blo", m_Cache.m_ResourceCache, 0, 0);
        StreamUntilLoaded(m_Container.get(), m_Manager.get());
        // The short update writes its lines while a loader is current.
        m_Manager->SetCurrentLoader(m_Container->GetResourceLoader());
        m_Manager->ShortUpdate(100);
        m_Manager->SetCurrentLoader(nullptr);
        m_Container.reset();
        std::fflush(m_Manager->GetTimeStampFile());
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("UpdateBegin; "), std::string::npos) << text;
        EXPECT_NE(text.find("UpdateEnd; "), std::string::npos) << text;
        EXPECT_NE(text.find("\"Total\":1,"), std::string::npos) << text;
        EXPECT_NE(text.find("CreateBegin; "), std::string::npos) << text;
        EXPECT_NE(text.find("; models/a.vmodc; "), std::string::npos) << text;
        EXPECT_NE(text.find("ShortUpdateBegin; "), std::string::npos) << text;
        EXPECT_NE(text.find("; ; 0; {\"BIdle\":0,\"BReading\":0,\"EIdle\":0,\"EReading\":0}"), std::string::npos)
            << text;
    }
    g_ResourceLoaderEnableDebugInfo = true;
    g_ResourceLoaderCreateTimeStampFile = false;
    m_Manager->ShortUpdate(100);
    EXPECT_EQ(m_Manager->GetTimeStampFile(), nullptr);
    g_ResourceLoaderEnableDebugInfo = false;
}

// The on-screen counters: six loader lines at x 30 while the option is on, four buffer lines at x 630.
struct SPrinted
{
    i32 m_X;
    i32 m_Y;
    std::string m_Text;
};
std::vector<SPrinted>* g_Printed = nullptr;
void RecordPrint(i32 x, i32 y, const f32*, f32, const char* text)
{
    if (g_Printed)
        g_Printed->push_back({x, y, text});
}

TEST_F(ResourceLoaderTest, CountersArePrintedWhileTheirOptionIsOn)
{
    std::vector<SPrinted> printed;
    g_Printed = &printed;
    SDebugDrawHooks hooks;
    hooks.m_TextPixels = &RecordPrint;
    DebugDrawSetHooks(&hooks);
    const std::vector<u8> archive = LocationArchiveWrite({{"models/a.vmodc", Bytes(40, 1), false}});
    Stream(archive, {0});
    EXPECT_TRUE(printed.empty()) << "the option is off";

    m_Container.reset();
    m_Manager->m_ShowLoaderCounters = true;
    Stream(archive, {0});
    m_Manager->DrawBufferStats();
    m_Manager->m_ShowLoaderCounters = false;
    DebugDrawSetHooks(nullptr);
    g_Printed = nullptr;

    struct SCase
    {
        i32 m_X;
        i32 m_Y;
        const char* m_Prefix;
    };
    const SCase cases[] = {
        {30, 502, "m_AsyncFileReadRequest_Idle: "},     {30, 524, "m_AsyncFileReadRequest_Reading: "},
        {30, 546, "m_AsyncFileReadRequest_Done: "},     {30, 568, "m_CreationRequest_CreateBG: "},
        {30, 590, "m_CreationRequest_WaitOnDone: "},    {30, 612, "m_NrOfActiveBGCreate: "},
        {630, 502, "m_AsyncFileReadBuffers_Free: 512"}, {630, 524, "m_AsyncFileReadBuffers_InUse: 0"},
        {630, 546, "m_ResourceRequests_Free: "},        {630, 568, "m_ResourceRequests_Canceled: "},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Prefix);
        bool found = false;
        for (const SPrinted& p : printed)
            found = found || (p.m_X == c.m_X && p.m_Y == c.m_Y && p.m_Text.rfind(c.m_Prefix, 0) == 0);
        EXPECT_TRUE(found);
    }
}

TEST(OccluderFile, ChecksVersionAndSizeBeforeUse)
{
    auto file = [](u32 version, u32 count, u32 records) {
        std::vector<u8> bytes(8 + records * 76, 0);
        std::memcpy(bytes.data(), &version, 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        return bytes;
    };
    struct SCase
    {
        std::vector<u8> m_File;
        i32 m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {file(1, 2, 2), 2, "two occluders"},
        {file(1, 0, 1), -1, "a count of 0 divides nothing"},
        {file(2, 1, 1), -1, "wrong version"},
        {file(1, 2, 1), -1, "fewer records than counted"},
        {file(1, 1, 2), -1, "more bytes than counted"},
        {std::vector<u8>(8, 1), -1, "exactly the header"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        EXPECT_EQ(OccluderFileCheck(c.m_File.data(), c.m_File.size()), c.m_Result);
    }
}
} // namespace
