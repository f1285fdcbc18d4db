// Writes a seed corpus for the spreadsheet-book fuzzer with the typed-data writer: a book of two sheets
// holding every cell type, and a book without sheets.
#include <string>
#include <vector>

#include "components/base/xlsbook.h"
#include "fuzz/fuzzsupport.h"
#include "libs/tdf/tdfwrite.h"

namespace
{
template <typename T>
TTdfRecordArray<T> View(std::vector<T>& values)
{
    return {values.empty() ? nullptr : values.data(), u32(values.size()), 0};
}

std::vector<u8> WriteBook(const XLSBook& book)
{
    STdfContext* context = GetXlsTypeContext();
    const char* names[] = {"book"};
    const u32 types[] = {XLS_BOOK_TYPE_HASH};
    const void* instances[] = {&book};
    u64 size = 0;
    std::vector<u8> image;
    if (!context || TdfContextGetWriteSizeSimple(context, names, types, instances, 1, &size) != E_TDF_ERROR_OK)
        return image;
    image.assign(size, 0);
    if (TdfContextWriteInstancesToBuffer(context, image.data(), size, names, types, instances, 1, 1) != E_TDF_ERROR_OK)
        image.clear();
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    std::vector<const char*> strings = {"12.5", "True", "Name", "abc"};
    std::vector<f32> values = {3.0f, 1.0f};
    std::vector<u8> bools = {1, 0};
    std::vector<const char*> dates = {"2024-01-02"};
    std::vector<u32> colours = {0xFF0000FF, 0xFF00FF00};
    std::vector<XLSAttribute> attributes = {{0, 1}};
    std::vector<XLSCellEntry> cells = {{CELL_TYPE_STRING, 0, 0}, {CELL_TYPE_VALUE, 0, 0}, {CELL_TYPE_BOOL, 0, 99},
                                       {CELL_TYPE_BOOL, 1, 0},   {CELL_TYPE_DATE, 0, 0},  {CELL_TYPE_STRING, 2, 0},
                                       {CELL_TYPE_EMPTY, 0, 0},  {CELL_TYPE_ERROR, 0, 0}};
    std::vector<u32> sheet0 = {0, 1, 2, 3, 4, 5};
    std::vector<u32> sheet1 = {6, 7, 5};
    std::vector<XLSSheet> sheets = {{3, 2, View(sheet0), "settings"}, {3, 1, View(sheet1), "Other"}};
    const XLSBook book = {View(sheets), View(cells),  View(strings), View(values),
                          View(bools),  View(dates),  View(colours), View(attributes)};
    bool ok = FuzzWriteSeed(dir + "/two_sheets.bin", WriteBook(book));
    std::vector<XLSSheet> none;
    const XLSBook empty = {View(none), View(cells), View(strings), View(values),
                           View(bools), View(dates), View(colours), View(attributes)};
    ok &= FuzzWriteSeed(dir + "/no_sheets.bin", WriteBook(empty));
    return ok ? 0 : 1;
}
