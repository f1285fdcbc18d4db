// Our physics kit: the rigid-body world the physics system runs on, over Bullet. Records and free
// functions in the shape the physics system calls them; nothing of Bullet shows through.
#pragma once

#include <cstddef>
#include <cstdint>

// Results --------------------------------------------------------------------------------------------
#define VD_PHYSICSKIT_RESULT_LIST(X)                                                                         \
    X(E_PHYSICSKIT_RESULT_OK, 0, "OK")                                                                       \
    X(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT, -1, "Invalid argument")                                          \
    X(E_PHYSICSKIT_RESULT_OUT_OF_MEMORY, -2, "Out of memory")                                                \
    X(E_PHYSICSKIT_RESULT_NOT_INITIALIZED, -3, "The kit's base system is not started")                       \
    X(E_PHYSICSKIT_RESULT_ALREADY_INITIALIZED, -4, "The kit's base system is started already")               \
    X(E_PHYSICSKIT_RESULT_INVALID_BODY, -5, "No such body")                                                  \
    X(E_PHYSICSKIT_RESULT_BODY_BUFFER_FULL, -6, "The body buffer is full")                                   \
    X(E_PHYSICSKIT_RESULT_NON_FINITE, -7, "A position or orientation is not finite")                         \
    X(E_PHYSICSKIT_RESULT_INVALID_CONSTRAINT, -8, "No such constraint")                                      \
    X(E_PHYSICSKIT_RESULT_CONSTRAINT_BUFFER_FULL, -9, "The constraint buffer is full")                       \
    X(E_PHYSICSKIT_RESULT_PROPERTY_FULL, -10, "The body holds as many properties as it can")                 \
    X(E_PHYSICSKIT_RESULT_MARKED_BY_OTHER_THREAD, -11, "Another thread holds a mark on the world")          \
    X(E_PHYSICSKIT_RESULT_NOT_MARKED, -12, "The calling thread holds no such mark")                          \
    X(E_PHYSICSKIT_RESULT_STEPPING, -13, "The world cannot change while it steps")                           \
    X(E_PHYSICSKIT_RESULT_FIXED_BODY, -14, "The fixed body cannot be changed")                               \
    X(E_PHYSICSKIT_RESULT_INVALID_MATERIAL, -15, "No such material")                                         \
    X(E_PHYSICSKIT_RESULT_MATERIAL_LIBRARY_FULL, -16, "The material library is full")

enum EPhysicsKitResult : int32_t
{
#define VD_PHYSICSKIT_RESULT_ENUM(name, value, text) name = value,
    VD_PHYSICSKIT_RESULT_LIST(VD_PHYSICSKIT_RESULT_ENUM)
#undef VD_PHYSICSKIT_RESULT_ENUM
};

/// The text of a result; "Unknown error!" for a value that is not one.
const char* PhysicsKitResultName(int32_t result);

// Base system: memory and messages ---------------------------------------------------------------------

/// Where the kit's blocks come from. Alloc answers null when it has nothing; Free takes what Alloc gave.
struct SPhysicsKitAllocator
{
    void* (*m_Alloc)(void* user, size_t size, size_t alignment) = nullptr;
    void (*m_Free)(void* user, void* block) = nullptr;
    void* m_User = nullptr;
};

/// Kinds of kit messages, as the kit raises them.
enum EPhysicsKitMessageKind : int32_t
{
    E_PHYSICSKIT_MESSAGE_REPORT = 0,
    E_PHYSICSKIT_MESSAGE_WARNING = 1,
    E_PHYSICSKIT_MESSAGE_ASSERT = 2,
    E_PHYSICSKIT_MESSAGE_ERROR = 3,
};

/// Ids of the messages the kit raises itself (checks of callers' data).
enum EPhysicsKitMessageId : uint32_t
{
    /// A body was given a position or orientation that is not finite; the change was refused.
    E_PHYSICSKIT_MESSAGE_ID_NON_FINITE_TRANSFORM = 0x50480001u,
    /// An operation named a body that is not valid.
    E_PHYSICSKIT_MESSAGE_ID_INVALID_BODY = 0x50480002u,
    /// A quaternion handed to the kit is not of unit length.
    E_PHYSICSKIT_MESSAGE_ID_QUATERNION_NOT_NORMALIZED = 0x50480003u,
};

/// The error object: every kit message not disabled reaches m_Message (kind, id, text, file, line),
/// whose answer (non-zero: the caller asks to break) is handed back to the raiser.
struct SPhysicsKitErrorHandler
{
    int32_t (*m_Message)(void* user, int32_t kind, uint32_t id, const char* text, const char* file,
                         int32_t line) = nullptr;
    void* m_User = nullptr;
};

