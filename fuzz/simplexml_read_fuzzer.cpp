// libFuzzer target for the simple XML parser on its own: every element, attribute and text it reports
// is collected, and a parse that suspends at each element is resumed to its end; the open-element count
// never passes the depth limit.
#include <string>

#include "engine/property/simplexmlparser.h"
#include "engine/property/stream.h"
#include "fuzz/fuzzsupport.h"

namespace
{
class CCollector : public CSimpleXMLParserCallbacks
{
public:
    explicit CCollector(bool suspend) : m_Suspend(suspend) {}
    void StartElement(const std::string& name, const TXmlAttributes& attributes) override
    {
        m_Bytes += name.size() + attributes.size();
        ++m_Depth;
        FuzzCheck(m_Depth <= XML_MAX_DEPTH + 1);
    }
    i32 EndElement(const std::string& name, const TXmlAttributes& attributes, const std::string& text) override
    {
        m_Bytes += name.size() + text.size();
        for (const auto& [key, value] : attributes)
            m_Bytes += key.size() + value.size();
        --m_Depth;
        return m_Suspend ? 1 : 0;
    }
    i32 EmptyElement(const std::string& name, const TXmlAttributes& attributes) override
    {
        m_Bytes += name.size() + attributes.size();
        return m_Suspend ? 1 : 0;
    }
    u64 m_Bytes = 0;
    i64 m_Depth = 0;
    bool m_Suspend;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    for (bool suspend : {false, true})
    {
        CRamStream stream(static_cast<const void*>(data), size, "fuzz.xml");
        CCollector collector(suspend);
        CSimpleXMLParser parser;
        parser.Start(&stream, &collector);
        // Each resumption consumes an end or empty tag of the input, so this ends.
        for (size_t resumed = 0; parser.IsSuspended() && resumed <= size; ++resumed)
            parser.Continue();
        FuzzCheck(!parser.IsSuspended());
        FuzzCheck(parser.GetDepth() <= XML_MAX_DEPTH);
    }
    return 0;
}
