// Tests of the address map over a made-up range (the map never touches the OS itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/corelibs/memory/addressmap.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr u64 kBase = 0x100000000000ull; // 64 MiB aligned; never dereferenced
constexpr u64 kSegment = ADDRESS_MAP_SEGMENT_SIZE;

struct SCall
{
    u64 m_Address;
    u64 m_Size;
    u64 m_Backing;
};

bool RecordMap(void* user, u64 address, u64* size, u64*, u16*)
{
    static_cast<std::vector<SCall>*>(user)->push_back({address, *size, 0});
    return true;
}
bool RecordUnmap(void* user, u64 start, u64 length, u64 backing, u16)
{
    static_cast<std::vector<SCall>*>(user)->push_back({start, length, backing});
    return true;
}

class AddressMapTest : public ::testing::Test
{
protected:
    void Init(u64 size, bool aging)
    {
        m_Meta.assign(1 << 16, 0);
        SAddressMapParams params = {};
        params.m_Count = 1;
        params.m_EnableAging = aging ? 1 : 0;
        params.m_Range[0] = {kBase, size};
        params.m_Meta = {u64(reinterpret_cast<uintptr_t>(m_Meta.data())), m_Meta.size() * sizeof(u64)};
        m_Map.Init(params);
    }
    void TearDown() override { m_Map.Shutdown(); }
    static void* At(u64 offset) { return reinterpret_cast<void*>(uintptr_t(kBase + offset)); }
    static u64 Off(void* p) { return u64(reinterpret_cast<uintptr_t>(p)) - kBase; }

    std::vector<u64> m_Meta;
    AddressMap m_Map;
};
} // namespace

TEST_F(AddressMapTest, ReservationsSplitTheFreeRange)
{
    Init(0x8000000000ull, false);
    u64 largest = 0;
    EXPECT_EQ(m_Map.CountFreeRanges(&largest), 1u);
    EXPECT_EQ(largest / kSegment, 8388608u);
    void* first = m_Map.Reserve(65536, 65536);
    EXPECT_EQ(first, At(0));
    EXPECT_EQ(m_Map.CountFreeRanges(&largest), 1u);
    EXPECT_EQ(largest / kSegment, 8388607u);
    void* tiny = m_Map.Reserve(1, 16);
    EXPECT_EQ(m_Map.GetReservationSize(tiny), kSegment) << "one whole segment";
    EXPECT_EQ(m_Map.GetReservedBytes(), 2 * kSegment);
    EXPECT_TRUE(m_Map.Release(first));
    EXPECT_TRUE(m_Map.Release(tiny));
}

TEST_F(AddressMapTest, AlignedReservationsAndTheirSizes)
{
    Init(0x8000000000ull, false);
    void* aligned = m_Map.Reserve(0x4000000, 0x4000000);
    EXPECT_EQ(Off(aligned) % 0x4000000, 0u);
    EXPECT_EQ(NAddressMapEntry::Align(m_Map.FindReservationEntry(aligned)), 0u);
    m_Map.Release(aligned);
    // A reservation that needs padding in front reports only its own length.
    void* small = m_Map.Reserve(kSegment, kSegment);
    void* padded = m_Map.Reserve(0x20000, 0x40000);
    ASSERT_EQ(Off(padded) % 0x40000, 0u);
    const SAddressRangeEntry* entry = m_Map.FindReservationEntry(padded);
    ASSERT_NE(entry, nullptr);
    EXPECT_GT(NAddressMapEntry::Align(entry), 0u);
    u64 start = u64(reinterpret_cast<uintptr_t>(padded)) + 100;
    u64 size = 0;
    ASSERT_TRUE(m_Map.FindReservation(&start, &size));
    EXPECT_EQ(start, u64(reinterpret_cast<uintptr_t>(padded)));
    EXPECT_EQ(size, 0x20000u) << "the size must not reach past the reservation's end";
    EXPECT_EQ(m_Map.GetReservationSize(padded), 0x20000u);
    m_Map.Release(padded);
    m_Map.Release(small);
}

TEST_F(AddressMapTest, ReleasingNeighboursInEitherOrderMerges)
{
    for (bool lower_first : {true, false})
    {
        SCOPED_TRACE(lower_first ? "lower first" : "upper first");
        Init(0x100000000ull, false);
        void* a = m_Map.Reserve(kSegment, kSegment);
        void* b = m_Map.Reserve(kSegment, kSegment);
        EXPECT_TRUE(m_Map.Release(lower_first ? a : b));
        EXPECT_TRUE(m_Map.Release(lower_first ? b : a));
        u64 largest = 0;
        EXPECT_EQ(m_Map.CountFreeRanges(&largest), 1u);
        EXPECT_EQ(largest, 0x100000000ull);
        EXPECT_EQ(m_Map.GetReservedBytes(), 0u);
        EXPECT_TRUE(m_Map.Shutdown());
    }
}

TEST_F(AddressMapTest, ReleaseOfAnUnknownAddressChangesNothing)
{
    Init(0x100000000ull, false);
    void* a = m_Map.Reserve(4 * kSegment, kSegment);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    EXPECT_FALSE(m_Map.Release(static_cast<u8*>(a) + kSegment)) << "inside, not at the start";
    EXPECT_FALSE(m_Map.Release(static_cast<u8*>(a) + 10));
    EXPECT_EQ(m_Map.GetReservedBytes(), 4 * kSegment);
    EXPECT_TRUE(m_Map.Release(a));
}

