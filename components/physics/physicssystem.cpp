// The physics system: construction of the world, the frame update with its fixed step, world marks,
// simulation callbacks, body listeners, the floating origin, system groups and shutdown.
#include "components/physics/physicssystem.h"

#include <cmath>
#include <string>

#include "components/base/iconsole.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/physics/physicserror.h"
#include "components/physics/physicsmemory.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

std::atomic<u32> g_NumKeyframeInfos{0};
f32 g_PhysicsStepDeltaTime = CPhysicsSystem::STEP_SECONDS;
std::atomic<u8> g_InStepSolve{0};
u32 physics_main_thread_id = 0;

namespace
{
const char* const kSystemChannel = "PHYSICSSYSTEM";

SPhysicsSystemHooks& Hooks()
{
    static SPhysicsSystemHooks s_Hooks;
    return s_Hooks;
}

/// The world-space impact values the water's box sampling reads (spacing of the sampled points).
bool s_EnableImpactScaling = true;
f32 s_ImpactEffectScalingValue = 5.0f;
/// "pfx.show.bodystats": body, motion and constraint statistics on screen.
bool s_ShowBodyStats = false;

bool IsFinite(const CVector4f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

#if !VD_BUILD_FINAL
/// A profiler timer whose start and end are not one scope (the step's collide and solve phases, whose
/// border lies inside the kit's step).
class CPhaseTimer
{
public:
    explicit CPhaseTimer(const char* name) : m_Desc{-1, 0, name, __FILE__, __LINE__, 0, nullptr} {}
    void Begin()
    {
        if (m_Desc.m_Index < 0)
            ProfilerRegisterScope(&m_Desc);
        m_Start = TimerGetTicks();
        ProfilerScopeBegin(m_Desc.m_Index, m_Start);
        m_Running = true;
    }
    void End()
    {
        if (!m_Running)
            return;
        const u64 end = TimerGetTicks();
        ProfilerScopeAddTime(m_Desc.m_Index, end - m_Start);
        ProfilerScopeEnd(m_Desc.m_Index, end);
        m_Running = false;
    }

private:
    SProfilerScopeDesc m_Desc;
    u64 m_Start = 0;
    bool m_Running = false;
};
#else
class CPhaseTimer
{
public:
    explicit CPhaseTimer(const char*) {}
    void Begin() {}
    void End() {}
};
#endif

CPhaseTimer& CollideTimer()
{
    static CPhaseTimer s_Timer("PhysicsSystem_StepCollide");
    return s_Timer;
}

CPhaseTimer& SolveTimer()
{
    static CPhaseTimer s_Timer("PhysicsSystem_StepSolve");
    return s_Timer;
}
} // namespace

void PhysicsSetSystemHooks(const SPhysicsSystemHooks* hooks)
{
    Hooks() = hooks ? *hooks : SPhysicsSystemHooks();
}

const SPhysicsSystemHooks& PhysicsGetSystemHooks()
{
    return Hooks();
}

// Asserting mutex -------------------------------------------------------------------------------------------
/// Enters a callback list's asserting mutex for the scope: overlapping use is reported, never waited for.
class CPhysicsSystem::CAssertingMutexScope
{
public:
    explicit CAssertingMutexScope(SAssertingMutex& mutex) : m_Mutex(mutex)
    {
        const u32 before = m_Mutex.m_Count.fetch_add(1);
        VD_ASSERT_TEXT(before == 0, "AtomicIncrement(&m_Count) == 0");
        (void)before;
    }
    ~CAssertingMutexScope()
    {
        const u32 before = m_Mutex.m_Count.fetch_sub(1);
        VD_ASSERT_TEXT(before == 1, "AtomicDecrement(&m_Count) == 1");
        (void)before;
    }
    CAssertingMutexScope(const CAssertingMutexScope&) = delete;
    CAssertingMutexScope& operator=(const CAssertingMutexScope&) = delete;

private:
    SAssertingMutex& m_Mutex;
};

// Construction ----------------------------------------------------------------------------------------------
CPhysicsSystem::CPhysicsSystem() : m_PfxFactoryTable(PFX_FACTORY_TABLE_BUCKETS, PFX_FACTORY_TABLE_CAPACITY)
{
    // Flush-to-zero: denormal floats in the solver cost far more than they are worth.
    u32 mxcsr = __builtin_ia32_stmxcsr();
    if ((mxcsr & 0x8000u) == 0)
        __builtin_ia32_ldmxcsr(mxcsr | 0x8000u);

    VD_ASSERT_TEXT(s_PhysicsMemory == nullptr, "s_PhysicsMemory == 0");
    if (!s_PhysicsMemory)
    {
        s_PhysicsMemory = new CPhysicsMemory(PhysicsGetMemoryKind());
        m_OwnsPhysicsMemory = true;
    }
    PhysicsKitAccessInit(&m_WorldAccessCheck);
    MemoryScopePush(PHYSICS_MEMORY_TAG, "CPhysicsSystem");
    VD_ASSERT_TEXT(PhysicsKitBaseIsInitialized(), "hkBaseSystem::isInitialized()");
    m_SimulationPaused = false;
    m_Teleporting = false;

    // From here the kit's messages are swallowed (counted per id), and the world is ours to build.
    if (m_OwnsPhysicsMemory && PhysicsKitBaseIsInitialized())
    {
        m_ErrorHandler = std::make_unique<CBaseAssertHKError>(&HavokReportToLog);
        ReplaceHavokErrorInstance(m_ErrorHandler.get());
    }
    MarkWorld(false, true);
    RunHook(E_PHYSICS_HOOK_DEBUG_DISPLAY, true);
    PhysicsSilenceMessages(m_ErrorHandler.get(), g_PhysicsSilencedMessagesGroup1, 13);
    // The group collision filter with the game's layer table; the world gets it once it exists.
    m_CollisionFilter.BuildDefaultLayerTable();
    RunHook(E_PHYSICS_HOOK_COLLISION_FILTER, true);
    m_WorldOrigin = CVector3f();
    PhysicsSilenceMessages(m_ErrorHandler.get(), g_PhysicsSilencedMessagesGroup2, 16);
    // The physics main thread: collide and solve run on it (the kit is not thread-safe); the pool's
    // workers take the step's own task graph beside it.
    CreateWorkerPool();
    BuildWorld();
    if (m_World)
    {
        m_CollisionFilter.InstallIn(m_World);
        m_ShapeTagCodec.InstallIn(m_World);
    }
    PhysicsSilenceMessages(m_ErrorHandler.get(), g_PhysicsSilencedMessagesGroup3, 3);
    RunHook(E_PHYSICS_HOOK_WORLD_EVENTS, true);
    if (m_World)
    {
        SPhysicsKitWorldCallbacks callbacks;
        callbacks.m_User = this;
        callbacks.m_BodyAdded = &KitBodyAdded;
        callbacks.m_BodyRemoved = &KitBodyRemoved;
        callbacks.m_BodyDestroyed = &KitBodyDestroyed;
        callbacks.m_SolveBegin = &KitSolveBegin;
        callbacks.m_BodyExitedBroadphase = &KitBodyExitedBroadphase;
        callbacks.m_BodyActivation = &KitBodyActivation;
        callbacks.m_BodyCreated = &KitBodyCreated;
        callbacks.m_PreCollide = &KitPreCollide;
        PhysicsKitWorldSetCallbacks(m_World, &callbacks);
    }
    RunHook(E_PHYSICS_HOOK_SHAPE_TAG_CODEC, true);
    RunHook(E_PHYSICS_HOOK_DESTRUCTION, true);
    RunHook(E_PHYSICS_HOOK_QUERY_FUNCTIONS, true);
    // No debugger server is opened: the viewers join the visual debugger's hook.
    RunHook(E_PHYSICS_HOOK_VISUAL_DEBUGGER, true);
    RunHook(E_PHYSICS_HOOK_DESPAWN_POOL, true);
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->RegisterBool(&s_ShowBodyStats, "pfx.show.bodystats", "Show the stats for bodies and motions.",
                              "Dev|Physics|Show Body Motion Constraint stats");
        console->RegisterBool(&s_EnableImpactScaling, "EnableImpactScaling", "",
                              "Dev|Graphics|Water|EnableImpactScaling");
        console->RegisterFloat(&s_ImpactEffectScalingValue, "ImpactEffectScalingValue", "",
                               "Dev|Graphics|Water|ImpactEffectScalingValue", 0.1f, -3.40282e38f, 3.40282e38f);
    }
    MarkWorld(true, true);
    MemoryScopePop();
}

