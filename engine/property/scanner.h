// The scanner of the simple XML parser: an input window refilled from a CStream, the token record,
// the sorted symbol table and the tokenizer that keeps a cut token across window refills.
#pragma once

#include <string>

#include "libs/corelibs/base/types.h"

class CStream;

/// A fixed-size window over a stream. The byte at the current position is the lookahead; -1 marks
/// the end of the valid bytes. Every byte value, 0xFF included, is an ordinary character.
struct SScannerInput
{
    u8* m_Start;
    u8* m_CapacityEnd;
    u8* m_Current;
    u64 m_Count = 0;

    explicit SScannerInput(u64 capacity);
    ~SScannerInput();
    SScannerInput(const SScannerInput&) = delete;
    SScannerInput& operator=(const SScannerInput&) = delete;

    /// The lookahead character (0-255), or -1 at the end of the valid bytes.
    i32 Peek() const { return m_Current < m_Start + m_Count ? i32(*m_Current) : -1; }
    /// Moves one byte on (unless at the end) and returns the new lookahead.
    i32 Advance()
    {
        if (m_Current < m_Start + m_Count)
            ++m_Current;
        return Peek();
    }
    /// Restarts the window with one read of up to its capacity; returns the stream's result code.
    i32 Refill(CStream& stream);
    /// Reads more bytes behind the valid ones; returns 2 without reading when the window is full.
    i32 Append(CStream& stream);
    /// Origin 0: relative to current, 1: to the start, 2: to the end of the valid bytes. Returns 0
    /// inside [start, start + count], otherwise stops at the nearer limit and returns 3.
    i32 Seek(i32 origin, i64 offset);
    /// Up to `before` characters before current, "|", and up to `after` characters from current.
    std::string GetContext(u32 before, u32 after) const;
};

enum ETokenKind : i32
{
    E_TOKEN_NONE = 0,
    E_TOKEN_INTEGER = 1,
    E_TOKEN_FLOAT = 2,
    E_TOKEN_SYMBOL = 3,
    E_TOKEN_IDENTIFIER = 4,
    E_TOKEN_STRING = 5,
};

/// One token: an integer, a float, a symbol of the table (its id and text) or an identifier (an
/// owned copy of its text).
struct SToken
{
    i32 m_Kind = E_TOKEN_NONE;
    u32 m_Line = 0;
    i32 m_Integer = 0;
    f32 m_Float = 0.0f;
    i32 m_SymbolId = -1;
    const char* m_SymbolText = nullptr;
    std::string m_Text;

    i32 GetKind() const { return m_Kind; }
    u32 GetLine() const { return m_Line; }
    bool IsSymbol(i32 id) const { return m_Kind == E_TOKEN_SYMBOL && m_SymbolId == id; }
    /// The identifier's text, null for every other kind.
    const char* GetIdentifier() const { return m_Kind == E_TOKEN_IDENTIFIER ? m_Text.c_str() : nullptr; }
};

struct STokenTableEntry
{
    const char* m_Text;
    i32 m_Id;
};

/// A table of symbol texts over the caller's array, which it sorts in place by unsigned bytes.
class CTokenTable
{
public:
    CTokenTable(STokenTableEntry* entries, i32 count);

    i32 GetNumEntries() const { return NumEntries; }
    /// Asserts "index >= 0 && index < NumEntries".
    const STokenTableEntry& GetEntry(i32 index) const;
    /// Exact match of `text`; stores the entry's id.
    bool Find(const char* text, i32* id) const;

private:
    STokenTableEntry* m_Entries;
    STokenTableEntry* m_End;
    i32 NumEntries;
};

#define VD_SCANNER_RESULT_LIST(X)                                                                            \
    X(E_SCANNER_TOKEN, 0)                                                                                    \
    X(E_SCANNER_WINDOW_FULL, 2)                                                                              \
    X(E_SCANNER_END_OF_WINDOW, 3)

enum EScannerResult : i32
{
#define VD_SCANNER_RESULT_ENUM(name, value) name = value,
    VD_SCANNER_RESULT_LIST(VD_SCANNER_RESULT_ENUM)
#undef VD_SCANNER_RESULT_ENUM
};

const char* ScannerResultName(i32 result);

/// Turns window bytes into tokens; a token cut by the window's end continues after a refill.
class CScanner
{
public:
    /// A token holds at most buffer_size - 1 characters.
    explicit CScanner(u32 buffer_size);
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    /// 0 with a completed token, or 3 when the window ran out first (refill and call again).
    i32 Next(SScannerInput& input, const CTokenTable& keywords, const CTokenTable& symbols, SToken& token);
    /// Appends the characters before `delimiter` to `text`: 0 with the delimiter as lookahead, or 3 when
    /// the window ran out (call again after a refill to continue). Resets the tokenizer's state.
    i32 ReadUntil(SScannerInput& input, char delimiter, std::string& text);

    u32 GetLine() const { return m_Line; }
    /// True once a token longer than the buffer was cut; cleared by ClearTruncated.
    bool WasTruncated() const { return m_Truncated; }
    void ClearTruncated() { m_Truncated = false; }

private:
    void Append(i32 c);
    void Terminate() { *BufferPtr = '\0'; }
    void FinishWord(const CTokenTable& keywords, SToken& token);
    void Reset();

    i32 m_MatchedEntry = -1;
    i32 m_SearchIndex = 0;
    i32 m_State = 0;
    u32 m_Line = 1;
    char* TokenBuffer;
    char* BufferPtr;
    char* BufferEnd;
    i32 m_Accumulator = 0;
    f32 m_Numerator = 0.0f;
    f32 m_Divisor = 1.0f;
    bool m_Truncated = false;
};
