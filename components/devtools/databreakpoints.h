// Data breakpoints: one of four debug-address slots watching a memory range for execution, writes, or
// reads and writes, in the calling thread or in every thread of the process. Slot choice and the
// control word follow the processor's debug-register layout; the watch itself is armed through the
// kernel's hardware-breakpoint performance events, where the kernel allows them.
#pragma once

#include <sys/types.h>

#include "libs/corelibs/base/types.h"

/// Slot value meaning "not armed".
constexpr u8 DATA_BREAKPOINT_NONE = 255;
constexpr u32 DATA_BREAKPOINT_SLOTS = 4;

/// Conditions, written into the control word unchanged.
enum EDataBreakpointCondition : u32
{
    E_DATA_BREAKPOINT_EXECUTE = 0,
    E_DATA_BREAKPOINT_WRITE = 1,
    E_DATA_BREAKPOINT_READ_WRITE = 3,
};

/// A thread's debug registers: four address registers and the control word (local enable of slot i at
/// bit 2i, condition at bits 16 + 4i, length at bits 18 + 4i).
struct SDebugRegisters
{
    u64 m_Address[DATA_BREAKPOINT_SLOTS];
    u64 m_Control;
};

/// Length code of a watched size: 1 -> 0, 2..3 -> 1, 4..7 -> 3, 8 or more -> 2.
u32 DebugRegistersLengthCode(u64 size);
/// Takes the first slot whose enable bit is clear: stores the address, replaces its condition and
/// length fields and sets its enable bit. The slot, or DATA_BREAKPOINT_NONE when all four are in use.
u8 DebugRegistersArm(SDebugRegisters* registers, u64 address, u64 size, u32 condition);
/// Clears only the slot's enable bit; address, condition and length stay.
void DebugRegistersClear(SDebugRegisters* registers, u8 slot);

/// The debug registers kept for a thread (system thread id); all zero for a thread never armed.
SDebugRegisters GetThreadDebugRegisters(pid_t thread);
/// Arms the first free slot of the thread; the slot, or DATA_BREAKPOINT_NONE when no slot is free or
/// the kernel refuses the watch (then nothing changes).
u8 SetHardwareBreakpoint(u64 address, u64 size, u32 condition, pid_t thread);
/// Disarms the slot of the thread (asserted: the slot was armed there).
void ClearHardwareBreakpoint(u8 slot, pid_t thread);
/// How often the watch of the thread's slot was hit (0 when the slot is not armed).
u64 GetHardwareBreakpointHits(u8 slot, pid_t thread);

/// The system id of the calling thread.
pid_t DataBreakpointCurrentThread();

class CDataBreakpoint
{
public:
    CDataBreakpoint() = default;
    ~CDataBreakpoint() { Disarm(); }
    CDataBreakpoint(const CDataBreakpoint&) = delete;
    CDataBreakpoint& operator=(const CDataBreakpoint&) = delete;

    /// Watches [address, address + size) (the size rounded to 1, 2, 4 or 8 bytes), in the calling thread
    /// only or in every thread of the process. Disarms first when armed; size 0 gives false. True when a
    /// slot was armed.
    bool Arm(const void* address, u64 size, bool this_thread_only, u32 condition);
    /// Disarms in the threads it was armed in; nothing when not armed.
    void Disarm();

    u8 m_Index = DATA_BREAKPOINT_NONE;
    bool m_ThisThreadOnly = false;
};
