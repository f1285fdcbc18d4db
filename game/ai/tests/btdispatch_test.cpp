// Tests of the action dispatch and the game's small actions: the exact id map and the not-implemented
// path, owner checks and debugger texts, the latent and decorator protocols, tokens, random draws,
// ranges, vectors and timers, and whole runs of a written tree through the executor.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ulvcore/btactions.h"
#include "game/ai/actiontokenmanager.h"
#include "game/ai/btactionids.h"
#include "game/ai/btactions.h"
#include "game/ai/btdispatch.h"
#include "libs/btvm/btdebug.h"
#include "libs/btvm/btvmverify.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapture.h"
#include "tools/btasm/btcwriter.h"

namespace
{
// Calls actions directly with argument slots and a state block in an instance's memory.
class CActionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Instance = new SBtTreeInstance();
        m_Run.m_Tick = &m_Tick;
        m_Run.m_Instance = m_Instance;
        m_Tick.m_TimeStep = 0.1f;
        m_Tick.m_Seed = 12345;
        m_Instance->m_UserData.m_OwnerKind = E_BTOWNER_CHARACTER;
        m_Instance->m_UserData.m_OwnerEntityHandle = 0x00050007u;
    }
    void TearDown() override
    {
        BtDebugSetRunBuffer(nullptr);
        BtDebugSetClientConnected(false);
        delete m_Instance;
    }

    // Slot i is at memory offset 1024 + 16 i; the list at 512, the state block at 256.
    u8* Slot(u32 i) { return m_Instance->m_Memory + 1024 + 16 * i; }
    void SetF(u32 i, f32 v) { memcpy(Slot(i), &v, 4); }
    void SetI(u32 i, i32 v) { memcpy(Slot(i), &v, 4); }
    void SetV(u32 i, f32 x, f32 y, f32 z)
    {
        const f32 v[3] = {x, y, z};
        memcpy(Slot(i), v, 12);
    }
    f32 F(u32 i) { f32 v; memcpy(&v, Slot(i), 4); return v; }
    i32 I(u32 i) { i32 v; memcpy(&v, Slot(i), 4); return v; }
    u32 State(u32 word) { u32 v; memcpy(&v, m_Instance->m_Memory + 256 + 4 * word, 4); return v; }
    void SetState(u32 word, u32 v) { memcpy(m_Instance->m_Memory + 256 + 4 * word, &v, 4); }

    u32 Call(u32 id, u32 mode = E_BTCALL_UPDATE, u32 argument_count = 6)
    {
        for (u32 i = 0; i < argument_count; ++i)
        {
            u8* slot = Slot(i);
            memcpy(m_Instance->m_Memory + 512 + 8 * i, &slot, 8);
        }
        return BtActionDispatch(id, mode, m_Instance->m_Memory + 256, m_Instance->m_Memory + 512, &m_Run);
    }

    void AttachDebugger()
    {
        m_Debug.m_Start = m_Debug.m_Write = m_DebugBytes;
        m_Debug.m_End = m_DebugBytes + sizeof(m_DebugBytes);
        m_Debug.m_Full = false;
        BtDebugSetRunBuffer(&m_Debug);
        BtDebugSetClientConnected(true);
    }
    std::vector<u8> DebugBytes() const { return std::vector<u8>(m_Debug.m_Start, m_Debug.m_Write); }

    SBtTickRecord m_Tick;
    SBtRunData m_Run;
    SBtTreeInstance* m_Instance = nullptr;
    SBtRunDebugBuffer m_Debug;
    u8 m_DebugBytes[512];
};
} // namespace

// --- The id map --------------------------------------------------------------------------------------------

TEST(BtActionIds, CompileTimeIdsAreTheNameHashes)
{
#define BT_ID_CHECK(tree, routine, count, kind) EXPECT_EQ(u32(BT_ACTION_ID_##tree), HashString(#tree)) << #tree;
    BT_GAME_ACTION_LIST(BT_ID_CHECK)
#undef BT_ID_CHECK
    EXPECT_EQ(BtActionHash("a long tree name of more than twelve bytes"),
              HashString("a long tree name of more than twelve bytes"));
    EXPECT_EQ(BtActionHash(""), HashString(""));
}

