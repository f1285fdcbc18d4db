// The simple XML parser: one recursive parse per open element over the scanner's tokens.
#include "engine/property/simplexmlparser.h"

#include "engine/property/stream.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
enum EXmlSymbol : i32
{
    E_XML_COMMENT_OPEN = 0,
    E_XML_COMMENT_CLOSE = 1,
    E_XML_LESS = 2,
    E_XML_GREATER = 3,
    E_XML_SLASH = 4,
    E_XML_QUESTION = 5,
    E_XML_EQUALS = 6,
    E_XML_QUOTE = 7,
};

// The eight XML symbols, sorted once for the whole process on first use.
const CTokenTable& XmlSymbolTable()
{
    static STokenTableEntry s_Entries[] = {
        {"<!--", E_XML_COMMENT_OPEN}, {"-->", E_XML_COMMENT_CLOSE}, {"<", E_XML_LESS},   {">", E_XML_GREATER},
        {"/", E_XML_SLASH},           {"?", E_XML_QUESTION},        {"=", E_XML_EQUALS}, {"\"", E_XML_QUOTE},
    };
    static const CTokenTable s_Table(s_Entries, i32(ARRAY_LENGTH(s_Entries)));
    return s_Table;
}
} // namespace

const char* XmlStateName(i32 state)
{
    switch (state)
    {
#define VD_XML_STATE_NAME(name, value)                                                                       \
    case value:                                                                                              \
        return #name;
        VD_XML_STATE_LIST(VD_XML_STATE_NAME)
#undef VD_XML_STATE_NAME
    }
    return "Unknown XML parser state";
}

CSimpleXMLParser::CSimpleXMLParser() : m_Input(XML_WINDOW_SIZE), m_Scanner(XML_WINDOW_SIZE)
{
}

CSimpleXMLParser::~CSimpleXMLParser() = default;

bool CSimpleXMLParser::Start(CStream* stream, CSimpleXMLParserCallbacks* callback_interface)
{
    VD_ASSERT(callback_interface!=0x0);
    m_Stream = stream;
    m_Callbacks = callback_interface;
    if (!stream || !callback_interface)
    {
        m_State = E_XML_STATE_FAILED;
        return true;
    }
    m_Abort = false;
    m_Scanner.ClearTruncated();
    m_State = Parse();
    return true;
}

bool CSimpleXMLParser::Continue()
{
    if (m_State != E_XML_STATE_SUSPENDED)
        return false;
    m_State = Parse();
    return true;
}

const char* CSimpleXMLParser::StreamName() const
{
    return m_Stream->GetName().c_str();
}

// Starts the window again from the stream; false once the stream delivers no more bytes. A window of
// nothing but white space is not the end of the input: only an empty refill is.
bool CSimpleXMLParser::RefillWindow()
{
    m_Input.Refill(*m_Stream);
    return m_Input.m_Count > 0;
}

// The next token, refilling the window as often as needed; false at the true end of the input or
// when a token was longer than the token buffer (which fails the parse).
bool CSimpleXMLParser::NextToken()
{
    const CTokenTable& table = XmlSymbolTable();
    for (;;)
    {
        if (m_Scanner.Next(m_Input, table, table, m_Token) == E_SCANNER_TOKEN)
        {
            if (m_Scanner.WasTruncated())
            {
                VD_LOG_ERROR("ULVCORE", "Token longer than %u characters at line %u in file \"%s\"",
                             XML_WINDOW_SIZE - 1, m_Token.GetLine(), StreamName());
                m_Abort = true;
                return false;
            }
            return true;
        }
        if (!RefillWindow())
            return false;
    }
}

bool CSimpleXMLParser::ReadUntilAcrossWindows(char delimiter, std::string& text)
{
    while (m_Scanner.ReadUntil(m_Input, delimiter, text) != E_SCANNER_TOKEN)
        if (!RefillWindow())
            return false;
    return true;
}

i32 CSimpleXMLParser::PeekAcrossWindows()
{
    i32 c = m_Input.Peek();
    while (c == -1 && RefillWindow())
        c = m_Input.Peek();
    return c;
}

// Passes a comment body up to and including "-->"; false when the input ends inside it.
bool CSimpleXMLParser::SkipComment()
{
    std::string discard;
    for (;;)
    {
        discard.clear();
        if (!ReadUntilAcrossWindows('-', discard))
            return false;
        m_Input.Advance();
        i32 c = PeekAcrossWindows();
        while (c == '-')
        {
            m_Input.Advance();
            c = PeekAcrossWindows();
            if (c == '>')
            {
                m_Input.Advance();
                return true;
            }
        }
        if (c == -1)
            return false;
    }
}

