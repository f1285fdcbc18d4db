// Simple XML parser: element events, attributes, comments, end-tag mismatches, suspension and
// input that crosses window boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/property/simplexmlparser.h"
#include "engine/property/stream.h"
#include "libs/testsupport/logcapture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::string Attributes(const TXmlAttributes& attributes)
{
    std::string text;
    for (const auto& [name, value] : attributes)
        text += (text.empty() ? "[" : ",") + name + "=" + value;
    return text.empty() ? text : text + "]";
}

class CRecorder : public CSimpleXMLParserCallbacks
{
public:
    void StartElement(const std::string& name, const TXmlAttributes& attributes) override
    {
        m_Events.push_back("start:" + name + Attributes(attributes));
    }
    i32 EndElement(const std::string& name, const TXmlAttributes& attributes, const std::string& text) override
    {
        m_Events.push_back("end:" + name + Attributes(attributes) + "'" + text + "'");
        return name == m_SuspendAt ? 1 : 0;
    }
    i32 EmptyElement(const std::string& name, const TXmlAttributes& attributes) override
    {
        m_Events.push_back("empty:" + name + Attributes(attributes));
        return name == m_SuspendAt ? 1 : 0;
    }

    std::string Joined() const
    {
        std::string text;
        for (const std::string& e : m_Events)
            text += (text.empty() ? "" : " ") + e;
        return text;
    }

    std::vector<std::string> m_Events;
    std::string m_SuspendAt;
};

struct SParsed
{
    i32 m_State;
    std::string m_Events;
};

SParsed ParseText(const std::string& text)
{
    CRamStream stream(static_cast<const void*>(text.data()), text.size(), "test.xml");
    CRecorder recorder;
    CSimpleXMLParser parser;
    parser.Start(&stream, &recorder);
    return {parser.GetState(), recorder.Joined()};
}
} // namespace

TEST(SimpleXMLParser, WellFormedDocuments)
{
    struct SCase
    {
        const char* m_Xml;
        const char* m_Events;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"<?xml version=\"1.0\"?>\n<root>hi</root>\n", "start:root end:root'hi'",
         "a declaration and one root element"},
        {"<a x=\"1\" y=\"two words\"/>", "empty:a[x=1,y=two words]", "a self-closing tag with attributes"},
        {"<a>first<b/>second</a>", "start:a empty:b end:a'first'", "only the text before the first child counts"},
        {"<a b c=\"1\">t</a>", "start:a end:a'=\"1\">t'", "an attribute without a value ends the attribute list"},
        {"<a x=\"1\" x=\"2\"></a>", "start:a[x=2] end:a[x=2]''", "a repeated attribute replaces the earlier value"},
        {"<a><!-- c - -> -- --></a><!-- end -->", "start:a end:a''", "comments, one closing the document"},
        {"<a x=\"\" y=\"&amp;\"/>", "empty:a[x=,y=&amp;]", "empty values and no entity decoding"},
        {"", "", "an empty document"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        SParsed parsed = ParseText(c.m_Xml);
        EXPECT_EQ(parsed.m_State, E_XML_STATE_FINISHED);
        EXPECT_EQ(parsed.m_Events, c.m_Events);
        EXPECT_EQ(log.Lines().size(), 0u);
    }
}

TEST(SimpleXMLParser, BrokenDocumentsAreLogged)
{
    struct SCase
    {
        const char* m_Xml;
        i32 m_State;
        const char* m_Message;
        size_t m_Count;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"<a><b></c></b></a>", E_XML_STATE_FINISHED,
         "Tag mismatch. End tag c not matching b line 1 in file \"test.xml\"", 1,
         "a mismatched end tag is logged and the element stays open"},
        {"</x><a/>", E_XML_STATE_FINISHED, "Tag mismatch. End tag x line 1, missing parent in file \"test.xml\"!!", 1,
         "an end tag without a parent"},
        {"<a><b>text", E_XML_STATE_FAILED, "Unexpected eof in xml source stream \"test.xml\"", 1,
         "the input ends inside element text"},
        {"<a><b></b>", E_XML_STATE_FAILED, "Unexpected eof while parsing xml stream in file \"test.xml\"", 2,
         "the input ends with an element open: logged by its level and the document level"},
        {"<!-- never closed", E_XML_STATE_FINISHED, "Eof reached in a comment in file \"test.xml\"", 1,
         "an unterminated comment"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        SParsed parsed = ParseText(c.m_Xml);
        EXPECT_EQ(parsed.m_State, c.m_State);
#if VD_LOG_ENABLED
        EXPECT_EQ(log.Count(c.m_Message), c.m_Count);
#endif
        for (const CLogCapture::SLine& line : log.Lines())
        {
            EXPECT_EQ(line.m_Channel, "ULVCORE");
            EXPECT_EQ(line.m_Severity, E_LOG_ERROR);
        }
    }
    CLogCapture log;
    EXPECT_EQ(ParseText("<a><b></c></b></a>").m_Events, "start:a start:b end:b'' end:a''");
}

