// The location object loader: turns the instances of a location's runtime container into game objects
// through the game-object factory, and the container hooks that hand it to locations.
#pragma once

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/property/runtimecontainer.h"
#include "game/gameobject/gameobject.h"
#include "game/resource/resourcecontainer.h"

class CGameWorldLoaderRC : public IRuntimeContainerObjectLoader
{
public:
    /// Adds the objects it creates to `objects` (the owner location's list); `location_id` may be null
    /// (a loader whose owner is no location); `name` names the entry in log lines.
    CGameWorldLoaderRC(std::vector<boost::shared_ptr<CGameObject>>* objects, const u64* location_id, const char* name);

    /// Checks the block ("RTPC", every table inside it) and opens it; 0 children when it is no valid
    /// runtime container (logged).
    u32 Open(const u8* data, u64 size) override;
    /// Creates the object that root child `child` names (and its child objects); a child whose class
    /// has no creator, or no factory, creates nothing. Nothing happens once `cancel` is set.
    void OnLoaded(u32 child, const std::atomic<bool>& cancel) override;
    /// Nothing is left pending after creation: the pass sets the done flag.
    void OnAllLoaded(u32 budget_us) override;
    bool IsAllLoaded() const override { return m_Done; }
    void SetResourceCache(SResourceCache* cache) override { m_Cache = cache; }

    u32 GetCreatedCount() const { return m_CreatedCount; }
    u64 GetLocationId() const { return m_HasLocationId ? m_LocationId : 0; }

private:
    std::vector<boost::shared_ptr<CGameObject>>* m_Objects;
    u64 m_LocationId = 0;
    bool m_HasLocationId = false;
    std::string m_Name;
    SRuntimeContainerInstance m_Root;
    bool m_Open = false;
    SSetPropertiesContext m_Context;
    SResourceCache* m_Cache = nullptr;
    u32 m_CreatedCount = 0;
    bool m_Done = false;
};

/// What locations ask of the game world: its object loader and whether the factory still deletes.
class CGameWorldContainerHooks : public IResourceContainerWorld
{
public:
    std::unique_ptr<IRuntimeContainerObjectLoader>
    CreateObjectLoader(std::vector<boost::shared_ptr<CGameObject>>* objects, const u64* location_id,
                       const char* name) override;
    bool HasBackgroundWork() const override;
};
