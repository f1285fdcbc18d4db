// Property containers: sorted keys, value/child exclusivity, paths, merging, dumps and the id-string
// symbol table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/property/propertycontainer.h"
#include "libs/testsupport/logcapture.h"

namespace
{
std::vector<std::string> ChildNames(const TIdStringPropertyContainer& container)
{
    std::vector<std::string> names;
    for (const auto& entry : container.GetChildren())
        names.push_back(entry.m_Key.str());
    return names;
}
} // namespace

TEST(PropertyContainer, AKeyNamesAValueOrAChild)
{
    THashedPropertyContainer container;
    container.GetOrInsertValue(0x10).Set(1);
    container.GetOrInsertChild(0x10).GetOrInsertValue(0x1).Set(2.0f);
    EXPECT_EQ(container.FindValue(0x10), nullptr) << "inserting a child removes the value";
    ASSERT_NE(container.FindChild(0x10), nullptr);
    container.GetOrInsertValue(0x10).Set("text");
    EXPECT_EQ(container.FindChild(0x10), nullptr) << "inserting a value removes the child";
    EXPECT_EQ(container.GetValue(0x10).Get<std::string>(), "text");
    EXPECT_EQ(container.GetValue(0x99).GetType(), 0u) << "a missing key reads as unassigned";

    container.SetChild(0xFFFFFFF0, THashedPropertyContainer());
    container.GetOrInsertValue(0x80000000).Set(3);
    container.GetOrInsertValue(0x7FFFFFFF).Set(4);
    std::vector<u32> keys;
    for (const auto& entry : container.GetValues())
        keys.push_back(entry.m_Key);
    EXPECT_EQ(keys, (std::vector<u32>{0x10, 0x7FFFFFFF, 0x80000000})) << "hashed keys sort unsigned";
    EXPECT_EQ(container.EraseValue(0x7FFFFFFF), 1u);
    EXPECT_EQ(container.EraseValue(0x7FFFFFFF), 0u);

    THashedPropertyContainer& missing = container.GetChild(0x1234);
    missing.GetOrInsertValue(1).Set(1);
    EXPECT_EQ(container.GetChild(0x5678).GetValueCount(), 0u) << "the shared empty container is emptied again";

    u32 count = 0;
    const SVariantEventId* events = nullptr;
    EXPECT_FALSE(container.GetEvents(0x10, &count, &events));
    container.GetOrInsertValue(0x20).Set(std::vector<SVariantEventId>{{1, 2}, {3, 4}});
    ASSERT_TRUE(container.GetEvents(0x20, &count, &events));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(events[1].m_NameSpace, 4u);
}

TEST(PropertyContainer, TextKeysSortByteWise)
{
    TIdStringPropertyContainer container;
    for (const char* name : {"b", "abc", "ab", "\xc3\xa9", "B"})
        container.GetOrInsertChild(TPropertyIdString(name));
    EXPECT_EQ(ChildNames(container), (std::vector<std::string>{"B", "ab", "abc", "b", "\xc3\xa9"}));
}

