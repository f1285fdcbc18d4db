// Tests of the median keeper's division sequences, its window, the named registry and remove_from_heap.
#include "components/base/medianfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "libs/testsupport/assertrecorder.h"

namespace
{
struct STriple
{
    f32 m_Values[3];
};

/// Adds each value and checks GetMedian 0, 1, 2 after every addition.
void AddAndExpect(CMedianKeeper& keeper, const std::vector<f32>& values, const std::vector<STriple>& expected)
{
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "addition " << i << " of " << values[i]);
        keeper.AddValue(values[i]);
        for (u64 d = 0; d < 3; ++d)
            EXPECT_EQ(keeper.GetMedian(d), expected[i].m_Values[d]) << "division " << d;
    }
}

void AddRange(CMedianKeeper& keeper, i32 from, i32 to)
{
    const i32 step = from <= to ? 1 : -1;
    for (i32 v = from;; v += step)
    {
        keeper.AddValue(f32(v));
        if (v == to)
            break;
    }
}

void ExpectTriple(const CMedianKeeper& keeper, f32 a, f32 b, f32 c)
{
    EXPECT_EQ(keeper.GetMedian(0), a);
    EXPECT_EQ(keeper.GetMedian(1), b);
    EXPECT_EQ(keeper.GetMedian(2), c);
}
} // namespace

TEST(MedianKeeper, TwoDivisions)
{
    CMedianKeeper keeper({5, 15});
    AddRange(keeper, 0, 19);
    EXPECT_EQ(keeper.GetMedian(0), 14.5f);
    AddRange(keeper, 10, 29);
    EXPECT_EQ(keeper.GetMedian(0), 24.5f);
    EXPECT_EQ(keeper.GetSum(), f32((10 + 29) * 20 / 2));
}

TEST(MedianKeeper, RisingSequence)
{
    CMedianKeeper keeper({5, 5, 5, 5});
    AddRange(keeper, 0, 19);
    ExpectTriple(keeper, 14.5f, 9.5f, 4.5f);
    AddRange(keeper, 10, 29);
    ExpectTriple(keeper, 24.5f, 19.5f, 14.5f);
    AddAndExpect(keeper, std::vector<f32>(6, 1000.0f),
                 {{25.5f, 20.5f, 15.5f}, {26.5f, 21.5f, 16.5f}, {27.5f, 22.5f, 17.5f},
                  {28.5f, 23.5f, 18.5f}, {514.5f, 24.5f, 19.5f}, {1000.0f, 25.5f, 20.5f}});
    AddAndExpect(keeper, std::vector<f32>(6, 0.0f),
                 {{1000.0f, 25.5f, 20.5f}, {1000.0f, 25.5f, 20.5f}, {1000.0f, 25.5f, 20.5f},
                  {1000.0f, 25.5f, 20.5f}, {1000.0f, 25.5f, 10.5f}, {1000.0f, 25.5f, 0.0f}});
}

TEST(MedianKeeper, FallingSequence)
{
    CMedianKeeper keeper({5, 5, 5, 5});
    AddRange(keeper, 19, 0);
    ExpectTriple(keeper, 14.5f, 9.5f, 4.5f);
    AddRange(keeper, 29, 10);
    ExpectTriple(keeper, 24.5f, 19.5f, 14.5f);
    AddAndExpect(keeper, std::vector<f32>(6, 1000.0f),
                 {{24.5f, 19.5f, 14.5f}, {24.5f, 19.5f, 14.5f}, {24.5f, 19.5f, 14.5f},
                  {24.5f, 19.5f, 14.5f}, {512.0f, 19.5f, 14.5f}, {1000.0f, 19.5f, 14.5f}});
    AddAndExpect(keeper, std::vector<f32>(6, 0.0f),
                 {{1000.0f, 18.5f, 13.5f}, {1000.0f, 17.5f, 12.5f}, {1000.0f, 16.5f, 11.5f},
                  {1000.0f, 15.5f, 10.5f}, {1000.0f, 14.5f, 5.0f}, {1000.0f, 13.5f, 0.0f}});
}

TEST(MedianKeeper, MatchesSortedWindowOnRandomStreams)
{
    const std::vector<std::vector<u64>> layouts = {{1, 9, 90}, {3, 1, 4, 1, 5}, {2, 2}, {7, 13, 1}};
    std::mt19937 random(7);
    for (const std::vector<u64>& divisions : layouts)
    {
        SCOPED_TRACE(divisions.size());
        CMedianKeeper keeper(divisions);
        u64 capacity = 0;
        for (u64 d : divisions)
            capacity += d;
        std::vector<f32> window;
        for (i32 i = 0; i < 600; ++i)
        {
            // Few distinct values so that ties are common.
            const f32 value = f32(random() % 23);
            keeper.AddValue(value);
            window.push_back(value);
            if (window.size() > capacity)
                window.erase(window.begin());
            if (!keeper.IsFull())
                continue;
            std::vector<f32> sorted = window;
            std::sort(sorted.begin(), sorted.end(), std::greater<f32>());
            u64 start = 0;
            for (size_t d = 0; d + 1 < divisions.size(); ++d)
            {
                start += divisions[d];
                ASSERT_EQ(keeper.GetMedian(d), (sorted[start - 1] + sorted[start]) * 0.5f) << "step " << i << " division " << d;
            }
        }
    }
}

