// The behaviour-tree interpreter against a bare switch interpreter over the same instruction encoding
// (no checks, no budget) and against Lua 5.4 running the equivalent loop, in the same iterations; and
// the cost of one action call through the dispatch.
#include <cstring>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/benchreport.h"
#include "game/ai/btactionids.h"
#include "game/ai/btcresource.h"
#include "tools/btasm/btcwriter.h"

namespace
{
constexpr u32 LOOPS = 10000;
constexpr u32 INSTRUCTIONS_PER_LOOP = 3;

// count = 0; repeat count += 1; sum += count until count == LOOPS; the result is the sum
CBtcWriter LoopWriter()
{
    CBtcWriter writer;
    writer.SetTerminateOffset(64);
    writer.Emit(BTOP_LOAD_IMM32, 13, 0, 0);
    writer.Emit(BTOP_LOAD_IMM32, 2, 0, 0);
    writer.Emit(BTOP_ADD_IMM32, 13, 0, 1); // 2: loop
    writer.Emit(BTOP_ADD, 2, 2, 13);
    writer.Emit(BTOP_JUMP_IF_RESULT_NE, 2, LOOPS, 0);
    writer.Emit(BTOP_MOV, 13, 2, 0);
    writer.Emit(BTOP_END);
    return writer;
}

// The same encoding run by a plain switch, trusting the program completely.
u32 BareRun(const u64* code, u8* memory)
{
    u64 R[16] = {};
    R[10] = R[11] = u64(reinterpret_cast<uintptr_t>(memory));
    for (;;)
    {
        const u64 word = code[R[15]++];
        ++R[14];
        const u32 a = u32(word >> 16) & 0xFFFFu, b = u32(word >> 32) & 0xFFFFu, c = u32(word >> 48);
        u32* ro = reinterpret_cast<u32*>(uintptr_t(R[a >> 12] + 4ull * (a & 0xFFFu)));
        switch (word & 0xFFFFu)
        {
        case BTOP_STORE_IMM32_RO:
            *ro = (b << 16) | c;
            break;
        case BTOP_ADD_IMM32_RO:
            *ro += (b << 16) | c;
            break;
        case BTOP_LOAD32_RO:
            R[a] = *reinterpret_cast<u32*>(uintptr_t(R[b >> 12] + 4ull * (b & 0xFFFu)));
            break;
        case BTOP_LOAD_IMM32:
            R[a] = (b << 16) | c;
            break;
        case BTOP_ADD_IMM32:
            R[a] += (b << 16) | c;
            break;
        case BTOP_JUMP_IF_RESULT_NE:
            if (R[13] != b)
                R[15] = a;
            break;
        case BTOP_ADD:
            R[a] = R[b] + R[c];
            break;
        case BTOP_MOV:
            R[a] = R[b];
            break;
        case BTOP_JUMP_IF_WORD_NE:
            if ((*reinterpret_cast<u32*>(uintptr_t(R[10] + c)) & 0xFFFFu) != b)
                R[15] = a;
            break;
        case BTOP_END:
            return u32(R[13]);
        default:
            break;
        }
    }
}

struct SLoop
{
    std::vector<u64> m_File;
    SBtTree m_Tree;
    std::vector<u64> m_BareCode;
    alignas(16) u8 m_Memory[BT_VM_INSTANCE_MEMORY] = {};
    SBtVmContext m_Context;

    SLoop()
    {
        const std::vector<u8> bytes = LoopWriter().Build();
        m_File.assign(bytes.size() / 8 + 1, 0);
        memcpy(m_File.data(), bytes.data(), bytes.size());
        BtTreeLoadFile(reinterpret_cast<u8*>(m_File.data()), u32(bytes.size()), "loop", &m_Tree);
        const u8* code = m_Tree.m_Image + reinterpret_cast<const SBtProgramHeader*>(m_Tree.m_Image)->m_CodeOffset;
        m_BareCode.assign(m_Tree.m_Limits.m_MainCodeLength / 8, 0);
        memcpy(m_BareCode.data(), code, m_Tree.m_Limits.m_MainCodeLength);
        m_Context.m_Image = m_Tree.m_Image;
        m_Context.m_Memory = m_Memory;
        m_Context.m_ActionCallback = &BtActionDispatch;
        m_Context.m_Limits = m_Tree.m_Limits;
    }
};

const u32 EXPECTED = u32((u64(LOOPS) * (LOOPS + 1) / 2) & 0xFFFFFFFFu);

void BM_BtVmVsBareSwitch(benchmark::State& state)
{
    static SLoop loop;
    u32 ours = 0, bare = 0;
    RunPaired(
        state, [&] { ours = BtVmRun(&loop.m_Context); }, [&] { bare = BareRun(loop.m_BareCode.data(), loop.m_Memory); });
    if (ours != EXPECTED || bare != EXPECTED)
        state.SkipWithError("the loop computed a wrong sum");
}
BENCHMARK(BM_BtVmVsBareSwitch)->UseManualTime();

void BM_BtVmVsLua(benchmark::State& state)
{
    static SLoop loop;
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    const char* source = "return function(n) local count, sum = 0, 0 repeat count = count + 1 sum = sum + count "
                         "until count == n return sum end";
    luaL_loadstring(lua, source);
    lua_call(lua, 0, 1);
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    u32 ours = 0;
    lua_Integer theirs = 0;
    RunPaired(
        state, [&] { ours = BtVmRun(&loop.m_Context); },
        [&] {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
            lua_pushinteger(lua, LOOPS);
            lua_call(lua, 1, 1);
            theirs = lua_tointeger(lua, -1);
            lua_pop(lua, 1);
        });
    if (ours != EXPECTED || u32(theirs) != EXPECTED)
        state.SkipWithError("the loop computed a wrong sum");
    lua_close(lua);
}
BENCHMARK(BM_BtVmVsLua)->UseManualTime();

void BM_ActionCall(benchmark::State& state)
{
    static SBtTreeInstance* instance = new SBtTreeInstance();
    SBtTickRecord tick;
    SBtRunData run;
    run.m_Tick = &tick;
    run.m_Instance = instance;
    u8* memory = instance->m_Memory;
    for (u32 i = 0; i < 2; ++i)
    {
        u8* slot = memory + 1024 + 16 * i;
        memcpy(memory + 512 + 8 * i, &slot, 8);
    }
    u32 result = 0;
    for (auto _ : state)
    {
        result += BtActionDispatch(BT_ACTION_ID_ValuesEqual, 1, memory + 256, memory + 512, &run);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ActionCall);
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double per_instruction = reporter.OwnTime("BM_BtVmVsBareSwitch") / double(LOOPS * INSTRUCTIONS_PER_LOOP);
    std::printf("\nInterpreter: %.2f ns per instruction; bare switch %.2f ns; an action call %.1f ns\n",
                per_instruction, reporter.PeerNs("BM_BtVmVsBareSwitch") / double(LOOPS * INSTRUCTIONS_PER_LOOP),
                reporter.OwnTime("BM_ActionCall"));
    std::printf("\nTargets:\n");
    PrintTarget("interpreter time vs a bare switch VM, same program", reporter.Ratio("BM_BtVmVsBareSwitch"), 1.5, true);
    PrintTarget("interpreter time vs Lua 5.4, equivalent loop", reporter.Ratio("BM_BtVmVsLua"), 0.5, true);
    const double call = reporter.OwnTime("BM_ActionCall");
    std::printf("  %-62s %5.1f ns (<= 20 ns) %s\n", "one action call through the dispatch", call,
                call > 0 && call <= 20.0 ? "met" : "MISSED");
    return 0;
}
