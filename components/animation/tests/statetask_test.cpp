// Tests of state tasks: registration, task sets built from "StateTasks" bytes (order, duplicates,
// unknown types) and phase runs with category filters and per-instance data slices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/animation/statetask.h"
#include "engine/property/propertyconversion.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapture.h"

using namespace NAnimationSystem;

namespace
{
std::vector<std::string> g_Runs;

// Each task records "<name>:<first static byte>:<instance data given>" and bumps its instance bytes.
template <int Id> void RunTask(SStateTaskContext* context, void* staticData, void* instanceData)
{
    g_Runs.push_back(std::to_string(Id) + ":" + std::to_string(*static_cast<u8*>(staticData)) + ":" +
                     (instanceData ? "data" : "null") + ((context->m_Flags & 2u) ? ":shared" : ""));
    if (instanceData)
        ++*static_cast<u8*>(instanceData);
}

// Load stores the parameter container's "id" integer as the first static byte; "fail" makes it fail.
bool LoadTask(void* staticData, const SRuntimeContainerInstance& parameters, const CStateMachine*)
{
    *static_cast<u8*>(staticData) = u8(parameters.FindProperty(HashString("id")).GetInt());
    return !parameters.FindProperty(HashString("fail")).IsValid();
}

u32 g_Unloads = 0;
void UnloadTask(void*)
{
    ++g_Unloads;
}

SStateTaskDescriptor MakeDescriptor(u32 category, const char* type, StateTaskRunFunc run, u32 staticSize,
                                    u32 instanceSize)
{
    SStateTaskDescriptor d = {};
    d.m_Category = category;
    d.m_TypeHash = HashString(type);
    d.m_Name = type;
    d.m_Run[0] = run;
    d.m_Load = &LoadTask;
    d.m_Unload = &UnloadTask;
    d.m_StaticSize = staticSize;
    d.m_InstanceSize = instanceSize;
    return d;
}

class CStateTaskFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sets live in the memory system's heap 0.
        if (!MemoryIsInitialized())
        {
            SMemoryInitParams params = {};
            ASSERT_EQ(MemoryInit(&params), 0);
        }
        // Descriptor 0: category 1 with 3 static bytes (rounded to 4) and 2 instance bytes; 1: category 2, no
        // instance data; 2: category 1, 4 instance bytes.
        m_Table[0] = MakeDescriptor(1, "TaskA", &RunTask<0>, 3, 2);
        m_Table[1] = MakeDescriptor(2, "TaskB", &RunTask<1>, 4, 0);
        m_Table[2] = MakeDescriptor(1, "TaskC", &RunTask<2>, 4, 4);
        UnregisterStateTasks();
        ASSERT_TRUE(RegisterStateTasks(m_Table, 3));
        g_Runs.clear();
        g_Unloads = 0;
        // Task containers 0..4 of the definition: C, A, B, A and an unknown type.
        const u32 types[5] = {2, 0, 1, 0, kInvalidStateTaskIndex};
        for (u32 b = 0; b < 5; ++b)
        {
            THashedPropertyContainer parameters;
            parameters.GetOrInsertValue(HashString("id")).Set(i32(10 + b));
            if (b == 3)
                parameters.GetOrInsertValue(HashString("fail")).Set(i32(1));
            m_Blocks.emplace_back();
            ASSERT_TRUE(ConvertToRuntimeContainer(m_Blocks.back(), HashString("task"), parameters, "task"));
            m_DescriptorIndices.push_back(types[b]);
        }
        for (const std::vector<u8>& block : m_Blocks)
            m_Containers.push_back(SRuntimeContainerInstance::Root(block.data()));
    }
    void TearDown() override { UnregisterStateTasks(); }

    SStateTaskSet* LoadSet(const std::vector<u8>& stateTasks)
    {
        THashedPropertyContainer state;
        state.GetOrInsertValue(HashString("StateTasks")).Set(std::vector<u8>(stateTasks));
        m_StateBlocks.emplace_back();
        EXPECT_TRUE(ConvertToRuntimeContainer(m_StateBlocks.back(), HashString("state"), state, "state"));
        return SStateTaskSet::Load(SRuntimeContainerInstance::Root(m_StateBlocks.back().data()),
                                   m_DescriptorIndices.data(), m_Containers.data(), u32(m_Containers.size()), nullptr);
    }

    SStateTaskDescriptor m_Table[3];
    std::vector<std::vector<u8>> m_Blocks;
    std::vector<std::vector<u8>> m_StateBlocks;
    std::vector<SRuntimeContainerInstance> m_Containers;
    std::vector<u32> m_DescriptorIndices;
};
} // namespace

