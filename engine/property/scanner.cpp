// Scanner input window, token table and tokenizer.
#include "engine/property/scanner.h"

#include <algorithm>
#include <cstring>

#include "engine/property/stream.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/text/strutil.h"

// SScannerInput ---------------------------------------------------------------------------------------

SScannerInput::SScannerInput(u64 capacity)
{
    m_Start = new u8[capacity];
    m_CapacityEnd = m_Start + capacity;
    m_Current = m_Start;
}

SScannerInput::~SScannerInput()
{
    delete[] m_Start;
}

i32 SScannerInput::Refill(CStream& stream)
{
    m_Current = m_Start;
    u64 read = 0;
    i32 result = stream.Read(m_Start, 1, u64(m_CapacityEnd - m_Start), &read);
    m_Count = read;
    return result;
}

i32 SScannerInput::Append(CStream& stream)
{
    u64 free_bytes = u64(m_CapacityEnd - m_Start) - m_Count;
    if (free_bytes == 0)
        return E_STREAM_BUFFER_FULL;
    u64 read = 0;
    i32 result = stream.Read(m_Start + m_Count, 1, free_bytes, &read);
    m_Count += read;
    return result;
}

i32 SScannerInput::Seek(i32 origin, i64 offset)
{
    i64 base = origin == 0 ? i64(m_Current - m_Start) : origin == 1 ? 0 : i64(m_Count);
    i64 target = base + offset;
    if (target < 0)
    {
        m_Current = m_Start;
        return 3;
    }
    if (u64(target) > m_Count)
    {
        m_Current = m_Start + m_Count;
        return 3;
    }
    m_Current = m_Start + target;
    return 0;
}

std::string SScannerInput::GetContext(u32 before, u32 after) const
{
    u64 position = u64(m_Current - m_Start);
    u64 first = position > before ? position - before : 0;
    // The text after current stops one byte short of the window's end.
    u64 last_limit = m_Count > 0 ? m_Count - 1 : 0;
    u64 last = std::min<u64>(position + after, last_limit);
    std::string text(reinterpret_cast<const char*>(m_Start + first), position - first);
    text += '|';
    if (last > position)
        text.append(reinterpret_cast<const char*>(m_Current), last - position);
    return text;
}

// CTokenTable -----------------------------------------------------------------------------------------

CTokenTable::CTokenTable(STokenTableEntry* entries, i32 count)
    : m_Entries(entries), m_End(entries + count), NumEntries(count)
{
    std::sort(m_Entries, m_End, [](const STokenTableEntry& a, const STokenTableEntry& b) {
        return std::strcmp(a.m_Text, b.m_Text) < 0;
    });
}

const STokenTableEntry& CTokenTable::GetEntry(i32 index) const
{
    VD_ASSERT(index >= 0 && index < NumEntries);
    if (index < 0 || index >= NumEntries)
        index = 0;
    return m_Entries[index];
}

bool CTokenTable::Find(const char* text, i32* id) const
{
    const STokenTableEntry* entry = m_Entries;
    u8 first = u8(text[0]);
    while (entry < m_End && u8(entry->m_Text[0]) < first)
        ++entry;
    for (; entry < m_End && u8(entry->m_Text[0]) == first; ++entry)
    {
        if (std::strcmp(entry->m_Text, text) == 0)
        {
            *id = entry->m_Id;
            return true;
        }
    }
    return false;
}

// CScanner --------------------------------------------------------------------------------------------

const char* ScannerResultName(i32 result)
{
    switch (result)
    {
#define VD_SCANNER_RESULT_NAME(name, value)                                                                  \
    case value:                                                                                              \
        return #name;
        VD_SCANNER_RESULT_LIST(VD_SCANNER_RESULT_NAME)
#undef VD_SCANNER_RESULT_NAME
    }
    return "Unknown scanner result";
}