void CPhysicsSystem::BuildWorld()
{
    if (!PhysicsKitBaseIsInitialized())
        return;
    SPhysicsKitWorldParams params;
    params.m_BodyCapacity = BODY_CAPACITY;
    params.m_ConstraintCapacity = CONSTRAINT_CAPACITY;
    params.m_SolverIterations = 8;
    const f32 half = WORLD_SIZE * 0.5f;
    params.m_BroadphaseAabb.m_Min = SPhysicsKitVector4{-half, WORLD_MIN_Y, -half, 0.0f};
    params.m_BroadphaseAabb.m_Max = SPhysicsKitVector4{half, WORLD_MAX_Y, half, 0.0f};
    const i32 result = PhysicsKitWorldCreate(&params, &m_World);
    if (result != E_PHYSICSKIT_RESULT_OK)
    {
        VD_LOG(E_LOG_ERROR, kSystemChannel, "The physics world could not be made: %s", PhysicsKitResultName(result));
        m_World = nullptr;
    }
}

void CPhysicsSystem::RunHook(EPhysicsSystemHookStep step, bool construct)
{
    const SPhysicsSystemHooks& hooks = Hooks();
    void (*hook)(void*, CPhysicsSystem&, EPhysicsSystemHookStep) = construct ? hooks.m_Construct : hooks.m_Destruct;
    if (hook)
        hook(hooks.m_User, *this, step);
}

bool CPhysicsSystem::Init(const Base::SAppSystemStartup*)
{
    // Everything was set up by the constructor.
    return true;
}

