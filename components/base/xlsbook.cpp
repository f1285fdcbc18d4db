// Spreadsheet books: the built-in "XLSBook" types, loading, cell views, searches and dumps.
#include "components/base/xlsbook.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "components/base/tdflibrarybuilder.h"
#include "components/filesystem/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/tdf/tdfread.h"

namespace
{
const STdfLibraryMember SHEET_MEMBERS[] = {
    {"Cols", "uint32", 0}, {"Rows", "uint32", 4}, {"CellIndex", "A[uint32]", 8}, {"Name", "String", 24}};
const STdfLibraryMember CELL_MEMBERS[] = {{"Type", "uint16", 0}, {"DataIndex", "uint32", 4}, {"AttributeIndex", "uint32", 8}};
const STdfLibraryMember ATTRIBUTE_MEMBERS[] = {{"FGColorIndex", "uint8", 0}, {"BGColorIndex", "uint8", 1}};
const STdfLibraryMember BOOK_MEMBERS[] = {
    {"Sheet", "A[XLSSheet]", 0},      {"Cell", "A[XLSCell]", 16},     {"StringData", "A[String]", 32},
    {"ValueData", "A[float]", 48},    {"BoolData", "A[uint8]", 64},   {"DateData", "A[String]", 80},
    {"ColorData", "A[uint32]", 96},   {"Attribute", "A[XLSAttribute]", 112}};

const STdfLibraryType XLS_TYPES[] = {
    {"A[uint32]", 16, 8, 0xE8ABFE3B, "uint32", nullptr, 0},
    {"XLSSheet", 32, 8, 0xD987FB8B, nullptr, SHEET_MEMBERS, 4},
    {"XLSCell", 12, 4, 0x9AE3055D, nullptr, CELL_MEMBERS, 3},
    {"XLSAttribute", 2, 1, 0x8EE26A32, nullptr, ATTRIBUTE_MEMBERS, 2},
    {"A[XLSSheet]", 16, 8, 0x08777DDD, "XLSSheet", nullptr, 0},
    {"A[XLSCell]", 16, 8, 0x85840D51, "XLSCell", nullptr, 0},
    {"A[String]", 16, 8, 0xC106B357, "String", nullptr, 0},
    {"A[float]", 16, 8, 0x168B4EB8, "float", nullptr, 0},
    {"A[uint8]", 16, 8, 0x6F962A30, "uint8", nullptr, 0},
    {"A[XLSAttribute]", 16, 8, 0x061B813D, "XLSAttribute", nullptr, 0},
    {"XLSBook", 128, 8, XLS_BOOK_TYPE_HASH, nullptr, BOOK_MEMBERS, 8},
};

/// Owns the shared context until the process ends.
struct SXlsContextHolder
{
    STdfContext* m_TypeContext = nullptr;
    bool m_Tried = false;
    ~SXlsContextHolder()
    {
        if (m_TypeContext)
            TdfContextDestroy(m_TypeContext);
    }
};
SXlsContextHolder s_Holder;

/// The element `index` of a data array, or null when the index from the file leads nowhere.
template <typename T>
const T* Element(const TTdfRecordArray<T>& array, u32 index)
{
    return array.Contains(index) ? &array.m_Data[index] : nullptr;
}

/// Points the view at the data of one cell entry (every index from the file checked first).
void FillView(const XLSBook& book, u32 cell_index, XLSCell* out)
{
    *out = XLSCell();
    const XLSCellEntry* entry = Element(book.m_Cell, cell_index);
    if (!entry)
        return;
    out->m_Attribute = Element(book.m_Attribute, entry->m_AttributeIndex);
    out->m_Type = entry->m_Type;
    switch (entry->m_Type)
    {
    case CELL_TYPE_STRING:
    {
        const char* const* text = Element(book.m_StringData, entry->m_DataIndex);
        out->m_Value = text ? *text : nullptr;
        break;
    }
    case CELL_TYPE_VALUE:
        out->m_Value = Element(book.m_ValueData, entry->m_DataIndex);
        break;
    case CELL_TYPE_DATE:
    {
        const char* const* text = Element(book.m_DateData, entry->m_DataIndex);
        out->m_Value = text ? *text : nullptr;
        break;
    }
    case CELL_TYPE_BOOL:
        out->m_Value = Element(book.m_BoolData, entry->m_DataIndex);
        break;
    default:
        break;
    }
}

/// The cell-entry index at (row, column) of a sheet, or false outside it.
bool CellAt(const XLSSheet& sheet, u32 row, u32 column, u32* out_cell_index)
{
    if (row >= sheet.m_Rows || column >= sheet.m_Cols)
        return false;
    const u64 position = u64(row) * sheet.m_Cols + column;
    if (!sheet.m_CellIndex.Contains(position))
        return false;
    *out_cell_index = sheet.m_CellIndex.m_Data[position];
    return true;
}

bool Matches(const XLSCell& cell, const SXlsFindContext& context)
{
    if (cell.m_Type != context.m_Type)
        return false;
    switch (cell.m_Type)
    {
    case CELL_TYPE_STRING:
    case CELL_TYPE_DATE:
        return cell.m_Value && context.m_Value.m_Text &&
               std::strcmp(static_cast<const char*>(cell.m_Value), context.m_Value.m_Text) == 0;
    case CELL_TYPE_VALUE:
        return cell.m_Value && *static_cast<const f32*>(cell.m_Value) == context.m_Value.m_Float;
    case CELL_TYPE_BOOL:
        return cell.m_Value && *static_cast<const u8*>(cell.m_Value) == context.m_Value.m_Bool;
    default:
        return true;
    }
}
} // namespace

