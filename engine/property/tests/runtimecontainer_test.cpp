// Runtime property containers: hashed and sorted lookups, children, typed getters, block copies and
// the validation of blocks from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/property/runtimecontainer.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Offset of the first property entry of the root (file header, root header).
constexpr size_t ROOT_TABLE = 20;

u32 SlotOf(const SRuntimeContainerInstance& root, const SRuntimeContainerProperty& property)
{
    return u32((property.m_Entry - root.GetPropertyTable()) / RUNTIME_CONTAINER_PROPERTY_SIZE);
}
} // namespace

TEST(RuntimeContainer, HashedLayoutProbesAtMostFourSlots)
{
    // Six slots: the start slot is (hash >> 16) mod 4.
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::Empty(),
                    SRtpcSlot::Int(0x0005AAAA, 1),
                    SRtpcSlot::Int(0x0001BBBB, 2),
                    SRtpcSlot::Int(0x0002CCCC, 3),
                    SRtpcSlot::Int(0x0003DDDD, 4),
                    SRtpcSlot::Int(0x0001EEEE, 5)};
    std::vector<u8> block = CRtpcBuilder::Build(2, root);
    ASSERT_EQ(RuntimeContainerValidate(block.data(), block.size()), E_RUNTIME_CONTAINER_VALID);
    SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(block.data());

    struct SCase
    {
        u32 m_Hash;
        i32 m_Slot; // -1: not found
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x0005AAAA, 1, "high half 5 starts at slot 1"},
        {0x0001BBBB, 2, "found on the second probe"},
        {0x0003DDDD, 4, "found on the second probe from slot 3"},
        {0x0001EEEE, -1, "a name that needs a fifth probe is not found"},
        {0x0004FFFF, -1, "an empty start slot stops at once"},
        {0x0002CCCD, -1, "a missing name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRuntimeContainerProperty property = instance.FindProperty(c.m_Hash);
        if (c.m_Slot < 0)
        {
            EXPECT_FALSE(property.IsValid());
            EXPECT_EQ(property.GetType(), 0u);
            EXPECT_EQ(property.m_Hashed, 0);
        }
        else
        {
            ASSERT_TRUE(property.IsValid());
            EXPECT_EQ(SlotOf(instance, property), u32(c.m_Slot));
            EXPECT_EQ(property.m_Hashed, 1);
        }
    }
    EXPECT_EQ(instance.GetPropertyCount(), 5u) << "the present count, not the slot count";
    EXPECT_TRUE(IsHashedLayout(block.data()));
}

TEST(RuntimeContainer, HashedLayoutWrapsAtTheSlotCount)
{
    struct SCase
    {
        std::vector<SRtpcSlot> m_Slots;
        u32 m_Hash;
        u32 m_Slot;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{SRtpcSlot::Int(0x00090001, 1), SRtpcSlot::Int(0x00090002, 2), SRtpcSlot::Int(0x00070003, 3)}, 0x00070003, 2,
         "three slots always start at slot 0"},
        {{SRtpcSlot::Int(0x00030001, 1), SRtpcSlot::Int(0x00000002, 2), SRtpcSlot::Int(0x00020003, 3),
          SRtpcSlot::Int(0x00030004, 4), SRtpcSlot::Int(0x00030005, 5)},
         0x00030001, 0, "five slots start at (h >> 16) mod 4 and wrap at 5, not 4"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRtpcNode root;
        root.m_Slots = c.m_Slots;
        std::vector<u8> block = CRtpcBuilder::Build(2, root);
        SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(block.data());
        SRuntimeContainerProperty property = instance.FindProperty(c.m_Hash);
        ASSERT_TRUE(property.IsValid());
        EXPECT_EQ(SlotOf(instance, property), c.m_Slot);
        EXPECT_FALSE(instance.FindProperty(0x00080008).IsValid());
    }
}

