// Game objects: creating and destroying 100,000 small objects from runtime containers through the
// factory (against plain shared allocation of the same class), and id lookups in the object-id map
// against std::unordered_map holding the same ids, each pair timed in the same iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/benchreport.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameobject/gameobjectmap.h"

namespace
{
constexpr u32 OBJECT_COUNT = 100000;

class CBenchObject : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CBenchObject, CGameObject)
public:
    void SetProperties(const SRuntimeContainerInstance& container, SSetPropertiesContext* context) override
    {
        CGameObject::SetProperties(container, context);
        SRuntimeContainerProperty value = container.FindProperty(HashString("value"));
        m_Value = value.GetType() == NVariant::T_VARIANT_INTEGER ? value.GetInt() : 0;
    }
    i32 m_Value = 0;
};

CGameObjectFactory& Factory()
{
    static CGameObjectFactory* s_Factory = [] {
        CGameObjectFactory* factory = new CGameObjectFactory();
        factory->RegisterClass<CBenchObject>();
        return factory;
    }();
    return *s_Factory;
}

// A small object's container: class, name and one value, in the sorted layout.
const std::vector<u8>& ObjectBlock()
{
    static const std::vector<u8> s_Block = [] {
        SRtpcNode node;
        node.m_Slots = {SRtpcSlot::Int(HashString("_class_hash"), i32(CBenchObject::StaticClassName().m_Hash)),
                        SRtpcSlot::Int(HashString("value"), 7), SRtpcSlot::String(HashString("name"), "crate")};
        std::sort(node.m_Slots.begin(), node.m_Slots.end(),
                  [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
        return CRtpcBuilder::Build(1, node);
    }();
    return s_Block;
}

void BM_CreateDestroyFromContainers(benchmark::State& state)
{
    CGameObjectFactory& factory = Factory();
    SRuntimeContainerInstance container = SRuntimeContainerInstance::Root(ObjectBlock().data());
    std::vector<boost::shared_ptr<CGameObject>> objects;
    objects.reserve(OBJECT_COUNT);
    RunPaired(
        state,
        [&] {
            SSetPropertiesContext context;
            for (u32 i = 0; i < OBJECT_COUNT; ++i)
                objects.push_back(factory.CreateFromContainer(container, &context));
            objects.clear();
        },
        [&] {
            for (u32 i = 0; i < OBJECT_COUNT; ++i)
                objects.push_back(boost::shared_ptr<CGameObject>(new CBenchObject()));
            objects.clear();
        });
}
BENCHMARK(BM_CreateDestroyFromContainers)->UseManualTime()->Unit(benchmark::kMillisecond);

struct SLookupData
{
    std::vector<boost::shared_ptr<CGameObject>> m_Objects;
    std::vector<SObjectID> m_Ids; // shuffled
    std::unordered_map<u64, boost::weak_ptr<CGameObject>> m_Map;

    SLookupData()
    {
        CGameObjectFactory& factory = Factory();
        for (u32 i = 0; i < OBJECT_COUNT; ++i)
        {
            boost::shared_ptr<CGameObject> object = factory.Create(CBenchObject::StaticClassName().m_Hash);
            SObjectID id(SHash48(u64(HashString64(("object_" + std::to_string(i)).c_str()) >> 16)), u16(i));
            object->SetObjectID(id);
            m_Map[id.GetValue()] = object;
            m_Ids.push_back(id);
            m_Objects.push_back(object);
        }
        std::shuffle(m_Ids.begin(), m_Ids.end(), std::mt19937(11));
    }
};

const SLookupData& Lookups()
{
    static const SLookupData s_Data;
    return s_Data;
}

// Every id once, each hit locked into a shared reference; the number found.
u64 FindAllInObjectMap(const SLookupData& data)
{
    u64 found = 0;
    for (const SObjectID& id : data.m_Ids)
    {
        boost::shared_ptr<CGameObject> object;
        found += FindGameObjectByID(id, object) ? 1 : 0;
    }
    return found;
}

// Every id once per iteration, each hit locked into a shared reference.
void BM_FindGameObjectByID(benchmark::State& state)
{
    const SLookupData& data = Lookups();
    RunPaired(
        state,
        [&] { benchmark::DoNotOptimize(FindAllInObjectMap(data)); },
        [&] {
            u64 found = 0;
            for (const SObjectID& id : data.m_Ids)
            {
                auto it = data.m_Map.find(id.GetValue());
                boost::shared_ptr<CGameObject> object = it == data.m_Map.end() ? nullptr : it->second.lock();
                found += object ? 1 : 0;
            }
            benchmark::DoNotOptimize(found);
        });
}
BENCHMARK(BM_FindGameObjectByID)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same against std::unordered_map behind a std::mutex: the map takes a lock on every lookup, and
// a locked instruction per lookup keeps the lookups' cache misses from overlapping.
void BM_FindGameObjectByIDLockedPeer(benchmark::State& state)
{
    const SLookupData& data = Lookups();
    std::mutex mutex;
    RunPaired(
        state,
        [&] { benchmark::DoNotOptimize(FindAllInObjectMap(data)); },
        [&] {
            u64 found = 0;
            for (const SObjectID& id : data.m_Ids)
            {
                boost::shared_ptr<CGameObject> object;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    auto it = data.m_Map.find(id.GetValue());
                    if (it != data.m_Map.end())
                        object = it->second.lock();
                }
                found += object ? 1 : 0;
            }
            benchmark::DoNotOptimize(found);
        });
}
BENCHMARK(BM_FindGameObjectByIDLockedPeer)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nTime relative to the peer in the same iterations (median; below 1.00 is faster):\n");
    const char* const names[][2] = {
        {"BM_CreateDestroyFromContainers",
         "100,000 objects from containers via the factory vs plain shared allocation"},
        {"BM_FindGameObjectByID", "100,000 lookups in the object-id map vs std::unordered_map (no lock)"},
        {"BM_FindGameObjectByIDLockedPeer", "100,000 lookups in the object-id map vs std::unordered_map + std::mutex"},
    };
    for (const auto& name : names)
        std::printf("  %-80s %.2fx  (own %.2f ms, peer %.2f ms)\n", name[1], reporter.Ratio(name[0]),
                    reporter.OwnTime(name[0]), reporter.PeerNs(name[0]) / 1e6);
    return 0;
}