/// Start-up of the kit's base system.
struct SPhysicsKitBaseParams
{
    /// Every block of the kit and of the engine under it comes from here while the base runs (and
    /// every such block goes back to it, also after the base stopped).
    SPhysicsKitAllocator m_Allocator;
    /// Gets the finished text of each message while no error object is installed; null drops them.
    void (*m_Report)(void* user, const char* text) = nullptr;
    void* m_ReportUser = nullptr;
};

/// Starts the base system: installs the allocator under every kit and engine allocation and the report
/// function. ALREADY_INITIALIZED when it runs; INVALID_ARGUMENT without both allocator functions.
int32_t PhysicsKitBaseInit(const SPhysicsKitBaseParams* params);
/// Stops the base system: the error object and the report function are dropped. Blocks still held go
/// back to the allocator that made them when they are freed.
void PhysicsKitBaseQuit();
bool PhysicsKitBaseIsInitialized();

/// Makes `handler` the error object (copied); null removes it (messages then go to the report function).
void PhysicsKitErrorReplace(const SPhysicsKitErrorHandler* handler);
/// Enables or disables one message id; a disabled id is dropped before it is formatted.
void PhysicsKitErrorSetEnabled(uint32_t id, bool enabled);
/// False for a disabled id.
bool PhysicsKitErrorIsEnabled(uint32_t id);
/// Enables every id again.
void PhysicsKitErrorEnableAll();
/// Raises a message: dropped when its id is disabled, else handed to the error object, else formatted
/// as "file(line): [0xID] Kind: text" for the report function. Answers the error object's answer (0
/// without one).
int32_t PhysicsKitMessage(int32_t kind, uint32_t id, const char* text, const char* file, int32_t line);

/// Blocks of the kit's allocator not yet freed, and blocks handed out since the process started.
struct SPhysicsKitMemoryStats
{
    uint64_t m_LiveBlocks = 0;
    uint64_t m_LiveBytes = 0;
    uint64_t m_PeakBytes = 0;
    uint64_t m_TotalBlocks = 0;
};
void PhysicsKitMemoryGetStats(SPhysicsKitMemoryStats* stats);
/// A block from the kit's allocator (the one in force; the C runtime before any base started).
void* PhysicsKitAlloc(size_t size, size_t alignment);
void PhysicsKitFree(void* block);

// Math records ----------------------------------------------------------------------------------------

struct alignas(16) SPhysicsKitVector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

struct alignas(16) SPhysicsKitQuaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

/// A rigid transform: three rotation columns and a translation (w of the translation is 1).
struct SPhysicsKitTransform
{
    SPhysicsKitVector4 m_Rotation[3];
    SPhysicsKitVector4 m_Translation;
};

/// Translation, rotation and scale.
struct SPhysicsKitQsTransform
{
    SPhysicsKitVector4 m_Translation;
    SPhysicsKitQuaternion m_Rotation;
    SPhysicsKitVector4 m_Scale;
};

/// A 3x3 matrix by columns.
struct SPhysicsKitMatrix3
{
    SPhysicsKitVector4 m_Columns[3];
};

struct SPhysicsKitAabb
{
    SPhysicsKitVector4 m_Min;
    SPhysicsKitVector4 m_Max;
};

/// True when x, y and z are finite (w is not looked at).
bool PhysicsKitIsFinite3(const SPhysicsKitVector4& v);
/// True when all four components are finite.
bool PhysicsKitIsFinite4(const SPhysicsKitVector4& v);
/// True when the quaternion is finite and its squared length lies within 0.001 of 1.
bool PhysicsKitIsNormalized(const SPhysicsKitQuaternion& q);
/// Stores a quaternion as given; one that is not of unit length is kept and reported
/// ("hkQuaternionf components were not normalized.").
void PhysicsKitQuaternionSet(SPhysicsKitQuaternion* out, float x, float y, float z, float w);
/// The rotation of a quaternion as three columns (the quaternion is used as given).
void PhysicsKitRotationFromQuaternion(const SPhysicsKitQuaternion& q, SPhysicsKitVector4 out_columns[3]);
/// The quaternion of a rotation given by three columns (normalised).
SPhysicsKitQuaternion PhysicsKitQuaternionFromRotation(const SPhysicsKitVector4 columns[3]);
/// True when the translation is finite and the rotation finite and orthonormal within 1e-5.
bool PhysicsKitIsTransformOk(const SPhysicsKitTransform& t);

// World access check ------------------------------------------------------------------------------------

