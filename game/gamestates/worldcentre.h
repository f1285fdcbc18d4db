// Where the world is centred each simulation step (streaming, physics re-centring, spawning): at the
// local player's character led ahead along its movement, or at the camera without an active player.
#pragma once

#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// The Run state's centre values (process-wide, main thread).
struct SWorldCentreState
{
    CVector3f m_PlayerPosition;                            ///< `PlayerPosition`: the camera's focus position
    CVector3f m_CameraDirection = CVector3f(0.0f, 0.0f, 1.0f); ///< `CameraDirection`: the camera's Z axis
    f32 m_CameraFieldValue = 0.0f;                         ///< `CameraFieldValue`: the camera's field of view
    CVector3f m_LeadOffset;                                ///< `LeadOffset`
    CVector3f m_StreamingCentre;                           ///< `StreamingCentre`
    f32 m_VehicleSpeedFactorA = 0.0f;                      ///< vehicle kinds 0 and 4
    f32 m_VehicleSpeedFactorB = 0.0f;                      ///< vehicle kinds 1 and 3
    bool m_TooManyObjects = false;                         ///< `TooManyObjects`
    /// The movement class handed to the renderer: 0 fast, 1 medium, -1 slow or no player.
    i32 m_MovementClass = -1;
};

/// The process-wide centre values.
SWorldCentreState& WorldCentreState();
/// Entering the Run state: lead offset, speed factors and the object flag cleared, movement class -1.
void WorldCentreReset();

/// One step of the player branch.
struct SWorldCentrePlayerStep
{
    CVector3f m_Position;  ///< the character's position
    CVector3f m_Velocity;  ///< the vehicle's velocity when it sits in one, else its own
    i32 m_VehicleKind = -1; ///< kind of the vehicle it sits in, -1 for none
    bool m_Paused = false; ///< a pause reason holds: the velocity counts as zero
    i64 m_ObjectCount = 0; ///< live game objects
};

/// Horizontal distance beyond which the physics world is re-centred.
constexpr f32 WORLD_CENTRE_RECENTER_DISTANCE = 500.0f;

/// The smoothed lead: old x 59/60 + v x 7/60 per component.
CVector3f WorldCentreLead(const CVector3f& old_lead, const CVector3f& velocity);
/// 0 above 40 m/s, 1 above 20 m/s, else -1.
i32 WorldCentreMovementClass(f32 speed);
/// The object flag with hysteresis: set above 150,000 live objects, cleared below 110,000.
bool WorldCentreTooManyObjects(bool was_set, i64 object_count);
/// The player branch: lead, centre, movement class, object flag and vehicle speed factors.
void WorldCentreStepPlayer(SWorldCentreState& state, const SWorldCentrePlayerStep& step);
/// The branch without an active player character: no lead, centred on `PlayerPosition`.
void WorldCentreStepCamera(SWorldCentreState& state);
/// True when a world centred at `physics_centre` must move to `centre` (x-z distance above 500 m).
bool WorldCentreNeedsRecenter(const CVector3f& physics_centre, const CVector3f& centre);

/// The Run state's step: reads the current camera and the local player's character, moves the centre
/// and re-centres the physics world when it is far. Nothing without a camera manager; asserts
/// "cam != NULL" when it has no current camera.
void UpdateCenterPosition();
