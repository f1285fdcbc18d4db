// The Run state's jobs on the CPU-fragment workers: their completion words, the kicks that start them
// through "CallProxy", the waits, the ray-cast batches and the bodies of the AI, input, camera and
// light jobs.
#pragma once

#include "game/gameobject/gameupdateinfo.h"
#include "libs/corelibs/base/types.h"

/// Completion words, one per job kind: 0 while the job runs, non-zero when done; all start at 1 so
/// that the first frame never waits.
struct SRunJobWords
{
    i32 m_AIThread1 = 1;
    i32 m_AIThread2 = 1;
    i32 m_Input = 1;
    i32 m_Camera = 1;
    i32 m_Light = 1;
    i32 m_Raycast = 1;
    i32 m_Sphere = 1;
    i32 m_Listener = 1;
    /// Set once the reserve world's population step is done; AI job 2 waits for it.
    i32 m_ReserveWorldDone = 1;
};

/// The process-wide words (read them with CpuFragmentLoadInt while jobs may run).
SRunJobWords& GameStateRunJobWords();

/// Requests in one ray-cast batch.
constexpr u32 RUN_RAYCAST_BATCH_SIZE = 20;

/// Starts AI job 1 (the character manager's avatar pass, road graphs, traffic, path-finder pre-update);
/// inline with fewer than two workers.
void KickAIThread1(f32 dt);
/// Starts AI job 2 (path finding, nav mesh, perception, behaviour trees, AI system); always queued.
/// Without a fragment system it runs at its first wait instead.
void KickAIThread2(f32 dt);
/// Starts the input job (the shared pre-update step) with the record, which must live until
/// WaitForInputThread; inline with fewer than two workers.
void RunInputThread(const SGameUpdateInfo& info);
/// Starts the camera job (the game camera manager's update); inline with fewer than two workers.
void KickCameraThread(f32 camera_dt);
/// Starts the light job (the light manager's job update); inline with fewer than two workers.
void KickLightThread(f32 dt);
/// Claims the physics ray-cast queue and starts ceil(n / 20) batch jobs for its n requests, plus the
/// sphere job when sphere tests are queued. Nothing while an earlier claim is still open.
void RunRaycastThreads();

/// Returns when both AI words are set: spinning (yielding) with `spin`, else a fragment wait on each.
void WaitForAIThread(bool spin);
/// Returns when the input word is set.
void WaitForInputThread();
/// Waits for every ray-cast batch, closes the queue's claim, then waits for the sphere and listener jobs.
/// Asserts "CRaycastScheduler::Instance != NULL" and returns when there is no physics system.
void WaitForRaycastThreads();
/// AI jobs (spinning), then the ray-cast wait when the physics system exists.
void WaitPreviousThreads();
/// Returns when the reserve-world-done word is set (AI job 2 calls it).
void WaitForReserveWorldToFinish();
/// Spins until the camera word is set, then clears it.
void SyncCameraThread();
/// Spins until the light word is set.
void SyncLightThread();

/// Whether path finding and behaviour trees run this frame: the "Run trees during game PAUSE" option
/// is on, or the game clock is not paused.
bool GameStateRunShouldRunTrees();
/// The "Dev|Character|AI|BT|Run trees during game PAUSE" option (default off).
bool& GameStateRunTreesDuringPause();

/// The listener-effects update the last ray-cast batch starts as the listener job; null: no listener.
typedef void (*RunListenerUpdate)();
void GameStateRunSetListenerUpdate(RunListenerUpdate update);
