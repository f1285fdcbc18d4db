// Tests of physics memory: the "/physicsmemory" option, the kit's blocks on the engine heap under tag 27,
// kit reports before and after the error object, the heap-statistics dump and the line logger.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/physics/physicserror.h"
#include "components/physics/physicsmemory.h"
#include "components/physics/physicssystem.h"
#include "components/physics/tests/physicstestsupport.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Option ------------------------------------------------------------------------------------------------
TEST(PhysicsMemoryOption, TheLastKnownKindWinsAndOthersAreSkippedOrLogged)
{
    struct SCase
    {
        std::vector<const char*> m_Arguments;
        i32 m_Kind;
        u32 m_UnknownLines;
        const char* m_Why;
    };
    const SCase cases[] = {
        {{"VordaleKwy"}, 0, 0, "no option"},
        {{"VordaleKwy", "/physicsmemory=simple"}, 3, 0, "'=' form"},
        {{"VordaleKwy", "/physicsmemory:freelist"}, 1, 0, "':' form"},
        {{"VordaleKwy", "/physicsmemory=checking"}, 2, 0, "checking"},
        {{"VordaleKwy", "/physicsmemory"}, 0, 0, "bare option: nothing, no log"},
        {{"VordaleKwy", "/physicsmemory="}, 0, 0, "'=' alone"},
        {{"VordaleKwy", "/physicsmemory:"}, 0, 0, "':' alone"},
        {{"VordaleKwy", "/physicsmemory=freelist:x"}, 0, 1, "split at the ':', x is unknown"},
        {{"VordaleKwy", "/physicsmemoryfoo=simple"}, 3, 0, "only the prefix is compared"},
        {{"VordaleKwy", "/physicsmemory=leak", "/physicsmemory=simple"}, 3, 0, "the later valid one wins"},
        {{"VordaleKwy", "/physicsmemory=simple", "/physicsmemory=bogus"}, 3, 1, "a later unknown one does not undo it"},
        {{"VordaleKwy", "/PhysicsMemory=simple", "-physicsmemory=leak"}, 0, 0, "case and prefix matter"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        CPhysicsLogLines log;
        EXPECT_EQ(c.m_Kind, ParsePhysicsMemoryOption(i32(c.m_Arguments.size()), c.m_Arguments.data()));
#if VD_LOG_ENABLED
        EXPECT_EQ(c.m_UnknownLines, log.Count("Unknown memory system: "));
        if (c.m_UnknownLines)
        {
            EXPECT_EQ("PHYSICS", log.Lines().back().m_Channel);
        }
#endif
    }
#if VD_LOG_ENABLED
    CPhysicsLogLines log;
    ParsePhysicsMemoryOption(2, std::vector<const char*>{"x", "/physicsmemory=bogus"}.data());
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ("Unknown memory system: bogus", log.Lines()[0].m_Message);
    EXPECT_EQ(E_LOG_ERROR, log.Lines()[0].m_Severity);
#endif
}

TEST(PhysicsMemoryOption, KindsHaveTheirReportedNames)
{
    EXPECT_STREQ("freelist_large_block", PhysicsMemoryKindName(0));
    EXPECT_STREQ("leak_detect", PhysicsMemoryKindName(5));
    EXPECT_STREQ("unknown", PhysicsMemoryKindName(6));
    EXPECT_STREQ("unknown", PhysicsMemoryKindName(-1));
    i32 kind = 2;
    ParsePhysicsMemoryArgument("/physicsmemory:leak", &kind);
    EXPECT_EQ(5, kind);
    ParsePhysicsMemoryArgument("/physicsmemory", &kind);
    EXPECT_EQ(5, kind);
}

TEST(PhysicsMemoryOption, ThePhysicsMemoryIsMadeWithTheChosenKind)
{
    PhysicsSetMemoryKind(E_PHYSICS_MEMORY_SIMPLE);
    {
        CPhysicsSystem physics;
        ASSERT_NE(nullptr, s_PhysicsMemory);
        EXPECT_EQ(3, s_PhysicsMemory->GetKind());
        EXPECT_STREQ("simple", s_PhysicsMemory->GetKindName());
    }
    PhysicsSetMemoryKind(E_PHYSICS_MEMORY_FREELIST_LARGE_BLOCK);
}

// Memory ------------------------------------------------------------------------------------------------
#if !defined(VD_SANITIZE)
bool CountTag27(void* user, void*, u64, u32 tag, u32, u32)
{
    if (tag == PHYSICS_MEMORY_TAG)
        ++*static_cast<u32*>(user);
    return true;
}

TEST(PhysicsMemory, TheKitsBlocksComeFromTheEngineHeapUnderTag27)
{
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    params.m_Flags = E_MEMORY_FLAG_TAG;
    ASSERT_EQ(0, MemoryInit(&params));
    {
        CPhysicsSystem physics;
        CPhysicsSystem::Instance = &physics;
        MakeTestBody(physics, CVector3f(0, 1, 0), true);
        u32 tagged = 0;
        MemoryHeapWalk(E_MEMORY_HEAP_ID_DEFAULT, &CountTag27, -1, &tagged);
        EXPECT_GT(tagged, 10u) << "world, engine pools, buffers and the body";
        // The calling thread's own tag is unchanged by the kit's allocations.
        EXPECT_EQ(0, MemoryScopeGetTag());
        {
            CPhysicsWorldWriteMark mark;
            PhysicsKitBodyDestroy(physics.GetWorld(), 1);
        }
        CPhysicsSystem::Instance = nullptr;
    }
    SPhysicsKitMemoryStats stats;
    PhysicsKitMemoryGetStats(&stats);
    u32 tagged = 0;
    MemoryHeapWalk(E_MEMORY_HEAP_ID_DEFAULT, &CountTag27, -1, &tagged);
    EXPECT_EQ(0u, tagged) << "everything went back";
    MemoryShutdown();
}
#endif

// Reports -------------------------------------------------------------------------------------------------
TEST(PhysicsMemory, KitReportsGoToThePhysicsLogUntilTheErrorObjectSwallowsThem)
{
    CPhysicsLogLines log;
    {
        CPhysicsMemory memory(E_PHYSICS_MEMORY_FREELIST);
        PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_WARNING, 0x42u, "while starting", "kit.cpp", 7);
#if VD_LOG_ENABLED
        ASSERT_EQ(1u, log.Count("while starting"));
        EXPECT_EQ("PHYSICS", log.Lines().back().m_Channel);
        EXPECT_EQ(E_LOG_ERROR, log.Lines().back().m_Severity);
#endif
        CBaseAssertHKError error(&HavokReportToLog);
        ReplaceHavokErrorInstance(&error);
        EXPECT_EQ(0, PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ASSERT, 0x42u, "once running", "kit.cpp", 8));
        EXPECT_EQ(0u, log.Count("once running"));
        EXPECT_EQ(1u, error.GetMessageCount(0x42u));
        error.SetEnabled(0x43u, false);
        PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ERROR, 0x43u, "disabled", nullptr, 0);
        EXPECT_EQ(0u, error.GetMessageCount(0x43u)) << "a disabled id never reaches the object";
        EXPECT_EQ(1u, error.GetTotalMessageCount());
        error.ShowMessage("shown");
