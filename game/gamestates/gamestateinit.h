// The Init state: creates the game systems in time slices on the main thread and initialises them on
// "InitializeSystemsThread", keeping the streamer busy, then requests the Frontend.
#pragma once

#include "libs/corelibs/base/types.h"

class CGameStateInit
{
public:
    enum ESubState : i32
    {
        ENotStarted = 0,
        EPreCreatingSystems = 1,
        ECreatingSystems = 2,
        EInitializingSystems = 3,
        EDone = 4,
        EStopFrame = 5, ///< ends the current frame's loop
    };

    /// Registers the sound and character parameter names with the hash-name registry.
    static void Enter();
    /// Works through the sub-states for at most 30 ms.
    static void Update();
    /// Asserts that the state is done (or never started), ends the start-up allowance of synchronous
    /// file reads and sends "sis_payload_package_check".
    static void Exit();
    static bool IsDone();

    static i32 GetSubState();
    static void SetSubState(i32 sub_state);
    static void ResetSubState() { SetSubState(ENotStarted); }
    /// True while the initialisation thread exists (started and not yet joined).
    static bool IsThreadRunning();
    /// Joins a running initialisation thread (at shutdown before the systems go away).
    static void JoinThread();
};

/// Per-frame time allowance of the Init update, and the slices of creation and streaming.
constexpr u32 GAME_STATE_INIT_FRAME_BUDGET_US = 30000;
constexpr u32 GAME_STATE_INIT_SLICE_US = 4000;
/// The resource loaders' default budget once every system is initialised.
constexpr u32 GAME_STATE_INIT_RESOURCE_LOADER_BUDGET_US = 25000;
/// Stack of the initialisation thread.
constexpr u64 GAME_STATE_INIT_THREAD_STACK = 65535;

/// Affinity of the initialisation thread: every processor of the process mask but the first; 0 (no
/// affinity set) when the process has only one processor.
u64 InitThreadAffinityMask(u64 process_mask);
