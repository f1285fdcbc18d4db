// Load-format selection and the property-file reader for the XML and binary forms.
#include "engine/property/propertyfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "libs/corelibs/base/log.h"

namespace NPropertyFile
{
namespace
{
// Extensions registered for the process; kept until the end of the process.
std::map<std::string, i32>*& Registry()
{
    static std::map<std::string, i32>* s_Registry = nullptr;
    return s_Registry;
}

// The numbers of a comma-separated list, each parsed by `parse` from its token.
template <class T, class F>
std::vector<T> ParseList(const std::string& text, F&& parse)
{
    std::vector<T> values;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return values;
    const char* cursor = text.c_str();
    while (const char* token = NextToken(&cursor))
    {
        const char* end = std::strchr(token, ',');
        std::string item(token, end ? size_t(end - token) : std::strlen(token));
        values.push_back(parse(item.c_str()));
    }
    return values;
}

f32 ParseFloat(const char* text)
{
    return std::strtof(text, nullptr);
}

i32 ParseInt(const char* text)
{
    return i32(std::strtoll(text, nullptr, 0));
}

u32 ParseU32(const char* text)
{
    return u32(std::strtoull(text, nullptr, 0));
}

// Fixed-size float values: missing components read as 0.
std::vector<f32> ParseFloats(const std::string& text, size_t count)
{
    std::vector<f32> values = ParseList<f32>(text, ParseFloat);
    values.resize(count, 0.0f);
    return values;
}
} // namespace

std::string GetExtension(const char* file_name)
{
    const char* dot = std::strrchr(file_name, '.');
    return dot ? std::string(dot + 1) : std::string();
}

i32 GetLoadFormat(const char* file_name)
{
    std::string extension = GetExtension(file_name);
    if (extension.empty())
        return E_LOAD_FORMAT_UNKNOWN;
    if (extension == "xml" || extension == "XML")
        return E_LOAD_FORMAT_XML;
    if (extension == "bin" || extension == "BIN")
        return E_LOAD_FORMAT_BINARY;
    if (Registry())
    {
        auto found = Registry()->find(extension);
        if (found != Registry()->end())
            return found->second;
    }
    return E_LOAD_FORMAT_UNKNOWN;
}

void RegisterLoadFormat(const char* extension, i32 format)
{
    if (!Registry())
        Registry() = new std::map<std::string, i32>();
    (*Registry())[extension] = format;
}

const char* NextToken(const char** cursor)
{
    const char* start = *cursor;
    if (*start == '\0')
        return nullptr;
    const char* comma = std::strchr(start, ',');
    *cursor = comma ? comma + 1 : start + std::strlen(start);
    return start;
}

bool ParseValue(const std::string& type_name, const std::string& text, NVariant& value)
{
    if (type_name == "int")
        value.Set(ParseInt(text.c_str()));
    else if (type_name == "float")
        value.Set(ParseFloat(text.c_str()));
    else if (type_name == "string")
        value.Set(text);
    else if (type_name == "vec2")
    {
        std::vector<f32> f = ParseFloats(text, 2);
        value.Set(CVector2f(f[0], f[1]));
    }
    else if (type_name == "vec")
    {
        std::vector<f32> f = ParseFloats(text, 3);
        value.Set(CVector3f(f[0], f[1], f[2]));
    }
    else if (type_name == "vec4")
    {
        std::vector<f32> f = ParseFloats(text, 4);
        value.Set(CVector4f(f[0], f[1], f[2], f[3]));
    }
    else if (type_name == "mat")
        value.Set(CMatrix4f(ParseFloats(text, 16).data()));
    else if (type_name == "vec_int")
        value.Set(ParseList<i32>(text, ParseInt));
    else if (type_name == "vec_float")
        value.Set(ParseList<f32>(text, ParseFloat));
    else if (type_name == "vec_byte")
        value.Set(ParseList<u8>(text, [](const char* t) { return u8(ParseU32(t)); }));
    else if (type_name == "objectid")
        value.Set(SObjectID::FromValue(std::strtoull(text.c_str(), nullptr, 0)));
    else if (type_name == "vec_events")
    {
        std::vector<u32> numbers = ParseList<u32>(text, ParseU32);
        std::vector<SVariantEventId> events;
        for (size_t i = 0; i + 1 < numbers.size(); i += 2)
            events.push_back({numbers[i], numbers[i + 1]});
        value.Set(std::move(events));
    }
    else
        return false;
    return true;
}
} // namespace NPropertyFile

namespace
{
u32 MakeKey(const std::string& name, const u32*)
{
    return HashString(name.c_str());
}

TPropertyIdString MakeKey(const std::string& name, const TPropertyIdString*)
{
    return TPropertyIdString(name);
}

template <class TContainer>
typename TContainer::TKeyType KeyOf(const std::string& name)
{
    return MakeKey(name, static_cast<const typename TContainer::TKeyType*>(nullptr));
}

const std::string* FindAttribute(const TXmlAttributes& attributes, const char* name)
{
    auto found = attributes.find(name);
    return found != attributes.end() ? &found->second : nullptr;
}
} // namespace

