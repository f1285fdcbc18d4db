// Ray-cast hit records, deferred ray and sphere requests and the queue that runs them.
#include "components/physics/raycastscheduler.h"

#include <algorithm>
#include <cmath>

#include "components/physics/physicssystem.h"
#include "libs/corelibs/base/assert.h"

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
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Pending.push_back(request);
}

void CPhysicsRequestQueue::AbortRequest(CPhysicsQueuedRequest* request)
{
    VD_ASSERT(request);
    if (!request || !request->IsInProgress())
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto claimed_end = m_Pending.begin() + (m_Processing ? m_ProcessingCount : 0);
    if (std::find(m_Pending.begin(), claimed_end, request) != claimed_end)
        return;
    m_Pending.erase(std::remove(claimed_end, m_Pending.end(), request), m_Pending.end());
    request->SetState(CPhysicsQueuedRequest::E_STATE_ABORTED);
}

void CPhysicsRequestQueue::Step()
{
    // A request may queue another while it runs; those wait for the next step. One aborted meanwhile is
    // skipped.
    std::vector<CPhysicsQueuedRequest*> running;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Processing)
            return;
        running.swap(m_Pending);
    }
    for (CPhysicsQueuedRequest* request : running)
        if (request->IsInProgress())
            request->Execute();
}

u32 CPhysicsRequestQueue::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<u32>(m_Pending.size());
}

bool CPhysicsRequestQueue::BeginProcessing()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Processing)
        return false;
    m_Processing = true;
    m_ProcessingCount = static_cast<u32>(m_Pending.size());
    return true;
}

void CPhysicsRequestQueue::EndProcessing()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Processing)
        return;
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + m_ProcessingCount);
    m_ProcessingCount = 0;
    m_Processing = false;
}

bool CPhysicsRequestQueue::IsProcessing() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Processing;
}

u32 CPhysicsRequestQueue::GetProcessingCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Processing ? m_ProcessingCount : 0;
}

void CPhysicsRequestQueue::ExecuteRange(u32 first, u32 last)
{
    std::vector<CPhysicsQueuedRequest*> batch;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const u32 claimed = m_Processing ? m_ProcessingCount : 0;
        VD_ASSERT_TEXT(first < claimed, "first < m_PendingRequests.size()");
        if (first >= claimed)
            return;
        if (last >= claimed)
            last = claimed - 1;
        // The claimed part of the queue does not move until EndProcessing; copy the pointers so that
        // requests queued meanwhile may grow the queue.
        batch.assign(m_Pending.begin() + first, m_Pending.begin() + last + 1);
    }
    for (CPhysicsQueuedRequest* request : batch)
        if (request->IsInProgress())
            request->Execute();
}