STdfContext* GetXlsTypeContext()
{
    if (s_Holder.m_TypeContext || s_Holder.m_Tried)
        return s_Holder.m_TypeContext;
    s_Holder.m_Tried = true;
    STdfContext* m_TypeContext = TdfContextCreateDefault();
    VD_ASSERT(m_TypeContext != 0x0);
    if (!m_TypeContext)
        return nullptr;
    std::vector<u8> library;
    u32 result = E_TDF_ERROR_INVALID_PARAMETERS;
    if (TdfBuildTypeLibrary("xls_types.tdf in  ", XLS_TYPES, ARRAY_LENGTH(XLS_TYPES), &library))
        result = TdfContextReadTypeLibraryEx(m_TypeContext, library.data(), library.size(), 3);
    VD_ASSERT(result == E_TDF_ERROR_OK);
    if (result != E_TDF_ERROR_OK)
    {
        TdfContextDestroy(m_TypeContext);
        return nullptr;
    }
    s_Holder.m_TypeContext = m_TypeContext;
    return m_TypeContext;
}

// ---- Cell views ----------------------------------------------------------------------------------

bool XLSCell::GetAsString(char* buffer, u64 size) const
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = 0;
    if (!m_Value)
        return false;
    switch (m_Type)
    {
    case CELL_TYPE_STRING:
    case CELL_TYPE_DATE:
        SNPrintf(buffer, size, "%s", static_cast<const char*>(m_Value));
        return true;
    case CELL_TYPE_VALUE:
        SNPrintf(buffer, size, "%f", f64(*static_cast<const f32*>(m_Value)));
        return true;
    case CELL_TYPE_BOOL:
        SNPrintf(buffer, size, "%d", i32(*static_cast<const u8*>(m_Value)));
        return true;
    default:
        return false;
    }
}

void XLSCell::GetAsFloat(f32* out) const
{
    *out = 0.0f;
    if (!m_Value)
        return;
    if (m_Type == CELL_TYPE_STRING)
        *out = f32(std::atof(static_cast<const char*>(m_Value)));
    else if (m_Type == CELL_TYPE_VALUE)
        *out = *static_cast<const f32*>(m_Value);
    else if (m_Type == CELL_TYPE_BOOL)
        *out = f32(*static_cast<const u8*>(m_Value));
}

bool XLSCell::TryGetAsFloat(f32* out) const
{
    if (!m_Value)
        return false;
    if (m_Type == CELL_TYPE_STRING)
    {
        // Only a text that is wholly a number converts (spaces around it allowed).
        const char* text = static_cast<const char*>(m_Value);
        char* end = nullptr;
        errno = 0;
        const f64 value = std::strtod(text, &end);
        if (end == text || errno == ERANGE)
            return false;
        while (*end == ' ' || *end == '\t')
            ++end;
        if (*end != 0)
            return false;
        *out = f32(value);
        return true;
    }
    if (m_Type == CELL_TYPE_VALUE || m_Type == CELL_TYPE_BOOL)
    {
        GetAsFloat(out);
        return true;
    }
    return false;
}

void XLSCell::GetAsBool(bool* out) const
{
    *out = false;
    if (!m_Value)
        return;
    if (m_Type == CELL_TYPE_STRING)
        *out = strcasecmp(static_cast<const char*>(m_Value), "True") == 0;
    else if (m_Type == CELL_TYPE_VALUE)
        *out = *static_cast<const f32*>(m_Value) == 1.0f;
    else if (m_Type == CELL_TYPE_BOOL)
        *out = *static_cast<const u8*>(m_Value) != 0;
}

