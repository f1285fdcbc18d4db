// The game's teleport host: what the game world's teleport reaches of the game (the game-state machine,
// physics, the cameras, the loading screen, events, the local player and streaming), and its installation.
#pragma once

#include "game/gameobject/gameupdateinfo.h"
#include "game/worldservices/teleport.h"

class CInputContext;

/// Answers the teleport from the systems that exist; each system is reached through its instance at
/// the time of the call, so a missing one is skipped.
class CGameTeleportHost : public ITeleportHost
{
public:
    CGameTeleportHost() = default;
    CGameTeleportHost(const CGameTeleportHost&) = delete;
    CGameTeleportHost& operator=(const CGameTeleportHost&) = delete;

    bool IsInLoadState() const override;
    bool IsInRunState() const override;
    /// Requests the Load state from the game-state machine.
    void RequestLoadState() override;
    void SetPhysicsTeleportFlag(bool on) override;
    void ClearLoadSpawnReset() override;
    /// The game camera's position; without a game camera manager, the current graphics camera's.
    CVector3f GetCameraPosition() const override;
    /// Places the game camera and the current graphics camera at the target at once.
    void MoveCameraTo(const CMatrix4f& target) override;
    void OverlayFadeToBlack(f32 seconds, u32 fade_style) override;
    void OverlayFadeFromBlack(f32 seconds) override;
    void PostEffectFadeToBlack(f32 seconds) override;
    /// Sets or clears the "load" UI group tag with the given source and number.
    void SetLoadScreenTag(bool on, const char* source, i32 number) override;
    void EndHudCountdown() override;
    void PostEvent(const char* name) override;
    void SendEvent(const char* name) override;
    /// The network manager has a local player.
    bool HasPlayer() const override;
    /// The character manager has the local player's character.
    bool HasCharacter() const override;
    void NotifyTeleportStarted() override;
    /// True while the game's input context is not blocked.
    bool PlayerHasControl() const override;
    /// Taking control blocks the input context once; giving it back removes only that block.
    void SetPlayerControl(bool on) override;
    void SetCharacterGuard(f32 countdown) override;
    void SetCharacterTransform(const CMatrix4f& target) override;
    void ForceNeutralState() override;
    void ClearControllerFlag() override;
    void ForceAnimationState(u32 state_hash) override;
    bool PlayerInventoryFlag() const override;
    void RefreshInventory() override;
    void SetCharacterModelVisible() override;
    bool HasLandscape() const override;
    bool IsLandscapeReady() const override;
    bool IsStreamerIdle() const override;
    /// The game world's location system has nothing loading (true without a world).
    bool AreLocationsIdle() const override;

    /// True while this host holds the input block that took the player's control.
    bool HoldsPlayerControl() const { return m_BlockedContext != nullptr; }

private:
    /// The input context this host blocked, null when it holds no block.
    CInputContext* m_BlockedContext = nullptr;
};

/// Makes the game's teleport host current: the Run state's enter installs it into the game world (the
/// world is created during Init, after the game flow), and the Load state's update steps a running
/// teleport before its own step (GameTeleportHostStepLoading).
void GameTeleportHostInstall();
/// Takes the host out of the game world (the world refuses while a teleport runs and keeps it; the host
/// outlives every world) and gives back the control the host took.
void GameTeleportHostUninstall();
/// The game's teleport host (one per process).
CGameTeleportHost& GameTeleportHostGet();
/// Installs the host into the game world when the host is current, the world exists and does not have it
/// yet.
void GameTeleportHostAttach();
/// One Load-state step of a running teleport: the world's post-simulation phase (where the teleport
/// advances) with the object updates skipped and the unscaled step time, since the game clock stands
/// still while loading; once more after the teleport ends, to clear the physics teleport flag.
void GameTeleportHostUpdateLoading(const SGameUpdateInfo& info);
/// True while a teleport through the Load state has not moved the player yet: the load waits, so that
/// it loads the world around where the player lands.
bool GameTeleportHostHoldsLoad();
/// The Load state's teleport step while the host is current: GameTeleportHostUpdateLoading, then whether
/// the load waits this update (GameTeleportHostHoldsLoad). False, doing nothing, while it is not current.
bool GameTeleportHostStepLoading(const SGameUpdateInfo& info);
