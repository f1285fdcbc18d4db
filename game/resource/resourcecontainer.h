// Resource containers: everything whose content comes from one location archive. A container starts
// its loader, post-loads the objects that the archive's runtime container made in 5 ms slices, tells
// them when all are loaded, and releases them in slices when it unloads. CLocation is the container
// of a placed location.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "game/gameobject/gameobject.h"
#include "game/resource/containerhandler.h"
#include "game/resource/locationbodycollector.h"
#include "libs/corelibs/base/types.h"

class CResourceLoader;
struct SResourceCache;

/// What the owner supplies for creating objects and tracking the background deletion of objects.
class IResourceContainerWorld
{
public:
    virtual ~IResourceContainerWorld() = default;
    /// An object loader that adds the objects it creates to `objects`; null when none can be made.
    virtual std::unique_ptr<IRuntimeContainerObjectLoader>
    CreateObjectLoader(std::vector<boost::shared_ptr<CGameObject>>* objects, const u64* location_id,
                       const char* name) = 0;
    /// True while the game-object factory still has queued background work.
    virtual bool HasBackgroundWork() const = 0;
};

class CResourceContainer
{
public:
    enum ELoadState : u32
    {
        EUnloaded = 0,
        ELoading = 1,
        EPostLoading = 2,
        EAllPostLoaded = 3,
        ELoaded = 4,
        EUnloading = 5,
        ELoaderDone = 6,
    };
    static constexpr u64 POST_LOAD_SLICE_US = 5000;
    static constexpr u64 UNLOAD_BUDGET_US = 1000000;

    explicit CResourceContainer(const char* name = "", u64 value = 0);
    virtual ~CResourceContainer();
    CResourceContainer(const CResourceContainer&) = delete;
    CResourceContainer& operator=(const CResourceContainer&) = delete;

    /// Creates the loader and starts streaming the archive; true.
    virtual bool StartLoading(const char* name, SResourceCache* cache, u32 budget_us, i16 priority);
    /// While loading, stops the loader; the state becomes `EUnloading`.
    virtual void StopLoading();
    /// Releases every object, the occluders, the loader and the model collection.
    virtual void ReleaseObjects();
    /// The per-frame step while loading or unloading.
    virtual void UpdateLoading(SSetPropertiesContext* context);
    /// Releases objects (last first) within the budget; `EUnloaded` once none is left.
    virtual void UpdateUnloading(u64 budget_us);
    /// Tells every object that all are loaded; then `ELoaded` and the loader stops.
    virtual void AllObjectsLoaded();
    virtual void OnLoaderDone();
    virtual void CreateStaticCollision(const std::string& name, const u8* data, u32 size);
    virtual void CreateModelCollection(const u8* data, u64 size, const char* name);
    /// An object loader for the location's runtime container (null in the base: no objects).
    virtual std::unique_ptr<IRuntimeContainerObjectLoader> CreateObjectLoader(const char* name);

    /// Called by the loader when every entry is created.
    void BeginPostLoad();
    /// Keeps the occluder records of an occluder file.
    void CreateOccluderHandler(const u8* records, u32 count);

    u32 GetLoadState() const { return m_LoadState; }
    std::vector<boost::shared_ptr<CGameObject>>& GetObjectContainer() { return m_ObjectContainer; }
    CResourceLoader* GetResourceLoader() const { return m_ResourceLoader; }
    const std::string& GetName() const { return m_Name; }
    u32 GetOccluderCount() const { return u32(m_Occluders.size() / 76); }
    /// Test and tool hook: sets the state directly.
    void SetLoadState(u32 state) { m_LoadState = state; }

protected:
    void PostLoading(SSetPropertiesContext* context);

    u32 m_LoadState = EUnloaded;
    CResourceLoader* m_ResourceLoader = nullptr;
    std::vector<boost::shared_ptr<CGameObject>> m_ObjectContainer;
    size_t m_PostLoadIter = 0;
    std::string m_Name;
    std::vector<u8> m_ModelCollection;
    std::vector<u8> m_Occluders;
    u64 m_Value;
};

/// A placed location: its identifier, its objects made through the world's object loader, and the
/// background deletion of its objects.
class CLocation : public CResourceContainer
{
public:
    CLocation(const char* name, u64 identifier, IResourceContainerWorld* world, bool background_deletion = false);
    ~CLocation() override;

    void StopLoading() override;
    void ReleaseObjects() override;
    void UpdateUnloading(u64 budget_us) override;
    void OnLoaderDone() override;
    void CreateStaticCollision(const std::string& name, const u8* data, u32 size) override;
    void CreateModelCollection(const u8* data, u64 size, const char* name) override;
    std::unique_ptr<IRuntimeContainerObjectLoader> CreateObjectLoader(const char* name) override;

    u64 GetIdentifier() const { return m_Identifier; }
    bool HasStaticCollision() const { return !m_StaticCollision.empty(); }
    bool HasModelCollection() const { return !m_ModelCollection.empty(); }

    /// The box of the location's bodies, removed from the physics world when it unloads.
    CAabb m_Bounds;

private:
    u64 m_Identifier;
    IResourceContainerWorld* m_World;
    bool m_BackgroundDeletion;
    std::vector<u8> m_StaticCollision;
};
