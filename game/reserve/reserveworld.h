// Stands in for the reserve world until the reserves and animal populations exist: the current and
// requested reserve, a load that switches to a reserve and reports it loaded (state 5), the start
// transform, and the per-frame hooks the game states call (which do no animal work yet).
#pragma once

#include <functional>

#include "components/base/appsystem.h"
#include "engine/ulvcore/matrix.h"
#include "game/gameobject/gameupdateinfo.h"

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

    const char* GetName() const override { return "CReserveWorld"; }
    bool Init(const Base::SAppSystemStartup* params) override;
    void Shutdown() override;
    /// One-time set-up of the reserve side once the game systems exist.
    void Initialize();

    /// Starts switching to `reserve`; an index outside the reserve table logs "Trying to switch to an
    /// invalid reserve.", calls `on_failed` and gives false.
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
    /// Advances a requested load; calls the completion callback once the reserve is loaded.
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

protected:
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
