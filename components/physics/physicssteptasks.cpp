// The physics system's worker pool and the step's pre-collide work: keyframes, the task graph of the
// space splitter, the constraint check, vehicles, vehicle parts and buoyancy batches, run on the pool
// beside the stepping thread, and the vehicles' end of pre-collide work.
#include <algorithm>

#include "components/physics/physicssystem.h"
#include "components/physics/spacesplitter.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/profile/profiler.h"

SKeyframeInfo g_KeyframeInfos[MAX_KeyframeInfo];
f64 g_VehiclePhysicsTime = 0.0;

namespace
{
u32 s_VehicleTimeNesting = 0;
u64 s_VehicleTimeStart = 0;

/// On a pool worker the task's timers nest under the same path as on the stepping thread.
class CStepTaskTimers
{
public:
    explicit CStepTaskTimers(const char* name) : m_Worker(PfxGetThreadIndex() >= 1)
    {
        if (m_Worker)
            for (const char* outer : {"TtPhysics", "TtCollide", "TtPreCollide", "TtPreCollideSignal"})
                PfxTimerMark(outer);
        PfxTimerMark(name);
    }
    ~CStepTaskTimers()
    {
        PfxTimerMark("Et");
        if (m_Worker)
            for (int i = 0; i < 4; ++i)
                PfxTimerMark("Et");
    }
    CStepTaskTimers(const CStepTaskTimers&) = delete;
    CStepTaskTimers& operator=(const CStepTaskTimers&) = delete;

private:
    bool m_Worker;
};

class alignas(16) CSpaceSplitterOptimizeTask : public IPfxTask
{
public:
    explicit CSpaceSplitterOptimizeTask(CPhysicsSystem* physics) : m_Physics(physics) {}
    void Process() override
    {
        CStepTaskTimers timers("Ttulv_SpaceSplitterOptimize");
        VD_PROFILE_SCOPE("Ttulv_SpaceSplitterOptimize");
        m_Physics->SpaceSplitterOptimizeSampled();
    }

private:
    CPhysicsSystem* m_Physics;
};

class alignas(16) CValidateConstraintsTask : public IPfxTask
{
public:
    explicit CValidateConstraintsTask(CPhysicsSystem* physics) : m_Physics(physics) {}
    void Process() override
    {
        CStepTaskTimers timers("Ttulv_ValidateConstraints");
        VD_PROFILE_SCOPE("Ttulv_ValidateConstraints");
        m_Physics->ValidateConstraints();
    }

private:
    CPhysicsSystem* m_Physics;
};

/// The pre-collide task of a vehicle or a vehicle part.
template <typename T>
class alignas(16) TVehicleTask : public IPfxTask
{
public:
    TVehicleTask(T* owner, f32 step) : m_Owner(owner), m_StepLength(step) {}
    void Process() override { m_Owner->PreCollideTask(m_StepLength); }
    T* m_Owner;
    f32 m_StepLength;
};
using CVehicleTask = TVehicleTask<IPfxPreCollideVehicle>;
using CVehiclePartTask = TVehicleTask<IPfxPreCollideVehiclePart>;

class alignas(16) CBuoyancyTask : public IPfxTask
{
public:
    CBuoyancyTask(const u32* bodies, u32 count, f32 step) : m_Bodies(bodies), m_Count(count), m_StepLength(step) {}
    void Process() override
    {
        const SPhysicsSystemHooks& hooks = PhysicsGetSystemHooks();
        if (hooks.m_BuoyancyTask)
            hooks.m_BuoyancyTask(hooks.m_User, m_Bodies, m_Count, m_StepLength);
    }

private:
    const u32* m_Bodies;
    u32 m_Count;
    f32 m_StepLength;
};

constexpr u32 BUOYANCY_BATCH = 32;
} // namespace

SPfxVehicleStepInfo MakeVehicleStepInfo(f32 step_length)
{
    return SPfxVehicleStepInfo{0.0f, step_length, step_length, step_length != 0.0f ? 1.0f / step_length : 0.0f};
}

