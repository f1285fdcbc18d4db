// Tests of event names: parsing texts of names, the known-names list and the lookup table files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "components/events/eventnames.h"
#include "components/base/tdfrecordarray.h"
#include "components/events/tests/basetestutil.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/testsupport/assertrecorder.h"

using namespace NEvent;

namespace
{
class CEventNamesTest : public CEventSystemTest
{
};

TEST_F(CEventNamesTest, ParsingSplitsOnSpacesAndLowerCases)
{
    struct SCase
    {
        const char* m_Text;
        std::vector<const char*> m_Names;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"Animal.Hit.GOOD  Need_Zone.discover", {"animal.hit.good", "need_zone.discover"}, "two spaces, upper case"},
        {"   ", {}, "only spaces"},
        {"", {}, "empty"},
        {" lead trail ", {"lead", "trail"}, "leading and trailing spaces"},
        {"tab\tinside,comma", {"tab\tinside,comma"}, "only the space separates"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SEventId ids[8];
        const u32 count = ParseEventNames(c.m_Text, ids, 8);
        ASSERT_EQ(count, c.m_Names.size());
        for (u32 i = 0; i < count; ++i)
        {
            EXPECT_EQ(ids[i].m_NameHash, HashString(c.m_Names[i]));
            EXPECT_EQ(ids[i].m_NameSpace, 0u);
            EXPECT_STREQ(LookupEventName(ids[i].m_NameHash, nullptr, 0), c.m_Names[i]);
        }
    }
}

TEST_F(CEventNamesTest, TooManyOrTooLongNamesAreReportedAndNotWritten)
{
    CAssertRecorder recorder;
    SEventId ids[3] = {};
    ids[2] = SEventId(0x1234, 9);
    EXPECT_EQ(ParseEventNames("a b c d", ids, 2), 2u);
    EXPECT_EQ(ids[2].m_NameHash, 0x1234u) << "nothing written past the caller's array";
    const std::string long_name(2000, 'x');
    EXPECT_EQ(ParseEventNames((long_name + " short").c_str(), ids, 2), 1u);
    EXPECT_EQ(ids[0].m_NameHash, HashString("short"));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("event_count < max_events"));
    EXPECT_TRUE(recorder.Saw("size_t(token_pos - token) < max_event_length"));
#endif
}

TEST_F(CEventNamesTest, UnknownHashesPrintAsHex)
{
    const char* first = LookupEventName(0xABCDEF12, nullptr, 0);
    EXPECT_STREQ(first, "0xABCDEF12");
    EXPECT_EQ(LookupEventName(0xABCDEF12, nullptr, 0), first) << "remembered";
    EXPECT_EQ(LookupEventName(0x12345678, "0x", 2), nullptr) << "with a prefix nothing is made up";

    SEventId id;
    ParseEventNames("ui.menu.open", &id, 1);
    EXPECT_STREQ(LookupEventName(id.m_NameHash, "ui.", 3), "ui.menu.open");
    EXPECT_EQ(LookupEventName(id.m_NameHash, "hud.", 4), nullptr);

    u32 position = 0;
    EXPECT_TRUE(IsEventNameKnown(id.m_NameHash, &position));
    RememberEventName(id.m_NameHash, "other text");
    EXPECT_STREQ(LookupEventName(id.m_NameHash, nullptr, 0), "ui.menu.open");
    const u32 before = GetKnownEventNameCount();
    UnloadEventNames();
    EXPECT_EQ(GetKnownEventNameCount(), 0u);
    EXPECT_GT(before, 0u);
}

#if VD_HASH_REGISTRY_ENABLED
TEST_F(CEventNamesTest, NamesFromTheHashNameRegistry)
{
    SHashStringCreateParams params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_LocalOnly = true;
    HashStringCreate(params);
    HashStringRegister(0x0BADF00D, "ui.hud.show");
    EXPECT_STREQ(LookupEventName(0x0BADF00D, nullptr, 0), "ui.hud.show");
    EXPECT_STREQ(LookupEventName(0x0BADF00E, nullptr, 0), "0x0BADF00E") << "not registered";
    HashStringDestroy();
    EXPECT_STREQ(LookupEventName(0x0BADF00D, nullptr, 0), "ui.hud.show") << "remembered";
}
#endif

