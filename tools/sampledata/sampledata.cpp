// sampledata: writes the sample data set the program runs on into a data folder: the world
// configuration, the location list, one reserve's location archive and the settings files.
//   sampledata OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/property/propertyconversion.h"
#include "engine/property/propertycontainer.h"
#include "game/ai/aiglobals.h"
#include "game/reserve/reservelocation.h"
#include "game/resource/locationarchive.h"
#include "game/resource/worldconfigtdf.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"

namespace
{
// The sample world and its one reserve.
const char* const WORLD_NAME = "vordale";
const char* const RESERVE_NAME = "vordalen_valley";
const char* const CLIMATE = "temperate/vordalen_valley";

// Keys of the game-materials file.
constexpr u32 GAME_MATERIAL_LIST = 0x40400421;
constexpr u32 MATERIAL_UID = 0x6A9DFD76;
constexpr u32 MATERIAL_NAME = 0xD31AB684;

// Keys of the location list.
constexpr u32 LOCATION_FILE = 0x6F57DC91;
constexpr u32 LOCATION_TYPE = 0xF5B03AC8;
constexpr u32 LOCATION_EXTENSIONS = 0xA64E1E84;
constexpr u32 LOCATION_ENABLED = 0x6872E596;
constexpr u32 LOCATION_WORLD_POS = 0x01DFC541;
constexpr u32 LOCATION_MIN_WORLD_POS = 0xABFB1DC7;
constexpr u32 LOCATION_MAX_WORLD_POS = 0xB37D021F;
constexpr i32 LOCATION_TYPE_GLOBAL = 2;

/// Writes bytes to OUTPUT/name through a temporary file, so that a failed run leaves no half file.
bool WriteFile(const std::filesystem::path& root, const std::string& name, const std::vector<u8>& bytes)
{
    const std::filesystem::path path = root / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
    {
        std::fprintf(stderr, "sampledata: cannot make the folder of %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    const std::filesystem::path temporary = path.string() + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
    {
        std::fprintf(stderr, "sampledata: cannot write %s\n", temporary.c_str());
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        std::fprintf(stderr, "sampledata: writing %s failed\n", temporary.c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
        std::fprintf(stderr, "sampledata: cannot move %s into place: %s\n", path.c_str(), error.message().c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

/// The runtime-container block of a property tree; empty (and a message) on failure.
std::vector<u8> Block(const THashedPropertyContainer& root, const char* name)
{
    std::vector<u8> block;
    if (!ConvertToRuntimeContainer(block, 0, root, name))
    {
        std::fprintf(stderr, "sampledata: could not convert %s\n", name);
        block.clear();
    }
    return block;
}

THashedPropertyContainer& Child(THashedPropertyContainer& parent, const std::string& name)
{
    return parent.GetOrInsertChild(HashString(name.c_str()));
}

template <class T>
void Put(THashedPropertyContainer& node, const char* key, T value)
{
    node.GetOrInsertValue(HashString(key)).Set(std::move(value));
}

std::vector<u8> WorldConfig()
{
    SWorldsListDefinition definition;
    definition.m_Climates = {CLIMATE};
    SWorldDefinition world;
    world.m_Name = WORLD_NAME;
    world.m_Index = 0;
    world.m_TerrainScene = std::string("worlds/") + WORLD_NAME + "/terrain";
    world.m_TerrainSceneId = std::string(WORLD_NAME) + "_terrain";
    world.m_InfoVersion = 1;
    world.m_ReserveMapping = {RESERVE_NAME};
    definition.m_Worlds = {world};
    std::vector<u8> image = WorldConfigWriteTdf(definition);
    if (image.empty())
        std::fprintf(stderr, "sampledata: could not write the world configuration\n");
    return image;
}

// The location list: the reserve's location as one global entry.
std::vector<u8> LocationList()
{
    THashedPropertyContainer root;
    THashedPropertyContainer& entry = Child(root, RESERVE_NAME);
    std::string file = ReserveLocationArchivePath(RESERVE_NAME);
    file.resize(file.size() - 4); // the name is the path without its extension
    entry.GetOrInsertValue(LOCATION_FILE).Set(file);
    entry.GetOrInsertValue(LOCATION_TYPE).Set(LOCATION_TYPE_GLOBAL);
    entry.GetOrInsertValue(LOCATION_EXTENSIONS).Set(std::string(".blo"));
    entry.GetOrInsertValue(LOCATION_ENABLED).Set(i32(1));
    entry.GetOrInsertValue(LOCATION_WORLD_POS).Set(CVector3f(0.0f, 0.0f, 0.0f));
    entry.GetOrInsertValue(LOCATION_MIN_WORLD_POS).Set(CVector3f(-512.0f, -100.0f, -512.0f));
    entry.GetOrInsertValue(LOCATION_MAX_WORLD_POS).Set(CVector3f(512.0f, 400.0f, 512.0f));
    return Block(root, "locations/world.bin");
}

// The reserve's archive: one runtime container placing a few objects of classes the game creates.
std::vector<u8> ReserveArchive()
{
    THashedPropertyContainer objects;
    const char* const names[] = {"valley_lake", "north_creek", "south_pond"};
    for (const char* name : names)
    {
        THashedPropertyContainer& object = Child(objects, name);
        Put(object, "_class", std::string("CWaterExtensions"));
        Put(object, "name", std::string(name));
    }
    const std::vector<u8> block = Block(objects, "reserve objects");
    if (block.empty())
        return {};
    return LocationArchiveWrite({{ReserveLocationObjectsEntry(RESERVE_NAME), block, false}});
}

struct SRoadSize
{
    f32 m_Width;
    f32 m_RunoffWidth;
    i32 m_Lanes;
    f32 m_TrafficInterval;
};

std::vector<u8> RoadLogic()
{
    // Size 0 (a track) to 5 (a highway), as the road objects choose them.
    const SRoadSize sizes[] = {{3.0f, 0.5f, 1, 0.0f},  {4.5f, 0.75f, 1, 60.0f}, {6.0f, 1.0f, 2, 30.0f},
                               {8.0f, 1.5f, 2, 20.0f}, {12.0f, 2.0f, 4, 10.0f}, {16.0f, 2.5f, 4, 5.0f}};
    THashedPropertyContainer root;
    THashedPropertyContainer& logic = Child(root, "road_logic");
    Put(logic, "version", i32(1));
    for (u32 i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i)
    {
        THashedPropertyContainer& road = Child(logic, "road_" + std::to_string(i));
        Put(road, "width", sizes[i].m_Width);
        Put(road, "runoff_width", sizes[i].m_RunoffWidth);
        Put(road, "num_lanes", sizes[i].m_Lanes);
        Put(road, "traffic_interval", sizes[i].m_TrafficInterval);
        Put(road, "material_id", std::vector<u8>{u8(i)});
        Put(road, "tunnel_material_id", std::vector<u8>{u8(i)});
        Put(road, "game_material_id", i32(1));
    }
    return Block(root, "settings/road_logic.bin");
}

struct SRoadPresetDesc
{
    const char* m_Name;
    i32 m_VisualType;
    i32 m_Size;
};

std::vector<u8> RoadPresets()
{
    const SRoadPresetDesc presets[] = {{"forest_track", 0, 0}, {"gravel", 1, 2}, {"asphalt", 2, 4}};
    THashedPropertyContainer root;
    THashedPropertyContainer& list = Child(root, "road_presets");
    for (u32 i = 0; i < sizeof(presets) / sizeof(presets[0]); ++i)
    {
        THashedPropertyContainer& preset = Child(list, "road_" + std::to_string(i));
        Put(preset, "name", std::string(presets[i].m_Name));
        Put(preset, "visual_type", presets[i].m_VisualType);
        Put(preset, "road_size", presets[i].m_Size);
        Put(preset, "layer2min", 0.0f);
        Put(preset, "layer2max", 0.25f);
        Put(preset, "layer3min", 0.25f);
        Put(preset, "layer3max", 0.5f);
        Put(preset, "layer4min", 0.5f);
        Put(preset, "layer4max", 1.0f);
        Put(preset, "junction_info", std::string());
        Put(preset, "junction_model", std::string());
        Put(preset, "junction_skeleton", std::string());
    }
    return Block(root, "settings/road_presets.bin");
}

// The road meshes' visual configurations, one per visual type the presets use.
std::vector<u8> RoadRendering()
{
    THashedPropertyContainer root;
    THashedPropertyContainer& roads = Child(root, "roads");
    Put(roads, "version", 1.0f);
    Put(roads, "road_max_distance", 1000.0f);
    const i32 visual_types = 3;
    Put(roads, "roadcount", visual_types);
    for (i32 i = 0; i < visual_types; ++i)
    {
        THashedPropertyContainer& road = Child(roads, "road_" + std::to_string(i));
        Put(road, "shader_type", i32(0));
        Put(road, "fade_start", 200.0f);
        Put(road, "fade_length", 50.0f);
    }
    return Block(root, "settings/road_rendering.bin");
}

// The vocals' global settings: no global filters and no vocal types yet.
std::vector<u8> VocalsSettings()
{
    THashedPropertyContainer root;
    Child(root, "Settings");
    return Block(root, "sound/vocals_settings.vocals_settingsc");
}

struct SMaterialDesc
{
    i32 m_Uid;
    const char* m_Name;
    f32 m_Density;
    f32 m_Friction;
    f32 m_Elasticity;
};

std::vector<u8> GameMaterials()
{
    const SMaterialDesc materials[] = {{0, "Grass", 1200.0f, 0.6f, 0.2f}, {1, "Dirt", 1500.0f, 0.7f, 0.1f},
                                       {2, "Rock", 2600.0f, 0.8f, 0.4f},  {3, "Water", 1000.0f, 0.1f, 0.0f},
                                       {4, "Wood", 700.0f, 0.5f, 0.3f},   {254, "Default", 1000.0f, 0.5f, 0.2f}};
    THashedPropertyContainer root;
    THashedPropertyContainer& list = root.GetOrInsertChild(GAME_MATERIAL_LIST);
    for (const SMaterialDesc& m : materials)
    {
        THashedPropertyContainer& material = Child(list, std::string("material_") + std::to_string(m.m_Uid));
        material.GetOrInsertValue(MATERIAL_UID).Set(m.m_Uid);
        material.GetOrInsertValue(MATERIAL_NAME).Set(std::string(m.m_Name));
        Put(material, "density", m.m_Density);
        Put(material, "friction", m.m_Friction);
        Put(material, "elasticity", m.m_Elasticity);
    }
    return Block(root, "settings/game_materials.bin");
}

// No text gives the factions' contents: an empty table.
std::vector<u8> Factions()
{
    THashedPropertyContainer root;
    Child(root, "factions");
    return Block(root, "settings/factions.bin");
}
// The AI tuning file: two kinds of action tokens, the rest at its defaults.
std::vector<u8> AiSystemSettings()
{
    return AiGlobalsWrite({{"Ambient Call", 2, 1.0f, 3.0f, 2.0f, 4.0f}, {"Flee Leader", 1, 0.0f, 0.0f, 0.5f, 1.0f}});
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: sampledata OUTPUT_FOLDER\n");
        return 2;
    }
    LogInit(SLogInitParams());
    const std::filesystem::path root(argv[1]);
    struct SFile
    {
        std::string m_Name;
        std::vector<u8> m_Bytes;
    };
    const SFile files[] = {
        {"worlds/allworlds.worldconfigc", WorldConfig()},
        {"locations/world.bin", LocationList()},
        {ReserveLocationArchivePath(RESERVE_NAME), ReserveArchive()},
        {"settings/road_logic.bin", RoadLogic()},
        {"settings/road_presets.bin", RoadPresets()},
        {"settings/road_rendering.bin", RoadRendering()},
        {"sound/vocals_settings.vocals_settingsc", VocalsSettings()},
        {"settings/game_materials.bin", GameMaterials()},
        {"settings/factions.bin", Factions()},
        {"ai/aisystem.aisystunec", AiSystemSettings()},
    };
    for (const SFile& file : files)
    {
        if (file.m_Bytes.empty())
        {
            std::fprintf(stderr, "sampledata: nothing to write for %s\n", file.m_Name.c_str());
            return 1;
        }
        if (!WriteFile(root, file.m_Name, file.m_Bytes))
            return 1;
    }
    return 0;
}