TEST_F(AddressMapTest, AgingDelaysReuse)
{
    SLogInitParams log_params;
    LogInit(log_params);
    std::string lines;
    LogSetCallback(
        [](i32, const char*, const char*, const char* message, bool, u32, i32, u64, void* data) {
            *static_cast<std::string*>(data) += message;
        },
        &lines);
    Init(8 * kSegment, true);
    // A request needs a free range one segment longer than itself: a's range serves one segment.
    void* a = m_Map.Reserve(2 * kSegment, kSegment);
    EXPECT_TRUE(m_Map.Release(a));
    void* b = m_Map.Reserve(kSegment, kSegment);
    EXPECT_NE(b, a) << "the freed range waits while the allocation age has room";
    EXPECT_EQ(lines.find("new age started"), std::string::npos);
    // Use up the allocation age: a new age starts and the freed range is available again.
    std::vector<void*> taken;
    for (u32 i = 0; i < 8; ++i)
        if (void* p = m_Map.Reserve(kSegment, kSegment))
            taken.push_back(p);
#if VD_LOG_ENABLED
    EXPECT_NE(lines.find("AddressMap: new age started"), std::string::npos);
#endif
    bool reused = false;
    for (void* p : taken)
        reused |= p == a;
    EXPECT_TRUE(reused);
    LogShutdown();
}

TEST_F(AddressMapTest, MapFillsOnlyTheGapsAndUnmapSplitsRuns)
{
    Init(0x100000000ull, false);
    void* r = m_Map.Reserve(0x30000, kSegment);
    u8* base = static_cast<u8*>(r);
    std::vector<SCall> calls;
    u64 committed = 0;
    ASSERT_TRUE(m_Map.Map(base + 0x10000, 0x10000, &RecordMap, &calls, &committed));
    calls.clear();
    ASSERT_TRUE(m_Map.Map(base, 0x30000, &RecordMap, &calls, &committed));
    ASSERT_EQ(calls.size(), 2u) << "only the two uncovered ends";
    EXPECT_EQ(calls[0].m_Address, u64(reinterpret_cast<uintptr_t>(base)));
    EXPECT_EQ(calls[0].m_Size, 0x10000u);
    EXPECT_EQ(calls[1].m_Address, u64(reinterpret_cast<uintptr_t>(base + 0x20000)));
    EXPECT_EQ(committed, 0x20000u);
    EXPECT_EQ(m_Map.GetCommittedBytes(), 0x30000u);

    // Unmap the middle third of one run with a backing offset: the upper part keeps its offset.
    m_Map.UnmapAll(base, 0x30000);
    ASSERT_TRUE(m_Map.MapWithValue(base, 0x600000, 0x30000, 3));
    calls.clear();
    u64 removed = 0;
    ASSERT_TRUE(m_Map.Unmap(base + 0x10000, 0x10000, &RecordUnmap, &calls, &removed));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].m_Backing, 0x610000u);
    EXPECT_EQ(removed, 0x10000u);
    u64 start = u64(reinterpret_cast<uintptr_t>(base + 0x20000));
    u64 size = 0;
    ASSERT_TRUE(m_Map.FindMapping(&start, &size));
    EXPECT_EQ(size, 0x10000u);
    calls.clear();
    ASSERT_TRUE(m_Map.Unmap(base + 0x20000, 0x10000, &RecordUnmap, &calls, nullptr));
    EXPECT_EQ(calls[0].m_Backing, 0x620000u) << "advanced by two thirds of the run";
    // Size 0: the whole reservation that starts at the address.
    calls.clear();
    ASSERT_TRUE(m_Map.Unmap(base, 0, &RecordUnmap, &calls, &removed));
    EXPECT_EQ(removed, 0x10000u);
    EXPECT_EQ(m_Map.GetCommittedBytes(), 0u);
    EXPECT_FALSE(m_Map.Unmap(base + kSegment, 0, &RecordUnmap, &calls, nullptr)) << "not a reservation start";
    m_Map.Release(r);
    EXPECT_TRUE(m_Map.Shutdown());
}

TEST_F(AddressMapTest, RunningOutOfEntriesFailsCleanly)
{
    m_Meta.assign(8 * 4, 0); // 8 entries
    SAddressMapParams params = {};
    params.m_Count = 1;
    params.m_Range[0] = {kBase, 0x100000000ull};
    params.m_Meta = {u64(reinterpret_cast<uintptr_t>(m_Meta.data())), m_Meta.size() * sizeof(u64)};
    m_Map.Init(params);
    SLogInitParams log_params;
    LogInit(log_params);
    std::vector<void*> taken;
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    for (u32 i = 0; i < 16; ++i)
        if (void* p = m_Map.Reserve(kSegment, kSegment))
            taken.push_back(p);
    EXPECT_LT(taken.size(), 16u);
    EXPECT_GT(taken.size(), 3u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Out of address range entries."));
#endif
    for (void* p : taken)
        EXPECT_TRUE(m_Map.Release(p));
    LogShutdown();
}
