// The world centre of the Run state: lead ahead of the moving player, speed class, object pressure and
// the physics re-centring.
#include "game/gamestates/worldcentre.h"

#include "game/gameworld/gameworld.h"

#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gamestates/gamestatesteps.h"
#include "libs/corelibs/base/assert.h"
#include "libs/profile/profiler.h"

namespace
{
// Lead weights: at 60 steps per second the lead settles at 7 x v with a one-second time constant.
constexpr f32 LEAD_KEEP = 0.98333335f;
constexpr f32 LEAD_GAIN = 0.11666667f;
constexpr f32 FAST_SPEED = 40.0f;
constexpr f32 MEDIUM_SPEED = 20.0f;
constexpr i64 TOO_MANY_OBJECTS_SET = 150000;
constexpr i64 TOO_MANY_OBJECTS_CLEAR = 110000;
// Vehicle speed factors start above this speed and reach 1 at twice it.
constexpr f32 VEHICLE_FACTOR_SPEED = 30.0f;

SWorldCentreState s_State;
} // namespace

SWorldCentreState& WorldCentreState()
{
    return s_State;
}

void WorldCentreReset()
{
    s_State.m_LeadOffset = CVector3f();
    s_State.m_VehicleSpeedFactorA = 0.0f;
    s_State.m_VehicleSpeedFactorB = 0.0f;
    s_State.m_TooManyObjects = false;
    s_State.m_MovementClass = -1;
}

CVector3f WorldCentreLead(const CVector3f& old_lead, const CVector3f& velocity)
{
    return old_lead * LEAD_KEEP + velocity * LEAD_GAIN;
}

i32 WorldCentreMovementClass(f32 speed)
{
    if (speed > FAST_SPEED)
        return 0;
    if (speed > MEDIUM_SPEED)
        return 1;
    return -1;
}

bool WorldCentreTooManyObjects(bool was_set, i64 object_count)
{
    if (was_set)
        return object_count >= TOO_MANY_OBJECTS_CLEAR;
    return object_count > TOO_MANY_OBJECTS_SET;
}

void WorldCentreStepPlayer(SWorldCentreState& state, const SWorldCentrePlayerStep& step)
{
    const CVector3f velocity = step.m_Paused ? CVector3f() : step.m_Velocity;
    state.m_LeadOffset = WorldCentreLead(state.m_LeadOffset, velocity);
    state.m_StreamingCentre = step.m_Position + state.m_LeadOffset;
    const f32 speed = velocity.GetLength();
    state.m_MovementClass = WorldCentreMovementClass(speed);
    state.m_TooManyObjects = WorldCentreTooManyObjects(state.m_TooManyObjects, step.m_ObjectCount);
    if (state.m_TooManyObjects || step.m_VehicleKind < 0 || speed <= VEHICLE_FACTOR_SPEED)
        return;
    f32 factor = (speed - VEHICLE_FACTOR_SPEED) / VEHICLE_FACTOR_SPEED;
    if (factor > 1.0f)
        factor = 1.0f;
    if (step.m_VehicleKind == 0 || step.m_VehicleKind == 4)
        state.m_VehicleSpeedFactorA = factor;
    else if (step.m_VehicleKind == 1 || step.m_VehicleKind == 3)
        state.m_VehicleSpeedFactorB = factor;
}

void WorldCentreStepCamera(SWorldCentreState& state)
{
    state.m_LeadOffset = CVector3f();
    state.m_StreamingCentre = state.m_PlayerPosition;
    state.m_MovementClass = -1;
}

bool WorldCentreNeedsRecenter(const CVector3f& physics_centre, const CVector3f& centre)
{
    const CVector3f delta = centre - physics_centre;
    return delta.GetLengthSqrdXZ() > WORLD_CENTRE_RECENTER_DISTANCE * WORLD_CENTRE_RECENTER_DISTANCE;
}

void UpdateCenterPosition()
{
    VD_PROFILE_SCOPE("UpdateCenterPosition");
    s_State.m_VehicleSpeedFactorA = 0.0f;
    s_State.m_VehicleSpeedFactorB = 0.0f;
    NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
    if (!cameras)
        return;
    const CCamera* cam = cameras->GetCurrentCamera();
    VD_ASSERT(cam != NULL);
    if (!cam)
        return;
    s_State.m_PlayerPosition = cam->GetPosition();
    s_State.m_CameraDirection = cam->GetTransform().GetAt();
    s_State.m_CameraFieldValue = cam->GetFov();
    {
        VD_PROFILE_SCOPE("CalcCenterPosition");
        CCharacterManager* characters = CCharacterManager::Instance;
        const CCharacter* player = characters ? characters->GetLocalPlayerCharacter() : nullptr;
        if (player && player->IsActive())
        {
            SWorldCentrePlayerStep step;
            step.m_Position = player->GetPosition();
            step.m_Velocity = player->GetVelocity();
            step.m_Paused = GetPauseReasons() != 0;
            step.m_ObjectCount = CGameObjectFactory::GetLiveObjectCount();
            WorldCentreStepPlayer(s_State, step);
        }
        else
            WorldCentreStepCamera(s_State);
    }
    if (CGameWorld* world = dynamic_cast<CGameWorld*>(IGameWorld::Instance))
    {
        VD_PROFILE_SCOPE("LocationSystemSetPos");
        world->GetLocationSystem().SetPosition(s_State.m_PlayerPosition, s_State.m_StreamingCentre,
                                               s_State.m_VehicleSpeedFactorA, s_State.m_VehicleSpeedFactorB);
    }
    // The spawn system takes the centre here ("SpawnSystem_SetCenter") once it exists.
    if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
    {
        VD_PROFILE_SCOPE("PhysicsSystem_RecenterWorld");
        physics->RecenterIfNeeded(s_State.m_StreamingCentre);
    }
}
