// Conversion between property containers and runtime blocks: the exact layout, sorting of text
// keys, refused types and counts, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/property/propertyconversion.h"
#include "libs/testsupport/logcapture.h"
#include "engine/property/tests/rtpcbuilder.h"

namespace
{
void Put(std::vector<u8>& out, const void* data, size_t bytes)
{
    const u8* p = static_cast<const u8*>(data);
    out.insert(out.end(), p, p + bytes);
}

void PutU32(std::vector<u8>& out, u32 value)
{
    Put(out, &value, 4);
}

// Every value and child, as dump lines, so that two trees compare as texts.
std::vector<std::string> DumpLines(const THashedPropertyContainer& container)
{
    CLogCapture log;
    container.Dump(true, true, 0);
    std::vector<std::string> lines;
    for (const CLogCapture::SLine& line : log.Lines())
        lines.push_back(line.m_Message);
    return lines;
}
} // namespace

TEST(PropertyConversion, StringThenVec3ByteForByte)
{
    THashedPropertyContainer container;
    container.GetOrInsertValue(0x1).Set("ab");
    container.GetOrInsertValue(0x2).Set(CVector3f(1.0f, 2.0f, 3.0f));
    container.GetOrInsertValue(0x3);
    std::vector<u8> block;
    ASSERT_TRUE(ConvertToRuntimeContainer(block, 0xF00D, container, "layout"));

    std::vector<u8> expected;
    PutU32(expected, RUNTIME_CONTAINER_MAGIC);
    PutU32(expected, 1);
    PutU32(expected, 0xF00D); // root header: name, data offset 20, 3 values, no children
    PutU32(expected, 20);
    PutU32(expected, 3);
    const u8 entries[27] = {1, 0, 0, 0, 48, 0, 0, 0, 3, 2, 0, 0, 0, 52, 0, 0, 0, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    Put(expected, entries, sizeof(entries)); // the property table ends at 47
    expected.push_back(0);                   // padded to 48
    Put(expected, "ab", 3);                  // the text with its 0 byte, no padding before it
    expected.push_back(0);                   // the vec3 starts at the next multiple of 4
    const f32 floats[3] = {1.0f, 2.0f, 3.0f};
    Put(expected, floats, sizeof(floats));
    EXPECT_EQ(block, expected);
    EXPECT_EQ(RuntimeContainerValidate(block.data(), block.size()), E_RUNTIME_CONTAINER_VALID);
}

TEST(PropertyConversion, TextKeysAreSortedByHash)
{
    // Choose two names whose hashes order them against their texts.
    std::string first = "a";
    std::string second = "b";
    for (char c = 'b'; HashString(first.c_str()) < HashString(second.c_str()); ++c)
        second = std::string(1, c);
    TIdStringPropertyContainer container;
    container.GetOrInsertValue(TPropertyIdString(first)).Set(1);
    container.GetOrInsertValue(TPropertyIdString(second)).Set(2);
    container.GetOrCreateChildByPath(first.c_str()).GetOrInsertValue(TPropertyIdString("x")).Set(5);
    container.GetOrInsertValue(TPropertyIdString(first)).Set(1);
    container.GetOrCreateChildByPath("c1");
    container.GetOrCreateChildByPath("c2");
    std::vector<u8> block;
    ASSERT_TRUE(ConvertToRuntimeContainer(block, TPropertyIdString("root"), container, "text"));
    SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(block.data());
    EXPECT_EQ(root.GetNameHash(), HashString("root"));
    EXPECT_LT(RuntimeContainerReadU32(root.GetPropertyTable()),
              RuntimeContainerReadU32(root.GetPropertyTable() + RUNTIME_CONTAINER_PROPERTY_SIZE));
    EXPECT_EQ(root.FindProperty(HashString(first.c_str())).GetInt(), 1);
    EXPECT_EQ(root.FindProperty(HashString(second.c_str())).GetInt(), 2);
    EXPECT_TRUE(root.FindChild(HashString("c1")).IsValid());
    EXPECT_TRUE(root.FindChild(HashString("c2")).IsValid());
}

TEST(PropertyConversion, RetiredTypesAndOversizedContainersAreRefused)
{
    struct SCase
    {
        u32 m_Type;
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {NVariant::T_VARIANT__DO_NOT_USE_1, "T_VARIANT__DO_NOT_USE_1", "retired type 7"},
        {NVariant::T_VARIANT__DO_NOT_USE_2, "T_VARIANT__DO_NOT_USE_2", "retired type 12"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        THashedPropertyContainer container;
        container.GetOrInsertChild(0x5).GetOrInsertValue(0x6).SetRetiredType(c.m_Type);
        CLogCapture log;
        std::vector<u8> block;
        EXPECT_FALSE(ConvertToRuntimeContainer(block, 0, container, "Broken"));
#if VD_LOG_ENABLED
        std::string expected = std::string("Error: PropertyContainer Broken contains variant of type ") + c.m_Name +
                               ". Unable to convert\n";
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].m_Message, expected);
        EXPECT_EQ(log.Lines()[0].m_Severity, E_LOG_ERROR);
#endif
    }

    THashedPropertyContainer wide;
    THashedPropertyContainer& child = wide.GetOrInsertChild(0x1);
    for (u32 i = 1; i <= RUNTIME_CONTAINER_MAX_ENTRIES + 1; ++i)
        child.GetOrInsertChild(i);
    CLogCapture log;
    std::vector<u8> block;
    EXPECT_FALSE(ConvertToRuntimeContainer(block, 0, wide, "Wide"));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Error: PropertyContainer Wide holds 0 values and 65536 children"));
#endif
}

