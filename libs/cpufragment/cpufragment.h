// The CPU-fragment job system: small routines registered by hashed name and run on a fixed pool of
// worker threads from one shared command queue, with a per-thread scratch heap and loadable bundles.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

// ---- Results --------------------------------------------------------------------------------------

#define VD_CPU_FRAGMENT_RESULTS(X)                                                                           \
    X(E_CPU_FRAGMENT_RESULT_OK, 0, "Ok.")                                                                    \
    X(E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR, 1, "Internal error.")                                            \
    X(E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST, 2, "Program does not exist.")                            \
    X(E_CPU_FRAGMENT_RESULT_ARGUMENT_TOO_LARGE, 3, "Main program argument buffer to large.")                 \
    X(E_CPU_FRAGMENT_RESULT_NO_SLOT, 4, "No available slot for fragment.")                                   \
    X(E_CPU_FRAGMENT_RESULT_OBSOLETE, 5, "Obsolete.")                                                        \
    X(E_CPU_FRAGMENT_RESULT_NO_SPACE, 6, "No space for registering program.")                                \
    X(E_CPU_FRAGMENT_RESULT_FILE_NOT_FOUND, 7, "File not found.")                                            \
    X(E_CPU_FRAGMENT_RESULT_OUT_OF_MEMORY, 8, "Out of memory.")                                              \
    X(E_CPU_FRAGMENT_RESULT_FRAGMENT_TOO_LARGE, 9, "Fragment too large.")                                    \
    X(E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE, 10, "Invalid bundle file.")                                      \
    X(E_CPU_FRAGMENT_RESULT_TOO_MANY_BUNDLES, 11, "Too many bundles.")                                       \
    X(E_CPU_FRAGMENT_RESULT_DATA_NOT_ALIGNED, 12, "Data not aligned.")                                       \
    X(E_CPU_FRAGMENT_RESULT_CALL_DATA_NOT_ALIGNED, 14, "Call data not aligned.")                             \
    X(E_CPU_FRAGMENT_RESULT_DEADLOCK, 15, "Deadlock detected. Consider increasing queue size.")

enum ECpuFragmentResult : u32
{
#define VD_CPU_FRAGMENT_RESULT_ENUM(name, value, text) name = value,
    VD_CPU_FRAGMENT_RESULTS(VD_CPU_FRAGMENT_RESULT_ENUM)
#undef VD_CPU_FRAGMENT_RESULT_ENUM
};

/// The message text of a result; "Unknown error." for a value without one (13 included).
const char* CpuFragmentGetResultName(u32 result);

// ---- Fragment routines, handles and the per-thread context ----------------------------------------

struct SCpuFragmentContext;

/// A fragment routine: its parameter block (valid only during the call) and its thread's context.
typedef void (*CpuFragmentFunction)(void* data, SCpuFragmentContext* context);

/// A looked-up fragment: routine and name hash (16 bytes, shared with bundles).
struct SCpuFragmentHandle
{
    CpuFragmentFunction m_CpuFragmentFunction;
    u32 m_Hash;
    u32 m_Unused;
};
static_assert(sizeof(SCpuFragmentHandle) == 16, "bundles share the handle layout");

/// The twelve operations every fragment routine receives, in this order (96 bytes, shared with bundles).
struct SCpuFragmentContext
{
    u32 (*m_FindProgram)(u32 hash, SCpuFragmentHandle* out_handle);
    CpuFragmentFunction (*m_GetFunction)(const SCpuFragmentHandle* handle);
    CpuFragmentFunction (*m_FindFunction)(u32 hash);
    void (*m_CallFunction)(CpuFragmentFunction function, void* data, SCpuFragmentContext* context);
    u32 (*m_RunProgram)(u32 hash, const void* data, u32 size);
    u32 (*m_RunProgramHandle)(const SCpuFragmentHandle* handle, const void* data, u32 size);
    i32 (*m_PushRestorePoint)();
    void (*m_PopRestorePoint)(i32 restore_point);
    void* (*m_HeapAlloc)(u64 size);
    u32 (*m_HeapGetUsed)();
    u32 (*m_HeapGetFree)();
    void (*m_StoreInt)(i32* pointer, i32 value);
};
static_assert(sizeof(SCpuFragmentContext) == 96, "bundles share the context layout");

/// One record of a fragment table (24 bytes); a record whose routine is null ends the table.
struct SCpuFragmentTableEntry
{
    CpuFragmentFunction m_Function;
    u64 m_Reserved;
    const char* m_Name;
};
static_assert(sizeof(SCpuFragmentTableEntry) == 24, "bundles share the table layout");