TEST(RuntimeContainer, SortedLayoutBisectsUnsigned)
{
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::Int(0x00000010, 1), SRtpcSlot::Int(0x7FFFFFFF, 2), SRtpcSlot::Int(0x80000000, 3),
                    SRtpcSlot::Int(0xFFFFFFF0, 4)};
    std::vector<u8> block = CRtpcBuilder::Build(1, root);
    SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(block.data());
    struct SCase
    {
        u32 m_Hash;
        i32 m_Value; // 0: not found
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x00000010, 1, "the first entry"},
        {0x7FFFFFFF, 2, "just below the sign bit"},
        {0x80000000, 3, "0x80000000 sorts after 0x7FFFFFFF"},
        {0xFFFFFFF0, 4, "the last entry"},
        {0xFFFFFFFF, 0, "a hash above every entry"},
        {0x00000001, 0, "a hash below every entry"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRuntimeContainerProperty property = instance.FindProperty(c.m_Hash);
        EXPECT_EQ(property.IsValid(), c.m_Value != 0);
        if (property.IsValid())
        {
            EXPECT_EQ(property.GetInt(), c.m_Value);
            EXPECT_EQ(property.m_Hashed, 0);
        }
    }
    EXPECT_EQ(instance.GetPropertyCount(), 4u);

    // Every table size up to 20: each stored hash is found, every hash between them is not.
    for (u32 count = 0; count <= 20; ++count)
    {
        SRtpcNode node;
        for (u32 i = 1; i <= count; ++i)
            node.m_Slots.push_back(SRtpcSlot::Int(i * 10, i32(i)));
        std::vector<u8> sized = CRtpcBuilder::Build(1, node);
        SRuntimeContainerInstance table = SRuntimeContainerInstance::Root(sized.data());
        for (u32 hash = 0; hash <= count * 10 + 15; ++hash)
        {
            SRuntimeContainerProperty property = table.FindProperty(hash);
            bool stored = hash % 10 == 0 && hash >= 10 && hash <= count * 10;
            ASSERT_EQ(property.IsValid(), stored) << "count " << count << ", hash " << hash;
            if (stored)
            {
                EXPECT_EQ(property.GetInt(), i32(hash / 10));
            }
        }
    }
    EXPECT_FALSE(SRuntimeContainerInstance{}.FindProperty(0x10).IsValid()) << "an empty instance";

    SRtpcNode empty;
    std::vector<u8> empty_block = CRtpcBuilder::Build(1, empty);
    EXPECT_EQ(SRuntimeContainerInstance::Root(empty_block.data()).FindProperty(0x10).GetType(), 0u);

    const u8* table = block.data() + ROOT_TABLE;
    const u8* end = table + 4 * RUNTIME_CONTAINER_PROPERTY_SIZE;
    EXPECT_EQ(FindPropertyInterpolated(table, end, 0x80000000), table + 2 * 9);
    EXPECT_EQ(RuntimeContainerReadU32(FindPropertyInterpolated(table, end, 0x10)), 0x10u);
}

