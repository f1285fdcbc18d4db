// libFuzzer target for spreadsheet books: the input read as a book, then every sheet looked up by its
// name, cells read in every form across a bounded window of each sheet, and searches of each kind run
// to their end over whole sheets.
#include <cstring>

#include "components/base/xlsbook.h"
#include "fuzz/fuzzsupport.h"

namespace
{
void ReadCell(const XLSCell& cell)
{
    char text[64];
    f32 value = 0.0f;
    bool flag = false;
    cell.GetAsString(text, sizeof(text));
    FuzzCheck(std::memchr(text, 0, sizeof(text)) != nullptr);
    cell.GetAsFloat(&value);
    cell.TryGetAsFloat(&value);
    cell.GetAsBool(&flag);
}

/// Runs one search to its end; the cells it finds must lie in the sheet.
void Search(const CXlsBookReader& reader, SXlsFindContext find, const XLSSheet& sheet)
{
    XLSCell cell;
    u32 row = 0, column = 0;
    for (u32 found = 0; found < 4096 && reader.FindCell(find, &cell, &row, &column); ++found)
    {
        FuzzCheck(row < sheet.m_Rows && column < sheet.m_Cols);
        ReadCell(cell);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SFuzzAlignedCopy copy(data, size);
    CXlsBookReader reader;
    if (reader.LoadFromMemory(copy.Data(), size) != 0 || !reader.GetBook())
        return 0;
    const XLSBook& book = *reader.GetBook();
    for (u32 s = 0; s <= book.m_Sheet.m_Count; ++s)
    {
        const XLSSheet* sheet = reader.GetSheet(s);
        FuzzCheck((sheet != nullptr) == (s < book.m_Sheet.m_Count));
        if (!sheet)
            continue;
        if (sheet->m_Name)
            FuzzCheck(reader.FindSheet(sheet->m_Name) <= s);
        for (u32 row = 0; row < sheet->m_Rows && row < 64; ++row)
            for (u32 column = 0; column < sheet->m_Cols && column < 64; ++column)
            {
                XLSCell cell;
                book.GetCell(s, row, column, &cell);
                ReadCell(cell);
            }
        SXlsFindContext find;
        find.InitBool(s, -1, 0, 0, 0, true);
        Search(reader, find, *sheet);
        find = SXlsFindContext();
        find.InitFloat(s, -1, 0, 0, 0, 3.0f);
        Search(reader, find, *sheet);
        find = SXlsFindContext();
        find.InitText(s, -1, 0, 0, 0, CELL_TYPE_STRING, "Name");
        Search(reader, find, *sheet);
        reader.DumpCell(s, 0, 0);
    }
    XLSCell cell;
    book.GetCell(book.m_Sheet.m_Count, 0, 0, &cell);
    return 0;
}