/// Parameter block of "CallProxy": calls m_Function(m_Argument) and stores its result at m_Result.
struct SCallProxyParams
{
    i32 (*m_Function)(u64 argument);
    u64 m_Argument;
    i32* m_Result;
};
static_assert(sizeof(SCallProxyParams) == 24, "bundles share the CallProxy block");

/// Parameter block of "SetupFragment": connects a bundle's core libraries to the host.
struct SSetupFragmentParams
{
    i32* m_Done;
    void* m_AssertHandler;
    void* m_LogContext;
    void* m_Engine;
    SAllocator* m_Allocator;
};
static_assert(sizeof(SSetupFragmentParams) == 40, "bundles share the SetupFragment block");

// ---- The system -----------------------------------------------------------------------------------

/// Largest parameter block a queued run carries.
constexpr u32 CPU_FRAGMENT_MAX_DATA_SIZE = 112;
/// Most worker threads a system may have.
constexpr u32 CPU_FRAGMENT_MAX_THREADS = 32;
/// Bytes of every thread's scratch heap.
constexpr u32 CPU_FRAGMENT_HEAP_SIZE = 262144;
/// Restore points every thread can hold.
constexpr i32 CPU_FRAGMENT_MAX_RESTORE_POINTS = 15;
/// Fragment table shape: buckets chosen by the low 6 bits of the hash, 16 slots each.
constexpr u32 CPU_FRAGMENT_BUCKET_COUNT = 64;
constexpr u32 CPU_FRAGMENT_BUCKET_SLOTS = 16;
/// Bundles a system can hold at once.
constexpr u32 CPU_FRAGMENT_MAX_BUNDLES = 16;

enum ECpuFragmentThreadState : i32
{
    E_CPU_FRAGMENT_THREAD_STATE_RESUMING = 0,
    E_CPU_FRAGMENT_THREAD_STATE_RUNNING = 1,
    E_CPU_FRAGMENT_THREAD_STATE_HALTING = 2,
    E_CPU_FRAGMENT_THREAD_STATE_HALTED = 3,
    E_CPU_FRAGMENT_THREAD_STATE_STOPPED = 4,
};

struct SCpuFragmentCreateParams
{
    SAllocator* m_Allocator;
    const i32* m_IdealProcessors; ///< one per worker, or null for any processor
    u32 m_NumThreads;
    u32 m_QueueSize; ///< raised to m_NumThreads + 1 when smaller
    u64 m_AffinityMask; ///< 0: no restriction
    u32 m_StackSize;
};

struct SCpuFragmentSystem;

typedef void (*CpuFragmentHook)(u32 hash, void* user_data);
typedef void (*CpuFragmentRegisterHook)(u32 hash, const char* name, void* user_data);
/// A wait condition: true when the wait is over.
typedef bool (*CpuFragmentCondition)(void* argument);

/// Fills the defaults: default allocator, 1 worker, queue depth 16, no affinity, 256 KiB stacks.
void CpuFragmentInitCreateParams(SCpuFragmentCreateParams* params);
/// Creates the process's system, starts its workers and gives the calling thread (the main thread) a
/// fragment context. E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR for more than 32 workers (nothing created).
ECpuFragmentResult CpuFragmentCreateSystem(const SCpuFragmentCreateParams* params, SCpuFragmentSystem** out_system);
/// Drains the queue, stops the workers, releases every bundle and frees the system.
void CpuFragmentDestroySystem(SCpuFragmentSystem* system);
/// The process's system, or null.
SCpuFragmentSystem* CpuFragmentGetSystem();
/// True when the system is the process's one and not null.
bool CpuFragmentIsInit(const SCpuFragmentSystem* system);
/// Replaces the process's system pointer.
void CpuFragmentSetSystem(SCpuFragmentSystem* system);
/// Number of worker threads (0 for null).
u32 CpuFragmentGetThreadCount(const SCpuFragmentSystem* system);
/// Bit i enables worker i, a clear bit halts it; with wait, returns when every worker has got there.
ECpuFragmentResult CpuFragmentEnableCpus(SCpuFragmentSystem* system, u64 mask, bool wait);
/// State of worker i (E_CPU_FRAGMENT_THREAD_STATE_*).
i32 CpuFragmentGetThreadState(const SCpuFragmentSystem* system, u32 index);

// ---- Running --------------------------------------------------------------------------------------

