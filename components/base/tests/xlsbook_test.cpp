// Tests of spreadsheet books: books written with the typed-data writer from records in memory, read
// back cell by cell, searched, dumped, and refused when missing or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/events/tests/basetestutil.h"
#include "components/base/xlsbook.h"
#include "libs/corelibs/base/hash.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
template <typename T>
TTdfRecordArray<T> View(std::vector<T>& values)
{
    return {values.empty() ? nullptr : values.data(), u32(values.size()), 0};
}

/// A book of two sheets built as records and written as a typed-data file.
struct SBookFile
{
    // Sheet "settings": 2 rows x 3 columns; sheet "Other": 1 x 1.
    std::vector<const char*> m_Strings = {"12.5", "True", "TRUE", "true", "yes", "abc", "Name"};
    std::vector<f32> m_Values = {3.0f, 1.0f, 7.5f};
    std::vector<u8> m_Bools = {1, 0};
    std::vector<const char*> m_Dates = {"2024-01-02"};
    std::vector<u32> m_Colors = {0xFF0000FF, 0xFF00FF00};
    std::vector<XLSAttribute> m_Attributes = {{0, 1}};
    std::vector<XLSCellEntry> m_Cells = {
        {CELL_TYPE_STRING, 0, 99}, // "12.5", attribute index leads nowhere
        {CELL_TYPE_VALUE, 0, 0},   // 3.0 with colours
        {CELL_TYPE_BOOL, 0, 99},   // true
        {CELL_TYPE_BOOL, 1, 99},   // false
        {CELL_TYPE_DATE, 0, 99},
        {CELL_TYPE_VALUE, 0, 99},  // 3.0 again
        {CELL_TYPE_EMPTY, 0, 99},
        {CELL_TYPE_STRING, 40, 99}, // data index past the strings
    };
    std::vector<u32> m_Sheet0 = {0, 1, 2, 3, 4, 5};
    std::vector<u32> m_Sheet1 = {5};
    std::vector<XLSSheet> m_Sheets;
    XLSBook m_Book = {};
    std::vector<u8> m_File;

    SBookFile() { Write(); }

    void Write()
    {
        m_Sheets = {{3, 2, View(m_Sheet0), "settings"}, {1, 1, View(m_Sheet1), "Other"}};
        m_Book = {View(m_Sheets), View(m_Cells),   View(m_Strings), View(m_Values),
                  View(m_Bools),  View(m_Dates),   View(m_Colors),  View(m_Attributes)};
        STdfContext* context = GetXlsTypeContext();
        ASSERT_NE(context, nullptr);
        const char* names[] = {"book"};
        const u32 types[] = {XLS_BOOK_TYPE_HASH};
        const void* instances[] = {&m_Book};
        u64 size = 0;
        ASSERT_EQ(TdfContextGetWriteSizeSimple(context, names, types, instances, 1, &size), E_TDF_ERROR_OK);
        m_File.assign(size, 0);
        ASSERT_EQ(TdfContextWriteInstancesToBuffer(context, m_File.data(), size, names, types, instances, 1, 1),
                  E_TDF_ERROR_OK);
    }
};

class CXlsBookTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_Reader.LoadFromMemory(m_File.m_File.data(), m_File.m_File.size()), 0u); }
    XLSCell Cell(u32 sheet, u32 row, u32 column) const
    {
        XLSCell cell;
        m_Reader.GetBook()->GetCell(sheet, row, column, &cell);
        return cell;
    }
    SBookFile m_File;
    CXlsBookReader m_Reader;
};

TEST(CXlsBookReader, AMissingBookGivesAnIoError)
{
    CScratchVfs vfs;
    CXlsBookReader reader;
    EXPECT_EQ(reader.Load("/nonexistent/settings/kz_settings/animal_senses.bin"), 9u);
    EXPECT_EQ(reader.GetBook(), nullptr);
    EXPECT_EQ(reader.FindSheet("settings"), 0xFFFFFFFFu);
    EXPECT_EQ(reader.GetSheet(0), nullptr);
    CChannelLogCapture log;
    reader.DumpBook();
    reader.DumpSheet(0);
    EXPECT_LOG_COUNT(log, "XLS", "No book open!", 2u);
}