void CPhysicsSystem::Shutdown()
{
    m_RaycastScheduler.Step();
    m_SphereScheduler.Step();
    VD_ASSERT_MSG(GetOutstandingMarks() == 0, "physics world shut down with %u marks held", GetOutstandingMarks());
}

// Shutdown --------------------------------------------------------------------------------------------------
CPhysicsSystem::~CPhysicsSystem()
{
    VD_ASSERT_MSG(GetOutstandingMarks() == 0, "physics world destroyed with %u marks held", GetOutstandingMarks());
    MarkWorld(false, true);
    UpdateWithoutSimulation();
    ReleaseWorkerPool();
    RunHook(E_PHYSICS_HOOK_DESPAWN_POOL, false);
    RunHook(E_PHYSICS_HOOK_DESTRUCTION, false);
    if (m_World)
        PhysicsKitWorldSetCallbacks(m_World, nullptr);
    m_PfxFactoryTable.Clear();
    RunHook(E_PHYSICS_HOOK_DEBUG_DISPLAY, false);
    RunHook(E_PHYSICS_HOOK_VISUAL_DEBUGGER, false);
    RunHook(E_PHYSICS_HOOK_COLLISION_FILTER, false);
    ReportLeakedBodies();
    if (m_World)
        PhysicsKitWorldDestroy(m_World);
    m_World = nullptr;
    RunHook(E_PHYSICS_HOOK_WORLD_EVENTS, false);
    // The registry names bodies of this world only: a later world must not call listeners left behind.
    CPfxBodyListenerSignalDispatcher::GetListeners().clear();
    MarkWorld(true, true);
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->UnregisterVariable(&s_ShowBodyStats);
        console->UnregisterVariable(&s_EnableImpactScaling);
        console->UnregisterVariable(&s_ImpactEffectScalingValue);
    }
    if (m_OwnsPhysicsMemory)
    {
        delete s_PhysicsMemory;
        s_PhysicsMemory = nullptr;
    }
    // The callback lists go without calling their callbacks.
    m_PostSimulationCallbacks.clear();
    m_PreSimulationCallbacks.clear();
}

void CPhysicsSystem::ReportLeakedBodies() const
{
    if (!m_World)
        return;
    const u32 capacity = PhysicsKitWorldGetBodyCapacity(m_World);
    // Body 0 is the world's own fixed body.
    for (u32 body = 1; body < capacity; ++body)
    {
        if (!PhysicsKitBodyIsValid(m_World, body))
            continue;
        const bool breakable = (PhysicsKitBodyGetFlags(m_World, body) & PHYSICS_BODY_FLAG_BREAKABLE) != 0;
        VD_LOG(E_LOG_ERROR, "DEFAULT", "Leaked body %u breakable: %s", body, breakable ? "yes" : "no");
        if (const IPfxInstance* instance = GetPfxInstanceFromBodyId(body))
            VD_LOG(E_LOG_ERROR, "DEFAULT", "Name: %s", instance->GetName().c_str());
        else
            VD_LOG(E_LOG_ERROR, "DEFAULT", "shape %d", PhysicsKitBodyGetShapeType(m_World, body));
    }
}

// World access ----------------------------------------------------------------------------------------------
void CPhysicsSystem::MarkWorld(bool unmark, bool write)
{
    const u32 thread = ThreadGetCurrentID();
    i32 result = E_PHYSICSKIT_RESULT_OK;
    if (write)
    {
        result = unmark ? PhysicsKitAccessUnmarkForWrite(&m_WorldAccessCheck, thread)
                        : PhysicsKitAccessMarkForWrite(&m_WorldAccessCheck, thread);
        VD_ASSERT_MSG(result == E_PHYSICSKIT_RESULT_OK, "%s",
                      unmark ? "unmarking a write mark this thread does not hold"
                             : "world already marked for write or read by another thread");
    }
    else
    {
        result = unmark ? PhysicsKitAccessUnmarkForRead(&m_WorldAccessCheck, thread)
                        : PhysicsKitAccessMarkForRead(&m_WorldAccessCheck, thread);
        VD_ASSERT_MSG(result == E_PHYSICSKIT_RESULT_OK, "%s",
                      unmark ? "unmarking a read mark that is not held"
                             : "world marked for read while another thread writes");
    }
    (void)result;
}

bool CPhysicsSystem::IsMarked(EMarkKind kind) const
{
    if (kind == WRITE)
        return PhysicsKitAccessIsMarkedForWrite(&m_WorldAccessCheck, ThreadGetCurrentID());
    return PhysicsKitAccessIsMarkedReadOnly(&m_WorldAccessCheck);
}

u32 CPhysicsSystem::GetOutstandingMarks() const
{
    return PhysicsKitAccessGetMarkCount(&m_WorldAccessCheck);
}

SPhysicsKitWorld* CPhysicsSystem::GetWorld()
{
    VD_ASSERT_TEXT(IsMarked(WRITE),
                   "IsMarked(WRITE) && \"You have to mark the world for write to access non-const pointer to world.\"");
    return m_World;
}

