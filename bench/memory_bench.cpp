// Benchmark of the memory system's Default heap beside glibc malloc, mimalloc and jemalloc in the same
// run: small-block churn on one thread, churn on 8 and 31 threads each with its own blocks, frees from
// another thread, and resident memory after a purge. Ratios against the peers are printed at the end.
// mimalloc and jemalloc are loaded with dlopen(RTLD_LOCAL) so that neither replaces the process's malloc.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "libs/corelibs/memory/memory.h"

namespace
{
typedef void* (*AllocFn)(size_t);
typedef void (*FreeFn)(void*);

struct SPeer
{
    const char* m_Name;
    AllocFn m_Alloc;
    FreeFn m_Free;
    void (*m_Purge)();
};

void* HeapAlloc(size_t size)
{
    return MemoryAlloc(E_MEMORY_HEAP_ID_DEFAULT, size, 16, 0);
}
void HeapFree(void* p)
{
    MemoryFree(E_MEMORY_HEAP_ID_DEFAULT, p);
}
void HeapPurge()
{
    SMemoryCollectParams collect = {1, 0};
    MemoryCollectAll(&collect);
}
void GlibcPurge()
{
    malloc_trim(0);
}

typedef void (*MiCollectFn)(bool);
MiCollectFn g_MiCollect = nullptr;
void MimallocPurge()
{
    if (g_MiCollect)
        g_MiCollect(true);
}
typedef int (*MallctlFn)(const char*, void*, size_t*, void*, size_t);
MallctlFn g_Mallctl = nullptr;
void JemallocPurge()
{
    if (g_Mallctl)
        g_Mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0); // 4096 = MALLCTL_ARENAS_ALL
}

SPeer g_Peers[4] = {
    {"vordale", &HeapAlloc, &HeapFree, &HeapPurge},
    {"glibc", &malloc, &free, &GlibcPurge},
    {"mimalloc", nullptr, nullptr, &MimallocPurge},
    {"jemalloc", nullptr, nullptr, &JemallocPurge},
};

void LoadPeers()
{
    if (void* mi = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL))
    {
        g_Peers[2].m_Alloc = reinterpret_cast<AllocFn>(dlsym(mi, "mi_malloc"));
        g_Peers[2].m_Free = reinterpret_cast<FreeFn>(dlsym(mi, "mi_free"));
        g_MiCollect = reinterpret_cast<MiCollectFn>(dlsym(mi, "mi_collect"));
    }
    void* je = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!je)
        std::printf("jemalloc: %s\n", dlerror());
    if (je)
    {
        g_Peers[3].m_Alloc = reinterpret_cast<AllocFn>(dlsym(je, "malloc"));
        g_Peers[3].m_Free = reinterpret_cast<FreeFn>(dlsym(je, "free"));
        g_Mallctl = reinterpret_cast<MallctlFn>(dlsym(je, "mallctl"));
    }
}

/// Small sizes drawn from a fixed sequence (16 to 512 bytes, mostly small).
struct SSizes
{
    u32 m_Sizes[1024];
    SSizes()
    {
        u64 seed = 12345;
        for (u32& s : m_Sizes)
        {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            u32 r = u32(seed >> 33);
            s = (r % 4 == 0) ? 16 + r % 497 : 16 + r % 113;
        }
    }
};
const SSizes g_Sizes;

constexpr u32 kRing = 256;

/// One alloc and one free per iteration over a ring of live blocks.
void Churn(benchmark::State& state, const SPeer& peer)
{
    void* ring[kRing] = {};
    u32 i = u32(state.thread_index()) * 97;
    for (u32 k = 0; k < kRing; ++k)
        ring[k] = peer.m_Alloc(g_Sizes.m_Sizes[(i + k) % 1024]);
    for (auto _ : state)
    {
        u32 slot = i % kRing;
        peer.m_Free(ring[slot]);
        ring[slot] = peer.m_Alloc(g_Sizes.m_Sizes[i % 1024]);
        benchmark::DoNotOptimize(ring[slot]);
        ++i;
    }
    for (void* p : ring)
        peer.m_Free(p);
    state.SetItemsProcessed(state.iterations());
}

/// Each thread allocates a batch, then frees the batch the next thread allocated.
constexpr u32 kBatch = 512;
constexpr u32 kMaxThreads = 32;
void* g_Batches[kMaxThreads][kBatch];
std::barrier<>* g_Barriers[kMaxThreads + 1] = {};

