// Tests of the vocals data files: reading settings and definitions from runtime containers, loading
// them through the file system, and the manager and entity loads over them.
#include <gtest/gtest.h>

#include <bit>

#include "components/filesystem/fssetup.h"
#include "libs/testsupport/basetestsupport.h"
#include "libs/testsupport/logcapture.h"
#include "game/sound/tests/fakedialoguehost.h"
#include "game/sound/tests/vocalstestutil.h"
#include "game/sound/vocalsfiles.h"
#include "libs/corelibs/base/hash.h"

namespace
{
SRtpcSlot U32Slot(const char* name, u32 value)
{
    return SRtpcSlot::Int(HashString(name), i32(value));
}
SRtpcSlot F32Slot(const char* name, f32 value)
{
    return SRtpcSlot{HashString(name), 2, std::bit_cast<u32>(value), {}, 4};
}
SRtpcSlot TextSlot(const char* name, const char* value)
{
    return SRtpcSlot::String(HashString(name), value);
}
SRtpcSlot U32sSlot(const char* name, const std::vector<u32>& values)
{
    return IntListSlot(HashString(name), values);
}
SRtpcNode Node(const char* name, std::vector<SRtpcSlot> slots, std::vector<SRtpcNode> children = {})
{
    SRtpcNode node;
    node.m_Name = HashString(name);
    node.m_Slots = std::move(slots);
    node.m_Children = std::move(children);
    return node;
}
std::vector<u8> Block(SRtpcNode record)
{
    return RtpcBlock({}, {std::move(record)});
}

/// Two global filters; type 0 (a pre-delay and filter 1, every other member at its default) and type 1
/// (an exclamation with every member set). Element "3" follows a gap and is never read.
std::vector<u8> SettingsBlock()
{
    return Block(Node(
        "Settings", {},
        {Node("GlobalFilters", {},
              {Node("0", {F32Slot("MinRetriggerTime", 1.0f), F32Slot("MaxRetriggerTime", 2.0f),
                          TextSlot("EnableEvent", "vocals.on"), TextSlot("DisableEvent", "vocals.off")}),
               Node("1", {F32Slot("MaxRetriggerTime", 4.0f)})}),
         Node("Types", {},
              {Node("0", {F32Slot("PreDelay", 0.5f), U32sSlot("GlobalFilters", {1})}),
               Node("1", {U32Slot("SettingsNameHash", 77), F32Slot("MinRetriggerTime", 3.0f),
                          F32Slot("MaxRetriggerTime", 6.0f), U32Slot("Type", 2), U32Slot("Flags", 9),
                          F32Slot("MaxDistance", 40.0f), U32Slot("Priority", 5), U32Slot("MaxTriggerCount", 2)}),
               Node("3", {U32Slot("Priority", 99)})})}));
}

std::vector<u8> DefinitionBlock()
{
    return Block(Node("Definition",
                      {F32Slot("MinRetriggerTime", 1.5f), F32Slot("MaxRetriggerTime", 2.5f),
                       F32Slot("MinExclRetriggerTime", 0.5f), F32Slot("MaxExclRetriggerTime", 0.75f)},
                      {Node("VocalEvents", {},
                            {Node("0", {U32Slot("NameHash", 1000), U32Slot("TypeIndex", 1),
                                        U32sSlot("Variations", {0x80000001u, 12, 13})}),
                             Node("1", {U32Slot("NameHash", 2000), U32Slot("GlobalEventHash", 555),
                                        U32Slot("VariationIndex", 1), U32sSlot("Variations", {21})})})}));
}

std::string AsText(const std::vector<u8>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST(VocalsFiles, SettingsRecordsKeepDefaultsForAbsentMembers)
{
    const std::vector<u8> block = SettingsBlock();
    std::shared_ptr<SVocalsSettings> settings =
        VocalsReadSettings(SRuntimeContainerInstance::Root(block.data()), "test");
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->GlobalFilters.size(), 2u);
    EXPECT_EQ(settings->GlobalFilters[0].MinRetriggerTime, 1.0f);
    EXPECT_EQ(settings->GlobalFilters[0].MaxRetriggerTime, 2.0f);
    EXPECT_EQ(settings->GlobalFilters[0].EnableEvent, "vocals.on");
    EXPECT_EQ(settings->GlobalFilters[0].DisableEvent, "vocals.off");
    EXPECT_TRUE(settings->GlobalFilters[1].EnableEvent.empty());
    ASSERT_EQ(settings->Types.size(), 2u) << "elements are read up to the first missing index";

    const SVocalsTypeDef& plain = settings->Types[0];
    EXPECT_EQ(plain.PreDelay, 0.5f);
    EXPECT_EQ(plain.GlobalFilters, std::vector<u32>{1});
    EXPECT_EQ(plain.MaxRetriggerTime, 1.0f);
    EXPECT_EQ(plain.MaxDistance, 100.0f);
    EXPECT_EQ(plain.Priority, 0u);

    const SVocalsTypeDef& full = settings->Types[1];
    EXPECT_EQ(full.SettingsNameHash, 77u);
    EXPECT_EQ(full.MinRetriggerTime, 3.0f);
    EXPECT_EQ(full.MaxRetriggerTime, 6.0f);
    EXPECT_EQ(full.Type, 2u);
    EXPECT_EQ(full.Flags, 9u);
    EXPECT_EQ(full.MaxDistance, 40.0f);
    EXPECT_EQ(full.Priority, 5u);
    EXPECT_EQ(full.MaxTriggerCount, 2u);
}

TEST(VocalsFiles, DefinitionsCarryTheirEventsAndVariations)
{
    const std::vector<u8> block = DefinitionBlock();
    std::shared_ptr<SVocalsDefinition> definition =
        VocalsReadDefinition(SRuntimeContainerInstance::Root(block.data()), "test");
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->MinRetriggerTime, 1.5f);
    EXPECT_EQ(definition->MaxRetriggerTime, 2.5f);
    EXPECT_EQ(definition->MinExclRetriggerTime, 0.5f);
    EXPECT_EQ(definition->MaxExclRetriggerTime, 0.75f);
    ASSERT_EQ(definition->VocalEvents.size(), 2u);
    const SVocalsEventDef& first = definition->VocalEvents[0];
    EXPECT_EQ(first.NameHash, 1000u);
    EXPECT_EQ(first.GlobalEventHash, 0u);
    EXPECT_EQ(first.TypeIndex, 1u);
    EXPECT_EQ(first.Variations, (std::vector<u32>{0x80000001u, 12, 13})) << "line hashes keep their top bit";
    EXPECT_EQ(first.VariationIndex, SVocalsEventDef::NO_VARIATION);
    EXPECT_EQ(definition->VocalEvents[1].GlobalEventHash, 555u);
    EXPECT_EQ(definition->VocalEvents[1].VariationIndex, 1u);
}

