// Tests of the AI system (settings layout and file, the time-sliced job queue, the dispatcher as built),
// the action-token manager's slot rules, and the compiled-tree resource creators.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/actiontokenmanager.h"
#include "game/ai/aisystem.h"
#include "game/ai/btcresource.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/logcapture.h"
#include "tools/btasm/btcwriter.h"

// --- Settings -------------------------------------------------------------------------------------------

TEST(AiGlobals, FileRoundTripsTheActionTokens)
{
    const std::vector<u8> bytes = AiGlobalsWrite({{"Guard", 2, 0.5f, 1.0f, 2.0f, 3.0f}, {"Empty", 0, 0, 0, 0, 0}});
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<CAiGlobalsFile> file = CAiGlobalsFile::Read(bytes.data(), bytes.size(), "ai/test");
    ASSERT_TRUE(file);
    const SAiGlobals* globals = file->Get();
    ASSERT_EQ(globals->m_ActionTokens.m_Count, 2u);
    const SAiActionToken* tokens = static_cast<const SAiActionToken*>(globals->m_ActionTokens.m_Data);
    EXPECT_STREQ(tokens[0].m_DebugName, "Guard");
    EXPECT_EQ(tokens[0].m_Count, 2u);
    EXPECT_EQ(tokens[0].m_TokenCooldownMax, 3.0f);
    EXPECT_EQ(globals->m_TrafficSettings.m_RedGreen, 8u);

    CLogCapture log;
    const u8 junk[16] = {1, 2, 3};
    EXPECT_FALSE(CAiGlobalsFile::Read(junk, sizeof(junk), "ai/junk"));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Invalid AI settings file 'ai/junk'"));
#endif
}

// --- Action tokens -----------------------------------------------------------------------------------------

namespace
{
class CTokenTest : public ::testing::Test
{
protected:
    void Build(u32 count, f32 wait, f32 cooldown)
    {
        m_Settings[0] = {"Kind", count, wait, wait, cooldown, cooldown, 0};
        memset(static_cast<void*>(&m_Globals), 0, sizeof(m_Globals));
        m_Globals.m_ActionTokens = {m_Settings, 1, 0};
        m_Tokens.Setup(&m_Globals);
    }
    SAiActionToken m_Settings[1];
    SAiGlobals m_Globals;
    CActionTokenManager m_Tokens;
};
} // namespace

TEST_F(CTokenTest, CanAcquireStopsAtTheFirstFreeSlotAndAcquireTakesTheLast)
{
    Build(2, 0.0f, 0.0f);
    EXPECT_TRUE(m_Tokens.CanAcquire(0, 7));
    EXPECT_TRUE(m_Tokens.Acquire(0, 7));
    EXPECT_EQ(m_Tokens.GetKind(0)->m_Slots[1].m_Holder, 7u) << "the last free slot";
    EXPECT_EQ(m_Tokens.GetKind(0)->m_Slots[0].m_Holder, 0u);
    EXPECT_TRUE(m_Tokens.Acquire(0, 7)) << "a holder gets no second slot";
    EXPECT_EQ(m_Tokens.GetKind(0)->m_Slots[0].m_Holder, 0u);
    EXPECT_FALSE(m_Tokens.CanAcquire(1, 7)) << "kind out of range";
    EXPECT_FALSE(m_Tokens.Acquire(1, 7));
}

TEST_F(CTokenTest, WaitsAndCooldownsCountDownInUpdate)
{
    Build(2, 1.0f, 0.5f);
    EXPECT_TRUE(m_Tokens.Acquire(0, 7));
    EXPECT_FALSE(m_Tokens.Acquire(0, 8)) << "the wait set by the first runs";
    EXPECT_FALSE(m_Tokens.CanAcquire(0, 7)) << "the walk stops at the free slot before the holder's";
    m_Tokens.Update(1.0f);
    EXPECT_TRUE(m_Tokens.Acquire(0, 8));
    m_Tokens.Release(0, 7);
    m_Tokens.Release(0, 99);
    m_Tokens.Update(0.5f);
    EXPECT_FALSE(m_Tokens.Acquire(0, 9)) << "the wait of the second acquire still runs";
    EXPECT_TRUE(m_Tokens.CanAcquire(0, 8)) << "slot 0 is the holder's and comes first";
    m_Tokens.Update(0.5f);
    EXPECT_TRUE(m_Tokens.Acquire(0, 9)) << "wait and cooldown are over";
    EXPECT_EQ(m_Tokens.GetFirstHolder(0), 8u);
}

TEST_F(CTokenTest, AKindWithoutSlotsNeverGivesAToken)
{
    Build(0, 0.0f, 0.0f);
    EXPECT_FALSE(m_Tokens.CanAcquire(0, 7));
    EXPECT_FALSE(m_Tokens.Acquire(0, 7));
}

// --- The AI system -----------------------------------------------------------------------------------------

namespace
{
u64 s_FakeMs = 0;
u64 FakeClock()
{
    return s_FakeMs;
}

class CJob : public IAIAsyncJob
{
public:
    CJob(std::vector<int>* log, int id, u64 cost) : m_Log(log), m_Id(id), m_Cost(cost) {}
    bool Run(f32) override
    {
        m_Log->push_back(m_Id);
        s_FakeMs += m_Cost;
        return false;
    }
    std::vector<int>* m_Log;
    int m_Id;
    u64 m_Cost;
};
} // namespace

