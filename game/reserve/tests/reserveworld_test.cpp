// The reserve world: without the data road a load reports the reserve loaded at once; with it the
// reserve's location archive streams and its runtime container becomes game objects; reloading releases
// the old objects; missing or damaged archives load an empty reserve with an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "engine/property/propertyconversion.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameworld/gameworld.h"
#include "game/reserve/reservelocation.h"
#include "game/reserve/reserveworld.h"
#include "game/resource/locationarchive.h"
#include "game/resource/resourceloader.h"
#include "game/resource/resourceloadermanager.h"
#include "game/resource/tests/teststreamer.h"
#include "game/resource/worldconfigtdf.h"
#include "game/resource/worldmanager.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"
#include "libs/testsupport/assertrecorder.h"

#ifndef VORDALE_DATA_DIR
#error "VORDALE_DATA_DIR must name the build's sample data folder"
#endif

namespace
{
TEST(ReserveWorld, WithoutTheDataRoadTheReserveIsCurrentAtOnce)
{
    CReserveWorld world;
    i32 loaded = -2;
    u32 calls = 0;
    ASSERT_TRUE(world.LoadReserve(0, [&](i32 r) { loaded = r; ++calls; }, nullptr));
    EXPECT_EQ(world.GetCurrentReserve(), -1);
    world.BeginUnload();
    world.BeginSwitch();
    SGameUpdateInfo info;
    world.UpdateReserveResources(info);
    world.UpdateReserveResources(info);
    EXPECT_TRUE(world.IsLoaded());
    EXPECT_EQ(world.GetCurrentReserve(), 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(calls, 1u);
    EXPECT_TRUE(world.GetObjects().empty());
}

TEST(ReserveWorld, InvalidReserveFailsWithoutChangingState)
{
    CReserveWorld world;
    i32 failed = 0;
    EXPECT_FALSE(world.LoadReserve(3, nullptr, [&](i32 r) { failed = r; }));
    EXPECT_FALSE(world.LoadReserve(-1, nullptr, nullptr));
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(world.GetLoadState(), CReserveWorld::E_LOAD_STATE_IDLE);
}

/// The data road a reserve load needs: a file system over a data folder, the streamer, the loader
/// manager, the world manager and a game-object factory with the game's creators.
class ReserveLoadTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_Reserve.reset();
        m_Worlds.reset();
        if (m_Manager)
            m_Manager->Shutdown();
        m_Manager.reset();
        m_Factory.reset();
        m_Streamer.reset();
        if (m_Vfs)
        {
            VfsUnmountAll(m_Vfs);
            VfsDestroy(m_Vfs);
        }
        if (!m_Temporary.empty())
            std::filesystem::remove_all(m_Temporary);
    }

    void Open(const std::filesystem::path& data)
    {
        SVfsCreateParams vfs_params{};
        vfs_params.m_NumRequestsProcessedAtOnce = 4;
        m_Vfs = VfsCreate(&vfs_params);
        ASSERT_EQ(VfsMount(m_Vfs, "data", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, data.c_str(),
                           E_VFS_MOUNT_KEY_END),
                  u32(E_VFS_ERROR_OK));
        m_Streamer = std::make_unique<CTestStreamer>(m_Vfs);
        ASSERT_TRUE(m_Streamer->IsCreated());

        m_Manager = std::make_unique<CResourceLoaderManager>();
        ASSERT_TRUE(m_Manager->Init());
        m_Manager->SetVfs(m_Vfs);
        m_Worlds = std::make_unique<CWorldManager>();
        ASSERT_TRUE(m_Worlds->InitFromVfs(m_Vfs));
        m_Factory = std::make_unique<CGameObjectFactory>();
        RegisterGameObjectCreators(m_Factory.get());
        m_Reserve = std::make_unique<CReserveWorld>();
        ASSERT_TRUE(m_Reserve->Init(nullptr));
    }

