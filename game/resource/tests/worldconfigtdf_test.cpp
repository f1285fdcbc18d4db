// The world-configuration file: what the writer stores comes back through the built-in library, and
// damaged or foreign bytes are refused without reading outside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/testsupport/logcapture.h"
#include "game/resource/worldconfigtdf.h"
#include "libs/tdf/tdf.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
bool Same(const SWorldsListDefinition& a, const SWorldsListDefinition& b)
{
    if (a.m_Climates != b.m_Climates || a.m_Worlds.size() != b.m_Worlds.size())
        return false;
    for (size_t i = 0; i < a.m_Worlds.size(); ++i)
    {
        const SWorldDefinition& x = a.m_Worlds[i];
        const SWorldDefinition& y = b.m_Worlds[i];
        if (x.m_Name != y.m_Name || x.m_Index != y.m_Index || x.m_TerrainScene != y.m_TerrainScene ||
            x.m_TerrainSceneId != y.m_TerrainSceneId || x.m_InfoVersion != y.m_InfoVersion ||
            x.m_ReserveMapping != y.m_ReserveMapping)
            return false;
    }
    return true;
}

// The library's integer members use the built-in scalars whose hashes the file format fixes.
TEST(WorldConfigFile, IntegerMembersUseTheBuiltInScalars)
{
    STdfContext* context = WorldConfigCreateContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(TdfContextLookupTypeByName(context, "uint32")->m_TypeHash, WORLDCONFIG_TYPE_INDEX);
    EXPECT_EQ(TdfContextLookupTypeByName(context, "int32")->m_TypeHash, WORLDCONFIG_TYPE_INFO_VERSION);
    const STdfType* world = TdfContextFindType(context, WORLDCONFIG_TYPE_WORLD);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->m_Size, 56u);
    const STdfType* list = TdfContextFindType(context, WORLDCONFIG_TYPE_WORLDS_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_Size, 32u);
    TdfContextDestroy(context);
}

TEST(WorldConfigFile, WrittenConfigurationsReadBackUnchanged)
{
    struct SCase
    {
        SWorldsListDefinition m_Definition;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, "no worlds and no climates"},
        {{{{"vordale", 0, "worlds/vordale/terrain", "vordale_terrain", 3, {"valley"}}}, {"temperate/valley"}},
         "one world hosting one reserve"},
        {{{{"a", 0, "", "", 0, {}}, {"b", -7, "scene", "id", 2, {"", "x", "y"}}}, {"c/x", "c/y", "noslash"}},
         "empty texts, an empty mapping entry and a negative index"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::vector<u8> image = WorldConfigWriteTdf(c.m_Definition);
        ASSERT_FALSE(image.empty());
        SWorldsListDefinition read;
        ASSERT_TRUE(WorldConfigReadTdf(image.data(), image.size(), &read));
        EXPECT_TRUE(Same(read, c.m_Definition));
    }
}

TEST(WorldConfigFile, DamagedBytesAreRefused)
{
    SWorldsListDefinition definition;
    definition.m_Climates = {"temperate/valley"};
    definition.m_Worlds = {{"vordale", 0, "scene", "scene_id", 1, {"valley"}}};
    const std::vector<u8> image = WorldConfigWriteTdf(definition);
    ASSERT_GT(image.size(), 64u);

    struct SCase
    {
        std::vector<u8> m_Bytes;
        const char* m_pWhy;
    };
    std::vector<u8> bad_magic = image;
    bad_magic[0] ^= 0xFF;
    std::vector<u8> huge_size = image;
    huge_size[40] = 0xFF; // the header's total size
    huge_size[43] = 0x7F;
    const SCase cases[] = {
        {{}, "no bytes"},
        {{'J', 'U', 'N', 'K'}, "four foreign bytes"},
        {std::vector<u8>(image.begin(), image.begin() + 32), "only a header's start"},
        {std::vector<u8>(image.begin(), image.end() - 8), "the end cut off"},
        {bad_magic, "a damaged magic"},
        {huge_size, "a total size beyond the bytes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder; // a refused file may assert on the way; it must not crash or read outside
        CLogCapture log;
        SWorldsListDefinition read;
        read.m_Climates = {"kept"};
        EXPECT_FALSE(WorldConfigReadTdf(c.m_Bytes.data(), c.m_Bytes.size(), &read));
        EXPECT_EQ(read.m_Climates, std::vector<std::string>{"kept"}) << "nothing written on failure";
    }
}

// Every byte of a good file flipped in turn: the reader either refuses it or gives a configuration,
// never reading outside the bytes (the sanitizer build checks that part).
TEST(WorldConfigFile, SingleByteDamageNeverReadsOutside)
{
    SWorldsListDefinition definition;
    definition.m_Climates = {"temperate/valley", "arid/dunes"};
    definition.m_Worlds = {{"vordale", 0, "scene", "scene_id", 1, {"valley", "dunes"}}};
    const std::vector<u8> image = WorldConfigWriteTdf(definition);
    ASSERT_FALSE(image.empty());
    CLogCapture log; // the refusals' lines stay in the capture
    for (size_t i = 0; i < image.size(); ++i)
    {
        std::vector<u8> damaged = image;
        damaged[i] ^= 0xA5;
        CAssertRecorder recorder;
        SWorldsListDefinition read;
        WorldConfigReadTdf(damaged.data(), damaged.size(), &read);
    }
}
} // namespace