// Pool ---------------------------------------------------------------------------------------------------------
void CPhysicsSystem::CreateWorkerPool()
{
    physics_main_thread_id = ThreadGetCurrentID();
    // The pool lends the fragment workers only where "CallProxy" can reach them; otherwise the stepping
    // thread does all the work.
    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    SCpuFragmentHandle handle;
    const bool reachable = CpuFragmentFindProgram(HashString("CallProxy"), &handle) == E_CPU_FRAGMENT_RESULT_OK;
    const u32 threads = reachable ? CpuFragmentGetThreadCount(system) : 0;
    m_ThreadPool = std::make_unique<CPfxThreadPool>();
    m_ThreadPool->Init(threads, threads > 0 ? threads - 1 : 0, CPfxThreadPool::TIMER_STREAM_SIZE);
    m_TaskQueue = std::make_unique<CPfxTaskQueue>();
    m_TaskQueue->Open();
}

void CPhysicsSystem::ReleaseWorkerPool()
{
    if (!m_ThreadPool)
        return;
    m_TaskQueue->Close();
    if (m_ThreadPool->IsProcessing())
        m_ThreadPool->WaitForCompletion();
    m_ThreadPool->WaitUntilIdle();
    m_TaskQueue.reset();
    m_ThreadPool.reset();
}

void CPhysicsSystem::ResetHavokTimers()
{
    if (m_ThreadPool)
        m_ThreadPool->ClearTimerData();
}

void CPhysicsSystem::RegisterVehicle(IPfxPreCollideVehicle* vehicle)
{
    if (vehicle && std::find(m_Vehicles.begin(), m_Vehicles.end(), vehicle) == m_Vehicles.end())
        m_Vehicles.push_back(vehicle);
}

void CPhysicsSystem::UnregisterVehicle(IPfxPreCollideVehicle* vehicle)
{
    m_Vehicles.erase(std::remove(m_Vehicles.begin(), m_Vehicles.end(), vehicle), m_Vehicles.end());
}

void CPhysicsSystem::RegisterVehiclePart(IPfxPreCollideVehiclePart* part)
{
    if (part && std::find(m_VehicleParts.begin(), m_VehicleParts.end(), part) == m_VehicleParts.end())
        m_VehicleParts.push_back(part);
}

void CPhysicsSystem::UnregisterVehiclePart(IPfxPreCollideVehiclePart* part)
{
    m_VehicleParts.erase(std::remove(m_VehicleParts.begin(), m_VehicleParts.end(), part), m_VehicleParts.end());
}

// Space splitter ---------------------------------------------------------------------------------------------------
void CPhysicsSystem::SpaceSplitterOptimize()
{
    if (!m_World)
        return;
    const u32 count = PhysicsKitWorldGetActiveMotions(m_World, nullptr, 0);
    m_SplitterSamples.resize(count);
    PhysicsKitWorldGetActiveMotions(m_World, m_SplitterSamples.data(), count);
    SpaceSplitterOptimizeSampled();
}

void CPhysicsSystem::SpaceSplitterOptimizeSampled()
{
    if (!m_World)
        return;
    ::SpaceSplitterOptimize(*PhysicsKitWorldGetSpaceSplitter(m_World), m_SplitterSamples.data(),
                          u32(m_SplitterSamples.size()));
}