/// The check that stands for the whole world: which thread has it marked for writing, how often, and
/// which threads read it. A debugging discipline, not a lock: a refused mark is answered, never waited
/// for. Thread ids are the caller's; 0xFFFFFFF1 is reserved (unmarked).
struct SPhysicsKitAccessCheck
{
    static constexpr uint32_t UNMARKED = 0xFFFFFFF1u;
    static constexpr uint32_t MAX_READERS = 32;
    struct SReader
    {
        uint32_t m_ThreadId;
        uint32_t m_Count;
    };
    uint32_t m_WriteOwner = UNMARKED;
    uint32_t m_WriteDepth = 0;
    uint32_t m_ReadCount = 0;
    /// Read marks of threads that found no free reader slot (counted, owner unknown).
    uint32_t m_UntrackedReads = 0;
    bool m_CheckingDisabled = false;
    SReader m_Readers[MAX_READERS] = {};
    /// Guards the fields (a spin flag: marks are short and rare).
    volatile int32_t m_Busy = 0;
};

/// Unmarked, no readers, checking enabled.
void PhysicsKitAccessInit(SPhysicsKitAccessCheck* check);
/// Write mark of `thread_id`; nests on that thread. MARKED_BY_OTHER_THREAD (nothing taken) when another
/// thread writes or reads.
int32_t PhysicsKitAccessMarkForWrite(SPhysicsKitAccessCheck* check, uint32_t thread_id);
/// NOT_MARKED (nothing changed) when `thread_id` holds no write mark.
int32_t PhysicsKitAccessUnmarkForWrite(SPhysicsKitAccessCheck* check, uint32_t thread_id);
/// Read mark of `thread_id`; any number of threads may read. Counted also when refused: the answer is
/// MARKED_BY_OTHER_THREAD when another thread writes, so that the unmark still balances.
int32_t PhysicsKitAccessMarkForRead(SPhysicsKitAccessCheck* check, uint32_t thread_id);
/// NOT_MARKED (nothing changed) when no read mark is held.
int32_t PhysicsKitAccessUnmarkForRead(SPhysicsKitAccessCheck* check, uint32_t thread_id);
/// True when checking is disabled or `thread_id` holds the write mark.
bool PhysicsKitAccessIsMarkedForWrite(const SPhysicsKitAccessCheck* check, uint32_t thread_id);
/// True when checking is enabled, nobody writes and at least one read mark is held.
bool PhysicsKitAccessIsMarkedReadOnly(const SPhysicsKitAccessCheck* check);
/// Write and read marks held by all threads.
uint32_t PhysicsKitAccessGetMarkCount(const SPhysicsKitAccessCheck* check);
void PhysicsKitAccessSetCheckingEnabled(SPhysicsKitAccessCheck* check, bool enabled);

// Shapes ------------------------------------------------------------------------------------------------

/// Shape types. 0 to 4, 11 and 13 are convex kinds; a mesh leaf is a TRIANGLE; the two user types are
/// the game's own primitives (a box here), told apart by their type alone.
enum EPhysicsKitShapeType : int32_t
{
    E_PHYSICSKIT_SHAPE_SPHERE = 0,
    E_PHYSICSKIT_SHAPE_CAPSULE = 1,
    E_PHYSICSKIT_SHAPE_BOX = 2,
    E_PHYSICSKIT_SHAPE_TRIANGLE = 4,
    E_PHYSICSKIT_SHAPE_COMPRESSED_MESH = 5,
    E_PHYSICSKIT_SHAPE_EXTERN_MESH = 6,
    E_PHYSICSKIT_SHAPE_STATIC_COMPOUND = 7,
    E_PHYSICSKIT_SHAPE_DYNAMIC_COMPOUND = 8,
    E_PHYSICSKIT_SHAPE_USER_0 = 16,
    E_PHYSICSKIT_SHAPE_USER_1 = 17,
};

/// The tag of a leaf that carries none.
constexpr uint64_t PHYSICSKIT_NO_SHAPE_TAG = 0xFFFFu;
/// The shape key that names no leaf (the root shape).
constexpr uint32_t PHYSICSKIT_NO_SHAPE_KEY = 0xFFFFFFFFu;

struct SPhysicsKitShape;

