// The reserve world: the current and requested reserve, the load that streams the reserve's location
// archive through the data road and reports it loaded (state 5), the start transform, and the per-frame
// hooks the game states call (which do no animal work yet).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/math/matrix.h"
#include "game/gameobject/gameupdateinfo.h"
#include "game/resource/gameresourcecache.h"
#include "game/resource/gameworldloaderrc.h"

class CReserveWorld : public Base::IAppSystem, public Base::CSingle<CReserveWorld>
{
public:
    /// Load states; the states wait for E_LOAD_STATE_LOADED.
    enum ELoadState : i32
    {
        E_LOAD_STATE_IDLE = 0,
        E_LOAD_STATE_REQUESTED = 1,
        E_LOAD_STATE_UNLOADING = 2,
        E_LOAD_STATE_SWITCHING = 3,
        E_LOAD_STATE_LOADING = 4,
        E_LOAD_STATE_LOADED = 5,
    };
    typedef std::function<void(i32 reserve)> TReserveCallback;

    CReserveWorld() = default;
    /// Releases the location (waiting for its worker job).
    ~CReserveWorld() override;
    CReserveWorld(const CReserveWorld&) = delete;
    CReserveWorld& operator=(const CReserveWorld&) = delete;

    const char* GetName() const override { return "CReserveWorld"; }
    bool Init(const Base::SAppSystemStartup* params) override;
    void Shutdown() override;
    /// One-time set-up of the reserve side once the game systems exist.
    void Initialize();

    /// Starts switching to `reserve`; an index outside the reserve table (the world configuration's
    /// climates, one reserve without it) logs "Trying to switch to an invalid reserve.", calls
    /// `on_failed` and gives false.
    bool LoadReserve(i32 reserve, TReserveCallback on_loaded, TReserveCallback on_failed);
    /// The reserve a new game starts in (may be negative: callers clamp to 0).
    i32 GetDefaultReserve() const { return m_DefaultReserve; }
    /// The current reserve, -1 when none.
    i32 GetCurrentReserve() const { return m_Reserve; }
    /// The reserve a load was asked for, -1 when none.
    i32 GetRequestedReserve() const { return m_RequestedReserve; }
    /// The number of reserves the world configuration lists.
    i32 GetReserveCount() const { return m_ReserveCount; }
    void BeginSwitch();
    void BeginUnload();
    /// Advances a requested load: unloads the previous reserve's location, then streams the new one's
    /// archive and turns its objects into game objects; calls the completion callback once, when the
    /// reserve is loaded. Without the data road (no loader manager or no world configuration) the
    /// reserve becomes current at once, with no objects.
    void UpdateReserveResources(const SGameUpdateInfo& info);
    /// Streams the locations around the camera.
    void UpdateLocations();
    i32 GetLoadState() const { return m_LoadState; }
    bool IsLoaded() const { return m_LoadState == E_LOAD_STATE_LOADED; }
    /// Outstanding resource requests of the current load.
    u32 GetPendingRequests() const { return m_PendingRequests; }

    /// The transform the local player starts at in the current reserve.
    const CMatrix4f& GetDefaultStartTransform() const { return m_StartTransform; }
    /// Clears the player record a new game starts from.
    void ResetPlayerRecord() {}

    /// Pre-simulation step of the Run state.
    void UpdatePreSim(const SGameUpdateInfo& info);
    /// The worker-side update; the caller sets its reserve-world-done word after it, whatever it did.
    void UpdateAsync(f32 dt, const CMatrix4f& camera);
    void UpdateRender(f32 render_step, f32 frame_fraction);
    void DebugDraw() {}
    /// The value the creature manager is handed each frame.
    i32 GetStateValue() const { return m_LoadState; }

    /// The location archive of a reserve ("" when the world configuration does not know it).
    static std::string GetReserveArchive(i32 reserve);
    /// The current reserve's location (null when none is loading or loaded).
    CLocation* GetLocation() const { return m_Location.get(); }
    /// The game objects the current reserve's location made (empty when none).
    const std::vector<boost::shared_ptr<CGameObject>>& GetObjects() const;
    /// The game's resource cache with its budgets, once a location made it (null before).
    SGameResourceCache* GetGameResourceCache() { return m_CacheCreated ? &m_Cache : nullptr; }

protected:
    void RefreshReserveCount();
    /// Starts streaming the requested reserve's archive (or finishes at once without one).
    void StartLocation();
    /// Unloads the current location within a step; true once none is left.
    bool UnloadLocation();
    /// Stops and drops the location at once (shutdown).
    void ReleaseLocation();
    void FinishLoad();
    /// The resource cache the location loads into: the reserve world's own, made with the game's
    /// budgets on first use (null when it cannot be made).
    SResourceCache* ResourceCache();
    void DestroyResourceCache();

    SGameResourceCache m_Cache{};
    bool m_CacheCreated = false;
    std::unique_ptr<CLocation> m_Location;
    CGameWorldContainerHooks m_ContainerHooks;
    SSetPropertiesContext m_LoadContext;

    i32 m_Reserve = -1;
    i32 m_RequestedReserve = -1;
    i32 m_DefaultReserve = 0;
    i32 m_ReserveCount = 1;
    i32 m_LoadState = E_LOAD_STATE_IDLE;
    u32 m_PendingRequests = 0;
    CMatrix4f m_StartTransform;
    TReserveCallback m_OnLoaded;
    TReserveCallback m_OnFailed;
};

/// Puts the stand-in's creator in for "CReserveWorld".
void ReserveWorldRegisterSystem();
