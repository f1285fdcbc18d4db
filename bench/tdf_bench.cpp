// TDF reading and writing speed on a 64 MiB file of many small structs with pointers, strings and arrays:
// an in-place read (the check of every reference, then the chain relocation) beside a plain memcpy of the
// same bytes and beside FlatBuffers verification and access of an equivalent buffer; and write throughput.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/benchreport.h"
#include "bench/tdf_bench_generated.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/tdf/tests/tdftestlibrary.h"

namespace
{
constexpr u32 ITEM = 0xBE000001, ITEM_ARRAY = 0xBE000002, ROOT = 0xBE000003;
constexpr u32 ITEM_COUNT = 820000;

struct SItem
{
    i32 id;
    f32 weight;
    const char* name;
    SVec* pos;
    STdfArrayRecord values;
};

struct SRoot
{
    STdfArrayRecord items;
};

/// Everything the benchmarks share, made once.
struct SBenchData
{
    STdfContext* m_Ctx = nullptr;
    std::vector<u8> m_Library;
    std::vector<SItem> m_Items;
    std::vector<SVec> m_Vecs;
    std::vector<i32> m_Values;
    std::vector<std::string> m_Names;
    SRoot m_Root{};
    std::vector<u8> m_Image;
    u32 m_PayloadOffset = 0;
    u32 m_PayloadSize = 0;
    flatbuffers::FlatBufferBuilder m_Fb{1 << 20};

    SBenchData()
    {
        static SLogStream quiet;
        SLogInitParams params;
        params.m_Stream0 = &quiet;
        if (!LogInitialized())
            LogInit(params);
        STestLibrary lib = AllKindsLibrary();
        const u32 i32h = BuiltinHash("int32"), f32h = BuiltinHash("float"), str = BuiltinHash("String");
        lib.m_Types.push_back({TDF_TYPE_STRUCT, 40, 8, ITEM, "BenchItem", 0x8000, 0, 0, 0, 0,
                               {{"id", i32h, 4, 0},
                                {"weight", f32h, 4, 4},
                                {"name", str, 8, 8},
                                {"pos", NTestTypes::VEC_PTR, 8, 16},
                                {"values", NTestTypes::INT_ARRAY, 8, 24}},
                               {}});
        lib.m_Types.push_back({TDF_TYPE_ARRAY, 16, 8, ITEM_ARRAY, "BenchItemArray", 0x8000, 0, ITEM, 0, 0, {}, {}});
        lib.m_Types.push_back(
            {TDF_TYPE_STRUCT, 16, 8, ROOT, "BenchRoot", 0x8000, 0, 0, 0, 0, {{"items", ITEM_ARRAY, 8, 0}}, {}});
        m_Library = BuildTestLibrary(lib);
        m_Ctx = TdfContextCreateDefault();
        TdfContextReadTypeLibraryEx(m_Ctx, m_Library.data(), m_Library.size(), 3);

        m_Items.resize(ITEM_COUNT);
        m_Vecs.resize(ITEM_COUNT);
        m_Values.resize(ITEM_COUNT * 4);
        m_Names.resize(ITEM_COUNT);
        for (u32 i = 0; i < ITEM_COUNT; ++i)
        {
            m_Names[i] = "item" + std::to_string(i);
            m_Vecs[i] = {f32(i), f32(i) * 2, f32(i) * 3};
            for (u32 k = 0; k < 4; ++k)
                m_Values[4 * i + k] = i32(i + k);
            m_Items[i] = {i32(i), f32(i) * 0.5f, m_Names[i].c_str(), &m_Vecs[i], {&m_Values[4 * i], 4, 0}};
        }
        m_Root.items = {m_Items.data(), ITEM_COUNT, 0};
        m_Image = WriteImage();
        STdfInstanceInfo info;
        TdfGetInstanceInfo(m_Ctx, m_Image.data(), m_Image.size(), 0, &info);
        m_PayloadOffset = u32((const u8*)info.m_Payload - m_Image.data());
        m_PayloadSize = info.m_PayloadSize;

        std::vector<flatbuffers::Offset<vordale::bench::FbItem>> items;
        items.reserve(ITEM_COUNT);
        for (u32 i = 0; i < ITEM_COUNT; ++i)
        {
            auto name = m_Fb.CreateString(m_Names[i]);
            auto values = m_Fb.CreateVector(&m_Values[4 * i], 4);
            vordale::bench::FbVec pos(m_Vecs[i].x, m_Vecs[i].y, m_Vecs[i].z);
            items.push_back(vordale::bench::CreateFbItem(m_Fb, i32(i), f32(i) * 0.5f, name, &pos, values));
        }
        m_Fb.Finish(vordale::bench::CreateFbRoot(m_Fb, m_Fb.CreateVector(items)));
    }

