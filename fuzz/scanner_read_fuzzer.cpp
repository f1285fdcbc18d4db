// libFuzzer target for the scanner of the simple XML parser: the input tokenized through windows of a
// size the first byte picks (so tokens are cut at every place), with token buffers of two sizes, and read
// up to delimiters; every token's text must stay inside its buffer and be terminated.
#include <cstring>
#include <string>

#include "engine/property/scanner.h"
#include "engine/property/stream.h"
#include "fuzz/fuzzsupport.h"

namespace
{
struct SSymbols
{
    STokenTableEntry m_Entries[8] = {{"<!--", 0}, {"-->", 1}, {"<", 2}, {">", 3},
                                     {"/", 4},    {"?", 5},   {"=", 6}, {"\"", 7}};
    CTokenTable m_Table{m_Entries, 8};
};

void Scan(const u8* data, size_t size, u64 window, u32 buffer_size, bool read_until)
{
    static SSymbols s_Symbols;
    CRamStream stream(static_cast<const void*>(data), size);
    SScannerInput input(window);
    CScanner scanner(buffer_size);
    SToken token;
    std::string text;
    // Each refill takes at least one byte, so this ends after at most size + 1 refills.
    for (u32 refills = 0; refills <= size + 1;)
    {
        const i32 result = read_until ? scanner.ReadUntil(input, '<', text) : scanner.Next(input, s_Symbols.m_Table,
                                                                                          s_Symbols.m_Table, token);
        if (result == E_SCANNER_TOKEN)
        {
            if (read_until)
            {
                FuzzCheck(input.Peek() == '<');
                input.Advance();
                text.clear();
            }
            else if (token.GetKind() == E_TOKEN_IDENTIFIER)
                FuzzCheck(token.m_Text.size() < buffer_size);
            else if (token.GetKind() == E_TOKEN_SYMBOL)
                FuzzCheck(token.m_SymbolText && std::strlen(token.m_SymbolText) <= 4);
            continue;
        }
        input.Refill(stream);
        ++refills;
        if (input.m_Count == 0)
            break;
    }
    volatile size_t sink = input.GetContext(8, 8).size();
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    if (size < 1)
        return 0;
    const u64 window = 1 + data[0] % 64;
    Scan(data + 1, size - 1, window, 16, false);
    Scan(data + 1, size - 1, window, 4096, false);
    Scan(data + 1, size - 1, window, 64, true);
    return 0;
}
