// Property files: choosing the XML or binary form from a file name, and the reader that fills a
// property container from either form (XML through the simple XML parser, binary runtime blocks).
#pragma once

#include <string>
#include <vector>

#include "engine/property/propertycontainer.h"
#include "engine/property/propertyconversion.h"
#include "engine/property/runtimecontainer.h"
#include "engine/property/simplexmlparser.h"
#include "engine/property/stream.h"

enum ELoadFormat : i32
{
    E_LOAD_FORMAT_XML = 0,
    E_LOAD_FORMAT_FROM_NAME = 1,
    E_LOAD_FORMAT_BINARY = 2,
    E_LOAD_FORMAT_UNKNOWN = 3,
};

namespace NPropertyFile
{
/// 0 for "xml"/"XML", 2 for "bin"/"BIN", a registered extension's number, else 3.
i32 GetLoadFormat(const char* file_name);
/// Maps an extension (case-sensitive, without the dot) to a format, replacing an earlier mapping.
void RegisterLoadFormat(const char* extension, i32 format);
/// Everything after the last "." of the whole name (directories included); "" without a dot.
std::string GetExtension(const char* file_name);
/// The start of the token at *cursor (it runs to the next "," or the end, unterminated); moves the
/// cursor past that ",". Null only when the cursor already stands at the end.
const char* NextToken(const char** cursor);

/// Parses the XML text form of a value of the named type ("int", "float", "string", "vec2", "vec",
/// "vec4", "mat", "vec_int", "vec_float", "vec_byte", "objectid", "vec_events"); lists are
/// comma-separated, a matrix is 16 floats in row order, an event is two numbers (name hash, name
/// space). False for an unknown type name.
bool ParseValue(const std::string& type_name, const std::string& text, NVariant& value);
} // namespace NPropertyFile

/// Reads property files into a container: "object" elements with a "name" attribute are child
/// containers ("type" becomes their "_CLASS" string), "value" elements with "name" and "type"
/// attributes are values; other elements are passed over.
template <class TContainer>
class TPropertyFile : public CSimpleXMLParserCallbacks
{
public:
    /// Loads `stream` into `target` (merging). Format 1 derives the form from the stream's name.
    /// The binary form is a runtime block and fills hashed containers only. Returns false with an
    /// error line on channel "DEFAULT" when the stream cannot be read in that form.
    bool Load(CStream& stream, TContainer& target, i32 format, u32 flags = 0, u32 limit = 0);

    void StartElement(const std::string& name, const TXmlAttributes& attributes) override;
    i32 EndElement(const std::string& name, const TXmlAttributes& attributes, const std::string& text) override;
    i32 EmptyElement(const std::string& name, const TXmlAttributes& attributes) override;

private:
    void SetValue(const std::string& tag, const TXmlAttributes& attributes, const std::string& text);

    std::vector<TContainer*> m_Stack;
    std::string m_FileName;
};
