// Data breakpoints: the control word's slot choice and encoding, and arming through the kernel where
// it allows hardware-breakpoint events.
#include "components/devtools/databreakpoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "libs/testsupport/assertrecorder.h"

namespace
{
u32 Condition(const SDebugRegisters& r, u32 slot)
{
    return u32((r.m_Control >> (16 + 4 * slot)) & 3);
}
u32 Length(const SDebugRegisters& r, u32 slot)
{
    return u32((r.m_Control >> (18 + 4 * slot)) & 3);
}
bool Enabled(const SDebugRegisters& r, u32 slot)
{
    return (r.m_Control >> (2 * slot)) & 1;
}

// True when the kernel lets this process watch its own memory.
bool KernelAllowsWatches()
{
    static volatile u64 probe = 0;
    const u8 slot = SetHardwareBreakpoint(u64(&probe), 8, E_DATA_BREAKPOINT_WRITE, DataBreakpointCurrentThread());
    if (slot == DATA_BREAKPOINT_NONE)
        return false;
    ClearHardwareBreakpoint(slot, DataBreakpointCurrentThread());
    return true;
}
} // namespace

TEST(DebugRegisters, LengthCodes)
{
    struct SCase
    {
        u64 m_Size;
        u32 m_Code;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, 0, "one byte"},  {2, 1, "two bytes"},        {3, 1, "three bytes watch two"},
        {4, 3, "four bytes"}, {7, 3, "seven watch four"}, {8, 2, "eight bytes"},
        {16, 2, "sixteen watch eight"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(DebugRegistersLengthCode(c.m_Size), c.m_Code);
    }
}

TEST(DebugRegisters, SlotsFillInOrderAndAFifthFails)
{
    SDebugRegisters registers = {};
    EXPECT_EQ(DebugRegistersArm(&registers, 0x1000, 3, E_DATA_BREAKPOINT_WRITE), 0);
    EXPECT_EQ(DebugRegistersArm(&registers, 0x2000, 16, E_DATA_BREAKPOINT_READ_WRITE), 1);
    EXPECT_EQ(DebugRegistersArm(&registers, 0x3000, 1, E_DATA_BREAKPOINT_EXECUTE), 2);
    EXPECT_EQ(DebugRegistersArm(&registers, 0x4000, 4, E_DATA_BREAKPOINT_WRITE), 3);
    EXPECT_EQ(registers.m_Control & 0x55, 0x55u);
    EXPECT_EQ(registers.m_Address[1], 0x2000u);
    EXPECT_EQ(Condition(registers, 1), 3u);
    EXPECT_EQ(Length(registers, 0), 1u);
    EXPECT_EQ(Length(registers, 1), 2u);
    EXPECT_EQ(Length(registers, 3), 3u);
    const SDebugRegisters full = registers;
    EXPECT_EQ(DebugRegistersArm(&registers, 0x5000, 1, E_DATA_BREAKPOINT_WRITE), DATA_BREAKPOINT_NONE);
    EXPECT_EQ(std::memcmp(&full, &registers, sizeof(full)), 0);
}

TEST(DebugRegisters, ClearingKeepsAddressAndConditionAndFreesTheSlot)
{
    SDebugRegisters registers = {};
    DebugRegistersArm(&registers, 0x1000, 8, E_DATA_BREAKPOINT_READ_WRITE);
    DebugRegistersArm(&registers, 0x2000, 2, E_DATA_BREAKPOINT_WRITE);
    DebugRegistersClear(&registers, 0);
    EXPECT_FALSE(Enabled(registers, 0));
    EXPECT_TRUE(Enabled(registers, 1));
    EXPECT_EQ(registers.m_Address[0], 0x1000u);
    EXPECT_EQ(Condition(registers, 0), 3u);
    // The freed slot is reused, and its old fields are replaced.
    EXPECT_EQ(DebugRegistersArm(&registers, 0x3000, 1, E_DATA_BREAKPOINT_WRITE), 0);
    EXPECT_EQ(Condition(registers, 0), 1u);
    EXPECT_EQ(Length(registers, 0), 0u);
}