/// A sphere, a capsule along y (total height includes the caps) or a box of half extents; one reference
/// held by the caller. INVALID_ARGUMENT for sizes that are not finite and positive.
int32_t PhysicsKitShapeCreateSphere(float radius, SPhysicsKitShape** out_shape);
int32_t PhysicsKitShapeCreateCapsule(float radius, float height, SPhysicsKitShape** out_shape);
int32_t PhysicsKitShapeCreateBox(const SPhysicsKitVector4& half_extents, SPhysicsKitShape** out_shape);
void PhysicsKitShapeAddReference(SPhysicsKitShape* shape);
/// Drops a reference; the last one destroys the shape.
void PhysicsKitShapeRemoveReference(SPhysicsKitShape* shape);
int32_t PhysicsKitShapeGetType(const SPhysicsKitShape* shape);
/// The shape's 64-bit user data (0 when never set).
uint64_t PhysicsKitShapeGetUserData(const SPhysicsKitShape* shape);
void PhysicsKitShapeSetUserData(SPhysicsKitShape* shape, uint64_t user_data);

/// A box of half extents that reports one of the user types (16 or 17); INVALID_ARGUMENT for another.
/// `leaf_tag` is the tag its contacts carry.
int32_t PhysicsKitShapeCreateUserBox(int32_t type, const SPhysicsKitVector4& half_extents, uint64_t leaf_tag,
                                     SPhysicsKitShape** out_shape);
/// A static triangle mesh (COMPRESSED_MESH or EXTERN_MESH) of `vertex_count` points and `triangle_count`
/// index triples, with one tag per triangle (null: every triangle untagged). Its leaves are TRIANGLE
/// shapes carrying the mesh's user data; the shape key of a leaf is its triangle index.
int32_t PhysicsKitShapeCreateMesh(int32_t type, const SPhysicsKitVector4* vertices, uint32_t vertex_count,
                                  const uint32_t* indices, uint32_t triangle_count, const uint64_t* tags,
                                  SPhysicsKitShape** out_shape);
/// A compound (STATIC_ or DYNAMIC_COMPOUND) of convex children at positions, one tag each (null: untagged).
/// Each child is referenced. The shape key of child i is i << (32 - child key bits).
int32_t PhysicsKitShapeCreateCompound(int32_t type, SPhysicsKitShape* const* children,
                                      const SPhysicsKitVector4* positions, const uint64_t* tags, uint32_t count,
                                      SPhysicsKitShape** out_shape);
/// Bits of a shape key that select a compound's child (0 for other shapes).
uint32_t PhysicsKitShapeGetChildKeyBits(const SPhysicsKitShape* shape);

/// One leaf of a shape as the shape-tag codec sees it.
struct SPhysicsKitLeaf
{
    int32_t m_Type = -1;
    uint64_t m_UserData = 0;
    uint64_t m_Tag = PHYSICSKIT_NO_SHAPE_TAG;
};
/// The leaf a shape key selects (PHYSICSKIT_NO_SHAPE_KEY: the shape itself). False for a key that selects
/// no leaf.
bool PhysicsKitShapeGetLeaf(const SPhysicsKitShape* shape, uint32_t key, SPhysicsKitLeaf* out_leaf);

// World ---------------------------------------------------------------------------------------------------

struct SPhysicsKitWorld;

/// Body ids are indices of the world's body buffer; this one names no body.
constexpr uint32_t PHYSICSKIT_INVALID_ID = 0x7FFFFFFFu;
/// Body 0 is the world's fixed body: always valid, never in the broad phase, never destroyed.
constexpr uint32_t PHYSICSKIT_FIXED_BODY_ID = 0;
/// Properties one body can hold at once.
constexpr uint32_t PHYSICSKIT_MAX_BODY_PROPERTIES = 8;

enum EPhysicsKitMotionType : int32_t
{
    E_PHYSICSKIT_MOTION_STATIC = 0,
    E_PHYSICSKIT_MOTION_DYNAMIC = 1,
    E_PHYSICSKIT_MOTION_KEYFRAMED = 2,
};

/// How a body joins or leaves the world.
enum EPhysicsKitActivation : int32_t
{
    E_PHYSICSKIT_ACTIVATION_KEEP = 0,
    E_PHYSICSKIT_ACTIVATION_ACTIVATE = 1,
};

