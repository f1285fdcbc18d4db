// CPU fragments beside oneTBB and the inflate fragment beside plain zlib, libdeflate and memcpy, each
// pair timed in the same iterations:
// - dispatch: 100,000 empty fragments queued and run to completion at 1, 8, 11 and 31 workers, against
//   a oneTBB task_group of the same number of threads;
// - inflate: one 256 KiB chunk through "decompress_zlib_fragment" on one thread against zlib's own
//   inflate, libdeflate and a memcpy of the output; and 64 chunks on 8 workers against one thread.
#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchreport.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/archivewriter.h"
#include "libs/io/zlibfragment.h"

namespace
{
constexpr u32 JOBS = 100000;
constexpr u32 CHUNK = 256 * 1024;
constexpr u32 PARALLEL_CHUNKS = 64;

std::atomic<u32> g_Remaining{0};
i32 g_Done = 0;

void EmptyFragment(void*, SCpuFragmentContext* context)
{
    if (g_Remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
        context->m_StoreInt(&g_Done, 1);
}

/// A fragment system of a given size for the length of one benchmark.
class CSystem
{
public:
    explicit CSystem(u32 workers)
    {
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = workers;
        params.m_QueueSize = 8192;
        CpuFragmentCreateSystem(&params, &m_System);
        CpuFragmentRegisterFragment(EmptyFragment, "bench_empty");
        CpuFragmentRegisterFragments(IOStaticFragments);
    }
    ~CSystem() { CpuFragmentDestroySystem(m_System); }

private:
    SCpuFragmentSystem* m_System = nullptr;
};

void BM_Dispatch(benchmark::State& state, u32 workers)
{
    CSystem system(workers);
    tbb::task_arena arena(int(workers) + 1); // the workers and the waiting thread, as ours
    const u32 hash = HashString("bench_empty");
    SCpuFragmentHandle handle;
    CpuFragmentFindProgram(hash, &handle);
    RunPaired(
        state,
        [&] {
            g_Remaining.store(JOBS);
            g_Done = 0;
            for (u32 i = 0; i < JOBS; ++i)
                CpuFragmentRunProgramHandle(&handle, nullptr, 0);
            CpuFragmentWaitForFlag(&g_Done);
        },
        [&] {
            std::atomic<u32> remaining{JOBS};
            arena.execute([&] {
                tbb::task_group group;
                for (u32 i = 0; i < JOBS; ++i)
                    group.run([&] { remaining.fetch_sub(1, std::memory_order_acq_rel); });
                group.wait();
            });
        });
}

// ---- Inflate --------------------------------------------------------------------------------------

struct SChunk
{
    std::vector<u8> m_Plain;
    std::vector<u8> m_Packed;
};

/// Text-like data that compresses about as game data does (3-4x).
const SChunk& Chunk()
{
    static SChunk s_Chunk = [] {
        SChunk chunk;
        chunk.m_Plain.resize(CHUNK);
        u32 state = 7;
        static const char* const WORDS[] = {"terrain ", "vegetation ", "0.125 ", "road ", "patch ", "<node id=", "/>\n",
                                            "animal ", "42 ", "texture "};
        for (u32 i = 0; i < CHUNK;)
        {
            state = state * 1664525u + 1013904223u;
            const char* word = WORDS[(state >> 24) % 10];
            for (const char* c = word; *c && i < CHUNK; ++c)
                chunk.m_Plain[i++] = u8(*c);
            if (i < CHUNK && (state & 0xF00) == 0)
                chunk.m_Plain[i++] = u8('0' + (state >> 12) % 10);
        }
        void* packed = nullptr;
        u32 size = 0;
        DeflateRaw(chunk.m_Plain.data(), CHUNK, AllocatorGetDefault(), &packed, &size);
        chunk.m_Packed.assign(static_cast<u8*>(packed), static_cast<u8*>(packed) + size);
        AllocatorFree(AllocatorGetDefault(), packed);
        return chunk;
    }();
    return s_Chunk;
}

void InflateWithFragment(const SChunk& chunk, u8* output)
{
    i32 status = 0;
    SDecompressZlibFragmentParams params;
    memset(&params, 0, sizeof(params));
    params.m_Input = chunk.m_Packed.data();
    params.m_InputSize = u32(chunk.m_Packed.size());
    params.m_Output = output;
    params.m_OutputSize = CHUNK;
    params.m_Status = &status;
    CpuFragmentCallFunction(DecompressZlibFragment, &params, CpuFragmentGetCurrentContext());
    if (status != DECOMPRESS_ZLIB_STATUS_DONE)
        std::abort();
}

void InflateWithZlib(const SChunk& chunk, u8* output)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    inflateInit2(&stream, -15);
    stream.next_in = const_cast<Bytef*>(chunk.m_Packed.data());
    stream.avail_in = uInt(chunk.m_Packed.size());
    stream.next_out = output;
    stream.avail_out = CHUNK;
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    inflateEnd(&stream);
}

void BM_InflateAgainstZlib(benchmark::State& state)
{
    CSystem system(0);
    const SChunk& chunk = Chunk();
    std::vector<u8> a(CHUNK);
    std::vector<u8> b(CHUNK);
    RunPaired(state, [&] { InflateWithFragment(chunk, a.data()); }, [&] { InflateWithZlib(chunk, b.data()); });
    state.SetBytesProcessed(i64(state.iterations()) * CHUNK);
}

void BM_InflateAgainstLibdeflate(benchmark::State& state)
{
    CSystem system(0);
    const SChunk& chunk = Chunk();
    std::vector<u8> a(CHUNK);
    std::vector<u8> b(CHUNK);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    RunPaired(
        state, [&] { InflateWithFragment(chunk, a.data()); },
        [&] {
            size_t produced = 0;
            if (libdeflate_deflate_decompress(decompressor, chunk.m_Packed.data(), chunk.m_Packed.size(), b.data(), CHUNK,
                                              &produced) != LIBDEFLATE_SUCCESS)
                std::abort();
        });
    libdeflate_free_decompressor(decompressor);
    state.SetBytesProcessed(i64(state.iterations()) * CHUNK);
}

void BM_InflateAgainstMemcpy(benchmark::State& state)
{
    CSystem system(0);
    const SChunk& chunk = Chunk();
    std::vector<u8> a(CHUNK);
    std::vector<u8> b(CHUNK);
    RunPaired(
        state, [&] { InflateWithFragment(chunk, a.data()); },
        [&] {
            memcpy(b.data(), chunk.m_Plain.data(), CHUNK);
            benchmark::DoNotOptimize(b.data());
        });
    state.SetBytesProcessed(i64(state.iterations()) * CHUNK);
}

/// 64 chunks on 8 workers (own) against the same 64 chunks on one thread (peer).
void BM_InflateEightWorkers(benchmark::State& state)
{
    CSystem system(8);
    const SChunk& chunk = Chunk();
    std::vector<std::vector<u8>> outputs(PARALLEL_CHUNKS, std::vector<u8>(CHUNK));
    std::vector<i32> status(PARALLEL_CHUNKS);
    RunPaired(
        state,
        [&] {
            for (u32 i = 0; i < PARALLEL_CHUNKS; ++i)
            {
                status[i] = 0;
                SDecompressZlibFragmentParams params;
                memset(&params, 0, sizeof(params));
                params.m_Input = chunk.m_Packed.data();
                params.m_InputSize = u32(chunk.m_Packed.size());
                params.m_Output = outputs[i].data();
                params.m_OutputSize = CHUNK;
                params.m_Status = &status[i];
                CpuFragmentRunProgram(DecompressZlibFragmentHash(), &params, sizeof(params));
            }
            for (u32 i = 0; i < PARALLEL_CHUNKS; ++i)
                while (CpuFragmentLoadInt(&status[i]) == 0)
                {
                }
        },
        [&] {
            for (u32 i = 0; i < PARALLEL_CHUNKS; ++i)
                InflateWithFragment(chunk, outputs[i].data());
        });
    state.SetBytesProcessed(i64(state.iterations()) * CHUNK * PARALLEL_CHUNKS);
}
/// The machine's own ceiling for the same work: 8 plain threads (own) against one thread (peer).
void BM_InflateEightPlainThreads(benchmark::State& state)
{
    CSystem system(0);
    const SChunk& chunk = Chunk();
    std::vector<std::vector<u8>> outputs(PARALLEL_CHUNKS, std::vector<u8>(CHUNK));
    RunPaired(
        state,
        [&] {
            std::vector<std::thread> threads;
            for (u32 t = 0; t < 8; ++t)
                threads.emplace_back([&, t] {
                    for (u32 i = t; i < PARALLEL_CHUNKS; i += 8)
                        InflateWithZlib(chunk, outputs[i].data());
                });
            for (std::thread& thread : threads)
                thread.join();
        },
        [&] {
            for (u32 i = 0; i < PARALLEL_CHUNKS; ++i)
                InflateWithZlib(chunk, outputs[i].data());
        });
}
} // namespace

