// Internal records of the physics kit: the world over Bullet's discrete dynamics world, the body and
// constraint buffers and the shapes.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/physicskit/physicskit.h"

struct SPhysicsKitShape
{
    btCollisionShape* m_Shape = nullptr;
    int32_t m_Type = E_PHYSICSKIT_SHAPE_SPHERE;
    int32_t m_References = 1;
    uint64_t m_UserData = 0;
    /// The tag of the shape's own leaf (user boxes).
    uint64_t m_LeafTag = PHYSICSKIT_NO_SHAPE_TAG;
    /// Mesh: one tag per triangle, and the engine's mesh data. Compound: one tag and child per child.
    uint64_t* m_Tags = nullptr;
    uint32_t m_TagCount = 0;
    SPhysicsKitShape** m_Children = nullptr;
    uint32_t m_ChildKeyBits = 0;
    btTriangleIndexVertexArray* m_MeshData = nullptr;
    btScalar* m_Vertices = nullptr;
    int* m_Indices = nullptr;
};

/// One keyed body property.
struct SPhysicsKitProperty
{
    uint32_t m_Key;
    uint64_t m_Value;
};

/// One record of the body buffer. A free record has no body and links to the next free one.
struct SPhysicsKitBody
{
    btRigidBody* m_Body = nullptr;
    SPhysicsKitShape* m_Shape = nullptr;
    uint32_t m_Flags = 0;
    uint32_t m_FilterInfo = 0;
    int32_t m_MotionType = E_PHYSICSKIT_MOTION_STATIC;
    int32_t m_PendingActivation = E_PHYSICSKIT_ACTIVATION_KEEP;
    uint32_t m_NextFree = PHYSICSKIT_INVALID_ID;
    uint32_t m_PropertyCount = 0;
    uint16_t m_MaterialId = 0;
    uint8_t m_SplitterWeight = 1;
    bool m_Valid = false;
    bool m_Added = false;
    bool m_PendingAdd = false;
    bool m_OutsideBroadphase = false;
    bool m_WasActive = false;
    SPhysicsKitProperty m_Properties[PHYSICSKIT_MAX_BODY_PROPERTIES];
};

/// One record of the constraint buffer. The engine's constraint exists while both bodies exist, and is
/// in the engine's world while the constraint is enabled and both bodies are in the world.
struct SPhysicsKitConstraint
{
    btPoint2PointConstraint* m_Constraint = nullptr;
    uint32_t m_BodyA = PHYSICSKIT_INVALID_ID;
    uint32_t m_BodyB = PHYSICSKIT_INVALID_ID;
    uint32_t m_NextFree = PHYSICSKIT_INVALID_ID;
    btVector3 m_PivotA;
    btVector3 m_PivotB;
    bool m_Valid = false;
    bool m_Enabled = false;
    bool m_InWorld = false;
};

class CPhysicsKitDynamicsWorld;

struct SPhysicsKitWorld
{
    btDefaultCollisionConfiguration* m_Configuration = nullptr;
    btCollisionDispatcher* m_Dispatcher = nullptr;
    btBroadphaseInterface* m_Broadphase = nullptr;
    btSequentialImpulseConstraintSolver* m_Solver = nullptr;
    CPhysicsKitDynamicsWorld* m_World = nullptr;

    SPhysicsKitWorldCallbacks m_Callbacks;
    SPhysicsKitAabb m_BroadphaseAabb;

    SPhysicsKitBody* m_Bodies = nullptr;
    /// Dense copies of each body's filter word and validity, for the pair filter.
    uint32_t* m_FilterInfoTable = nullptr;
    uint8_t* m_ValidTable = nullptr;
    btOverlapFilterCallback* m_OverlapFilter = nullptr;
    SPhysicsKitCollisionFilter m_Filter;
    SPhysicsKitShapeTagCodec m_Codec;
    void (*m_ContactReport)(void* user, const SPhysicsKitContactReport* contact) = nullptr;
    void* m_ContactReportUser = nullptr;
    SPhysicsKitMaterial* m_Materials = nullptr;
    uint32_t m_MaterialCount = 0;
    SPhysicsKitSpaceSplitter m_Splitter;
    /// Set by the contact callback when it dropped a point this step.
    bool m_HasDroppedContacts = false;
    uint32_t m_BodyCapacity = 0;
    uint32_t m_BodyCount = 0;
    uint32_t m_FreeBody = PHYSICSKIT_INVALID_ID;
    uint32_t m_PendingAdds = 0;

    SPhysicsKitConstraint* m_Constraints = nullptr;
    uint32_t m_ConstraintCapacity = 0;
    uint32_t m_FreeConstraint = PHYSICSKIT_INVALID_ID;
    /// One past the highest constraint id ever handed out: walks over constraints stop there.
    uint32_t m_ConstraintHighWater = 0;

    /// Notifications collected during a step, raised once it has ended.
    btAlignedObjectArray<uint32_t> m_ExitedBodies;
    btAlignedObjectArray<uint32_t> m_ActivationBodies;
    bool m_Stepping = false;
};

/// Set-up and tear-down of the world's collision parts (filter, materials, contacts), and the per-body
/// state they keep (physicskitcollide.cpp).
bool PhysicsKitCollideInit(SPhysicsKitWorld* world);
void PhysicsKitCollideQuit(SPhysicsKitWorld* world);
/// Marks a body's engine object for the contact callback and records its word; after a word change the
/// body's pairs are found again.
void PhysicsKitCollideBodyCreated(SPhysicsKitWorld* world, uint32_t body);
void PhysicsKitCollideBodyDestroyed(SPhysicsKitWorld* world, uint32_t body);
void PhysicsKitCollideWordChanged(SPhysicsKitWorld* world, uint32_t body);
/// Takes out the contact points the codec's words dropped (before the solver runs).
void PhysicsKitCollideDropContacts(SPhysicsKitWorld* world);
void PhysicsKitShapeFreeData(SPhysicsKitShape* shape);
/// The record of a valid body, or null.
SPhysicsKitBody* PhysicsKitFindBody(SPhysicsKitWorld* world, uint32_t body);
const SPhysicsKitBody* PhysicsKitFindBody(const SPhysicsKitWorld* world, uint32_t body);
/// Wraps an engine shape (deleted on failure) in a kit shape holding one reference.
int32_t PhysicsKitWrapShape(btCollisionShape* engine_shape, int32_t type, SPhysicsKitShape** out_shape);
inline btVector3 PhysicsKitToBt(const SPhysicsKitVector4& v)
{
    return btVector3(v.x, v.y, v.z);
}
/// The engine's world of a kit world.
btDiscreteDynamicsWorld* PhysicsKitEngineWorld(SPhysicsKitWorld* world);

/// Raises a kit message from the kit's own checks.
#define VD_PHYSICSKIT_REPORT(kind, id, text) PhysicsKitMessage((kind), (id), (text), __FILE__, __LINE__)