TEST(VocalsFiles, ContainersWithoutTheirRecordAreRefused)
{
    struct SCase
    {
        std::vector<u8> m_Block;
        bool m_Settings;
        const char* m_Error;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {DefinitionBlock(), true, "Vocals settings 'x' have no Settings record", "a definition read as settings"},
        {SettingsBlock(), false, "Vocals definition 'x' has no Definition record", "settings read as a definition"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        const SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(c.m_Block.data());
        const bool read = c.m_Settings ? bool(VocalsReadSettings(root, "x")) : bool(VocalsReadDefinition(root, "x"));
        EXPECT_FALSE(read);
#if VD_LOG_ENABLED
        EXPECT_EQ(log.Count(c.m_Error), 1u);
#endif
    }
}

// Files ---------------------------------------------------------------------------------------------------------

namespace
{
/// A mounted data folder with the vocals files of one test.
class CVocalsFilesTest : public ::testing::Test
{
protected:
    void Mount()
    {
        m_Data.Write(VFS_BUILD_VERSION_FILE, "1");
        std::string option = "--vfs-fs=" + m_Data.Path();
        char* argv[] = {const_cast<char*>("VordaleKwy"), option.data()};
        ASSERT_NE(VfsSetup("", 2, argv), nullptr);
    }
    void TearDown() override { VfsShutdown(); }

    CMemorySystemScope m_Memory;
    CBaseTestFolder m_Data;
};

class CFileVocals : public CVocalsBase
{
public:
    using CVocalsBase::CVocalsBase;
    const char* GetEntityName() const override { return "file vocals"; }
    std::shared_ptr<const SDialogueSoundEvent> FindSoundEvent(u32, u64&) override
    {
        return std::make_shared<SDialogueSoundEvent>();
    }
};
} // namespace

TEST_F(CVocalsFilesTest, LoadingReportsEveryKindOfBadFile)
{
    struct SCase
    {
        const char* m_Path;
        EVocalsLoadResult m_Result;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"sound/good.vocalsc", E_VOCALS_LOAD_OK, nullptr, "a definition loads"},
        {"sound/absent.vocalsc", E_VOCALS_LOAD_CANNOT_OPEN, "Cannot open file 'sound/absent.vocalsc'", "missing"},
        {"sound/empty.vocalsc", E_VOCALS_LOAD_INVALID_FILE, "Invalid file 'sound/empty.vocalsc'", "empty"},
        {"sound/text.vocalsc", E_VOCALS_LOAD_BAD_CONTAINER, "Invalid file 'sound/text.vocalsc'", "not a container"},
        {"sound/short.vocalsc", E_VOCALS_LOAD_BAD_CONTAINER, "Invalid file 'sound/short.vocalsc'", "cut short"},
        {"sound/settings.vocalsc", E_VOCALS_LOAD_BAD_FORMAT, "has no Definition record", "another record"},
    };
    std::vector<u8> cut = DefinitionBlock();
    cut.resize(cut.size() / 2);
    m_Data.Write("sound/good.vocalsc", AsText(DefinitionBlock()));
    m_Data.Write("sound/empty.vocalsc", "");
    m_Data.Write("sound/text.vocalsc", "not a runtime container at all");
    m_Data.Write("sound/short.vocalsc", AsText(cut));
    m_Data.Write("sound/settings.vocalsc", AsText(SettingsBlock()));
    Mount();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        std::shared_ptr<SVocalsDefinition> definition;
        EXPECT_EQ(VocalsLoadDefinition(c.m_Path, definition), c.m_Result);
        EXPECT_EQ(bool(definition), c.m_Result == E_VOCALS_LOAD_OK);
#if VD_LOG_ENABLED
        if (c.m_Log)
        {
            EXPECT_EQ(log.Count(c.m_Log), 1u);
        }
#endif
    }
    EXPECT_STREQ(VocalsLoadResultName(E_VOCALS_LOAD_BAD_FORMAT), "E_VOCALS_LOAD_BAD_FORMAT");
    EXPECT_STREQ(VocalsLoadResultName(42), "E_VOCALS_LOAD_UNKNOWN");
}

