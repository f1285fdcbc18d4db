// The world manager: reserve names after the climate's "/", later worlds winning a reserve, unmapped
// reserves, and the file errors of its initialisation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/worldconfigtdf.h"
#include "game/resource/worldmanager.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/vfs.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
SWorldsListDefinition Config()
{
    SWorldsListDefinition definition;
    definition.m_Climates = {"alpine/ridge", "plains/meadow", "swamp/fen"};
    definition.m_Worlds = {
        {"hirschfelden", 0, "scene_h", "id_h", 1, {"meadow", "", "unknown"}},
        {"layton", 1, "scene_l", "id_l", 1, {"ridge"}},
        {"medved", 2, "scene_m", "id_m", 1, {"ridge"}},
    };
    return definition;
}

// Test decoding: any file starting with "WCFG" holds the test configuration.
bool ReadTestConfig(const u8* data, u64 size, SWorldsListDefinition* out)
{
    if (size < 4 || std::string(reinterpret_cast<const char*>(data), 4) != "WCFG")
        return false;
    *out = Config();
    return true;
}

class WorldManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = std::filesystem::temp_directory_path() /
                 ("vordale_worlds_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root / "worlds");
        SVfsCreateParams vfs_params{};
        vfs_params.m_NumRequestsProcessedAtOnce = 1;
        m_Vfs = VfsCreate(&vfs_params);
        ASSERT_EQ(VfsMount(m_Vfs, "data", 0, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Root.c_str(),
                           E_VFS_MOUNT_KEY_END),
                  u32(E_VFS_ERROR_OK));
        CWorldManager::SetConfigReader(&ReadTestConfig);
    }
    void TearDown() override
    {
        CWorldManager::SetConfigReader(nullptr);
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
        std::filesystem::remove_all(m_Root);
    }
    void WriteConfig(const std::string& text)
    {
        FILE* file = std::fopen((m_Root / "worlds/allworlds.worldconfigc").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    /// True when a line holds the text (always in builds without the log).
    bool Logged(const std::string& text) const { return m_Log->Count(text) >= LOGGED(1); }

    std::filesystem::path m_Root;
    SVfs* m_Vfs = nullptr;
    /// Starts a fresh capture (the lines so far are dropped).
    void ClearLog()
    {
        m_Log.reset();
        m_Log = std::make_unique<CLogCapture>();
    }

    std::unique_ptr<CLogCapture> m_Log = std::make_unique<CLogCapture>();
};

TEST_F(WorldManagerTest, ReservesMapToTheirWorlds)
{
    WriteConfig("WCFG");
    CWorldManager manager;
    ASSERT_TRUE(manager.InitFromVfs(m_Vfs));
    ASSERT_TRUE(manager.IsLoaded());
    EXPECT_EQ(CWorldManager::Instance, &manager);
    EXPECT_EQ(manager.GetReserveIdForHash(HashString("ridge")), 0) << "alpine/ridge names the reserve ridge";
    EXPECT_TRUE(Logged("Climate 0 = 'alpine/ridge', ID: ridge"));

    struct SCase
    {
        i32 m_Reserve;
        u32 m_World;
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 2, "medved", "two worlds list ridge: the later one wins"},
        {1, 0, "hirschfelden", "meadow is hosted by the first world"},
        {2, CWorldManager::INVALID_WORLD_ID, "", "fen is in no world's mapping"},
        {7, CWorldManager::INVALID_WORLD_ID, "", "a reserve id beyond the climates"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(manager.GetWorldIndexForReserve(c.m_Reserve), c.m_World);
        EXPECT_STREQ(manager.GetWorldNameForReserve(c.m_Reserve), c.m_Name);
        EXPECT_EQ(manager.IsReserveKnown(c.m_Reserve), c.m_World != CWorldManager::INVALID_WORLD_ID);
    }
    EXPECT_EQ(manager.GetWorldCount(), 3u);
    EXPECT_EQ(manager.GetClimateCount(), 3u);
    EXPECT_STREQ(manager.GetWorldTerrainScene(1), "scene_l");
    EXPECT_STREQ(manager.GetWorldTerrainSceneId(2), "id_m");
    EXPECT_STREQ(manager.GetCurrentWorldName(), "hirschfelden");
    manager.SetCurrentWorld(1);
    EXPECT_STREQ(manager.GetCurrentWorldName(), "layton");
    {
        CAssertRecorder recorder;
        manager.SetCurrentWorld(CWorldManager::INVALID_WORLD_ID);
        manager.SetCurrentWorld(3);
    }
    EXPECT_EQ(manager.GetCurrentWorld(), 1u) << "invalid indexes change nothing";
    EXPECT_TRUE(manager.InitFromVfs(m_Vfs)) << "a second initialisation answers at once";
}

TEST_F(WorldManagerTest, UnreadableConfigurationsFailInitialisation)
{
    struct SCase
    {
        bool m_Write;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, "", "an empty file"},
        {false, "", "a missing file"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        ClearLog();
        std::filesystem::remove(m_Root / "worlds/allworlds.worldconfigc");
        if (c.m_Write)
            WriteConfig(c.m_Text);
        CWorldManager manager;
        EXPECT_FALSE(manager.InitFromVfs(m_Vfs));
        EXPECT_FALSE(manager.IsLoaded());
        EXPECT_TRUE(Logged("DEFAULT: Failed to read size of world config file, error: '"));
        EXPECT_TRUE(Logged("' (or file_size was zero)."));
    }

    // A file whose data holds no world list: initialised, but not loaded.
    WriteConfig("JUNK");
    CWorldManager manager;
    CAssertRecorder recorder;
    EXPECT_TRUE(manager.InitFromVfs(m_Vfs));
    EXPECT_FALSE(manager.IsLoaded());
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 1u);
#endif
}

// The built-in type library decodes the file the data generator writes; bytes that are no such file
// leave the manager unloaded after the parse's assert.
TEST_F(WorldManagerTest, TheBuiltInLibraryReadsTheWrittenConfiguration)
{
    CWorldManager::SetConfigReader(nullptr);
    const std::vector<u8> image = WorldConfigWriteTdf(Config());
    ASSERT_FALSE(image.empty());
    WriteConfig(std::string(image.begin(), image.end()));
    CWorldManager manager;
    ASSERT_TRUE(manager.InitFromVfs(m_Vfs));
    ASSERT_TRUE(manager.IsLoaded());
    EXPECT_EQ(manager.GetWorldIndexForReserve(0), 2u) << "the later world wins ridge";
    EXPECT_STREQ(manager.GetWorldNameForReserve(1), "hirschfelden");
    EXPECT_STREQ(manager.GetClimateId(2), "swamp/fen");

    WriteConfig("JUNK");
    CWorldManager junk;
    CAssertRecorder recorder;
    EXPECT_TRUE(junk.InitFromVfs(m_Vfs));
    EXPECT_FALSE(junk.IsLoaded());
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 1u) << "the parse's assert";
#endif
}
} // namespace