void XLSBook::GetCell(u32 sheet, u32 row, u32 column, XLSCell* out) const
{
    *out = XLSCell();
    const XLSSheet& s = m_Sheet[sheet];
    if (sheet >= m_Sheet.m_Count)
        return;
    u32 cell_index = 0;
    if (CellAt(s, row, column, &cell_index))
        FillView(*this, cell_index, out);
}

// ---- Searches ------------------------------------------------------------------------------------

void SXlsFindContext::InitRange(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col)
{
    if (start_row != -1)
    {
        VD_ASSERT(start_row < end_row);
        VD_ASSERT(start_col < end_col);
    }
    m_SheetIndex = sheet;
    m_Row = start_row;
    m_Column = start_col;
    m_FirstColumn = start_col;
    m_EndRow = end_row;
    m_EndColumn = end_col;
}

void SXlsFindContext::InitBool(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col, bool value)
{
    m_Type = CELL_TYPE_BOOL;
    m_Value.m_Bool = value ? 1 : 0;
    InitRange(sheet, start_row, start_col, end_row, end_col);
}

void SXlsFindContext::InitFloat(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col, f32 value)
{
    m_Type = CELL_TYPE_VALUE;
    m_Value.m_Float = value;
    InitRange(sheet, start_row, start_col, end_row, end_col);
}

void SXlsFindContext::InitText(u32 sheet, i32 start_row, i32 start_col, i32 end_row, i32 end_col, u16 type,
                               const char* value)
{
    m_Type = type;
    m_Value.m_Text = value;
    InitRange(sheet, start_row, start_col, end_row, end_col);
}

bool CXlsBookReader::FindCell(SXlsFindContext& find_context, XLSCell* out_cell, u32* out_row, u32* out_column) const
{
    VD_ASSERT(m_Book != nullptr);
    if (!m_Book)
        return false;
    VD_ASSERT(find_context.m_SheetIndex < m_Book->m_Sheet.m_Count);
    if (find_context.m_SheetIndex >= m_Book->m_Sheet.m_Count)
        return false;
    const XLSSheet& sheet = m_Book->m_Sheet.m_Data[find_context.m_SheetIndex];
    if (find_context.m_Row == -1)
    {
        find_context.m_Row = 0;
        find_context.m_Column = 0;
        find_context.m_FirstColumn = 0;
        find_context.m_EndRow = i32(sheet.m_Rows);
        find_context.m_EndColumn = i32(sheet.m_Cols);
    }
    // Only positions the cell index holds can match: the search ends where it ends, however many rows and
    // columns the sheet claims (a book of a few bytes can claim 2^31 of each).
    const u64 stored = sheet.m_CellIndex.m_Count;
    for (; find_context.m_Row < find_context.m_EndRow; ++find_context.m_Row)
    {
        if (sheet.m_Cols == 0 || (find_context.m_Row >= 0 && u64(find_context.m_Row) * sheet.m_Cols >= stored))
        {
            find_context.m_Row = find_context.m_EndRow;
            break;
        }
        for (; find_context.m_Column < find_context.m_EndColumn; ++find_context.m_Column)
        {
            if (find_context.m_Row >= 0 && find_context.m_Column >= 0 &&
                u64(find_context.m_Row) * sheet.m_Cols + u64(find_context.m_Column) >= stored)
                break;
            u32 cell_index = 0;
            if (find_context.m_Row < 0 || find_context.m_Column < 0 ||
                !CellAt(sheet, u32(find_context.m_Row), u32(find_context.m_Column), &cell_index))
                continue;
            XLSCell cell;
            FillView(*m_Book, cell_index, &cell);
            if (!Matches(cell, find_context))
                continue;
            *out_row = u32(find_context.m_Row);
            *out_column = u32(find_context.m_Column);
            ++find_context.m_Column;
            *out_cell = cell;
            return true;
        }
        find_context.m_Column = find_context.m_FirstColumn;
    }
    return false;
}

// ---- Reader --------------------------------------------------------------------------------------

CXlsBookReader::CXlsBookReader()
{
    GetXlsTypeContext();
}

CXlsBookReader::~CXlsBookReader()
{
    Unload();
}

void CXlsBookReader::Unload()
{
    if (m_Book && s_Holder.m_TypeContext)
        TdfContextFree(s_Holder.m_TypeContext, m_Book);
    m_Book = nullptr;
}

u32 CXlsBookReader::Load(const char* path)
{
    // The file stream holds the whole file; the book is read from it before it closes.
    CFile file;
    if (!path || !file.Open(path) || file.GetSize() == 0 || !file.GetData())
        return E_TDF_ERROR_IO_ERROR;
    return LoadFromMemory(file.GetData(), file.GetSize());
}

