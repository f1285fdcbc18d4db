// Per-frame steps the Frontend, Load and Run states share: the pre-update, the pre-render update, the
// developer tools, the pause status and the physics step with its collision and damage processing.
#pragma once

#include <vector>

#include "game/gameobject/gameupdateinfo.h"
#include "libs/corelibs/base/types.h"

/// Operations of neighbouring systems that the shared steps call where those systems' classes do not
/// offer them yet. The program installs one implementation that forwards to the systems; every
/// default does nothing (reports answer false, the device status 0, input counts as active).
class IGameStateFrameServices
{
public:
    /// The installed services, or null (the steps then skip these operations). Not owned.
    static inline IGameStateFrameServices* Instance = nullptr;

    virtual ~IGameStateFrameServices() = default;

    // UI manager
    /// The UI manager's static handlers process their input.
    virtual void UIProcessStaticInput() {}
    /// The UI manager's input-time update.
    virtual void UIUpdateInputTime(f32 clock_frame_step) { (void)clock_frame_step; }
    /// The UI manager's end-of-pre-update step.
    virtual void UIEndPreUpdate() {}

    // Game sound library
    virtual void SoundStartPreSimJob() {}
    virtual void SoundWaitForPreSimJob() {}
    virtual void SoundBeginUpdateRender(f32 render_step, f32 clock_frame_step, f32 frame_fraction)
    {
        (void)render_step;
        (void)clock_frame_step;
        (void)frame_fraction;
    }
    /// End-of-render step (the library itself decides whether to act).
    virtual void SoundFinishUpdateRender() {}
    /// Waits for the sound system's render-time update (the light render path); nothing to wait for by
    /// default.
    virtual void SoundWaitForUpdateRender() {}

    // Online
    /// The Steam account manager's per-frame update, when it exists.
    virtual void UpdateSteamAccount() {}

    // Input devices and input manager
    /// The input device manager's device status value.
    virtual u32 GetInputDeviceStatus() const { return 0; }
    /// The process-wide device-change flag.
    virtual bool IsDeviceChangePending() const { return false; }
    virtual void ClearDeviceChangePending() {}
    /// The steering objects (each when it exists) and the special cameras handle a device change.
    virtual void HandleDeviceChange() {}
    /// False when the input device manager reports input as inactive.
    virtual bool IsInputActive() const { return true; }
    virtual void InputUpdate(f32 step_time) { (void)step_time; }
    virtual void InputUpdateRender(f32 step_time) { (void)step_time; }

    // Game camera manager
    virtual void CameraUpdateRender(f32 render_step, f32 frame_fraction, f32 clock_frame_step)
    {
        (void)render_step;
        (void)frame_fraction;
        (void)clock_frame_step;
    }
    virtual void CameraPostUpdateRender() {}
    /// True while a pausing camera is active.
    virtual bool IsCameraPausing() const { return false; }

    // Pause reports of the debug menu and the game's event handler
    virtual bool IsDebugMenuPausing() const { return false; }
    virtual bool IsEventHandlerPausing() const { return false; }

    // Graphics engine, render-resource deletion
    /// The graphics engine's per-frame animation step (render engine time, UV animations).
    virtual void GraphicsAdvanceAnimation(f32 render_step) { (void)render_step; }
    /// Returns once the draw thread has finished its frame.
    virtual void WaitForDrawThread() {}
    /// Releases the render items the ambient-occlusion volume manager queued for deletion.
    virtual void ReleaseOcclusionVolumeItems() {}
    /// Deletes the model-instance manager's queued instances, when that manager exists.
    virtual void DeleteQueuedModelInstances() {}
};

/// One collision of the last physics step, as the physics system records it.
struct SPhysicsCollisionRecord
{
    u8 m_Data[104];
};

