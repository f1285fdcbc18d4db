// Tests of the pool memory system: matching requests to pools, guard words, tracking of double
// deletes, free-list checks and the reason names.
#include <gtest/gtest.h>

#include <vector>

#include "libs/corelibs/container/pool.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
struct SReports
{
    std::vector<SPmsError> m_Errors;
};
void Collect(const SPmsError* error)
{
    static_cast<SReports*>(error->m_User)->m_Errors.push_back(*error);
}

class PoolTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Context = PmsCreate(AllocatorGetDefault(), &Collect, &m_Reports); }
    void TearDown() override { PmsDestroy(m_Context); }
    SPmsPool* Add(u32 element_size, u32 capacity, u16 flags = 0, u8 thread_safe = 0)
    {
        SPmsPoolParams params = {nullptr, element_size, capacity, flags, thread_safe};
        SPmsPool* pool = nullptr;
        EXPECT_EQ(PmsAddPool(m_Context, &pool, &params), 0);
        return pool;
    }
    SPmsContext* m_Context = nullptr;
    SReports m_Reports;
};
} // namespace

TEST_F(PoolTest, RequestsMatchPoolsByTheirRoundedSize)
{
    Add(8, 4);
    Add(16, 4);
    Add(24, 4);
    Add(32, 4);
    struct SCase
    {
        u64 m_Size;
        u64 m_Alignment;
        u32 m_Element; // 0: no item
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {20, 8, 24, "20 bytes at alignment 8 look for a 24-byte pool"},
        {1, 1, 8, "1 byte looks for an 8-byte pool (alignment at least 8)"},
        {17, 16, 32, "17 bytes at alignment 16 round to 32"},
        {16, 512, 0, "alignment 512 fails at once"},
        {16, 12, 0, "an alignment that is not a multiple of 8 fails"},
        {40, 8, 0, "no pool of 40 bytes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        void* item = PmsAlloc(m_Context, c.m_Size, c.m_Alignment);
        EXPECT_EQ(item != nullptr, c.m_Element != 0);
        if (item)
        {
            EXPECT_EQ(PmsGetElementSize(m_Context, item), c.m_Element);
            EXPECT_TRUE(PmsFree(m_Context, item));
        }
    }
}

TEST_F(PoolTest, WithoutAMatchingPoolTheRequestFails)
{
    Add(16, 2);
    Add(32, 2);
    EXPECT_EQ(PmsAlloc(m_Context, 17, 8), nullptr) << "rounded to 24: no such pool";
    void* a = PmsAlloc(m_Context, 32, 8);
    void* b = PmsAlloc(m_Context, 32, 8);
    EXPECT_EQ(PmsAlloc(m_Context, 32, 8), nullptr) << "the pool is full";
    int outside = 0;
    EXPECT_FALSE(PmsFree(m_Context, &outside));
    EXPECT_TRUE(PmsFree(m_Context, nullptr));
    EXPECT_TRUE(PmsFree(m_Context, a));
    EXPECT_EQ(PmsAlloc(m_Context, 32, 8), a) << "the freed item comes back first";
    PmsFree(m_Context, a);
    PmsFree(m_Context, b);
}

TEST_F(PoolTest, AddPoolRefusals)
{
    u32 storage[64];
    SPmsPoolParams guarded_storage = {storage, 16, 4, E_PMS_FLAG_GUARD, 0};
    SPmsPool* pool = nullptr;
    EXPECT_EQ(PmsAddPool(m_Context, &pool, &guarded_storage), 1);
    SPmsPoolParams plain = {nullptr, 8, 1, 0, 0};
    for (u32 i = 0; i < PMS_MAX_POOLS; ++i)
        ASSERT_EQ(PmsAddPool(m_Context, &pool, &plain), 0);
    EXPECT_EQ(PmsAddPool(m_Context, &pool, &plain), 2) << "a 33rd pool";
    EXPECT_EQ(PmsGetPools(m_Context, nullptr, 100), PMS_MAX_POOLS);
}

TEST_F(PoolTest, CallerStorageAndThreadSafePools)
{
    alignas(16) u32 storage[4 * 4];
    SPmsPoolParams params = {storage, 16, 4, 0, 1};
    SPmsPool* pool = nullptr;
    ASSERT_EQ(PmsAddPool(m_Context, &pool, &params), 0);
    void* item = PmsAlloc(m_Context, 16, 16);
    EXPECT_EQ(item, storage);
    SPmsPoolInfo info;
    PmsGetPoolInfo(m_Context, &info, pool);
    EXPECT_EQ(info.m_ActiveAllocations, 1u);
    EXPECT_EQ(info.m_Capacity, 4u);
    PmsFree(m_Context, item);
}

TEST_F(PoolTest, DamagedGuardWordIsReportedAndRepaired)
{
    SPmsPool* pool = Add(16, 4, E_PMS_FLAG_GUARD);
    u32* item = static_cast<u32*>(PmsAlloc(m_Context, 16, 8));
    item[4] = 0xDEADBEEF; // one word past the item
    EXPECT_TRUE(PmsFree(m_Context, item));
    ASSERT_EQ(m_Reports.m_Errors.size(), 1u);
    EXPECT_EQ(m_Reports.m_Errors[0].m_Reason, u32(E_PMS_REASON_GUARDBYTES_NOT_OK));
    EXPECT_EQ(m_Reports.m_Errors[0].m_Address, &item[4]);
    EXPECT_EQ(m_Reports.m_Errors[0].m_Pool, pool);
    EXPECT_EQ(item[4], PMS_GUARD_WORD);
    PmsCheckGuards(m_Context);
    EXPECT_EQ(m_Reports.m_Errors.size(), 1u) << "repaired: nothing more to report";
}

TEST_F(PoolTest, TrackedDoubleDeleteIsReportedOnce)
{
    SPmsPool* pool = Add(16, 4, E_PMS_FLAG_TRACK);
    void* keep = PmsAlloc(m_Context, 16, 8);
    void* item = PmsAlloc(m_Context, 16, 8);
    EXPECT_TRUE(PmsFree(m_Context, item));
    EXPECT_TRUE(PmsFree(m_Context, item));
    ASSERT_EQ(m_Reports.m_Errors.size(), 1u);
    EXPECT_EQ(m_Reports.m_Errors[0].m_Reason, u32(E_PMS_REASON_DOUBLE_DELETE));
    EXPECT_NE(m_Reports.m_Errors[0].m_AllocStack, nullptr);
    EXPECT_NE(m_Reports.m_Errors[0].m_AllocStack[0], 0u) << "the allocation's call stack was captured";
    SPmsPoolInfo info;
    PmsGetPoolInfo(m_Context, &info, pool);
    EXPECT_EQ(info.m_ActiveAllocations, 1u) << "the second free does not change the count";
    // The free list is intact: two different items come back.
    void* a = PmsAlloc(m_Context, 16, 8);
    void* b = PmsAlloc(m_Context, 16, 8);
    EXPECT_NE(a, b);
    for (void* p : {a, b, keep})
        PmsFree(m_Context, p);
}

TEST_F(PoolTest, InteriorPointerIsRejected)
{
    Add(32, 4);
    u8* item = static_cast<u8*>(PmsAlloc(m_Context, 32, 8));
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    EXPECT_FALSE(PmsFree(m_Context, item + 8));
    void* a = PmsAlloc(m_Context, 32, 8);
    EXPECT_NE(a, item + 8);
    PmsFree(m_Context, a);
    PmsFree(m_Context, item);
}

TEST_F(PoolTest, FreeListChecksFindDamage)
{
    Add(16, 4, E_PMS_FLAG_CHECK_FREE_LIST | E_PMS_FLAG_CHECK_FREE_PATTERN);
    u32* item = static_cast<u32*>(PmsAlloc(m_Context, 16, 8));
    PmsFree(m_Context, item); // filled with the free pattern
    PmsCheckFreeLists(m_Context);
    EXPECT_TRUE(m_Reports.m_Errors.empty());
    item[2] = 7; // a write after free
    PmsCheckFreeLists(m_Context);
    ASSERT_EQ(m_Reports.m_Errors.size(), 1u);
    EXPECT_EQ(m_Reports.m_Errors[0].m_Reason, u32(E_PMS_REASON_MEMORY_CORRUPTION_GLOBAL));
    void* again = PmsAlloc(m_Context, 16, 8);
    EXPECT_EQ(again, item);
    EXPECT_EQ(m_Reports.m_Errors.back().m_Reason, u32(E_PMS_REASON_MEMORY_CORRUPTION_ALLOC));
    PmsFree(m_Context, again);
    m_Reports.m_Errors.clear();
    item = static_cast<u32*>(PmsAlloc(m_Context, 16, 8));
    PmsFree(m_Context, item);
    item[0] = 5; // next index not a multiple of the stride
    item[1] = item[2] = item[3] = 5;
    PmsCheckFreeLists(m_Context);
    ASSERT_EQ(m_Reports.m_Errors.size(), 1u);
    EXPECT_EQ(m_Reports.m_Errors[0].m_Reason, u32(E_PMS_REASON_MEMORY_CORRUPTION_GLOBAL));
    item[0] = item[1] = item[2] = item[3] = 4; // repair for the destruction
}

TEST(PoolNameTest, ReasonNames)
{
    EXPECT_STREQ(PmsGetReasonName(3), "E_PMS_REASON_DOUBLE_DELETE");
    EXPECT_STREQ(MemoryPoolErrorName(5), "E_PMS_REASON_GUARDBYTES_NOT_OK");
    EXPECT_STREQ(PmsGetReasonName(0), "Unknown error");
    EXPECT_STREQ(PmsGetReasonName(6), "Unknown error");
    EXPECT_EQ(PmsCreate(nullptr, nullptr, nullptr), nullptr);
}