BENCHMARK(BM_InflateAgainstZlib)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateAgainstLibdeflate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateEightWorkers)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateEightPlainThreads)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    for (u32 workers : {1u, 8u, 11u, 31u})
        benchmark::RegisterBenchmark(("BM_Dispatch_" + std::to_string(workers)).c_str(), BM_Dispatch, workers)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nFragments (own time over the peer's in the same iterations; median):\n");
    std::printf("  %-62s %5.2fx\n", "dispatch, 1 worker, over oneTBB task_group", reporter.Ratio("BM_Dispatch_1"));
    PrintTarget("dispatch, 8 workers, over oneTBB task_group", reporter.Ratio("BM_Dispatch_8"), 1.0, true);
    PrintTarget("dispatch, 11 workers, over oneTBB task_group", reporter.Ratio("BM_Dispatch_11"), 1.0, true);
    std::printf("  %-62s %5.2fx\n", "dispatch, 31 workers, over oneTBB task_group", reporter.Ratio("BM_Dispatch_31"));
    const double zlib = reporter.Ratio("BM_InflateAgainstZlib");
    PrintTarget("inflate rate of the fragment over plain zlib's (per thread)", zlib > 0 ? 1.0 / zlib : 0, 0.95, false);
    const double libdeflate = reporter.Ratio("BM_InflateAgainstLibdeflate");
    std::printf("  %-62s %5.2fx\n", "inflate time of the fragment over libdeflate's", libdeflate);
    const double copy = reporter.Ratio("BM_InflateAgainstMemcpy");
    std::printf("  %-62s %5.2fx\n", "inflate time of the fragment over a memcpy of the output", copy);
    const double parallel = reporter.Ratio("BM_InflateEightWorkers");
    PrintTarget("8 workers' inflate rate over one thread's", parallel > 0 ? 1.0 / parallel : 0, 6.0, false);
    const double plain = reporter.Ratio("BM_InflateEightPlainThreads");
    std::printf("  %-62s %5.2fx\n", "(this machine's ceiling: 8 plain threads over one)", plain > 0 ? 1.0 / plain : 0);
    return 0;
}