TEST_F(CStateTaskFixture, RegistrationRoundsSizesAndFindsTheLastOfEqualHashes)
{
    EXPECT_EQ(m_Table[0].m_StaticSize, 4u);
    EXPECT_EQ(FindStateTaskIndex(HashString("TaskB")), 1u);
    EXPECT_EQ(HashString("StateTasks"), 0x1D8FD18Au);
    {
        CLogCapture log;
        EXPECT_EQ(FindStateTaskIndex(HashString("Nope")), kInvalidStateTaskIndex);
        EXPECT_TRUE(!VD_LOG_ENABLED || log.Saw("not found"));
    }
    CAssertRecorder asserts;
    EXPECT_FALSE(RegisterStateTasks(m_Table, 3));
    EXPECT_TRUE(!VD_ASSERTS_ENABLED || asserts.Saw("s_StateTasks == 0"));

    UnregisterStateTasks();
    SStateTaskDescriptor twice[2] = {MakeDescriptor(1, "Same", nullptr, 0, 0), MakeDescriptor(1, "Same", nullptr, 0, 0)};
    ASSERT_TRUE(RegisterStateTasks(twice, 2));
    EXPECT_EQ(FindStateTaskIndex(HashString("Same")), 1u);

    // A table above 256 rows cannot be marked in a set's 256-bit set: refused.
    UnregisterStateTasks();
    std::vector<SStateTaskDescriptor> large(257, MakeDescriptor(1, "Many", nullptr, 0, 0));
    CLogCapture log;
    EXPECT_FALSE(RegisterStateTasks(large.data(), 257));
    EXPECT_EQ(GetStateTaskCount(), 0u);
}

TEST_F(CStateTaskFixture, SetsFollowDescriptorOrderAndKeepDuplicatesApart)
{
    // Stored order: container 3 (A), 0 (C), 4 (unknown), 2 (B), 1 (A); big-endian pairs.
    CLogCapture log;
    SStateTaskSet* set = LoadSet({0, 3, 0, 0, 0, 4, 0, 2, 0, 1});
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(!VD_LOG_ENABLED || log.Saw("Could not load state task TaskA."));
    ASSERT_EQ(set->m_EntryCount, 4u);
    // Descriptor order, then container order: A(1), A(3), B(2), C(0).
    const u16 descriptors[4] = {0, 0, 1, 2};
    const u16 offsets[4] = {0, 4, 8, 12};
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(set->m_Entries[i].m_DescriptorIndex, descriptors[i]) << i;
        EXPECT_EQ(set->m_Entries[i].m_StaticOffset, offsets[i]) << i;
    }
    EXPECT_EQ(set->m_InstanceDataSize, 2u + 2u + 0u + 4u);
    EXPECT_TRUE(set->HasDescriptor(0) && set->HasDescriptor(1) && set->HasDescriptor(2));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(set) % 16, 0u);

    std::vector<u8> instance(set->m_InstanceDataSize, 0);
    SStateTaskContext context;
    context.m_Shared[0] = 1u << 1; // B is in both states
    SStateTaskSet::Run(set, instance.data(), &context);
    EXPECT_EQ(g_Runs, (std::vector<std::string>{"0:11:data", "0:13:data", "1:12:null:shared", "2:10:data"}));
    // The two A entries have separate slices; C's slice starts after both.
    EXPECT_EQ(instance, (std::vector<u8>{1, 0, 1, 0, 1, 0, 0, 0}));

    // A category filter runs only its tasks but still steps over the others' slices.
    g_Runs.clear();
    context.m_CategoryFilter = 1;
    SStateTaskSet::Run(set, instance.data(), &context);
    EXPECT_EQ(g_Runs, (std::vector<std::string>{"0:11:data", "0:13:data", "2:10:data"}));
    EXPECT_EQ(instance, (std::vector<u8>{2, 0, 2, 0, 2, 0, 0, 0}));

    // A phase without functions runs nothing.
    g_Runs.clear();
    context.m_Phase = 3;
    SStateTaskSet::Run(set, instance.data(), &context);
    EXPECT_TRUE(g_Runs.empty());

    SStateTaskSet::Destroy(set);
    EXPECT_EQ(g_Unloads, 4u);
    SStateTaskSet::Destroy(nullptr);
}

TEST_F(CStateTaskFixture, OnlyUnknownOrMissingTasksGiveNoSet)
{
    struct SCase
    {
        std::vector<u8> m_Bytes;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{0, 4}, "only an unknown type"},
        {{}, "no tasks"},
        {{0x01, 0x02}, "container 258 does not exist"},
        {{0}, "an odd byte is no index"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(LoadSet(c.m_Bytes), nullptr);
    }
    THashedPropertyContainer none;
    none.GetOrInsertValue(HashString("Other")).Set(i32(1));
    std::vector<u8> block;
    ASSERT_TRUE(ConvertToRuntimeContainer(block, HashString("state"), none, "state"));
    EXPECT_EQ(SStateTaskSet::Load(SRuntimeContainerInstance::Root(block.data()), m_DescriptorIndices.data(),
                                  m_Containers.data(), u32(m_Containers.size()), nullptr),
              nullptr);
}