/// Runs function(argument) on a fragment worker through "CallProxy", which stores its result at `result`
/// (set to 0 first, stored with release ordering). Without a system or without "CallProxy" the function
/// runs at once on the calling thread and its result is stored the same way.
void CallThroughProxy(i32 (*function)(u64 argument), u64 argument, i32* result);
/// Looks a hash up in the process's system: 0, or E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST.
u32 CpuFragmentFindProgram(u32 hash, SCpuFragmentHandle* out_handle);
/// As CpuFragmentFindProgram in a given system.
u32 CpuFragmentFindProgramInSystem(const SCpuFragmentSystem* system, u32 hash, SCpuFragmentHandle* out_handle);
/// The handle's routine.
CpuFragmentFunction CpuFragmentGetFunction(const SCpuFragmentHandle* handle);
/// The routine of a hash, or null (logged at verbose severity).
CpuFragmentFunction CpuFragmentFindFunction(u32 hash);
/// Queues a run of the fragment with a copy of `size` bytes of data. An unknown hash logs, asserts and
/// gives E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST; more than 112 bytes asserts and gives
/// E_CPU_FRAGMENT_RESULT_ARGUMENT_TOO_LARGE. Nothing is queued on failure.
u32 CpuFragmentRunProgram(u32 hash, const void* data, u32 size);
/// As CpuFragmentRunProgram from a handle.
u32 CpuFragmentRunProgramHandle(const SCpuFragmentHandle* handle, const void* data, u32 size);
/// Runs a routine at once on the calling thread; its scratch allocations are released on return.
void CpuFragmentCallFunction(CpuFragmentFunction function, void* data, SCpuFragmentContext* context);
/// Looks the hash up and runs it at once on the calling thread (which must own a context), with hooks.
void CpuFragmentCallProgram(u32 hash, void* data);
/// As CpuFragmentCallProgram from a handle.
void CpuFragmentCallProgramHandle(const SCpuFragmentHandle* handle, void* data);
/// Runs a routine with a system's hooks and the given context.
void CpuFragmentCallWithHooks(SCpuFragmentSystem* system, CpuFragmentFunction function, void* data, u32 hash,
                              SCpuFragmentContext* context);
/// Main thread only: runs queued commands until condition(argument) holds; returns its last result.
bool CpuFragmentWait(CpuFragmentCondition condition, void* argument);
/// CpuFragmentWait until the 32-bit integer at flag is nonzero.
void CpuFragmentWaitForFlag(const i32* flag);
/// Runs one queued command on the calling thread when it owns a fragment context (a worker or the
/// main thread) and one is queued; true when a command ran. Waiters that must not block use it.
bool CpuFragmentHelpOnce();
/// The calling thread's fragment context, or null for a thread that runs no fragments.
SCpuFragmentContext* CpuFragmentGetCurrentContext();

void CpuFragmentSetBeginCallback(CpuFragmentHook hook, void* user_data);
void CpuFragmentSetEndCallback(CpuFragmentHook hook, void* user_data);
void CpuFragmentSetRegisterCallback(CpuFragmentRegisterHook hook, void* user_data);

// ---- Operations on the calling thread's scratch heap ----------------------------------------------

/// A 16-byte aligned block from the calling thread's heap, or null when it would not fit.
void* CpuFragmentHeapAlloc(u64 size);
u32 CpuFragmentHeapGetUsed();
u32 CpuFragmentHeapGetFree();
/// Saves the heap top; its index, or -1 when 15 are in use.
i32 CpuFragmentPushRestorePoint();
/// Puts the heap top back to a saved one and drops the later restore points.
void CpuFragmentPopRestorePoint(i32 restore_point);
/// Stores a 32-bit integer with release ordering (fragments signal completion with it).
void CpuFragmentStoreInt(i32* pointer, i32 value);
/// Reads a 32-bit word that a fragment stores with CpuFragmentStoreInt (acquire ordering).
i32 CpuFragmentLoadInt(const i32* pointer);

// ---- Registration and bundles ---------------------------------------------------------------------

/// Registers one routine under HashString (name) in the process's system: 0, or
/// E_CPU_FRAGMENT_RESULT_NO_SPACE when the bucket is full. The same name replaces in place.
u32 CpuFragmentRegisterFragment(CpuFragmentFunction function, const char* name);
u32 CpuFragmentRegisterFragmentInSystem(SCpuFragmentSystem* system, CpuFragmentFunction function, const char* name);
/// Registers a table in order up to its terminating record; stops with 6 at the first full bucket.
u32 CpuFragmentRegisterFragments(const SCpuFragmentTableEntry* table);
u32 CpuFragmentRegisterFragmentsInSystem(SCpuFragmentSystem* system, const SCpuFragmentTableEntry* table);
/// Loads "<program folder>/<stem>.so" into a bundle slot and registers its table. A stem that is not a
/// plain file name, a library that does not load or lacks the export, or a malformed table give
/// E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE; no free slot E_CPU_FRAGMENT_RESULT_TOO_MANY_BUNDLES; a full
/// bucket E_CPU_FRAGMENT_RESULT_NO_SPACE. A bundle already loaded under the stem is released first.
u32 CpuFragmentLoadBundle(const char* stem);
/// Number of bundle slots in use.
u32 CpuFragmentGetBundleCount(const SCpuFragmentSystem* system);
