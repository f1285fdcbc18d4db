// The core hash table: lookup and replacement, pool growth and its cap, id reuse, caller memory,
// iteration and its change check, rehashing, and values that own resources.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
typedef THashTable<u32, u32> CTable16;
typedef THashTable<u32, u32, u32> CTable32;

// The entry id that holds a key (the index of its entry in the pool).
template <typename TTable>
u64 IdOf(TTable& table, u32 key)
{
    typedef typename TTable::SEntry SEntry;
    auto* value = table.Find(key);
    if (!value)
        return ~u64(0);
    const u8* entry = reinterpret_cast<const u8*>(value) - offsetof(SEntry, m_Value);
    return u64(reinterpret_cast<const SEntry*>(entry) - table.m_ChainPool);
}

// Every (key, value) the iteration visits, in order.
template <typename TTable>
std::vector<std::pair<u32, u32>> Visit(TTable& table)
{
    std::vector<std::pair<u32, u32>> seen;
    for (u64 it = table.GetFirst(); TTable::IsValid(it); it = table.GetNext(it))
        seen.emplace_back(table.GetKey(it), *table.GetValue(it));
    return seen;
}

// Captures log lines while alive.
class CLogCapture
{
public:
    struct SLine
    {
        i32 m_Severity;
        std::string m_Channel;
        std::string m_Message;
    };
    CLogCapture()
    {
        m_File = std::tmpfile();
        SLogStream stream{m_File, E_LOG_VERBOSE, 0, 0};
        SLogInitParams params;
        params.m_Stream0 = &stream;
        LogInit(params);
        LogSetCallback(&Record, this);
    }
    ~CLogCapture()
    {
        LogShutdown();
        std::fclose(m_File);
    }
    std::vector<SLine> m_Lines;

private:
    static void Record(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                       void* data)
    {
        static_cast<CLogCapture*>(data)->m_Lines.push_back({severity, channel, message});
    }
    FILE* m_File;
};