    std::vector<u8> WriteImage()
    {
        const char* names[] = {"root"};
        const u32 types[] = {ROOT};
        const void* values[] = {&m_Root};
        u64 size = 0;
        if (TdfContextGetWriteSizeSimple(m_Ctx, names, types, values, 1, &size) != E_TDF_ERROR_OK)
            return {};
        std::vector<u8> image(size);
        if (TdfContextWriteInstancesToBuffer(m_Ctx, image.data(), size, names, types, values, 1, 1) != E_TDF_ERROR_OK)
            return {};
        return image;
    }
};

SBenchData& Data()
{
    static SBenchData data;
    return data;
}

/// Reads every field of every item, so that both formats pay for access alike.
i64 TouchTdf(const SRoot* root)
{
    i64 sum = 0;
    const SItem* items = (const SItem*)root->items.m_Data;
    for (u32 i = 0; i < root->items.m_Count; ++i)
    {
        const SItem& item = items[i];
        sum += item.id + i64(item.weight) + item.name[0] + i64(item.pos->y);
        const i32* values = (const i32*)item.values.m_Data;
        for (u32 k = 0; k < item.values.m_Count; ++k)
            sum += values[k];
    }
    return sum;
}

/// Copies the image (not timed), then reads it in place; with access, every field is read afterwards.
void InPlaceRead(benchmark::State& state, bool access)
{
    SBenchData& d = Data();
    std::vector<u8> work(d.m_Image.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(work.data(), d.m_Image.data(), work.size());
        state.ResumeTiming();
        void* destination = work.data() + d.m_PayloadOffset;
        if (TdfContextReadInstanceInPlace(d.m_Ctx, work.data(), work.size(), HashString("root"), ROOT, &destination,
                                          d.m_PayloadSize) != E_TDF_ERROR_OK)
            state.SkipWithError("read failed");
        if (access)
            benchmark::DoNotOptimize(TouchTdf((const SRoot*)destination));
        benchmark::DoNotOptimize(destination);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(d.m_Image.size()));
}

/// In every iteration: an in-place read of the image, then (as the peer) a memcpy of the same bytes,
/// which also restores the unread image for the next read.
void BM_TdfInPlaceReadVsMemcpy(benchmark::State& state)
{
    SBenchData& d = Data();
    std::vector<u8> work(d.m_Image);
    RunPaired(
        state,
        [&] {
            void* destination = work.data() + d.m_PayloadOffset;
            if (TdfContextReadInstanceInPlace(d.m_Ctx, work.data(), work.size(), HashString("root"), ROOT,
                                              &destination, d.m_PayloadSize) != E_TDF_ERROR_OK)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(destination);
        },
        [&] {
            memcpy(work.data(), d.m_Image.data(), work.size());
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(i64(state.iterations()) * i64(d.m_Image.size()));
}

void BM_TdfInPlaceRead(benchmark::State& state)
{
    InPlaceRead(state, false);
}

void BM_TdfInPlaceReadAndAccess(benchmark::State& state)
{
    InPlaceRead(state, true);
}

void BM_Memcpy(benchmark::State& state)
{
    SBenchData& d = Data();
    std::vector<u8> work(d.m_Image.size());
    for (auto _ : state)
    {
        memcpy(work.data(), d.m_Image.data(), work.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(d.m_Image.size()));
}

void BM_FlatBuffersVerifyAndAccess(benchmark::State& state)
{
    SBenchData& d = Data();
    const u8* buffer = d.m_Fb.GetBufferPointer();
    const size_t size = d.m_Fb.GetSize();
    for (auto _ : state)
    {
        flatbuffers::Verifier verifier(buffer, size, 64, 100000000);
        if (!vordale::bench::VerifyFbRootBuffer(verifier))
            state.SkipWithError("verify failed");
        const vordale::bench::FbRoot* root = vordale::bench::GetFbRoot(buffer);
        i64 sum = 0;
        for (const vordale::bench::FbItem* item : *root->items())
        {
            sum += item->id() + i64(item->weight()) + item->name()->c_str()[0] + i64(item->pos()->y());
            for (i32 v : *item->values())
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

void BM_TdfWrite(benchmark::State& state)
{
    SBenchData& d = Data();
    std::vector<u8> image(d.m_Image.size());
    const char* names[] = {"root"};
    const u32 types[] = {ROOT};
    const void* values[] = {&d.m_Root};
    for (auto _ : state)
    {
        u64 size = 0;
        TdfContextGetWriteSizeSimple(d.m_Ctx, names, types, values, 1, &size);
        if (TdfContextWriteInstancesToBuffer(d.m_Ctx, image.data(), size, names, types, values, 1, 1) !=
            E_TDF_ERROR_OK)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(image.size()));
}

} // namespace

BENCHMARK(BM_TdfInPlaceReadVsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TdfInPlaceRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TdfInPlaceReadAndAccess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatBuffersVerifyAndAccess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TdfWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    SBenchData& d = Data();
    if (d.m_Image.empty())
    {
        std::printf("writing the benchmark image failed\n");
        return 1;
    }
    std::printf("TDF image %.1f MiB, FlatBuffers buffer %.1f MiB, %u items\n", double(d.m_Image.size()) / 1048576.0,
                d.m_Fb.GetSize() / 1048576.0, ITEM_COUNT);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Targets (medians):\n");
    const double paired = reporter.Ratio("BM_TdfInPlaceReadVsMemcpy");
    PrintTarget("in-place read (check + relocation) bandwidth vs memcpy", paired > 0 ? 1.0 / paired : 0.0, 0.5,
                false);
    const double tdf_ms = reporter.OwnTime("BM_TdfInPlaceReadAndAccess");
    const double fb_ms = reporter.OwnTime("BM_FlatBuffersVerifyAndAccess");
    if (tdf_ms > 0 && fb_ms > 0)
        std::printf("  TDF read+access %.1f ms vs FlatBuffers verify+access %.1f ms for the same items: %.2fx the time\n",
                    tdf_ms, fb_ms, tdf_ms / fb_ms);
    const double write_ms = reporter.OwnTime("BM_TdfWrite");
    if (write_ms > 0)
        std::printf("  TDF write (measure + write): %.0f MB/s\n", double(d.m_Image.size()) / 1e6 / (write_ms / 1000.0));
    benchmark::Shutdown();
    return 0;
}
