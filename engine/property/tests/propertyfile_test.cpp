// Property files: form selection by name, comma tokens, and loading the XML and binary forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/property/propertyfile.h"
#include "libs/testsupport/logcapture.h"

TEST(PropertyFile, LoadFormatFromTheName)
{
    struct SCase
    {
        const char* m_Name;
        i32 m_Format;
        const char* m_pWhy;
    };
    const SCase before[] = {
        {"data/settings.xml", E_LOAD_FORMAT_XML, "xml"},
        {"DATA.BIN", E_LOAD_FORMAT_BINARY, "upper-case bin"},
        {"a.Xml", E_LOAD_FORMAT_UNKNOWN, "mixed case is not xml"},
        {"archive.old/readme", E_LOAD_FORMAT_UNKNOWN, "the extension is old/readme"},
        {"nodot", E_LOAD_FORMAT_UNKNOWN, "no dot at all"},
        {"a.abc", E_LOAD_FORMAT_UNKNOWN, "not registered yet"},
    };
    for (const SCase& c : before)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(NPropertyFile::GetLoadFormat(c.m_Name), c.m_Format);
    }
    EXPECT_EQ(NPropertyFile::GetExtension("archive.old/readme"), "old/readme");
    NPropertyFile::RegisterLoadFormat("abc", E_LOAD_FORMAT_BINARY);
    EXPECT_EQ(NPropertyFile::GetLoadFormat("a.abc"), E_LOAD_FORMAT_BINARY);
    NPropertyFile::RegisterLoadFormat("abc", E_LOAD_FORMAT_XML);
    EXPECT_EQ(NPropertyFile::GetLoadFormat("a.abc"), E_LOAD_FORMAT_XML);
}

TEST(PropertyFile, CommaTokens)
{
    struct SCase
    {
        const char* m_Text;
        std::vector<std::string> m_Tokens; // each token up to its comma
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"1,2,3", {"1", "2", "3"}, "three tokens"},
        {"1,,2", {"1", "", "2"}, "an empty token between two commas"},
        {"", {}, "nothing at the end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const char* cursor = c.m_Text;
        std::vector<std::string> tokens;
        while (const char* token = NPropertyFile::NextToken(&cursor))
            tokens.push_back(std::string(token, std::strcspn(token, ",")));
        EXPECT_EQ(tokens, c.m_Tokens);
    }
}

TEST(PropertyFile, LoadsTheXmlForm)
{
    const std::string xml = "<?xml version=\"1.0\"?>\n"
                            "<value name=\"speed\" type=\"float\">2.5</value>\n"
                            "<value name=\"count\" type=\"int\">-3</value>\n"
                            "<value name=\"label\" type=\"string\">two words</value>\n"
                            "<value name=\"pos\" type=\"vec\">1,2,3</value>\n"
                            "<value name=\"ids\" type=\"vec_int\">4,5</value>\n"
                            "<value name=\"id\" type=\"objectid\">0x0001000200030004</value>\n"
                            "<value name=\"empty\" type=\"string\"/>\n"
                            "<object name=\"bookmark_0\" type=\"Camera\">\n"
                            "  <value name=\"fov\" type=\"float\">1</value>\n"
                            "  <object name=\"inner\"/>\n"
                            "</object>\n";
    CRamStream stream(static_cast<const void*>(xml.data()), xml.size(), "props.xml");
    THashedPropertyContainer container;
    TPropertyFile<THashedPropertyContainer> file;
    CLogCapture log;
    ASSERT_TRUE(file.Load(stream, container, E_LOAD_FORMAT_FROM_NAME));
    EXPECT_EQ(log.Lines().size(), 0u);
    EXPECT_EQ(container.GetValue(HashString("speed")).Get<f32>(), 2.5f);
    EXPECT_EQ(container.GetValue(HashString("count")).Get<i32>(), -3);
    EXPECT_EQ(container.GetValue(HashString("label")).Get<std::string>(), "two words");
    EXPECT_EQ(container.GetValue(HashString("pos")).Get<CVector3f>().z, 3.0f);
    EXPECT_EQ(container.GetValue(HashString("ids")).Get<std::vector<i32>>(), (std::vector<i32>{4, 5}));
    EXPECT_EQ(container.GetValue(HashString("id")).Get<SObjectID>().GetValue(), 0x0001000200030004ull);
    EXPECT_EQ(container.GetValue(HashString("empty")).Get<std::string>(), "");
    const THashedPropertyContainer* bookmark = container.FindChild(HashString("bookmark_0"));
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->GetValue(HashString("_CLASS")).Get<std::string>(), "Camera");
    EXPECT_EQ(bookmark->GetValue(HashString("fov")).Get<f32>(), 1.0f);
    EXPECT_NE(bookmark->FindChild(HashString("inner")), nullptr);

    // Text keys keep their names.
    stream.SetPosition(0);
    TIdStringPropertyContainer named;
    TPropertyFile<TIdStringPropertyContainer> named_file;
    ASSERT_TRUE(named_file.Load(stream, named, E_LOAD_FORMAT_XML));
    std::string path;
    const TIdStringPropertyContainer& inner = named.GetOrCreateChildByPath("bookmark_0/inner");
    EXPECT_TRUE(named.GetChildPath(&inner, path));
    EXPECT_EQ(path, "bookmark_0/inner");
}