template <typename TTable>
void GrowthCase(u64 initial, u64 expected)
{
    TTable table(1024, initial);
    for (u32 key = 0; key < initial; ++key)
        ASSERT_NE(table.Insert(key * 7919u, key), nullptr);
    EXPECT_EQ(table.m_ChainPoolSize, initial);
    EXPECT_EQ(table.m_UnusedChains, 0u);
    ASSERT_NE(table.Insert(0xFFFFFFF0u, 1), nullptr);
    EXPECT_EQ(table.m_ChainPoolSize, expected);
    EXPECT_EQ(table.m_UnusedChains, expected - initial - 1);
    EXPECT_EQ(table.m_Count, initial + 1);
    for (u32 key = 0; key < initial; ++key)
        ASSERT_EQ(IdOf(table, key * 7919u), key) << "ids survive growth";
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Lookup, replacement and removal

TEST(HashTable, FindInsertReplaceRemove)
{
    CTable16 table(7, 4);
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(*table.Insert(5, 50), 50u);
    EXPECT_EQ(*table.Insert(12, 120), 120u) << "same bucket as 5 (modulo 7)";
    EXPECT_EQ(*table.Insert(5, 51), 51u);
    EXPECT_EQ(table.m_Count, 2u) << "a key inserted twice is one entry";
    EXPECT_EQ(*table.Find(5), 51u) << "with the second value";
    EXPECT_EQ(*table.Find(12), 120u);
    EXPECT_EQ(table.Find(19), nullptr) << "same bucket, absent key";

    EXPECT_TRUE(table.Remove(5));
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(*table.Find(12), 120u) << "the rest of the chain stays linked";
    EXPECT_FALSE(table.Remove(5)) << "an absent key does nothing";
    EXPECT_EQ(table.m_Count, 1u);
}

TEST(HashTable, WideKeysUseTheFullKeyForBucketAndCompare)
{
    // The hash-name registry's shape: 64-bit keys, 32-bit ids.
    THashTable<u64, const char*, u32> table(65537, 16);
    const u64 low = 0x00000001ull;
    const u64 high = 0x100000001ull; // same low 32 bits
    table.Insert(low, "low");
    table.Insert(high, "high");
    EXPECT_STREQ(*table.Find(low), "low");
    EXPECT_STREQ(*table.Find(high), "high");
}

TEST(HashTable, NewEntriesComeFromTheFreeListBeforeNeverUsedOnes)
{
    CTable16 table(1, 8);
    for (u32 key = 100; key < 104; ++key)
        table.Insert(key, key);
    for (u32 key = 100; key < 104; ++key)
        EXPECT_EQ(IdOf(table, key), key - 100u) << "never-used entries go out lowest first";
    table.Remove(101);
    table.Remove(103);
    table.Insert(200, 0);
    table.Insert(201, 0);
    table.Insert(202, 0);
    EXPECT_EQ(IdOf(table, 200), 3u) << "the last freed entry first";
    EXPECT_EQ(IdOf(table, 201), 1u);
    EXPECT_EQ(IdOf(table, 202), 4u) << "then the never-used ones";
}

TEST(HashTable, ClearKeepsTheMemory)
{
    CTable16 table(4, 4);
    for (u32 key = 0; key < 4; ++key)
        table.Insert(key, key);
    auto* pool = table.m_ChainPool;
    table.Clear();
    EXPECT_EQ(table.m_Count, 0u);
    EXPECT_EQ(table.Find(2), nullptr);
    EXPECT_EQ(table.m_ChainPool, pool);
    EXPECT_EQ(table.m_UnusedChains, 4u);
    table.Insert(9, 9);
    EXPECT_EQ(IdOf(table, 9), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Growth

TEST(HashTable, FullPoolGrowsBeforeInsert)
{
    struct SCase
    {
        u64 m_Initial;
        u64 m_Expected;
        bool m_Wide;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 8, false, "an empty pool grows to 8"},
        {3, 8, false, "below 4 grows to 8"},
        {4, 8, false, "4 doubles"},
        {8, 16, false, "8 doubles"},
        {40000, 65535, false, "16-bit ids cap the pool at 65535, not 80000"},
        {40000, 80000, true, "32-bit ids double past 65535"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        if (c.m_Wide)
            GrowthCase<CTable32>(c.m_Initial, c.m_Expected);
        else
            GrowthCase<CTable16>(c.m_Initial, c.m_Expected);
    }
}

TEST(HashTable, ReplacingInAFullTableGrowsIt)
{
    CTable16 table(2, 3);
    for (u32 key = 0; key < 3; ++key)
        table.Insert(key, key);
    // The value passed in lives in the pool that the growth replaces.
    table.Insert(1, *table.Find(2));
    EXPECT_EQ(table.m_ChainPoolSize, 8u);
    EXPECT_EQ(*table.Find(1), 2u);
    EXPECT_EQ(table.m_Count, 3u);
}

#if VD_ASSERTS_ENABLED
TEST(HashTable, SixteenBitPoolAtItsCapRejectsWithOutOfMemory)
{
    CTable16 table(4096, 65535);
    for (u32 key = 0; key < 65535; ++key)
        table.Insert(key, key);
    CAssertRecorder recorder;
    EXPECT_EQ(table.Insert(70000, 1), nullptr);
    EXPECT_TRUE(recorder.Saw("false"));
    EXPECT_FALSE(recorder.Saw("capacity > m_ChainPoolSize")) << "no growth is attempted at the cap";
    EXPECT_EQ(table.m_Count, 65535u);
    EXPECT_EQ(table.Find(70000), nullptr);
}
#endif

// ---------------------------------------------------------------------------------------------------
// Caller memory

TEST(HashTable, EmptyUserAllocatedTableAnswersBeforeMemoryIsGiven)
{
    CTable16 table;
    EXPECT_EQ(table.m_UserAllocated, 1u);
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(0xFFFFFFFF), nullptr);
    EXPECT_FALSE(table.Remove(3));
    EXPECT_FALSE(CTable16::IsValid(table.GetFirst()));
    table.Clear();
    EXPECT_EQ(table.Find(0), nullptr);
}

TEST(HashTable, UserAllocatedSizesMatchTheStoredLayout)
{
    struct SCase
    {
        u64 m_Required;
        u64 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {THashTable<u64, u32, u32>::GetUserAllocatedSizeRequired(257, 257), 5152,
         "64-bit keys, 32-bit ids and values: buckets 1028 -> 1040, entries 16 bytes"},
        {THashTable<u32, u32>::GetUserAllocatedSizeRequired(10, 10), 32 + 120, "entries of 12 bytes"},
        {THashTable<u32, u64>::GetUserAllocatedSizeRequired(8, 4), 16 + 64, "entries of 16 bytes"},
        {THashTable<u32, u32>::GetUserAllocatedSizeRequired(1, 0), 16, "bucket bytes rounded up to 16"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Required, c.m_Expected);
    }
}

TEST(HashTable, UserAllocatedTableMovesToLargerBlocks)
{
    CTable16 table;
    const u64 small_size = CTable16::GetUserAllocatedSizeRequired(4, 4);
    std::vector<u64> block1(small_size / 8 + 1), block2(64), block3(64);
    EXPECT_EQ(table.SetUserAllocatedMemory(4, 4, block1.data(), small_size), nullptr) << "first layout";
    for (u32 key = 0; key < 4; ++key)
        table.Insert(key * 5, key);
    table.Remove(5);
    const u64 freed_id = 1;

    // Same bucket count: buckets copied; ids and the free list unchanged.
    EXPECT_EQ(table.SetUserAllocatedMemory(4, 8, block2.data(), block2.size() * 8), block1.data());
    EXPECT_EQ(table.m_ChainPoolSize, 8u);
    EXPECT_EQ(IdOf(table, 15), 3u);
    table.Insert(100, 100);
    EXPECT_EQ(IdOf(table, 100), freed_id);
    table.Insert(101, 101);
    EXPECT_EQ(IdOf(table, 101), 4u);

    // A new bucket count: the chains are rebuilt.
    EXPECT_EQ(table.SetUserAllocatedMemory(13, 16, block3.data(), block3.size() * 8), block2.data());
    EXPECT_EQ(table.m_HashTableLength, 13u);
    std::map<u32, u32> expected = {{0, 0}, {10, 2}, {15, 3}, {100, 100}, {101, 101}};
    for (const auto& [key, value] : expected)
    {
        ASSERT_NE(table.Find(key), nullptr) << key;
        EXPECT_EQ(*table.Find(key), value);
    }
    EXPECT_EQ(Visit(table).size(), expected.size());
}

#if VD_ASSERTS_ENABLED
TEST(HashTable, FullUserAllocatedTableKeepsItsContents)
{
    CTable16 table;
    std::vector<u64> block(CTable16::GetUserAllocatedSizeRequired(2, 3) / 8 + 1);
    table.SetUserAllocatedMemory(2, 3, block.data(), block.size() * 8);
    for (u32 key = 0; key < 3; ++key)
        table.Insert(key, key + 10);

    CLogCapture log;
    CAssertRecorder recorder;
    EXPECT_EQ(table.Insert(7, 70), nullptr);
    EXPECT_TRUE(recorder.Saw("m_UserAllocated == 0")) << "growing is refused";
    EXPECT_TRUE(recorder.Saw("false"));
#if VD_LOG_ENABLED
    bool logged = false;
    for (const CLogCapture::SLine& line : log.m_Lines)
        logged |= line.m_Severity == E_LOG_ERROR && line.m_Channel == "THashTable" && line.m_Message == "OUT OF MEMORY";
    EXPECT_TRUE(logged);
#endif
    EXPECT_EQ(table.m_ChainPoolSize, 3u);
    EXPECT_EQ(table.m_Count, 3u);
    EXPECT_EQ(table.Find(7), nullptr);
    for (u32 key = 0; key < 3; ++key)
        EXPECT_EQ(*table.Find(key), key + 10);

    // Replacing an existing key still works in a full table.
    recorder.Clear();
    EXPECT_EQ(*table.Insert(1, 99), 99u);
}

TEST(HashTable, CallerMemoryMisuseIsRefused)
{
    struct SCase
    {
        u64 m_Length;
        u64 m_Capacity;
        u64 m_Size;
        bool m_Owned;
        const char* m_Check;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, 8, 16, false, "user_allocated_size >= GetUserAllocatedSizeRequired(length, capacity)", "block too small"},
        {4, 2, 512, false, "capacity >= m_ChainPoolSize", "fewer entries than the pool holds"},
        {0, 8, 512, false, "length > 0", "no buckets"},
        {4, 8, 512, true, "m_UserAllocated != 0", "a table that owns its memory"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u64> first(64), second(64);
        CTable16 table;
        if (c.m_Owned)
            table.Init(4, 4);
        else
            table.SetUserAllocatedMemory(4, 4, first.data(), first.size() * 8);
        table.Insert(1, 1);
        table.Insert(2, 2);
        CAssertRecorder recorder;
        EXPECT_EQ(table.SetUserAllocatedMemory(c.m_Length, c.m_Capacity, second.data(), c.m_Size), second.data())
            << "the refused block comes back unused";
        EXPECT_TRUE(recorder.Saw(c.m_Check));
        EXPECT_EQ(*table.Find(2), 2u);
        EXPECT_EQ(table.m_ChainPoolSize, 4u);
    }
}
#endif

// ---------------------------------------------------------------------------------------------------
// Iteration and rehashing

TEST(HashTable, IterationVisitsBucketsInOrderNewestFirstInAChain)
{
    CTable16 table(4, 8);
    EXPECT_EQ(table.GetFirst(), (u64(4) << 32) | 0xFFFF) << "an empty table starts at the end";
    for (u32 key : {1u, 5u, 2u, 9u, 7u})
        table.Insert(key, key * 10);
    const std::vector<std::pair<u32, u32>> expected = {{9, 90}, {5, 50}, {1, 10}, {2, 20}, {7, 70}};
    EXPECT_EQ(Visit(table), expected);

    table.Rehash(3);
    EXPECT_EQ(table.m_HashTableLength, 3u);
    std::vector<std::pair<u32, u32>> seen = Visit(table);
    std::set<u32> keys;
    u32 previous_bucket = 0;
    for (const auto& [key, value] : seen)
    {
        keys.insert(key);
        EXPECT_GE(key % 3, previous_bucket) << "bucket order after rehashing";
        previous_bucket = key % 3;
        EXPECT_EQ(*table.Find(key), value);
    }
    EXPECT_EQ(keys, (std::set<u32>{1, 2, 5, 7, 9}));
}

#if VD_ASSERTS_ENABLED
TEST(HashTable, ChangeDuringIterationIsReported)
{
    CTable16 table(4, 8);
    table.Insert(1, 1);
    table.Insert(2, 2);
    u64 it = table.GetFirst();
    table.Insert(3, 3);
    CAssertRecorder recorder;
    table.GetNext(it);
    EXPECT_TRUE(recorder.Saw("!m_Dirty"));

    recorder.Clear();
    it = table.GetFirst();
    while (CTable16::IsValid(it))
        it = table.GetNext(it);
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(table.GetNext(it), it) << "past the end stays at the end";
    EXPECT_TRUE(recorder.Saw("current_entry != THASHTABLE_INVALID_ID"));
}

TEST(HashTable, OwnedTableMisuseIsReported)
{
    CAssertRecorder recorder;
    CTable16 table(0, 2);
    EXPECT_TRUE(recorder.Saw("length > 0"));
    table.Insert(3, 3);
    EXPECT_EQ(*table.Find(3), 3u) << "a table asked for no buckets gets one";
    table.GrowChainPool(2);
    EXPECT_TRUE(recorder.Saw("capacity > m_ChainPoolSize"));
    CTable16 user;
    user.Rehash(5);
    EXPECT_TRUE(recorder.Saw("m_UserAllocated == 0"));
}
#endif

// ---------------------------------------------------------------------------------------------------
// Values that own resources

TEST(HashTable, ValuesWithOwnershipAreMovedAndReleased)
{
    std::shared_ptr<int> probe = std::make_shared<int>(42);
    {
        THashTable<u32, std::shared_ptr<int>> table(3, 1);
        for (u32 key = 0; key < 20; ++key)
            table.Insert(key, probe); // grows 1 -> 8 -> 16 -> 32
        EXPECT_EQ(probe.use_count(), 21);
        table.Remove(4);
        EXPECT_EQ(probe.use_count(), 20);
        table.Insert(5, std::make_shared<int>(5));
        EXPECT_EQ(probe.use_count(), 19) << "a replaced value is released";
        EXPECT_EQ(**table.Find(5), 5);

        THashTable<u32, std::shared_ptr<int>> moved(std::move(table));
        EXPECT_EQ(probe.use_count(), 19);
        EXPECT_EQ(table.Find(1), nullptr);
        moved.Clear();
        EXPECT_EQ(probe.use_count(), 1);
        moved.Insert(1, probe);
    }
    EXPECT_EQ(probe.use_count(), 1) << "destruction releases the values";
}

TEST(HashTable, ReleaseFreesAndInitStartsAgain)
{
    CIndexedHashTable<u64> table(8, 8);
    table.Set(1, 10);
    table.Release();
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.m_UserAllocated, 1u);
    table.Init(8, 2);
    table.Set(2, 20);
    EXPECT_EQ(*table.Find(2), 20u);
    EXPECT_EQ(sizeof(CIndexedHashTable<u64>::SEntry), 16u);
}
