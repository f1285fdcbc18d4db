// Start-up of the CPU-fragment job system: the worker count from the machine and "-j", creation of the
// system with the plug-in bundle loaded, and the per-worker set-up and tear-down of the fragment threads.
#pragma once

#include "libs/corelibs/base/types.h"

struct SCpuFragmentSystem;

/// Requested worker count when the command line has no "-j" argument (no limit).
constexpr u32 CPU_FRAGMENT_WORKERS_UNLIMITED = 0xFFFFFF;
/// Most workers the game ever runs.
constexpr u32 CPU_FRAGMENT_WORKERS_MAX = 11;
/// Depth of the fragment job queue.
constexpr u32 CPU_FRAGMENT_GAME_QUEUE_SIZE = 8192;
/// Stack of every worker thread.
constexpr u32 CPU_FRAGMENT_GAME_STACK_SIZE = 256 * 1024;

/// Plug-in bundle the program loads ("Shardpack_R", the name every configuration builds it under).
const char* CpuFragmentBundleBaseName();

/// Workers = min(requested, 11, max(1, logical - logical / cores - 1)), computed signed so that one
/// processor on one core gives 1, not an underflow. A core count of 0 counts as one core per processor.
u32 CpuFragmentWorkerCount(u32 logical, u32 cores, u32 requested);

/// The decimal number after "-j" in the first argument that begins with those two characters; 0 when
/// no digits follow (or the number does not fit); CPU_FRAGMENT_WORKERS_UNLIMITED without such an argument.
u32 CpuFragmentRequestedWorkers(i32 argc, const char* const* argv);

/// Creates the process's CPU-fragment system with the worker count above, loads the build's plug-in
/// bundle from the program's folder ("" as directory) and activates every worker. Failures are logged
/// and asserted and start-up goes on: a failed bundle load logs "Unable to load bundle: %s, error %s",
/// "Could not load %s in %s\nDirectory contains:" and one line per file of the folder. Null only when
/// the system itself could not be made.
SCpuFragmentSystem* CreateCpuFragmentSystem(const char* directory, u32 requested);

/// The debug renderer (text and line drawing) that InitCpuFragments hands the plug-in; null by default.
void CpuFragmentStartupSetDebugRenderer(void* renderer);

/// Routine run once on one worker thread; returns nonzero when done.
typedef i32 (*CpuFragmentWorkerRoutine)(u64 argument);

/// Runs `initialiser` (argument: the worker index) once on every worker in turn, pinning each run by
/// parking all other workers, and after worker 0 runs "SetupFragment" once with the host's assert
/// handler, log context, debug renderer and heap 0's allocator. Ends with every worker active. Nothing but the final
/// activation happens without workers, or when "CallProxy" is not registered.
void InitCpuFragments(SCpuFragmentSystem* system, CpuFragmentWorkerRoutine initialiser);

/// Runs `deinitialiser` (argument 0) once on every worker in turn, then activates every worker.
void DeinitCpuFragments(SCpuFragmentSystem* system, CpuFragmentWorkerRoutine deinitialiser);

/// The game's per-worker set-up: installs the crash reporter on the worker thread. Returns 1.
i32 FragmentWorkerInit(u64 worker_index);
/// The matching tear-down: removes the crash reporter from the worker thread. Returns 1.
i32 FragmentWorkerDeinit(u64 argument);
