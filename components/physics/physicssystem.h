// The physics system: owns the one physics world (our kit over Bullet), steps it once per frame by a fixed
// 1/30 s under the world's write mark with the simulation callbacks around it, keeps it centred on play,
// routes its body notifications to listeners and reports leaked bodies at shutdown. Ray casts, sphere
// tests and their queues still answer against a flat ground plane at height 0.
#pragma once

#include <atomic>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/events/signal.h"
#include "components/physics/customgroupfilter.h"
#include "components/physics/pfxfactorytable.h"
#include "components/physics/pfxinstance.h"
#include "components/physics/pfxlisteners.h"
#include "components/physics/pfxthreadpool.h"
#include "components/physics/raycastscheduler.h"
#include "components/physics/shapetagcodec.h"
#include "engine/math/box.h"
#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"
#include "platform/physicskit/physicskit.h"

class CBaseAssertHKError;

/// Body id that names no body.
constexpr u32 PHYSICS_INVALID_BODY_ID = 0x7FFFFFFFu;
/// Body id the flat-ground queries answer with (the world's fixed body).
constexpr u32 PHYSICS_GROUND_BODY_ID = 0;
/// Number of physics materials built from the game's material manager (ids 0 to 258).
constexpr u32 PHYSICS_MATERIAL_COUNT = 259;
/// Collision layer of ordinary ray casts.
constexpr u32 PHYSICS_DEFAULT_RAY_LAYER = 20;

/// Body properties the physics system reads.
enum EPhysicsBodyProperty : u32
{
    E_BODY_PROPERTY_PFX_INSTANCE = 1,    ///< the body's physics instance (IPfxInstance*)
    E_BODY_PROPERTY_REPORT_POSITION = 3, ///< present: the body reports its position when it leaves the broad phase
    E_BODY_PROPERTY_MATERIAL_REMAP = 6,  ///< the body's material remap (TPfxMaterialRemap*)
    E_BODY_PROPERTY_KIT_MATERIAL_HITS = 12, ///< 1: hits take their game material from the body's kit material
    E_BODY_PROPERTY_WATER_STATE = 13,    ///< the water interaction's state; 3: it keeps a record in 14
    E_BODY_PROPERTY_WATER_RECORD = 14,   ///< that record
};

/// Body flags the physics system reads.
constexpr u32 PHYSICS_BODY_FLAG_BREAKABLE = 0x8000u;

/// One queued hard keyframe: the body reaches the target in `m_Time` seconds.
struct SKeyframeInfo
{
    u32 m_BodyId = 0x7FFFFFFFu;
    f32 m_Time = 0.0f;
    CQuaternion m_TargetOrientation;
    CVector3f m_TargetPosition;
};
constexpr u32 MAX_KeyframeInfo = 1400;
/// The keyframe queue: writers take a slot with an atomic increment of the count; the step's pre-collide
/// work applies the first MAX_KeyframeInfo and empties it.
extern SKeyframeInfo g_KeyframeInfos[MAX_KeyframeInfo];
/// Count of the rigid-body keyframe queue's records waiting for the next step; the update without
/// simulation drops them.
extern std::atomic<u32> g_NumKeyframeInfos;
/// Seconds spent in vehicle pre-collide work (the vehicle debug display reads it, the game resets it).
extern f64 g_VehiclePhysicsTime;
/// The delta time of the current or last step.
extern f32 g_PhysicsStepDeltaTime;
/// 1 exactly while a step's solve phase runs.
extern std::atomic<u8> g_InStepSolve;
/// The thread that constructed the physics system; Update runs on it.
extern u32 physics_main_thread_id;

/// The kit material registered for a game material, as read back from the world's library.
struct SPhysicsMaterial
{
    f32 m_Friction = 0.0f;
    f32 m_MaxFriction = 0.0f; ///< the static friction: twice the friction, at most 2
    f32 m_Elasticity = 0.0f;
    u32 m_Flags = 0;          ///< PHYSICS_MATERIAL_FLAG_*
    i32 m_TriggerType = E_PHYSICSKIT_TRIGGER_NONE;
    u16 m_KitMaterialId = 0;
};

/// The material flag of the trigger materials (game materials 257 and 258).
constexpr u32 PHYSICS_MATERIAL_FLAG_TRIGGER = 0x200000u;

/// A body's material remap (body property 6): game material to game material; an absent key maps to itself.
using TPfxMaterialRemap = std::unordered_map<u32, u32>;

