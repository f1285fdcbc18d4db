// The collision filter: FilterBodyPairs over 1 M random body pairs beside a plain loop of one layer-table
// lookup per pair, and the kit's broad-phase pair filter (the group filter on filter words) in a
// 5,000-body broad phase beside Bullet's default pair test, both in the same run.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/benchreport.h"
#include "components/physics/customgroupfilter.h"
#include "platform/physicskit/physicskit_local.h"

namespace
{
constexpr u32 PAIRS = 1000000;
constexpr u32 FILTER_BODIES = 2000;
constexpr u32 BROADPHASE_BODIES = 5000;

void* BenchAlloc(void*, size_t size, size_t alignment)
{
    return std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
}
void BenchFree(void*, void* block)
{
    std::free(block);
}

/// A kit world of `bodies` spheres with random filter words (layers of the default table, a few groups).
struct SBenchWorld
{
    explicit SBenchWorld(u32 bodies)
    {
        SPhysicsKitBaseParams base;
        base.m_Allocator.m_Alloc = &BenchAlloc;
        base.m_Allocator.m_Free = &BenchFree;
        PhysicsKitBaseInit(&base);
        SPhysicsKitWorldParams params;
        params.m_BodyCapacity = bodies + 1;
        params.m_BroadphaseAabb.m_Min = SPhysicsKitVector4{-4000, -4000, -4000, 0};
        params.m_BroadphaseAabb.m_Max = SPhysicsKitVector4{4000, 4000, 4000, 0};
        PhysicsKitWorldCreate(&params, &m_World);
        m_Filter.BuildDefaultLayerTable();
        m_Filter.InstallIn(m_World);
        SPhysicsKitShape* sphere = nullptr;
        PhysicsKitShapeCreateSphere(0.6f, &sphere);
        std::mt19937 random(7);
        const auto pick = [&random](u32 n) { return u32(random() % n); };
        const u32 side = 18;
        for (u32 i = 0; i < bodies; ++i)
        {
            SPhysicsKitBodyParams body;
            body.m_Shape = sphere;
            body.m_MotionType = E_PHYSICSKIT_MOTION_DYNAMIC;
            body.m_Position = SPhysicsKitVector4{f32(i % side), f32((i / side) % side), f32(i / (side * side)), 0};
            body.m_CollisionFilterInfo = MakeCollisionFilterInfo(pick(30), pick(4), pick(3), pick(3));
            u32 id = 0;
            PhysicsKitBodyCreate(m_World, &body, &id);
            m_Bodies.push_back(id);
        }
        PhysicsKitShapeRemoveReference(sphere);
    }
    ~SBenchWorld()
    {
        PhysicsKitWorldDestroy(m_World);
        PhysicsKitBaseQuit();
    }
    SPhysicsKitWorld* m_World = nullptr;
    CCustomGroupCollisionFilter m_Filter;
    std::vector<u32> m_Bodies;
};

void BM_FilterBodyPairs(benchmark::State& state)
{
    SBenchWorld scene(FILTER_BODIES);
    std::mt19937 random(11);
    std::vector<SPfxBodyIdPair> own_pairs(PAIRS);
    for (SPfxBodyIdPair& pair : own_pairs)
        pair = SPfxBodyIdPair{scene.m_Bodies[u32(random() % FILTER_BODIES)], scene.m_Bodies[u32(random() % FILTER_BODIES)]};
    std::vector<SPfxBodyIdPair> peer_pairs = own_pairs;
    SPhysicsKitBodyTable table;
    PhysicsKitWorldGetBodyTable(scene.m_World, &table);
    u32 lut[COLLISION_LUT_SIZE];
    for (u32 layer = 0; layer < COLLISION_LUT_SIZE; ++layer)
        lut[layer] = scene.m_Filter.GetLayerMask(layer);
    const std::vector<SPfxBodyIdPair> original = own_pairs;
    u64 kept = 0;
    // Both sides compact in place; each iteration starts again from the same random pairs (restored
    // outside the timed parts).
    typedef std::chrono::steady_clock CClock;
    double own_seconds = 0;
    double peer_seconds = 0;
    for (auto _ : state)
    {
        std::copy(original.begin(), original.end(), own_pairs.begin());
        std::copy(original.begin(), original.end(), peer_pairs.begin());
        const CClock::time_point t0 = CClock::now();
        kept += scene.m_Filter.FilterBodyPairs(scene.m_World, own_pairs.data(), PAIRS);
        const CClock::time_point t1 = CClock::now();
        u32 out = 0;
        for (u32 i = 0; i < PAIRS; ++i)
        {
            const SPfxBodyIdPair pair = peer_pairs[i];
            const u32 a = table.m_FilterInfos[pair.m_BodyA];
            const u32 b = table.m_FilterInfos[pair.m_BodyB];
            if ((lut[a & 31] >> (b & 31)) & 1u)
                peer_pairs[out++] = pair;
        }
        kept += out;
        const CClock::time_point t2 = CClock::now();
        const double own_time = std::chrono::duration<double>(t1 - t0).count();
        own_seconds += own_time;
        peer_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(own_time);
    }
    state.counters["ratio"] = peer_seconds > 0 ? own_seconds / peer_seconds : 0.0;
    state.counters["peer_ns"] = state.iterations() ? peer_seconds * 1e9 / double(state.iterations()) : 0.0;
    benchmark::DoNotOptimize(kept);
}

/// A stand-alone broad phase over the kit world's engine bodies, with or without the kit's pair filter.
struct SBroadphase
{
    SBroadphase(SBenchWorld& scene, bool kit_filter) : m_Dispatcher(&m_Configuration)
    {
        if (kit_filter)
            m_Broadphase.getOverlappingPairCache()->setOverlapFilterCallback(scene.m_World->m_OverlapFilter);
        for (u32 id : scene.m_Bodies)
        {
            btRigidBody* body = scene.m_World->m_Bodies[id].m_Body;
            btVector3 minimum;
            btVector3 maximum;
            body->getCollisionShape()->getAabb(body->getWorldTransform(), minimum, maximum);
            m_Proxies.push_back(m_Broadphase.createProxy(minimum, maximum, SPHERE_SHAPE_PROXYTYPE, body,
                                                         btBroadphaseProxy::DefaultFilter,
                                                         btBroadphaseProxy::AllFilter, &m_Dispatcher));
            m_Boxes.emplace_back(minimum, maximum);
        }
        m_Broadphase.calculateOverlappingPairs(&m_Dispatcher);
    }
    ~SBroadphase()
    {
        for (btBroadphaseProxy* proxy : m_Proxies)
            m_Broadphase.destroyProxy(proxy, &m_Dispatcher);
    }
    /// Every proxy moves out of its tree leaf, so every overlapping pair is found and tested again.
    void Update()
    {
        m_Offset = m_Offset > 0 ? -1.0f : 1.0f;
        const btVector3 shift(m_Offset, 0, 0);
        for (size_t i = 0; i < m_Proxies.size(); ++i)
            m_Broadphase.setAabb(m_Proxies[i], m_Boxes[i].first + shift, m_Boxes[i].second + shift, &m_Dispatcher);
        m_Broadphase.calculateOverlappingPairs(&m_Dispatcher);
    }
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    std::vector<btBroadphaseProxy*> m_Proxies;
    std::vector<std::pair<btVector3, btVector3>> m_Boxes;
    btScalar m_Offset = 0;
};

void BM_OverlapFilter(benchmark::State& state)
{
    SBenchWorld scene(BROADPHASE_BODIES);
    SBroadphase own(scene, true);
    SBroadphase peer(scene, false);
    RunPaired(state, [&] { own.Update(); }, [&] { peer.Update(); });
    state.counters["pairs"] = f64(own.m_Broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
    state.counters["peer_pairs"] = f64(peer.m_Broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    benchmark::RegisterBenchmark("BM_FilterBodyPairs", BM_FilterBodyPairs)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OverlapFilter", BM_OverlapFilter)->UseManualTime()->Unit(benchmark::kMillisecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nThe collision filter beside plain table lookups and Bullet's default pair test (median):\n");
    PrintTarget("FilterBodyPairs, 1 M random pairs", reporter.Ratio("BM_FilterBodyPairs"), 1.3, true);
    PrintTarget("Broad phase of 5,000 bodies with the kit's pair filter", reporter.Ratio("BM_OverlapFilter"), 1.1, true);
    return 0;
}
