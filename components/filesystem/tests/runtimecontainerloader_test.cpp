// Loading runtime containers by path, stream and buffer, and reading event lists from the stores.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/filesystem/fssetup.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "libs/testsupport/basetestsupport.h"
#include "engine/property/stream.h"
#include "libs/testsupport/logcapture.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
const u32 SPEED = HashString("speed");
const u32 EVENTS = HashString("events");
const u32 NO_EVENTS = HashString("no_events");

SRtpcSlot EventSlot(u32 hash, const std::vector<SVariantEventId>& events)
{
    SRtpcSlot slot{hash, u8(NVariant::T_VARIANT_VEC_EVENTS), 0, std::vector<u8>(4 + events.size() * 8), 4};
    const u32 count = u32(events.size());
    std::memcpy(slot.m_Data.data(), &count, 4);
    if (count)
        std::memcpy(slot.m_Data.data() + 4, events.data(), events.size() * 8);
    return slot;
}

std::vector<u8> SampleBlock()
{
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::Int(SPEED, 42), EventSlot(EVENTS, {{1, 10}, {2, 20}, {3, 30}}), EventSlot(NO_EVENTS, {})};
    std::sort(root.m_Slots.begin(), root.m_Slots.end(),
              [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
    return CRtpcBuilder::Build(2, root);
}

/// A set-up VFS over a data folder holding one runtime container file.
class RuntimeContainerLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::vector<u8> block = SampleBlock();
        m_Data.Write(VFS_BUILD_VERSION_FILE, "1");
        m_Data.Write("settings/sample.bin", std::string(block.begin(), block.end()));
        m_Data.Write("settings/notes.txt", "not a container");
        std::string option = "--vfs-fs=" + m_Data.Path();
        char* argv[] = {const_cast<char*>("VordaleKwy"), option.data()};
        ASSERT_NE(VfsSetup("", 2, argv), nullptr);
    }
    void TearDown() override { VfsShutdown(); }

    CMemorySystemScope m_Memory;
    CBaseTestFolder m_Data;
};
} // namespace

TEST_F(RuntimeContainerLoader, LoadsByPath)
{
    CRuntimeContainerLoader loader("settings/sample.bin");
    ASSERT_NE(loader.m_Root, nullptr);
    EXPECT_EQ(loader.m_FileSize, SampleBlock().size());
    EXPECT_EQ(loader.m_Root->m_Header, loader.m_Buffer + 8);
    EXPECT_EQ(loader.m_Root->FindProperty(SPEED).GetInt(), 42);
}

TEST_F(RuntimeContainerLoader, MissingOrMalformedFilesGiveNoRoot)
{
    CLogCapture log;
    {
        CRuntimeContainerLoader loader("settings/absent.bin");
        EXPECT_EQ(loader.m_Root, nullptr);
        EXPECT_EQ(loader.m_Buffer, nullptr);
    }
#if VD_LOG_ENABLED
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].m_Message, "CRuntimeContainerLoader: could not open file settings/absent.bin (error = 3)");
    EXPECT_EQ(log.Lines()[0].m_Severity, E_LOG_WARNING);
    EXPECT_EQ(log.Lines()[0].m_Channel, "DEFAULT");
#endif
    log.Clear();
    CRuntimeContainerLoader wrong_kind("settings/notes.txt");
    EXPECT_EQ(wrong_kind.m_Root, nullptr) << "a file that is no container is refused, not read out of bounds";
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("settings/notes.txt holds no valid runtime container"));
#endif
}

TEST_F(RuntimeContainerLoader, LoadsAStreamFromItsPosition)
{
    const std::vector<u8> block = SampleBlock();
    // The container sits behind 16 bytes of something else; the copy is 4-byte aligned either way.
    std::vector<u8> data(16 + block.size(), 0xEE);
    std::memcpy(data.data() + 16, block.data(), block.size());
    CRamStream stream(static_cast<const void*>(data.data()), data.size());
    stream.SetPosition(16);
    CRuntimeContainerLoader loader(stream);
    EXPECT_EQ(loader.m_FileSize, block.size());
    ASSERT_NE(loader.m_Root, nullptr);
    EXPECT_EQ(loader.m_Root->m_Header, loader.m_Buffer + 8);
    EXPECT_EQ(loader.m_Root->FindProperty(SPEED).GetInt(), 42);
    EXPECT_TRUE(stream.IsEof());

    CRamStream empty(static_cast<const void*>(data.data()), 0);
    CLogCapture log;
    CRuntimeContainerLoader nothing(empty);
    EXPECT_EQ(nothing.m_Root, nullptr) << "an empty stream gives no root";
}