// Reads what follows a "<": an end tag, a processing instruction, or a start or self-closing tag
// with its attributes.
CSimpleXMLParser::ETagKind CSimpleXMLParser::ReadTag(std::string& name, TXmlAttributes& attributes)
{
    if (!NextToken())
        return E_TAG_NONE;

    if (m_Token.IsSymbol(E_XML_SLASH))
    {
        if (NextToken() && m_Token.GetKind() == E_TOKEN_IDENTIFIER)
            name = m_Token.m_Text;
        NextToken();
        return E_TAG_END;
    }

    if (m_Token.IsSymbol(E_XML_QUESTION))
    {
        if (!NextToken())
            return E_TAG_NONE;
        bool after_question = false;
        while (NextToken())
        {
            if (after_question && m_Token.IsSymbol(E_XML_GREATER))
                break;
            after_question = m_Token.IsSymbol(E_XML_QUESTION);
        }
        return E_TAG_NONE;
    }

    if (m_Token.GetKind() != E_TOKEN_IDENTIFIER)
        return E_TAG_NONE;

    name = m_Token.m_Text;
    ETagKind kind = E_TAG_START;
    while (NextToken())
    {
        if (m_Token.GetKind() == E_TOKEN_IDENTIFIER)
        {
            std::string attribute = m_Token.m_Text;
            if (!NextToken() || !m_Token.IsSymbol(E_XML_EQUALS))
                return kind;
            if (!NextToken() || !m_Token.IsSymbol(E_XML_QUOTE))
                return kind;
            std::string value;
            bool closed = ReadUntilAcrossWindows('"', value);
            attributes[attribute] = std::move(value);
            if (!closed)
                return kind;
        }
        else if (m_Token.IsSymbol(E_XML_SLASH))
        {
            kind = E_TAG_EMPTY;
        }
        else if (m_Token.IsSymbol(E_XML_GREATER))
        {
            return kind;
        }
    }
    return kind;
}

i32 CSimpleXMLParser::Parse()
{
    std::string text;
    if (!m_Names.empty() && !ReadUntilAcrossWindows('<', text))
    {
        VD_LOG_ERROR("ULVCORE", "Unexpected eof in xml source stream \"%s\"", StreamName());
        return E_XML_STATE_FAILED;
    }

    for (;;)
    {
        if (!NextToken())
        {
            if (m_Abort)
                return E_XML_STATE_FAILED;
            if (!m_Names.empty())
            {
                VD_LOG_ERROR("ULVCORE", "Unexpected eof while parsing xml stream in file \"%s\"", StreamName());
                return E_XML_STATE_FAILED;
            }
            return E_XML_STATE_FINISHED;
        }

        if (m_Token.IsSymbol(E_XML_LESS))
        {
            std::string name;
            TXmlAttributes attributes;
            ETagKind kind = ReadTag(name, attributes);
            if (m_Abort)
                return E_XML_STATE_FAILED;

            if (kind == E_TAG_START)
            {
                if (m_Names.size() >= XML_MAX_DEPTH)
                {
                    VD_LOG_ERROR("ULVCORE", "Elements nested deeper than %u at line %u in file \"%s\"",
                                 XML_MAX_DEPTH, m_Token.GetLine(), StreamName());
                    m_Abort = true;
                    return E_XML_STATE_FAILED;
                }
                m_Callbacks->StartElement(name, attributes);
                m_Names.push_back(std::move(name));
                m_Attributes.push_back(std::move(attributes));
                i32 result = Parse();
                if (result == E_XML_STATE_SUSPENDED)
                    return E_XML_STATE_SUSPENDED;
                if (m_Abort)
                    return E_XML_STATE_FAILED;
            }
            else if (kind == E_TAG_END)
            {
                if (m_Names.empty())
                {
                    VD_LOG_ERROR("ULVCORE", "Tag mismatch. End tag %s line %u, missing parent in file \"%s\"!!",
                                 name.c_str(), m_Token.GetLine(), StreamName());
                }
                else if (name != m_Names.back())
                {
                    VD_LOG_ERROR("ULVCORE", "Tag mismatch. End tag %s not matching %s line %u in file \"%s\"",
                                 name.c_str(), m_Names.back().c_str(), m_Token.GetLine(), StreamName());
                }
                else
                {
                    TXmlAttributes open_attributes = std::move(m_Attributes.back());
                    m_Attributes.pop_back();
                    m_Names.pop_back();
                    return m_Callbacks->EndElement(name, open_attributes, text);
                }
            }
            else if (kind == E_TAG_EMPTY)
            {
                if (m_Callbacks->EmptyElement(name, attributes) == E_XML_STATE_SUSPENDED)
                    return E_XML_STATE_SUSPENDED;
            }
        }
        else if (m_Token.IsSymbol(E_XML_COMMENT_OPEN))
        {
            if (!SkipComment())
                VD_LOG_ERROR("ULVCORE", "Error parsing xml source stream - Eof reached in a comment in file \"%s\"",
                             StreamName());
        }
    }
}