TEST(AiSystem, JobsRunWhileUnderTwoWholeMillisecondsAndKeepTheirOrder)
{
    CAISystemKZT system;
    system.Init(nullptr); // no file system here: Init says so, the rest is in place
    system.SetJobClock(&FakeClock);
    std::vector<int> log;
    CJob a(&log, 1, 1), b(&log, 2, 1), c(&log, 3, 1);
    system.Update(0.1f);
    EXPECT_TRUE(log.empty());
    system.AddAsyncJob(&a);
    system.AddAsyncJob(&b);
    system.AddAsyncJob(&c);
    system.AddAsyncJob(&a);
    EXPECT_EQ(system.GetAsyncJobCount(), 3u) << "never queued twice";
    system.Update(0.1f);
    EXPECT_EQ(log, (std::vector<int>{1, 2})) << "the 2 ms are used up after the second job";
    log.clear();
    system.Update(0.1f);
    EXPECT_EQ(log, (std::vector<int>{3, 1})) << "those that did not run stay in front";
    CJob slow(&log, 9, 5);
    system.RemoveAsyncJob(&a);
    system.RemoveAsyncJob(&b);
    system.RemoveAsyncJob(&c);
    system.AddAsyncJob(&slow);
    system.AddAsyncJob(&a);
    log.clear();
    system.Update(0.1f);
    EXPECT_EQ(log, std::vector<int>{9}) << "the first job always runs";
    system.Shutdown();
}

TEST(AiSystem, RegistryDispatcherAndGlobalsAsBuilt)
{
    CAISystemKZT system;
    system.Init(nullptr);
    EXPECT_EQ(system.GetEntityRegistry()->m_Capacity, 11264u);
    CBehaviorTreeDispatcher* dispatcher = system.GetDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(dispatcher->m_DispatchState, u32(E_AIDISPATCH_IDLE));
    EXPECT_TRUE(dispatcher->m_BtAgents.empty());
    EXPECT_EQ(dispatcher->NextInstanceSerial(), 2u) << "the first tree instance gets serial 2";
    EXPECT_EQ(sizeof(SAiGlobals), 840u);
    EXPECT_EQ(offsetof(SAiGlobals, m_Perception), 544u);
    EXPECT_EQ(offsetof(SAiGlobals, m_ActionTokens), 760u);
    EXPECT_EQ(system.GetAwarenessRange(3), 0.0f) << "no settings";
    const std::vector<u8> bytes = AiGlobalsWrite({{"Guard", 1, 0, 0, 0, 0}});
    ASSERT_TRUE(system.ApplySettingsBytes(bytes.data(), bytes.size(), "ai/aisystem.aisystunec"));
    EXPECT_TRUE(system.PostInit());
    ASSERT_NE(CActionTokenManager::Instance, nullptr);
    EXPECT_EQ(CActionTokenManager::Instance->GetKindCount(), 1u);
    system.Shutdown();
    EXPECT_EQ(CActionTokenManager::Instance, nullptr);
}

// --- Compiled-tree resources -------------------------------------------------------------------------------

namespace
{
std::vector<u64> Aligned(const std::vector<u8>& bytes)
{
    std::vector<u64> words(bytes.size() / 8 + 1, 0);
    memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}
} // namespace

TEST(BtcResource, VersionMismatchIsRefusedWithoutRelocation)
{
    EXPECT_EQ(HashString(".btc"), BTC_EXTENSION_HASH);
    CBtcWriter writer;
    writer.SetTerminateOffset(8);
    writer.AddConstant("x", 2);
    writer.Emit(BTOP_END);
    struct SCase
    {
        u32 m_Version;
        const char* m_Name;
        const char* m_Expected;
    };
    const SCase cases[] = {
        {13, "trees/a.btc", "(file: 13 vs exe: 14)"},
        {15, nullptr, "(file: 15 vs exe: 14). Make sure your content & executable are in sync (?)"},
    };
    for (const SCase& c : cases)
    {
        CLogCapture log;
        writer.SetVersion(c.m_Version);
        const std::vector<u8> file = writer.Build();
        std::vector<u64> words = Aligned(file);
        const std::vector<u64> before = words;
        SBtTree tree;
        EXPECT_FALSE(BtTreeLoadFile(reinterpret_cast<u8*>(words.data()), u32(file.size()), c.m_Name, &tree));
        EXPECT_EQ(BehaviorTreeResourceCreateInPlace(nullptr, nullptr, nullptr, nullptr, 0, words.data(), file.size(),
                                                    nullptr, c.m_Name),
                  0u);
        EXPECT_EQ(words, before) << "no relocation";
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Expected));
        EXPECT_TRUE(log.Saw("Behavior tree file version does not match library"));
#endif
    }
    writer.SetVersion(14);
    const std::vector<u8> file = writer.Build();
    std::vector<u64> words = Aligned(file);
    SBtTree tree;
    ASSERT_TRUE(BtTreeLoadFile(reinterpret_cast<u8*>(words.data()), u32(file.size()), "ok", &tree));
    const std::vector<u64> once = words;
    SBtTree again;
    ASSERT_TRUE(BtTreeFromLoadedFile(reinterpret_cast<u8*>(words.data()), u32(file.size()), &again));
    EXPECT_EQ(words, once);
    EXPECT_EQ(again.m_Limits.m_MainCodeLength, tree.m_Limits.m_MainCodeLength);

    CLogCapture log;
    std::vector<u8> damaged = file;
    damaged[CBtcWriter::ImageOffset(file) + 16] = 0xFF; // fix-up count
    std::vector<u64> damaged_words = Aligned(damaged);
    EXPECT_FALSE(BtTreeLoadFile(reinterpret_cast<u8*>(damaged_words.data()), u32(damaged.size()), "bad", &tree));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Behavior tree file is damaged: fix-up table outside the image"));
#endif
}