// Frame update ----------------------------------------------------------------------------------------------
void CPhysicsSystem::Update(f32 frame_time)
{
    MarkWorld(false, true);
    MemoryScopePush(PHYSICS_MEMORY_TAG, "CPhysicsSystem::Update");
    m_FrameSignal.Emit(frame_time);
    const SPhysicsSystemHooks& hooks = Hooks();
    if (hooks.m_UpdateDebugDisplay)
        hooks.m_UpdateDebugDisplay(hooks.m_User);
    {
        VD_PROFILE_SCOPE("CPhysicsSystem::Update");
        if (hooks.m_UpdateVisualDebugger)
            hooks.m_UpdateVisualDebugger(hooks.m_User);
        {
            VD_PROFILE_SCOPE("PfxFactory_ClearExpired");
            PfxFactory_ClearExpired(&m_PfxFactoryTable);
        }
        if (m_SimulationPaused || m_Teleporting)
        {
            UpdateWithoutSimulation();
            SpaceSplitterOptimize();
        }
        else
        {
            VD_ASSERT_TEXT(ThreadGetCurrentID() == physics_main_thread_id,
                           "ThreadGetCurrentID() == physics_main_thread_id");
            // A NaN frame time is not greater either.
            if (frame_time > MIN_FRAME_SECONDS)
            {
                if (m_World)
                {
                    VD_PROFILE_SCOPE("Finalize");
                    // The callbacks see the frame time, not the fixed step.
                    RunPreSimulationCallbacks(m_World, frame_time);
                }
                // A pre-simulation callback may have paused the simulation; there is no accumulator:
                // one Update makes at most one step.
                if (!m_SimulationPaused && m_World)
                {
                    if (hooks.m_FlushDestructionGraphics)
                        hooks.m_FlushDestructionGraphics(hooks.m_User);
                    m_IsSimulating = true;
                    g_PhysicsStepDeltaTime = STEP_SECONDS;
                    // Workers of the last step have left before the queue opens for this one.
                    m_TaskQueue->Close();
                    m_ThreadPool->WaitUntilIdle();
                    m_TaskQueue->Open();
                    m_ThreadPool->ProcessTaskQueue(m_TaskQueue.get(), CPfxTaskQueue::WAITING_MODE);
                    CollideTimer().Begin();
                    PhysicsKitWorldStep(m_World, STEP_SECONDS);
                    CollideTimer().End();
                    m_TaskQueue->Close();
                    m_ThreadPool->WaitForCompletion();
                    g_InStepSolve = 0;
                    SolveTimer().End();
                    std::atomic_thread_fence(std::memory_order_seq_cst);
                    DumpHeapStatistics();
                    m_IsSimulating = false;
                    ++m_StepCount;
                    {
                        VD_PROFILE_SCOPE("PhysicsSystem_CommitDelayed");
                        CommitDelayed();
                    }
                    if (hooks.m_UpdateDespawnPool)
                        hooks.m_UpdateDespawnPool(hooks.m_User, STEP_SECONDS);
                }
            }
        }
    }
    // The flat-ground request queues run with the frame until the world answers queries itself.
    m_RaycastScheduler.Step();
    m_SphereScheduler.Step();
    MemoryScopePop();
    MarkWorld(true, true);
}

void CPhysicsSystem::KitSolveBegin(void*, SPhysicsKitWorld*)
{
    CollideTimer().End();
    SolveTimer().Begin();
    g_InStepSolve = 1;
}

void CPhysicsSystem::UpdateWithoutSimulation()
{
    VD_PROFILE_SCOPE("PhysicsSystem_UpdateWithoutSimulation");
    // Keyframes queued for the next step are dropped.
    g_NumKeyframeInfos = 0;
    const SPhysicsSystemHooks& hooks = Hooks();
    if (hooks.m_UpdateDespawnPool)
        hooks.m_UpdateDespawnPool(hooks.m_User, 0.0f);
    if (m_World)
        PhysicsKitWorldHousekeep(m_World);
    ValidateConstraints();
    if (hooks.m_UpdateDestructionWorld)
        hooks.m_UpdateDestructionWorld(hooks.m_User);
}

void CPhysicsSystem::ValidateConstraints()
{
    VD_PROFILE_SCOPE("CPhysicsSystem::ValidateConstraints");
    if (!m_World)
        return;
    const u32 capacity = PhysicsKitWorldGetConstraintCapacity(m_World);
    for (u32 constraint = 0; constraint < capacity; ++constraint)
    {
        u32 a = PHYSICS_INVALID_BODY_ID;
        u32 b = PHYSICS_INVALID_BODY_ID;
        if (PhysicsKitConstraintGetBodies(m_World, constraint, &a, &b) != E_PHYSICSKIT_RESULT_OK)
            continue;
        if (!PhysicsKitBodyIsValid(m_World, a) || !PhysicsKitBodyIsValid(m_World, b))
            PhysicsKitConstraintSetEnabled(m_World, constraint, false);
        if (!PhysicsKitConstraintIsEnabled(m_World, constraint))
            continue;
        // A sleeping body linked to an awake one wakes up (a static body is neither).
        const auto inactive = [this](u32 body) {
            return PhysicsKitBodyIsDynamic(m_World, body) && !PhysicsKitBodyIsActive(m_World, body) &&
                   PhysicsKitBodyIsInBroadphase(m_World, body);
        };
        const bool active_a = PhysicsKitBodyIsActive(m_World, a);
        const bool active_b = PhysicsKitBodyIsActive(m_World, b);
        if (inactive(a) && active_b)
            PhysicsKitBodyActivate(m_World, a);
        else if (inactive(b) && active_a)
            PhysicsKitBodyActivate(m_World, b);
    }
}

