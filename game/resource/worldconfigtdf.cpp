// The built-in world-configuration type library and the world-configuration file's reader and writer.
#include "game/resource/worldconfigtdf.h"

#include <cstring>
#include <string>

#include "libs/corelibs/hash.h"
#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfwrite.h"

namespace
{
constexpr u32 LIBRARY_VERSION = 4;
constexpr u32 HEADER_SIZE = 64;
constexpr u16 FLAG_ANALYSED = 0x8000;
const char* const INSTANCE_NAME = "allworlds";

struct SMemberDesc
{
    const char* m_Name;
    u32 m_TypeHash;
    u32 m_Align;
    u32 m_Offset;
};

struct STypeDesc
{
    u32 m_Kind;
    u32 m_Size;
    u32 m_Align;
    u32 m_Hash;
    const char* m_Name;
    u16 m_ScalarType;
    u32 m_SubTypeHash;
    u32 m_MemberCount; ///< members of a struct; the data alignment of an array
    std::vector<SMemberDesc> m_Members;
};

// Little image writer over the platform's byte order (the library is built for this program only).
struct SImage
{
    std::vector<u8> m_Bytes;
    template <class T>
    void Put(T value)
    {
        const u8* p = reinterpret_cast<const u8*>(&value);
        m_Bytes.insert(m_Bytes.end(), p, p + sizeof(T));
    }
    void Pad(u32 alignment)
    {
        while (m_Bytes.size() % alignment)
            m_Bytes.push_back(0);
    }
};

u32 NameIndex(std::vector<std::string>* names, const char* name)
{
    for (u32 i = 0; i < names->size(); ++i)
        if ((*names)[i] == name)
            return i;
    names->push_back(name);
    return u32(names->size() - 1);
}

/// The hash a context gives one of its built-in types.
u32 BuiltinTypeHash(const char* name)
{
    STdfContext* context = TdfContextCreateDefault();
    const STdfType* type = context ? TdfContextLookupTypeByName(context, name) : nullptr;
    const u32 hash = type ? type->m_TypeHash : 0;
    if (context)
        TdfContextDestroy(context);
    return hash;
}

std::vector<STypeDesc> LibraryTypes()
{
    const u32 string_hash = BuiltinTypeHash("String");
    return {
        {TDF_TYPE_ARRAY, 16, 8, WORLDCONFIG_TYPE_STRING_ARRAY, "String[]", 0, string_hash, 8, {}},
        {TDF_TYPE_STRUCT,
         sizeof(SWorldDefinitionTdf),
         8,
         WORLDCONFIG_TYPE_WORLD,
         "WorldDefinition",
         0,
         0,
         6,
         {{"Name", string_hash, 8, offsetof(SWorldDefinitionTdf, m_Name)},
          {"Index", WORLDCONFIG_TYPE_INDEX, 4, offsetof(SWorldDefinitionTdf, m_Index)},
          {"TerrainScene", string_hash, 8, offsetof(SWorldDefinitionTdf, m_TerrainScene)},
          {"TerrainSceneId", string_hash, 8, offsetof(SWorldDefinitionTdf, m_TerrainSceneId)},
          {"InfoVersion", WORLDCONFIG_TYPE_INFO_VERSION, 4, offsetof(SWorldDefinitionTdf, m_InfoVersion)},
          {"ReserveMapping", WORLDCONFIG_TYPE_STRING_ARRAY, 8, offsetof(SWorldDefinitionTdf, m_ReserveMapping)}}},
        {TDF_TYPE_ARRAY, 16, 8, WORLDCONFIG_TYPE_WORLD_ARRAY, "WorldDefinition[]", 0, WORLDCONFIG_TYPE_WORLD, 8, {}},
        {TDF_TYPE_STRUCT,
         sizeof(SWorldsListDefinitionTdf),
         8,
         WORLDCONFIG_TYPE_WORLDS_LIST,
         "WorldsListDefinition",
         0,
         0,
         2,
         {{"Worlds", WORLDCONFIG_TYPE_WORLD_ARRAY, 8, offsetof(SWorldsListDefinitionTdf, m_Worlds)},
          {"Climates", WORLDCONFIG_TYPE_STRING_ARRAY, 8, offsetof(SWorldsListDefinitionTdf, m_Climates)}}},
    };
}

std::vector<u8> BuildLibrary()
{
    SImage image;
    image.m_Bytes.resize(HEADER_SIZE, 0);
    const char description[] = "WorldConfig_tdf";
    image.m_Bytes.insert(image.m_Bytes.end(), description, description + sizeof(description));
    image.Pad(16);
    std::vector<std::string> names;
    const u32 type_offset = u32(image.m_Bytes.size());
    const std::vector<STypeDesc> types = LibraryTypes();
    for (const STypeDesc& type : types)
    {
        image.Put<u32>(type.m_Kind);
        image.Put<u32>(type.m_Size);
        image.Put<u32>(type.m_Align);
        image.Put<u32>(type.m_Hash);
        image.Put<u64>(NameIndex(&names, type.m_Name));
        image.Put<u16>(FLAG_ANALYSED);
        image.Put<u16>(type.m_ScalarType);
        image.Put<u32>(type.m_SubTypeHash);
        image.Put<u32>(0); // element count: no inline arrays here
        image.Put<u32>(type.m_MemberCount);
        for (const SMemberDesc& member : type.m_Members)
        {
            image.Put<u64>(NameIndex(&names, member.m_Name));
            image.Put<u32>(member.m_TypeHash);
            image.Put<u32>(member.m_Align);
            image.Put<u32>(member.m_Offset); // bit offset 0 in the top byte
            image.Put<u32>(0);
            image.Put<u64>(0);
        }
    }
    image.Pad(8);
    const u32 instance_offset = u32(image.m_Bytes.size());
    const u32 name_offset = u32(image.m_Bytes.size());
    for (const std::string& name : names)
        image.Put<u8>(u8(name.size()));
    for (const std::string& name : names)
    {
        image.m_Bytes.insert(image.m_Bytes.end(), name.begin(), name.end());
        image.Put<u8>(0);
    }
    const u32 fields[14] = {TDF_HEADER_MAGIC,   LIBRARY_VERSION, 0, instance_offset, u32(types.size()),
                            type_offset,        0,               0, u32(names.size()), name_offset,
                            u32(image.m_Bytes.size()), 0,        0, 0};
    std::memcpy(image.m_Bytes.data(), fields, sizeof(fields));
    return image.m_Bytes;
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
    STdfContext* context = TdfContextCreateDefault();
    if (!context)
        return nullptr;
    const std::vector<u8>& library = WorldConfigTypeLibrary();
    if (TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 0) != E_TDF_ERROR_OK)
    {
        TdfContextDestroy(context);
        return nullptr;
    }
    return context;
}