TEST(DataBreakpoint, SizeZeroIsRefused)
{
    u32 value = 0;
    CDataBreakpoint breakpoint;
    EXPECT_FALSE(breakpoint.Arm(&value, 0, true, E_DATA_BREAKPOINT_WRITE));
    EXPECT_EQ(breakpoint.m_Index, DATA_BREAKPOINT_NONE);
}

TEST(DataBreakpoint, ArmsCountsHitsAndDisarmsWhereTheKernelAllows)
{
    if (!KernelAllowsWatches())
        GTEST_SKIP() << "the kernel refuses hardware-breakpoint events here (perf_event_paranoid or no support)";
    volatile u64 watched = 0;
    CDataBreakpoint breakpoint;
    ASSERT_TRUE(breakpoint.Arm(const_cast<u64*>(&watched), 8, true, E_DATA_BREAKPOINT_WRITE));
    const pid_t self = DataBreakpointCurrentThread();
    const u8 slot = breakpoint.m_Index;
    EXPECT_TRUE(Enabled(GetThreadDebugRegisters(self), slot));
    watched = 1;
    watched = 2;
    EXPECT_EQ(GetHardwareBreakpointHits(slot, self), 2u);

    // Arming again disarms the old slot first.
    volatile u32 other = 0;
    ASSERT_TRUE(breakpoint.Arm(const_cast<u32*>(&other), 4, true, E_DATA_BREAKPOINT_WRITE));
    EXPECT_EQ(breakpoint.m_Index, slot) << "the freed slot is taken again";
    breakpoint.Disarm();
    EXPECT_EQ(breakpoint.m_Index, DATA_BREAKPOINT_NONE);
    EXPECT_FALSE(Enabled(GetThreadDebugRegisters(self), slot));
}

TEST(DataBreakpoint, AllFourSlotsInUseMakeArmingFail)
{
    if (!KernelAllowsWatches())
        GTEST_SKIP() << "the kernel refuses hardware-breakpoint events here";
    volatile u64 values[5] = {};
    CDataBreakpoint breakpoints[5];
    u32 armed = 0;
    for (u32 i = 0; i < 4; ++i)
        armed += breakpoints[i].Arm(const_cast<u64*>(&values[i]), 8, true, E_DATA_BREAKPOINT_WRITE) ? 1 : 0;
    if (armed < 4)
        GTEST_SKIP() << "the machine offers fewer than four breakpoint registers";
    EXPECT_FALSE(breakpoints[4].Arm(const_cast<u64*>(&values[4]), 8, true, E_DATA_BREAKPOINT_WRITE));
    EXPECT_EQ(breakpoints[4].m_Index, DATA_BREAKPOINT_NONE);
}

TEST(DataBreakpoint, AllThreadsArmOtherThreadsWithTheSameSlot)
{
    if (!KernelAllowsWatches())
        GTEST_SKIP() << "the kernel refuses hardware-breakpoint events here";
    std::atomic<bool> stop{false};
    std::atomic<pid_t> worker_id{0};
    std::thread worker([&]() {
        worker_id = DataBreakpointCurrentThread();
        while (!stop)
            std::this_thread::yield();
    });
    while (worker_id == 0)
        std::this_thread::yield();
    volatile u64 watched = 0;
    {
        CDataBreakpoint breakpoint;
        ASSERT_TRUE(breakpoint.Arm(const_cast<u64*>(&watched), 8, false, E_DATA_BREAKPOINT_WRITE));
        EXPECT_TRUE(Enabled(GetThreadDebugRegisters(worker_id), breakpoint.m_Index));
    }
    EXPECT_EQ(GetThreadDebugRegisters(worker_id).m_Control & 0x55, 0u);
    stop = true;
    worker.join();
}