/// The values of a game material that the material manager answers (defaults without one).
struct SPfxGameMaterialRecord
{
    f32 m_Friction = 1.0f;
    f32 m_Elasticity = 0.2f;
};

/// The game's material interface: the physics material of a game material id.
class IPfxMaterialManager
{
public:
    virtual ~IPfxMaterialManager() = default;
    /// Friction and elasticity of game material `id`; false leaves the defaults.
    virtual bool GetPhysicsMaterial(u32 id, f32* out_friction, f32* out_elasticity) = 0;
};

/// The game-material table: names to game material ids.
class IGameMaterialTable
{
public:
    virtual ~IGameMaterialTable() = default;
    /// The game material id of `name`, or -1 when the table does not hold it.
    virtual i32 LookupByName(const char* name) const = 0;
};

/// The step record a vehicle's end of pre-collide work gets: {0, step, step, 1/step or 0}.
struct SPfxVehicleStepInfo
{
    f32 m_Start = 0.0f;
    f32 m_StepLength = 0.0f;
    f32 m_StepLength2 = 0.0f;
    f32 m_InvStepLength = 0.0f;
};
SPfxVehicleStepInfo MakeVehicleStepInfo(f32 step_length);

/// What the step's pre-collide work asks of a registered vehicle.
class IPfxPreCollideVehicle
{
public:
    virtual ~IPfxPreCollideVehicle() = default;
    /// True when the vehicle takes part in this step.
    virtual bool QualifiesForPreCollide() const = 0;
    /// The vehicle's task (any pool thread).
    virtual void PreCollideTask(f32 step_length) = 0;
    /// After the graph, on the stepping thread, in registration order.
    virtual void EndPreCollide(const SPfxVehicleStepInfo& step) = 0;
    virtual bool IsInContact() const = 0;
    virtual void ResetContactState(bool in_contact) = 0;
};

/// What the step's pre-collide work asks of a registered vehicle part.
class IPfxPreCollideVehiclePart
{
public:
    virtual ~IPfxPreCollideVehiclePart() = default;
    virtual bool QualifiesForPreCollide() const = 0;
    virtual void PreCollideTask(f32 step_length) = 0;
    /// Moves this step's flag into the previous step's and clears it.
    virtual void RollStepFlags() = 0;
};

class CPhysicsSystem;

/// Steps of the physics system's construction and shutdown where systems that join the physics world
/// later (collision filter, listeners, destruction, queries, debuggers, despawn pool) do their part.
enum EPhysicsSystemHookStep : u32
{
    E_PHYSICS_HOOK_DEBUG_DISPLAY,    ///< monitor helper, debug display listener, shape display handler
    E_PHYSICS_HOOK_COLLISION_FILTER, ///< the group collision filter and its layer table
    E_PHYSICS_HOOK_WORLD_EVENTS,     ///< collision listener, impulse clipper, constraint force events
    E_PHYSICS_HOOK_SHAPE_TAG_CODEC,  ///< the shape-tag codec's body notifications
    E_PHYSICS_HOOK_DESTRUCTION,      ///< the destruction system
    E_PHYSICS_HOOK_QUERY_FUNCTIONS,  ///< the custom shapes' query functions
    E_PHYSICS_HOOK_VISUAL_DEBUGGER,  ///< viewers and the visual debugger
    E_PHYSICS_HOOK_DESPAWN_POOL,     ///< the despawn pool
};

/// What those later systems plug into the physics system's construction, frame and shutdown. Every
/// field may be null.
struct SPhysicsSystemHooks
{
    void* m_User = nullptr;
    /// A construction step, in the constructor's order, with the world marked for write.
    void (*m_Construct)(void* user, CPhysicsSystem& system, EPhysicsSystemHookStep step) = nullptr;
    /// A shutdown step, in the destructor's order, before the world is released.
    void (*m_Destruct)(void* user, CPhysicsSystem& system, EPhysicsSystemHookStep step) = nullptr;
    /// Every update: the debug display switch follows its toggles.
    void (*m_UpdateDebugDisplay)(void* user) = nullptr;
    /// Every update: the visual debugger.
    void (*m_UpdateVisualDebugger)(void* user) = nullptr;
    /// The despawn pool, with 1/30 after a step and 0 while the simulation is held.
    void (*m_UpdateDespawnPool)(void* user, f32 elapsed) = nullptr;
    /// Before a step: the destruction graphics manager's pending work.
    void (*m_FlushDestructionGraphics)(void* user) = nullptr;
    /// The update without simulation: the destruction world.
    void (*m_UpdateDestructionWorld)(void* user) = nullptr;
    /// After a re-centring: the landscape's world objects and the destruction instances learn of it.
    void (*m_WorldShifted)(void* user, const CVector3f& shift) = nullptr;
    /// One buoyancy task of the step: up to 32 awake bodies (any pool thread).
    void (*m_BuoyancyTask)(void* user, const u32* bodies, u32 count, f32 step_length) = nullptr;
};
/// Installs the hooks (copied); null empties them.
void PhysicsSetSystemHooks(const SPhysicsSystemHooks* hooks);
const SPhysicsSystemHooks& PhysicsGetSystemHooks();

