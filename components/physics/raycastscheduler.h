// Ray-cast hit records and the deferred ray and sphere requests with the queues that run them once per
// physics step.
#pragma once

#include <mutex>
#include <vector>

#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// A ray-cast hit record: fraction 1 and body 0x7FFFFFFF when nothing was hit.
class CCastRayInfoBase
{
public:
    CCastRayInfoBase() { Reset(); }
    virtual ~CCastRayInfoBase() = default;

    /// Normal (1, 0, 0), fraction 1, no hit object, shape key and index -1, body 0x7FFFFFFF, material 0.
    void Reset();
    bool IsHit() const { return m_HitFraction < 1.0f; }

    CVector3f m_Normal;
    f32 m_HitFraction = 1.0f;
    void* m_HitObject = nullptr;
    u32 m_ShapeKey = 0xFFFFFFFFu;
    i32 m_Index = -1;
    u32 m_HitBodyId = 0x7FFFFFFFu;
    u32 m_Material = 0;
};

/// The ray-cast result record the casts fill.
class CCastRayInfo : public CCastRayInfoBase
{
public:
    /// The game material of the hit.
    u32 GetMaterial() const { return m_Material; }
};

/// Common state of a request that waits in a physics queue.
class CPhysicsQueuedRequest
{
public:
    enum EState : u32
    {
        E_STATE_QUEUED = 0,
        E_STATE_DONE = 1,
        E_STATE_ABORTED = 2,
        E_STATE_IDLE = 3,
    };

    /// `debug_name` is a literal kept for messages.
    explicit CPhysicsQueuedRequest(const char* debug_name) : m_DebugName(debug_name) {}
    /// Asserts that the request is not still queued.
    virtual ~CPhysicsQueuedRequest();
    CPhysicsQueuedRequest(const CPhysicsQueuedRequest&) = delete;
    CPhysicsQueuedRequest& operator=(const CPhysicsQueuedRequest&) = delete;

    /// Runs the query now; the queue calls it for a queued request.
    virtual void Execute() = 0;

    bool IsInProgress() const { return m_State == E_STATE_QUEUED; }
    /// True once the request finished, with or without a result, or was aborted.
    bool IsDone() const { return m_State == E_STATE_DONE || m_State == E_STATE_ABORTED; }
    EState GetState() const { return m_State; }
    void SetState(EState state) { m_State = state; }
    const char* GetDebugName() const { return m_DebugName; }

protected:
    const char* m_DebugName;
    EState m_State = E_STATE_IDLE;
};

/// A deferred closest-hit ray from a start point to an end point.
class CRaycastRequest : public CPhysicsQueuedRequest
{
public:
    explicit CRaycastRequest(const char* debug_name);

    /// Idle, result reset, start and end zeroed, no hit, layer 20, material 254.
    void Reset();
    /// True when start and end are finite and their squared distance lies in [0.001, 1e8].
    bool IsValid() const;
    /// Asserts "IsInProgress()"; casts from start to end when they are at least 0.001 apart; done.
    void Execute() override;

    CVector3f m_Start;
    CVector3f m_End;
    u32 m_Layer = 20;
    u32 m_GameMaterial = 254;
    bool m_Hit = false;
    CCastRayInfo m_Info;
};

/// A deferred test of a sphere against the world.
class CSphereCollisionRequest : public CPhysicsQueuedRequest
{
public:
    explicit CSphereCollisionRequest(const char* debug_name) : CPhysicsQueuedRequest(debug_name) {}

    /// Asserts "IsInProgress()"; tests the sphere; done.
    void Execute() override;

    CVector3f m_Center;
    f32 m_Radius = 0.0f;
    u32 m_Layer = 20;
    bool m_Hit = false;
    f32 m_Depth = 0.0f;
};

/// A first-in first-out queue of requests run by Step, or in batches on worker threads between
/// BeginProcessing and EndProcessing.
class CPhysicsRequestQueue
{
public:
    /// Queues a request that is not queued already (asserted); it becomes in progress.
    void AddRequest(CPhysicsQueuedRequest* request);
    /// Takes a queued request back and marks it aborted; a request not in progress is left alone, and
    /// so is one that a running batch owns (it completes).
    void AbortRequest(CPhysicsQueuedRequest* request);
    /// Runs every queued request in order and empties the queue; nothing while batches own it.
    void Step();
    u32 GetPendingCount() const;

    /// Claims the requests queued now for batch processing; false (nothing claimed) while a claim is
    /// open already.
    bool BeginProcessing();
    /// Closes the claim: drops the claimed requests from the queue. Nothing without a claim.
    void EndProcessing();
    bool IsProcessing() const;
    /// Number of requests the open claim holds (0 without one).
    u32 GetProcessingCount() const;
    /// Runs claimed requests `first` to `last` (clamped to the claim's last one); any thread. Asserts
    /// "first < m_PendingRequests.size()" and runs nothing when `first` lies outside the claim.
    void ExecuteRange(u32 first, u32 last);

private:
    mutable std::mutex m_Lock;
    std::vector<CPhysicsQueuedRequest*> m_Pending;
    u32 m_ProcessingCount = 0;
    bool m_Processing = false;
};

/// The queue of deferred ray requests.
class CRaycastScheduler : public CPhysicsRequestQueue
{
public:
    void AddRequest(CRaycastRequest* request) { CPhysicsRequestQueue::AddRequest(request); }
    void AbortRequest(CRaycastRequest* request) { CPhysicsRequestQueue::AbortRequest(request); }
};

/// The queue of deferred sphere tests.
class CSphereCollisionScheduler : public CPhysicsRequestQueue
{
public:
    void AddRequest(CSphereCollisionRequest* request) { CPhysicsRequestQueue::AddRequest(request); }
    void AbortRequest(CSphereCollisionRequest* request) { CPhysicsRequestQueue::AbortRequest(request); }
};
