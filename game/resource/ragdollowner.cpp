// The ragdoll owner's instance life: created for a parameter set, reconfigured, removed.
#include "game/resource/ragdollowner.h"

#include "components/filesystem/sourcenames.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/resourcecachekzt/resourcecache.h"

CRagdollOwner::CRagdollOwner(IRagdollSystem* system) : m_System(system)
{
}

CRagdollOwner::~CRagdollOwner()
{
    if (m_Instance)
        m_Instance->RemoveFromWorld();
    m_AnimatedModel.reset();
    m_Instance.reset();
    if (m_RagdollResource)
        ResourceCacheReleaseResource(m_RagdollResource);
}

void CRagdollOwner::SetName(const char* name)
{
    if (!name || !*name)
    {
        m_NameHash = 0;
        return;
    }
    char runtime[256];
    ConvertToRuntimeFileName(name, runtime, sizeof(runtime));
    m_NameHash = HashString(runtime);
    m_Name = name;
}

void CRagdollOwner::Init(std::shared_ptr<void> animated_model, IRagdollPhysicsInstance* physics,
                         SResourceCache* cache)
{
    m_AnimatedModel = std::move(animated_model);
    m_Physics = physics;
    if (m_Instance)
        m_Instance->RemoveFromWorld();
    m_Instance.reset();
    if (m_NameHash == 0)
        return;
    if (m_RagdollResource)
        ResourceCacheReleaseResource(m_RagdollResource);
    m_RagdollResource = nullptr;
    if (cache)
        ResourceCacheGetResource(cache, m_NameHash, &m_RagdollResource, nullptr);
    VD_ASSERT(m_RagdollResource && "CRagdollHandler::Init() - Failed to acquire a ragdoll.");
}

void CRagdollOwner::SetParams(u32 hash)
{
    if (hash == m_ParamsHash)
        return;
    m_ParamsHash = hash;
    m_Dirty = 1;
}

void CRagdollOwner::Update(const CVector3f& velocity)
{
    if (!m_Dirty)
        return;
    m_Dirty = 0;
    if (!m_AnimatedModel || !m_Physics || !m_System || !m_System->HasParamsTable())
        return;
    if (m_Instance)
    {
        if (m_ParamsHash == NO_PARAMS)
        {
            RemoveInstance();
            return;
        }
        const SRagdollParams* params = m_System->FindParams(m_ParamsHash);
        VD_ASSERT(m_CurrentRagdollParams && "No ragdoll params set!");
        if (params && params != m_CurrentRagdollParams)
        {
            m_CurrentRagdollParams = params;
            m_Instance->SetParams(params);
        }
        return;
    }
    if (m_ParamsHash == NO_PARAMS)
        return;
    m_CurrentRagdollParams = m_System->FindParams(m_ParamsHash);
    m_Instance = m_System->AcquireInstance(m_NameHash);
    if (!m_Instance)
    {
        VD_ASSERT(false && "CRagdollHandler: Failed to acquire ragdoll instance...");
        return;
    }
    const CMatrix4f pose = m_Physics->GetPose();
    const u32 group = m_Physics->GetSystemGroup();
    m_Instance->Setup(m_Physics, group, m_CurrentRagdollParams, pose, m_AnimatedModel.get());
    m_Instance->SetLinearVelocity(velocity);
    if (m_PinnedBone != -1)
        m_Instance->PinBone(m_PinnedBone);
    m_Instance->AddToWorld(group);
    m_Instance->Activate();
}

void CRagdollOwner::ForceUpdate()
{
    m_Dirty = 1;
    Update(CVector3f(0.0f));
}

void CRagdollOwner::Activate(bool on)
{
    if (!m_Instance)
        return;
    if (!on)
    {
        m_Instance->RemoveFromWorld();
        return;
    }
    if (!m_Physics)
        return;
    const u32 group = m_Physics->GetSystemGroup();
    m_Instance->Setup(m_Physics, group, m_CurrentRagdollParams, m_Physics->GetPose(), nullptr);
    if (m_PinnedBone != -1)
        m_Instance->PinBone(m_PinnedBone);
    m_Instance->AddToWorld(group);
}

void CRagdollOwner::RemoveInstance()
{
    if (m_Instance)
        m_Instance->RemoveFromWorld();
    m_Instance.reset();
}

void CRagdollOwner::DriveToPose(const CMatrix4f& transform, f64 value)
{
    if (m_Instance && m_AnimatedModel)
        m_Instance->DriveToPose(transform, m_AnimatedModel.get(), value);
}

void CRagdollOwner::DriveToPose(const CMatrix4f& transform, f32 value)
{
    if (m_Instance && m_AnimatedModel)
        m_Instance->DriveToPose(transform, m_AnimatedModel.get(), value);
}
