// The built-in world-configuration type library and the world-configuration file's reader and writer.
#include "game/resource/worldconfigtdf.h"

#include <cstring>
#include <string>

#include "components/base/tdflibrarybuilder.h"
#include "game/resource/tdfinstancefile.h"
#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfread.h"

namespace
{
const char* const INSTANCE_NAME = "allworlds";

std::vector<u8> BuildLibrary()
{
    static const STdfLibraryMember s_World[] = {
        {"Name", "String", offsetof(SWorldDefinitionTdf, m_Name)},
        {"Index", "uint32", offsetof(SWorldDefinitionTdf, m_Index)},
        {"TerrainScene", "String", offsetof(SWorldDefinitionTdf, m_TerrainScene)},
        {"TerrainSceneId", "String", offsetof(SWorldDefinitionTdf, m_TerrainSceneId)},
        {"InfoVersion", "int32", offsetof(SWorldDefinitionTdf, m_InfoVersion)},
        {"ReserveMapping", "String[]", offsetof(SWorldDefinitionTdf, m_ReserveMapping)},
    };
    static const STdfLibraryMember s_List[] = {
        {"Worlds", "WorldDefinition[]", offsetof(SWorldsListDefinitionTdf, m_Worlds)},
        {"Climates", "String[]", offsetof(SWorldsListDefinitionTdf, m_Climates)},
    };
    const STdfLibraryType types[] = {
        {"String[]", 16, 8, WORLDCONFIG_TYPE_STRING_ARRAY, "String", nullptr, 0},
        {"WorldDefinition", sizeof(SWorldDefinitionTdf), 8, WORLDCONFIG_TYPE_WORLD, nullptr, s_World,
         u32(ARRAY_LENGTH(s_World))},
        {"WorldDefinition[]", 16, 8, WORLDCONFIG_TYPE_WORLD_ARRAY, "WorldDefinition", nullptr, 0},
        {"WorldsListDefinition", sizeof(SWorldsListDefinitionTdf), 8, WORLDCONFIG_TYPE_WORLDS_LIST, nullptr, s_List,
         u32(ARRAY_LENGTH(s_List))},
    };
    std::vector<u8> image;
    TdfBuildTypeLibrary("WorldConfig_tdf", types, u32(ARRAY_LENGTH(types)), &image);
    return image;
}

// A read string pointer: null stays empty.
std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

void ReadStrings(const STdfArrayRecord& array, std::vector<std::string>* out)
{
    const char* const* items = static_cast<const char* const*>(array.m_Data);
    for (u32 i = 0; items && i < array.m_Count; ++i)
        out->push_back(Text(items[i]));
}
} // namespace

const std::vector<u8>& WorldConfigTypeLibrary()
{
    static const std::vector<u8> s_Library = BuildLibrary();
    return s_Library;
}

STdfContext* WorldConfigCreateContext()
{
    return TdfCreateContextWithLibrary(WorldConfigTypeLibrary());
}

bool WorldConfigReadTdf(STdfContext* context, const u8* data, u64 size, SWorldsListDefinition* out, u32* out_error)
{
    u32 ignored = 0;
    u32& error = out_error ? *out_error : ignored;
    error = E_TDF_ERROR_INVALID_PARAMETERS;
    if (!context || !data || !out)
        return false;
    STdfInstanceInfo info{};
    ETdfError result = TdfGetInstanceInfo(context, data, size, 0, &info);
    error = result;
    if (result != E_TDF_ERROR_OK && result != E_TDF_ERROR_UNRESOLVED_TYPES)
        return false;
    STdfReadParams params;
    TdfReadParamsInit(&params, data, size, info.m_NameHash, WORLDCONFIG_TYPE_WORLDS_LIST);
    STdfReadResult read{nullptr, 0};
    result = TdfContextReadInstanceAs(context, &params, &read);
    error = result == E_TDF_ERROR_OK && !read.m_Instance ? u32(E_TDF_ERROR_INVALID_PARAMETERS) : u32(result);
    if ((result != E_TDF_ERROR_OK && result != E_TDF_ERROR_UNRESOLVED_TYPES) || !read.m_Instance)
        return false;
    error = E_TDF_ERROR_OK;
    const SWorldsListDefinitionTdf* list = static_cast<const SWorldsListDefinitionTdf*>(read.m_Instance);
    SWorldsListDefinition definition;
    const SWorldDefinitionTdf* worlds = static_cast<const SWorldDefinitionTdf*>(list->m_Worlds.m_Data);
    for (u32 w = 0; worlds && w < list->m_Worlds.m_Count; ++w)
    {
        SWorldDefinition world;
        world.m_Name = Text(worlds[w].m_Name);
        world.m_Index = worlds[w].m_Index;
        world.m_TerrainScene = Text(worlds[w].m_TerrainScene);
        world.m_TerrainSceneId = Text(worlds[w].m_TerrainSceneId);
        world.m_InfoVersion = worlds[w].m_InfoVersion;
        ReadStrings(worlds[w].m_ReserveMapping, &world.m_ReserveMapping);
        definition.m_Worlds.push_back(std::move(world));
    }
    ReadStrings(list->m_Climates, &definition.m_Climates);
    TdfContextFree(context, read.m_Instance);
    *out = std::move(definition);
    return true;
}

bool WorldConfigReadTdf(const u8* data, u64 size, SWorldsListDefinition* out)
{
    STdfContext* context = WorldConfigCreateContext();
    const bool read = WorldConfigReadTdf(context, data, size, out);
    if (context)
        TdfContextDestroy(context);
    return read;
}

std::vector<u8> WorldConfigWriteTdf(const SWorldsListDefinition& definition)
{
    STdfContext* context = WorldConfigCreateContext();
    if (!context)
        return {};
    // The in-memory instance points into these vectors while it is written.
    std::vector<std::vector<const char*>> mappings(definition.m_Worlds.size());
    std::vector<SWorldDefinitionTdf> worlds(definition.m_Worlds.size());
    for (size_t w = 0; w < worlds.size(); ++w)
    {
        const SWorldDefinition& source = definition.m_Worlds[w];
        for (const std::string& reserve : source.m_ReserveMapping)
            mappings[w].push_back(reserve.c_str());
        SWorldDefinitionTdf& world = worlds[w];
        std::memset(&world, 0, sizeof(world));
        world.m_Name = source.m_Name.c_str();
        world.m_Index = source.m_Index;
        world.m_TerrainScene = source.m_TerrainScene.c_str();
        world.m_TerrainSceneId = source.m_TerrainSceneId.c_str();
        world.m_InfoVersion = source.m_InfoVersion;
        world.m_ReserveMapping = {mappings[w].empty() ? nullptr : mappings[w].data(), u32(mappings[w].size()), 0};
    }
    std::vector<const char*> climates;
    for (const std::string& climate : definition.m_Climates)
        climates.push_back(climate.c_str());
    SWorldsListDefinitionTdf list;
    std::memset(&list, 0, sizeof(list));
    list.m_Worlds = {worlds.empty() ? nullptr : worlds.data(), u32(worlds.size()), 0};
    list.m_Climates = {climates.empty() ? nullptr : climates.data(), u32(climates.size()), 0};

    std::vector<u8> image = TdfWriteSingleInstance(context, INSTANCE_NAME, WORLDCONFIG_TYPE_WORLDS_LIST, &list);
    TdfContextDestroy(context);
    return image;
}