TEST(MedianKeeper, FillingAndBadInput)
{
    CMedianKeeper keeper({2, 3});
    EXPECT_EQ(keeper.GetMedian(0), 0.0f) << "nothing held yet";
    keeper.AddValue(4.0f);
    keeper.AddValue(9.0f);
    EXPECT_EQ(keeper.GetMedian(0), 0.0f) << "the next division holds nothing yet";
    keeper.AddValue(1.0f);
    EXPECT_EQ(keeper.GetMedian(0), 2.5f) << "one value past the first division is enough";
    EXPECT_EQ(keeper.GetMedian(1), 0.0f) << "no division follows the last";
    EXPECT_EQ(keeper.GetMedian(7), 0.0f);
    EXPECT_FLOAT_EQ(keeper.GetFillRatio(), 0.6f);

    for (f32 bad : {NAN, INFINITY, -INFINITY})
        keeper.AddValue(bad);
    EXPECT_FLOAT_EQ(keeper.GetFillRatio(), 0.6f) << "values that are not finite are refused";
    EXPECT_EQ(keeper.GetSum(), 14.0f);

#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    CMedianKeeper empty({});
    CMedianKeeper zero_size({3, 0, 2});
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
#endif
    EXPECT_EQ(zero_size.GetCapacity(), 0u);
    zero_size.AddValue(1.0f);
    EXPECT_EQ(zero_size.GetSum(), 0.0f);
    empty.AddValue(1.0f);
    EXPECT_EQ(empty.GetFillRatio(), 0.0f);
    EXPECT_FALSE(empty.IsFull());
    EXPECT_EQ(empty.GetMedian(0), 0.0f);
}

TEST(MedianKeeper, NamedKeepers)
{
    {
        CNamedMedianKeeper keeper("Draw");
        EXPECT_EQ(keeper.GetCapacity(), 1000u);
        for (i32 i = 0; i < 1500; ++i)
        {
            keeper.AddValue(f32((i * 7919) % 1500));
            if (i == 499)
            {
                EXPECT_EQ(keeper.GetFillRatio(), 0.5f);
            }
            EXPECT_EQ(keeper.IsFull(), i >= 999) << i;
        }
        std::vector<f32> window;
        for (i32 i = 500; i < 1500; ++i)
            window.push_back(f32((i * 7919) % 1500));
        std::sort(window.begin(), window.end(), std::greater<f32>());
        EXPECT_EQ(keeper.GetMedian(0), (window[0] + window[1]) * 0.5f);
        EXPECT_EQ(keeper.GetMedian(3), (window[499] + window[500]) * 0.5f);

        CScopedMutexLock lock(GetNamedMedianKeepersMutex());
        const auto& registry = GetNamedMedianKeepers();
        ASSERT_EQ(registry.count("Draw"), 1u);
        EXPECT_EQ(registry.at("Draw"), &keeper);
    }
    EXPECT_EQ(GetNamedMedianKeepers().count("Draw"), 0u);

    CNamedMedianKeeper first("AI Thread1");
    {
        CNamedMedianKeeper second("AI Thread1");
        EXPECT_EQ(GetNamedMedianKeepers().at("AI Thread1"), &second) << "a second keeper of a name replaces the entry";
    }
    EXPECT_EQ(GetNamedMedianKeepers().count("AI Thread1"), 0u) << "destroying either removes the entry";
}

TEST(MedianKeeper, FrameTimingFeedsItsEntryOnlyWhileOn)
{
    auto timed_section = [] { VD_FRAME_TIMING("Timed Section"); };
    timed_section();
    const CNamedMedianKeeper* entry = GetNamedMedianKeepers().at("Timed Section");
    EXPECT_EQ(entry->GetFillRatio(), 0.0f) << "frame timing is off at start";
    FrameTimingSetEnabled(true);
    timed_section();
    timed_section();
    FrameTimingSetEnabled(false);
    EXPECT_EQ(entry->GetFillRatio(), 0.002f) << "one value per run";
    EXPECT_GE(entry->GetSum(), 0.0f);
}

TEST(MedianKeeper, RemoveFromHeap)
{
    std::vector<int> heap = {9, 3, 8, 1, 2, 7};
    remove_from_heap(heap.begin(), heap.end(), heap.begin() + 3, std::less<int>());
    heap.pop_back();
    EXPECT_EQ(heap, (std::vector<int>{9, 7, 8, 3, 2}));
    remove_from_heap(heap.begin(), heap.end(), heap.begin(), std::less<int>());
    heap.pop_back();
    EXPECT_EQ(heap, (std::vector<int>{8, 7, 2, 3}));

    std::vector<float> floats = {1.297007f, 0.663215f, 0.369757f, 0.451356f, 0.464984f,
                                 0.251707f, 0.266952f, 0.41273f,  0.32028f,  0.235781f};
    remove_from_heap(floats.begin(), floats.end(), floats.begin(), std::less<float>());
    floats.pop_back();
    EXPECT_EQ(floats, (std::vector<float>{0.663215f, 0.464984f, 0.369757f, 0.451356f, 0.235781f, 0.251707f,
                                          0.266952f, 0.41273f, 0.32028f}));
    EXPECT_TRUE(std::is_heap(floats.begin(), floats.end()));

    std::vector<int> last = {5, 4};
    EXPECT_EQ(remove_from_heap(last.begin(), last.end(), last.begin() + 1, std::less<int>()), last.begin() + 1);
    EXPECT_EQ(last, (std::vector<int>{5, 4}));
}