/// The world's notifications; each may be null. Body notifications arrive on the thread that changes
/// the body; step notifications on the stepping thread.
struct SPhysicsKitWorldCallbacks
{
    void* m_User = nullptr;
    void (*m_BodyAdded)(void* user, SPhysicsKitWorld* world, uint32_t body) = nullptr;
    void (*m_BodyRemoved)(void* user, SPhysicsKitWorld* world, uint32_t body) = nullptr;
    /// The body is still valid during the call and gone after it.
    void (*m_BodyDestroyed)(void* user, SPhysicsKitWorld* world, uint32_t body) = nullptr;
    /// Before each step's collide phase, with the step's time.
    void (*m_PreCollide)(void* user, SPhysicsKitWorld* world, float step_time) = nullptr;
    /// Between the collide phase and the solve phase of a step.
    void (*m_SolveBegin)(void* user, SPhysicsKitWorld* world) = nullptr;
    /// After a step: a body in the world whose box left the broad-phase box (once per leaving).
    void (*m_BodyExitedBroadphase)(void* user, SPhysicsKitWorld* world, uint32_t body) = nullptr;
    /// After a step: a dynamic body in the world fell asleep (false) or woke up (true).
    void (*m_BodyActivation)(void* user, SPhysicsKitWorld* world, uint32_t body, bool active) = nullptr;
    /// A body was made (not yet in the world).
    void (*m_BodyCreated)(void* user, SPhysicsKitWorld* world, uint32_t body) = nullptr;
};

struct SPhysicsKitWorldParams
{
    uint32_t m_BodyCapacity = 2000;
    uint32_t m_ConstraintCapacity = 5000;
    uint32_t m_SolverIterations = 8;
    /// The broad-phase box: bodies whose box leaves it are reported.
    SPhysicsKitAabb m_BroadphaseAabb;
    SPhysicsKitVector4 m_Gravity{0.0f, -9.81f, 0.0f, 0.0f};
};

/// A world with only the fixed body. NOT_INITIALIZED before PhysicsKitBaseInit.
int32_t PhysicsKitWorldCreate(const SPhysicsKitWorldParams* params, SPhysicsKitWorld** out_world);
/// Destroys the world and every body and constraint still in it, without notifications.
void PhysicsKitWorldDestroy(SPhysicsKitWorld* world);
/// Installs the notifications (copied); null removes them all.
void PhysicsKitWorldSetCallbacks(SPhysicsKitWorld* world, const SPhysicsKitWorldCallbacks* callbacks);
void PhysicsKitWorldGetBroadphaseAabb(const SPhysicsKitWorld* world, SPhysicsKitAabb* out_aabb);
uint32_t PhysicsKitWorldGetBodyCapacity(const SPhysicsKitWorld* world);
/// Bodies that exist, the fixed body included.
uint32_t PhysicsKitWorldGetBodyCount(const SPhysicsKitWorld* world);
uint32_t PhysicsKitWorldGetConstraintCapacity(const SPhysicsKitWorld* world);
/// Bodies in the world that are awake.
uint32_t PhysicsKitWorldGetActiveBodyCount(const SPhysicsKitWorld* world);

/// One step of exactly `step_time` on the calling thread: bodies waiting to be added join, then the
/// collide and solve phases run, then the broad-phase and activation notifications. STEPPING when
/// called from inside a step's notification.
int32_t PhysicsKitWorldStep(SPhysicsKitWorld* world, float step_time);
/// The bookkeeping of a step without one: bodies waiting to be added join now. No body moves.
void PhysicsKitWorldHousekeep(SPhysicsKitWorld* world);
/// True while a step runs.
bool PhysicsKitWorldIsStepping(const SPhysicsKitWorld* world);
/// Moves every body (in the world or not) by `offset`; velocities and contacts are kept. NON_FINITE
/// (nothing moved) for an offset that is not finite.
int32_t PhysicsKitWorldShift(SPhysicsKitWorld* world, const SPhysicsKitVector4& offset);

// Bodies ---------------------------------------------------------------------------------------------------

struct SPhysicsKitBodyParams
{
    /// Referenced by the body (null only for a body that is never added to the world).
    SPhysicsKitShape* m_Shape = nullptr;
    int32_t m_MotionType = E_PHYSICSKIT_MOTION_STATIC;
    /// Mass of a dynamic body (a non-positive mass makes it 1).
    float m_Mass = 1.0f;
    SPhysicsKitVector4 m_Position;
    SPhysicsKitQuaternion m_Orientation;
    uint32_t m_CollisionFilterInfo = 0;
    uint32_t m_Flags = 0;
    /// Index into the world's material library; 0 is the world's default material.
    uint16_t m_MaterialId = 0;
};