TEST(BtActionIds, GameIdsAreApartFromTheGenericOnes)
{
    const u32 generic[] = {
        E_BT_ACTION_INT_ADD,       E_BT_ACTION_INT_SUBTRACT,    E_BT_ACTION_INT_MULTIPLY,   E_BT_ACTION_INT_DIVIDE,
        E_BT_ACTION_INT_EQUAL,     E_BT_ACTION_INT_COMPARE,     E_BT_ACTION_INT_COMPARE_2,  E_BT_ACTION_FLOAT_COMPARE,
        E_BT_ACTION_INT_SELECT,    E_BT_ACTION_COPY,            E_BT_ACTION_COPY_2,         E_BT_ACTION_COPY_3,
        E_BT_ACTION_FLOAT_COPY,    E_BT_ACTION_FLOAT_ADD,       E_BT_ACTION_FLOAT_SUBTRACT, E_BT_ACTION_FLOAT_MULTIPLY,
        E_BT_ACTION_FLOAT_DIVIDE,  E_BT_ACTION_FLOAT_MIN,       E_BT_ACTION_FLOAT_MAX,      E_BT_ACTION_FLOAT_CLAMP,
        E_BT_ACTION_FLOAT_LERP,    E_BT_ACTION_POWER,           E_BT_ACTION_REMAP,          E_BT_ACTION_SIN_DEGREES,
        E_BT_ACTION_COS_DEGREES,   E_BT_ACTION_ANGLE_DIFFERENCE, E_BT_ACTION_CONDITION,     E_BT_ACTION_NOT,
        E_BT_ACTION_BOOL_SELECT,   E_BT_ACTION_FAILURE_TO_SUCCESS, E_BT_ACTION_INVERT,      E_BT_ACTION_FAILURE_TO_RUNNING,
        E_BT_ACTION_SUCCESS_TO_RUNNING, E_BT_ACTION_RUNNING_TO_FAILURE, E_BT_ACTION_RUNNING_TO_SUCCESS,
        E_BT_ACTION_SUCCEED,
    };
    for (u32 id : generic)
        EXPECT_FALSE(BtActionIsKnown(id)) << std::hex << id;
    EXPECT_EQ(BtActionCount(), 38u);
}

TEST_F(CActionFixture, UnknownIdsTakeTheNotImplementedPath)
{
    CLogCapture log;
    CAssertRecorder asserts;
    AttachDebugger();
    // An id that shares its low nine bits with a known one must not reach that action.
    const u32 neighbour = (u32(BT_ACTION_ID_Sleep) & 511u) | 0x12345000u;
    ASSERT_FALSE(BtActionIsKnown(neighbour));
    EXPECT_EQ(Call(neighbour), 0xFFFFFFFFu);
    EXPECT_EQ(Call(HashString("NoSuchAction")), 0xFFFFFFFFu);
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("action not implemented in code, this is very bad."), 2u);
#endif
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(asserts.Count(), 2u);
#endif
    const std::string text = "action not implemented in code, this is very bad.\n";
    std::vector<u8> entry = {1, u8(text.size())};
    entry.insert(entry.end(), text.begin(), text.end());
    if (text.size() & 1)
        entry.push_back(0);
    const std::vector<u8> written = DebugBytes();
    ASSERT_GE(written.size(), entry.size());
    EXPECT_EQ(std::vector<u8>(written.begin(), written.begin() + long(entry.size())), entry);
}

TEST_F(CActionFixture, GenericActionsComeFirstAndDecoratorsReadStateWord1)
{
    SetI(0, 2);
    SetI(1, 3);
    EXPECT_EQ(Call(0x5EBF9ECCu), 1u); // the engine's integer add
    EXPECT_EQ(I(2), 5);
    SetState(1, 0); // child failed
    EXPECT_EQ(Call(0x8369CB19u, E_BTCALL_FILTER), 1u) << "invert of the child's status in state word 1";
}

TEST_F(CActionFixture, ArgumentPointersOutsideInstanceMemoryAreRefused)
{
    CLogCapture log;
    u8 outside[16] = {};
    u8* pointer = outside;
    memcpy(m_Instance->m_Memory + 512, &pointer, 8);
    EXPECT_EQ(BtActionDispatch(BT_ACTION_ID_GetOwnPosition, 1, m_Instance->m_Memory + 256, m_Instance->m_Memory + 512,
                               &m_Run),
              0xFFFFFFFFu);
    EXPECT_EQ(outside[0], 0u) << "nothing written outside";
    EXPECT_EQ(BtActionDispatch(BT_ACTION_ID_Sleep, 0, outside, m_Instance->m_Memory + 512, &m_Run), 0xFFFFFFFFu);
    EXPECT_EQ(BtActionDispatch(BT_ACTION_ID_GetOwnPosition, 1, m_Instance->m_Memory + 256, m_Instance->m_Memory + 514,
                               &m_Run),
              0xFFFFFFFFu)
        << "a list that is not 8-byte aligned";
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("A Behavior Tree instance has broken VM code."));
#endif
}