TEST(CXlsBookReader, LoadsABookFileThroughTheFileSystem)
{
    CScratchVfs vfs;
    CBaseTestFolder& folder = vfs.m_Folder;
    SBookFile file;
    folder.Write("settings/kz_settings/player_skills.bin", std::string(file.m_File.begin(), file.m_File.end()));
    folder.Write("settings/empty.bin", "");
    {
        CXlsBookReader reader;
        EXPECT_EQ(reader.Load("settings/kz_settings/player_skills.bin"), 0u);
        EXPECT_EQ(reader.FindSheet("Other"), 1u);
        CXlsBookReader empty;
        EXPECT_EQ(empty.Load("settings/empty.bin"), 9u);
    }
}

TEST(CXlsBookReader, DamagedDataIsRefusedWithTheTdfError)
{
    SBookFile file;
    CXlsBookReader reader;
    std::vector<u8> bad = file.m_File;
    bad[0] ^= 0xFF;
    EXPECT_NE(reader.LoadFromMemory(bad.data(), bad.size()), 0u);
    EXPECT_NE(reader.LoadFromMemory(file.m_File.data(), 20), 0u);
    EXPECT_EQ(reader.GetBook(), nullptr);
}

TEST_F(CXlsBookTest, SheetsByNameAreCaseSensitive)
{
    EXPECT_EQ(m_Reader.FindSheet("settings"), 0u);
    EXPECT_EQ(m_Reader.FindSheet("Other"), 1u);
    EXPECT_EQ(m_Reader.FindSheet("Settings"), 0xFFFFFFFFu);
    ASSERT_NE(m_Reader.GetSheet(1), nullptr);
    EXPECT_EQ(m_Reader.GetSheet(1)->m_Rows, 1u);
    EXPECT_EQ(m_Reader.GetSheet(2), nullptr);
}

TEST_F(CXlsBookTest, CellsReadAsTextNumberAndBool)
{
    struct SCase
    {
        u32 m_Row;
        u32 m_Column;
        u16 m_Type;
        const char* m_Text;
        bool m_HasText;
        f32 m_Float;
        bool m_Bool;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, CELL_TYPE_STRING, "12.5", true, 12.5f, false, "a string converts to its number"},
        {0, 1, CELL_TYPE_VALUE, "3.000000", true, 3.0f, false, "a value prints with %f"},
        {0, 2, CELL_TYPE_BOOL, "1", true, 1.0f, true, "a true bool"},
        {1, 0, CELL_TYPE_BOOL, "0", true, 0.0f, false, "a false bool"},
        {1, 1, CELL_TYPE_DATE, "2024-01-02", true, 0.0f, false, "a date is text"},
        {5, 0, CELL_TYPE_EMPTY, "", false, 0.0f, false, "a row past the sheet"},
        {0, 3, CELL_TYPE_EMPTY, "", false, 0.0f, false, "a column past the width does not read the next row"},
        {0, 0xFFFFFFFF, CELL_TYPE_EMPTY, "", false, 0.0f, false, "a huge column"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const XLSCell cell = Cell(0, c.m_Row, c.m_Column);
        EXPECT_EQ(cell.m_Type, c.m_Type);
        char text[32] = "junk";
        EXPECT_EQ(cell.GetAsString(text, sizeof(text)), c.m_HasText);
        EXPECT_STREQ(text, c.m_Text);
        f32 value = -1.0f;
        cell.GetAsFloat(&value);
        EXPECT_EQ(value, c.m_Float);
        bool flag = true;
        cell.GetAsBool(&flag);
        EXPECT_EQ(flag, c.m_Bool);
    }
    // Text is cut to the buffer it is given.
    char small[3];
    EXPECT_TRUE(Cell(0, 0, 0).GetAsString(small, sizeof(small)));
    EXPECT_STREQ(small, "12");
    // Attributes: the value cell has colours; an attribute index past the table gives none.
    ASSERT_NE(Cell(0, 0, 1).m_Attribute, nullptr);
    EXPECT_EQ(Cell(0, 0, 1).m_Attribute->m_BGColorIndex, 1);
    EXPECT_EQ(Cell(0, 0, 0).m_Attribute, nullptr);
}