TEST(PropertyContainer, ChildrenByPath)
{
    struct SCase
    {
        const char* m_Path;
        std::vector<std::string> m_Chain; // names from the root down
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a/b", {"a", "b"}, "one child per segment"},
        {"a//b", {"a", "/b"}, "a separator right behind another starts the next segment"},
        {"a/", {"a"}, "a trailing separator adds nothing"},
        {"", {}, "the empty path is the container itself"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        TIdStringPropertyContainer root;
        TIdStringPropertyContainer& reached = root.GetOrCreateChildByPath(c.m_Path);
        const TIdStringPropertyContainer* node = &root;
        for (const std::string& name : c.m_Chain)
        {
            ASSERT_EQ(node->GetChildCount(), 1u);
            EXPECT_EQ(node->GetChildren()[0].m_Key.str(), name);
            node = &node->GetChildren()[0].m_Child;
        }
        EXPECT_EQ(node->GetChildCount(), 0u);
        EXPECT_EQ(&reached, node);
        EXPECT_EQ(&root.GetOrCreateChildByPath(c.m_Path), &reached) << "walking again creates nothing";
    }
    TIdStringPropertyContainer root;
    root.GetOrCreateChildByPath("w");
    const TIdStringPropertyContainer& deep = root.GetOrCreateChildByPath("x/y/z");
    std::string path;
    ASSERT_TRUE(root.GetChildPath(&deep, path));
    EXPECT_EQ(path, "x/y/z");
    EXPECT_FALSE(root.GetChildPath(&root, path));
}

TEST(PropertyContainer, MergesOverwriteAndKeep)
{
    TIdStringPropertyContainer source;
    source.GetOrInsertValue(TPropertyIdString("speed")).Set(2.0f);
    source.GetOrCreateChildByPath("wheel").GetOrInsertValue(TPropertyIdString("count")).Set(4);

    THashedPropertyContainer target;
    target.GetOrInsertValue(HashString("speed")).Set(1.0f);
    target.GetOrInsertValue(HashString("kept")).Set(7);
    target.GetOrInsertChild(HashString("speed"));
    target.GetOrInsertValue(HashString("wheel")).Set(0);
    source.CopyIntoHashed(target);

    EXPECT_EQ(target.GetValue(HashString("speed")).Get<f32>(), 2.0f);
    EXPECT_EQ(target.GetValue(HashString("kept")).Get<i32>(), 7);
    EXPECT_EQ(target.FindChild(HashString("speed")), nullptr);
    ASSERT_NE(target.FindChild(HashString("wheel")), nullptr);
    EXPECT_EQ(target.FindChild(HashString("wheel"))->GetValue(HashString("count")).Get<i32>(), 4);

    THashedPropertyContainer copy;
    copy.GetOrInsertValue(HashString("other")).Set(1);
    target.CopyInto(copy);
    EXPECT_EQ(copy.GetValueCount(), 3u);
    EXPECT_EQ(copy.GetChildCount(), 1u);
    THashedPropertyContainer duplicate(copy);
    duplicate.FindChild(HashString("wheel"))->Clear();
    EXPECT_EQ(copy.FindChild(HashString("wheel"))->GetValueCount(), 1u) << "copies are deep";
}

TEST(PropertyContainer, DumpWritesValuesAndChildren)
{
    THashedPropertyContainer container;
    CMatrix4f matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    container.GetOrInsertValue(0x2).Set(matrix);
    container.GetOrInsertValue(0x1).Set(std::vector<u8>{1, 255});
    container.GetOrInsertValue(0x3).Set(std::vector<SVariantEventId>{{1, 1}});
    container.GetOrInsertChild(0xAB).GetOrInsertValue(0xC).Set("hi");
    CLogCapture log;
    container.Dump(true, true, 1);
    std::vector<std::string> lines;
    for (const CLogCapture::SLine& line : log.Lines())
    {
        EXPECT_EQ(line.m_Channel, "ULVCORE");
        EXPECT_EQ(line.m_Severity, E_LOG_WARNING);
        lines.push_back(line.m_Message);
    }
#if VD_LOG_ENABLED
    const std::vector<std::string> expected = {
        " <vec_bytes> 0x00000001: [1,255]",
        " <mat4x4> 0x00000002: x: <1.0000,2.0000,3.0000,4.0000> y: <5.0000,6.0000,7.0000,8.0000> "
        "z: <9.0000,10.0000,11.0000,12.0000> p: <13.0000,14.0000,15.0000,16.0000> ",
        " <\?\?\?> 0x00000003: \?\?\?",
        " <object 0x000000ab>",
        "  <string> 0x0000000c: \"hi\"",
        " </object>",
    };
    EXPECT_EQ(lines, expected);
#endif

    TIdStringPropertyContainer named;
    named.GetOrInsertValue(TPropertyIdString("a")).Set(5);
    log.Clear();
    named.Dump(true, false, 0);
#if VD_LOG_ENABLED
    char line[64];
    std::snprintf(line, sizeof(line), "<int> a, 0x%08x: 5", HashString("a"));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].m_Message, line);
#endif
}

TEST(SymbolTable, IdsLiveWithTheLastIdString)
{
    {
        TPropertyIdString first("first text");
        TPropertyIdString null_text(static_cast<const char*>(nullptr));
        EXPECT_EQ(first.GetId(), 1u) << "the empty text is id 0, the first interned text id 1";
        EXPECT_EQ(null_text.GetId(), 0u);
        EXPECT_EQ(TPropertyIdString("first text").GetId(), 1u);
        EXPECT_STREQ(first.c_str(), "first text");
        TPropertyIdString copy = first;
        EXPECT_EQ(copy, first);

        ulv::CSymbolTableCore* table = TPropertyIdString::GetTable();
        EXPECT_EQ(table->GetIndexCapacity(), 1000u);
        std::vector<TPropertyIdString> texts;
        for (u32 i = 2; i < 500; ++i)
            texts.emplace_back(("t" + std::to_string(i)).c_str());
        EXPECT_EQ(table->GetCount(), 500u);
        EXPECT_EQ(table->GetIndexCapacity(), 1000u) << "500 entries fit in 1000 slots";
        texts.emplace_back("the 501st");
        EXPECT_EQ(table->GetIndexCapacity(), 1311u) << "the 501st entry grows the index";
        for (u32 i = 0; i < 1200; ++i)
            texts.emplace_back(("more" + std::to_string(i)).c_str());
        EXPECT_EQ(TPropertyIdString("t250").GetId(), 250u) << "ids survive growth and new blocks";
        EXPECT_STREQ(TPropertyIdString(u32(1700) < table->GetCount() ? "more1199" : "").c_str(), "more1199");
    }
    TPropertyIdString again("second life");
    EXPECT_EQ(again.GetId(), 1u) << "the table died with its last id-string and starts anew";
}

TEST(SymbolTableDeathTest, LockedTableStopsOnNewText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TPropertyIdString known("known");
    TPropertyIdString::GetTable()->SetLocked(true);
    EXPECT_EQ(TPropertyIdString("known").GetId(), known.GetId()) << "known texts still resolve";
    EXPECT_DEATH(TPropertyIdString("new text"), "CSymbolTable::string_to_id\\(\\) - Symboltable has been locked.");
    TPropertyIdString::GetTable()->SetLocked(false);
}
