// The physics stand-in: world marks, the fixed step, the ground plane, the material and body tables.
#include "components/physics/physicssystem.h"

#include <cmath>

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

// Body table ----------------------------------------------------------------------------------------
u32 CPhysicsBodyTable::Add(const CMatrix4f& transform, void* user_data, u32 material)
{
    u32 id = 0;
    while (id < m_Bodies.size() && m_Bodies[id].m_Valid)
        ++id;
    if (id == m_Bodies.size())
        m_Bodies.emplace_back();
    SPhysicsBody& body = m_Bodies[id];
    body.m_Transform = transform;
    body.m_UserData = user_data;
    body.m_Material = material;
    body.m_Valid = true;
    ++m_Count;
    return id;
}

void CPhysicsBodyTable::Remove(u32 id)
{
    VD_ASSERT(IsValid(id));
    if (!IsValid(id))
        return;
    m_Bodies[id] = SPhysicsBody();
    --m_Count;
}

bool CPhysicsBodyTable::IsValid(u32 id) const
{
    return id < m_Bodies.size() && m_Bodies[id].m_Valid;
}

namespace
{
// Answers for an id past the table or a free record, after the assert, so that a bad id never reads
// outside the table.
SPhysicsBody s_NoBody;
} // namespace

const SPhysicsBody& CPhysicsBodyTable::Get(u32 id) const
{
    const i64 m_size = static_cast<i64>(m_Bodies.size());
    const i64 i = id;
    VD_ASSERT(i >= 0 && i < m_size);
    if (i >= m_size)
        return s_NoBody;
    const SPhysicsBody& body = m_Bodies[id];
    VD_ASSERT_MSG(body.m_Valid, "body.isValid()");
    return body;
}

SPhysicsBody& CPhysicsBodyTable::Get(u32 id)
{
    const SPhysicsBody& body = static_cast<const CPhysicsBodyTable*>(this)->Get(id);
    if (&body == &s_NoBody)
    {
        s_NoBody = SPhysicsBody();
        return s_NoBody;
    }
    return m_Bodies[id];
}

// System --------------------------------------------------------------------------------------------
CPhysicsSystem::CPhysicsSystem()
{
    m_Bodies.Add(CMatrix4f::GetIdentity(), nullptr, 0); // the ground plane, PHYSICS_GROUND_BODY_ID
}

CPhysicsSystem::~CPhysicsSystem()
{
    VD_ASSERT_MSG(GetOutstandingMarks() == 0, "physics world destroyed with %u marks held", GetOutstandingMarks());
}

bool CPhysicsSystem::Init(const Base::SAppSystemStartup*)
{
    VD_LOG_INFO("Physics", "Physics stand-in: flat ground at height 0, step %.4f s", STEP_SECONDS);
    return true;
}

void CPhysicsSystem::Shutdown()
{
    m_RaycastScheduler.Step();
    m_SphereScheduler.Step();
    VD_ASSERT_MSG(GetOutstandingMarks() == 0, "physics world shut down with %u marks held", GetOutstandingMarks());
}

void CPhysicsSystem::MarkWorld(bool unmark, bool write)
{
    std::lock_guard<std::mutex> lock(m_MarkLock);
    const std::thread::id self = std::this_thread::get_id();
    if (write)
    {
        if (unmark)
        {
            VD_ASSERT_MSG(m_WriteDepth > 0 && m_WriteOwner == self, "unmarking a write mark this thread does not hold");
            if (m_WriteDepth == 0 || m_WriteOwner != self)
                return;
            if (--m_WriteDepth == 0)
                m_WriteOwner = std::thread::id();
            return;
        }
        VD_ASSERT_MSG(m_WriteDepth == 0 || m_WriteOwner == self, "world already marked for write by another thread");
        if (m_WriteDepth > 0 && m_WriteOwner != self)
            return; // refused: the holder keeps it
        m_WriteOwner = self;
        ++m_WriteDepth;
        return;
    }
    if (unmark)
    {
        VD_ASSERT_MSG(m_ReadMarks > 0, "unmarking a read mark that is not held");
        if (m_ReadMarks > 0)
            --m_ReadMarks;
        return;
    }
    VD_ASSERT_MSG(m_WriteDepth == 0 || m_WriteOwner == self, "world marked for read while another thread writes");
    ++m_ReadMarks;
}

bool CPhysicsSystem::IsMarked(EMarkKind kind) const
{
    std::lock_guard<std::mutex> lock(m_MarkLock);
    const bool writing = m_WriteDepth > 0 && m_WriteOwner == std::this_thread::get_id();
    return kind == WRITE ? writing : (writing || m_ReadMarks > 0);
}

u32 CPhysicsSystem::GetOutstandingMarks() const
{
    std::lock_guard<std::mutex> lock(m_MarkLock);
    return m_WriteDepth + m_ReadMarks;
}

void CPhysicsSystem::Update(f32 dt)
{
    if (!(dt > 1e-5f))
        return;
    if (!m_SimulationPaused)
        ++m_StepCount;
    m_RaycastScheduler.Step();
    m_SphereScheduler.Step();
}

