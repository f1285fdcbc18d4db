// The kit's world over Bullet's discrete dynamics world: the body and constraint buffers, shapes, the
// one-step simulation with its phase notifications, the broad-phase and activation notifications and
// the shift of the whole world.
#include <cmath>
#include <new>

#include "platform/physicskit/physicskit_local.h"

/// Bullet's world with the kit's phase notification between the collide and the solve phase.
class CPhysicsKitDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    CPhysicsKitDynamicsWorld(SPhysicsKitWorld* owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                             btConstraintSolver* solver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Owner(owner)
    {
    }

    /// The rigid bodies that move (dynamic and keyframed ones) in the world.
    btAlignedObjectArray<btRigidBody*>& GetMovingBodies() { return m_nonStaticRigidBodies; }

protected:
    // The islands are the last work of the collide phase; the solver runs next.
    void calculateSimulationIslands() override
    {
        btDiscreteDynamicsWorld::calculateSimulationIslands();
        PhysicsKitCollideDropContacts(m_Owner);
        const SPhysicsKitWorldCallbacks& callbacks = m_Owner->m_Callbacks;
        if (callbacks.m_SolveBegin)
            callbacks.m_SolveBegin(callbacks.m_User, m_Owner);
    }

private:
    SPhysicsKitWorld* m_Owner;
};

