// The sample data the build writes holds what its readers look for: the world configuration names the
// reserve, the location list its location, the road settings every record with every property, and the
// materials file the default material.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/property/runtimecontainer.h"
#include "game/gameworld/materialsystem.h"
#include "game/reserve/reservelocation.h"
#include "game/resource/locationarchive.h"
#include "game/resource/worldconfigtdf.h"
#include "libs/corelibs/base/hash.h"

#ifndef VORDALE_DATA_DIR
#error "VORDALE_DATA_DIR must name the build's sample data folder"
#endif

namespace
{
/// A data file's bytes in 4-byte aligned storage, as the loaders keep them.
struct SDataFile
{
    std::vector<u32> m_Block;
    u64 m_Size = 0;

    explicit SDataFile(const std::string& name)
    {
        std::ifstream in(std::string(VORDALE_DATA_DIR) + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_Size = bytes.size();
        m_Block.resize((bytes.size() + 3) / 4);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(m_Block.data()));
    }
    const u8* Data() const { return reinterpret_cast<const u8*>(m_Block.data()); }
    bool IsContainer() const { return m_Size && RuntimeContainerValidate(Data(), m_Size) == 0; }
    SRuntimeContainerInstance Root() const { return SRuntimeContainerInstance::Root(Data()); }
};

TEST(SampleData, TheWorldConfigurationNamesTheReserveAndItsArchiveExists)
{
    const SDataFile config("worlds/allworlds.worldconfigc");
    SWorldsListDefinition worlds;
    ASSERT_TRUE(WorldConfigReadTdf(config.Data(), config.m_Size, &worlds));
    ASSERT_EQ(worlds.m_Climates.size(), 1u);
    ASSERT_EQ(worlds.m_Worlds.size(), 1u);
    const std::string& climate = worlds.m_Climates[0];
    const std::string reserve = climate.substr(climate.find('/') + 1);
    EXPECT_EQ(worlds.m_Worlds[0].m_ReserveMapping, std::vector<std::string>{reserve});

    const SDataFile archive(ReserveLocationArchivePath(reserve));
    CLocationToc toc;
    ASSERT_EQ(LocationArchiveReadToc(archive.Data(), archive.m_Size, archive.m_Size, "sample", &toc),
              E_LOCATION_ARCHIVE_OK);
    ASSERT_EQ(toc.GetCount(), 1u);
    EXPECT_EQ(std::string(toc.GetName(0)), ReserveLocationObjectsEntry(reserve));

    const SDataFile list("locations/world.bin");
    ASSERT_TRUE(list.IsContainer());
    const SRuntimeContainerInstance entry = list.Root().GetChild(0);
    ASSERT_TRUE(entry.IsValid());
    const std::string path = ReserveLocationArchivePath(reserve);
    EXPECT_EQ(std::string(entry.FindProperty(0x6F57DC91).GetString()), path.substr(0, path.size() - 4));
    EXPECT_EQ(entry.FindProperty(0xF5B03AC8).GetInt(), 2) << "a global location";
    EXPECT_EQ(std::string(entry.FindProperty(0xA64E1E84).GetString()), ".blo");
}

TEST(SampleData, RoadSettingsHoldEveryPropertyOfEveryRecord)
{
    struct SCase
    {
        const char* m_File;
        const char* m_Root;
        u32 m_Records;
        std::vector<const char*> m_Properties;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"settings/road_logic.bin",
         "road_logic",
         6,
         {"width", "runoff_width", "num_lanes", "traffic_interval", "material_id", "tunnel_material_id",
          "game_material_id"},
         "road sizes 0 to 5"},
        {"settings/road_presets.bin",
         "road_presets",
         3,
         {"name", "visual_type", "road_size", "layer2min", "layer2max", "layer3min", "layer3max", "layer4min",
          "layer4max", "junction_info", "junction_model", "junction_skeleton"},
         "the presets"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SDataFile file(c.m_File);
        ASSERT_TRUE(file.IsContainer());
        const SRuntimeContainerInstance node = file.Root().FindChild(HashString(c.m_Root));
        ASSERT_TRUE(node.IsValid());
        for (u32 i = 0; i <= c.m_Records; ++i)
        {
            const SRuntimeContainerInstance record = node.FindChild(HashString(("road_" + std::to_string(i)).c_str()));
            EXPECT_EQ(record.IsValid(), i < c.m_Records) << "numbered records end at the first missing one";
            for (const char* property : c.m_Properties)
            {
                if (record.IsValid())
                {
                    EXPECT_TRUE(record.FindProperty(HashString(property)).IsValid()) << property;
                }
            }
        }
    }
    const SDataFile logic("settings/road_logic.bin");
    EXPECT_EQ(logic.Root().FindChild(HashString("road_logic")).FindProperty(HashString("version")).GetInt(), 1);
}

TEST(SampleData, TheMaterialsFileGivesTheDefaultMaterial)
{
    const SDataFile file("settings/game_materials.bin");
    ASSERT_TRUE(file.IsContainer());
    CMaterialSystem materials;
    ASSERT_TRUE(materials.LoadFromContainer(file.Root()));
    EXPECT_EQ(materials.GetRecord(GAME_MATERIAL_DEFAULT).m_Name, "Default");
    EXPECT_EQ(materials.GetRecord(2).m_Name, "Rock");
    EXPECT_EQ(materials.GetRecord(200).m_Name, "Default") << "ids the file does not name take the default";

    EXPECT_TRUE(SDataFile("settings/factions.bin").IsContainer());
}
} // namespace