// Pre-collide work ---------------------------------------------------------------------------------------------------
void CPhysicsSystem::RunPreCollideTasks(SPhysicsKitWorld* world)
{
    // 1. Keyframes, counted again before each record so that late writers are taken as well.
    const u32 capacity = PhysicsKitWorldGetBodyCapacity(world);
    for (u32 i = 0; i < std::min(MAX_KeyframeInfo, g_NumKeyframeInfos.load(std::memory_order_acquire)); ++i)
    {
        const SKeyframeInfo& info = g_KeyframeInfos[i];
        if (info.m_BodyId == PHYSICS_INVALID_BODY_ID || info.m_BodyId >= capacity ||
            !PhysicsKitBodyIsValid(world, info.m_BodyId))
            continue;
        const SPhysicsKitVector4 position{info.m_TargetPosition.x, info.m_TargetPosition.y, info.m_TargetPosition.z, 0.0f};
        const SPhysicsKitQuaternion orientation{info.m_TargetOrientation.x, info.m_TargetOrientation.y,
                                                info.m_TargetOrientation.z, info.m_TargetOrientation.w};
        PhysicsKitBodyApplyHardKeyframe(world, info.m_BodyId, position, orientation, info.m_Time);
    }
    g_NumKeyframeInfos.store(0, std::memory_order_release);

    // 2. What the tasks read of the world is sampled here, on the stepping thread: the kit is not
    // thread-safe, so no task walks the world's body lists while another wakes bodies.
    const u32 active = PhysicsKitWorldGetActiveBodies(world, nullptr, 0);
    m_ActiveBodies.resize(active);
    PhysicsKitWorldGetActiveBodies(world, m_ActiveBodies.data(), active);
    m_SplitterSamples.resize(PhysicsKitWorldGetActiveMotions(world, nullptr, 0));
    PhysicsKitWorldGetActiveMotions(world, m_SplitterSamples.data(), u32(m_SplitterSamples.size()));

    const f32 step = g_PhysicsStepDeltaTime;
    const std::vector<IPfxPreCollideVehicle*> vehicles = m_Vehicles;
    const std::vector<IPfxPreCollideVehiclePart*> parts = m_VehicleParts;
    std::vector<CVehicleTask> vehicle_tasks;
    std::vector<CVehiclePartTask> part_tasks;
    std::vector<CBuoyancyTask> buoyancy_tasks;
    vehicle_tasks.reserve(vehicles.size());
    part_tasks.reserve(parts.size());
    buoyancy_tasks.reserve(active / BUOYANCY_BATCH + 1);
    std::vector<SPfxTaskGraphEntry> graph;
    graph.reserve(vehicles.size() + parts.size() + active / BUOYANCY_BATCH + 1 + 2);

    // 3. The graph: the program's two tasks first.
    CSpaceSplitterOptimizeTask splitter(this);
    CValidateConstraintsTask validate(this);
    graph.push_back(SPfxTaskGraphEntry{&splitter, 1});
    graph.push_back(SPfxTaskGraphEntry{&validate, 1});
    for (IPfxPreCollideVehicle* vehicle : vehicles)
        if (vehicle->QualifiesForPreCollide())
        {
            vehicle_tasks.emplace_back(vehicle, step);
            graph.push_back(SPfxTaskGraphEntry{&vehicle_tasks.back(), 1});
        }
    for (IPfxPreCollideVehiclePart* part : parts)
        if (part->QualifiesForPreCollide())
        {
            part_tasks.emplace_back(part, step);
            graph.push_back(SPfxTaskGraphEntry{&part_tasks.back(), 1});
        }
    for (u32 first = 0; first < active; first += BUOYANCY_BATCH)
    {
        buoyancy_tasks.emplace_back(m_ActiveBodies.data() + first, std::min(BUOYANCY_BATCH, active - first), step);
        graph.push_back(SPfxTaskGraphEntry{&buoyancy_tasks.back(), 1});
    }
    m_LastPreCollideTaskCount = u32(graph.size());

    // 4. The graph runs here and on the pool's workers.
    if (m_TaskQueue)
    {
        const i32 id = m_TaskQueue->AddGraph(graph.data(), u32(graph.size()));
        m_TaskQueue->ProcessGraph(id);
        m_TaskQueue->RemoveGraph(id);
    }
    else
        for (const SPfxTaskGraphEntry& entry : graph)
            entry.m_Task->Process();

    // 5.-8. The vehicles' end of pre-collide work, timed.
    if (++s_VehicleTimeNesting == 1)
        s_VehicleTimeStart = TimerGetTicks();
    for (CVehicleTask& task : vehicle_tasks)
    {
        task.m_Owner->EndPreCollide(MakeVehicleStepInfo(task.m_StepLength));
        task.m_Owner->ResetContactState(task.m_Owner->IsInContact());
    }
    for (CVehiclePartTask& task : part_tasks)
        task.m_Owner->RollStepFlags();
    if (--s_VehicleTimeNesting == 0)
        g_VehiclePhysicsTime += f64(TimerGetTicks() - s_VehicleTimeStart) / f64(TimerGetFrequency());
}