class CPhysicsSystem : public Base::IAppSystem, public Base::CSingle<CPhysicsSystem>
{
public:
    enum EMarkKind
    {
        READ = 0,
        WRITE = 1,
    };

    /// Length of one simulation step: fixed, whatever the frame time.
    static constexpr f32 STEP_SECONDS = 1.0f / 30.0f;
    /// A frame must be longer than this for a step to happen.
    static constexpr f32 MIN_FRAME_SECONDS = 1e-5f;
    /// Horizontal distance of play from the world centre beyond which the world is re-centred.
    static constexpr f32 RECENTER_DISTANCE = 500.0f;
    /// Side of the broad-phase box; the box spans x and z -4050..4050 and y -1000..7100 in physics space.
    static constexpr f32 WORLD_SIZE = 8100.0f;
    static constexpr f32 WORLD_MIN_Y = -1000.0f;
    static constexpr f32 WORLD_MAX_Y = 7100.0f;
    static constexpr u32 BODY_CAPACITY = 2000;
    static constexpr u32 MOTION_CAPACITY = 2000;
    static constexpr u32 CONSTRAINT_CAPACITY = 5000;

    /// Builds the world and everything around it on the calling thread, which becomes the physics main
    /// thread. A second system while one exists asserts "s_PhysicsMemory == 0" and shares the first's
    /// physics memory.
    CPhysicsSystem();
    /// Flushes, reports every body still in the world ("Leaked body %u breakable: %s") and releases the
    /// world and the physics memory; registered callbacks are not called.
    ~CPhysicsSystem() override;

    const char* GetName() const override { return "CPhysicsSystem"; }
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Runs what the request queues still hold and asserts that every mark was released.
    void Shutdown() override;

    // World access ---------------------------------------------------------------------------------
    /// Marks (unmark false) or unmarks (unmark true) the world for reading or writing by the calling
    /// thread. Refused marks and unbalanced or wrong-thread unmarks are reported; nothing blocks.
    void MarkWorld(bool unmark, bool write);
    /// WRITE: the calling thread holds the write mark. READ: the world is marked read-only (some thread
    /// reads it and nobody writes).
    bool IsMarked(EMarkKind kind) const;
    /// Total marks held by all threads, reads and writes.
    u32 GetOutstandingMarks() const;
    /// The world for changing it; asserts "You have to mark the world for write to access non-const
    /// pointer to world." without the calling thread's write mark.
    SPhysicsKitWorld* GetWorld();
    /// The world for reading.
    const SPhysicsKitWorld* GetWorld() const { return m_World; }