TEST_F(CEventNamesTest, GetNameOfARecordAndJoinedNames)
{
    CEvent handle;
    handle.RegisterByName("one two", EVENT_SIGNATURE_ANY, true);
    EXPECT_STREQ(m_System.GetRecord(handle.GetIndex(1))->GetName(), "two");
    char small[6];
    handle.GetEventNames(small, sizeof(small));
    EXPECT_STREQ(small, "one") << "a name that does not fit is left out";
}

/// Event names with lookup files in a scratch VFS.
class CEventNamesFilesTest : public CEventNamesTest
{
protected:
    ~CEventNamesFilesTest() override { UnloadEventNames(); }

    /// Writes the name file (names separated by tabs) and a table of their hashes and offsets.
    void WriteFiles(const std::vector<std::string>& names)
    {
        std::string text;
        std::vector<std::pair<u32, u32>> entries;
        for (const std::string& name : names)
        {
            entries.push_back({HashString(name.c_str()), u32(text.size())});
            text += name + "\t";
        }
        std::sort(entries.begin(), entries.end());
        m_Folder.Write("allhashes.hashc", text);
        STdfContext* context = TdfContextCreateDefault();
        ASSERT_TRUE(LoadEventLookupTypeLibrary(context));
        struct SEntry
        {
            u32 m_Hash;
            u32 m_Index;
        };
        std::vector<SEntry> records;
        for (const auto& [hash, offset] : entries)
            records.push_back({hash, offset});
        TTdfRecordArray<SEntry> table = {records.data(), u32(records.size()), 0};
        const char* instance_names[] = {"table"};
        const u32 types[] = {EVENT_LOOKUP_TABLE_TYPE_HASH};
        const void* instances[] = {&table};
        u64 size = 0;
        ASSERT_EQ(TdfContextGetWriteSizeSimple(context, instance_names, types, instances, 1, &size), E_TDF_ERROR_OK);
        std::string file(size, 0);
        ASSERT_EQ(TdfContextWriteInstancesToBuffer(context, file.data(), size, instance_names, types, instances, 1, 1),
                  E_TDF_ERROR_OK);
        TdfContextDestroy(context);
        m_Folder.Write("eventlookuptable.eventlookuptable", file);
    }

    CScratchVfs m_Vfs;
    CBaseTestFolder& m_Folder = m_Vfs.m_Folder;
};

TEST_F(CEventNamesFilesTest, MissingLookupFilesGiveOneWarning)
{
    {
        CChannelLogCapture log;
        LoadEventLookupTable();
        EXPECT_LOG_COUNT(log, "EVENT", "No hash lookup table found", 1u);
        EXPECT_LOG_COUNT(log, "EVENT", "No hash lookup table found (allhashes.hashc). String debugging not available", 1u);
    }
    m_Folder.Write("allhashes.hashc", "a\t");
    CChannelLogCapture log;
    LoadEventLookupTable();
    EXPECT_LOG_COUNT(log, "EVENT",
                        "No hash lookup table found (eventlookuptable.eventlookuptable). String debugging not available", 1u);
}

TEST_F(CEventNamesFilesTest, NamesComeFromTheLookupFiles)
{
    WriteFiles({"animal.hit.good", "need_zone.discover", "mission.start_campaign"});
    CChannelLogCapture log;
    LoadEventLookupTable();
    EXPECT_LOG_COUNT(log, "EVENT", "", 0u);
    const u32 hash = HashString("need_zone.discover");
    u32 position = 0;
    EXPECT_TRUE(IsEventNameKnown(hash, &position));
    EXPECT_STREQ(LookupEventName(hash, nullptr, 0), "need_zone.discover");
    EXPECT_STREQ(LookupEventName(hash, "need_", 5), "need_zone.discover");
    EXPECT_EQ(LookupEventName(hash, "animal", 6), nullptr);
    EXPECT_STREQ(LookupEventName(HashString("mission.start_campaign"), nullptr, 0), "mission.start_campaign");
    EXPECT_STREQ(LookupEventName(0x1234, nullptr, 0), "0x00001234") << "unknown hashes still print as hex";
}
} // namespace