TEST(SimpleXMLParser, SuspendAndContinue)
{
    const std::string text = "<list><item>1</item><item2>2</item2></list>";
    CRamStream stream(static_cast<const void*>(text.data()), text.size(), "suspend.xml");
    CRecorder recorder;
    recorder.m_SuspendAt = "item";
    CSimpleXMLParser parser;
    EXPECT_FALSE(parser.Continue()) << "nothing to continue before a start";
    parser.Start(&stream, &recorder);
    EXPECT_TRUE(parser.IsSuspended());
    EXPECT_FALSE(parser.IsFinished());
    EXPECT_EQ(recorder.Joined(), "start:list start:item end:item'1'");
    EXPECT_EQ(parser.GetDepth(), 1u);

    // Continuing resumes at the innermost open element: its level ends with its own end tag.
    recorder.m_SuspendAt = "list";
    EXPECT_TRUE(parser.Continue());
    EXPECT_TRUE(parser.IsSuspended());
    EXPECT_EQ(recorder.Joined(), "start:list start:item end:item'1' start:item2 end:item2'2' end:list''");
    recorder.m_SuspendAt.clear();
    EXPECT_TRUE(parser.Continue());
    EXPECT_EQ(parser.GetState(), E_XML_STATE_FINISHED);
    EXPECT_FALSE(parser.Continue());
}

TEST(SimpleXMLParser, InputCrossesWindowBoundaries)
{
    struct SCase
    {
        std::string m_Xml;
        const char* m_Events;
        const char* m_pWhy;
    };
    const std::string blank(2 * XML_WINDOW_SIZE, ' ');
    const std::string filler(XML_WINDOW_SIZE - 3, ' ');
    const std::string long_value(3 * XML_WINDOW_SIZE, 'v');
    const SCase cases[] = {
        {"<a/>" + blank + "<b/>", "empty:a empty:b", "a window of nothing but white space does not end the document"},
        {"<a><b/>" + blank + "</a><c/>", "start:a empty:b end:a'' empty:c", "nor does it end an open element"},
        {filler + "<abcdef x=\"1\"/>", "empty:abcdef[x=1]", "a tag split by the window's end"},
        {"<a v=\"" + long_value + "\"/>", nullptr, "an attribute value longer than a window"},
        {"<a>" + filler + "\xff" + filler + "</a><b/>", nullptr, "a 0xFF byte in text is kept"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        CRamStream stream(static_cast<const void*>(c.m_Xml.data()), c.m_Xml.size(), "big.xml");
        CRecorder recorder;
        CSimpleXMLParser parser;
        parser.Start(&stream, &recorder);
        EXPECT_EQ(parser.GetState(), E_XML_STATE_FINISHED);
        EXPECT_EQ(log.Lines().size(), 0u);
        if (c.m_Events)
        {
            EXPECT_EQ(recorder.Joined(), c.m_Events);
        }
    }
    SParsed parsed = ParseText("<a v=\"" + long_value + "\"/>");
    EXPECT_EQ(parsed.m_Events.size(), std::string("empty:a[v=]").size() + long_value.size());
    parsed = ParseText("<a>" + filler + "\xff" + filler + "</a><b/>");
    EXPECT_EQ(parsed.m_Events, "start:a end:a'" + filler + "\xff" + filler + "' empty:b");
}

TEST(SimpleXMLParser, HostileInputFailsCleanly)
{
    std::string deep;
    for (u32 i = 0; i < XML_MAX_DEPTH + 1; ++i)
        deep += "<e>";
    {
        CLogCapture log;
        EXPECT_EQ(ParseText(deep).m_State, E_XML_STATE_FAILED);
#if VD_LOG_ENABLED
        EXPECT_EQ(log.Count("Elements nested deeper than 256"), 1u);
        EXPECT_EQ(log.Lines().size(), 1u) << "the depth failure ends the parse at once";
#endif
    }
    {
        CLogCapture log;
        CAssertRecorder recorder;
        std::string long_name = "<" + std::string(XML_WINDOW_SIZE + 10, 'n') + "/>";
        EXPECT_EQ(ParseText(long_name).m_State, E_XML_STATE_FAILED);
#if VD_LOG_ENABLED
        EXPECT_EQ(log.Count("Token longer than 4095 characters"), 1u);
#endif
    }
    {
        CAssertRecorder recorder;
        CSimpleXMLParser parser;
        CRamStream stream(static_cast<const void*>("<a/>"), 4);
        parser.Start(&stream, nullptr);
        EXPECT_EQ(parser.GetState(), E_XML_STATE_FAILED);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("callback_interface!=0x0"));
#endif
    }
}