    // Step -----------------------------------------------------------------------------------------
    /// The frame: frame signal, debug displays, factory sweep, then one fixed step of STEP_SECONDS with
    /// the pre-simulation callbacks before it (frame time above 1e-5 s, not paused), or the update
    /// without simulation (paused or teleporting). Physics main thread only. The queued ray and sphere
    /// requests run at its end.
    void Update(f32 frame_time);
    /// The bookkeeping of a step without one: keyframes dropped, despawn pool with 0, bodies waiting to
    /// be added join, constraints that miss a body disabled.
    void UpdateWithoutSimulation();
    /// Disables constraints whose bodies are missing and wakes a sleeping body linked to an awake one.
    void ValidateConstraints();
    /// Re-centres the space splitter's cells on the awake bodies (they are sampled first).
    void SpaceSplitterOptimize();
    /// The splitter work on the samples taken before the step's task graph ran.
    void SpaceSplitterOptimizeSampled();
    /// The step's pre-collide work: keyframes, then the task graph on the pool, then the vehicles' ends.
    void RunPreCollideTasks(SPhysicsKitWorld* world);
    /// Task runs of the last pre-collide graph.
    u32 GetLastPreCollideTaskCount() const { return m_LastPreCollideTaskCount; }
    /// Empties the timer streams of the calling thread and the pool's threads.
    void ResetHavokTimers();
    /// Null before construction made it.
    CPfxThreadPool* GetThreadPool() const { return m_ThreadPool.get(); }
    CPfxTaskQueue* GetTaskQueue() const { return m_TaskQueue.get(); }
    void RegisterVehicle(IPfxPreCollideVehicle* vehicle);
    void UnregisterVehicle(IPfxPreCollideVehicle* vehicle);
    void RegisterVehiclePart(IPfxPreCollideVehiclePart* part);
    void UnregisterVehiclePart(IPfxPreCollideVehiclePart* part);
    void RunPreSimulationCallbacks(SPhysicsKitWorld* world, f32 frame_time);
    /// Run by the frame driver after Update and the frame's collision processing.
    void RunPostSimulationCallbacks(SPhysicsKitWorld* world, f32 frame_time);
    /// Tells every pre-simulation callback that the world moved by `shift`.
    void NotifyWorldShifted(const CVector4f& shift);
    /// Logs the kit's heap statistics once on "PHYSICS" when "physics.memory.dump.tty.heap_stats" is set,
    /// and clears it.
    void DumpHeapStatistics();
    /// Appends the heap statistics text.
    static void PrintHeapStatistics(std::string& out);
    /// Erases body-listener entries that were removed and asserts that the rest name valid bodies.
    void CommitDelayed();

    u64 GetStepCount() const { return m_StepCount; }
    /// Simulated time: steps times STEP_SECONDS.
    f64 GetSimulatedTime() const { return static_cast<f64>(m_StepCount) * STEP_SECONDS; }
    bool IsSimulating() const { return m_IsSimulating; }
    void SetSimulationPaused(bool paused) { m_SimulationPaused = paused; }
    bool IsSimulationPaused() const { return m_SimulationPaused; }
    void SetTeleporting(bool teleporting) { m_Teleporting = teleporting; }
    bool IsTeleporting() const { return m_Teleporting; }
    /// Fired first in every Update with the frame time.
    CSignal<void(f32)>& GetFrameSignal() { return m_FrameSignal; }

    // Simulation callbacks ---------------------------------------------------------------------------
    /// Appends (no duplicate check: a callback added twice runs twice). Asserts "callback != 0".
    void AddPreSimulationCallback(CPfxPreSimulationCallback* callback);
    void AddPostSimulationCallback(CPfxPostSimulationCallback* callback);
    /// Writes null over every entry equal to the callback; the next run erases them.
    void RemovePreSimulationCallback(CPfxPreSimulationCallback* callback);
    void RemovePostSimulationCallback(CPfxPostSimulationCallback* callback);
    u32 GetPreSimulationCallbackCount() const { return u32(m_PreSimulationCallbacks.size()); }
    u32 GetPostSimulationCallbackCount() const { return u32(m_PostSimulationCallbacks.size()); }

    // Body listeners ---------------------------------------------------------------------------------
    /// Registers a listener for one body, once per body; ignored for an id that names no valid body.
    void AddBodyListener(u32 body_id, CPfxBodyListener* listener);
    /// Nulls the first registration of the pair; the next commit erases it.
    void RemoveBodyListener(u32 body_id, CPfxBodyListener* listener);
    /// Subscribes a listener to the body's waking and sleeping (no duplicate check).
    void AddBodyActivationListener(u32 body_id, CPfxBodyActivationListener* listener);
    /// Unsubscribes the first subscription of the pair; nothing for an absent one.
    void RemoveBodyActivationListener(u32 body_id, CPfxBodyActivationListener* listener);
    /// The world's report of a body whose box left the broad-phase box: the body leaves the world.
    void OnBodyExitedBroadphase(u32 body_id);
    /// The listener notified last of every body's notifications (the debug display's), or null.
    void SetDebugDisplayListener(CPfxBodyListener* listener) { m_DebugDisplayListener = listener; }
    /// Destroys a water record kept in body property 14 (installed by the water interaction).
    void SetWaterRecordDestroyer(void (*destroy)(u64 record)) { m_DestroyWaterRecord = destroy; }

