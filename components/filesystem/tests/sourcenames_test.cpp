// Source to runtime file names and path hashes.
#include <gtest/gtest.h>

#include <cstring>

#include "components/filesystem/sourcenames.h"
#include "libs/testsupport/logcapture.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

TEST(SourceNames, Conversion)
{
    struct SCase
    {
        const char* m_Source;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"textures/grass.tga", "textures/grass.ddsc", "tga becomes ddsc"},
        {"textures/grass.dds", "textures/grass.ddsc", "dds gets a c"},
        {"models/a.model_xml", "models/a.modelc", "model_xml"},
        {"x.DDS", "x.DDS", "the comparison is case-sensitive"},
        {"animations/run.anim", "animations/run.ban", "anim"},
        {"animations/run.hkanim", "animations/run.ban", "hkanim"},
        {"settings/foo.xml", "settings/foo.bin", "xml"},
        {"notes.txt", "notes.txt", "an extension not in the table"},
        {"readme", "readme", "no dot"},
        {"a.b/c.dds", "a.b/c.ddsc", "only the last dot counts"},
        {"name.", "name.", "a name ending in a dot"},
        {"fx/blast.afsm", "fx/blast.afsmb", "a b-suffixed extension"},
        {"ui/main.bts", "ui/main.btc", "bts"},
        {"g/x.gsr", "g/x.gsc", "gsr"},
        {"k/missions.kzmissions", "k/missions.kzmissionsc", "the last row"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char buffer[64];
        EXPECT_TRUE(ConvertToRuntimeFileName(c.m_Source, buffer, sizeof(buffer)));
        EXPECT_STREQ(buffer, c.m_Expected);
    }
}

TEST(SourceNames, LookupAndExtension)
{
    EXPECT_STREQ(LookupRuntimeExtension("vehicle_physics_xml"), "physicsc");
    EXPECT_STREQ(LookupRuntimeExtension("skeleton"), "bsk");
    EXPECT_STREQ(LookupRuntimeExtension("ddsc"), "") << "whole-text comparison";
    EXPECT_STREQ(LookupRuntimeExtension(""), "");
    EXPECT_STREQ(GetRuntimeExtension("a/b.rdd"), "brdd");
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    EXPECT_STREQ(GetRuntimeExtension("noext"), "");
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Asserts()[0].m_Message, "No file extension");
#endif
}

TEST(SourceNames, ABufferTooSmallIsReportedAndNeverOverrun)
{
    char exact[12];
    EXPECT_TRUE(ConvertToRuntimeFileName("grass.tga", exact, sizeof(exact))) << "11 characters and the zero fit";
    EXPECT_STREQ(exact, "grass.ddsc");
    char small[10] = "xxxxxxxxx";
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
#endif
    EXPECT_FALSE(ConvertToRuntimeFileName("grass.tga", small, 10));
    EXPECT_STREQ(small, "");
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("(size_t)bufsz > prepend_len + extension_len"));
#endif
    char cut[5];
    EXPECT_FALSE(ConvertToRuntimeFileName("notes.txt", cut, sizeof(cut))) << "an unchanged copy that is cut";
    EXPECT_STREQ(cut, "note") << "and still terminated";
}

TEST(SourceNames, RuntimeContainerPathHash)
{
    const u32 as_int = HashString("as_int");
    const u32 as_text = HashString("as_text");
    const u32 empty = HashString("empty");
    const u32 as_float = HashString("as_float");
    SRtpcNode root;
    root.m_Slots = {SRtpcSlot::Int(as_int, 0x12345678), SRtpcSlot::String(as_text, "a.dds"),
                    SRtpcSlot::String(empty, ""), SRtpcSlot{as_float, 2, 0x3f800000, {}, 4}};
    std::sort(root.m_Slots.begin(), root.m_Slots.end(),
              [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
    const std::vector<u8> block = CRtpcBuilder::Build(2, root);
    const SRuntimeContainerInstance instance = SRuntimeContainerInstance::Root(block.data());

    CLogCapture log;
    u32 hash = 0;
    EXPECT_TRUE(GetPathHash(instance, as_int, &hash));
    EXPECT_EQ(hash, 0x12345678u);
    EXPECT_TRUE(log.Lines().empty()) << "a stored hash is read without a log line";

    EXPECT_TRUE(GetPathHash(instance, as_text, &hash));
    EXPECT_EQ(hash, HashString("a.ddsc"));
#if VD_LOG_ENABLED
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].m_Channel, "FILENAMES");
    EXPECT_EQ(log.Lines()[0].m_Severity, E_LOG_ERROR);
    EXPECT_NE(log.Lines()[0].m_Message.find("Reading path [a.dds] the slow way."), std::string::npos);
#endif
    struct SCase
    {
        u32 m_Name;
        const char* m_pWhy;
    };
    const SCase misses[] = {{empty, "an empty text"}, {as_float, "a float"}, {HashString("absent"), "missing"}};
    for (const SCase& c : misses)
    {
        SCOPED_TRACE(c.m_pWhy);
        hash = 99;
        EXPECT_FALSE(GetPathHash(instance, c.m_Name, &hash));
        EXPECT_EQ(hash, 0u);
    }
}

TEST(SourceNames, PropertyContainerPathHash)
{
    THashedPropertyContainer container;
    container.GetOrInsertValue(1).Set("textures/grass.tga");
    container.GetOrInsertValue(2).Set(i32(7));
    container.GetOrInsertValue(3).Set("");
    EXPECT_EQ(GetPropertyPathHash(container, 1), HashString("textures/grass.ddsc"));
    struct SCase
    {
        u32 m_Key;
        const char* m_pWhy;
    };
    const SCase cases[] = {{4, "a missing key"}, {2, "an integer value"}, {3, "an empty text"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(GetPropertyPathHash(container, c.m_Key), 0xDEADBEEFu);
        EXPECT_EQ(FindPropertyText(container, c.m_Key), nullptr);
    }
}
