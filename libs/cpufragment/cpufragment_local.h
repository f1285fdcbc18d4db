// Layout of the CPU-fragment system record and its workers, shared by the system and bundle sources.
#pragma once

#include <atomic>

#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/cpufragment/syncqueue.h"

enum ECpuFragmentCommand : u16
{
    E_CPU_FRAGMENT_COMMAND_RUN = 0,
    E_CPU_FRAGMENT_COMMAND_STOP = 2,
    E_CPU_FRAGMENT_COMMAND_HALT = 3,
};

/// The entry of every queue (128 bytes).
struct SCpuFragmentCommand
{
    u16 m_Type;
    u16 m_DataSize;
    u32 m_Hash;
    u64 m_Unused;
    alignas(16) u8 m_Data[CPU_FRAGMENT_MAX_DATA_SIZE];
};
static_assert(sizeof(SCpuFragmentCommand) == 128, "commands are 128-byte queue entries");

/// Owner value of a table slot registered from a static table rather than a bundle.
constexpr u8 CPU_FRAGMENT_OWNER_STATIC = 0xFF;

struct SCpuFragmentSlot
{
    CpuFragmentFunction m_Function; // null when free
    u32 m_Hash;
    u8 m_Owner; // bundle slot index, or CPU_FRAGMENT_OWNER_STATIC
};

struct SCpuFragmentBundle
{
    void* m_Library; // null when free
    u32 m_StemHash;
};

/// A semaphore with a user-space count in front: posting to a thread that is not waiting costs one
/// atomic add, and only a waiter that finds no count sleeps on the system semaphore.
struct SCpuFragmentWake
{
    std::atomic<i32> m_Count;
    SThreadSemaphore* m_Semaphore;
};

struct SCpuFragmentSystem;

struct SCpuFragmentThread
{
    std::atomic<i32> m_State;
    SCpuFragmentSystem* m_System;
    std::atomic<i32> m_Sleeping; // 1 while the worker is about to wait or waits for work
    u32 m_Index;
    SThread* m_Thread;
    SSyncQueue m_Queue; // stop and halt commands addressed to this worker
    void* m_QueueBuffer;
    SCpuFragmentWake m_Resume;
    SCpuFragmentWake m_Wake;
};

/// One slot of the shared command ring: a sequence number that says whose turn the slot is, and the
/// command, on their own cache lines.
struct alignas(64) SCpuFragmentRingSlot
{
    std::atomic<u64> m_Sequence;
    u8 m_Pad[56];
    SCpuFragmentCommand m_Command;
};

/// The shared command queue: a bounded ring for many producers and many consumers in which a push
/// or a pop is one compare-and-swap on its own position (no lock that idle consumers fight over).
struct SCpuFragmentCommandRing
{
    SCpuFragmentRingSlot* m_Slots;
    u64 m_Capacity;
    alignas(64) std::atomic<u64> m_PushPosition;
    alignas(64) std::atomic<u64> m_PopPosition;
};

struct SCpuFragmentSystem
{
    SCpuFragmentCommandRing m_Commands;
    SCpuFragmentSlot m_Table[CPU_FRAGMENT_BUCKET_COUNT][CPU_FRAGMENT_BUCKET_SLOTS];
    SCpuFragmentBundle m_Bundles[CPU_FRAGMENT_MAX_BUNDLES];
    SCpuFragmentContext* m_Context;
    CpuFragmentHook m_BeginHook;
    void* m_BeginHookData;
    CpuFragmentHook m_EndHook;
    void* m_EndHookData;
    CpuFragmentRegisterHook m_RegisterHook;
    void* m_RegisterHookData;
    SCpuFragmentThread* m_Threads;
    std::atomic<u32> m_NumThreads; // grows while the workers start, which read it
    SAllocator* m_Allocator;
    alignas(64) std::atomic<i32> m_NumSleeping; // workers that may be waiting for work
    // Workers awake and looking for work, or woken and not yet looking: a push finds one of them.
    std::atomic<i32> m_NumSearching;
};

/// Looks a hash up in a system's table; null when it is not registered.
CpuFragmentFunction CpuFragmentTableFind(const SCpuFragmentSystem* system, u32 hash);
/// Releases a bundle slot's library and withdraws the routines it registered.
void CpuFragmentReleaseBundle(SCpuFragmentSystem* system, u32 slot);