namespace
{
enum EScannerState : i32
{
    E_STATE_BETWEEN = 0,
    E_STATE_IDENTIFIER = 1,
    E_STATE_LEADING_ZERO = 2,
    E_STATE_HEX = 3,
    E_STATE_DECIMAL = 4,
    E_STATE_FRACTION = 5,
    E_STATE_POINT = 6,
    E_STATE_SYMBOL = 7,
    E_STATE_COMPLETE = 8,
};

bool IsLetter(i32 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(i32 c)
{
    return c >= '0' && c <= '9';
}

i32 HexValue(i32 c)
{
    return c >= 0 ? StrHexDigitValue(char(c)) : -1;
}
} // namespace

CScanner::CScanner(u32 buffer_size)
{
    TokenBuffer = new char[buffer_size > 0 ? buffer_size : 1];
    VD_ASSERT(TokenBuffer != 0);
    BufferPtr = TokenBuffer;
    BufferEnd = TokenBuffer + (buffer_size > 0 ? buffer_size - 1 : 0);
    *BufferPtr = '\0';
}

CScanner::~CScanner()
{
    delete[] TokenBuffer;
}

void CScanner::Append(i32 c)
{
    VD_ASSERT(BufferPtr != BufferEnd);
    if (BufferPtr == BufferEnd)
    {
        // The buffer keeps its room for the terminator: the character is dropped and the cut noted.
        m_Truncated = true;
        return;
    }
    *BufferPtr++ = char(c);
}

void CScanner::Reset()
{
    BufferPtr = TokenBuffer;
    m_State = E_STATE_BETWEEN;
}

// Looks the collected word up in the keyword table: a symbol when found, else an identifier.
void CScanner::FinishWord(const CTokenTable& keywords, SToken& token)
{
    Terminate();
    i32 id = -1;
    if (keywords.Find(TokenBuffer, &id))
    {
        token.m_Kind = E_TOKEN_SYMBOL;
        token.m_SymbolId = id;
        token.m_SymbolText = nullptr;
        for (i32 i = 0; i < keywords.GetNumEntries(); ++i)
            if (keywords.GetEntry(i).m_Id == id)
                token.m_SymbolText = keywords.GetEntry(i).m_Text;
        token.m_Text.clear();
    }
    else
    {
        token.m_Kind = E_TOKEN_IDENTIFIER;
        token.m_Text.assign(TokenBuffer, size_t(BufferPtr - TokenBuffer));
    }
}

i32 CScanner::Next(SScannerInput& input, const CTokenTable& keywords, const CTokenTable& symbols, SToken& token)
{
    i32 c = input.Peek();
    if (c == -1)
        return E_SCANNER_END_OF_WINDOW;

    for (;;)
    {
        switch (m_State)
        {
        case E_STATE_BETWEEN:
            while (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            {
                if (c == '\n')
                    ++m_Line;
                c = input.Advance();
            }
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            if (IsLetter(c) || c == '_')
            {
                Append(c);
                c = input.Advance();
                m_State = E_STATE_IDENTIFIER;
            }
            else if (c == '0')
            {
                c = input.Advance();
                m_Accumulator = 0;
                m_State = E_STATE_LEADING_ZERO;
            }
            else if (IsDigit(c))
            {
                m_Accumulator = 0;
                m_State = E_STATE_DECIMAL;
            }
            else if (c == '.')
            {
                Append(c);
                c = input.Advance();
                m_State = E_STATE_POINT;
            }
            else
            {
                m_MatchedEntry = -1;
                m_SearchIndex = 0;
                m_State = E_STATE_SYMBOL;
                Append(c);
                // The first character is collected here; continuation after a refill appends in the loop.
                goto symbol_loop;
            }
            break;

        case E_STATE_IDENTIFIER:
            while (IsLetter(c) || IsDigit(c) || c == '_')
            {
                Append(c);
                c = input.Advance();
            }
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            FinishWord(keywords, token);
            m_State = E_STATE_COMPLETE;
            break;

        case E_STATE_LEADING_ZERO:
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            if (c == 'x')
            {
                c = input.Advance();
                m_State = E_STATE_HEX;
            }
            else
            {
                m_State = E_STATE_DECIMAL;
            }
            break;

        case E_STATE_HEX:
            while (HexValue(c) >= 0)
            {
                m_Accumulator = i32(u32(m_Accumulator) * 16u + u32(HexValue(c)));
                c = input.Advance();
            }
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            token.m_Kind = E_TOKEN_INTEGER;
            token.m_Integer = m_Accumulator;
            token.m_Text.clear();
            m_State = E_STATE_COMPLETE;
            break;

        case E_STATE_DECIMAL:
            while (IsDigit(c))
            {
                m_Accumulator = i32(u32(m_Accumulator) * 10u + u32(c - '0'));
                c = input.Advance();
            }
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            if (c == '.')
            {
                c = input.Advance();
                m_Numerator = 0.0f;
                m_Divisor = 1.0f;
                m_State = E_STATE_FRACTION;
            }
            else
            {
                token.m_Kind = E_TOKEN_INTEGER;
                token.m_Integer = m_Accumulator;
                token.m_Text.clear();
                m_State = E_STATE_COMPLETE;
            }
            break;

        case E_STATE_FRACTION:
            while (IsDigit(c))
            {
                m_Numerator = m_Numerator * 10.0f + f32(c - '0');
                m_Divisor *= 10.0f;
                c = input.Advance();
            }
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            token.m_Kind = E_TOKEN_FLOAT;
            token.m_Float = m_Numerator / m_Divisor + f32(m_Accumulator);
            token.m_Text.clear();
            m_State = E_STATE_COMPLETE;
            break;

        case E_STATE_POINT:
            if (c == -1)
                return E_SCANNER_END_OF_WINDOW;
            if (IsDigit(c))
            {
                // A "." that begins a number: the integer part is 0.
                BufferPtr = TokenBuffer;
                m_Accumulator = 0;
                m_Numerator = 0.0f;
                m_Divisor = 1.0f;
                m_State = E_STATE_FRACTION;
            }
            else
            {
                FinishWord(keywords, token);
                m_State = E_STATE_COMPLETE;
            }
            break;

        case E_STATE_SYMBOL:
            Append(c);
        symbol_loop:
        {
            bool stopped = false;
            while (c != -1)
            {
                if (m_SearchIndex >= symbols.GetNumEntries())
                {
                    stopped = true;
                    break;
                }
                const char* entry = symbols.GetEntry(m_SearchIndex).m_Text;
                size_t collected = size_t(BufferPtr - TokenBuffer);
                int order = std::strncmp(entry, TokenBuffer, collected);
                if (order < 0)
                {
                    if (++m_SearchIndex >= symbols.GetNumEntries())
                    {
                        stopped = true;
                        break;
                    }
                }
                else if (order == 0)
                {
                    m_MatchedEntry = m_SearchIndex;
                    c = input.Advance();
                    if (c != -1)
                        Append(c);
                }
                else
                {
                    stopped = true;
                    break;
                }
            }
            if (!stopped)
                return E_SCANNER_END_OF_WINDOW;
            if (m_MatchedEntry < 0)
            {
                // No symbol begins with this character: it stands alone as an identifier.
                token.m_Kind = E_TOKEN_IDENTIFIER;
                token.m_Text.assign(1, TokenBuffer[0]);
                input.Advance();
            }
            else
            {
                const STokenTableEntry& entry = symbols.GetEntry(m_MatchedEntry);
                token.m_Kind = E_TOKEN_SYMBOL;
                token.m_SymbolId = entry.m_Id;
                token.m_SymbolText = entry.m_Text;
                token.m_Text.clear();
            }
            m_State = E_STATE_COMPLETE;
            break;
        }

        case E_STATE_COMPLETE:
        default:
            token.m_Line = m_Line;
            Reset();
            return E_SCANNER_TOKEN;
        }
    }
}

i32 CScanner::ReadUntil(SScannerInput& input, char delimiter, std::string& text)
{
    Reset();
    const u8* end = input.m_Start + input.m_Count;
    const u8* from = input.m_Current;
    const u8* found = static_cast<const u8*>(std::memchr(from, u8(delimiter), size_t(end - from)));
    const u8* stop = found ? found : end;
    for (const u8* p = from; p < stop; ++p)
        if (*p == '\n')
            ++m_Line;
    text.append(reinterpret_cast<const char*>(from), size_t(stop - from));
    input.m_Current = const_cast<u8*>(stop);
    return found ? E_SCANNER_TOKEN : E_SCANNER_END_OF_WINDOW;
}