TEST_F(CXlsBookTest, BoolAndNumberConversionsOfStrings)
{
    struct SCase
    {
        u32 m_String;
        bool m_Bool;
        bool m_IsNumber;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, true, false, "True"}, {2, true, false, "TRUE"}, {3, true, false, "true"},
        {4, false, false, "yes is not true"}, {5, false, false, "abc is no number"}, {0, false, true, "12.5"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        XLSCell cell;
        cell.m_Type = CELL_TYPE_STRING;
        cell.m_Value = m_File.m_Strings[c.m_String];
        bool flag = !c.m_Bool;
        cell.GetAsBool(&flag);
        EXPECT_EQ(flag, c.m_Bool);
        f32 value = -7.0f;
        EXPECT_EQ(cell.TryGetAsFloat(&value), c.m_IsNumber);
        if (!c.m_IsNumber)
        {
            EXPECT_EQ(value, -7.0f) << "untouched";
        }
    }
    bool one = false;
    Cell(1, 0, 0).GetAsBool(&one); // the value 3.0 is not true
    EXPECT_FALSE(one);
    XLSCell value_one;
    value_one.m_Type = CELL_TYPE_VALUE;
    value_one.m_Value = &m_File.m_Values[1];
    value_one.GetAsBool(&one);
    EXPECT_TRUE(one);
    f32 date = -7.0f;
    EXPECT_FALSE(Cell(0, 1, 1).TryGetAsFloat(&date));
}

TEST_F(CXlsBookTest, IndicesFromTheFileThatLeadNowhereGiveEmptyCells)
{
    // Cell entry 7 points past the strings; a sheet position naming a missing cell entry reads empty.
    m_File.m_Sheet0[5] = 7;
    m_File.m_Sheet1[0] = 1000;
    m_File.Write();
    CXlsBookReader reader;
    ASSERT_EQ(reader.LoadFromMemory(m_File.m_File.data(), m_File.m_File.size()), 0u);
    XLSCell cell;
    reader.GetBook()->GetCell(0, 1, 2, &cell);
    EXPECT_EQ(cell.m_Value, nullptr);
    char text[8];
    EXPECT_FALSE(cell.GetAsString(text, sizeof(text)));
    reader.GetBook()->GetCell(1, 0, 0, &cell);
    EXPECT_EQ(cell.m_Type, CELL_TYPE_EMPTY);

    CAssertRecorder recorder;
    reader.GetBook()->GetCell(5, 0, 0, &cell);
    EXPECT_EQ(cell.m_Type, CELL_TYPE_EMPTY);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("i<m_Count"));
#endif
}

TEST_F(CXlsBookTest, WholeSheetSearchesReturnMatchesInRowMajorOrder)
{
    SXlsFindContext find;
    find.InitFloat(0, -1, 0, 0, 0, 3.0f);
    XLSCell cell;
    u32 row = 0;
    u32 column = 0;
    ASSERT_TRUE(m_Reader.FindCell(find, &cell, &row, &column));
    EXPECT_EQ(row, 0u);
    EXPECT_EQ(column, 1u);
    ASSERT_TRUE(m_Reader.FindCell(find, &cell, &row, &column));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 2u);
    EXPECT_FALSE(m_Reader.FindCell(find, &cell, &row, &column));
    EXPECT_FALSE(m_Reader.FindCell(find, &cell, &row, &column));

    SXlsFindContext text;
    text.InitText(0, 0, 0, 2, 2, CELL_TYPE_DATE, "2024-01-02");
    ASSERT_TRUE(m_Reader.FindCell(text, &cell, &row, &column));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 1u);
    SXlsFindContext flags;
    flags.InitBool(0, 0, 0, 2, 3, false);
    ASSERT_TRUE(m_Reader.FindCell(flags, &cell, &row, &column));
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 0u);
    // A rectangle that reaches past the sheet finds nothing out there.
    SXlsFindContext wide;
    wide.InitFloat(0, 0, 2, 1, 50, 3.0f);
    EXPECT_FALSE(m_Reader.FindCell(wide, &cell, &row, &column));
}

