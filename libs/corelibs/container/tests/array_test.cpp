// The core array: owned and caller storage, explicit growth, shifting on insert and erase, contract
// checks that leave memory outside the storage untouched, and the guard-word test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "libs/corelibs/container/array.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Counts blocks and remembers the alignment asked for; frees through the default allocator.
struct STrackingAllocator
{
    SAllocator m_Base;
    int m_Blocks = 0;
    u32 m_LastAlignment = 0;
};

void* TrackingAlloc(SAllocator* a, u64 size, u32 alignment)
{
    STrackingAllocator* self = reinterpret_cast<STrackingAllocator*>(a);
    ++self->m_Blocks;
    self->m_LastAlignment = alignment;
    return AllocatorAlloc(AllocatorGetDefault(), size, alignment);
}

void TrackingFree(SAllocator* a, void* block)
{
    --reinterpret_cast<STrackingAllocator*>(a)->m_Blocks;
    AllocatorFree(AllocatorGetDefault(), block);
}

class ArrayTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(m_Tracking.m_Blocks, 0) << "every block goes back"; }
    SAllocator* Allocator() { return &m_Tracking.m_Base; }
    STrackingAllocator m_Tracking{{&TrackingAlloc, &TrackingFree}};
};

struct alignas(16) SWide
{
    u32 m_Value;
};

std::vector<u32> Contents(const TArray<u32>& array)
{
    return std::vector<u32>(array.begin(), array.end());
}
} // namespace

TEST_F(ArrayTest, OwnedStorageGrowsOnlyWhenAsked)
{
    {
        TArray<u32> array(Allocator(), 0, 3);
        EXPECT_EQ(array.GetSize(), 0u);
        EXPECT_EQ(array.GetCapacity(), 3u);
        for (u32 i = 0; i < 3; ++i)
            array.PushBack(i * 10);
        // The caller's rule: when full, grow by the capacity (doubling).
        EXPECT_TRUE(array.Grow(array.GetCapacity()));
        EXPECT_EQ(array.GetCapacity(), 6u);
        array.PushBack(30);
        EXPECT_EQ(Contents(array), (std::vector<u32>{0, 10, 20, 30}));
        EXPECT_EQ(array.Back(), 30u);
        array.PopBack();
        EXPECT_EQ(array.GetSize(), 3u);
        array[1] = 11;
        EXPECT_EQ(array[1], 11u);
        EXPECT_EQ(m_Tracking.m_Blocks, 1);
    }
    TArray<SWide> wide(Allocator(), 2, 4);
    EXPECT_EQ(m_Tracking.m_LastAlignment, 16u) << "storage is aligned for the element";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.m_Begin) % 16, 0u);
    EXPECT_EQ(wide.GetSize(), 2u);
}