TEST(PropertyConversion, RoundTripRestoresValuesAndChildren)
{
    THashedPropertyContainer source;
    source.GetOrInsertValue(0x01).Set(-7);
    source.GetOrInsertValue(0x02).Set(0.25f);
    source.GetOrInsertValue(0x03).Set("text");
    source.GetOrInsertValue(0x04).Set(CVector2f(1.0f, 2.0f));
    source.GetOrInsertValue(0x05).Set(CVector3f(1.0f, 2.0f, 3.0f));
    source.GetOrInsertValue(0x06).Set(CVector4f(1.0f, 2.0f, 3.0f, 4.0f));
    source.GetOrInsertValue(0x07).Set(CMatrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    source.GetOrInsertValue(0x08).Set(std::vector<i32>{1, -2, 3});
    source.GetOrInsertValue(0x09).Set(std::vector<f32>{});
    source.GetOrInsertValue(0x0A).Set(std::vector<u8>{1, 2, 3, 4, 5});
    source.GetOrInsertValue(0x0B).Set(SObjectID::FromValue(0x0001000200030004ull));
    source.GetOrInsertValue(0x0C).Set(std::vector<SVariantEventId>{{0x11, 1}, {0x22, 2}});
    source.GetOrInsertValue(0x0D);
    source.GetOrInsertValue(0x80000000).Set("high");
    THashedPropertyContainer& child = source.GetOrInsertChild(0x100);
    child.GetOrInsertValue(0x1).Set("in child");
    child.GetOrInsertChild(0x200).GetOrInsertValue(0x2).Set(2);
    source.GetOrInsertChild(0x300);

    std::vector<u8> block;
    ASSERT_TRUE(ConvertToRuntimeContainer(block, 0, source, "roundtrip"));
    ASSERT_EQ(RuntimeContainerValidate(block.data(), block.size()), E_RUNTIME_CONTAINER_VALID);
    THashedPropertyContainer back;
    back.GetOrInsertValue(0x100).Set(1); // replaced by the child of that name
    back.GetOrInsertValue(0x999).Set(9); // kept: the source has no such key
    EXPECT_TRUE(ConvertFromRuntimeContainer(back, SRuntimeContainerInstance::Root(block.data())));
    EXPECT_EQ(back.GetValue(0x999).Get<i32>(), 9);
    back.EraseValue(0x999);
    EXPECT_EQ(DumpLines(back), DumpLines(source));
    EXPECT_EQ(back.GetValue(0x0C).Get<std::vector<SVariantEventId>>(), source.GetValue(0x0C).Get<std::vector<SVariantEventId>>());
    EXPECT_EQ(back.GetValue(0x0D).GetType(), 0u);
}

TEST(PropertyConversion, HashedBlocksSkipEmptySlots)
{
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::Empty(), SRtpcSlot::Int(0x00010001, 1), SRtpcSlot::Empty(),
                    SRtpcSlot::String(0x00030003, "three"), SRtpcSlot{0x00040004, 12, 0, {}, 4}};
    std::vector<u8> block = CRtpcBuilder::Build(2, root);
    THashedPropertyContainer container;
    ConvertFromRuntimeContainer(container, SRuntimeContainerInstance::Root(block.data()));
    ASSERT_EQ(container.GetValueCount(), 3u);
    EXPECT_EQ(container.GetValue(0x00010001).Get<i32>(), 1);
    EXPECT_EQ(container.GetValue(0x00030003).Get<std::string>(), "three");
    EXPECT_EQ(container.GetValue(0x00040004).GetType(), 0u) << "a retired type comes back unassigned";
    EXPECT_EQ(container.FindValue(0), nullptr);
}