TEST_F(CXlsBookTest, SearchesEndWhereTheStoredCellsEnd)
{
    // A sheet may claim 2^31 - 1 rows and columns over a handful of cells: a whole-sheet search once
    // visited every position it claims and never came back.
    m_File.m_Sheets[1].m_Rows = 0x7FFFFFFF;
    m_File.m_Sheets[1].m_Cols = 0x7FFFFFFF;
    m_File.m_Sheets[0].m_Rows = 0x7FFFFFFF;
    m_File.m_Sheets.push_back({0, 0x7FFFFFFF, m_File.m_Sheets[1].m_CellIndex, "no columns"});
    m_File.m_Book.m_Sheet = View(m_File.m_Sheets);
    STdfContext* context = GetXlsTypeContext();
    const char* names[] = {"book"};
    const u32 types[] = {XLS_BOOK_TYPE_HASH};
    const void* instances[] = {&m_File.m_Book};
    u64 size = 0;
    ASSERT_EQ(TdfContextGetWriteSizeSimple(context, names, types, instances, 1, &size), E_TDF_ERROR_OK);
    std::vector<u8> file(size);
    ASSERT_EQ(TdfContextWriteInstancesToBuffer(context, file.data(), size, names, types, instances, 1, 1),
              E_TDF_ERROR_OK);
    CXlsBookReader reader;
    ASSERT_EQ(reader.LoadFromMemory(file.data(), file.size()), 0u);
    struct SCase
    {
        u32 m_Sheet;
        u32 m_Found;
        const char* m_Why;
    } cases[] = {
        {1, 1, "2^31 - 1 rows and columns over one cell: the one cell is found"},
        {0, 2, "2^31 - 1 rows of three columns over six cells: both values are found"},
        {2, 0, "2^31 - 1 rows without columns: nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        SXlsFindContext find;
        find.InitFloat(c.m_Sheet, -1, 0, 0, 0, 3.0f);
        XLSCell cell;
        u32 row = 0, column = 0, found = 0;
        while (reader.FindCell(find, &cell, &row, &column))
            ++found;
        EXPECT_EQ(found, c.m_Found);
        EXPECT_FALSE(reader.FindCell(find, &cell, &row, &column));
    }
}

TEST_F(CXlsBookTest, Dumps)
{
    CChannelLogCapture log;
    m_Reader.DumpBook();
    m_Reader.DumpSheet(0);
    m_Reader.DumpSheet(4);
    m_Reader.DumpCell(0, 1, 2);
    m_Reader.DumpCell(0, 0, 2);
    m_Reader.DumpCell(0, 9, 9);
    EXPECT_LOG_COUNT(log, "XLS", "Book (sheets=2)", 1u);
    EXPECT_LOG_COUNT(log, "XLS", "Sheet (rows=2 cols=3)", 1u);
    EXPECT_LOG_COUNT(log, "XLS", "Sheet (sheet index 4 out of range!)", 1u);
    EXPECT_LOG_COUNT(log, "XLS", "Cell (sheet=0 row=1 col=2):\nCELL_TYPE_VALUE (3.000000)\nAttributes:\n(none)\n", 1u);
    EXPECT_LOG_COUNT(log, "XLS", "CELL_TYPE_BOOL (True)\nAttributes:\n(none)\n", 1u);
    EXPECT_LOG_COUNT(log, "XLS", "Cell (sheet=0 row=9 col=9):\nTYPE (EMPTY)\nAttributes:\n(none)\n", 1u);
}

TEST(GetXlsTypeContext, HoldsTheBookTypes)
{
    STdfContext* context = GetXlsTypeContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetXlsTypeContext(), context);
    const STdfType* book = TdfContextFindType(context, XLS_BOOK_TYPE_HASH);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->m_Size, 128u);
    EXPECT_STREQ(book->m_Name, "XLSBook");
    const STdfType* cell = TdfContextFindType(context, 0x9AE3055D);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(TdfTypeGetMembers(cell)[0].m_TypeHash, 0x86D152BDu) << "uint16";
}
} // namespace