    // World origin -----------------------------------------------------------------------------------
    /// The world position of the physics space's origin (world = physics + centre).
    const CVector3f& GetWorldCentre() const { return m_WorldOrigin; }
    /// Re-centres on `position` when it lies more than 500 from the centre horizontally.
    void RecenterIfNeeded(const CVector3f& position);
    /// Moves the centre's x and z to the position's, every body by the opposite difference, and tells
    /// the pre-simulation callbacks. A shift that is not finite is reported and not applied.
    void RecenterWorld(const CVector3f& position);
    /// The broad-phase box, in physics space.
    void GetWorldAabb(CAabb& out) const;
    static f32 GetWorldSize() { return WORLD_SIZE; }
    /// True when the world position lies in the broad-phase box grown by `margin` (bounds included).
    bool IsInsideWorld(const CVector3f& position, f32 margin) const;
    bool IsInsidePhysicsWorld(const CVector3f& position, f32 margin) const;
    /// The re-centring log switch (off by default).
    static inline bool s_LogRecenterWorld = false;

    // System groups ----------------------------------------------------------------------------------
    /// The next system group, 1 to 65535, wrapping to 1 (the filter's counter); asserts the write mark.
    u32 GetNewSystemGroup();
    /// The world's collision filter.
    CCustomGroupCollisionFilter& GetCollisionFilter() { return m_CollisionFilter; }
    bool IsCollisionEnabled(u32 info_a, u32 info_b) const { return m_CollisionFilter.IsCollisionEnabled(info_a, info_b); }
    /// Writes "havok_layers.txt" into the working directory (development builds; false elsewhere or when the
    /// file cannot be made).
    bool DumpCollisionLayers() const;
    /// The world's shape-tag codec.
    const CShapeTagCodec& GetShapeTagCodec() const { return m_ShapeTagCodec; }
    void SetTerrainInstance(IPfxInstance* terrain) { m_TerrainInstance = terrain; }
    /// The terrain instance's system group; 0 without one.
    u32 GetTerrainSystemGroup() const;

    // Physics instances ------------------------------------------------------------------------------
    TPfxFactoryTable& GetPfxFactoryTable() { return m_PfxFactoryTable; }
    /// The kit error object installed while the system lives (null when the physics memory did not start).
    CBaseAssertHKError* GetErrorHandler() const { return m_ErrorHandler.get(); }

    // Flat-ground queries ----------------------------------------------------------------------------
    /// Casts the segment origin + dir * start .. origin + dir * end against the ground plane (y = 0,
    /// seen from above). Resets `info` (may be null) and fills fraction, normal, body and material on a
    /// hit. Asserts layer <= 31 and group <= 0xFFFF.
    bool CastRay(const CVector3f& origin, const CVector3f& dir, f32 start, f32 end, CCastRayInfo* info,
                 u32 system_group, u32 layer);
    /// True when the sphere touches or sinks into the ground; `out_depth` (may be null) gets how deep.
    bool CollideSphere(const CVector3f& center, f32 radius, u32 layer, f32* out_depth);
    /// Height of the ground under a point: always 0.
    f32 GetGroundHeight(f32 x, f32 z) const;

    // Materials ---------------------------------------------------------------------------------------
    /// Stores the game's material manager and registers one kit material per game material 0-258 in the
    /// codec's table (average combine, static friction min(2f, 2), 257 and 258 triggers). Asserts that no
    /// step runs; null only forgets the manager.
    void SetMaterialManager(IPfxMaterialManager* manager);
    IPfxMaterialManager* GetMaterialManager() const { return m_MaterialManager; }
    /// The kit material registered for a game material; false for an id above 258 or before any manager.
    bool GetMaterial(u32 game_material, SPhysicsMaterial* out) const;
    /// A material like `source` with the given restitution and friction (static: min(2f, 2)); exclusive when
    /// not shared. False (out untouched) for a source the library lacks or while a step runs.
    bool CreateMaterialVariant(u16* out_id, u16 source, f32 restitution, f32 friction, bool shared);
    /// The game material a tag gives on the body's root shape, through the body's remap.
    u32 GetMaterialFromShapeTag(u32 body_id, u64 tag) const;
    /// The game material at a shape key (PHYSICSKIT_NO_SHAPE_KEY: the root shape).
    u32 GetMaterialAtShapeKey(u32 body_id, u32 key) const;
    /// The game values of a material from the manager, or the defaults without one.
    SPfxGameMaterialRecord GetGameMaterialRecord(u32 game_material) const;
    /// Removes the body's material remap (the table stays its owner's); nothing for the invalid id.
    void ClearBodyMaterialRemap(u32 body_id);
    /// Body properties with the world marked for write around the change; a key once used with one value
    /// size is refused ("Property size mismatch") with another.
    void SetBodyProperty(u32 body_id, u32 key, u32 value);
    void SetBodyProperty(u32 body_id, u32 key, i32 value);
    void SetBodyProperty(u32 body_id, u32 key, f32 value);
    void SetBodyProperty(u32 body_id, u32 key, IPfxInstance* instance);
    /// A character body's instance: key 1, only asserting that the caller holds the write mark.
    void SetCharacterBodyProperty(u32 body_id, IPfxInstance* character);
    void SetGameMaterialTable(const IGameMaterialTable* table) { m_GameMaterials = table; }
    /// The game material id of `name`, or -1 when no table is installed or it does not hold the name.
    i32 GetGameMaterialId(const char* name) const;