/// The physics system's per-step collision list and post-simulation callbacks.
class IPhysicsStepEvents
{
public:
    static inline IPhysicsStepEvents* Instance = nullptr;
    virtual ~IPhysicsStepEvents() = default;
    /// Appends the collision records of the last step to `out`.
    virtual void CollectCollisions(std::vector<SPhysicsCollisionRecord>& out) = 0;
    /// Empties the collision list.
    virtual void ClearCollisions() = 0;
    /// Fires the post-simulation callbacks; the caller holds the world's write mark.
    virtual void FirePostSimulationCallbacks(f32 dt) = 0;
};

/// The object collision handler of the physics game objects.
class IObjectCollisionHandler
{
public:
    static inline IObjectCollisionHandler* Instance = nullptr;
    virtual ~IObjectCollisionHandler() = default;
    /// Prepares the frame's physics effect layer before the records arrive.
    virtual void PrepareEffectLayer() = 0;
    virtual void ProcessCollision(const SPhysicsCollisionRecord& record) = 0;
};

/// The game vehicle system's collision processing.
class IGameVehicleCollisions
{
public:
    static inline IGameVehicleCollisions* Instance = nullptr;
    virtual ~IGameVehicleCollisions() = default;
    virtual void ProcessCollisions() = 0;
};

/// The damage listener system.
class IDamageListenerSystem
{
public:
    static inline IDamageListenerSystem* Instance = nullptr;
    virtual ~IDamageListenerSystem() = default;
    /// Processes the queued damage events.
    virtual void ProcessEvents() = 0;
};

/// The pre-update: UI input, the sound library's pre-simulation job, the Steam account, device
/// changes, the state-name overlay ("debug_gamestates"), the input manager (unless input is suspended)
/// and the UI manager's input-time update.
void GameState_PreUpdate(const SGameUpdateInfo& info);
/// Before every state's render update: the input manager's render-time update (unless suspended), the
/// game camera manager's render update and the start of the sound library's render update.
void GameState_PreUpdateRender(const SGameUpdateInfo& info);
/// True when setting 35 is on (positive) and the input device manager reports input as inactive.
bool GameStateIsInputSuspended();

/// The physics step: when the game clock's time scale is at least 0.1, the physics system exists and
/// "debug_physics_update" is 1, the physics system's update with `dt`; then, whatever the time scale,
/// the collision records go to the object collision handler and the vehicle system, the damage
/// listener processes its events and the post-simulation callbacks fire. The caller holds the physics
/// world's write mark (asserted; without it the callbacks are not fired).
void GameState_UpdatePhysics(f32 dt);
/// The "debug_physics_update" value ("Do game physics", default 1).
u32& GameStateDebugPhysicsUpdate();
/// The "debug_gamestates" switch ("Toggle gamestate debugging", default off).
bool& GameStateDebugGameStates();
/// Registers "debug_physics_update" and "debug_gamestates" on the console when one exists; false when
/// none does.
bool GameStateRegisterConsoleVariables();
/// Gives the game system manager the physics world's write mark (over the physics system, when it
/// exists) for its init thread and its teardown; the manager's other hooks stay.
void GameStateInstallSystemManagerHooks();
/// The developer tools' frame under the physics world's write mark: keyboard router, hot keys, then the
/// console (each when it exists).
void GameState_UpdateDeveloperTools(f32 dt);

/// Pause-reason bits: a pausing camera, the debug menu, the event handler's pause flag, the pause
/// utility in its paused state.
enum EPauseReason : u32
{
    E_PAUSE_REASON_CAMERA = 0x01,
    E_PAUSE_REASON_DEBUG_MENU = 0x02,
    E_PAUSE_REASON_EVENT_HANDLER = 0x10,
    E_PAUSE_REASON_PAUSE_UTILITY = 0x40,
};
/// The pause reasons that hold now (systems that do not exist add none).
u32 GetPauseReasons();
/// In Frontend and Run only: the pause utility's step with the camera step time, then the game clock
/// is paused exactly when a pause reason holds (sampled once).
void UpdatePausedStatus(const SGameUpdateInfo& info);
/// The same with only a step time (used as the camera step time).
void UpdatePausedStatus(f32 step_time);
