// The Run state's worker jobs: kicks through "CallProxy", completion words, waits, ray-cast batches
// and the job bodies.
#include "game/gamestates/gamestaterunjobs.h"

#include <atomic>

#include "components/appsystem/clock.h"
#include "components/base/medianfilter.h"
#include "components/console/debugmenu.h"
#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/ai/aisystem.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/online/networkmanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

namespace
{
SRunJobWords s_Words;

// Time arguments of the jobs: each kick copies its time here so that the value outlives the kick.
f32 s_AIThread1Dt = 0.0f;
f32 s_AIThread2Dt = 0.0f;
f32 s_CameraDt = 0.0f;
f32 s_LightDt = 0.0f;

// AI job 2 could not be queued (no fragment system): it runs at its first wait instead, since run at
// the kick it would wait for the reserve world's step that follows the kick on the same thread.
bool s_AIThread2Deferred = false;

std::atomic<u32> s_RaycastBatchCounter{0};
std::atomic<u32> s_RaycastOutstanding{0};
RunListenerUpdate s_ListenerUpdate = nullptr;
// The listener that the running batches start when the last one ends (taken when they are kicked).
std::atomic<RunListenerUpdate> s_BatchListener{nullptr};

CStaticDebugMenuBool s_RunTreesDuringPause("Dev|Character|AI|BT|Run trees during game PAUSE", false);

typedef i32 (*TJobRoutine)(u64 argument);

u32 WorkerCount()
{
    return CpuFragmentGetThreadCount(CpuFragmentGetSystem());
}

bool FindCallProxy(SCpuFragmentHandle* out_handle)
{
    static const u32 s_CallProxyHash = HashString("CallProxy");
    return CpuFragmentGetSystem() && CpuFragmentFindProgram(s_CallProxyHash, out_handle) == E_CPU_FRAGMENT_RESULT_OK;
}

// Queues `routine(argument)` through "CallProxy", which stores the routine's result (1) into `word`.
// With `inline_below_two_workers` and fewer than two workers the routine runs here. When the job cannot
// be queued at all (no fragment system, no "CallProxy", a refused run) it also runs here, so that its
// waiter is never left waiting for a word nobody sets. False only when `may_run_here` forbids that.
bool KickJob(TJobRoutine routine, u64 argument, i32* word, bool inline_below_two_workers, bool may_run_here = true)
{
    SCpuFragmentHandle call_proxy;
    if (!(inline_below_two_workers && WorkerCount() < 2) && FindCallProxy(&call_proxy))
    {
        CpuFragmentStoreInt(word, 0);
        SCallProxyParams params = {routine, argument, word};
        if (CpuFragmentRunProgramHandle(&call_proxy, &params, sizeof(params)) == E_CPU_FRAGMENT_RESULT_OK)
            return true;
    }
    if (!may_run_here)
        return false;
    CpuFragmentStoreInt(word, 0);
    CpuFragmentStoreInt(word, routine(argument));
    return true;
}

// Polls the word, yielding between polls. Without workers nobody else runs queued jobs, so the
// waiting thread runs them itself.
void SpinUntilSet(const i32* word)
{
    const bool help = WorkerCount() == 0;
    while (CpuFragmentLoadInt(word) == 0)
        if (!(help && CpuFragmentHelpOnce()))
            ThreadYield();
}

// The fragment wait (main thread: runs queued fragments while it waits), or a spin elsewhere.
void FragmentWait(const i32* word)
{
    if (CpuFragmentGetSystem() && CpuFragmentGetCurrentContext())
        CpuFragmentWaitForFlag(word);
    else
        SpinUntilSet(word);
}

i32 AIThread1(u64)
{
    VD_PROFILE_SCOPE("AI_Thread1");
    VD_FRAME_TIMING("AI Thread1");
    const f32 dt = s_AIThread1Dt;
    const bool run_trees = GameStateRunShouldRunTrees();
    {
        VD_PROFILE_SCOPE("CharacterMgr_UpdatePostPhys");
        if (CCharacterManager* characters = CCharacterManager::Instance)
            characters->UpdateAiAvatars(dt);
    }
    // The road graphs ("RoadGraphManager_Update"), the traffic manager ("AITrafficManager_Update") and the
    // path finder's pre-update ("AI_Pathfinder_PreUpdate", only with run_trees) join here once the AI
    // navigation systems exist.
    (void)run_trees;
    return 1;
}

i32 AIThread2(u64)
{
    VD_PROFILE_SCOPE("AI_Thread2");
    VD_FRAME_TIMING("AI Thread2");
    const bool run_trees = GameStateRunShouldRunTrees();
    // Path finding ("AI_Pathfinding_DoWork", only with run_trees) and the nav-mesh path finder
    // ("AINavmeshPathfinder_Update") join here once they exist.
    {
        VD_PROFILE_SCOPE("CharacterMgr_UpdateNavMeshCache");
        if (CCharacterManager* characters = CCharacterManager::Instance)
            characters->UpdateAiNavMeshPositions();
    }
    // Perception's static update ("AIPerception_StaticUpdate", world marked for write) joins here once
    // perception exists.
    WaitForReserveWorldToFinish();
    // The behaviour trees ("AI_RunTrees", only with run_trees, world marked for write, with
    // s_AIThread2Dt) and the terrain path finder ("AITerrainPathfinder_Update", write) join here once
    // agents and navigation exist.
    (void)run_trees;
    if (CAISystemKZT* ai = CAISystemKZT::Instance)
        ai->Update(s_AIThread2Dt);
    return 1;
}

i32 InputThread(u64 argument)
{
    CProfilerZone zone(__FILE__, __LINE__, "RunInputThread_Proxy");
    GameState_PreUpdate(*reinterpret_cast<const SGameUpdateInfo*>(argument));
    return 1;
}

/// The "Camera_Thread" job.
i32 CameraThread(u64)
{
    VD_ASSERT_TEXT(CGameCameraManager::Instance != nullptr, "CGameCameraManager::Instance != NULL");
    // The game camera manager's update with s_CameraDt joins here once the camera framework has one.
    (void)s_CameraDt;
    return 1;
}

/// The "Light_Thread" job.
i32 LightThread(u64)
{
    VD_ASSERT_TEXT(NGraphicsEngine::CLightManager::Instance != nullptr, "CLightManager::Instance != NULL");
    // The light manager's job update with s_LightDt joins here once the light manager has one.
    (void)s_LightDt;
    return 1;
}

/// The "Listener_Thread" job.
i32 ListenerThread(u64)
{
    RunListenerUpdate update = s_BatchListener.load(std::memory_order_acquire);
    VD_ASSERT_TEXT(update != nullptr, "CListenerEffects::Instance != NULL");
    if (update)
        update();
    return 1;
}

/// The "Raycast_Thread" job: one batch of ray casts.
i32 RaycastThread(u64)
{
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    VD_ASSERT_TEXT(physics != nullptr, "CRaycastScheduler::Instance != NULL");
    if (physics)
    {
        const u32 batch = s_RaycastBatchCounter.fetch_add(1, std::memory_order_acq_rel);
        CPhysicsWorldReadMark mark;
        physics->GetRaycastScheduler().ExecuteRange(batch * RUN_RAYCAST_BATCH_SIZE,
                                                     batch * RUN_RAYCAST_BATCH_SIZE + RUN_RAYCAST_BATCH_SIZE - 1);
    }
    // The last batch to finish starts the listener, which reads this frame's ray results.
    if (s_RaycastOutstanding.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        s_BatchListener.load(std::memory_order_acquire))
        KickJob(ListenerThread, 0, &s_Words.m_Listener, false);
    return 1;
}

/// The "Sphere_Thread" job.
i32 SphereThread(u64)
{
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    VD_ASSERT_TEXT(physics != nullptr, "CSphereCollisionScheduler::Instance != NULL");
    if (physics)
    {
        CPhysicsWorldReadMark mark;
        physics->GetSphereCollisionScheduler().Step();
    }
    return 1;
}
} // namespace