TEST_F(CVocalsFilesTest, ManagerLoadsTheSettingsFileAndRunsWithoutIt)
{
    struct SCase
    {
        bool m_File;
        u32 m_Types;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, 2, "the settings file gives the types"},
        {false, 0, "without the file the game runs with no types"},
    };
    m_Data.Write(VOCALS_SETTINGS_FILE, AsText(SettingsBlock()));
    Mount();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        if (!c.m_File)
            std::remove(m_Data.Join(VOCALS_SETTINGS_FILE).c_str());
        CFakeDialogueHost host;
        CDialogueManager dialogue(host);
        CFakeVocalsClock clock;
        CVocalsManager manager(&dialogue, clock);
        CLogCapture log;
        EXPECT_TRUE(manager.InitializeSystem());
        EXPECT_EQ(manager.GetTypeCount(), c.m_Types);
        EXPECT_EQ(manager.GetGlobalFilter(1) != nullptr, c.m_File);
        manager.Shutdown();
    }
}

TEST_F(CVocalsFilesTest, EntitiesLoadTheCompiledTuningNamedByTheirProperty)
{
    struct SCase
    {
        const char* m_Property; // null: no property
        bool m_Events;
        const char* m_Warning;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"sound/hunter.vocals", true, nullptr, "the property names the source; the compiled file is loaded"},
        {"sound/absent.vocals", false, "Error loading vocals tuning 'sound/absent.vocalsc' ; 1",
         "a missing tuning leaves the entity without events"},
        {"", true, nullptr, "an empty property changes nothing"},
        {nullptr, true, nullptr, "an absent property changes nothing"},
    };
    m_Data.Write(VOCALS_SETTINGS_FILE, AsText(SettingsBlock()));
    m_Data.Write("sound/hunter.vocalsc", AsText(DefinitionBlock()));
    Mount();
    CFakeDialogueHost host;
    CDialogueManager dialogue(host);
    dialogue.Initialize();
    dialogue.m_ShowFilteredRequests = true;
    CFakeVocalsClock clock;
    CVocalsManager manager(&dialogue, clock);
    ASSERT_TRUE(manager.InitializeSystem());
    const u32 property = HashString("vocals");
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CFileVocals vocals(manager, 0);
        vocals.LoadTuning("sound/hunter.vocalsc");
        std::vector<u8> block =
            c.m_Property ? Block(Node("character", {TextSlot("vocals", c.m_Property)})) : Block(Node("character", {}));
        const SRuntimeContainerInstance character =
            SRuntimeContainerInstance::Root(block.data()).FindChild(HashString("character"));
        CLogCapture log;
        vocals.ReadTuningProperty(character, property);
#if VD_LOG_ENABLED
        if (c.m_Warning)
        {
            EXPECT_EQ(log.Count(c.m_Warning), 1u);
        }
#endif
        host.m_DebugLines.clear();
        vocals.TriggerEvent(1000);
        vocals.Update(0.0f);
        EXPECT_EQ(host.SawDebug("Vocal event 0x3e8 not found"), !c.m_Events);
    }
    manager.Shutdown();
}