/// A new body, not in the world. BODY_BUFFER_FULL without a free id; NON_FINITE (reported) for a
/// position or orientation that is not finite.
int32_t PhysicsKitBodyCreate(SPhysicsKitWorld* world, const SPhysicsKitBodyParams* params, uint32_t* out_body);
/// Takes the body out of the world when it is in it (removed notification), then destroyed notification,
/// then frees its id. Constraints on it stop acting and stay until destroyed.
int32_t PhysicsKitBodyDestroy(SPhysicsKitWorld* world, uint32_t body);
/// Adds the body now, or (deferred) at the next step or housekeeping.
int32_t PhysicsKitBodyAdd(SPhysicsKitWorld* world, uint32_t body, int32_t activation, bool deferred);
int32_t PhysicsKitBodyRemove(SPhysicsKitWorld* world, uint32_t body, int32_t activation);
/// True for an id below the capacity that names an existing body.
bool PhysicsKitBodyIsValid(const SPhysicsKitWorld* world, uint32_t body);
/// True for a body in the world (also one waiting to be added).
bool PhysicsKitBodyIsAdded(const SPhysicsKitWorld* world, uint32_t body);
/// True for a body in the world whose box lies inside the broad-phase box (as of the last step).
bool PhysicsKitBodyIsInBroadphase(const SPhysicsKitWorld* world, uint32_t body);
/// True for a dynamic body in the world that is awake.
bool PhysicsKitBodyIsActive(const SPhysicsKitWorld* world, uint32_t body);
/// True for a dynamic body.
bool PhysicsKitBodyIsDynamic(const SPhysicsKitWorld* world, uint32_t body);
int32_t PhysicsKitBodyActivate(SPhysicsKitWorld* world, uint32_t body);
int32_t PhysicsKitBodyGetTransform(const SPhysicsKitWorld* world, uint32_t body, SPhysicsKitTransform* out);
/// NON_FINITE (reported, nothing changed) for a position or orientation that is not finite.
int32_t PhysicsKitBodySetTransform(SPhysicsKitWorld* world, uint32_t body, const SPhysicsKitVector4& position,
                                   const SPhysicsKitQuaternion& orientation);
int32_t PhysicsKitBodyGetLinearVelocity(const SPhysicsKitWorld* world, uint32_t body, SPhysicsKitVector4* out);
int32_t PhysicsKitBodySetLinearVelocity(SPhysicsKitWorld* world, uint32_t body, const SPhysicsKitVector4& velocity);
int32_t PhysicsKitBodyGetAabb(const SPhysicsKitWorld* world, uint32_t body, SPhysicsKitAabb* out);
uint32_t PhysicsKitBodyGetFlags(const SPhysicsKitWorld* world, uint32_t body);
int32_t PhysicsKitBodySetFlags(SPhysicsKitWorld* world, uint32_t body, uint32_t flags);
uint32_t PhysicsKitBodyGetCollisionFilterInfo(const SPhysicsKitWorld* world, uint32_t body);
int32_t PhysicsKitBodySetCollisionFilterInfo(SPhysicsKitWorld* world, uint32_t body, uint32_t info);
/// The type of the body's shape; -1 for a body without one or an invalid id.
int32_t PhysicsKitBodyGetShapeType(const SPhysicsKitWorld* world, uint32_t body);
/// Keyed 8-byte values per body. Set replaces an existing key; PROPERTY_FULL when the body holds
/// PHYSICSKIT_MAX_BODY_PROPERTIES other keys.
int32_t PhysicsKitBodySetProperty(SPhysicsKitWorld* world, uint32_t body, uint32_t key, uint64_t value);
/// False (out untouched) when the body is invalid or does not hold the key.
bool PhysicsKitBodyGetProperty(const SPhysicsKitWorld* world, uint32_t body, uint32_t key, uint64_t* out_value);
int32_t PhysicsKitBodyClearProperty(SPhysicsKitWorld* world, uint32_t body, uint32_t key);

/// The material of a body (0xFFFF for an invalid one).
uint16_t PhysicsKitBodyGetMaterial(const SPhysicsKitWorld* world, uint32_t body);
/// INVALID_MATERIAL for an id the library does not hold. A trigger material makes contacts with the body
/// report only (no response).
int32_t PhysicsKitBodySetMaterial(SPhysicsKitWorld* world, uint32_t body, uint16_t material);
/// The body's shape, or null.
const SPhysicsKitShape* PhysicsKitBodyGetShape(const SPhysicsKitWorld* world, uint32_t body);
/// The weight of the body's motion for the space splitter (1 for a new body).
int32_t PhysicsKitBodySetSplitterWeight(SPhysicsKitWorld* world, uint32_t body, uint8_t weight);
/// Drives a keyframed or dynamic body to reach the target in `time` seconds: velocities are set so that
/// one step of `time` lands on it. INVALID_ARGUMENT for a time that is not finite and positive.
int32_t PhysicsKitBodyApplyHardKeyframe(SPhysicsKitWorld* world, uint32_t body, const SPhysicsKitVector4& position,
                                        const SPhysicsKitQuaternion& orientation, float time);