    CRaycastScheduler& GetRaycastScheduler() { return m_RaycastScheduler; }
    CSphereCollisionScheduler& GetSphereCollisionScheduler() { return m_SphereScheduler; }

    // Debug drawing ---------------------------------------------------------------------------------
    /// The debug-drawing switches the game's console toggles write: general drawing, trigger volumes,
    /// active and inactive collision agents. Process-wide, so a toggle never outlives them.
    static inline bool s_DebugDraw = false;
    static inline bool s_DebugDrawTriggers = false;
    static inline bool s_DebugDrawActiveCollisionAgents = false;
    static inline bool s_DebugDrawInactiveCollisionAgents = false;

private:
    /// A 32-bit counter that reports overlapping use of a callback list (it never blocks).
    struct SAssertingMutex
    {
        std::atomic<u32> m_Count{0};
    };
    class CAssertingMutexScope;

    void BuildWorld();
    void CreateWorkerPool();
    void ReleaseWorkerPool();
    void RunHook(EPhysicsSystemHookStep step, bool construct);
    void ReportLeakedBodies() const;
    void OnBodySignal(CPfxBodyListenerSignalDispatcher::ESignal signal, u32 body_id);
    void OnBodyActivation(u32 body_id, bool active);
    static void KitBodyAdded(void* user, SPhysicsKitWorld* world, u32 body);
    static void KitBodyRemoved(void* user, SPhysicsKitWorld* world, u32 body);
    static void KitBodyDestroyed(void* user, SPhysicsKitWorld* world, u32 body);
    static void KitPreCollide(void* user, SPhysicsKitWorld* world, f32 step_time);
    static void KitSolveBegin(void* user, SPhysicsKitWorld* world);
    static void KitBodyExitedBroadphase(void* user, SPhysicsKitWorld* world, u32 body);
    static void KitBodyActivation(void* user, SPhysicsKitWorld* world, u32 body, bool active);
    static void KitBodyCreated(void* user, SPhysicsKitWorld* world, u32 body);
    bool SetSizedProperty(u32 body_id, u32 key, u64 value, u8 size, bool mark);

    TPfxFactoryTable m_PfxFactoryTable;
    SPhysicsKitWorld* m_World = nullptr;
    CSignal<void(f32)> m_FrameSignal;
    std::atomic<bool> m_IsSimulating{false};
    bool m_Teleporting = false;
    bool m_SimulationPaused = false;
    bool m_OwnsPhysicsMemory = false;
    SPhysicsKitAccessCheck m_WorldAccessCheck;
    std::unique_ptr<CBaseAssertHKError> m_ErrorHandler;
    CPfxBodyListener* m_DebugDisplayListener = nullptr;
    void (*m_DestroyWaterRecord)(u64 record) = nullptr;
    IPfxInstance* m_TerrainInstance = nullptr;
    CVector3f m_WorldOrigin;
    CCustomGroupCollisionFilter m_CollisionFilter;
    std::unique_ptr<CPfxThreadPool> m_ThreadPool;
    std::unique_ptr<CPfxTaskQueue> m_TaskQueue;
    std::vector<SPhysicsKitMotionSample> m_SplitterSamples;
    std::vector<u32> m_ActiveBodies;
    std::vector<IPfxPreCollideVehicle*> m_Vehicles;
    std::vector<IPfxPreCollideVehiclePart*> m_VehicleParts;
    u32 m_LastPreCollideTaskCount = 0;
    CShapeTagCodec m_ShapeTagCodec;
    std::unordered_map<u32, u8> m_PropertySizes;
    u64 m_StepCount = 0;
    /// Ticks at which the collide phase of the running step began (the solve phase ends it).
    u64 m_PhaseStart = 0;

