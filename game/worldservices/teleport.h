// Teleporting the local player: fade out, suspend physics, move the character and the camera, wait for
// streaming to settle and fade back in; far moves may pass through the Load game state.
#pragma once

#include "components/events/event.h"
#include "engine/math/matrix.h"

/// Everything the teleport touches outside the game world: game states, physics, camera, screen fades,
/// the local player and streaming. The game states fill it in; tests use a fake.
class ITeleportHost
{
public:
    virtual ~ITeleportHost() = default;
    // Game states and physics.
    /// True while the game-state machine is in its Load state.
    virtual bool IsInLoadState() const = 0;
    /// True while the game-state machine is in its Run state.
    virtual bool IsInRunState() const = 0;
    /// Asks the game-state machine for its Load state.
    virtual void RequestLoadState() = 0;
    virtual void SetPhysicsTeleportFlag(bool on) = 0;
    /// Clears the Load state's spawn reset flag.
    virtual void ClearLoadSpawnReset() = 0;
    // Camera.
    virtual CVector3f GetCameraPosition() const = 0;
    virtual void MoveCameraTo(const CMatrix4f& target) = 0;
    // Screen: the overlay fades, the post-effect fade and the "load" UI group.
    virtual void OverlayFadeToBlack(f32 seconds, u32 fade_style) = 0;
    virtual void OverlayFadeFromBlack(f32 seconds) = 0;
    virtual void PostEffectFadeToBlack(f32 seconds) = 0;
    virtual void SetLoadScreenTag(bool on, const char* source, i32 number) = 0;
    /// Ends the HUD's running countdown timer at its next update.
    virtual void EndHudCountdown() = 0;
    // Events posted by name.
    virtual void PostEvent(const char* name) = 0;
    /// Sends the named event at once.
    virtual void SendEvent(const char* name) = 0;
    // The local player and its character.
    virtual bool HasPlayer() const = 0;
    virtual bool HasCharacter() const = 0;
    virtual void NotifyTeleportStarted() = 0;
    virtual bool PlayerHasControl() const = 0;
    virtual void SetPlayerControl(bool on) = 0;
    /// Sets the character's timed guard flag; a countdown of 0 keeps the character's own.
    virtual void SetCharacterGuard(f32 countdown) = 0;
    virtual void SetCharacterTransform(const CMatrix4f& target) = 0;
    virtual void ForceNeutralState() = 0;
    virtual void ClearControllerFlag() = 0;
    virtual void ForceAnimationState(u32 state_hash) = 0;
    virtual bool PlayerInventoryFlag() const = 0;
    virtual void RefreshInventory() = 0;
    virtual void SetCharacterModelVisible() = 0;
    // Streaming.
    virtual bool HasLandscape() const = 0;
    virtual bool IsLandscapeReady() const = 0;
    virtual bool IsStreamerIdle() const = 0;
    virtual bool AreLocationsIdle() const = 0;
};

enum ETeleportState : u32
{
    TELEPORT_IDLE = 0,
    TELEPORT_FADE_ONLY = 1,
    TELEPORT_FADING_OUT = 2,
    TELEPORT_MOVE_DUE = 3,
    TELEPORT_MOVED = 4,
    TELEPORT_WAIT_STREAMING = 5,
    TELEPORT_FINISHING = 6,
};

/// Flag bits of a teleport.
enum ETeleportFlags : u32
{
    E_TELEPORT_FLAG_NO_OVERLAY_FADE = 2,
    E_TELEPORT_FLAG_KEEP_CONTROL_AWAY = 4,
};

/// No animation state to force after the move.
constexpr u32 TELEPORT_NO_ANIMATION_STATE = 0xDEADBEEFu;

/// The options of one teleport request.
struct STeleportRequest
{
    CMatrix4f m_Target;
    u32 m_AnimationState = TELEPORT_NO_ANIMATION_STATE;
    bool m_ThroughLoad = false;
    bool m_Fade = false;
    f32 m_FadeInTime = 0.0f;
    f32 m_FadeOutTime = 0.0f;
    u32 m_Flags = 0;
    /// Sent once when the teleport ends; null for none.
    const NEvent::CEvent* m_CompletionEvent = nullptr;
    bool m_LoadingScreen = false;
    u32 m_FadeStyle = 0;
};

/// The pending teleport of the player and its per-frame state machine.
struct STeleportInfo
{
    u32 m_UpdateState = TELEPORT_IDLE;
    bool m_ThroughLoad = false;
    CMatrix4f m_Target;
    u32 m_AnimationState = TELEPORT_NO_ANIMATION_STATE;
    f32 m_Countdown = 0.0f;
    bool m_Fade = false;
    f32 m_FadeInTime = 0.0f;
    f32 m_FadeOutTime = 0.0f;
    u32 m_Flags = 0;
    NEvent::CEvent m_CompletionEvent;
    bool m_LoadingScreen = false;
    bool m_Faded = false;
};

/// A player spawn point as the teleport uses it.
class ITeleportSpawnPoint
{
public:
    virtual ~ITeleportSpawnPoint() = default;
    virtual CMatrix4f GetTransform() const = 0;
    /// Tells the spawn point that it was used (see PlayerSpawnPointOnUse).
    virtual void OnUse() = 0;
};

/// What a used spawn point does: when `used_event` is bound, sends it with the spawn point as its one
/// object argument and then calls `broadcast_awareness` (position, radius 250); unbound, nothing at all.
void PlayerSpawnPointOnUse(const NEvent::CEvent& used_event, void* spawn_point, const CVector3f& position,
                           void (*broadcast_awareness)(const CVector3f& position, f32 radius));

class CTeleporter
{
public:
    /// Squared distance beyond which a teleport should go through the Load state (500 m).
    static constexpr f32 FAR_TELEPORT_DISTANCE_SQ = 250000.0f;
    /// Hash of "load", the UI group of the loading screen.
    static constexpr u32 LOAD_UI_GROUP = 0x74470070u;

    explicit CTeleporter(ITeleportHost* host) : m_Host(host) {}

    /// Starts a teleport; ignored while one past the fade-only state runs, unless it goes through load.
    void Teleport(const STeleportRequest& request);
    /// Teleports to the spawn point's transform and tells the spawn point it was used; null is reported.
    void TeleportToSpawnPoint(ITeleportSpawnPoint* spawn_point, const STeleportRequest& options);
    /// Blackens the screen at once and waits (fade-only state); only when idle.
    void BeginTeleportFade();
    /// Moves the player at once, without the state machine.
    void TeleportImmediately(const CMatrix4f& target, u32 animation_state);
    /// One frame of the state machine; dt is the unscaled frame time in seconds.
    void Update(f32 dt);
    /// True while a teleport is in progress.
    bool IsTeleporting() const { return m_Info.m_UpdateState != TELEPORT_IDLE; }
    /// True when the landscape is ready, no location loads and the streamer is idle.
    bool IsWorldStreamingSettled() const;

    const STeleportInfo& GetInfo() const { return m_Info; }

private:
    void MoveNow();
    void Finish();

    ITeleportHost* m_Host;
    STeleportInfo m_Info;
};
