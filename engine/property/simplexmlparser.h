// A small event-driven XML parser for property files: elements, double-quoted attributes, element
// text, comments and processing instructions; callbacks may suspend the parse and resume it later.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/property/scanner.h"
#include "libs/corelibs/base/types.h"

class CStream;

/// Attributes of one element, ordered by name.
typedef std::map<std::string, std::string> TXmlAttributes;

/// What the reader implements. EndElement and EmptyElement return 1 to suspend the parse.
class CSimpleXMLParserCallbacks
{
public:
    virtual ~CSimpleXMLParserCallbacks() {}
    /// A start tag has been read.
    virtual void StartElement(const std::string& name, const TXmlAttributes& attributes) = 0;
    /// The element's end tag matched; `text` is the text between the start tag and the first "<" after it.
    virtual i32 EndElement(const std::string& name, const TXmlAttributes& attributes, const std::string& text) = 0;
    /// A self-closing tag.
    virtual i32 EmptyElement(const std::string& name, const TXmlAttributes& attributes) = 0;
};

#define VD_XML_STATE_LIST(X)                                                                                 \
    X(E_XML_STATE_IDLE, 0)                                                                                   \
    X(E_XML_STATE_SUSPENDED, 1)                                                                              \
    X(E_XML_STATE_FAILED, 2)                                                                                 \
    X(E_XML_STATE_FINISHED, 3)

enum EXmlState : i32
{
#define VD_XML_STATE_ENUM(name, value) name = value,
    VD_XML_STATE_LIST(VD_XML_STATE_ENUM)
#undef VD_XML_STATE_ENUM
};

const char* XmlStateName(i32 state);

/// Elements nested deeper than this fail the parse.
constexpr u32 XML_MAX_DEPTH = 256;
/// Size of the input window and of the token buffer (a name holds at most 4095 characters).
constexpr u32 XML_WINDOW_SIZE = 4096;

class CSimpleXMLParser
{
public:
    CSimpleXMLParser();
    ~CSimpleXMLParser();
    CSimpleXMLParser(const CSimpleXMLParser&) = delete;
    CSimpleXMLParser& operator=(const CSimpleXMLParser&) = delete;

    /// Parses `stream` from the document level, reporting to `callbacks` (asserts
    /// "callback_interface!=0x0"). Returns true; the outcome is the state.
    bool Start(CStream* stream, CSimpleXMLParserCallbacks* callback_interface);
    /// Resumes a suspended parse at the innermost open element; false (and nothing done) unless suspended.
    bool Continue();
    bool IsSuspended() const { return m_State == E_XML_STATE_SUSPENDED; }
    /// True once the parse failed (2) or finished (3).
    bool IsFinished() const { return m_State == E_XML_STATE_FAILED || m_State == E_XML_STATE_FINISHED; }
    i32 GetState() const { return m_State; }
    /// Number of elements open at this moment.
    u32 GetDepth() const { return u32(m_Names.size()); }

private:
    enum ETagKind
    {
        E_TAG_NONE,
        E_TAG_START,
        E_TAG_END,
        E_TAG_EMPTY,
    };

    i32 Parse();
    bool NextToken();
    bool RefillWindow();
    bool ReadUntilAcrossWindows(char delimiter, std::string& text);
    i32 PeekAcrossWindows();
    ETagKind ReadTag(std::string& name, TXmlAttributes& attributes);
    bool SkipComment();
    const char* StreamName() const;

    CStream* m_Stream = nullptr;
    SScannerInput m_Input;
    CScanner m_Scanner;
    SToken m_Token;
    CSimpleXMLParserCallbacks* m_Callbacks = nullptr;
    std::vector<std::string> m_Names;
    std::vector<TXmlAttributes> m_Attributes;
    i32 m_State = E_XML_STATE_IDLE;
    bool m_Abort = false;
};