void CPhysicsSystem::DumpHeapStatistics()
{
    bool& dump = PhysicsMemoryDumpHeapStats();
    if (!dump)
        return;
    std::string text;
    PrintHeapStatistics(text);
    if (!text.empty())
        LogTextLines("PHYSICS", text.data());
    dump = false;
}

void CPhysicsSystem::PrintHeapStatistics(std::string& out)
{
    CPhysicsMemory::PrintStatistics(out);
}

// Simulation callbacks ----------------------------------------------------------------------------------------
void CPhysicsSystem::AddPreSimulationCallback(CPfxPreSimulationCallback* callback)
{
    CAssertingMutexScope guard(m_PreSimulationCallbacksMutex);
    VD_ASSERT_TEXT(callback != nullptr, "callback != 0");
    m_PreSimulationCallbacks.push_back(callback);
}

void CPhysicsSystem::AddPostSimulationCallback(CPfxPostSimulationCallback* callback)
{
    CAssertingMutexScope guard(m_PostSimulationCallbacksMutex);
    VD_ASSERT_TEXT(callback != nullptr, "callback != 0");
    m_PostSimulationCallbacks.push_back(callback);
}

void CPhysicsSystem::RemovePreSimulationCallback(CPfxPreSimulationCallback* callback)
{
    CAssertingMutexScope guard(m_PreSimulationCallbacksMutex);
    for (CPfxPreSimulationCallback*& entry : m_PreSimulationCallbacks)
        if (entry == callback)
            entry = nullptr;
}

void CPhysicsSystem::RemovePostSimulationCallback(CPfxPostSimulationCallback* callback)
{
    CAssertingMutexScope guard(m_PostSimulationCallbacksMutex);
    for (CPfxPostSimulationCallback*& entry : m_PostSimulationCallbacks)
        if (entry == callback)
            entry = nullptr;
}

namespace
{
/// Walks a callback list by index (a callback may make the list grow, which moves it in memory): null
/// entries are erased where they stand, every other entry is called; a list that grew during a call is
/// reported.
template <typename TCallback, typename TCall>
void RunCallbackList(std::vector<TCallback*>& list, const char* grew_text, TCall call)
{
    size_t i = 0;
    while (i < list.size())
    {
        TCallback* callback = list[i];
        if (!callback)
        {
            list.erase(list.begin() + std::ptrdiff_t(i));
            continue;
        }
        const size_t size = list.size();
        call(callback);
        VD_ASSERT_TEXT(list.size() == size, grew_text);
        (void)size;
        (void)grew_text;
        ++i;
    }
}

const char* const kPreGrewText =
    "end == m_PreSimulationCallbacks.end() && \"Adding callback from within a callback is not allowed.\"";
const char* const kPostGrewText =
    "end == m_PostSimulationCallbacks.end() && \"Adding callback from within a callback is not allowed.\"";
} // namespace

void CPhysicsSystem::RunPreSimulationCallbacks(SPhysicsKitWorld* world, f32 frame_time)
{
    CAssertingMutexScope guard(m_PreSimulationCallbacksMutex);
    MarkWorld(false, true);
    RunCallbackList(m_PreSimulationCallbacks, kPreGrewText,
                    [world, frame_time](CPfxPreSimulationCallback* c) { c->OnPreSimulation(world, frame_time); });
    MarkWorld(true, true);
}

void CPhysicsSystem::RunPostSimulationCallbacks(SPhysicsKitWorld* world, f32 frame_time)
{
    CAssertingMutexScope guard(m_PostSimulationCallbacksMutex);
    MarkWorld(false, true);
    RunCallbackList(m_PostSimulationCallbacks, kPostGrewText,
                    [world, frame_time](CPfxPostSimulationCallback* c) { c->OnPostSimulation(world, frame_time); });
    MarkWorld(true, true);
}

void CPhysicsSystem::NotifyWorldShifted(const CVector4f& shift)
{
    CAssertingMutexScope guard(m_PreSimulationCallbacksMutex);
    MarkWorld(false, true);
    RunCallbackList(m_PreSimulationCallbacks, kPreGrewText,
                    [&shift](CPfxPreSimulationCallback* c) { c->OnWorldShifted(shift); });
    MarkWorld(true, true);
}

// Body listeners ----------------------------------------------------------------------------------------------
CPfxBodyListenerSignalDispatcher::TListenerMap& CPfxBodyListenerSignalDispatcher::GetListeners()
{
    static TListenerMap s_Listeners;
    return s_Listeners;
}

