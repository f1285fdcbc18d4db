// Scanner: numbers, identifiers and symbols, tokens cut by the window's end, line counting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/property/scanner.h"
#include "engine/property/stream.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// The XML symbols, as the parser uses them.
struct SXmlTable
{
    STokenTableEntry m_Entries[8] = {{"<!--", 0}, {"-->", 1}, {"<", 2}, {">", 3},
                                     {"/", 4},    {"?", 5},   {"=", 6}, {"\"", 7}};
    CTokenTable m_Table{m_Entries, 8};
};

std::string Describe(const SToken& token)
{
    char text[64];
    switch (token.GetKind())
    {
    case E_TOKEN_INTEGER:
        std::snprintf(text, sizeof(text), "int:%d", token.m_Integer);
        return text;
    case E_TOKEN_FLOAT:
        std::snprintf(text, sizeof(text), "float:%g", double(token.m_Float));
        return text;
    case E_TOKEN_SYMBOL:
        return std::string("sym:") + token.m_SymbolText;
    case E_TOKEN_IDENTIFIER:
        return std::string("id:") + token.GetIdentifier();
    }
    return "?";
}

// Scans the whole text through a window of the given size, refilling it until the stream is empty.
std::string ScanAll(const std::string& text, u64 window, u32 buffer_size = 64, u32* last_line = nullptr)
{
    static SXmlTable s_Xml;
    CRamStream stream(static_cast<const void*>(text.data()), text.size());
    SScannerInput input(window);
    CScanner scanner(buffer_size);
    SToken token;
    std::string result;
    for (;;)
    {
        if (scanner.Next(input, s_Xml.m_Table, s_Xml.m_Table, token) == E_SCANNER_TOKEN)
        {
            result += (result.empty() ? "" : " ") + Describe(token);
            if (last_line)
                *last_line = token.GetLine();
            continue;
        }
        input.Refill(stream);
        if (input.m_Count == 0)
            break;
    }
    return result;
}
} // namespace

TEST(Scanner, TokensOfOneWindow)
{
    struct SCase
    {
        const char* m_Input;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"0x1F ", "int:31", "hexadecimal after 0x"},
        {"0XfF ", "int:0 id:XfF", "only a lower-case x starts a hexadecimal number"},
        {"017 ", "int:17", "a leading zero is decimal"},
        {"0 ", "int:0", "a lone zero"},
        {"12.25 ", "float:12.25", "a float"},
        {"12 .5 ", "int:12 float:0.5", "a point that begins a number"},
        {". ", "id:.", "a lone point is an identifier"},
        {"<!-- ", "sym:<!--", "the comment opening is one symbol"},
        {"<a ", "sym:< id:a", "a tag opening"},
        {"--> ", "sym:-->", "the comment closing is one symbol"},
        {"! ", "id:!", "a character that begins no symbol stands alone"},
        {"<!x ", "sym:<!-- id:x", "a partial match keeps the longest candidate"},
        {"?> ", "sym:? sym:>", "two adjacent symbols"},
        {"abc_1 d ", "id:abc_1 id:d", "identifiers with digits and underscores"},
        {"a\xff" "b ", "id:a id:\xff id:b", "a 0xFF byte is an ordinary character"},
        {"abc", "", "a token still open at the true end is not delivered"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ScanAll(c.m_Input, 64), c.m_Expected);
    }
}

TEST(Scanner, TokensCutByTheWindowContinue)
{
    struct SCase
    {
        const char* m_Input;
        u64 m_Window;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"abcdef ", 3, "id:abcdef", "an identifier split over two windows"},
        {"0x1F2 ", 2, "int:498", "a hexadecimal number split after 0x"},
        {"12.25 ", 1, "float:12.25", "a float fed one byte at a time"},
        {"<!-- <a> ", 1, "sym:<!-- sym:< id:a sym:>", "symbols fed one byte at a time"},
        {"  \xff  x ", 2, "id:\xff id:x", "0xFF does not end the input"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(ScanAll(c.m_Input, c.m_Window), c.m_Expected);
    }
}

TEST(Scanner, LinesAndReadUntil)
{
    u32 line = 0;
    EXPECT_EQ(ScanAll("a\n\n b ", 64, 64, &line), "id:a id:b");
    EXPECT_EQ(line, 3u) << "line feeds in skipped white space count";

    const std::string text = "one\ntwo<rest";
    CRamStream stream(static_cast<const void*>(text.data()), text.size());
    SScannerInput input(4);
    CScanner scanner(16);
    std::string collected;
    i32 result = E_SCANNER_END_OF_WINDOW;
    while (result == E_SCANNER_END_OF_WINDOW)
    {
        input.Refill(stream);
        result = scanner.ReadUntil(input, '<', collected);
    }
    EXPECT_EQ(result, E_SCANNER_TOKEN);
    EXPECT_EQ(collected, "one\ntwo");
    EXPECT_EQ(input.Peek(), '<') << "the delimiter stays as the lookahead";
    EXPECT_EQ(scanner.GetLine(), 2u);
}

TEST(Scanner, OverlongTokenIsCutNotOverrun)
{
    CAssertRecorder recorder;
    EXPECT_EQ(ScanAll("abcdefgh ", 64, 4), "id:abc");
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("BufferPtr != BufferEnd"));
#endif
}

TEST(TokenTable, SortsAndFinds)
{
    STokenTableEntry entries[] = {{"beta", 2}, {"alpha", 1}, {"\xe0z", 4}, {"al", 3}};
    CTokenTable table(entries, 4);
    EXPECT_STREQ(table.GetEntry(0).m_Text, "al");
    EXPECT_STREQ(table.GetEntry(3).m_Text, "\xe0z") << "bytes compare unsigned";
    i32 id = -1;
    EXPECT_TRUE(table.Find("alpha", &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(table.Find("\xe0z", &id));
    EXPECT_EQ(id, 4);
    EXPECT_FALSE(table.Find("alp", &id));
    EXPECT_FALSE(table.Find("gamma", &id));
    CAssertRecorder recorder;
    table.GetEntry(4);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("index >= 0 && index < NumEntries"));
#endif
}

TEST(ScannerInput, SeekAndContext)
{
    const std::string text = "abcdefgh";
    CRamStream stream(static_cast<const void*>(text.data()), text.size());
    SScannerInput input(6);
    EXPECT_EQ(input.Refill(stream), E_STREAM_OK);
    EXPECT_EQ(input.Seek(1, 3), 0);
    EXPECT_EQ(input.GetContext(2, 10), "bc|de") << "the text after current stops one short of the end";
    EXPECT_EQ(input.Seek(0, -5), 3);
    EXPECT_EQ(input.Peek(), 'a');
    EXPECT_EQ(input.Seek(2, 1), 3);
    EXPECT_EQ(input.Peek(), -1);
    EXPECT_EQ(input.Append(stream), E_STREAM_BUFFER_FULL);
}