TEST(RuntimeContainer, TypedGettersAndChildren)
{
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::Int(0x10, -5), SRtpcSlot::String(0x20, "ab"),
                    SRtpcSlot::Floats(0x30, 5, {1.0f, 2.0f, 3.0f}),
                    SRtpcSlot::Floats(0x40, 8, std::vector<f32>(16, 0.5f))};
    SRtpcSlot ints{0x50, 9, 0, {2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}, 4};
    root.m_Slots.push_back(ints);
    SRtpcNode first{0x100, {}, {}};
    SRtpcNode second{0x200, {SRtpcSlot::Int(0xC1A55, 7)}, {}};
    SRtpcNode third{0x300, {SRtpcSlot::Int(0xC1A55, 0)}, {}};
    root.m_Children = {first, second, third};
    std::vector<u8> block = CRtpcBuilder::Build(1, root);
    ASSERT_EQ(RuntimeContainerValidate(block.data(), block.size()), E_RUNTIME_CONTAINER_VALID);
    SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(block.data());

    EXPECT_EQ(instance.FindProperty(0x10).GetInt(), -5);
    EXPECT_STREQ(instance.FindProperty(0x20).GetString(), "ab");
    EXPECT_EQ(instance.FindProperty(0x30).GetVec3()[2], 3.0f);
    CMatrix4f matrix;
    EXPECT_TRUE(instance.FindProperty(0x40).GetMatrix(matrix));
    EXPECT_EQ(matrix.m[3][3], 0.5f);
    std::vector<i32> values;
    instance.FindProperty(0x50).GetInts(values);
    EXPECT_EQ(values, (std::vector<i32>{7, 9}));

    EXPECT_EQ(instance.GetChildCount(), 3u);
    EXPECT_EQ(instance.FindChild(0x200).GetNameHash(), 0x200u);
    EXPECT_FALSE(instance.FindChild(0x250).IsValid());
    SRuntimeContainerInstance found;
    ASSERT_TRUE(instance.FindChildByIntProperty(0xC1A55, 7, &found));
    EXPECT_EQ(found.GetNameHash(), 0x200u);
    ASSERT_TRUE(instance.FindChildByIntProperty(0xC1A55, 0, &found));
    EXPECT_EQ(found.GetNameHash(), 0x100u) << "a child without the property counts as 0";
    EXPECT_FALSE(instance.FindChildByIntProperty(0xC1A55, 8, &found));

    CAssertRecorder recorder;
    EXPECT_EQ(instance.FindProperty(0x10).GetString(), nullptr) << "an integer is never read as an offset";
    EXPECT_EQ(instance.FindProperty(0x20).GetFloat(), 0.0f);
    EXPECT_FALSE(instance.FindProperty(0x99).GetMatrix(matrix));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("GetType() == T_VARIANT_STRING"));
    EXPECT_TRUE(recorder.Saw("GetType() == T_VARIANT_FLOAT"));
    EXPECT_TRUE(recorder.Saw("GetType() == T_VARIANT_MAT4x4"));
#endif
}

TEST(RuntimeContainer, CopyKeepsTheLayout)
{
    struct SCase
    {
        u32 m_Version;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, "sorted layout: no present count"},
        {2, "hashed layout: empty slots and the present count are kept"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRtpcNode root{0xABC, {}, {}};
        root.m_Slots = {SRtpcSlot::String(0x0000AAAA, "ab"), SRtpcSlot::Floats(0x0001BBBB, 5, {1, 2, 3})};
        if (c.m_Version == 2)
            root.m_Slots.insert(root.m_Slots.begin(), SRtpcSlot::Empty());
        SRtpcNode child{0x77, {SRtpcSlot::Int(0x0003CCCC, 4), SRtpcSlot::String(0x0003DDDD, "xyz")}, {}};
        child.m_Children.push_back(SRtpcNode{0x78, {SRtpcSlot::Floats(0x1, 4, {9, 8})}, {}});
        root.m_Children = {child};
        std::vector<u8> block = CRtpcBuilder::Build(c.m_Version, root);
        ASSERT_EQ(RuntimeContainerValidate(block.data(), block.size()), E_RUNTIME_CONTAINER_VALID);

        std::vector<u8> copy;
        EXPECT_TRUE(WriteRuntimeContainer(copy, SRuntimeContainerInstance::Root(block.data())));
        EXPECT_EQ(copy, block);

        // A sub-tree copied alone starts its own block.
        std::vector<u8> sub;
        WriteRuntimeContainer(sub, SRuntimeContainerInstance::Root(block.data()).FindChild(0x77));
        EXPECT_EQ(sub, CRtpcBuilder::Build(c.m_Version, child));
    }
}

TEST(RuntimeContainer, CopiedStringsAreUnpaddedAndVectorsAligned)
{
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::String(0x1, "ab"), SRtpcSlot::Floats(0x2, 5, {1, 2, 3})};
    std::vector<u8> block = CRtpcBuilder::Build(1, root);
    std::vector<u8> copy;
    WriteRuntimeContainer(copy, SRuntimeContainerInstance::Root(block.data()));
    SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(copy.data());
    // Tables end at 20 + 18 = 38, padded to 40: the text at 40..42, the vec3 at 44.
    EXPECT_EQ(instance.FindProperty(0x1).GetValueField(), 40u);
    EXPECT_EQ(instance.FindProperty(0x2).GetValueField(), 44u);
    EXPECT_EQ(copy.size(), 56u);
}