void CPfxBodyListenerSignalDispatcher::Dispatch(ESignal signal, SPhysicsKitWorld* world, u32 body_id,
                                                CPfxBodyListener* last)
{
    VD_ASSERT_TEXT(!s_Locked, "!s_Locked");
    s_Locked = true;
    const auto call = [signal, world, body_id](CPfxBodyListener* listener) {
        switch (signal)
        {
        case E_SIGNAL_ADDED:
            listener->OnBodyAdded(world, body_id);
            break;
        case E_SIGNAL_REMOVED:
            listener->OnBodyRemoved(world, body_id);
            break;
        case E_SIGNAL_DESTROYED:
            listener->OnBodyDestroyed(world, body_id);
            break;
        }
    };
    // Entries are only nulled, never erased, while listeners run: the walk stays valid.
    TListenerMap& listeners = GetListeners();
    const auto range = listeners.equal_range(body_id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second)
            call(it->second);
    if (last)
        call(last);
    s_Locked = false;
}

void CPhysicsSystem::AddBodyListener(u32 body_id, CPfxBodyListener* listener)
{
    if (body_id == PHYSICS_INVALID_BODY_ID || !PhysicsKitBodyIsValid(m_World, body_id))
        return;
    VD_ASSERT_TEXT(listener != nullptr, "pfxbl != 0");
    VD_ASSERT_TEXT(!CPfxBodyListenerSignalDispatcher::s_Locked,
                   "!CPfxBodyListenerSignalDispatcher::s_Locked && \"AddBodyListener() not allowed from callbacks\"");
    CPfxBodyListenerSignalDispatcher::TListenerMap& listeners = CPfxBodyListenerSignalDispatcher::GetListeners();
    const auto range = listeners.equal_range(body_id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == listener)
            return;
    const bool was_locked = CPfxBodyListenerSignalDispatcher::s_Locked;
    CPfxBodyListenerSignalDispatcher::s_Locked = true;
    listeners.insert({body_id, listener}); // after the body's existing entries
    CPfxBodyListenerSignalDispatcher::s_Locked = was_locked;
}

void CPhysicsSystem::RemoveBodyListener(u32 body_id, CPfxBodyListener* listener)
{
    VD_ASSERT_TEXT(listener != nullptr, "pfxbl != 0");
    VD_ASSERT_TEXT(body_id != PHYSICS_INVALID_BODY_ID,
                   "body_id.isValid() && \"RemoveBodyListener() called for invalid body id!\"");
    CPfxBodyListenerSignalDispatcher::TListenerMap& listeners = CPfxBodyListenerSignalDispatcher::GetListeners();
    const auto range = listeners.equal_range(body_id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == listener)
        {
            it->second = nullptr;
            return;
        }
}

void CPhysicsSystem::CommitDelayed()
{
    CPfxBodyListenerSignalDispatcher::TListenerMap& listeners = CPfxBodyListenerSignalDispatcher::GetListeners();
    for (auto it = listeners.begin(); it != listeners.end();)
    {
        if (!it->second)
        {
            it = listeners.erase(it);
            continue;
        }
        VD_ASSERT_TEXT(PhysicsKitBodyIsValid(m_World, it->first), "m_npWorld->isBodyValid( (*itr).first )");
        ++it;
    }
}

void CPhysicsSystem::OnBodySignal(CPfxBodyListenerSignalDispatcher::ESignal signal, u32 body_id)
{
    CPfxBodyListenerSignalDispatcher::Dispatch(signal, m_World, body_id, m_DebugDisplayListener);
    if (signal == CPfxBodyListenerSignalDispatcher::E_SIGNAL_ADDED)
    {
        if (IPfxInstance* instance = GetPfxInstanceFromBodyId(body_id))
            instance->NotifyActivationListener();
    }
    else if (signal == CPfxBodyListenerSignalDispatcher::E_SIGNAL_DESTROYED)
    {
        u64 state = 0;
        u64 record = 0;
        if (PhysicsKitBodyGetProperty(m_World, body_id, E_BODY_PROPERTY_WATER_STATE, &state) && state == 3 &&
            PhysicsKitBodyGetProperty(m_World, body_id, E_BODY_PROPERTY_WATER_RECORD, &record) && record != 0)
        {
            if (m_DestroyWaterRecord)
                m_DestroyWaterRecord(record);
            PhysicsKitBodyClearProperty(m_World, body_id, E_BODY_PROPERTY_WATER_RECORD);
        }
    }
}

void CPhysicsSystem::KitBodyAdded(void* user, SPhysicsKitWorld*, u32 body)
{
    static_cast<CPhysicsSystem*>(user)->OnBodySignal(CPfxBodyListenerSignalDispatcher::E_SIGNAL_ADDED, body);
}

void CPhysicsSystem::KitBodyRemoved(void* user, SPhysicsKitWorld*, u32 body)
{
    static_cast<CPhysicsSystem*>(user)->OnBodySignal(CPfxBodyListenerSignalDispatcher::E_SIGNAL_REMOVED, body);
}