SRunJobWords& GameStateRunJobWords()
{
    return s_Words;
}

bool& GameStateRunTreesDuringPause()
{
    return s_RunTreesDuringPause.m_Value;
}

bool GameStateRunShouldRunTrees()
{
    const bool paused = Base::CClock::Instance && Base::CClock::Instance->IsPaused();
    return GameStateRunTreesDuringPause() || !paused;
}

void GameStateRunSetListenerUpdate(RunListenerUpdate update)
{
    s_ListenerUpdate = update;
}

void KickAIThread1(f32 dt)
{
    s_AIThread1Dt = dt;
    KickJob(AIThread1, 0, &s_Words.m_AIThread1, true);
}

void KickAIThread2(f32 dt)
{
    s_AIThread2Dt = dt;
    if (!KickJob(AIThread2, 0, &s_Words.m_AIThread2, false, false))
        s_AIThread2Deferred = true;
}

void RunInputThread(const SGameUpdateInfo& info)
{
    KickJob(InputThread, u64(reinterpret_cast<uintptr_t>(&info)), &s_Words.m_Input, true);
}

void KickCameraThread(f32 camera_dt)
{
    s_CameraDt = camera_dt;
    KickJob(CameraThread, 0, &s_Words.m_Camera, true);
}

void KickLightThread(f32 dt)
{
    s_LightDt = dt;
    KickJob(LightThread, 0, &s_Words.m_Light, true);
}

