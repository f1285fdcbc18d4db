// The world manager: which worlds exist, which reserves each hosts and which world is current, read
// once from "worlds/allworlds.worldconfigc".
#pragma once

#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/types.h"

struct STdfContext;
struct SVfs;

/// The reserve name of a "climate/reserve" text: the part after the first '/', or the whole text without one.
inline std::string WorldClimateReserveName(const std::string& climate)
{
    const size_t slash = climate.find('/');
    return slash == std::string::npos ? climate : climate.substr(slash + 1);
}

/// One world of the configuration.
struct SWorldDefinition
{
    std::string m_Name;
    i32 m_Index = 0;
    std::string m_TerrainScene;
    std::string m_TerrainSceneId;
    i32 m_InfoVersion = 0;
    std::vector<std::string> m_ReserveMapping;
};

/// The configuration: worlds in index order, and one climate/reserve text per reserve id.
struct SWorldsListDefinition
{
    std::vector<SWorldDefinition> m_Worlds;
    std::vector<std::string> m_Climates;
};

/// Decodes the configuration file's bytes; false when they hold no world list.
typedef bool (*WorldConfigReader)(const u8* data, u64 size, SWorldsListDefinition* out);

class CWorldManager : public Base::IAppSystem, public Base::CSingle<CWorldManager>
{
public:
    static constexpr u32 INVALID_WORLD_ID = 0xFFFFFFFF;

    CWorldManager();
    ~CWorldManager() override;
    CWorldManager(const CWorldManager&) = delete;
    CWorldManager& operator=(const CWorldManager&) = delete;

    const char* GetName() const override { return "CWorldManager"; }
    /// Reads the configuration through the program's file system.
    bool Init(const Base::SAppSystemStartup* params) override;

    /// Replaces the built-in type library's decoder of the configuration (null: the built-in one).
    static void SetConfigReader(WorldConfigReader reader);
    /// Reads "worlds/allworlds.worldconfigc" through the file system; false when it cannot be read.
    /// True at once when already initialised.
    bool InitFromVfs(SVfs* vfs);
    /// Builds the reserve tables from a decoded configuration (what Init does after reading).
    void Load(SWorldsListDefinition definition);
    bool IsLoaded() const { return m_Loaded; }

    u32 GetWorldCount() const;
    const char* GetWorldName(u32 index) const;
    const char* GetWorldTerrainScene(u32 index) const;
    const char* GetWorldTerrainSceneId(u32 index) const;
    u32 GetClimateCount() const;
    const char* GetClimateId(u32 reserve_id) const;
    /// The reserve's name: its climate text after the first '/' (the whole text when it has none).
    std::string GetReserveName(u32 reserve_id) const { return WorldClimateReserveName(GetClimateId(reserve_id)); }
    bool IsReserveKnown(i32 reserve_id) const;
    /// The world hosting a reserve, or INVALID_WORLD_ID.
    u32 GetWorldIndexForReserve(i32 reserve_id) const;
    /// The name of the world hosting a reserve, or "".
    const char* GetWorldNameForReserve(i32 reserve_id) const;
    /// The reserve id of a reserve name's hash; -1 when unknown.
    i32 GetReserveIdForHash(u32 reserve_hash) const;
    const char* GetCurrentWorldName() const;
    void SetCurrentWorld(u32 world_index);
    u32 GetCurrentWorld() const { return m_CurrentWorld; }

private:
    const SWorldDefinition* World(u32 index) const;

    STdfContext* m_TdfContext = nullptr; ///< holds the built-in type library once Init has run
    bool m_Initialised = false;
    bool m_Loaded = false;
    SWorldsListDefinition m_WorldList;
    THashTable<i32, u32> m_ReserveToWorld;
    THashTable<i32, u32> m_ReserveToWorldName; // world index whose name answers
    THashTable<u32, i32> m_ReserveNames;
    u32 m_CurrentWorld = 0;
};