bool WorldConfigReadTdf(STdfContext* context, const u8* data, u64 size, SWorldsListDefinition* out)
{
    if (!context || !data || !out)
        return false;
    STdfInstanceInfo info{};
    ETdfError result = TdfGetInstanceInfo(context, data, size, 0, &info);
    if (result != E_TDF_ERROR_OK && result != E_TDF_ERROR_UNRESOLVED_TYPES)
        return false;
    STdfReadParams params;
    TdfReadParamsInit(&params, data, size, info.m_NameHash, WORLDCONFIG_TYPE_WORLDS_LIST);
    STdfReadResult read{nullptr, 0};
    result = TdfContextReadInstance(context, &params, &read);
    if ((result != E_TDF_ERROR_OK && result != E_TDF_ERROR_UNRESOLVED_TYPES) || !read.m_Instance)
        return false;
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

    const char* names[1] = {INSTANCE_NAME};
    const u32 hashes[1] = {WORLDCONFIG_TYPE_WORLDS_LIST};
    const void* instances[1] = {&list};
    u64 size = 0;
    std::vector<u8> image;
    if (TdfContextGetWriteSizeSimple(context, names, hashes, instances, 1, &size) == E_TDF_ERROR_OK && size)
    {
        image.assign(size, 0);
        if (TdfContextWriteInstancesToBuffer(context, image.data(), size, names, hashes, instances, 1, 1) !=
            E_TDF_ERROR_OK)
            image.clear();
    }
    TdfContextDestroy(context);
    return image;
}
