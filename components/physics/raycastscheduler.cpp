// Ray-cast hit records, deferred ray and sphere requests and the queue that runs them.
#include "components/physics/raycastscheduler.h"

#include <algorithm>
#include <cmath>

#include "components/physics/physicssystem.h"
#include "libs/corelibs/assert.h"

void CCastRayInfoBase::Reset()
{
    m_Normal = CVector3f(1.0f, 0.0f, 0.0f);
    m_HitFraction = 1.0f;
    m_HitObject = nullptr;
    m_ShapeKey = 0xFFFFFFFFu;
    m_Index = -1;
    m_HitBodyId = PHYSICS_INVALID_BODY_ID;
    m_Material = 0;
}

CPhysicsQueuedRequest::~CPhysicsQueuedRequest()
{
    VD_ASSERT_MSG(!IsInProgress(), "request '%s' destroyed while in progress", m_DebugName ? m_DebugName : "");
}

CRaycastRequest::CRaycastRequest(const char* debug_name) : CPhysicsQueuedRequest(debug_name)
{
    Reset();
}

void CRaycastRequest::Reset()
{
    m_State = E_STATE_IDLE;
    m_Info.Reset();
    m_Start = CVector3f();
    m_End = CVector3f();
    m_Hit = false;
    m_Layer = PHYSICS_DEFAULT_RAY_LAYER;
    m_GameMaterial = 254;
}

namespace
{
bool IsFinitePoint(const CVector3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

bool CRaycastRequest::IsValid() const
{
    if (!IsFinitePoint(m_Start) || !IsFinitePoint(m_End))
        return false;
    const f32 sq = (m_End - m_Start).GetLengthSqrd();
    return sq >= 0.001f && sq <= 1e8f;
}

void CRaycastRequest::Execute()
{
    VD_ASSERT(IsInProgress());
    m_Info.Reset();
    m_Hit = false;
    const CVector3f delta = m_End - m_Start;
    const f32 length = delta.GetLength();
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    if (physics && std::isfinite(length) && length >= 0.001f)
    {
        const CVector3f dir = delta * (1.0f / length);
        physics->CastRay(m_Start, dir, 0.0f, length, &m_Info, 0, m_Layer);
        m_Hit = m_Info.IsHit();
        if (m_Hit && m_Info.m_HitBodyId != PHYSICS_INVALID_BODY_ID)
            m_GameMaterial = m_Info.GetMaterial();
    }
    m_State = E_STATE_DONE;
}

void CSphereCollisionRequest::Execute()
{
    VD_ASSERT(IsInProgress());
    m_Hit = false;
    m_Depth = 0.0f;
    if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
        m_Hit = physics->CollideSphere(m_Center, m_Radius, m_Layer, &m_Depth);
    m_State = E_STATE_DONE;
}

void CPhysicsRequestQueue::AddRequest(CPhysicsQueuedRequest* request)
{
    VD_ASSERT(request);
    if (!request)
        return;
    VD_ASSERT(!request->IsInProgress());
    if (request->IsInProgress())
        return;
    request->SetState(CPhysicsQueuedRequest::E_STATE_QUEUED);
    m_Pending.push_back(request);
}

void CPhysicsRequestQueue::AbortRequest(CPhysicsQueuedRequest* request)
{
    VD_ASSERT(request);
    if (!request || !request->IsInProgress())
        return;
    m_Pending.erase(std::remove(m_Pending.begin(), m_Pending.end(), request), m_Pending.end());
    request->SetState(CPhysicsQueuedRequest::E_STATE_ABORTED);
}

void CPhysicsRequestQueue::Step()
{
    // A request may queue another while it runs; those wait for the next step. One aborted meanwhile is
    // skipped.
    std::vector<CPhysicsQueuedRequest*> running;
    running.swap(m_Pending);
    for (CPhysicsQueuedRequest* request : running)
        if (request->IsInProgress())
            request->Execute();
}