// Collision filter ------------------------------------------------------------------------------------------

/// Decides from two bodies' collision filter words whether they may collide. The world asks it for every
/// broad-phase pair and for every contact whose leaf changed a word.
struct SPhysicsKitCollisionFilter
{
    bool (*m_IsCollisionEnabled)(void* user, uint32_t info_a, uint32_t info_b) = nullptr;
    void* m_User = nullptr;
};
/// Installs the filter (copied; null: every pair collides) and re-checks every pair.
void PhysicsKitWorldSetCollisionFilter(SPhysicsKitWorld* world, const SPhysicsKitCollisionFilter* filter);

/// The body buffer as dense arrays for fast pair tests: filter word and validity (1) per id.
struct SPhysicsKitBodyTable
{
    const uint32_t* m_FilterInfos = nullptr;
    const uint8_t* m_Valid = nullptr;
    uint32_t m_Capacity = 0;
};
void PhysicsKitWorldGetBodyTable(const SPhysicsKitWorld* world, SPhysicsKitBodyTable* out_table);

// Materials ---------------------------------------------------------------------------------------------------

enum EPhysicsKitCombinePolicy : int32_t
{
    E_PHYSICSKIT_COMBINE_AVG = 0,
    E_PHYSICSKIT_COMBINE_MIN = 1,
    E_PHYSICSKIT_COMBINE_MAX = 2,
};

enum EPhysicsKitTriggerType : int32_t
{
    E_PHYSICSKIT_TRIGGER_NONE = 0,
    E_PHYSICSKIT_TRIGGER_BROAD_PHASE = 1,
    E_PHYSICSKIT_TRIGGER_NARROW_PHASE = 2,
};

/// A material of the world's library. Friction and restitution are kept as 16-bit halves: the upper 16
/// bits of the 32-bit float, truncated.
struct SPhysicsKitMaterial
{
    uint16_t m_DynamicFriction = 0;
    uint16_t m_StaticFriction = 0;
    uint16_t m_Restitution = 0;
    int32_t m_FrictionCombine = E_PHYSICSKIT_COMBINE_AVG;
    int32_t m_RestitutionCombine = E_PHYSICSKIT_COMBINE_AVG;
    int32_t m_TriggerType = E_PHYSICSKIT_TRIGGER_NONE;
    uint32_t m_Flags = 0;
    /// An exclusive material is never shared with an equal one that is added later.
    bool m_Exclusive = false;
};
/// Contacts combine the two sides' materials by their policies; when both sides have material 0 (the
/// default) the engine's own friction and restitution stand.
/// Materials one world's library holds.
constexpr uint32_t PHYSICSKIT_MAX_MATERIALS = 1024;
constexpr uint16_t PHYSICSKIT_INVALID_MATERIAL = 0xFFFF;

uint16_t PhysicsKitHalfFromFloat(float value);
float PhysicsKitFloatFromHalf(uint16_t half);
/// Adds a material; a non-exclusive one equal to a non-exclusive one in the library gets that one's id.
/// STEPPING while the world steps; MATERIAL_LIBRARY_FULL when no id is left.
int32_t PhysicsKitMaterialAdd(SPhysicsKitWorld* world, const SPhysicsKitMaterial* material, uint16_t* out_id);
/// INVALID_MATERIAL for an id the library does not hold.
int32_t PhysicsKitMaterialGet(const SPhysicsKitWorld* world, uint16_t id, SPhysicsKitMaterial* out_material);
/// Materials in the library (the default material 0 included).
uint32_t PhysicsKitMaterialGetCount(const SPhysicsKitWorld* world);

// Shape-tag codec ---------------------------------------------------------------------------------------------

/// What the codec is told of one side of a contact (or a query's hit).
struct SPhysicsKitShapeTagContext
{
    uint64_t m_Tag = PHYSICSKIT_NO_SHAPE_TAG;
    uint32_t m_Body = PHYSICSKIT_INVALID_ID;
    uint16_t m_BodyMaterial = PHYSICSKIT_INVALID_MATERIAL;
    int32_t m_RootType = -1;
    /// -1: no such shape.
    int32_t m_ParentType = -1;
    SPhysicsKitLeaf m_Leaf;
    bool m_HasLeaf = false;
};
/// What the codec answers; it comes in holding the body's values.
struct SPhysicsKitDecodedTag
{
    uint16_t m_MaterialId = 0;
    uint32_t m_CollisionFilterInfo = 0;
    uint64_t m_UserData = 0;
};
struct SPhysicsKitShapeTagCodec
{
    void (*m_Decode)(void* user, const SPhysicsKitShapeTagContext* context, SPhysicsKitDecodedTag* inout) = nullptr;
    void* m_User = nullptr;
};
/// Installs the codec (copied; null: contacts use the bodies' own materials and words).
void PhysicsKitWorldSetShapeTagCodec(SPhysicsKitWorld* world, const SPhysicsKitShapeTagCodec* codec);