// --- Protocols ---------------------------------------------------------------------------------------------

TEST_F(CActionFixture, SleepAndSleepRandom)
{
    SetF(0, 0.0f);
    EXPECT_EQ(Call(BT_ACTION_ID_Sleep, E_BTCALL_ENTER), 2u);
    EXPECT_EQ(Call(BT_ACTION_ID_Sleep, E_BTCALL_UPDATE), 1u) << "Sleep of 0 succeeds on its first update";
    SetF(0, 0.25f);
    Call(BT_ACTION_ID_Sleep, E_BTCALL_ENTER);
    u32 updates = 0;
    while (Call(BT_ACTION_ID_Sleep, E_BTCALL_UPDATE) == 2u && updates < 10)
        ++updates;
    EXPECT_EQ(updates, 3u);
    EXPECT_EQ(Call(BT_ACTION_ID_Sleep, E_BTCALL_EXIT), 2u);

    SetF(0, 1.0f);
    SetF(1, 1.0f);
    const u32 seed = m_Tick.m_Seed;
    EXPECT_EQ(Call(BT_ACTION_ID_SleepRandom, E_BTCALL_ENTER), 2u);
    EXPECT_EQ(m_Tick.m_Seed, seed * 214013u + 2531011u) << "advances the tick seed once";
    f32 left;
    memcpy(&left, m_Instance->m_Memory + 256, 4);
    EXPECT_FLOAT_EQ(left, 1.1f);
}

TEST_F(CActionFixture, ActionTokenDecoratorAndQuery)
{
    SAiActionToken settings[1] = {{"Guard", 1, 0.0f, 0.0f, 0.0f, 0.0f, 0}};
    SAiGlobals globals;
    memset(static_cast<void*>(&globals), 0, sizeof(globals));
    globals.m_ActionTokens = {settings, 1, 0};
    CActionTokenManager tokens;
    CActionTokenManager::Instance = &tokens;
    tokens.Setup(&globals);
    SetI(0, 0);
    EXPECT_EQ(Call(BT_ACTION_ID_CanAcquireActionToken), 1u);
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_ENTER), 4u);
    EXPECT_EQ(State(0), 1u);
    EXPECT_EQ(tokens.GetFirstHolder(0), 0x00050007u);
    SetState(1, 2);
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_CONDITION), 1u);
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_FILTER), 2u) << "the child's status";
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_UPDATE), 4u);
    // Another agent cannot have it.
    m_Instance->m_UserData.m_OwnerEntityHandle = 0x00060001u;
    EXPECT_EQ(Call(BT_ACTION_ID_CanAcquireActionToken), 0u);
    SetState(0, 0);
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_ENTER), 4u);
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_CONDITION), 0u) << "a failed enter gives 0";
    EXPECT_EQ(Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_FILTER), 0u);
    m_Instance->m_UserData.m_OwnerEntityHandle = 0x00050007u;
    SetState(0, 1);
    Call(BT_ACTION_ID_AcquireActionToken, E_BTCALL_EXIT);
    EXPECT_EQ(tokens.GetFirstHolder(0), 0u);
    CActionTokenManager::Instance = nullptr;
}

TEST_F(CActionFixture, OwnerChecksWriteTheirWarningOnlyToADebugger)
{
    m_Instance->m_UserData.m_OwnerKind = E_BTOWNER_ANIMAL_GROUP;
    SetI(0, 1);
    EXPECT_EQ(Call(BT_ACTION_ID_GetGlobalTimer), 0u);
    AttachDebugger();
    EXPECT_EQ(Call(BT_ACTION_ID_SetGlobalTimer), 0u);
    const std::string text = "WARNING: Non-character trying to set aim target";
    std::vector<u8> entry = {1, u8(text.size())};
    entry.insert(entry.end(), text.begin(), text.end());
    if (text.size() & 1)
        entry.push_back(0);
    EXPECT_EQ(DebugBytes(), entry);
    EXPECT_EQ(DebugBytes().size() % 2, 0u) << "padded to even length";
}