TEST(PropertyFile, BadXmlIsReported)
{
    struct SCase
    {
        const char* m_Xml;
        bool m_Loaded;
        const char* m_Message;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"<value type=\"int\">1</value>", true, "Error Parsing bad.xml: tag='value': No name in tag!!",
         "a value without a name"},
        {"<value name=\"n\">1</value>", true, "Error Parsing bad.xml: tag='value' name='n': No type in tag!!",
         "a value without a type"},
        {"<value name=\"n\" type=\"quaternion\">1</value>", true, "Unknown type 'quaternion'", "an unknown type"},
        {"<object name=\"open\">", false, "Start/End tag mismatch!", "an object never closed"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string xml = c.m_Xml;
        CRamStream stream(static_cast<const void*>(xml.data()), xml.size(), "bad.xml");
        THashedPropertyContainer container;
        TPropertyFile<THashedPropertyContainer> file;
        CLogCapture log;
        EXPECT_EQ(file.Load(stream, container, E_LOAD_FORMAT_XML), c.m_Loaded);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Message));
#endif
        EXPECT_EQ(container.FindValue(HashString("n")), nullptr);
    }
}

TEST(PropertyFile, LoadsTheBinaryForm)
{
    THashedPropertyContainer source;
    source.GetOrInsertValue(0x10).Set("sound");
    source.GetOrInsertChild(HashString("sound_module")).GetOrInsertValue(0x20).Set(3);
    std::vector<u8> block;
    ASSERT_TRUE(ConvertToRuntimeContainer(block, 0, source, "module"));

    // Read from an unaligned copy: the reader realigns the block itself.
    std::vector<u8> shifted(block.size() + 1);
    std::copy(block.begin(), block.end(), shifted.begin() + 1);
    CRamStream stream(static_cast<const void*>(shifted.data() + 1), block.size(), "module.bin");
    THashedPropertyContainer loaded;
    TPropertyFile<THashedPropertyContainer> file;
    ASSERT_TRUE(file.Load(stream, loaded, E_LOAD_FORMAT_BINARY, 1, 5000));
    EXPECT_EQ(loaded.GetValue(0x10).Get<std::string>(), "sound");
    EXPECT_EQ(loaded.GetChild(HashString("sound_module")).GetValue(0x20).Get<i32>(), 3);

    struct SCase
    {
        std::vector<u8> m_Bytes;
        i32 m_Format;
        const char* m_Message;
        const char* m_pWhy;
    };
    std::vector<u8> cut(block.begin(), block.begin() + 30);
    const SCase cases[] = {
        {cut, E_LOAD_FORMAT_BINARY, "is no valid runtime container (E_RUNTIME_CONTAINER_OUT_OF_BOUNDS)", "a cut block"},
        {{'<', 'a', '/', '>'}, E_LOAD_FORMAT_BINARY, "(E_RUNTIME_CONTAINER_TOO_SMALL)", "XML text given as binary"},
        {block, E_LOAD_FORMAT_UNKNOWN, "Unsupported load format", "an unknown format"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CRamStream bad(static_cast<const void*>(c.m_Bytes.data()), c.m_Bytes.size(), "bad.bin");
        THashedPropertyContainer container;
        CLogCapture log;
        EXPECT_FALSE(file.Load(bad, container, c.m_Format));
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Message));
#endif
    }
    TIdStringPropertyContainer named;
    TPropertyFile<TIdStringPropertyContainer> named_file;
    CLogCapture log;
    stream.SetPosition(0);
    EXPECT_FALSE(named_file.Load(stream, named, E_LOAD_FORMAT_BINARY)) << "binary blocks hold no key texts";
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Unsupported load format"));
#endif
}