#if VD_LOG_ENABLED
        ASSERT_EQ(1u, log.Count("shown"));
        EXPECT_EQ("HAVOK", log.Lines().back().m_Channel);
        EXPECT_EQ(E_LOG_VERBOSE, log.Lines().back().m_Severity);
#endif
        error.SetEnabled(0x43u, true);
    }
    EXPECT_FALSE(PhysicsKitBaseIsInitialized()) << "the memory stopped the kit's base and dropped the object";
}

TEST(PhysicsMemory, TheHeapDumpWritesOnceAndSwitchesItselfOff)
{
    CPhysicsSystem physics;
    CPhysicsSystem::Instance = &physics;
    CPhysicsLogLines log;
    PhysicsMemoryDumpHeapStats() = true;
    physics.Update(1.0f / 30.0f);
    EXPECT_FALSE(PhysicsMemoryDumpHeapStats());
    const u32 lines = log.Count("live blocks: ");
#if VD_LOG_ENABLED
    EXPECT_EQ(1u, lines);
#endif
    physics.Update(1.0f / 30.0f);
    EXPECT_EQ(lines, log.Count("live blocks: "));
    CPhysicsSystem::Instance = nullptr;
}

TEST(PhysicsMemory, TextIsLoggedLineByLine)
{
    CPhysicsLogLines log;
    char text[] = "a\n\nb\n";
    LogTextLines("PHYSICS", text);
    EXPECT_EQ(0, std::memcmp(text, "a\0\0b\0", 6)) << "cut in place";
#if VD_LOG_ENABLED
    const std::vector<CPhysicsLogLines::SLine> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("a", lines[0].m_Message);
    EXPECT_EQ("", lines[1].m_Message);
    EXPECT_EQ("b", lines[2].m_Message);
    EXPECT_EQ(E_LOG_INFO, lines[0].m_Severity);
#endif
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    LogTextLines(nullptr, text);
    LogTextLines("PHYSICS", nullptr);
    EXPECT_TRUE(recorder.Saw("domain"));
    EXPECT_TRUE(recorder.Saw("text"));
#endif
#if VD_LOG_ENABLED
    EXPECT_EQ(3u, log.Lines().size());
#endif
}
} // namespace