namespace
{
template <typename T>
T* NewArray(uint32_t count)
{
    void* block = PhysicsKitAlloc(sizeof(T) * count, alignof(T) > 16 ? alignof(T) : 16);
    if (!block)
        return nullptr;
    T* items = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

template <typename T>
void DeleteArray(T* items, uint32_t count)
{
    if (!items)
        return;
    for (uint32_t i = 0; i < count; ++i)
        items[i].~T();
    PhysicsKitFree(items);
}


SPhysicsKitVector4 FromBt(const btVector3& v, float w)
{
    return SPhysicsKitVector4{float(v.x()), float(v.y()), float(v.z()), w};
}

bool IsFiniteQuaternion(const SPhysicsKitQuaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

/// A refused transform is reported once per refusal, with the kit's own message id.
int32_t RefuseNonFinite()
{
    VD_PHYSICSKIT_REPORT(E_PHYSICSKIT_MESSAGE_ERROR, E_PHYSICSKIT_MESSAGE_ID_NON_FINITE_TRANSFORM,
                         "body transform is not finite; the change is refused");
    return E_PHYSICSKIT_RESULT_NON_FINITE;
}

btTransform MakeTransform(const SPhysicsKitVector4& position, const SPhysicsKitQuaternion& orientation)
{
    btQuaternion rotation(orientation.x, orientation.y, orientation.z, orientation.w);
    // The engine needs a unit rotation; a zero quaternion becomes the identity.
    if (rotation.length2() > btScalar(0))
        rotation.normalize();
    else
        rotation = btQuaternion::getIdentity();
    return btTransform(rotation, PhysicsKitToBt(position));
}

SPhysicsKitBody* GetBody(SPhysicsKitWorld* world, uint32_t body)
{
    return PhysicsKitFindBody(world, body);
}

const SPhysicsKitBody* GetBody(const SPhysicsKitWorld* world, uint32_t body)
{
    return PhysicsKitFindBody(world, body);
}

/// The body of an operation that needs an engine body (not the fixed one): null and a report otherwise.
SPhysicsKitBody* GetMovableBody(SPhysicsKitWorld* world, uint32_t body, int32_t* out_result)
{
    SPhysicsKitBody* record = GetBody(world, body);
    if (!record)
    {
        VD_PHYSICSKIT_REPORT(E_PHYSICSKIT_MESSAGE_ASSERT, E_PHYSICSKIT_MESSAGE_ID_INVALID_BODY, "body.isValid()");
        *out_result = E_PHYSICSKIT_RESULT_INVALID_BODY;
        return nullptr;
    }
    if (!record->m_Body)
    {
        *out_result = E_PHYSICSKIT_RESULT_FIXED_BODY;
        return nullptr;
    }
    *out_result = E_PHYSICSKIT_RESULT_OK;
    return record;
}

/// True when the body counts as in the world for a constraint (the fixed body always does).
bool IsInWorldForConstraint(const SPhysicsKitWorld* world, uint32_t body)
{
    if (body == PHYSICSKIT_FIXED_BODY_ID)
        return true;
    const SPhysicsKitBody* record = GetBody(world, body);
    return record && record->m_Added && !record->m_PendingAdd;
}

/// Puts the engine's constraint into the engine's world, or takes it out, as its bodies allow.
void RefreshConstraint(SPhysicsKitWorld* world, SPhysicsKitConstraint& constraint)
{
    const bool wanted = constraint.m_Valid && constraint.m_Enabled && constraint.m_Constraint &&
                        IsInWorldForConstraint(world, constraint.m_BodyA) &&
                        IsInWorldForConstraint(world, constraint.m_BodyB);
    if (wanted == constraint.m_InWorld)
        return;
    // Linked bodies do not collide with each other; the fixed body collides with nothing anyway (and,
    // being the engine's process-wide object, is left without references to our constraints).
    if (wanted)
        world->m_World->addConstraint(constraint.m_Constraint, constraint.m_BodyB != PHYSICSKIT_FIXED_BODY_ID);
    else
        world->m_World->removeConstraint(constraint.m_Constraint);
    constraint.m_InWorld = wanted;
}

/// Runs over the constraints on a body.
template <typename TFunction>
void ForConstraintsOf(SPhysicsKitWorld* world, uint32_t body, TFunction function)
{
    for (uint32_t i = 0; i < world->m_ConstraintHighWater; ++i)
    {
        SPhysicsKitConstraint& constraint = world->m_Constraints[i];
        if (constraint.m_Valid && (constraint.m_BodyA == body || constraint.m_BodyB == body))
            function(constraint);
    }
}

/// Ends the engine's side of a constraint: out of the engine's world, engine object gone.
void DropEngineConstraint(SPhysicsKitWorld* world, SPhysicsKitConstraint& constraint)
{
    if (constraint.m_InWorld)
        world->m_World->removeConstraint(constraint.m_Constraint);
    constraint.m_InWorld = false;
    delete constraint.m_Constraint;
    constraint.m_Constraint = nullptr;
}

bool IsInside(const btVector3& minimum, const btVector3& maximum, const SPhysicsKitAabb& box)
{
    return minimum.x() >= box.m_Min.x && minimum.y() >= box.m_Min.y && minimum.z() >= box.m_Min.z &&
           maximum.x() <= box.m_Max.x && maximum.y() <= box.m_Max.y && maximum.z() <= box.m_Max.z;
}

void AddNow(SPhysicsKitWorld* world, uint32_t body)
{
    SPhysicsKitBody& record = world->m_Bodies[body];
    world->m_World->addRigidBody(record.m_Body);
    if (record.m_PendingActivation == E_PHYSICSKIT_ACTIVATION_ACTIVATE || record.m_MotionType != E_PHYSICSKIT_MOTION_STATIC)
        record.m_Body->activate(true);
    record.m_OutsideBroadphase = false;
    record.m_WasActive = record.m_Body->isActive();
    ForConstraintsOf(world, body, [world](SPhysicsKitConstraint& c) { RefreshConstraint(world, c); });
    const SPhysicsKitWorldCallbacks& callbacks = world->m_Callbacks;
    if (callbacks.m_BodyAdded)
        callbacks.m_BodyAdded(callbacks.m_User, world, body);
}

void CommitPendingAdds(SPhysicsKitWorld* world)
{
    if (world->m_PendingAdds == 0)
        return;
    world->m_PendingAdds = 0;
    for (uint32_t i = 1; i < world->m_BodyCapacity; ++i)
    {
        SPhysicsKitBody& record = world->m_Bodies[i];
        if (!record.m_Valid || !record.m_PendingAdd)
            continue;
        record.m_PendingAdd = false;
        AddNow(world, i);
    }
}

void PreTick(btDynamicsWorld* engine_world, btScalar step_time)
{
    SPhysicsKitWorld* world = static_cast<SPhysicsKitWorld*>(engine_world->getWorldUserInfo());
    const SPhysicsKitWorldCallbacks& callbacks = world->m_Callbacks;
    if (callbacks.m_PreCollide)
        callbacks.m_PreCollide(callbacks.m_User, world, float(step_time));
}

/// After a step: which moving bodies left the broad-phase box and which woke up or fell asleep.
void CollectStepNotifications(SPhysicsKitWorld* world)
{
    world->m_ExitedBodies.resize(0);
    world->m_ActivationBodies.resize(0);
    const bool track_activation = world->m_Callbacks.m_BodyActivation != nullptr;
    btAlignedObjectArray<btRigidBody*>& moving = world->m_World->GetMovingBodies();
    for (int i = 0; i < moving.size(); ++i)
    {
        btRigidBody* engine_body = moving[i];
        const uint32_t id = uint32_t(engine_body->getUserIndex());
        if (id >= world->m_BodyCapacity)
            continue;
        SPhysicsKitBody& record = world->m_Bodies[id];
        const bool active = engine_body->isActive();
        if (active)
        {
            const btBroadphaseProxy* proxy = engine_body->getBroadphaseHandle();
            const bool inside = proxy && IsInside(proxy->m_aabbMin, proxy->m_aabbMax, world->m_BroadphaseAabb);
            if (!inside && !record.m_OutsideBroadphase)
                world->m_ExitedBodies.push_back(id);
            record.m_OutsideBroadphase = !inside;
        }
        if (track_activation && record.m_MotionType == E_PHYSICSKIT_MOTION_DYNAMIC && active != record.m_WasActive)
            world->m_ActivationBodies.push_back(id);
        record.m_WasActive = active;
    }
}

void RaiseStepNotifications(SPhysicsKitWorld* world)
{
    const SPhysicsKitWorldCallbacks callbacks = world->m_Callbacks;
    if (callbacks.m_BodyExitedBroadphase)
        for (int i = 0; i < world->m_ExitedBodies.size(); ++i)
            callbacks.m_BodyExitedBroadphase(callbacks.m_User, world, world->m_ExitedBodies[i]);
    if (callbacks.m_BodyActivation)
        for (int i = 0; i < world->m_ActivationBodies.size(); ++i)
        {
            const uint32_t id = world->m_ActivationBodies[i];
            const SPhysicsKitBody* record = GetBody(world, id);
            // A body an earlier notification removed or destroyed is not reported.
            if (record && record->m_Added && record->m_Body)
                callbacks.m_BodyActivation(callbacks.m_User, world, id, record->m_Body->isActive());
        }
}


bool IsPositiveSize(float value)
{
    return std::isfinite(value) && value > 0.0f;
}
} // namespace

int32_t PhysicsKitWrapShape(btCollisionShape* engine_shape, int32_t type, SPhysicsKitShape** out_shape)
{
    if (!engine_shape)
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    void* block = PhysicsKitAlloc(sizeof(SPhysicsKitShape), 16);
    if (!block)
    {
        delete engine_shape;
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    SPhysicsKitShape* shape = new (block) SPhysicsKitShape();
    shape->m_Shape = engine_shape;
    shape->m_Type = type;
    *out_shape = shape;
    return E_PHYSICSKIT_RESULT_OK;
}

SPhysicsKitBody* PhysicsKitFindBody(SPhysicsKitWorld* world, uint32_t body)
{
    if (!world || body >= world->m_BodyCapacity || !world->m_Bodies[body].m_Valid)
        return nullptr;
    return &world->m_Bodies[body];
}

const SPhysicsKitBody* PhysicsKitFindBody(const SPhysicsKitWorld* world, uint32_t body)
{
    return PhysicsKitFindBody(const_cast<SPhysicsKitWorld*>(world), body);
}

btDiscreteDynamicsWorld* PhysicsKitEngineWorld(SPhysicsKitWorld* world)
{
    return world->m_World;
}

// Shapes ----------------------------------------------------------------------------------------------------
int32_t PhysicsKitShapeCreateSphere(float radius, SPhysicsKitShape** out_shape)
{
    if (!out_shape || !IsPositiveSize(radius))
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    return PhysicsKitWrapShape(new btSphereShape(radius), E_PHYSICSKIT_SHAPE_SPHERE, out_shape);
}

int32_t PhysicsKitShapeCreateCapsule(float radius, float height, SPhysicsKitShape** out_shape)
{
    if (!out_shape || !IsPositiveSize(radius) || !IsPositiveSize(height) || height < 2.0f * radius)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    return PhysicsKitWrapShape(new btCapsuleShape(radius, height - 2.0f * radius), E_PHYSICSKIT_SHAPE_CAPSULE, out_shape);
}

int32_t PhysicsKitShapeCreateBox(const SPhysicsKitVector4& half_extents, SPhysicsKitShape** out_shape)
{
    if (!out_shape || !IsPositiveSize(half_extents.x) || !IsPositiveSize(half_extents.y) ||
        !IsPositiveSize(half_extents.z))
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    return PhysicsKitWrapShape(new btBoxShape(PhysicsKitToBt(half_extents)), E_PHYSICSKIT_SHAPE_BOX, out_shape);
}

void PhysicsKitShapeAddReference(SPhysicsKitShape* shape)
{
    if (shape)
        ++shape->m_References;
}

void PhysicsKitShapeRemoveReference(SPhysicsKitShape* shape)
{
    if (!shape || --shape->m_References > 0)
        return;
    delete shape->m_Shape;
    PhysicsKitShapeFreeData(shape);
    shape->~SPhysicsKitShape();
    PhysicsKitFree(shape);
}

int32_t PhysicsKitShapeGetType(const SPhysicsKitShape* shape)
{
    return shape ? shape->m_Type : -1;
}

// World -------------------------------------------------------------------------------------------------------
int32_t PhysicsKitWorldCreate(const SPhysicsKitWorldParams* params, SPhysicsKitWorld** out_world)
{
    if (!params || !out_world || params->m_BodyCapacity < 1 || params->m_BodyCapacity >= PHYSICSKIT_INVALID_ID ||
        params->m_ConstraintCapacity >= PHYSICSKIT_INVALID_ID)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    if (!PhysicsKitBaseIsInitialized())
        return E_PHYSICSKIT_RESULT_NOT_INITIALIZED;
    *out_world = nullptr;
    void* block = PhysicsKitAlloc(sizeof(SPhysicsKitWorld), alignof(SPhysicsKitWorld));
    if (!block)
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    SPhysicsKitWorld* world = new (block) SPhysicsKitWorld();
    world->m_BroadphaseAabb = params->m_BroadphaseAabb;
    world->m_Bodies = NewArray<SPhysicsKitBody>(params->m_BodyCapacity);
    world->m_Constraints = params->m_ConstraintCapacity ? NewArray<SPhysicsKitConstraint>(params->m_ConstraintCapacity)
                                                        : nullptr;
    if (!world->m_Bodies || (params->m_ConstraintCapacity && !world->m_Constraints))
    {
        DeleteArray(world->m_Bodies, params->m_BodyCapacity);
        DeleteArray(world->m_Constraints, params->m_ConstraintCapacity);
        world->~SPhysicsKitWorld();
        PhysicsKitFree(block);
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    world->m_BodyCapacity = params->m_BodyCapacity;
    world->m_ConstraintCapacity = params->m_ConstraintCapacity;
    // Free lists in ascending order: the first bodies made get ids 1, 2, 3...
    for (uint32_t i = params->m_BodyCapacity; i-- > 1;)
    {
        world->m_Bodies[i].m_NextFree = world->m_FreeBody;
        world->m_FreeBody = i;
    }
    for (uint32_t i = params->m_ConstraintCapacity; i-- > 0;)
    {
        world->m_Constraints[i].m_NextFree = world->m_FreeConstraint;
        world->m_FreeConstraint = i;
    }
    world->m_Bodies[PHYSICSKIT_FIXED_BODY_ID].m_Valid = true;
    world->m_Bodies[PHYSICSKIT_FIXED_BODY_ID].m_Added = true;
    world->m_BodyCount = 1;

    world->m_Configuration = new btDefaultCollisionConfiguration();
    world->m_Dispatcher = new btCollisionDispatcher(world->m_Configuration);
    world->m_Broadphase = new btDbvtBroadphase();
    world->m_Solver = new btSequentialImpulseConstraintSolver();
    world->m_World = new CPhysicsKitDynamicsWorld(world, world->m_Dispatcher, world->m_Broadphase, world->m_Solver,
                                                  world->m_Configuration);
    world->m_World->setGravity(PhysicsKitToBt(params->m_Gravity));
    world->m_World->getSolverInfo().m_numIterations = int(params->m_SolverIterations ? params->m_SolverIterations : 1);
    world->m_World->setInternalTickCallback(&PreTick, world, true);
    if (!PhysicsKitCollideInit(world))
    {
        PhysicsKitWorldDestroy(world);
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    *out_world = world;
    return E_PHYSICSKIT_RESULT_OK;
}

void PhysicsKitWorldDestroy(SPhysicsKitWorld* world)
{
    if (!world)
        return;
    for (uint32_t i = 0; i < world->m_ConstraintHighWater; ++i)
        if (world->m_Constraints[i].m_Valid)
            DropEngineConstraint(world, world->m_Constraints[i]);
    for (uint32_t i = 0; i < world->m_BodyCapacity; ++i)
    {
        SPhysicsKitBody& record = world->m_Bodies[i];
        if (!record.m_Body)
            continue;
        if (record.m_Added && !record.m_PendingAdd)
            world->m_World->removeRigidBody(record.m_Body);
        delete record.m_Body;
        PhysicsKitShapeRemoveReference(record.m_Shape);
    }
    delete world->m_World;
    PhysicsKitCollideQuit(world);
    delete world->m_Solver;
    delete world->m_Broadphase;
    delete world->m_Dispatcher;
    delete world->m_Configuration;
    DeleteArray(world->m_Bodies, world->m_BodyCapacity);
    DeleteArray(world->m_Constraints, world->m_ConstraintCapacity);
    world->~SPhysicsKitWorld();
    PhysicsKitFree(world);
}

void PhysicsKitWorldSetCallbacks(SPhysicsKitWorld* world, const SPhysicsKitWorldCallbacks* callbacks)
{
    if (world)
        world->m_Callbacks = callbacks ? *callbacks : SPhysicsKitWorldCallbacks();
}

void PhysicsKitWorldGetBroadphaseAabb(const SPhysicsKitWorld* world, SPhysicsKitAabb* out_aabb)
{
    if (world && out_aabb)
        *out_aabb = world->m_BroadphaseAabb;
}

uint32_t PhysicsKitWorldGetBodyCapacity(const SPhysicsKitWorld* world)
{
    return world ? world->m_BodyCapacity : 0;
}

uint32_t PhysicsKitWorldGetBodyCount(const SPhysicsKitWorld* world)
{
    return world ? world->m_BodyCount : 0;
}

uint32_t PhysicsKitWorldGetConstraintCapacity(const SPhysicsKitWorld* world)
{
    return world ? world->m_ConstraintCapacity : 0;
}

uint32_t PhysicsKitWorldGetActiveBodyCount(const SPhysicsKitWorld* world)
{
    if (!world)
        return 0;
    uint32_t count = 0;
    btAlignedObjectArray<btRigidBody*>& moving = world->m_World->GetMovingBodies();
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->isActive() && !moving[i]->isStaticOrKinematicObject())
            ++count;
    return count;
}

int32_t PhysicsKitWorldStep(SPhysicsKitWorld* world, float step_time)
{
    if (!world || !std::isfinite(step_time) || step_time < 0.0f)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    CommitPendingAdds(world);
    world->m_Stepping = true;
    // No sub-steps: exactly one step of the given length.
    world->m_World->stepSimulation(step_time, 0, step_time);
    CollectStepNotifications(world);
    world->m_Stepping = false;
    RaiseStepNotifications(world);
    return E_PHYSICSKIT_RESULT_OK;
}

void PhysicsKitWorldHousekeep(SPhysicsKitWorld* world)
{
    if (world && !world->m_Stepping)
        CommitPendingAdds(world);
}

bool PhysicsKitWorldIsStepping(const SPhysicsKitWorld* world)
{
    return world && world->m_Stepping;
}

int32_t PhysicsKitWorldShift(SPhysicsKitWorld* world, const SPhysicsKitVector4& offset)
{
    if (!world)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    if (!PhysicsKitIsFinite3(offset))
        return RefuseNonFinite();
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    const btVector3 shift = PhysicsKitToBt(offset);
    for (uint32_t i = 1; i < world->m_BodyCapacity; ++i)
    {
        SPhysicsKitBody& record = world->m_Bodies[i];
        if (!record.m_Valid || !record.m_Body)
            continue;
        btRigidBody* body = record.m_Body;
        btTransform transform = body->getWorldTransform();
        transform.getOrigin() += shift;
        body->setWorldTransform(transform);
        btTransform interpolation = body->getInterpolationWorldTransform();
        interpolation.getOrigin() += shift;
        body->setInterpolationWorldTransform(interpolation);
        if (record.m_Added && !record.m_PendingAdd)
            world->m_World->updateSingleAabb(body);
    }
    // Constraints on the fixed body hold their world-side pivot in world coordinates.
    for (uint32_t i = 0; i < world->m_ConstraintHighWater; ++i)
    {
        SPhysicsKitConstraint& constraint = world->m_Constraints[i];
        if (!constraint.m_Valid || constraint.m_BodyB != PHYSICSKIT_FIXED_BODY_ID)
            continue;
        constraint.m_PivotB += shift;
        if (constraint.m_Constraint)
            constraint.m_Constraint->setPivotB(constraint.m_PivotB);
    }
    return E_PHYSICSKIT_RESULT_OK;
}

// Bodies --------------------------------------------------------------------------------------------------------
int32_t PhysicsKitBodyCreate(SPhysicsKitWorld* world, const SPhysicsKitBodyParams* params, uint32_t* out_body)
{
    if (!world || !params || !out_body)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    *out_body = PHYSICSKIT_INVALID_ID;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    if (!PhysicsKitIsFinite3(params->m_Position) || !IsFiniteQuaternion(params->m_Orientation))
        return RefuseNonFinite();
    if (!params->m_Shape || params->m_MotionType < E_PHYSICSKIT_MOTION_STATIC ||
        params->m_MotionType > E_PHYSICSKIT_MOTION_KEYFRAMED)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    // The engine moves no mesh: a mesh body is static or keyframed.
    if ((params->m_Shape->m_Type == E_PHYSICSKIT_SHAPE_COMPRESSED_MESH ||
         params->m_Shape->m_Type == E_PHYSICSKIT_SHAPE_EXTERN_MESH) &&
        params->m_MotionType == E_PHYSICSKIT_MOTION_DYNAMIC)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    if (params->m_MaterialId >= world->m_MaterialCount)
        return E_PHYSICSKIT_RESULT_INVALID_MATERIAL;
    if (world->m_FreeBody == PHYSICSKIT_INVALID_ID)
        return E_PHYSICSKIT_RESULT_BODY_BUFFER_FULL;
    const bool dynamic = params->m_MotionType == E_PHYSICSKIT_MOTION_DYNAMIC;
    const btScalar mass = dynamic ? (params->m_Mass > 0.0f && std::isfinite(params->m_Mass) ? params->m_Mass : 1.0f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic)
        params->m_Shape->m_Shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, params->m_Shape->m_Shape, inertia);
    info.m_startWorldTransform = MakeTransform(params->m_Position, params->m_Orientation);
    btRigidBody* engine_body = new btRigidBody(info);
    if (!engine_body)
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    if (params->m_MotionType == E_PHYSICSKIT_MOTION_KEYFRAMED)
    {
        engine_body->setCollisionFlags(engine_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        engine_body->setActivationState(DISABLE_DEACTIVATION);
    }
    const uint32_t id = world->m_FreeBody;
    SPhysicsKitBody& record = world->m_Bodies[id];
    world->m_FreeBody = record.m_NextFree;
    record = SPhysicsKitBody();
    record.m_Body = engine_body;
    record.m_Shape = params->m_Shape;
    PhysicsKitShapeAddReference(params->m_Shape);
    record.m_Flags = params->m_Flags;
    record.m_FilterInfo = params->m_CollisionFilterInfo;
    record.m_MotionType = params->m_MotionType;
    record.m_MaterialId = params->m_MaterialId;
    record.m_Valid = true;
    engine_body->setUserIndex(int(id));
    engine_body->setUserPointer(world);
    ++world->m_BodyCount;
    PhysicsKitCollideBodyCreated(world, id);
    *out_body = id;
    const SPhysicsKitWorldCallbacks& callbacks = world->m_Callbacks;
    if (callbacks.m_BodyCreated)
        callbacks.m_BodyCreated(callbacks.m_User, world, id);
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyDestroy(SPhysicsKitWorld* world, uint32_t body)
{
    int32_t result = E_PHYSICSKIT_RESULT_OK;
    SPhysicsKitBody* record = GetMovableBody(world, body, &result);
    if (!record)
        return result;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    if (record->m_Added)
        PhysicsKitBodyRemove(world, body, E_PHYSICSKIT_ACTIVATION_KEEP);
    const SPhysicsKitWorldCallbacks& callbacks = world->m_Callbacks;
    if (callbacks.m_BodyDestroyed)
        callbacks.m_BodyDestroyed(callbacks.m_User, world, body);
    // A notification may have destroyed the body already.
    record = GetBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_OK;
    ForConstraintsOf(world, body, [world](SPhysicsKitConstraint& c) { DropEngineConstraint(world, c); });
    PhysicsKitCollideBodyDestroyed(world, body);
    delete record->m_Body;
    PhysicsKitShapeRemoveReference(record->m_Shape);
    *record = SPhysicsKitBody();
    record->m_NextFree = world->m_FreeBody;
    world->m_FreeBody = body;
    --world->m_BodyCount;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyAdd(SPhysicsKitWorld* world, uint32_t body, int32_t activation, bool deferred)
{
    int32_t result = E_PHYSICSKIT_RESULT_OK;
    SPhysicsKitBody* record = GetMovableBody(world, body, &result);
    if (!record)
        return result;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    if (record->m_Added)
        return E_PHYSICSKIT_RESULT_OK;
    record->m_Added = true;
    record->m_PendingActivation = activation;
    if (deferred)
    {
        record->m_PendingAdd = true;
        ++world->m_PendingAdds;
        return E_PHYSICSKIT_RESULT_OK;
    }
    AddNow(world, body);
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyRemove(SPhysicsKitWorld* world, uint32_t body, int32_t activation)
{
    int32_t result = E_PHYSICSKIT_RESULT_OK;
    SPhysicsKitBody* record = GetMovableBody(world, body, &result);
    if (!record)
        return result;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    if (!record->m_Added)
        return E_PHYSICSKIT_RESULT_OK;
    const bool was_pending = record->m_PendingAdd;
    record->m_Added = false;
    record->m_PendingAdd = false;
    record->m_OutsideBroadphase = false;
    if (was_pending)
        return E_PHYSICSKIT_RESULT_OK; // never joined: nothing to tell
    ForConstraintsOf(world, body, [world](SPhysicsKitConstraint& c) { RefreshConstraint(world, c); });
    world->m_World->removeRigidBody(record->m_Body);
    // Bodies touching it wake up so that they do not hang in the air.
    if (activation == E_PHYSICSKIT_ACTIVATION_ACTIVATE)
        record->m_Body->activate(true);
    const SPhysicsKitWorldCallbacks& callbacks = world->m_Callbacks;
    if (callbacks.m_BodyRemoved)
        callbacks.m_BodyRemoved(callbacks.m_User, world, body);
    return E_PHYSICSKIT_RESULT_OK;
}

bool PhysicsKitBodyIsValid(const SPhysicsKitWorld* world, uint32_t body)
{
    return GetBody(world, body) != nullptr;
}

bool PhysicsKitBodyIsAdded(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record && record->m_Added;
}

bool PhysicsKitBodyIsInBroadphase(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record && record->m_Body && record->m_Added && !record->m_PendingAdd && !record->m_OutsideBroadphase;
}

bool PhysicsKitBodyIsActive(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record && record->m_Body && record->m_Added && !record->m_PendingAdd &&
           record->m_MotionType == E_PHYSICSKIT_MOTION_DYNAMIC && record->m_Body->isActive();
}

bool PhysicsKitBodyIsDynamic(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record && record->m_MotionType == E_PHYSICSKIT_MOTION_DYNAMIC;
}

int32_t PhysicsKitBodyActivate(SPhysicsKitWorld* world, uint32_t body)
{
    int32_t result = E_PHYSICSKIT_RESULT_OK;
    SPhysicsKitBody* record = GetMovableBody(world, body, &result);
    if (record)
        record->m_Body->activate(true);
    return result;
}

int32_t PhysicsKitBodyGetTransform(const SPhysicsKitWorld* world, uint32_t body, SPhysicsKitTransform* out)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    if (!record || !out)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    const btTransform transform = record->m_Body ? record->m_Body->getWorldTransform() : btTransform::getIdentity();
    const btMatrix3x3& basis = transform.getBasis();
    for (int i = 0; i < 3; ++i)
        out->m_Rotation[i] = FromBt(basis.getColumn(i), 0.0f);
    out->m_Translation = FromBt(transform.getOrigin(), 1.0f);
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodySetTransform(SPhysicsKitWorld* world, uint32_t body, const SPhysicsKitVector4& position,
                                   const SPhysicsKitQuaternion& orientation)
{
    int32_t result = E_PHYSICSKIT_RESULT_OK;
    SPhysicsKitBody* record = GetMovableBody(world, body, &result);
    if (!record)
        return result;
    if (!PhysicsKitIsFinite3(position) || !IsFiniteQuaternion(orientation))
        return RefuseNonFinite();
    const btTransform transform = MakeTransform(position, orientation);
    record->m_Body->setWorldTransform(transform);
    record->m_Body->setInterpolationWorldTransform(transform);
    if (record->m_Added && !record->m_PendingAdd)
    {
        world->m_World->updateSingleAabb(record->m_Body);
        record->m_Body->activate(true);
    }
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyGetLinearVelocity(const SPhysicsKitWorld* world, uint32_t body, SPhysicsKitVector4* out)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    if (!record || !out)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    *out = record->m_Body ? FromBt(record->m_Body->getLinearVelocity(), 0.0f) : SPhysicsKitVector4();
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodySetLinearVelocity(SPhysicsKitWorld* world, uint32_t body, const SPhysicsKitVector4& velocity)
{
    int32_t result = E_PHYSICSKIT_RESULT_OK;
    SPhysicsKitBody* record = GetMovableBody(world, body, &result);
    if (!record)
        return result;
    record->m_Body->setLinearVelocity(PhysicsKitToBt(velocity));
    if (velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f)
        record->m_Body->activate(true);
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyGetAabb(const SPhysicsKitWorld* world, uint32_t body, SPhysicsKitAabb* out)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    if (!record || !out || !record->m_Body)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    btVector3 minimum;
    btVector3 maximum;
    record->m_Body->getCollisionShape()->getAabb(record->m_Body->getWorldTransform(), minimum, maximum);
    out->m_Min = FromBt(minimum, 0.0f);
    out->m_Max = FromBt(maximum, 0.0f);
    return E_PHYSICSKIT_RESULT_OK;
}

uint32_t PhysicsKitBodyGetFlags(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record ? record->m_Flags : 0;
}

int32_t PhysicsKitBodySetFlags(SPhysicsKitWorld* world, uint32_t body, uint32_t flags)
{
    SPhysicsKitBody* record = GetBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    record->m_Flags = flags;
    return E_PHYSICSKIT_RESULT_OK;
}

uint32_t PhysicsKitBodyGetCollisionFilterInfo(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record ? record->m_FilterInfo : 0;
}

int32_t PhysicsKitBodySetCollisionFilterInfo(SPhysicsKitWorld* world, uint32_t body, uint32_t info)
{
    SPhysicsKitBody* record = GetBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    if (record->m_FilterInfo == info)
        return E_PHYSICSKIT_RESULT_OK;
    record->m_FilterInfo = info;
    PhysicsKitCollideWordChanged(world, body);
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyGetShapeType(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    return record && record->m_Shape ? record->m_Shape->m_Type : -1;
}

int32_t PhysicsKitBodySetProperty(SPhysicsKitWorld* world, uint32_t body, uint32_t key, uint64_t value)
{
    SPhysicsKitBody* record = GetBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    for (uint32_t i = 0; i < record->m_PropertyCount; ++i)
        if (record->m_Properties[i].m_Key == key)
        {
            record->m_Properties[i].m_Value = value;
            return E_PHYSICSKIT_RESULT_OK;
        }
    if (record->m_PropertyCount == PHYSICSKIT_MAX_BODY_PROPERTIES)
        return E_PHYSICSKIT_RESULT_PROPERTY_FULL;
    record->m_Properties[record->m_PropertyCount++] = SPhysicsKitProperty{key, value};
    return E_PHYSICSKIT_RESULT_OK;
}

bool PhysicsKitBodyGetProperty(const SPhysicsKitWorld* world, uint32_t body, uint32_t key, uint64_t* out_value)
{
    const SPhysicsKitBody* record = GetBody(world, body);
    if (!record)
        return false;
    for (uint32_t i = 0; i < record->m_PropertyCount; ++i)
        if (record->m_Properties[i].m_Key == key)
        {
            if (out_value)
                *out_value = record->m_Properties[i].m_Value;
            return true;
        }
    return false;
}

int32_t PhysicsKitBodyClearProperty(SPhysicsKitWorld* world, uint32_t body, uint32_t key)
{
    SPhysicsKitBody* record = GetBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    for (uint32_t i = 0; i < record->m_PropertyCount; ++i)
        if (record->m_Properties[i].m_Key == key)
        {
            record->m_Properties[i] = record->m_Properties[--record->m_PropertyCount];
            break;
        }
    return E_PHYSICSKIT_RESULT_OK;
}

// Constraints ----------------------------------------------------------------------------------------------------
int32_t PhysicsKitConstraintCreateBallSocket(SPhysicsKitWorld* world, uint32_t body_a, uint32_t body_b,
                                             const SPhysicsKitVector4& pivot_a, const SPhysicsKitVector4& pivot_b,
                                             uint32_t* out_constraint)
{
    if (!world || !out_constraint || !PhysicsKitIsFinite3(pivot_a) || !PhysicsKitIsFinite3(pivot_b))
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    *out_constraint = PHYSICSKIT_INVALID_ID;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    SPhysicsKitBody* a = GetBody(world, body_a);
    SPhysicsKitBody* b = GetBody(world, body_b);
    if (!a || !b || !a->m_Body || body_a == body_b)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    if (world->m_FreeConstraint == PHYSICSKIT_INVALID_ID)
        return E_PHYSICSKIT_RESULT_CONSTRAINT_BUFFER_FULL;
    btPoint2PointConstraint* engine_constraint =
        b->m_Body ? new btPoint2PointConstraint(*a->m_Body, *b->m_Body, PhysicsKitToBt(pivot_a), PhysicsKitToBt(pivot_b))
                  : new btPoint2PointConstraint(*a->m_Body, PhysicsKitToBt(pivot_a));
    if (!engine_constraint)
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    if (!b->m_Body)
        engine_constraint->setPivotB(PhysicsKitToBt(pivot_b));
    const uint32_t id = world->m_FreeConstraint;
    SPhysicsKitConstraint& constraint = world->m_Constraints[id];
    world->m_FreeConstraint = constraint.m_NextFree;
    constraint = SPhysicsKitConstraint();
    constraint.m_Constraint = engine_constraint;
    constraint.m_BodyA = body_a;
    constraint.m_BodyB = body_b;
    constraint.m_PivotA = PhysicsKitToBt(pivot_a);
    constraint.m_PivotB = PhysicsKitToBt(pivot_b);
    constraint.m_Valid = true;
    constraint.m_Enabled = true;
    if (id >= world->m_ConstraintHighWater)
        world->m_ConstraintHighWater = id + 1;
    RefreshConstraint(world, constraint);
    *out_constraint = id;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitConstraintDestroy(SPhysicsKitWorld* world, uint32_t constraint)
{
    if (!PhysicsKitConstraintIsValid(world, constraint))
        return E_PHYSICSKIT_RESULT_INVALID_CONSTRAINT;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    SPhysicsKitConstraint& record = world->m_Constraints[constraint];
    DropEngineConstraint(world, record);
    record = SPhysicsKitConstraint();
    record.m_NextFree = world->m_FreeConstraint;
    world->m_FreeConstraint = constraint;
    return E_PHYSICSKIT_RESULT_OK;
}

bool PhysicsKitConstraintIsValid(const SPhysicsKitWorld* world, uint32_t constraint)
{
    return world && constraint < world->m_ConstraintCapacity && world->m_Constraints[constraint].m_Valid;
}

int32_t PhysicsKitConstraintGetBodies(const SPhysicsKitWorld* world, uint32_t constraint, uint32_t* out_a,
                                      uint32_t* out_b)
{
    if (!PhysicsKitConstraintIsValid(world, constraint))
        return E_PHYSICSKIT_RESULT_INVALID_CONSTRAINT;
    if (out_a)
        *out_a = world->m_Constraints[constraint].m_BodyA;
    if (out_b)
        *out_b = world->m_Constraints[constraint].m_BodyB;
    return E_PHYSICSKIT_RESULT_OK;
}

bool PhysicsKitConstraintIsEnabled(const SPhysicsKitWorld* world, uint32_t constraint)
{
    return PhysicsKitConstraintIsValid(world, constraint) && world->m_Constraints[constraint].m_Enabled;
}

int32_t PhysicsKitConstraintSetEnabled(SPhysicsKitWorld* world, uint32_t constraint, bool enabled)
{
    if (!PhysicsKitConstraintIsValid(world, constraint))
        return E_PHYSICSKIT_RESULT_INVALID_CONSTRAINT;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    SPhysicsKitConstraint& record = world->m_Constraints[constraint];
    record.m_Enabled = enabled;
    RefreshConstraint(world, record);
    return E_PHYSICSKIT_RESULT_OK;
}

bool PhysicsKitConstraintIsActing(const SPhysicsKitWorld* world, uint32_t constraint)
{
    return PhysicsKitConstraintIsValid(world, constraint) && world->m_Constraints[constraint].m_InWorld;
}