bool CPhysicsSystem::CastRay(const CVector3f& origin, const CVector3f& dir, f32 start, f32 end, CCastRayInfo* info,
                             u32 system_group, u32 layer)
{
    VD_ASSERT(layer <= 31);
    VD_ASSERT(system_group <= 0xFFFF);
    if (info)
        info->Reset();
    const CVector3f a = origin + dir * start;
    const CVector3f b = origin + dir * end;
    // The ground is solid from above only: a segment hits it when it goes from above (or on) to below.
    if (!(a.y >= 0.0f && b.y < 0.0f) && !(a.y > 0.0f && b.y <= 0.0f))
        return false;
    const f32 fraction = a.y / (a.y - b.y);
    if (!std::isfinite(fraction))
        return false;
    if (info)
    {
        info->m_HitFraction = fraction < 1.0f ? fraction : std::nextafter(1.0f, 0.0f);
        info->m_Normal = CVector3f(0.0f, 1.0f, 0.0f);
        info->m_HitBodyId = PHYSICS_GROUND_BODY_ID;
        info->m_Material = m_Bodies.Get(PHYSICS_GROUND_BODY_ID).m_Material;
    }
    return true;
}

bool CPhysicsSystem::CollideSphere(const CVector3f& center, f32 radius, u32 layer, f32* out_depth)
{
    VD_ASSERT(layer <= 31);
    const f32 depth = radius - center.y;
    const bool hit = std::isfinite(depth) && depth >= 0.0f;
    if (out_depth)
        *out_depth = hit ? depth : 0.0f;
    return hit;
}

f32 CPhysicsSystem::GetGroundHeight(f32, f32) const
{
    return 0.0f;
}

u32 CPhysicsSystem::GetNewSystemGroup()
{
    VD_ASSERT_MSG(IsMarked(WRITE), "IsMarked(WRITE) && \"GetNewSystemGroup() called from non-main. That is bad.\"");
    m_SystemGroup = m_SystemGroup >= 0xFFFF ? 1 : m_SystemGroup + 1;
    return m_SystemGroup;
}

void CPhysicsSystem::SetMaterialManager(IPfxMaterialManager* manager)
{
    m_MaterialManager = manager;
    m_Materials.clear();
    if (!manager)
        return;
    m_Materials.resize(PHYSICS_MATERIAL_COUNT);
    for (u32 id = 0; id < PHYSICS_MATERIAL_COUNT; ++id)
    {
        SPhysicsMaterial& material = m_Materials[id];
        f32 friction = 0.0f;
        f32 elasticity = 0.0f;
        if (manager->GetPhysicsMaterial(id, &friction, &elasticity))
        {
            material.m_Friction = friction;
            material.m_Elasticity = elasticity;
        }
        const f32 twice = material.m_Friction * 2.0f;
        material.m_MaxFriction = twice < 2.0f ? twice : 2.0f;
        if (id == 257 || id == 258)
            material.m_Flags |= E_PHYSICS_MATERIAL_EXTRA;
    }
}

const SPhysicsMaterial* CPhysicsSystem::GetMaterial(u32 id) const
{
    return id < m_Materials.size() ? &m_Materials[id] : nullptr;
}

i32 CPhysicsSystem::GetGameMaterialId(const char* name) const
{
    if (!m_GameMaterials || !name)
        return -1;
    return m_GameMaterials->LookupByName(name);
}

CPhysicsBodyTable& CPhysicsSystem::GetBodies()
{
    VD_ASSERT_MSG(IsMarked(WRITE), "IsMarked(WRITE) && \"You have to mark the world for write to access non-const pointer to world.\"");
    return m_Bodies;
}

// Scoped marks --------------------------------------------------------------------------------------
CPhysicsWorldReadMark::CPhysicsWorldReadMark() : m_Marked(CPhysicsSystem::Instance)
{
    if (m_Marked)
        m_Marked->MarkWorld(false, false);
}

CPhysicsWorldReadMark::~CPhysicsWorldReadMark()
{
    if (m_Marked && m_Marked == CPhysicsSystem::Instance)
        m_Marked->MarkWorld(true, false);
}

CPhysicsWorldWriteMark::CPhysicsWorldWriteMark() : m_Marked(CPhysicsSystem::Instance)
{
    if (m_Marked)
        m_Marked->MarkWorld(false, true);
}

CPhysicsWorldWriteMark::~CPhysicsWorldWriteMark()
{
    if (m_Marked && m_Marked == CPhysicsSystem::Instance)
        m_Marked->MarkWorld(true, true);
}

CPhysicsWorldWriteRelease::CPhysicsWorldWriteRelease()
{
    if (CPhysicsSystem::Instance)
        CPhysicsSystem::Instance->MarkWorld(true, true);
}

CPhysicsWorldWriteRelease::~CPhysicsWorldWriteRelease()
{
    if (CPhysicsSystem::Instance)
        CPhysicsSystem::Instance->MarkWorld(false, true);
}

// Registration --------------------------------------------------------------------------------------
void PhysicsRegisterSystem()
{
    GameSystemSetCreatorFactory("CPhysicsSystem", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CPhysicsSystem>(name);
    });
}