void CPhysicsSystem::KitBodyDestroyed(void* user, SPhysicsKitWorld*, u32 body)
{
    static_cast<CPhysicsSystem*>(user)->OnBodySignal(CPfxBodyListenerSignalDispatcher::E_SIGNAL_DESTROYED, body);
}

void CPhysicsSystem::KitBodyExitedBroadphase(void* user, SPhysicsKitWorld*, u32 body)
{
    static_cast<CPhysicsSystem*>(user)->OnBodyExitedBroadphase(body);
}

void CPhysicsSystem::KitPreCollide(void* user, SPhysicsKitWorld* world, f32)
{
    static_cast<CPhysicsSystem*>(user)->RunPreCollideTasks(world);
}

void CPhysicsSystem::KitBodyCreated(void* user, SPhysicsKitWorld* world, u32 body)
{
    static_cast<CPhysicsSystem*>(user)->m_ShapeTagCodec.OnBodyCreated(world, body);
}

void CPhysicsSystem::KitBodyActivation(void* user, SPhysicsKitWorld*, u32 body, bool active)
{
    static_cast<CPhysicsSystem*>(user)->OnBodyActivation(body, active);
}

void CPhysicsSystem::AddBodyActivationListener(u32 body_id, CPfxBodyActivationListener* listener)
{
    VD_ASSERT_TEXT(listener != nullptr, "listener");
    VD_ASSERT_TEXT(body_id != PHYSICS_INVALID_BODY_ID, "body_id.isValid()");
    if (listener && body_id != PHYSICS_INVALID_BODY_ID)
        m_ActivationListeners.insert({body_id, listener});
}

void CPhysicsSystem::RemoveBodyActivationListener(u32 body_id, CPfxBodyActivationListener* listener)
{
    VD_ASSERT_TEXT(listener != nullptr, "listener");
    VD_ASSERT_TEXT(body_id != PHYSICS_INVALID_BODY_ID, "body_id.isValid()");
    const auto range = m_ActivationListeners.equal_range(body_id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == listener)
        {
            // Nulled only: a removal while the body's listeners run leaves the walk intact.
            it->second = nullptr;
            return;
        }
}

void CPhysicsSystem::OnBodyActivation(u32 body_id, bool active)
{
    const auto range = m_ActivationListeners.equal_range(body_id);
    for (auto it = range.first; it != range.second; ++it)
    {
        CPfxBodyActivationListener* listener = it->second;
        if (!listener)
            continue;
        if (active)
            listener->OnBodyActivated();
        else
            listener->OnBodyDeactivated();
    }
    for (auto it = m_ActivationListeners.equal_range(body_id).first; it != m_ActivationListeners.end() &&
                                                                     it->first == body_id;)
        it = it->second ? std::next(it) : m_ActivationListeners.erase(it);
}

void CPhysicsSystem::OnBodyExitedBroadphase(u32 body_id)
{
    VD_PROFILE_SCOPE("Ttulv_OnBodyExitedBroadphase");
    if (body_id == PHYSICS_INVALID_BODY_ID || !m_World)
        return;
    u64 value = 0;
    if (!PhysicsKitBodyGetProperty(m_World, body_id, E_BODY_PROPERTY_PFX_INSTANCE, &value))
    {
        VD_LOG(E_LOG_WARNING, kSystemChannel, "rigid body with no pfx instance outside broadphase.");
        PhysicsKitBodyRemove(m_World, body_id, E_PHYSICSKIT_ACTIVATION_ACTIVATE);
        return;
    }
    IPfxInstance* instance = reinterpret_cast<IPfxInstance*>(static_cast<uintptr_t>(value));
    if (!instance)
        return;
    if (PhysicsKitBodyGetProperty(m_World, body_id, E_BODY_PROPERTY_REPORT_POSITION, nullptr))
    {
        CMatrix4f transform;
        instance->GetTransform(transform, false);
        const CVector3f p = transform.GetTranslation();
        VD_LOG(E_LOG_ERROR, kSystemChannel, "Physics outside broadphase, it will be disabled. Name: %s; Pos: %.2f, %.2f, %.2f",
               instance->GetName().c_str(), p.x, p.y, p.z);
    }
    else
    {
        if (instance->IsType(EPFX_ID_HEIGHTFIELD))
            return;
        IPfxGameObject* owner = instance->GetPfxGameObject();
        if (!owner || !owner->ReportOutsideBroadphase(body_id))
            VD_LOG(E_LOG_WARNING, kSystemChannel, "Object (%s) outside broadphase. It will be disabled.",
                   GetPfxIdName(instance->GetType()));
    }
    instance->RemoveFromWorld(true);
    if (PhysicsKitBodyIsValid(m_World, body_id) && PhysicsKitBodyIsAdded(m_World, body_id))
        VD_LOG(E_LOG_WARNING, kSystemChannel, "Object out of broadphase failed to remove itself from the world.");
}