TEST_F(RuntimeContainerLoader, BorrowsACallersBlock)
{
    std::vector<u8> block = SampleBlock();
    {
        CRuntimeContainerLoader loader(block.data(), block.size());
        ASSERT_NE(loader.m_Root, nullptr);
        EXPECT_EQ(loader.m_Buffer, block.data());
    }
    EXPECT_EQ(block[0], u8('R')) << "the block is still the caller's";
    CLogCapture log;
    const u8 short_block[12] = {'R', 'T', 'P', 'C', 2, 0, 0, 0};
    CRuntimeContainerLoader too_short(short_block, sizeof(short_block));
    EXPECT_EQ(too_short.m_Root, nullptr) << "shorter than the two headers";
}

TEST_F(RuntimeContainerLoader, EventListsFromTheThreeStores)
{
    CRuntimeContainerLoader loader("settings/sample.bin");
    ASSERT_NE(loader.m_Root, nullptr);
    const SRuntimeContainerInstance& root = *loader.m_Root;

    THashedPropertyContainer hashed;
    hashed.GetOrInsertValue(EVENTS).Set(std::vector<SVariantEventId>{{1, 10}, {2, 20}, {3, 30}});
    hashed.GetOrInsertValue(NO_EVENTS).Set(std::vector<SVariantEventId>{});
    hashed.GetOrInsertValue(SPEED).Set(i32(42));
    TIdStringPropertyContainer named;
    named.GetOrInsertValue(TPropertyIdString("events")).Set(std::vector<SVariantEventId>{{7, 70}});

    u32 count = 0;
    const SVariantEventId* first = nullptr;
    EXPECT_TRUE(GetEventList(root, EVENTS, &count, &first));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(first[2].m_NameHash, 3u);
    EXPECT_TRUE(GetEventList(hashed, EVENTS, &count, &first));
    EXPECT_EQ(first[1].m_NameSpace, 20u);
    EXPECT_TRUE(GetEventList(named, TPropertyIdString("events"), &count, &first));
    EXPECT_EQ(count, 1u);

    CLogCapture log;
    EXPECT_FALSE(GetEventList(root, NO_EVENTS, &count, &first));
    EXPECT_FALSE(GetEventList(hashed, NO_EVENTS, &count, &first));
    EXPECT_TRUE(log.Lines().empty()) << "an empty list is no error";

    struct SCase
    {
        bool m_Runtime;
        u32 m_Name;
        const char* m_Line;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, SPEED, "Wrong type for variant: 1", "an integer in a runtime container"},
        {true, HashString("absent"), "Wrong type for variant: 0", "a missing name in a runtime container"},
        {false, SPEED, "Wrong type for variant: 1", "an integer in a property container"},
        {false, HashString("absent"), "Wrong type for variant: 0", "a missing name in a property container"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        log.Clear();
        EXPECT_FALSE(c.m_Runtime ? GetEventList(root, c.m_Name, &count, &first)
                                 : GetEventList(hashed, c.m_Name, &count, &first));
#if VD_LOG_ENABLED
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].m_Message, c.m_Line);
        EXPECT_EQ(log.Lines()[0].m_Channel, "PropertyUtil");
        EXPECT_EQ(log.Lines()[0].m_Severity, E_LOG_ERROR);
#endif
    }
}

TEST_F(RuntimeContainerLoader, CopyEventListNeverWritesPastTheDestination)
{
    CRuntimeContainerLoader loader("settings/sample.bin");
    ASSERT_NE(loader.m_Root, nullptr);
    THashedPropertyContainer hashed;
    hashed.GetOrInsertValue(EVENTS).Set(std::vector<SVariantEventId>{{1, 10}, {2, 20}, {3, 30}});

    SVariantEventId room[4] = {};
    u32 count = 4;
    EXPECT_TRUE(CopyEventList(*loader.m_Root, EVENTS, &count, room));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(room[2].m_NameSpace, 30u);

    SVariantEventId small[3] = {};
    const SVariantEventId guard = {0xAAAA, 0xBBBB};
    small[2] = guard;
    count = 2;
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    EXPECT_TRUE(CopyEventList(hashed, EVENTS, &count, small));
    EXPECT_EQ(count, 2u) << "cut to the capacity";
    EXPECT_EQ(small[1].m_NameHash, 2u);
    EXPECT_EQ(small[2], guard) << "nothing written behind the capacity";
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("_numevents <= numevents"));
#endif
}
