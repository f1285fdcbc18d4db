// Tests of the path sampler's channel registration, segment walk and channel save and restore.
#include "engine/curves/beziersampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A sampler with channels whose callbacks record what they were called with.
class CSamplerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Sampler.Init(8, nullptr); }

    /// Registers `channel` with data (or null) and recording callbacks; saving channels save `save_size` bytes.
    void AddChannel(u32 channel, const void* user_data, u64 save_size = 0)
    {
        m_Sampler.RegisterChannel(channel, 16, user_data);
        m_Sampler.SetChannelCallbacks(
            channel,
            [this](CCubicBezierPathSampler*, u32 c, const void*, f32 value, f32& out) {
                m_Calls.push_back("begin" + std::to_string(c));
                out += value;
                return true;
            },
            [this](CCubicBezierPathSampler*, u32 c, const void*) {
                m_Calls.push_back("segment" + std::to_string(c));
                return true;
            },
            [this](CCubicBezierPathSampler*, u32 c, f32, f32& u) {
                m_Calls.push_back("evaluate" + std::to_string(c));
                m_SeenU = u;
                return true;
            },
            [this](u32 c, u64 value, const void*, void*, u32) { m_Calls.push_back("query" + std::to_string(c) + "=" + std::to_string(value)); },
            save_size == 0 ? CCubicBezierPathSampler::TSaveCallback()
                           : [save_size](CCubicBezierPathSampler* sampler, u32 c, SSamplerSerialDataStore* store) {
                                 if (store != nullptr)
                                     std::memcpy(store->m_pData + store->m_Offsets[c], sampler->GetScratch(c), size_t(save_size) < 16 ? size_t(save_size) : 16);
                                 return save_size;
                             },
            [this](CCubicBezierPathSampler*, u32 c, SSamplerSerialDataStore*) { m_Calls.push_back("restore" + std::to_string(c)); });
    }

    CCubicBezierPathSampler m_Sampler;
    std::vector<std::string> m_Calls;
    f32 m_SeenU = -1.0f;
    int m_Data = 0;
};
} // namespace

TEST_F(CSamplerTest, BeginNeedsTwoPoints)
{
    AddChannel(0, &m_Data);
    f32 out = 5.0f;
    EXPECT_FALSE(m_Sampler.Begin(1, 0, out, 2.0f));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(m_Calls.empty());
    EXPECT_TRUE(m_Sampler.Begin(3, 0, out, 2.0f));
    EXPECT_EQ(out, 2.0f);
    EXPECT_EQ(m_Calls, std::vector<std::string>{"begin0"});
}

TEST_F(CSamplerTest, StepsThroughSegments)
{
    AddChannel(0, &m_Data);
    AddChannel(2, nullptr);
    f32 out = 0.0f;
    ASSERT_TRUE(m_Sampler.Begin(3, 0, out, 0.0f));
    m_Calls.clear();

    f32 u = 0.5f;
    f32 wrapped = -7.0f;
    EXPECT_TRUE(m_Sampler.Step(u, wrapped, 0.0f));
    EXPECT_EQ(wrapped, -7.0f) << "inside a segment the second output is untouched";
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"evaluate0", "evaluate2"})) << "evaluate runs for every channel";

    m_Calls.clear();
    u = 1.25f;
    EXPECT_TRUE(m_Sampler.Step(u, wrapped, 0.0f));
    EXPECT_EQ(m_Sampler.GetCurrentSegment(), 1);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(wrapped, 0.25f);
    EXPECT_EQ(m_SeenU, 0.25f);
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"segment0", "evaluate0", "evaluate2"}));

    u = 1.5f;
    EXPECT_FALSE(m_Sampler.Step(u, wrapped, 0.0f)) << "past the last segment";
    EXPECT_EQ(m_Sampler.GetCurrentSegment(), 2);
    u = 0.5f;
    EXPECT_FALSE(m_Sampler.Step(u, wrapped, -1.0f)) << "negative x";
    EXPECT_FALSE(m_Sampler.Step(u, wrapped, NAN));
}

