// The world manager: reading the world configuration and answering reserve and world queries.
#include "game/resource/worldmanager.h"

#include <vector>

#include "components/filesystem/fssetup.h"
#include "game/resource/worldconfigtdf.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/vfs.h"
#include "libs/tdf/tdf.h"

namespace
{
WorldConfigReader g_ConfigReader = nullptr;
const char* const WORLD_CONFIG_FILE = "worlds/allworlds.worldconfigc";
const char* const NOT_LOADED = "WorldConfig data has not yet been loaded. Please look over the initialization flow.";
} // namespace

CWorldManager::CWorldManager() : m_ReserveToWorld(16, 16), m_ReserveToWorldName(16, 16), m_ReserveNames(16, 16)
{
    Instance = this;
}

CWorldManager::~CWorldManager()
{
    if (m_TdfContext)
        TdfContextDestroy(m_TdfContext);
    if (Instance == this)
        Instance = nullptr;
}

bool CWorldManager::Init(const Base::SAppSystemStartup*)
{
    return InitFromVfs(GetVfs());
}

void CWorldManager::SetConfigReader(WorldConfigReader reader)
{
    g_ConfigReader = reader;
}

bool CWorldManager::InitFromVfs(SVfs* vfs)
{
    if (m_Initialised)
        return true;
    // The built-in type library decodes the file unless a reader was installed in its place.
    if (!g_ConfigReader && !m_TdfContext)
        m_TdfContext = WorldConfigCreateContext();
    if (!g_ConfigReader && !m_TdfContext)
    {
        VD_LOG_ERROR("DEFAULT", "WorldConfigData, failed to load the WorldConfig_tdf type library.");
        return false;
    }
    u64 size = 0;
    u32 error = vfs ? VfsGetFileSize(vfs, WORLD_CONFIG_FILE, &size) : u32(E_VFS_ERROR_MOUNT_NOT_FOUND);
    if (error != E_VFS_ERROR_OK || size == 0)
    {
        VD_LOG_ERROR("DEFAULT", "Failed to read size of world config file, error: '%s' (or file_size was zero).",
                     VfsGetErrorName(error));
        return false;
    }
    std::vector<u8> buffer(size);
    u64 read = 0;
    error = VfsReadFile(vfs, WORLD_CONFIG_FILE, 0, buffer.data(), size, &read);
    if (error != E_VFS_ERROR_OK)
    {
        VD_LOG_ERROR("DEFAULT", "Failed to read world config file, error: '%s'", VfsGetErrorName(error));
        return false;
    }
    m_Initialised = true;
    SWorldsListDefinition definition;
    const bool decoded = g_ConfigReader ? g_ConfigReader(buffer.data(), read, &definition)
                                        : WorldConfigReadTdf(m_TdfContext, buffer.data(), read, &definition);
    if (decoded)
        Load(std::move(definition));
    else
        VD_ASSERT_MSG(false, "result == E_TDF_ERROR_OK || result == E_TDF_ERROR_UNRESOLVED_TYPES");
    return true;
}

void CWorldManager::Load(SWorldsListDefinition definition)
{
    m_WorldList = std::move(definition);
    m_ReserveToWorld.Clear();
    m_ReserveToWorldName.Clear();
    m_ReserveNames.Clear();
    for (u32 i = 0; i < m_WorldList.m_Climates.size(); ++i)
    {
        const std::string& climate = m_WorldList.m_Climates[i];
        VD_ASSERT_MSG(climate.find('/') != std::string::npos,
                      "Climate '%s' doesn't contain a / character to split upon.", climate.c_str());
        const std::string reserve = WorldClimateReserveName(climate);
        const u32 hash = HashString(reserve.c_str());
        VD_LOG_WARNING("DEFAULT", "Climate %d = '%s', ID: %s (Hash: 0x%08x)", i32(i), climate.c_str(), reserve.c_str(),
                       hash);
        m_ReserveNames.Set(hash, i32(i));
    }
    for (u32 w = 0; w < m_WorldList.m_Worlds.size(); ++w)
    {
        const SWorldDefinition& world = m_WorldList.m_Worlds[w];
        for (u32 r = 0; r < world.m_ReserveMapping.size(); ++r)
        {
            const std::string& entry = world.m_ReserveMapping[r];
            if (entry.empty())
                continue;
            VD_LOG_WARNING("DEFAULT", "World '%s' %d = '%s'", world.m_Name.c_str(), i32(r), entry.c_str());
            const i32* reserve = m_ReserveNames.Find(HashString(entry.c_str()));
            if (!reserve)
                continue;
            m_ReserveToWorldName.Set(*reserve, w);
            m_ReserveToWorld.Set(*reserve, w);
        }
    }
    m_Loaded = true;
}