template <class TContainer>
bool TPropertyFile<TContainer>::Load(CStream& stream, TContainer& target, i32 format, u32, u32)
{
    m_FileName = stream.GetName();
    if (format == E_LOAD_FORMAT_FROM_NAME)
        format = NPropertyFile::GetLoadFormat(m_FileName.c_str());

    if (format == E_LOAD_FORMAT_XML)
    {
        m_Stack.assign(1, &target);
        CSimpleXMLParser parser;
        parser.Start(&stream, this);
        while (parser.IsSuspended())
            parser.Continue();
        bool balanced = parser.GetState() == E_XML_STATE_FINISHED && m_Stack.size() == 1;
        m_Stack.clear();
        if (!balanced)
            VD_LOG_ERROR("DEFAULT", "Start/End tag mismatch!");
        return balanced;
    }

    if (format == E_LOAD_FORMAT_BINARY)
    {
        if constexpr (std::is_same_v<TContainer, THashedPropertyContainer>)
        {
            std::string bytes = stream.ReadAll();
            // A block is read in place at a 4-byte aligned address.
            std::vector<u32> block((bytes.size() + 3) / 4);
            if (!bytes.empty())
                std::memcpy(block.data(), bytes.data(), bytes.size());
            ERuntimeContainerCheck check = RuntimeContainerValidate(block.data(), bytes.size());
            if (check != E_RUNTIME_CONTAINER_VALID)
            {
                VD_LOG_ERROR("DEFAULT", "Property file \"%s\" is no valid runtime container (%s)", m_FileName.c_str(),
                             RuntimeContainerCheckName(check));
                return false;
            }
            return ConvertFromRuntimeContainer(target, SRuntimeContainerInstance::Root(block.data()));
        }
    }

    VD_LOG_ERROR("DEFAULT", "Unsupported load format");
    return false;
}

template <class TContainer>
void TPropertyFile<TContainer>::StartElement(const std::string& name, const TXmlAttributes& attributes)
{
    if (name != "object" && name != "subobject")
        return;
    const std::string* child_name = FindAttribute(attributes, "name");
    if (!child_name)
    {
        VD_LOG_ERROR("DEFAULT", "Error Parsing %s: tag='%s': No name in tag!!", m_FileName.c_str(), name.c_str());
        child_name = &name;
    }
    TContainer& child = m_Stack.back()->GetOrInsertChild(KeyOf<TContainer>(*child_name));
    const std::string* type = FindAttribute(attributes, "type");
    if (name == "object" && type)
        child.GetOrInsertValue(KeyOf<TContainer>("_CLASS")).Set(*type);
    m_Stack.push_back(&child);
}

template <class TContainer>
i32 TPropertyFile<TContainer>::EndElement(const std::string& name, const TXmlAttributes& attributes,
                                          const std::string& text)
{
    if ((name == "object" || name == "subobject") && m_Stack.size() > 1)
        m_Stack.pop_back();
    else if (name == "value")
        SetValue(name, attributes, text);
    return 0;
}

template <class TContainer>
i32 TPropertyFile<TContainer>::EmptyElement(const std::string& name, const TXmlAttributes& attributes)
{
    if (name == "object" || name == "subobject")
    {
        StartElement(name, attributes);
        if (m_Stack.size() > 1)
            m_Stack.pop_back();
    }
    else if (name == "value")
        SetValue(name, attributes, std::string());
    return 0;
}

template <class TContainer>
void TPropertyFile<TContainer>::SetValue([[maybe_unused]] const std::string& tag, const TXmlAttributes& attributes,
                                         const std::string& text)
{
    const std::string* name = FindAttribute(attributes, "name");
    const std::string* type = FindAttribute(attributes, "type");
    if (!name)
    {
        VD_LOG_ERROR("DEFAULT", "Error Parsing %s: tag='%s': No name in tag!!", m_FileName.c_str(), tag.c_str());
        return;
    }
    if (!type)
    {
        VD_LOG_ERROR("DEFAULT", "Error Parsing %s: tag='%s' name='%s': No type in tag!!", m_FileName.c_str(),
                     tag.c_str(), name->c_str());
        return;
    }
    NVariant value;
    if (!NPropertyFile::ParseValue(*type, text, value))
    {
        VD_LOG_ERROR("DEFAULT", "Error Parsing %s: tag='%s' name='%s': Unknown type '%s'!!", m_FileName.c_str(),
                     tag.c_str(), name->c_str(), type->c_str());
        return;
    }
    m_Stack.back()->GetOrInsertValue(KeyOf<TContainer>(*name)) = std::move(value);
}

template class TPropertyFile<THashedPropertyContainer>;
template class TPropertyFile<TIdStringPropertyContainer>;
