// A Run frame's object updates as the world grows: 1,000, 10,000 and 100,000 game objects registered
// through the game world (serial and parallel entries over several priorities, some at lower
// frequencies), four band passes per frame on the CPU-fragment workers, beside a plain loop on one
// thread calling the same update functions of the same objects in the same priority order. Reports
// main-thread time per frame.
#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchreport.h"
#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameworld/gameworld.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
constexpr f32 FRAME_STEP = 1.0f / 60.0f;
// Object priorities: a handful of classes' worth of distinct update priorities.
const i32 s_Priorities[] = {64, 96, 128, 192, 256, 320, 384, 448};

/// A moving object: its phases integrate a position, keep it inside a box and work out a level of detail
/// from the distance to a viewer, the kind of small per-object step most updates are.
class CFrameObject : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CFrameObject, CGameObject)
public:
    u32 GetUpdateFlags() const override { return m_Phases; }
    i32 GetUpdatePriority() const override { return m_Priority; }
    void UpdatePreSim(f32 dt) override
    {
        for (u32 i = 0; i < 3; ++i)
            m_Velocity[i] = m_Velocity[i] * (1.0f - 0.1f * dt) + m_Force[i] * dt;
    }
    void UpdatePostSim(f32 dt) override
    {
        for (u32 i = 0; i < 3; ++i)
        {
            m_Position[i] += m_Velocity[i] * dt;
            if (m_Position[i] > 500.0f || m_Position[i] < -500.0f)
                m_Velocity[i] = -m_Velocity[i];
        }
    }
    void UpdateRender(const SGameObjectUpdateArgs& args) override
    {
        const f32 dx = m_Position[0] - 10.0f;
        const f32 dy = m_Position[1] - 2.0f;
        const f32 dz = m_Position[2] + 30.0f;
        const f32 distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        m_Lod = distance < 50.0f ? 0u : distance < 200.0f ? 1u : 2u;
        m_Fade = std::min(1.0f, m_Fade + args.m_DeltaTime);
    }

    u32 m_Phases = E_UPDATE_POSTSIM;
    i32 m_Priority = 256;
    f32 m_Position[3] = {};
    f32 m_Velocity[3] = {};
    f32 m_Force[3] = {};
    f32 m_Fade = 0.0f;
    u32 m_Lod = 0;
};

/// The plain loop's view of one object phase: the object and how often it runs.
struct SPlainEntry
{
    CFrameObject* m_Object;
    u32 m_Frequency;
};

/// The game world with N objects registered, and the same objects per phase for the plain loop.
class CFrameWorld
{
public:
    explicit CFrameWorld(u32 count)
    {
        m_World = std::make_unique<CGameWorld>();
        m_World->Initialize();
        m_World->PostInitialize();
        CGameObjectFactory::GetInstance()->RegisterClass<CFrameObject>();
        const u32 hash = CFrameObject::StaticClassName().m_Hash;
        u64 seed = 0x9E3779B97F4A7C15ull;
        m_Objects.reserve(count);
        for (u32 i = 0; i < count; ++i)
        {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const u32 r = u32(seed >> 33);
            boost::shared_ptr<CGameObject> created = m_World->CreateObject(hash, false);
            CFrameObject* object = static_cast<CFrameObject*>(created.get());
            // Every object steps after the simulation; half also draw, a quarter also act before it.
            object->m_Phases = E_UPDATE_POSTSIM | ((r & 1) ? E_UPDATE_RENDER : 0u) | ((r & 6) == 0 ? E_UPDATE_PRESIM : 0u);
            object->m_Priority = s_Priorities[(r >> 3) % (sizeof(s_Priorities) / sizeof(s_Priorities[0]))];
            // Half of the objects may update on workers; a sixteenth of those draw at any point of the pass.
            const bool parallel = (r & 0x40) != 0;
            object->SetUpdateOptions(E_UPDATE_PRESIM, parallel, false);
            object->SetUpdateOptions(E_UPDATE_POSTSIM, parallel, false);
            object->SetUpdateOptions(E_UPDATE_RENDER, parallel, parallel && (r & 0xF00) == 0);
            // A quarter step every other frame or every fourth.
            const u32 frequency = (r & 0x3000) == 0 ? 4 : (r & 0x3000) == 0x1000 ? 2 : 1;
            object->SetUpdateFrequency(u8(frequency));
            object->SetRenderUpdateFrequency(u8(frequency));
            for (u32 k = 0; k < 3; ++k)
            {
                object->m_Position[k] = f32(i32((r >> (k * 5)) & 0x3FF) - 512);
                object->m_Velocity[k] = f32(i32((r >> (k * 7)) & 0x1F) - 16);
                object->m_Force[k] = k == 1 ? -9.81f : 0.0f;
            }
            object->RefreshUpdateRegistration();
            if (object->m_Phases & E_UPDATE_PRESIM)
                m_PreSim.push_back({object, frequency});
            m_PostSim.push_back({object, frequency});
            if (object->m_Phases & E_UPDATE_RENDER)
                m_Render.push_back({object, frequency});
            m_Objects.push_back(created);
        }
        // The plain loop keeps the update order too: by priority, objects of one priority as created.
        for (std::vector<SPlainEntry>* phase : {&m_PreSim, &m_PostSim, &m_Render})
            std::stable_sort(phase->begin(), phase->end(), [](const SPlainEntry& a, const SPlainEntry& b) {
                return a.m_Object->m_Priority < b.m_Object->m_Priority;
            });
        m_World->CommitAddRemove();
    }
    ~CFrameWorld()
    {
        for (const boost::shared_ptr<CGameObject>& object : m_Objects)
            object->RemoveFromUpdateQueue();
        m_World->CommitAddRemove();
        m_Objects.clear();
        m_World->Shutdown();
    }