TEST_F(CSamplerTest, ChannelsAndQueries)
{
    AddChannel(5, &m_Data);
    EXPECT_EQ(m_Sampler.GetNumChannels(), 6u);
    AddChannel(1, nullptr);
    EXPECT_EQ(m_Sampler.GetNumChannels(), 6u);

    m_Sampler.CallChannelQuery(5, 42, nullptr, 0);
    m_Sampler.CallChannelQuery(1, 43, nullptr, 0);
    m_Sampler.CallChannelQuery(3, 44, nullptr, 0);
    m_Sampler.CallChannelQuery(99, 45, nullptr, 0);
    EXPECT_EQ(m_Calls, std::vector<std::string>{"query5=42"}) << "only channels with a callback and data answer";

    // Registering again replaces the scratch buffer (the sanitizer build sees a leak otherwise).
    m_Sampler.RegisterChannel(5, 64, &m_Data);
    EXPECT_NE(m_Sampler.GetScratch(5), nullptr);
    m_Sampler.UnregisterChannel(5);
    EXPECT_EQ(m_Sampler.GetScratch(5), nullptr);
    EXPECT_EQ(m_Sampler.GetUserData(5), &m_Data);
    EXPECT_EQ(m_Sampler.GetNumChannels(), 6u);
    m_Calls.clear();
    m_Sampler.CallChannelQuery(5, 42, nullptr, 0);
    EXPECT_TRUE(m_Calls.empty());
    m_Sampler.UnregisterChannel(1000);

#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    m_Sampler.RegisterChannel(8, 4, &m_Data);
    m_Sampler.SetChannelCallbacks(7, {}, {}, {}, {}, {}, {});
    ASSERT_EQ(recorder.Count(), 2u);
    EXPECT_EQ(recorder.Asserts()[0].m_Message, "Too many data channels being registered with the CubicBezierPathSampler object.");
    EXPECT_EQ(recorder.Asserts()[1].m_Message, "Data channel out of range, use RegisterChannel() to register it first.");
    EXPECT_EQ(m_Sampler.GetNumChannels(), 6u);
#endif
}

TEST_F(CSamplerTest, SerializeAndRestore)
{
    AddChannel(0, &m_Data, 16);
    AddChannel(1, nullptr, 8);
    AddChannel(2, &m_Data, 24);
    std::memset(m_Sampler.GetScratch(0), 0xAB, 16);
    SSamplerSerialDataStore store;
    m_Sampler.Serialize(&store, 0);
    EXPECT_EQ(store.m_Offsets[0], 0u);
    EXPECT_EQ(store.m_Offsets[2], 16u);
    EXPECT_EQ(store.m_Sizes[2], 24u);
    EXPECT_EQ(store.m_Offsets[1], 0u) << "a channel without data is left alone";
    EXPECT_EQ(store.m_TotalSize, 40u);
    ASSERT_NE(store.m_pData, nullptr);
    EXPECT_EQ(store.m_pData[15], 0xAB);

    m_Sampler.Serialize(&store, 1);
    EXPECT_EQ(store.m_TotalSize, 24u) << "from the first channel on";

    m_Calls.clear();
    m_Sampler.Deserialize(&store, 0);
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"restore0", "restore2"}));
    store.FreeBuffer();
    EXPECT_EQ(store.m_pData, nullptr);
}

TEST(CubicBezierPathSampler, ReleaseAndReinitFreeEverything)
{
    CCubicBezierPathSampler sampler;
    sampler.Init(4, nullptr);
    sampler.RegisterChannel(0, 32, nullptr);
    sampler.RegisterChannel(3, 32, nullptr);
    sampler.Init(2, nullptr);
    EXPECT_EQ(sampler.GetNumChannels(), 0u);
    EXPECT_EQ(sampler.GetScratch(0), nullptr);
    sampler.RegisterChannel(1, 8, nullptr);
    sampler.Release();
    EXPECT_EQ(sampler.GetMaxChannels(), 0u);
    f32 out;
    EXPECT_TRUE(sampler.Begin(2, 0, out, 0.0f)) << "a released sampler walks with no channels";
}
