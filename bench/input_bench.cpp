// The input device manager's Update with six 265-action maps bound to a keyboard, a mouse and a pad,
// against a plain loop filling the same number of effector histories, in the same run; prints the ratio
// against the limit (2x) and the heap allocations the updates made (none after start-up).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/benchreport.h"
#include "components/input/inputdevicemanager.h"
#include "platform/inputplatform/scriptedinputplatform.h"

namespace
{
std::atomic<bool> g_CountAllocations{false};
std::atomic<u64> g_Allocations{0};
} // namespace

// Counts the program's heap allocations while counting is on (over malloc, so the pairing is ours).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    if (g_CountAllocations.load(std::memory_order_relaxed))
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

namespace
{
using namespace Input;

constexpr u32 ACTIONS = 265;

// The effector work without devices, maps or bindings: one history pair per binding, values from an array.
struct SPlainHistory
{
    u32 m_DigitalTime[EFFECTOR_HISTORY];
    u8 m_Down[EFFECTOR_HISTORY];
    u32 m_AnalogTime[EFFECTOR_HISTORY];
    f32 m_Value[EFFECTOR_HISTORY];
};

__attribute__((noinline)) void PlainFill(SPlainHistory* histories, const f32* values, u32 count, u32 stamp)
{
    for (u32 i = 0; i < count; ++i)
    {
        SPlainHistory& h = histories[i];
        for (u32 k = EFFECTOR_HISTORY - 1; k > 0; --k)
        {
            h.m_AnalogTime[k] = h.m_AnalogTime[k - 1];
            h.m_Value[k] = h.m_Value[k - 1];
        }
        h.m_AnalogTime[0] = stamp;
        h.m_Value[0] = values[i];
        const u8 down = values[i] > 0.2f ? 1 : 0;
        if (down != h.m_Down[0])
        {
            for (u32 k = EFFECTOR_HISTORY - 1; k > 0; --k)
            {
                h.m_DigitalTime[k] = h.m_DigitalTime[k - 1];
                h.m_Down[k] = h.m_Down[k - 1];
            }
            h.m_DigitalTime[0] = stamp;
            h.m_Down[0] = down;
        }
    }
}

struct SSetup
{
    SSetup()
    {
        m_Keyboard = m_Platform.AddKeyboard();
        m_Mouse = m_Platform.AddMouse();
        m_Platform.GetPad(0).m_Connected = true;
        m_Platform.m_LogCalls = false;
        m_Platform.SetTimeUs(10000000);
        SetInputPlatform(&m_Platform);
        m_Manager = new CInputDeviceManager();
        CInputDeviceManager::Instance = m_Manager;
        m_Manager->CreateDevices();
        for (u32 slot = 0; slot < ACTION_MAP_SLOTS; ++slot)
        {
            CInputActionMap* map = m_Manager->InitActionMap(slot, ACTIONS, 0);
            for (u32 action = 0; action < ACTIONS; ++action)
            {
                m_Bindings += map->Bind(action, E_DEVICE_KEYBOARD, 0, E_KIND_BUTTON, 1 + action % 200, 0) ? 1 : 0;
                m_Bindings += map->Bind(action, E_DEVICE_MOUSE, 0, E_KIND_AXIS_POSITIVE, action % 3, 104) ? 1 : 0;
                m_Bindings += map->Bind(action, E_DEVICE_GAMEPAD, 0, E_KIND_BUTTON, 0, i32(115 + action % 24)) ? 1 : 0;
            }
        }
        m_Plain = new SPlainHistory[m_Bindings]();
        m_Values = new f32[m_Bindings]();
    }
    // Alternating input each frame, so the histories change as under play.
    void Frame()
    {
        ++m_Frame;
        const bool on = (m_Frame & 1) != 0;
        for (u32 scan = 1; scan < 201; scan += 7)
            m_Platform.SetKey(m_Keyboard, scan, on);
        m_Platform.MoveMouse(m_Mouse, on ? 12 : -12, 3, 0);
        m_Platform.GetPad(0).m_State.m_Buttons = on ? 0xF00F : 0;
        m_Platform.AdvanceMs(16);
    }

    InputPlatform::CScriptedInputPlatform m_Platform;
    CInputDeviceManager* m_Manager = nullptr;
    uint32_t m_Keyboard = 0;
    uint32_t m_Mouse = 0;
    u32 m_Bindings = 0;
    u32 m_Frame = 0;
    SPlainHistory* m_Plain = nullptr;
    f32* m_Values = nullptr;
};

SSetup& Setup()
{
    static SSetup* s_Setup = new SSetup();
    return *s_Setup;
}

void UpdateAgainstPlainLoop(benchmark::State& state)
{
    SSetup& setup = Setup();
    RunPaired(
        state,
        [&] {
            setup.Frame();
            g_CountAllocations = true;
            setup.m_Manager->Update(0.016f);
            g_CountAllocations = false;
        },
        [&] {
            for (u32 i = 0; i < setup.m_Bindings; ++i)
                setup.m_Values[i] = (setup.m_Frame & 1) && (i % 7 == 0) ? 1.0f : 0.0f;
            PlainFill(setup.m_Plain, setup.m_Values, setup.m_Bindings, setup.m_Frame * 16);
            benchmark::ClobberMemory();
        });
    state.counters["bindings"] = setup.m_Bindings;
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    Setup();
    benchmark::RegisterBenchmark("InputUpdate/SixMaps", UpdateAgainstPlainLoop)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nInput update with six 265-action maps (keyboard, mouse, pad) against a plain history loop "
                "(median):\n");
    PrintTarget("InputUpdate/SixMaps", reporter.Ratio("InputUpdate/SixMaps"), 2.0, true);
    std::printf("  heap allocations during the updates: %llu (%s)\n",
                static_cast<unsigned long long>(g_Allocations.load()), g_Allocations.load() == 0 ? "met" : "MISSED");
    return 0;
}