// --- Utilities ---------------------------------------------------------------------------------------------

TEST_F(CActionFixture, RandomDraws)
{
    struct SCase
    {
        i32 m_A, m_B;
        i32 m_Low, m_High; // inclusive
        bool m_Advances;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {5, 5, 5, 5, false, "equal bounds write a without a draw"},
        {0, 1, 0, 0, true, "(0, 1) always 0"},
        {10, 5, 10, 14, true, "b below a counts up from a"},
        {-3, 3, -3, 2, true, "[a, b)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        for (u32 draw = 0; draw < 200; ++draw)
        {
            SetI(0, c.m_A);
            SetI(1, c.m_B);
            const u32 seed = m_Tick.m_Seed;
            EXPECT_EQ(Call(BT_ACTION_ID_GetRandomInt), 1u);
            EXPECT_GE(I(2), c.m_Low);
            EXPECT_LE(I(2), c.m_High);
            EXPECT_EQ(m_Tick.m_Seed != seed, c.m_Advances);
        }
    }
    SetF(0, 2.0f);
    SetF(1, 2.0f);
    const u32 seed = m_Tick.m_Seed;
    Call(BT_ACTION_ID_GetRandomFloat);
    EXPECT_EQ(F(2), 2.0f);
    EXPECT_EQ(m_Tick.m_Seed, seed);
    for (u32 draw = 0; draw < 100; ++draw)
    {
        SetF(0, 3.0f);
        SetF(1, 1.0f);
        Call(BT_ACTION_ID_GetRandomFloat);
        EXPECT_GT(F(2), 1.0f);
        EXPECT_LE(F(2), 3.0f);
    }
    // RandomSuccess: probability 1 always, 0 never.
    SetF(0, 1.0f);
    EXPECT_EQ(Call(BT_ACTION_ID_RandomSuccess), 1u);
    SetF(0, 0.0f);
    EXPECT_EQ(Call(BT_ACTION_ID_RandomSuccess), 0u);
}

TEST_F(CActionFixture, ScalesAndRanges)
{
    CAssertRecorder asserts;
    struct SCase
    {
        f32 m_X;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {{5, 1.0f, "before near"}, {15, 0.5f, "half way"}, {30, 0.0f, "past far"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetV(0, c.m_X, 100.0f, 0.0f); // height differences do not count
        SetF(1, 10.0f);
        SetF(2, 20.0f);
        SetF(3, 1.0f);
        SetF(4, 0.0f);
        EXPECT_EQ(Call(BT_ACTION_ID_ScaleByDistance), 1u);
        EXPECT_FLOAT_EQ(F(5), c.m_Expected);
    }
    // Slow equal to fast at exactly that speed: 0/0 gives the larger value.
    m_Instance->m_UserData.m_OwnerVelocity[0] = 3.0f;
    SetF(0, 3.0f);
    SetF(1, 3.0f);
    SetF(2, 0.25f);
    SetF(3, 0.75f);
    Call(BT_ACTION_ID_ScaleBySpeed);
    EXPECT_EQ(F(4), 0.75f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(asserts.Saw("!IsNanf(ret)"));
#endif

    SetV(0, 0.0f, 0.0f, 0.0f);
    SetF(1, 0.0f);
    SetF(2, 0.0f);
    SetI(3, 0);
    EXPECT_EQ(Call(BT_ACTION_ID_IsOwnerInRange), 1u) << "standing on the position";
    EXPECT_EQ(Call(BT_ACTION_ID_IsOwnerOutOfRange), 0u);
    SetV(0, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(Call(BT_ACTION_ID_IsOwnerInRange), 0u);
    SetI(3, 1);
    EXPECT_EQ(Call(BT_ACTION_ID_IsOwnerInRange), 1u) << "horizontal only";
}

TEST_F(CActionFixture, Vectors)
{
    struct SCase
    {
        u32 m_Id;
        f32 m_A[3], m_B[3];
        f32 m_Out[3];
        u32 m_OutSlot;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {BT_ACTION_ID_VectorCross, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2, "cross"},
        {BT_ACTION_ID_VectorAdd, {1, 2, 3}, {1, 1, 1}, {2, 3, 4}, 2, "add"},
        {BT_ACTION_ID_VectorSubtract, {1, 2, 3}, {1, 1, 1}, {0, 1, 2}, 2, "subtract"},
        {BT_ACTION_ID_VectorMultiplyComponents, {1, 2, 3}, {2, 2, 2}, {2, 4, 6}, 2, "components"},
        {BT_ACTION_ID_VectorNormalize, {0.001f, 0, 0}, {}, {0, 0, 0}, 1, "squared length not above 0.00001"},
        {BT_ACTION_ID_VectorNormalize, {0, 3, 4}, {}, {0, 0.6f, 0.8f}, 1, "unit"},
        {BT_ACTION_ID_VectorCopy, {7, 8, 9}, {}, {7, 8, 9}, 1, "copy"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetV(0, c.m_A[0], c.m_A[1], c.m_A[2]);
        SetV(1, c.m_B[0], c.m_B[1], c.m_B[2]);
        EXPECT_EQ(Call(c.m_Id), 1u);
        f32 out[3];
        memcpy(out, Slot(c.m_OutSlot), 12);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(out[i], c.m_Out[i]);
    }
    struct SAngle
    {
        f32 m_V[3];
        f32 m_Degrees;
    };
    const SAngle angles[] = {{{1, 0, 1}, -45.0f}, {{-1, 0, 1}, 45.0f}, {{0, 0, -1}, 0.0f}, {{1, 0, 0}, 0.0f}};
    for (const SAngle& a : angles)
    {
        SetV(0, a.m_V[0], a.m_V[1], a.m_V[2]);
        Call(BT_ACTION_ID_VectorAngleXZ);
        EXPECT_FLOAT_EQ(F(1), a.m_Degrees);
    }
    SetV(0, NAN, 0, 0);
    AttachDebugger();
    EXPECT_EQ(Call(BT_ACTION_ID_VectorLength), 0u);
    EXPECT_EQ(DebugBytes().size(), 2u + 13u + 1u) << "\"Result is NaN\"";
}

TEST_F(CActionFixture, ValuesTimesAndTimers)
{
    SetF(0, 0.05f);
    Call(BT_ACTION_ID_TimeSubtract);
    EXPECT_FLOAT_EQ(F(1), -0.05f) << "no clamping";
    SetV(0, 1, 5, 1);
    SetV(1, 4, -5, 5);
    Call(BT_ACTION_ID_VectorDistanceSquaredXZ);
    EXPECT_FLOAT_EQ(F(2), 25.0f);
    SetI(0, 10);
    SetF(1, 9.0f);
    EXPECT_EQ(Call(BT_ACTION_ID_GetGlobalTimer), 1u);
    EXPECT_EQ(F(1), 0.0f) << "index 10 reads as 0";
    SetI(0, -1);
    EXPECT_EQ(Call(BT_ACTION_ID_SetGlobalTimer), 1u);
    SetI(0, 7);
    SetI(1, 7);
    EXPECT_EQ(Call(BT_ACTION_ID_ValuesEqual), 1u);
    SetI(0, 0);
    SetI(1, 0);
    EXPECT_EQ(Call(BT_ACTION_ID_EntityHandlesEqual), 1u);
    EXPECT_EQ(Call(BT_ACTION_ID_AnGetNumberOfAnimalsInGroup), 0u);
    Call(BT_ACTION_ID_GetOwnEntityHandle);
    EXPECT_EQ(u32(I(0)), 0x00050007u);
}

// --- Whole runs --------------------------------------------------------------------------------------------

namespace
{
// A tree that calls Sleep(0.25) each run: the state block at memory 256, the argument list at 512, the
// argument slot at 1024. It enters the node when the word at 300 is 0, then updates it.
std::vector<u8> SleepTree()
{
    CBtcWriter writer;
    writer.SetName("sleeper");
    writer.SetTreeId(77);
    writer.SetTerminateOffset(8);
    writer.Emit(BTOP_ADD_IMM16, 1, 11, 256);
    writer.Emit(BTOP_ADD_IMM16, 2, 11, 512);
    writer.Emit(BTOP_ADD_IMM16, 3, 11, 1024);
    writer.Emit(BTOP_STORE64, 2, 3, 0);
    writer.LoadImm32(4, 0x3E800000u); // 0.25f
    writer.Emit(BTOP_STORE32, 3, 4, 0);
    writer.LoadImm32(0, BT_ACTION_ID_Sleep);
    writer.Emit(BTOP_TRACE, 0x01, 0, 5);
    writer.Emit(BTOP_JUMP_IF_WORD_NE, 12, 0, 300); // already entered
    writer.Emit(BTOP_ACTION_ENTER, 0, 1, 2);
    writer.Emit(BTOP_STORE_IMM32_RO, 0xB000 | 75, 0, 1);
    writer.Emit(BTOP_LOAD_IMM32, 13, 0, 2);
    writer.Emit(BTOP_ACTION_UPDATE, 0, 1, 2); // 12
    writer.Emit(BTOP_END);
    return writer.Build();
}

struct SLoadedTree
{
    std::vector<u64> m_Bytes;
    SBtTree m_Tree;

    explicit SLoadedTree(const std::vector<u8>& file)
    {
        m_Bytes.assign(file.size() / 8 + 1, 0);
        memcpy(m_Bytes.data(), file.data(), file.size());
        SBtVmVerifyReport report;
        EXPECT_EQ(BtVmVerifyFile(reinterpret_cast<u8*>(m_Bytes.data()), u32(file.size()), BT_VM_INSTANCE_MEMORY,
                                 &report),
                  u32(E_BTVM_VERIFY_OK));
        m_Tree.m_File = reinterpret_cast<u8*>(m_Bytes.data());
        m_Tree.m_FileSize = u32(file.size());
        m_Tree.m_Image = m_Tree.m_File + CBtcWriter::ImageOffset(file);
        m_Tree.m_Limits = report.m_Limits;
        BtVmRelocate(m_Tree.m_Image);
    }
};
} // namespace

TEST(BtExecute, ASleepTreeRunsOverTicksAndTracesToTheDebugger)
{
    SLoadedTree loaded(SleepTree());
    SBtTreeInstance* instance = new SBtTreeInstance();
    BtTreeInstanceInit(instance, &loaded.m_Tree, 2);
    SBtTickRecord tick;
    tick.m_TimeStep = 0.1f;
    u32 runs = 0;
    u32 result = 2;
    while (result == 2 && runs < 10)
    {
        result = BtExecuteInstance(&tick, instance);
        ++runs;
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(runs, 4u);

    u8 bytes[256];
    SBtRunDebugBuffer buffer;
    buffer.m_Start = buffer.m_Write = bytes;
    buffer.m_End = bytes + sizeof(bytes);
    buffer.m_Frequency = 10000000;
    BtDebugSetRunBuffer(&buffer);
    BtDebugSetClientConnected(true);
    BtExecuteInstance(&tick, instance);
    BtDebugSetRunBuffer(nullptr);
    BtDebugSetClientConnected(false);
    ASSERT_GE(buffer.m_Write - buffer.m_Start, 6);
    EXPECT_EQ(bytes[0], 3) << "a timed node event";
    EXPECT_EQ(bytes[3], 5) << "node id from operand C";
    delete instance;
}

TEST(BtExecute, BrokenCodeIsReportedAndTheInstanceSkipped)
{
    CLogCapture log;
    CBtcWriter writer;
    writer.SetTerminateOffset(8);
    writer.Emit(BTOP_JUMP, 0);
    SLoadedTree loaded(writer.Build());
    SBtTreeInstance* instance = new SBtTreeInstance();
    BtTreeInstanceInit(instance, &loaded.m_Tree, 2);
    SBtTickRecord tick;
    EXPECT_EQ(BtExecuteInstance(&tick, instance), 0xFFFFFFFFu);
    EXPECT_EQ(instance->m_Flags & 1u, 1u);
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("A Behavior Tree instance has broken VM code."), 1u);
#endif
    delete instance;
}

TEST(BtExecute, TerminateWordFollowsTheTick)
{
    CBtcWriter writer;
    writer.SetTerminateOffset(40);
    writer.Emit(BTOP_LOAD32, 13, 11, 10);
    writer.Emit(BTOP_END);
    SLoadedTree loaded(writer.Build());
    SBtTreeInstance* instance = new SBtTreeInstance();
    BtTreeInstanceInit(instance, &loaded.m_Tree, 2);
    SBtTickRecord tick;
    tick.m_Terminate = 1;
    EXPECT_EQ(BtExecuteInstance(&tick, instance), 1u);
    tick.m_Terminate = 0;
    EXPECT_EQ(BtExecuteInstance(&tick, instance), 0u);
    delete instance;
}