    /// One Run frame's object work through the world: the simulation bands, the camera band and the
    /// render band.
    void WorldFrame()
    {
        SGameStepRecord step;
        step.m_StepTime = FRAME_STEP;
        step.m_ClockFrameStep = FRAME_STEP;
        m_World->UpdatePreSim(step);
        m_World->UpdatePostSim(step);
        m_World->UpdatePostCamera(step);
        SGameRenderRecord render;
        render.m_RenderStep = FRAME_STEP;
        m_World->UpdateRender(render);
    }

    /// The same update functions called directly on one thread, in the same order (by priority) and with
    /// the same frequencies.
    void PlainFrame()
    {
        ++m_PlainFrame;
        for (const SPlainEntry& entry : m_PreSim)
            if (entry.m_Frequency <= 1 || m_PlainFrame % entry.m_Frequency == 0)
                entry.m_Object->UpdatePreSim(FRAME_STEP);
        for (const SPlainEntry& entry : m_PostSim)
            if (entry.m_Frequency <= 1 || m_PlainFrame % entry.m_Frequency == 0)
                entry.m_Object->UpdatePostSim(FRAME_STEP);
        SGameObjectUpdateArgs args;
        args.m_DeltaTime = FRAME_STEP;
        for (const SPlainEntry& entry : m_Render)
            if (entry.m_Frequency <= 1 || m_PlainFrame % entry.m_Frequency == 0)
                entry.m_Object->UpdateRender(args);
    }

private:
    std::unique_ptr<CGameWorld> m_World;
    std::vector<boost::shared_ptr<CGameObject>> m_Objects;
    std::vector<SPlainEntry> m_PreSim;
    std::vector<SPlainEntry> m_PostSim;
    std::vector<SPlainEntry> m_Render;
    u32 m_PlainFrame = 0;
};

void FrameCallProxy(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    const i32 result = params->m_Function(params->m_Argument);
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

void BM_Frame(benchmark::State& state, u32 count)
{
    CFrameWorld world(count);
    // A few frames first, so that both sides start with warm caches and settled workers.
    for (u32 i = 0; i < 4; ++i)
    {
        world.WorldFrame();
        world.PlainFrame();
    }
    RunPaired(state, [&] { world.WorldFrame(); }, [&] { world.PlainFrame(); });
    state.counters["objects"] = count;
}

const u32 s_Counts[] = {1000, 10000, 100000};

std::string Name(u32 count)
{
    return "BM_Frame_" + std::to_string(count);
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    SCpuFragmentCreateParams params;
    CpuFragmentInitCreateParams(&params);
    params.m_NumThreads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    // VD_FRAME_BENCH_THREADS=N measures with another thread count (1: the calling thread only).
    if (const char* threads = std::getenv("VD_FRAME_BENCH_THREADS"))
        params.m_NumThreads = u32(std::max(1, std::atoi(threads)));
    SCpuFragmentSystem* system = nullptr;
    if (CpuFragmentCreateSystem(&params, &system) != E_CPU_FRAGMENT_RESULT_OK)
        return 1;
    CpuFragmentRegisterFragment(FrameCallProxy, "CallProxy");

    for (u32 count : s_Counts)
        benchmark::RegisterBenchmark(Name(count).c_str(), [count](benchmark::State& state) { BM_Frame(state, count); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CpuFragmentDestroySystem(system);

    std::printf("\nRun frame through the game world (%u fragment threads) against a plain loop over the same "
                "updates on one thread (median):\n",
                params.m_NumThreads);
    std::printf("  %-10s %14s %14s %10s %16s\n", "objects", "world us", "plain us", "ratio", "world ns/object");
    for (u32 count : s_Counts)
    {
        const std::string name = Name(count);
        std::printf("  %-10u %14.1f %14.1f %9.2fx %16.1f\n", count, reporter.OwnTime(name), reporter.PeerNs(name) / 1e3,
                    reporter.Ratio(name), reporter.OwnTime(name) * 1e3 / count);
    }
    const double small = reporter.OwnTime(Name(10000));
    const double large = reporter.OwnTime(Name(100000));
    if (small > 0 && large > 0)
        std::printf("  growth from 10k to 100k objects: %.2fx the time for 10x the objects (linear: 10x)\n", large / small);
    std::printf("\nTargets:\n");
    PrintTarget("frame at 10,000 objects vs the plain loop", reporter.Ratio(Name(10000)), 1.5, true);
    PrintTarget("frame at 100,000 objects vs the plain loop", reporter.Ratio(Name(100000)), 1.5, true);
    return 0;
}