    /// A data folder of the test's own: a world configuration with one reserve and, unless empty, that
    /// reserve's archive.
    std::filesystem::path MakeData(const std::vector<u8>& archive)
    {
        m_Temporary = std::filesystem::temp_directory_path() /
                      ("vordale_reserve_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Temporary);
        SWorldsListDefinition definition;
        definition.m_Climates = {"temperate/meadow"};
        definition.m_Worlds = {{"testworld", 0, "scene", "scene_id", 1, {"meadow"}}};
        Write("worlds/allworlds.worldconfigc", WorldConfigWriteTdf(definition));
        if (!archive.empty())
            Write(ReserveLocationArchivePath("meadow"), archive);
        return m_Temporary;
    }

    void Write(const std::string& name, const std::vector<u8>& bytes)
    {
        const std::filesystem::path path = m_Temporary / name;
        std::filesystem::create_directories(path.parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    /// Loads reserve 0 until it reports loaded (a guard against a hang, not a speed check); the
    /// number of completion calls.
    u32 LoadReserve()
    {
        u32 calls = 0;
        EXPECT_TRUE(m_Reserve->LoadReserve(0, [&](i32) { ++calls; }, [](i32) { FAIL() << "the load failed"; }));
        m_Reserve->BeginUnload();
        m_Reserve->BeginSwitch();
        SGameUpdateInfo info;
        const u64 give_up = TimerGetTicks() + 30 * TIMER_FREQUENCY;
        while (!m_Reserve->IsLoaded() && TimerGetTicks() < give_up)
        {
            m_Reserve->UpdateReserveResources(info);
            ThreadSleep(1);
        }
        for (u32 i = 0; i < 3; ++i)
            m_Reserve->UpdateReserveResources(info); // a loaded reserve calls back no more
        return calls;
    }

    std::filesystem::path m_Temporary;
    SVfs* m_Vfs = nullptr;
    std::unique_ptr<CTestStreamer> m_Streamer;
    std::unique_ptr<CResourceLoaderManager> m_Manager;
    std::unique_ptr<CWorldManager> m_Worlds;
    std::unique_ptr<CGameObjectFactory> m_Factory;
    std::unique_ptr<CReserveWorld> m_Reserve;
};

TEST_F(ReserveLoadTest, TheSampleReserveBecomesGameObjects)
{
    Open(VORDALE_DATA_DIR);
    EXPECT_EQ(m_Reserve->GetReserveCount(), 1);
    EXPECT_EQ(CReserveWorld::GetReserveArchive(0), "locations/reserves/vordalen_valley.blo");
    const i32 live_before = CGameObjectFactory::GetLiveObjectCount();
    EXPECT_EQ(LoadReserve(), 1u);
    ASSERT_TRUE(m_Reserve->IsLoaded());
    EXPECT_EQ(m_Reserve->GetCurrentReserve(), 0);
    EXPECT_EQ(m_Reserve->GetPendingRequests(), 0u);
    ASSERT_EQ(m_Reserve->GetObjects().size(), 3u);
    for (const boost::shared_ptr<CGameObject>& object : m_Reserve->GetObjects())
    {
        ASSERT_TRUE(object);
        EXPECT_STREQ(object->GetClassName().m_Name, "CWaterExtensions");
    }
    EXPECT_EQ(CGameObjectFactory::GetLiveObjectCount(), live_before + 3);

    // Loading the reserve again releases the old objects before the new ones are made.
    EXPECT_EQ(LoadReserve(), 1u);
    EXPECT_EQ(m_Reserve->GetObjects().size(), 3u);
    EXPECT_EQ(CGameObjectFactory::GetLiveObjectCount(), live_before + 3);

    m_Reserve->Shutdown();
    EXPECT_TRUE(m_Reserve->GetObjects().empty());
    EXPECT_EQ(CGameObjectFactory::GetLiveObjectCount(), live_before);
}

TEST_F(ReserveLoadTest, ArchivesThatPlaceNothingLoadAnEmptyReserve)
{
    THashedPropertyContainer objects;
    THashedPropertyContainer& known = objects.GetOrInsertChild(HashString("lake"));
    known.GetOrInsertValue(HashString("_class")).Set(std::string("CWaterExtensions"));
    THashedPropertyContainer& unknown = objects.GetOrInsertChild(HashString("ghost"));
    unknown.GetOrInsertValue(HashString("_class")).Set(std::string("CNoSuchClass"));
    std::vector<u8> block;
    ASSERT_TRUE(ConvertToRuntimeContainer(block, 0, objects, "objects"));
    std::vector<u8> damaged = block;
    damaged.resize(12); // the magic stays, the tables are gone

    const std::string entry = ReserveLocationObjectsEntry("meadow");
    struct SCase
    {
        std::vector<u8> m_Archive;
        size_t m_Objects;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {LocationArchiveWrite({{entry, block, false}}), 1, "Game object factory has no creator for class",
         "a class without a creator is passed over"},
        {LocationArchiveWrite({{entry, damaged, false}}), 0, "holds no valid runtime container",
         "a runtime container cut short creates nothing"},
        {{}, 0, "cannot be read; the reserve has no objects", "no archive"},
        {LocationArchiveWrite({}), 0, nullptr, "an archive without entries"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        TearDown();
        m_Temporary.clear();
        m_Vfs = nullptr;
        Open(MakeData(c.m_Archive));
        CLogCapture log;
        CAssertRecorder recorder; // a damaged archive may assert on its way; the load must still end
        EXPECT_EQ(LoadReserve(), 1u);
        EXPECT_TRUE(m_Reserve->IsLoaded());
        EXPECT_EQ(m_Reserve->GetObjects().size(), c.m_Objects);
#if VD_LOG_ENABLED
        if (c.m_Log)
        {
            EXPECT_GE(log.Count(c.m_Log), 1u);
        }
#endif
    }
}
} // namespace