    std::vector<CPfxPreSimulationCallback*> m_PreSimulationCallbacks;
    std::vector<CPfxPostSimulationCallback*> m_PostSimulationCallbacks;
    SAssertingMutex m_PreSimulationCallbacksMutex;
    SAssertingMutex m_PostSimulationCallbacksMutex;
    std::multimap<u32, CPfxBodyActivationListener*> m_ActivationListeners;

    IPfxMaterialManager* m_MaterialManager = nullptr;
    bool m_MaterialsRegistered = false;
    const IGameMaterialTable* m_GameMaterials = nullptr;
    CRaycastScheduler m_RaycastScheduler;
    CSphereCollisionScheduler m_SphereScheduler;
};

/// The physics instance of a body (body property 1); null for body 0, the invalid id, ids past the body
/// buffer, bodies that are not valid and bodies without the property.
IPfxInstance* GetPfxInstanceFromBodyId(u32 body_id);
/// The game material through the body's remap (property 6); the material itself without one or without an
/// entry for it.
u32 PhysicsRemapGameMaterial(const SPhysicsKitWorld* world, u32 body_id, u32 game_material);
/// The body's material remap, or null.
const TPfxMaterialRemap* GetBodyMaterialRemap(const SPhysicsKitWorld* world, u32 body_id);
/// One hit of a wheel or contact: body, shape key and an optional tag (0: none).
struct SPfxMaterialHit
{
    u32 m_BodyId = PHYSICS_INVALID_BODY_ID;
    u32 m_ShapeKey = PHYSICSKIT_NO_SHAPE_KEY;
    u64 m_ShapeTag = 0;
};
u32 GetMaterialOfHit(const SPfxMaterialHit& hit);
/// The child of a compound that a key names; asserts for a shape that is not a compound.
u16 GetCompoundChildIndex(const SPhysicsKitShape* shape, u32 key);
/// The rotation that turns u onto v (zero translation); the identity when either is shorter than 1e-5 squared.
CMatrix4f MakeRotationBetween(const CVector3f& u, const CVector3f& v);

/// The world centre of the physics system; zero without one.
CVector3f PhysicsGetWorldCentre();
/// A body quality id for a program-defined quality; asserts "Quality out of range, this will crash"
/// unless 16 <= id < 32.
u32 MakeBodyQualityId(u32 user_id);

/// Marks the physics world for reading by the calling thread for the scope's life. The mark is undone
/// on the system it was taken on, and only while that system is still the current one: a system that
/// appears or is replaced inside the scope is never unmarked without having been marked.
class CPhysicsWorldReadMark
{
public:
    CPhysicsWorldReadMark();
    ~CPhysicsWorldReadMark();
    CPhysicsWorldReadMark(const CPhysicsWorldReadMark&) = delete;
    CPhysicsWorldReadMark& operator=(const CPhysicsWorldReadMark&) = delete;

private:
    CPhysicsSystem* m_Marked;
};

/// Marks the physics world for writing by the calling thread for the scope's life; undone the way the
/// read mark is.
class CPhysicsWorldWriteMark
{
public:
    CPhysicsWorldWriteMark();
    ~CPhysicsWorldWriteMark();
    CPhysicsWorldWriteMark(const CPhysicsWorldWriteMark&) = delete;
    CPhysicsWorldWriteMark& operator=(const CPhysicsWorldWriteMark&) = delete;

private:
    CPhysicsSystem* m_Marked;
};

/// For code that holds the write mark: releases it for the scope's life and takes it back after.
class CPhysicsWorldWriteRelease
{
public:
    CPhysicsWorldWriteRelease();
    ~CPhysicsWorldWriteRelease();
    CPhysicsWorldWriteRelease(const CPhysicsWorldWriteRelease&) = delete;
    CPhysicsWorldWriteRelease& operator=(const CPhysicsWorldWriteRelease&) = delete;
};

/// Puts the physics system's creator in for "CPhysicsSystem" with the game system manager.
void PhysicsRegisterSystem();