void CrossThreadFree(benchmark::State& state, const SPeer& peer)
{
    u32 threads = u32(state.threads());
    u32 me = u32(state.thread_index());
    std::barrier<>& barrier = *g_Barriers[threads];
    u32 n = 0;
    for (auto _ : state)
    {
        for (u32 k = 0; k < kBatch; ++k)
            g_Batches[me][k] = peer.m_Alloc(g_Sizes.m_Sizes[(n + k) % 1024]);
        barrier.arrive_and_wait();
        for (u32 k = 0; k < kBatch; ++k)
            peer.m_Free(g_Batches[(me + 1) % threads][k]);
        barrier.arrive_and_wait();
        n += kBatch;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

u64 ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long total = 0, resident = 0;
    if (f)
    {
        if (std::fscanf(f, "%llu %llu", &total, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return u64(resident) * u64(sysconf(_SC_PAGESIZE));
}

/// Allocates about 256 MiB in small and medium blocks, frees the 90% made last, purges, and reports
/// the resident memory the allocator still holds above what it held before.
void ResidentAfterPurge(benchmark::State& state, const SPeer& peer)
{
    constexpr u32 kBlocks = 400000;
    for (auto _ : state)
    {
        peer.m_Purge();
        u64 before = ResidentBytes();
        std::vector<void*> blocks(kBlocks);
        for (u32 k = 0; k < kBlocks; ++k)
        {
            u32 size = (k % 16 == 0) ? 4096 + (k % 7) * 1024 : g_Sizes.m_Sizes[k % 1024] * 2;
            blocks[k] = peer.m_Alloc(size);
            std::memset(blocks[k], 1, size);
        }
        u64 peak = ResidentBytes();
        for (u32 k = 0; k < kBlocks; ++k)
            if (k >= kBlocks / 10)
            {
                peer.m_Free(blocks[k]);
                blocks[k] = nullptr;
            }
        peer.m_Purge();
        u64 after = ResidentBytes();
        for (void* p : blocks)
            if (p)
                peer.m_Free(p);
        peer.m_Purge();
        state.counters["peak_MiB"] = f64(peak - before) / 1048576.0;
        state.counters["after_purge_MiB"] = f64(after > before ? after - before : 0) / 1048576.0;
    }
}

/// Collects the real time per item of every run for the ratio table.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0)
                m_Rate[run.benchmark_name()] = items->second.value;
            auto after = run.counters.find("after_purge_MiB");
            if (after != run.counters.end())
                m_Resident[run.benchmark_name()] = after->second.value;
        }
    }
    std::map<std::string, f64> m_Rate;
    std::map<std::string, f64> m_Resident;
};

void PrintRatios(const CRatioReporter& reporter)
{
    std::printf("\nRatios (vordale rate / peer rate; above 1 means the Default heap is faster):\n");
    for (const auto& [name, rate] : reporter.m_Rate)
    {
        if (name.rfind("vordale/", 0) != 0)
            continue;
        std::string rest = name.substr(8);
        for (const char* peer : {"glibc", "mimalloc", "jemalloc"})
        {
            auto other = reporter.m_Rate.find(std::string(peer) + "/" + rest);
            if (other != reporter.m_Rate.end())
                std::printf("  %-40s vs %-9s %6.2f\n", rest.c_str(), peer, rate / other->second);
        }
    }
    std::printf("\nResident memory after a purge (MiB above the start):\n");
    for (const auto& [name, mib] : reporter.m_Resident)
        std::printf("  %-50s %8.1f\n", name.c_str(), mib);
}
} // namespace

int main(int argc, char** argv)
{
    // jemalloc needs more static TLS than a dlopen'ed library gets by default: restart once with room.
    if (!std::getenv("VD_MEMORY_BENCH_RESTARTED"))
    {
        void* probe = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!probe)
        {
            setenv("VD_MEMORY_BENCH_RESTARTED", "1", 1);
            setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=65536", 1);
            execv("/proc/self/exe", argv);
        }
    }
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    if (MemoryInit(&params) != 0)
        return 1;
    LoadPeers();
    for (u32 threads : {8u, 31u})
        g_Barriers[threads] = new std::barrier<>(threads);
    for (const SPeer& peer : g_Peers)
    {
        if (!peer.m_Alloc || !peer.m_Free)
        {
            std::printf("%s is not available: skipped\n", peer.m_Name);
            continue;
        }
        std::string name = peer.m_Name;
        benchmark::RegisterBenchmark((name + "/small_churn").c_str(), Churn, peer);
        benchmark::RegisterBenchmark((name + "/small_churn_own_blocks").c_str(), Churn, peer)->Threads(8)->Threads(31)->UseRealTime();
        benchmark::RegisterBenchmark((name + "/cross_thread_free").c_str(), CrossThreadFree, peer)
            ->Threads(8)
            ->Threads(31)
            ->UseRealTime();
        benchmark::RegisterBenchmark((name + "/resident_after_purge").c_str(), ResidentAfterPurge, peer)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    MemoryShutdown();
    return 0;
}