/// How a contact came out, for checks: the two sides' decoded records, the combined values and whether
/// the leaves' words let it stand.
struct SPhysicsKitContactReport
{
    uint32_t m_BodyA = PHYSICSKIT_INVALID_ID;
    uint32_t m_BodyB = PHYSICSKIT_INVALID_ID;
    SPhysicsKitDecodedTag m_A;
    SPhysicsKitDecodedTag m_B;
    float m_Friction = 0.0f;
    float m_Restitution = 0.0f;
    bool m_Dropped = false;
};
/// Gets every contact point the world adds or refreshes (null: none). Called on the stepping thread.
void PhysicsKitWorldSetContactReport(SPhysicsKitWorld* world,
                                     void (*report)(void* user, const SPhysicsKitContactReport* contact), void* user);

// Space splitter ---------------------------------------------------------------------------------------------------

/// Most cells of the space splitter.
constexpr uint32_t PHYSICSKIT_MAX_SPLITTER_CELLS = 16;
/// The cells the world's solver work is divided into, and their centres. Type 1 assigns a point to the
/// nearest centre, type 2 to the nearest centre in the x-z plane; other types put every point in cell 0.
struct SPhysicsKitSpaceSplitter
{
    int32_t m_Type = 1;
    uint32_t m_CellCount = PHYSICSKIT_MAX_SPLITTER_CELLS;
    uint32_t m_BodyCount = 0;
    int32_t m_Weights[PHYSICSKIT_MAX_SPLITTER_CELLS] = {};
    SPhysicsKitVector4 m_Centres[PHYSICSKIT_MAX_SPLITTER_CELLS];
};
/// The cell of a point (cells beyond m_CellCount are never chosen; m_CellCount 0 gives 0).
uint32_t PhysicsKitSpaceSplitterGetCell(const SPhysicsKitSpaceSplitter* splitter, const SPhysicsKitVector4& point);
SPhysicsKitSpaceSplitter* PhysicsKitWorldGetSpaceSplitter(SPhysicsKitWorld* world);

/// One moving body as the space splitter sees it: the centre of mass and the motion's weight.
struct SPhysicsKitMotionSample
{
    SPhysicsKitVector4 m_Position;
    uint8_t m_Weight = 1;
};
/// Fills up to `capacity` samples of the world's awake dynamic bodies in id order; answers how many there are.
uint32_t PhysicsKitWorldGetActiveMotions(const SPhysicsKitWorld* world, SPhysicsKitMotionSample* out,
                                         uint32_t capacity);

/// Fills up to `capacity` ids of the world's awake dynamic bodies in id order; answers how many there are.
uint32_t PhysicsKitWorldGetActiveBodies(const SPhysicsKitWorld* world, uint32_t* out, uint32_t capacity);

// Constraints -----------------------------------------------------------------------------------------------

/// A ball-and-socket constraint between two bodies (body B may be the fixed body), pivots in each
/// body's own frame. Acts while it is enabled and both bodies exist and are in the world.
int32_t PhysicsKitConstraintCreateBallSocket(SPhysicsKitWorld* world, uint32_t body_a, uint32_t body_b,
                                             const SPhysicsKitVector4& pivot_a, const SPhysicsKitVector4& pivot_b,
                                             uint32_t* out_constraint);
int32_t PhysicsKitConstraintDestroy(SPhysicsKitWorld* world, uint32_t constraint);
bool PhysicsKitConstraintIsValid(const SPhysicsKitWorld* world, uint32_t constraint);
/// The two body ids the constraint was made with (they may no longer exist).
int32_t PhysicsKitConstraintGetBodies(const SPhysicsKitWorld* world, uint32_t constraint, uint32_t* out_a,
                                      uint32_t* out_b);
bool PhysicsKitConstraintIsEnabled(const SPhysicsKitWorld* world, uint32_t constraint);
int32_t PhysicsKitConstraintSetEnabled(SPhysicsKitWorld* world, uint32_t constraint, bool enabled);
/// True while the constraint acts on its bodies in the engine.
bool PhysicsKitConstraintIsActing(const SPhysicsKitWorld* world, uint32_t constraint);
