// Stands in for the physics system until the physics world is built: a null world with read/write marks,
// a fixed-step counter, a flat ground plane at height 0, the material table, a body table and the queues.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/physics/raycastscheduler.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// Body id that names no body.
constexpr u32 PHYSICS_INVALID_BODY_ID = 0x7FFFFFFFu;
/// Body id of the flat ground plane every world starts with.
constexpr u32 PHYSICS_GROUND_BODY_ID = 0;
/// Number of physics materials built from the game's material manager (ids 0 to 258).
constexpr u32 PHYSICS_MATERIAL_COUNT = 259;
/// Collision layer of ordinary ray casts.
constexpr u32 PHYSICS_DEFAULT_RAY_LAYER = 20;

/// One physics material.
struct SPhysicsMaterial
{
    f32 m_Friction = 0.0f;
    f32 m_MaxFriction = 0.0f; ///< twice the friction, at most 2
    f32 m_Elasticity = 0.0f;
    u32 m_Flags = 0; ///< E_PHYSICS_MATERIAL_*
};

enum EPhysicsMaterialFlags : u32
{
    E_PHYSICS_MATERIAL_EXTRA = 1u << 0, ///< ids 257 and 258
};

/// One record of the body table.
struct SPhysicsBody
{
    CMatrix4f m_Transform;
    void* m_UserData = nullptr;
    u32 m_Material = 0;
    bool m_Valid = false;
};

/// Bodies by id; freed ids are reused lowest first.
class CPhysicsBodyTable
{
public:
    /// Adds a body and returns its id.
    u32 Add(const CMatrix4f& transform, void* user_data, u32 material);
    /// Removes a body; asserts on an invalid id.
    void Remove(u32 id);
    /// True when `id` names a body in use (any value is allowed).
    bool IsValid(u32 id) const;
    /// The body; asserts "i >= 0 && i < m_size" and "body.isValid()".
    const SPhysicsBody& Get(u32 id) const;
    SPhysicsBody& Get(u32 id);
    /// Number of records, used or free.
    u32 GetSize() const { return static_cast<u32>(m_Bodies.size()); }
    /// Number of bodies in use.
    u32 GetCount() const { return m_Count; }

private:
    std::vector<SPhysicsBody> m_Bodies;
    u32 m_Count = 0;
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

    CPhysicsSystem();
    /// Asserts that no mark is outstanding.
    ~CPhysicsSystem() override;

    const char* GetName() const override { return "CPhysicsSystem"; }
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Runs what is still queued and asserts that every mark was released.
    void Shutdown() override;

    // World marks -----------------------------------------------------------------------------------
    /// Marks (unmark false) or unmarks (unmark true) the world for reading or writing by the calling
    /// thread. Asserts on an unmark without its mark and on a write mark while another thread holds one.
    void MarkWorld(bool unmark, bool write);
    /// True when the calling thread holds the mark (a write mark also counts as a read mark).
    bool IsMarked(EMarkKind kind) const;
    /// Total marks held by all threads, reads and writes.
    u32 GetOutstandingMarks() const;

    // Step ------------------------------------------------------------------------------------------
    /// One fixed step of STEP_SECONDS when dt exceeds 1e-5 s and the simulation is not paused; then the
    /// queued ray and sphere requests run.
    void Update(f32 dt);
    u64 GetStepCount() const { return m_StepCount; }
    /// Simulated time: steps times STEP_SECONDS.
    f64 GetSimulatedTime() const { return static_cast<f64>(m_StepCount) * STEP_SECONDS; }
    void SetSimulationPaused(bool paused) { m_SimulationPaused = paused; }
    bool IsSimulationPaused() const { return m_SimulationPaused; }
    void SetTeleporting(bool teleporting) { m_Teleporting = teleporting; }
    /// Moves the world's origin to `centre` (the null world only keeps it).
    void RecenterWorld(const CVector3f& centre) { m_WorldCentre = centre; }
    const CVector3f& GetWorldCentre() const { return m_WorldCentre; }
    bool IsTeleporting() const { return m_Teleporting; }

    // Queries ---------------------------------------------------------------------------------------
    /// Casts the segment origin + dir * start .. origin + dir * end against the ground plane (y = 0,
    /// seen from above). Resets `info` (may be null) and fills fraction, normal, body and material on a
    /// hit. Asserts layer <= 31 and group <= 0xFFFF.
    bool CastRay(const CVector3f& origin, const CVector3f& dir, f32 start, f32 end, CCastRayInfo* info,
                 u32 system_group, u32 layer);
    /// True when the sphere touches or sinks into the ground; `out_depth` (may be null) gets how deep.
    bool CollideSphere(const CVector3f& center, f32 radius, u32 layer, f32* out_depth);
    /// Height of the ground under a point: always 0.
    f32 GetGroundHeight(f32 x, f32 z) const;
    /// The next collision system group, wrapping from 65535 to 1; asserts the write mark.
    u32 GetNewSystemGroup();

    // Tables ----------------------------------------------------------------------------------------
    /// Stores the game's material manager and builds the material table from it; null empties it.
    void SetMaterialManager(IPfxMaterialManager* manager);
    /// The material of id `id`, or null past the table.
    const SPhysicsMaterial* GetMaterial(u32 id) const;
    void SetGameMaterialTable(const IGameMaterialTable* table) { m_GameMaterials = table; }
    /// The game material id of `name`, or -1 when no table is installed or it does not hold the name.
    i32 GetGameMaterialId(const char* name) const;
    /// The body table; changing it asserts the calling thread's write mark.
    CPhysicsBodyTable& GetBodies();
    const CPhysicsBodyTable& GetBodies() const { return m_Bodies; }

    CRaycastScheduler& GetRaycastScheduler() { return m_RaycastScheduler; }
    CSphereCollisionScheduler& GetSphereCollisionScheduler() { return m_SphereScheduler; }

private:
    mutable std::mutex m_MarkLock;
    std::thread::id m_WriteOwner;
    u32 m_WriteDepth = 0;
    u32 m_ReadMarks = 0;

    u64 m_StepCount = 0;
    u32 m_SystemGroup = 0;
    bool m_SimulationPaused = false;
    bool m_Teleporting = false;
    CVector3f m_WorldCentre;

    IPfxMaterialManager* m_MaterialManager = nullptr;
    const IGameMaterialTable* m_GameMaterials = nullptr;
    std::vector<SPhysicsMaterial> m_Materials;
    CPhysicsBodyTable m_Bodies;
    CRaycastScheduler m_RaycastScheduler;
    CSphereCollisionScheduler m_SphereScheduler;
};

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

/// Puts the physics stand-in's creator in for "CPhysicsSystem" with the game system manager.
void PhysicsRegisterSystem();