// World origin ------------------------------------------------------------------------------------------------
void CPhysicsSystem::RecenterIfNeeded(const CVector3f& position)
{
    const f32 dx = position.x - m_WorldOrigin.x;
    const f32 dz = position.z - m_WorldOrigin.z;
    if (std::sqrt(dx * dx + dz * dz) > RECENTER_DISTANCE)
        RecenterWorld(position);
}

void CPhysicsSystem::RecenterWorld(const CVector3f& position)
{
    const CVector4f d(position.x - m_WorldOrigin.x, 0.0f, position.z - m_WorldOrigin.z, 0.0f);
    // A shift that is not finite would poison every body: reported and not applied.
    VD_VERIFY_TEXT_OR_RETURN(IsFinite(d), "hkvec.isOk4()");
    m_WorldOrigin.x += d.x;
    m_WorldOrigin.z += d.z;
    if (s_LogRecenterWorld)
        VD_LOG(E_LOG_WARNING, "DEFAULT",
               "RecenterWorld center: (%.2f,%.2f,%.2f) new center: (%.2f,%.2f,%.2f) diff: (%.2f,%.2f,%.2f) actual: "
               "(%.2f,%.2f,%.2f)",
               position.x, position.y, position.z, m_WorldOrigin.x, m_WorldOrigin.y, m_WorldOrigin.z, d.x, d.y, d.z,
               d.x, d.y, d.z);
    const CVector4f shift(-d.x, 0.0f, -d.z, 0.0f);
    MarkWorld(false, true);
    if (m_World)
        PhysicsKitWorldShift(m_World, SPhysicsKitVector4{shift.x, shift.y, shift.z, 0.0f});
    MarkWorld(true, true);
    NotifyWorldShifted(shift);
    const SPhysicsSystemHooks& hooks = Hooks();
    if (hooks.m_WorldShifted)
        hooks.m_WorldShifted(hooks.m_User, CVector3f(shift.x, shift.y, shift.z));
}

void CPhysicsSystem::GetWorldAabb(CAabb& out) const
{
    const f32 half = WORLD_SIZE * 0.5f;
    out = CAabb(CVector3f(-half, WORLD_MIN_Y, -half), CVector3f(half, WORLD_MAX_Y, half));
}

bool CPhysicsSystem::IsInsidePhysicsWorld(const CVector3f& position, f32 margin) const
{
    CAabb box;
    GetWorldAabb(box);
    return position.x >= box.m_Min.x - margin && position.y >= box.m_Min.y - margin &&
           position.z >= box.m_Min.z - margin && position.x <= box.m_Max.x + margin &&
           position.y <= box.m_Max.y + margin && position.z <= box.m_Max.z + margin;
}

bool CPhysicsSystem::IsInsideWorld(const CVector3f& position, f32 margin) const
{
    return IsInsidePhysicsWorld(position - m_WorldOrigin, margin);
}

CVector3f PhysicsGetWorldCentre()
{
    const CPhysicsSystem* physics = CPhysicsSystem::Instance;
    return physics ? physics->GetWorldCentre() : CVector3f();
}

// System groups -------------------------------------------------------------------------------------------------
u32 CPhysicsSystem::GetNewSystemGroup()
{
    VD_ASSERT_TEXT(IsMarked(WRITE), "IsMarked(WRITE) && \"GetNewSystemGroup() called from non-main. That is bad.\"");
    return m_CollisionFilter.NextSystemGroup();
}

u32 CPhysicsSystem::GetTerrainSystemGroup() const
{
    return m_TerrainInstance ? m_TerrainInstance->GetSystemGroup() : 0;
}

u32 MakeBodyQualityId(u32 user_id)
{
    VD_ASSERT_TEXT(user_id >= 16 && user_id < 32, "Quality out of range, this will crash");
    return user_id;
}

IPfxInstance* GetPfxInstanceFromBodyId(u32 body_id)
{
    const CPhysicsSystem* physics = CPhysicsSystem::Instance;
    const SPhysicsKitWorld* world = physics ? physics->GetWorld() : nullptr;
    if (!world || body_id == 0 || body_id == PHYSICS_INVALID_BODY_ID || !PhysicsKitBodyIsValid(world, body_id))
        return nullptr;
    u64 value = 0;
    if (!PhysicsKitBodyGetProperty(world, body_id, E_BODY_PROPERTY_PFX_INSTANCE, &value))
        return nullptr;
    return reinterpret_cast<IPfxInstance*>(static_cast<uintptr_t>(value));
}

// Flat-ground queries -------------------------------------------------------------------------------------------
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
        info->m_Material = 0;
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

// Tables --------------------------------------------------------------------------------------------------------
i32 CPhysicsSystem::GetGameMaterialId(const char* name) const
{
    if (!m_GameMaterials || !name)
        return -1;
    return m_GameMaterials->LookupByName(name);
}

// Scoped marks --------------------------------------------------------------------------------------------------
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

// Registration --------------------------------------------------------------------------------------------------
void PhysicsRegisterSystem()
{
    GameSystemSetCreatorFactory("CPhysicsSystem", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CPhysicsSystem>(name);
    });
}
