// Spreadsheet books stored as typed data ("XLSBook" instances): loading, cells by sheet, row and
// column as text, number or bool, sheets by name, searches for a value, and developer dumps.
#pragma once

#include "components/base/tdfrecordarray.h"
#include "libs/tdf/tdf.h"

/// Cell types of a book.
enum EXlsCellType : u16
{
    CELL_TYPE_EMPTY = 0,
    CELL_TYPE_STRING = 1,
    CELL_TYPE_VALUE = 2,
    CELL_TYPE_DATE = 3,
    CELL_TYPE_BOOL = 4,
    CELL_TYPE_ERROR = 5,
};

constexpr u32 XLS_BOOK_TYPE_HASH = 0x0B73315D;
constexpr u32 XLS_INVALID_SHEET = 0xFFFFFFFF;

struct XLSSheet
{
    u32 m_Cols;
    u32 m_Rows;
    TTdfRecordArray<u32> m_CellIndex;
    const char* m_Name;
};

/// The stored "XLSCell" record.
struct XLSCellEntry
{
    u16 m_Type;
    u32 m_DataIndex;
    u32 m_AttributeIndex;
};

struct XLSAttribute
{
    u8 m_FGColorIndex;
    u8 m_BGColorIndex;
};

/// The view of one cell: its type, its value (text, float or bool byte; null when none) and attribute.
struct XLSCell
{
    u16 m_Type = CELL_TYPE_EMPTY;
    const void* m_Value = nullptr;
    const XLSAttribute* m_Attribute = nullptr;

    /// Writes the cell as text into a buffer of `size` bytes (cut to fit): strings and dates as they
    /// are, values with "%f", bools as "1" or "0". Other cells write "" and return false.
    bool GetAsString(char* buffer, u64 size) const;
    /// 0 first; a string through atof, a value as stored, a bool as 0 or 1.
    void GetAsFloat(f32* out) const;
    /// As GetAsFloat for strings that are wholly a number, values and bools; false (output
    /// untouched) for anything else.
    bool TryGetAsFloat(f32* out) const;
    /// A string equal to "true" in any case, the value 1.0, or a bool byte of 1.
    void GetAsBool(bool* out) const;
};

struct XLSBook
{
    TTdfRecordArray<XLSSheet> m_Sheet;
    TTdfRecordArray<XLSCellEntry> m_Cell;
    TTdfRecordArray<const char*> m_StringData;
    TTdfRecordArray<f32> m_ValueData;
    TTdfRecordArray<u8> m_BoolData;
    TTdfRecordArray<const char*> m_DateData;
    TTdfRecordArray<u32> m_ColorData;
    TTdfRecordArray<XLSAttribute> m_Attribute;

    /// Fills the view of (sheet, row, column). An unknown sheet is reported; a position outside the
    /// sheet, or an index in the file that leads nowhere, gives an empty view.
    void GetCell(u32 sheet, u32 row, u32 column, XLSCell* out) const;
};
static_assert(sizeof(XLSBook) == 128 && sizeof(XLSSheet) == 32 && sizeof(XLSCellEntry) == 12);

/// A search over a rectangle of one sheet for cells of one type (and value).
struct SXlsFindContext
{
    u32 m_SheetIndex = 0;
    i32 m_Row = -1;
    i32 m_Column = 0;
    i32 m_FirstColumn = 0;
    i32 m_EndRow = 0;
    i32 m_EndColumn = 0;
    u16 m_Type = CELL_TYPE_EMPTY;
    union
    {
        u8 m_Bool;
        f32 m_Float;
        const char* m_Text;
    } m_Value = {};

    /// The rectangle [start row, end row) x [start column, end column) of the sheet; a start row of -1
    /// searches the whole sheet.
    void InitRange(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col);
    void InitBool(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col, bool value);
    void InitFloat(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col, f32 value);
    void InitText(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col, u16 type, const char* value);
};

/// Loads a book and hands out its cells. Readers share one type context made on first use.
class CXlsBookReader
{
public:
    CXlsBookReader();
    ~CXlsBookReader();
    CXlsBookReader(const CXlsBookReader&) = delete;
    CXlsBookReader& operator=(const CXlsBookReader&) = delete;

    /// Reads the book file through a file stream; E_TDF_ERROR_IO_ERROR (9) when it is missing, empty
    /// or short, else the result of LoadFromMemory.
    u32 Load(const char* path);
    /// Reads instance 0 of the data as an "XLSBook" into the shared context; a TDF error code.
    u32 LoadFromMemory(const void* data, u64 size);
    /// Frees the book.
    void Unload();

    const XLSBook* GetBook() const { return m_Book; }
    /// The first sheet named exactly so, or 0xFFFFFFFF.
    u32 FindSheet(const char* name) const;
    /// The sheet, or null without a book or for an index past the last sheet.
    const XLSSheet* GetSheet(u32 index) const;
    /// The next matching cell of the search; false once the rectangle is exhausted.
    bool FindCell(SXlsFindContext& find_context, XLSCell* out_cell, u32* out_row, u32* out_column) const;

    void DumpBook() const;
    void DumpSheet(u32 sheet) const;
    void DumpCell(u32 sheet, u32 row, u32 column) const;

private:
    XLSBook* m_Book = nullptr;
};

/// The shared type context of the book readers (null when the built-in type library failed to load).
STdfContext* GetXlsTypeContext();
