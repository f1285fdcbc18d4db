// Character trajectory trails, the work batch teardown and the end-of-frame frame objects.
#include "game/debugpages/charactertrails.h"

#include "components/devtools/debugdraw.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/timer.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace
{
std::vector<IFrameObject*> g_FrameObjects;

void ReleaseHandle(SResourceCacheHandle*& handle)
{
    if (handle)
    {
        ResourceCacheReleaseResource(handle);
        handle = nullptr;
    }
}
} // namespace

// ---- Trails ---------------------------------------------------------------------------------------

void STrajectoryTrail::AddPoint(i32 kind, const CVector4f& colour, const CVector3f& position)
{
    SPoint& point = m_Points[m_NextIndex];
    point.m_Kind = kind;
    point.m_Colour = colour;
    point.m_Position = position;
    m_NextIndex = (m_NextIndex + 1) % TRAJECTORY_TRAIL_POINTS;
    if (m_NextIndex == 0)
        m_Wrapped = true;
}

void DrawTrajectoryTrail(const STrajectoryTrail& trail)
{
    if (!g_DebugRenderer)
        return;
    const u32 next = trail.m_NextIndex % TRAJECTORY_TRAIL_POINTS;
    if (next == 0 && !trail.m_Wrapped)
        return;
    u32 slot = trail.m_Wrapped ? next : 0;
    const u32 steps = trail.m_Wrapped ? TRAJECTORY_TRAIL_POINTS - 1 : next - 1;
    for (u32 step = 0; step < steps; ++step)
    {
        const u32 following = (slot + 1) % TRAJECTORY_TRAIL_POINTS;
        const STrajectoryTrail::SPoint& point = trail.m_Points[slot];
        if (point.m_Kind == E_TRAJECTORY_POINT_LINE)
        {
            const STrajectoryTrail::SPoint& end = trail.m_Points[following];
            g_DebugRenderer->DrawLine(point.m_Position, end.m_Position, point.m_Colour, end.m_Colour, 0);
        }
        else if (point.m_Kind == E_TRAJECTORY_POINT_SPHERE)
        {
            g_DebugRenderer->DrawSphere(point.m_Position, 0.1f, point.m_Colour, false);
        }
        slot = following;
    }
}

// ---- Work batch -----------------------------------------------------------------------------------

SCharacterWorkBatch::SCharacterWorkBatch()
{
    m_WorkBuffer = AllocatorAlloc(AllocatorGetDefault(), u64(m_Capacity) * BYTES_PER_ENTRY, 16);
}

SCharacterWorkBatch::~SCharacterWorkBatch()
{
    CharacterWorkBatchTeardown(*this);
}

void CharacterWorkBatchTeardown(SCharacterWorkBatch& batch)
{
    const u64 start = TimerGetTicks();
    // The other side may still write into the batch; acquire makes its writes visible once it is done.
    while (batch.m_Done.load(std::memory_order_acquire) == 0)
    {
    }
    const u64 end = TimerGetTicks();
    batch.m_WaitTime = static_cast<f32>(f64(end - start) / f64(TimerGetFrequency()));

    AllocatorFree(AllocatorGetDefault(), batch.m_WorkBuffer);
    batch.m_WorkBuffer = nullptr;
    batch.m_Name.clear();
    batch.m_Name.shrink_to_fit();

    for (u32 i = SCharacterWorkBatch::ENTRY_COUNT; i-- > 0;)
    {
        SCharacterWorkBatch::SEntry& entry = batch.m_Entries[i];
        for (u32 s = 3; s-- > 0;)
            entry.m_Shared[s].reset();
        ReleaseHandle(entry.m_Handle);
    }
    ReleaseHandle(batch.m_Resource);
}

// ---- Frame objects --------------------------------------------------------------------------------

void* FrameObjectAlloc(u64 size)
{
    return AllocatorAlloc(AllocatorGetDefault(), size, 16);
}

void FrameObjectAdd(IFrameObject* object)
{
    if (object)
        g_FrameObjects.push_back(object);
}

u32 FrameObjectCount()
{
    return static_cast<u32>(g_FrameObjects.size());
}

void DestroyFrameObjects()
{
    // The size is read again each step: a destructor may put further objects on the list.
    for (size_t i = 0; i < g_FrameObjects.size(); ++i)
    {
        IFrameObject* object = g_FrameObjects[i];
        // The block starts at the most derived object, which need not be where the interface sits.
        void* memory = dynamic_cast<void*>(object);
        object->~IFrameObject();
        AllocatorFree(AllocatorGetDefault(), memory);
    }
    g_FrameObjects.clear();
}