TEST(RuntimeContainer, ValidationRefusesDamagedBlocks)
{
    SRtpcSlot floats{0x2, 10, 0, {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, 4};
    SRtpcNode root{0, {SRtpcSlot::String(0x1, "ab"), floats}, {}};
    root.m_Children.push_back(SRtpcNode{0x5, {SRtpcSlot::Int(0x3, 3)}, {}});
    const std::vector<u8> good = CRtpcBuilder::Build(1, root);
    ASSERT_EQ(RuntimeContainerValidate(good.data(), good.size()), E_RUNTIME_CONTAINER_VALID);
    // Layout: root table at 20 (2 x 9), child table at 40, string at 52, float vector at 56 (count 2).
    const size_t child_header = 40;

    struct SCase
    {
        size_t m_At;
        std::vector<u8> m_Bytes; // written at m_At
        size_t m_Size;           // 0: whole block
        ERuntimeContainerCheck m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, {'X'}, 0, E_RUNTIME_CONTAINER_BAD_MAGIC, "wrong magic"},
        {4, {3}, 0, E_RUNTIME_CONTAINER_BAD_VERSION, "unknown version"},
        {0, {}, 12, E_RUNTIME_CONTAINER_TOO_SMALL, "shorter than the headers"},
        {16, {0xFF, 0xFF}, 0, E_RUNTIME_CONTAINER_OUT_OF_BOUNDS, "property count past the end"},
        {12, {0xF0, 0xFF, 0xFF, 0xFF}, 0, E_RUNTIME_CONTAINER_OUT_OF_BOUNDS, "data offset past the end"},
        {28, {15}, 0, E_RUNTIME_CONTAINER_BAD_TYPE, "type number above 14"},
        {24, {0xFF, 0xFF, 0xFF, 0x7F}, 0, E_RUNTIME_CONTAINER_OUT_OF_BOUNDS, "string offset past the end"},
        {0, {}, 54, E_RUNTIME_CONTAINER_UNTERMINATED_STRING, "no terminator before the end"},
        {56, {0xFF, 0xFF, 0xFF, 0x0F}, 0, E_RUNTIME_CONTAINER_OUT_OF_BOUNDS, "element count past the end"},
        {33, {54}, 0, E_RUNTIME_CONTAINER_MISALIGNED, "a float vector off its alignment"},
        {child_header + 4, {20, 0, 0, 0, 2, 0, 1, 0}, 0, E_RUNTIME_CONTAINER_TOO_MANY_INSTANCES, "a child whose data is its parent's"},
        {0, {}, 70, E_RUNTIME_CONTAINER_OUT_OF_BOUNDS, "block cut inside the values"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<u8> block = good;
        std::copy(c.m_Bytes.begin(), c.m_Bytes.end(), block.begin() + c.m_At);
        size_t size = c.m_Size ? c.m_Size : block.size();
        EXPECT_STREQ(RuntimeContainerCheckName(RuntimeContainerValidate(block.data(), size)),
                     RuntimeContainerCheckName(c.m_Expected));
    }

    SRtpcNode deep{1, {}, {}};
    for (u32 i = 0; i < RUNTIME_CONTAINER_MAX_DEPTH + 1; ++i)
        deep = SRtpcNode{i + 2, {}, {deep}};
    std::vector<u8> deep_block = CRtpcBuilder::Build(1, deep);
    EXPECT_EQ(RuntimeContainerValidate(deep_block.data(), deep_block.size()), E_RUNTIME_CONTAINER_TOO_DEEP);

    std::vector<u8> shifted(good.size() + 1);
    std::copy(good.begin(), good.end(), shifted.begin() + 1);
    EXPECT_EQ(RuntimeContainerValidate(shifted.data() + 1, good.size()), E_RUNTIME_CONTAINER_MISALIGNED);
    EXPECT_EQ(RuntimeContainerValidate(nullptr, 100), E_RUNTIME_CONTAINER_TOO_SMALL);
}