u32 CXlsBookReader::LoadFromMemory(const void* data, u64 size)
{
    STdfContext* context = GetXlsTypeContext();
    if (!context)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    STdfInstanceInfo info;
    ETdfError result = TdfGetInstanceInfo(context, data, size, 0, &info);
    if (result != E_TDF_ERROR_OK)
        return result;
    STdfReadParams params;
    TdfReadParamsInit(&params, data, size, info.m_NameHash, XLS_BOOK_TYPE_HASH);
    STdfReadResult read = {};
    result = TdfContextReadInstanceAs(context, &params, &read);
    if (result != E_TDF_ERROR_OK)
        return result;
    Unload();
    m_Book = static_cast<XLSBook*>(read.m_Instance);
    return E_TDF_ERROR_OK;
}

u32 CXlsBookReader::FindSheet(const char* name) const
{
    if (!m_Book || !name)
        return XLS_INVALID_SHEET;
    for (u32 i = 0; i < m_Book->m_Sheet.m_Count; ++i)
    {
        const char* sheet_name = m_Book->m_Sheet.m_Data[i].m_Name;
        if (sheet_name && std::strcmp(sheet_name, name) == 0)
            return i;
    }
    return XLS_INVALID_SHEET;
}

const XLSSheet* CXlsBookReader::GetSheet(u32 index) const
{
    return m_Book && index < m_Book->m_Sheet.m_Count ? &m_Book->m_Sheet.m_Data[index] : nullptr;
}

// ---- Developer output ----------------------------------------------------------------------------

void CXlsBookReader::DumpBook() const
{
    if (!m_Book)
    {
        VD_LOG_INFO("XLS", "No book open!");
        return;
    }
    VD_LOG_INFO("XLS", "Book (sheets=%d)", i32(m_Book->m_Sheet.m_Count));
}

void CXlsBookReader::DumpSheet(u32 sheet) const
{
    if (!m_Book)
    {
        VD_LOG_INFO("XLS", "No book open!");
        return;
    }
    const XLSSheet* s = GetSheet(sheet);
    if (!s)
    {
        VD_LOG_INFO("XLS", "Sheet (sheet index %d out of range!)", i32(sheet));
        return;
    }
    VD_LOG_INFO("XLS", "Sheet (rows=%d cols=%d)", i32(s->m_Rows), i32(s->m_Cols));
}

void CXlsBookReader::DumpCell(u32 sheet, u32 row, u32 column) const
{
    if (!m_Book)
    {
        VD_LOG_INFO("XLS", "No book open!");
        return;
    }
    XLSCell cell;
    if (sheet < m_Book->m_Sheet.m_Count)
        m_Book->GetCell(sheet, row, column, &cell);
    std::string text;
    text.reserve(512);
    char value[64];
    switch (cell.m_Type)
    {
    case CELL_TYPE_EMPTY:
        text += "TYPE (EMPTY";
        break;
    case CELL_TYPE_STRING:
        text += "CELL_TYPE_STRING (";
        text += cell.m_Value ? static_cast<const char*>(cell.m_Value) : "";
        break;
    case CELL_TYPE_VALUE:
        SNPrintf(value, sizeof(value), "%f", cell.m_Value ? f64(*static_cast<const f32*>(cell.m_Value)) : 0.0);
        text += "CELL_TYPE_VALUE (";
        text += value;
        break;
    case CELL_TYPE_DATE:
        text += "CELL_TYPE_DATE (";
        text += cell.m_Value ? static_cast<const char*>(cell.m_Value) : "";
        break;
    case CELL_TYPE_BOOL:
        text += "CELL_TYPE_BOOL (";
        text += cell.m_Value && *static_cast<const u8*>(cell.m_Value) ? "True" : "False";
        break;
    case CELL_TYPE_ERROR:
        text += "TYPE (#ERROR";
        break;
    default:
        text += "TYPE (???";
        break;
    }
    text += ")\nAttributes:\n";
    if (cell.m_Attribute)
    {
        SNPrintf(value, sizeof(value), "FGColorIndex(%d)\nBGColorIndex(%d)\n", i32(cell.m_Attribute->m_FGColorIndex),
                 i32(cell.m_Attribute->m_BGColorIndex));
        text += value;
    }
    else
        text += "(none)\n";
    VD_LOG_INFO("XLS", "Cell (sheet=%d row=%d col=%d):\n%s", i32(sheet), i32(row), i32(column), text.c_str());
}
