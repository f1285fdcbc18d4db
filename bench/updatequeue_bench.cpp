// The update queue: one frame (the four band passes) over 10,000, 50,000 and 140,000 registered updates
// of trivial work, serial and parallel, beside a plain loop over the same function pointers.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchreport.h"
#include "game/gameobject/gameobject.h"
#include "game/gameworld/updatequeue.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
class CBenchObject : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CBenchObject, CGameObject)
public:
    u64 m_Counter = 0;
};

bool Tick(CGameObject* object, void*)
{
    ++static_cast<CBenchObject*>(object)->m_Counter;
    return true;
}

void BenchCallProxy(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    i32 result = params->m_Function(params->m_Argument);
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

// One frame: the objects spread over 64 priorities of each of the four bands.
void RunFrame(benchmark::State& state, u32 count, bool parallel)
{
    std::unique_ptr<CUpdateQueue> queue = std::make_unique<CUpdateQueue>();
    std::vector<std::unique_ptr<CBenchObject>> objects(count);
    std::vector<UpdateQueueFunction> functions(count, Tick);
    for (u32 i = 0; i < count; ++i)
    {
        objects[i] = std::make_unique<CBenchObject>();
        u16 prio = u16((i % 4) * 1024 + (i / 4) % 64);
        queue->AddUpdate(Tick, objects[i].get(), prio, 0, parallel, false, 0);
    }
    queue->Commit();
    RunPaired(
        state,
        [&] {
            for (u32 first = 0; first < 4096; first += 1024)
                queue->Execute(first, first + 1023, nullptr);
        },
        [&] {
            for (u32 i = 0; i < count; ++i)
                functions[i](objects[i].get(), nullptr);
        });
    for (auto& object : objects)
    {
        u32 handle = object->GetUpdateHandle(0);
        queue->RemoveUpdates(&handle, object->GetUpdateHandleCount());
    }
    queue->Commit();
}

/// A band pass over a range that holds no entry, with 10,000 serial and parallel entries in the next
/// band and the workers idle: what a frame pays for each band that has nothing to do.
void BM_UpdateQueueEmptyBand(benchmark::State& state)
{
    std::unique_ptr<CUpdateQueue> queue = std::make_unique<CUpdateQueue>();
    std::vector<std::unique_ptr<CBenchObject>> objects(10000);
    for (u32 i = 0; i < objects.size(); ++i)
    {
        objects[i] = std::make_unique<CBenchObject>();
        queue->AddUpdate(Tick, objects[i].get(), u16(1024 + i % 64), 0, (i & 1) != 0, false, 0);
    }
    queue->Commit();
    for (auto _ : state)
        queue->Execute(0, 1023, nullptr);
    for (auto& object : objects)
    {
        u32 handle = object->GetUpdateHandle(0);
        queue->RemoveUpdates(&handle, object->GetUpdateHandleCount());
    }
    queue->Commit();
}

const u32 s_Counts[] = {10000, 50000, 140000};
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    SCpuFragmentCreateParams params;
    CpuFragmentInitCreateParams(&params);
    params.m_NumThreads = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    SCpuFragmentSystem* system = nullptr;
    if (CpuFragmentCreateSystem(&params, &system) != E_CPU_FRAGMENT_RESULT_OK)
        return 1;
    CpuFragmentRegisterFragment(BenchCallProxy, "CallProxy");

    std::vector<std::string> names;
    for (u32 count : s_Counts)
        for (bool parallel : {false, true})
        {
            std::string name = std::string(parallel ? "BM_UpdateQueueParallel_" : "BM_UpdateQueueSerial_") +
                               std::to_string(count);
            names.push_back(name);
            benchmark::RegisterBenchmark(name.c_str(), [count, parallel](benchmark::State& state) {
                RunFrame(state, count, parallel);
            })->UseManualTime()->Unit(benchmark::kMicrosecond);
        }
    benchmark::RegisterBenchmark("BM_UpdateQueueEmptyBand", BM_UpdateQueueEmptyBand)->Unit(benchmark::kNanosecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CpuFragmentDestroySystem(system);

    std::printf("\nOne frame of the update queue relative to a plain loop over the same functions (median):\n");
    for (const std::string& name : names)
        std::printf("  %-40s %.2fx  (own %.1f us, plain loop %.1f us)\n", name.c_str(), reporter.Ratio(name),
                    reporter.OwnTime(name), reporter.PeerNs(name) / 1e3);
    const double empty_ns = reporter.OwnTime("BM_UpdateQueueEmptyBand");
    std::printf("\nAn empty band pass (median): %.0f ns (target < 1000 ns) %s\n", empty_ns,
                empty_ns > 0 && empty_ns < 1000 ? "met" : "MISSED");
    return 0;
}