TEST_F(ArrayTest, SetCapacityKeepsTheFirstElementsAndZeroFrees)
{
    TArray<u32> array(Allocator(), 0, 8);
    for (u32 i = 0; i < 6; ++i)
        array.PushBack(i);
    ASSERT_TRUE(array.SetCapacity(4));
    EXPECT_EQ(Contents(array), (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_EQ(array.GetCapacity(), 4u);
    ASSERT_TRUE(array.SetCapacity(0));
    EXPECT_EQ(array.m_Begin, nullptr);
    EXPECT_EQ(array.m_End, nullptr);
    EXPECT_EQ(array.m_Last, nullptr);
    EXPECT_EQ(m_Tracking.m_Blocks, 0);
}

TEST_F(ArrayTest, InsertAndEraseShiftTheRest)
{
    struct SCase
    {
        bool m_Insert;
        u32 m_Index;
        std::vector<u32> m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, 0, {9, 1, 2, 3, 4}, "insert at the front moves everything"},
        {true, 2, {1, 2, 9, 3, 4}, "insert in the middle"},
        {true, 4, {1, 2, 3, 4, 9}, "insert at the end appends"},
        {false, 0, {2, 3, 4}, "erase the first"},
        {false, 2, {1, 2, 4}, "erase in the middle"},
        {false, 3, {1, 2, 3}, "erase the last moves nothing and shrinks by one"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        TArray<u32> array(Allocator(), 0, 5);
        for (u32 v : {1u, 2u, 3u, 4u})
            array.PushBack(v);
        if (c.m_Insert)
            array.Insert(array.m_Begin + c.m_Index, 9);
        else
            array.Erase(array.m_Begin + c.m_Index);
        EXPECT_EQ(Contents(array), c.m_Expected);
    }

    // The inserted value may be an element that the insertion moves.
    TArray<u32> array(Allocator(), 0, 4);
    for (u32 v : {1u, 2u, 3u})
        array.PushBack(v);
    array.Insert(array.m_Begin, array[2]);
    EXPECT_EQ(Contents(array), (std::vector<u32>{3, 1, 2, 3}));
}

TEST_F(ArrayTest, CallerStorageIsNeverFreedOrGrown)
{
    u32 storage[4] = {5, 6, 7, 8};
    {
        TArray<u32> array(storage, 2, 4);
        EXPECT_EQ(array.m_Allocator, nullptr);
        EXPECT_EQ(Contents(array), (std::vector<u32>{5, 6}));
        array.PushBack(1);
        EXPECT_EQ(storage[2], 1u);
    }
    EXPECT_EQ(storage[0], 5u) << "destruction leaves caller storage alone";

    // An array that has an allocator but no storage yet may switch to caller storage.
    TArray<u32> array;
    array.SetAllocator(Allocator());
    array.SetUserAllocated(storage, 4, 4);
    EXPECT_EQ(array.m_Allocator, nullptr);
    EXPECT_EQ(array.GetSize(), 4u);

    TArray<u32> moved(std::move(array));
    EXPECT_EQ(moved.m_Begin, storage);
    EXPECT_EQ(array.m_Begin, nullptr);
}

#if VD_ASSERTS_ENABLED
// Each misuse is reported with its check text and touches nothing outside the array's storage: the
// array sits in the middle of a fenced buffer.
TEST_F(ArrayTest, MisuseIsReportedAndStaysInsideTheStorage)
{
    struct SCase
    {
        void (*m_Misuse)(TArray<u32>& array);
        const char* m_Check;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {[](TArray<u32>& a) { a.PushBack(1); a.PushBack(2); }, "GetCapacity() > GetSize()", "push into a full array"},
        {[](TArray<u32>& a) { a.Insert(a.m_Begin, 1); a.Insert(a.m_Begin, 1); }, "GetCapacity() > GetSize()",
         "insert into a full array"},
        {[](TArray<u32>& a) { a[2] = 1; }, "i < GetSize()", "write past the size"},
        {[](TArray<u32>& a) { a[u64(-1)] = 1; }, "i < GetSize()", "write before the start"},
        {[](TArray<u32>& a) { a.Resize(5); a.PushBack(1); }, "new_size <= GetCapacity()", "resize past capacity"},
        {[](TArray<u32>& a) { a.Resize(0); a.Back() = 1; a.PopBack(); }, "GetSize() > 0", "last of an empty array"},
        {[](TArray<u32>& a) { a.Erase(a.m_End); }, "iter >= m_Begin && iter < m_End", "erase at the end"},
        {[](TArray<u32>& a) { a.Erase(a.m_Begin - 1); }, "iter >= m_Begin && iter < m_End", "erase before"},
        {[](TArray<u32>& a) { a.Grow(4); }, "m_Allocator != nullptr", "grow without an allocator"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 fenced[7] = {0xF0F0, 0xF1F1, 21, 22, 23, 0xF5F5, 0xF6F6};
        TArray<u32> array(fenced + 2, 2, 3);
        CAssertRecorder recorder;
        c.m_Misuse(array);
        EXPECT_TRUE(recorder.Saw(c.m_Check));
        EXPECT_EQ(fenced[0], 0xF0F0u);
        EXPECT_EQ(fenced[1], 0xF1F1u);
        EXPECT_EQ(fenced[5], 0xF5F5u);
        EXPECT_EQ(fenced[6], 0xF6F6u);
        EXPECT_LE(array.GetSize(), array.GetCapacity());
    }
}

TEST_F(ArrayTest, StorageMisuseIsReported)
{
    {
        // Attaching an allocator to an array over caller storage would later free the caller's memory.
        u32 storage[2];
        TArray<u32> array(storage, 0, 2);
        CAssertRecorder recorder;
        array.SetAllocator(Allocator());
        EXPECT_TRUE(recorder.Saw("m_Begin == 0"));
        EXPECT_TRUE(recorder.Saw("m_End == 0"));
        EXPECT_TRUE(recorder.Saw("m_Last == 0"));
        EXPECT_EQ(array.m_Allocator, nullptr);
    }
    {
        // Owned storage is released (not leaked) when the array is switched to caller storage.
        u32 storage[2];
        TArray<u32> array(Allocator(), 1, 4);
        CAssertRecorder recorder;
        array.SetUserAllocated(storage, 0, 2);
        EXPECT_TRUE(recorder.Saw("m_Allocator == nullptr || m_Begin == 0"));
        EXPECT_EQ(array.m_Begin, storage);
        EXPECT_EQ(m_Tracking.m_Blocks, 0);
    }
    {
        alignas(16) u8 raw[64];
        CAssertRecorder recorder;
        TArray<SWide> misaligned(reinterpret_cast<SWide*>(raw + 4), 0, 2);
        EXPECT_TRUE(recorder.Saw("((uintptr) user_allocated) % ALIGNOF(T) == 0"));
        u32 storage[2];
        TArray<u32> oversized(storage, 3, 2);
        EXPECT_TRUE(recorder.Saw("capacity >= size"));
        EXPECT_EQ(oversized.GetSize(), 2u) << "the size is cut to the capacity";
    }
}
#endif

TEST(ArrayCheckGuards, ReadsTheWordsAroundTheStorage)
{
    alignas(16) u32 block[16 / 4 + 4 + 1] = {0xCAFE, 0xFACE, 0xFEED, 0xBEEF, 1, 2, 3, 4, 0xBABE};
    u32* storage = block + 4;
    TArray<u32> array(storage, 4, 4);
    EXPECT_TRUE(ArrayCheckGuards(array, true));
    block[8] = 0xBABF;
    EXPECT_FALSE(ArrayCheckGuards(array, true)) << "damaged tail word";
    EXPECT_TRUE(ArrayCheckGuards(array, false)) << "checking switched off";
    block[8] = 0xBABE;
    block[0] = 0;
    EXPECT_FALSE(ArrayCheckGuards(array, true)) << "damaged head word";
    EXPECT_TRUE(ArrayCheckGuards(TArray<u32>(), true)) << "no storage";
}