const SWorldDefinition* CWorldManager::World(u32 index) const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    const u32 m_Count = u32(m_WorldList.m_Worlds.size());
    VD_ASSERT_TEXT(index < m_Count, "i<m_Count");
    return index < m_Count ? &m_WorldList.m_Worlds[index] : nullptr;
}

u32 CWorldManager::GetWorldCount() const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    return u32(m_WorldList.m_Worlds.size());
}

const char* CWorldManager::GetWorldName(u32 index) const
{
    const SWorldDefinition* world = World(index);
    return world ? world->m_Name.c_str() : "";
}

const char* CWorldManager::GetWorldTerrainScene(u32 index) const
{
    const SWorldDefinition* world = World(index);
    return world ? world->m_TerrainScene.c_str() : "";
}

const char* CWorldManager::GetWorldTerrainSceneId(u32 index) const
{
    const SWorldDefinition* world = World(index);
    return world ? world->m_TerrainSceneId.c_str() : "";
}

u32 CWorldManager::GetClimateCount() const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    return u32(m_WorldList.m_Climates.size());
}

const char* CWorldManager::GetClimateId(u32 reserve_id) const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    const u32 m_Count = u32(m_WorldList.m_Climates.size());
    VD_ASSERT_TEXT(reserve_id < m_Count, "i<m_Count");
    return reserve_id < m_Count ? m_WorldList.m_Climates[reserve_id].c_str() : "";
}

bool CWorldManager::IsReserveKnown(i32 reserve_id) const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    VD_ASSERT_MSG(reserve_id >= 0, "Invalid reserve_id");
    return m_ReserveToWorld.Find(reserve_id) != nullptr;
}

u32 CWorldManager::GetWorldIndexForReserve(i32 reserve_id) const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    VD_ASSERT_MSG(reserve_id >= 0, "Invalid reserve_id");
    const u32* world = m_ReserveToWorld.Find(reserve_id);
    return world ? *world : INVALID_WORLD_ID;
}

const char* CWorldManager::GetWorldNameForReserve(i32 reserve_id) const
{
    VD_ASSERT_MSG(IsLoaded(), "%s", NOT_LOADED);
    VD_ASSERT_MSG(reserve_id >= 0, "Invalid reserve_id");
    const u32* world = m_ReserveToWorldName.Find(reserve_id);
    return world ? m_WorldList.m_Worlds[*world].m_Name.c_str() : "";
}

i32 CWorldManager::GetReserveIdForHash(u32 reserve_hash) const
{
    const i32* reserve = m_ReserveNames.Find(reserve_hash);
    return reserve ? *reserve : -1;
}

const char* CWorldManager::GetCurrentWorldName() const
{
    const SWorldDefinition* world = World(m_CurrentWorld);
    return world ? world->m_Name.c_str() : "";
}

void CWorldManager::SetCurrentWorld(u32 world_index)
{
    VD_ASSERT_MSG(world_index != INVALID_WORLD_ID, "You cannot set an invalid world_id (0x%08x) as current world.",
                  world_index);
    VD_ASSERT_MSG(IsLoaded(), "WorldConfig data isn't loaded when trying to set world %u", world_index);
    VD_ASSERT_MSG(world_index < m_WorldList.m_Worlds.size(), "Invalid world index %u, when trying to set current world",
                  world_index);
    if (world_index == INVALID_WORLD_ID || !IsLoaded() || world_index >= m_WorldList.m_Worlds.size())
        return;
    m_CurrentWorld = world_index;
}