void RunRaycastThreads()
{
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    if (!physics)
        return;
    CRaycastScheduler& rays = physics->GetRaycastScheduler();
    if (!rays.BeginProcessing())
        return;
    const u32 requests = rays.GetProcessingCount();
    if (requests > 0)
    {
        const u32 batches = (requests + RUN_RAYCAST_BATCH_SIZE - 1) / RUN_RAYCAST_BATCH_SIZE;
        s_RaycastBatchCounter.store(0, std::memory_order_release);
        s_RaycastOutstanding.store(batches, std::memory_order_release);
        // Cleared before any batch can end, so that the wait cannot pass the listener before the last
        // batch has started it.
        s_BatchListener.store(s_ListenerUpdate, std::memory_order_release);
        if (s_ListenerUpdate)
            CpuFragmentStoreInt(&s_Words.m_Listener, 0);
        for (u32 i = 0; i < batches; ++i)
            KickJob(RaycastThread, 0, &s_Words.m_Raycast, false);
    }
    if (physics->GetSphereCollisionScheduler().GetPendingCount() > 0)
        KickJob(SphereThread, 0, &s_Words.m_Sphere, false);
}

void WaitForAIThread(bool spin)
{
    VD_PROFILE_SCOPE("WaitForAIThread");
    if (s_AIThread2Deferred)
    {
        s_AIThread2Deferred = false;
        CpuFragmentStoreInt(&s_Words.m_AIThread2, 0);
        CpuFragmentStoreInt(&s_Words.m_AIThread2, AIThread2(0));
    }
    if (spin)
    {
        SpinUntilSet(&s_Words.m_AIThread1);
        SpinUntilSet(&s_Words.m_AIThread2);
    }
    else
    {
        FragmentWait(&s_Words.m_AIThread1);
        FragmentWait(&s_Words.m_AIThread2);
    }
}

void WaitForInputThread()
{
    VD_PROFILE_SCOPE("WaitForInputThread");
    SpinUntilSet(&s_Words.m_Input);
}

void WaitForRaycastThreads()
{
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    VD_ASSERT_TEXT(physics != nullptr, "CRaycastScheduler::Instance != NULL");
    if (!physics)
        return;
    const bool help = WorkerCount() == 0;
    while (s_RaycastOutstanding.load(std::memory_order_acquire) != 0)
        if (!(help && CpuFragmentHelpOnce()))
            ThreadYield();
    physics->GetRaycastScheduler().EndProcessing();
    FragmentWait(&s_Words.m_Sphere);
    FragmentWait(&s_Words.m_Listener);
}

void WaitPreviousThreads()
{
    WaitForAIThread(true);
    // Without the physics system there is no ray-cast queue and no batch can have been started.
    if (CPhysicsSystem::Instance)
        WaitForRaycastThreads();
    if (CBaseNetworkManager* network = CBaseNetworkManager::Instance)
    {
        VD_PROFILE_SCOPE("NetworkManager_Sync_PostSim_Thread");
        network->SyncPostSimThread();
    }
}

void WaitForReserveWorldToFinish()
{
    VD_PROFILE_SCOPE("WaitForReserveWorldToFinish");
    SpinUntilSet(&s_Words.m_ReserveWorldDone);
}

void SyncCameraThread()
{
    VD_PROFILE_SCOPE("SyncCameraThread");
    SpinUntilSet(&s_Words.m_Camera);
    CpuFragmentStoreInt(&s_Words.m_Camera, 0);
}

void SyncLightThread()
{
    VD_PROFILE_SCOPE("SyncLightThread");
    SpinUntilSet(&s_Words.m_Light);
}
