// The TDF XML writer: instances in memory walked through their types and written as the XML form, with
// out-of-line blocks for pointer targets and arrays; and the in-memory character streams.
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "libs/corelibs/container/array.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdftype.h"
#include "libs/tdf/tdfxml_local.h"

// ---- Character streams ----------------------------------------------------------------------------------

CTdfXmlTextStream::CTdfXmlTextStream(SAllocator* allocator)
    : m_Allocator(allocator ? allocator : AllocatorGetDefault())
{
}

CTdfXmlTextStream::~CTdfXmlTextStream()
{
    AllocatorFree(m_Allocator, m_Text);
}

bool CTdfXmlTextStream::Grow(u64 needed)
{
    if (m_Failed)
        return false;
    u64 capacity = m_Capacity ? m_Capacity : 4096;
    while (capacity < needed)
        capacity *= 2;
    char* text = static_cast<char*>(AllocatorAlloc(m_Allocator, capacity, 16));
    if (!text)
    {
        m_Failed = true;
        return false;
    }
    if (m_Size)
        memcpy(text, m_Text, m_Size);
    AllocatorFree(m_Allocator, m_Text);
    m_Text = text;
    m_Capacity = capacity;
    return true;
}

void CTdfXmlTextStream::PutChar(char c)
{
    if (m_Size == m_Capacity && !Grow(m_Size + 1))
        return;
    m_Text[m_Size++] = c;
}

void CTdfXmlTextStream::PutChars(const char* text, u64 count)
{
    if (count > m_Capacity - m_Size && !Grow(m_Size + count))
        return;
    memcpy(m_Text + m_Size, text, count);
    m_Size += count;
}

u64 CTdfXmlTextStream::GetChars(char* buffer, u64 count)
{
    const u64 n = count < GetAvailable() ? count : GetAvailable();
    memcpy(buffer, m_Text + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

u64 CTdfXmlMemoryInStream::GetChars(char* buffer, u64 count)
{
    const u64 n = count < GetAvailable() ? count : GetAvailable();
    memcpy(buffer, m_Data + m_Position, n);
    m_Position += n;
    return n;
}

// ---- Printer --------------------------------------------------------------------------------------------

namespace
{
// "00" to "99": integers are converted two digits at a time.
const char s_DigitPairs[201] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Writes the decimal digits of value so that they end at `end`; returns where they start.
char* FormatUnsigned(char* end, u64 value)
{
    while (value >= 100)
    {
        const u32 pair = u32(value % 100) * 2;
        value /= 100;
        end -= 2;
        end[0] = s_DigitPairs[pair];
        end[1] = s_DigitPairs[pair + 1];
    }
    if (value >= 10)
    {
        end -= 2;
        end[0] = s_DigitPairs[value * 2];
        end[1] = s_DigitPairs[value * 2 + 1];
    }
    else
    {
        *--end = char('0' + value);
    }
    return end;
}

struct STdfXmlReference
{
    const void* m_Address;
    u32 m_Type;
    u32 m_Id;
    u8 m_Written;
};

constexpr u32 OUTPUT_CHUNK = 64 * 1024;

/// One write call's output: a buffered sink over a file or a character stream, the indentation and
/// the reference table of the current instance.
class CTdfXmlPrinter
{
public:
    CTdfXmlPrinter(FILE* file, ITdfXmlOutStream* stream, i32 indent_step, STdfHashLookup* lookup, bool exact_doubles)
        : m_File(file), m_Stream(stream), m_IndentStep(indent_step), m_HashLookup(lookup),
          m_ExactDoubles(exact_doubles)
    {
        m_References.SetAllocator(AllocatorGetDefault());
    }
    ~CTdfXmlPrinter() { Flush(); }
    CTdfXmlPrinter(const CTdfXmlPrinter&) = delete;
    CTdfXmlPrinter& operator=(const CTdfXmlPrinter&) = delete;

    void PutChar(char c)
    {
        if (m_Used == OUTPUT_CHUNK)
            Flush();
        m_Buffer[m_Used++] = c;
    }
    void WriteBytes(const char* text, u64 count)
    {
        if (count > OUTPUT_CHUNK - m_Used)
        {
            Flush();
            if (count >= OUTPUT_CHUNK)
            {
                Emit(text, count);
                return;
            }
        }
        memcpy(m_Buffer + m_Used, text, count);
        m_Used += u32(count);
    }
    void WriteText(const char* text) { WriteBytes(text, strlen(text)); }
    void WriteSpaces(i32 count)
    {
        static const char s_Spaces[] = "                                                                ";
        while (count > 0)
        {
            const i32 n = count < 64 ? count : 64;
            WriteBytes(s_Spaces, u64(n));
            count -= n;
        }
    }
    void WriteIndent() { WriteSpaces(m_Indent); }

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        VPrintf(format, args);
        va_end(args);
    }

    /// Indentation, "<", the formatted text, ">", a line break when asked; then one level deeper.
    void OpenElement(bool line_break, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        WriteIndent();
        PutChar('<');
        va_list args;
        va_start(args, format);
        VPrintf(format, args);
        va_end(args);
        PutChar('>');
        if (line_break)
            PutChar('\n');
        m_Indent += m_IndentStep;
    }

    /// One level up; the indentation when asked (and above 0); "</name>" and a line break.
    void CloseElement(bool indent, const char* name)
    {
        m_Indent -= m_IndentStep;
        if (indent && m_Indent > 0)
            WriteIndent();
        WriteBytes("</", 2);
        WriteText(name);
        WriteBytes(">\n", 2);
    }

    void WriteUnsigned(u64 value)
    {
        char digits[24];
        char* end = digits + sizeof(digits);
        char* start = FormatUnsigned(end, value);
        WriteBytes(start, u64(end - start));
    }
    void WriteSigned(i64 value)
    {
        if (value < 0)
        {
            PutChar('-');
            WriteUnsigned(0 - u64(value));
        }
        else
        {
            WriteUnsigned(u64(value));
        }
    }
    void WriteFloat(f64 value, bool is_double)
    {
        char text[40];
        const int n = snprintf(text, sizeof(text), is_double && m_ExactDoubles ? "%.17g" : "%.9g", value);
        WriteBytes(text, u64(n > 0 ? n : 0));
    }

    /// A double quote, the text with the form's escapes, a double quote; null writes two quotes.
    void WriteQuoted(const char* text)
    {
        PutChar('"');
        if (text)
        {
            const char* run = text;
            for (const char* p = text;; ++p)
            {
                const char c = *p;
                const char* replacement = nullptr;
                switch (c)
                {
                case '&': replacement = "&amp;"; break;
                case '<': replacement = "&lt;"; break;
                case '>': replacement = "&gt;"; break;
                case '\'': replacement = "&apos;"; break;
                case '"': replacement = "\\&quot;"; break;
                case '\\': replacement = "\\\\"; break;
                default: break;
                }
                if (!replacement && c != 0)
                    continue;
                WriteBytes(run, u64(p - run));
                if (c == 0)
                    break;
                WriteText(replacement);
                run = p + 1;
            }
        }
        PutChar('"');
    }

    bool Failed() const { return m_Failed || (m_Stream && m_Stream->Failed()); }

    void Flush()
    {
        if (m_Used)
            Emit(m_Buffer, m_Used);
        m_Used = 0;
    }

    // ---- References of the current instance ----

    /// The entry of (address, type), added with the next id when absent.
    STdfXmlReference* TakeReference(const void* address, u32 type)
    {
        u64 at = LowerBound(address, type);
        if (at == m_References.GetSize() || !Matches(m_References[at], address, type))
        {
            if (m_References.GetSize() == m_References.GetCapacity() &&
                !m_References.SetCapacity(m_References.GetSize() * 2 + 256))
                return nullptr;
            m_References.Insert(m_References.begin() + at, STdfXmlReference{address, type, m_NextId++, 0});
        }
        STdfXmlReference* reference = &m_References[at];
        VD_ASSERT_TEXT(type == reference->m_Type, "type == r->m_Type");
        return reference;
    }

    /// The entry of (address, type) or null, without adding.
    STdfXmlReference* FindReference(const void* address, u32 type)
    {
        const u64 at = LowerBound(address, type);
        if (at < m_References.GetSize() && Matches(m_References[at], address, type))
            return &m_References[at];
        return nullptr;
    }

    void ClearReferences() { m_References.Resize(0); }

    STdfHashLookup* GetHashLookup() const { return m_HashLookup; }
    i32 GetIndent() const { return m_Indent; }

private:
    static bool Matches(const STdfXmlReference& r, const void* address, u32 type)
    {
        return r.m_Type == type && r.m_Address == address;
    }
    static bool Below(const STdfXmlReference& r, const void* address, u32 type)
    {
        if (r.m_Type != type)
            return r.m_Type < type;
        return uintptr_t(r.m_Address) < uintptr_t(address);
    }
    // The first entry not below the key (ordered by type, then address).
    u64 LowerBound(const void* address, u32 type) const
    {
        u64 lo = 0, hi = m_References.GetSize();
        while (lo < hi)
        {
            const u64 mid = lo + (hi - lo) / 2;
            if (Below(m_References[mid], address, type))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    void VPrintf(const char* format, va_list args)
    {
        char text[4096];
        va_list copy;
        va_copy(copy, args);
        const int n = vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        if (n < 0)
            return;
        if (u64(n) < sizeof(text))
        {
            WriteBytes(text, u64(n));
            return;
        }
        SAllocator* allocator = AllocatorGetDefault();
        char* long_text = static_cast<char*>(AllocatorAlloc(allocator, u64(n) + 1, 1));
        if (!long_text)
        {
            m_Failed = true;
            return;
        }
        vsnprintf(long_text, u64(n) + 1, format, args);
        WriteBytes(long_text, u64(n));
        AllocatorFree(allocator, long_text);
    }

    // Out of line: the buffered paths above stay small, and no caller's small text is assumed to reach here.
    __attribute__((noinline)) void Emit(const char* text, u64 count)
    {
        if (m_File)
        {
            if (!m_Failed && fwrite(text, 1, count, m_File) != count)
                m_Failed = true;
        }
        else if (m_Stream)
        {
            m_Stream->PutChars(text, count);
        }
    }

    FILE* m_File;
    ITdfXmlOutStream* m_Stream;
    TArray<STdfXmlReference> m_References;
    u32 m_NextId = 0;
    i32 m_Indent = 0;
    i32 m_IndentStep;
    STdfHashLookup* m_HashLookup;
    bool m_ExactDoubles;
    bool m_Failed = false;
    u32 m_Used = 0;
    char m_Buffer[OUTPUT_CHUNK];
};

// Kinds whose element, pointer or block content starts on its own lines.
bool NeedsLineBreak(const STdfType* type)
{
    return type->m_TdfType == TDF_TYPE_STRUCT || type->m_TdfType == TDF_TYPE_ARRAY ||
           type->m_TdfType == TDF_TYPE_INLINE_ARRAY || type->m_TdfType == TDF_TYPE_BITFIELD;
}

u64 LoadUnsigned(const u8* data, u32 size)
{
    switch (size)
    {
    case 1: return data[0];
    case 2: return TdfLoad16(data);
    case 4: return TdfLoad32(data);
    case 8: return TdfLoad64(data);
    default: return 0;
    }
}

i64 LoadSigned(const u8* data, u32 size)
{
    switch (size)
    {
    case 1: return i8(data[0]);
    case 2: return i16(TdfLoad16(data));
    case 4: return i32(TdfLoad32(data));
    case 8: return i64(TdfLoad64(data));
    default: return 0;
    }
}

const void* LoadPointer(const u8* data)
{
    const void* pointer;
    memcpy(&pointer, data, sizeof(pointer));
    return pointer;
}

/// The walks of one write call.
class CTdfXmlWriter
{
public:
    CTdfXmlWriter(const STdfContext* context, CTdfXmlPrinter* printer) : m_Context(context), m_Printer(*printer) {}

    ETdfError WriteInstance(const char* name, u32 type_hash, const void* data)
    {
        m_Printer.OpenElement(true, "instance root=\"%s\"", name);
        const STdfType* type = TdfContextFindType(m_Context, type_hash);
        if (!type)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "No type with hash 0x%x found.", type_hash);
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        }
        const u8* bytes = static_cast<const u8*>(data);
        ETdfError err = type->m_TdfType == TDF_TYPE_STRUCT ? WriteStruct(type, bytes, name) : WriteValue(type, bytes);
        if (err == E_TDF_ERROR_OK)
            err = WriteBlocks(type, bytes);
        if (err != E_TDF_ERROR_OK)
            return err;
        m_Printer.CloseElement(true, "instance");
        m_Printer.ClearReferences();
        return E_TDF_ERROR_OK;
    }

private:
    const STdfType* MemberType(const STdfMember& member)
    {
        const STdfType* member_type = TdfContextFindType(m_Context, member.m_TypeHash);
        VD_ASSERT(member_type);
        return member_type;
    }
    const STdfType* SubType(const STdfType* type)
    {
        const STdfType* sub_type = TdfContextFindType(m_Context, type->m_SubTypeHash);
        VD_ASSERT(sub_type);
        return sub_type;
    }

    // The reference key type of an instance's root struct: the first pointer type aimed at it, else itself.
    u32 RootKeyType(const STdfType* type) const
    {
        for (const STdfType* candidate : m_Context->m_Types)
            if (candidate->m_TdfType == TDF_TYPE_POINTER && candidate->m_SubTypeHash == type->m_TypeHash)
                return candidate->m_TypeHash;
        return type->m_TypeHash;
    }

    // Target type of a pointer or deferred pointer value; logs and gives null when it is not loaded.
    const STdfType* PointerTarget(const STdfType* type, const u8* data, const void** out_target)
    {
        *out_target = LoadPointer(data);
        u32 target_hash = type->m_SubTypeHash;
        if (type->m_TdfType == TDF_TYPE_DEFERRED_POINTER)
            target_hash = *out_target ? TdfLoad32(data + 8) : TDF_VOID_TYPE_HASH;
        const STdfType* target = TdfContextFindType(m_Context, target_hash);
        if (!target)
            VD_LOG_ERROR(TDF_CHANNEL, "The type 0x%08X was not loaded into the context", target_hash);
        return target;
    }

    ETdfError WriteReference(const void* address, u32 key_type)
    {
        STdfXmlReference* reference = m_Printer.TakeReference(address, key_type);
        if (!reference)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        m_Printer.PutChar('#');
        m_Printer.WriteUnsigned(reference->m_Id);
        return E_TDF_ERROR_OK;
    }

    // The block walk finds entries that the value walk made.
    STdfXmlReference* ExistingReference(const void* address, u32 key_type)
    {
        STdfXmlReference* reference = m_Printer.FindReference(address, key_type);
        if (!reference)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "Reference not found! (0x%llX, %d)",
                         (unsigned long long)uintptr_t(address), int(key_type));
            VD_ASSERT(false);
        }
        return reference;
    }

    static void ArrayView(const u8* data, const void** out_elements, u32* out_count)
    {
        *out_elements = LoadPointer(data);
        *out_count = *out_elements ? TdfLoad32(data + 8) : 0;
        if (*out_count == 0)
            *out_elements = nullptr;
    }

    ETdfError WriteScalar(const STdfType* type, const u8* data)
    {
        if (type->m_ScalarType == TDF_SCALARTYPE_FLOAT)
        {
            if (type->m_Size == 4)
            {
                f32 value;
                memcpy(&value, data, 4);
                m_Printer.WriteFloat(f64(value), false);
            }
            else
            {
                f64 value;
                memcpy(&value, data, 8);
                m_Printer.WriteFloat(value, true);
            }
        }
        else if (type->m_ScalarType == TDF_SCALARTYPE_SIGNED)
        {
            m_Printer.WriteSigned(LoadSigned(data, type->m_Size));
        }
        else
        {
            m_Printer.WriteUnsigned(LoadUnsigned(data, type->m_Size));
        }
        return E_TDF_ERROR_OK;
    }

    ETdfError WriteEnum(const STdfType* type, const u8* data)
    {
        VD_ASSERT(type->m_ScalarType == TDF_SCALARTYPE_SIGNED && type->m_Size == 4);
        const i32 value = i32(TdfLoad32(data));
        const STdfEnumMember* entries = TdfTypeGetEnumMembers(type);
        for (u32 i = 0; i < TdfTypeGetMemberCount(type); ++i)
        {
            if (i32(entries[i].m_Value) == value)
            {
                m_Printer.WriteText(entries[i].m_Name);
                break;
            }
        }
        m_Printer.PutChar('(');
        m_Printer.WriteSigned(value);
        m_Printer.PutChar(')');
        return E_TDF_ERROR_OK;
    }

    ETdfError WriteStringHash(const STdfType* type, const u8* data)
    {
        u64 hash = 0;
        if (type->m_Size == 4)
            hash = TdfLoad32(data);
        else if (type->m_Size == 8)
            hash = TdfLoad64(data);
        else if (type->m_Size == 6)
            hash = TdfReadHash48(data);
        else
            VD_ASSERT(type->m_Size == 4 || type->m_Size == 6 || type->m_Size == 8);
        if (STdfHashLookup* lookup = m_Printer.GetHashLookup())
        {
            if (const char* text = TdfHashLookupFindString(lookup, hash))
            {
                m_Printer.WriteQuoted(text);
                m_Printer.PutChar(':');
            }
        }
        char text[24];
        const int n = snprintf(text, sizeof(text), "%llx", (unsigned long long)hash);
        m_Printer.WriteBytes(text, u64(n));
        return E_TDF_ERROR_OK;
    }

    ETdfError WriteBitField(const STdfType* type, const STdfMember& member, const u8* struct_data)
    {
        const u32 unit = type->m_Size <= 8 ? type->m_Size : 8;
        const u32 bits = type->m_ElementCount;
        u64 value = LoadUnsigned(struct_data + member.m_Offset, unit) >> member.m_BitOffset;
        if (bits < 64)
            value &= (u64(1) << bits) - 1;
        if (type->m_ScalarType == TDF_SCALARTYPE_FLOAT)
        {
            if (unit == 4)
            {
                f32 f;
                const u32 low = u32(value);
                memcpy(&f, &low, 4);
                m_Printer.WriteFloat(f64(f), false);
            }
            else
            {
                f64 d;
                memcpy(&d, &value, 8);
                m_Printer.WriteFloat(d, true);
            }
        }
        else if (type->m_ScalarType == TDF_SCALARTYPE_SIGNED)
        {
            i64 signed_value = i64(value);
            if (bits > 0 && bits < unit * 8 && bits < 64 && (value >> (bits - 1)) & 1)
                signed_value = i64(value) - (i64(1) << bits);
            m_Printer.WriteSigned(signed_value);
        }
        else
        {
            m_Printer.WriteUnsigned(value);
        }
        return E_TDF_ERROR_OK;
    }

    // The struct element; for an instance's root also its name and id.
    ETdfError WriteStruct(const STdfType* type, const u8* data, const char* root_name)
    {
        if (root_name)
        {
            STdfXmlReference* reference = m_Printer.TakeReference(data, RootKeyType(type));
            if (!reference)
                return E_TDF_ERROR_OUT_OF_MEMORY;
            reference->m_Written = 1;
            m_Printer.OpenElement(true, "struct type=\"%s\" name=\"%s\" id=\"#%d\"", type->m_Name, root_name,
                                  int(reference->m_Id));
        }
        else
        {
            m_Printer.OpenElement(true, "struct type=\"%s\"", type->m_Name);
        }
        const STdfMember* members = TdfTypeGetMembers(type);
        for (u32 i = 0; i < TdfTypeGetMemberCount(type); ++i)
        {
            const STdfMember& member = members[i];
            const STdfType* member_type = MemberType(member);
            if (!member_type)
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            const bool flag =
                member_type->m_TdfType == TDF_TYPE_STRUCT || member_type->m_TdfType == TDF_TYPE_INLINE_ARRAY;
            m_Printer.OpenElement(flag, "member name=\"%s\"", member.m_Name);
            const ETdfError err = member_type->m_TdfType == TDF_TYPE_BITFIELD
                                      ? WriteBitField(member_type, member, data)
                                      : WriteValue(member_type, data + member.m_Offset);
            if (err != E_TDF_ERROR_OK)
                return err;
            m_Printer.CloseElement(flag, "member");
        }
        m_Printer.CloseElement(true, "struct");
        return E_TDF_ERROR_OK;
    }

    // Elements one after the other, each followed by a space.
    ETdfError WriteElements(const STdfType* element, const u8* elements, u32 count, u32 stride)
    {
        for (u32 i = 0; i < count; ++i)
        {
            const ETdfError err = WriteValue(element, elements + u64(i) * stride);
            if (err != E_TDF_ERROR_OK)
                return err;
            m_Printer.PutChar(' ');
        }
        return E_TDF_ERROR_OK;
    }

    ETdfError BlockElements(const STdfType* element, const u8* elements, u32 count, u32 stride)
    {
        for (u32 i = 0; i < count; ++i)
        {
            const ETdfError err = WriteBlocks(element, elements + u64(i) * stride);
            if (err != E_TDF_ERROR_OK)
                return err;
        }
        return E_TDF_ERROR_OK;
    }

    // The value walk: a value where it stands.
    ETdfError WriteValue(const STdfType* type, const u8* data)
    {
        switch (type->m_TdfType)
        {
        case TDF_TYPE_SCALAR: return WriteScalar(type, data);
        case TDF_TYPE_STRUCT: return WriteStruct(type, data, nullptr);
        case TDF_TYPE_POINTER:
        case TDF_TYPE_DEFERRED_POINTER:
        {
            const void* target = nullptr;
            if (!PointerTarget(type, data, &target))
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            return WriteReference(target, type->m_TypeHash);
        }
        case TDF_TYPE_ARRAY:
        {
            const void* elements = nullptr;
            u32 count = 0;
            ArrayView(data, &elements, &count);
            if (m_Context->m_XmlArrayReferences)
                return WriteReference(elements, type->m_TypeHash);
            const STdfType* element = SubType(type);
            if (!element)
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            m_Printer.PutChar('\n');
            m_Printer.OpenElement(NeedsLineBreak(element), "array");
            const ETdfError err =
                WriteElements(element, static_cast<const u8*>(elements), count, TdfTypeGetElementStride(element));
            if (err != E_TDF_ERROR_OK)
                return err;
            m_Printer.CloseElement(NeedsLineBreak(element), "array");
            m_Printer.WriteSpaces(m_Printer.GetIndent() - 4);
            return E_TDF_ERROR_OK;
        }
        case TDF_TYPE_INLINE_ARRAY:
        {
            const STdfType* element = SubType(type);
            if (!element)
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            m_Printer.OpenElement(NeedsLineBreak(element), "inline_array");
            const ETdfError err = WriteElements(element, data, type->m_ElementCount, TdfTypeGetElementStride(element));
            if (err != E_TDF_ERROR_OK)
                return err;
            m_Printer.CloseElement(NeedsLineBreak(element), "inline_array");
            return E_TDF_ERROR_OK;
        }
        case TDF_TYPE_STRING:
            m_Printer.WriteQuoted(static_cast<const char*>(LoadPointer(data)));
            return E_TDF_ERROR_OK;
        case TDF_TYPE_ENUM: return WriteEnum(type, data);
        case TDF_TYPE_STRING_HASH: return WriteStringHash(type, data);
        default: return E_TDF_ERROR_OK; // bit fields are written by their struct; kind 6 has no form
        }
    }

    // The block walk: the out-of-line blocks a value reaches.
    ETdfError WriteBlocks(const STdfType* type, const u8* data)
    {
        switch (type->m_TdfType)
        {
        case TDF_TYPE_STRUCT:
        {
            const STdfMember* members = TdfTypeGetMembers(type);
            for (u32 i = 0; i < TdfTypeGetMemberCount(type); ++i)
            {
                const STdfType* member_type = MemberType(members[i]);
                if (!member_type)
                    return E_TDF_ERROR_UNRESOLVED_TYPES;
                if (member_type->m_TdfType == TDF_TYPE_BITFIELD)
                    continue;
                const ETdfError err = WriteBlocks(member_type, data + members[i].m_Offset);
                if (err != E_TDF_ERROR_OK)
                    return err;
            }
            return E_TDF_ERROR_OK;
        }
        case TDF_TYPE_POINTER:
        case TDF_TYPE_DEFERRED_POINTER:
        {
            const void* target = nullptr;
            const STdfType* target_type = PointerTarget(type, data, &target);
            if (!target_type)
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            STdfXmlReference* reference = ExistingReference(target, type->m_TypeHash);
            if (!reference || reference->m_Written)
                return E_TDF_ERROR_OK;
            reference->m_Written = 1;
            const bool flag = NeedsLineBreak(target_type);
            m_Printer.OpenElement(flag, "pointer type=\"%x\" id=\"#%d\"", target_type->m_TypeHash,
                                  int(reference->m_Id));
            if (target)
            {
                const ETdfError err = WriteValue(target_type, static_cast<const u8*>(target));
                if (err != E_TDF_ERROR_OK)
                    return err;
            }
            m_Printer.CloseElement(flag, "pointer");
            return target ? WriteBlocks(target_type, static_cast<const u8*>(target)) : E_TDF_ERROR_OK;
        }
        case TDF_TYPE_ARRAY:
        {
            const void* elements = nullptr;
            u32 count = 0;
            ArrayView(data, &elements, &count);
            const STdfType* element = SubType(type);
            if (!element)
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            const u8* bytes = static_cast<const u8*>(elements);
            if (!m_Context->m_XmlArrayReferences)
                return BlockElements(element, bytes, count, TdfTypeGetElementStride(element));
            STdfXmlReference* reference = ExistingReference(elements, type->m_TypeHash);
            if (!reference || reference->m_Written)
                return E_TDF_ERROR_OK;
            reference->m_Written = 1;
            const bool flag = NeedsLineBreak(element);
            m_Printer.OpenElement(flag, "array id=\"#%d\"", int(reference->m_Id));
            ETdfError err = WriteElements(element, bytes, count, TdfTypeGetElementStride(element));
            if (err != E_TDF_ERROR_OK)
                return err;
            m_Printer.CloseElement(flag, "array");
            return BlockElements(element, bytes, count, TdfTypeGetElementStride(element));
        }
        case TDF_TYPE_INLINE_ARRAY:
        {
            const STdfType* element = SubType(type);
            if (!element)
                return E_TDF_ERROR_UNRESOLVED_TYPES;
            return BlockElements(element, data, type->m_ElementCount, TdfTypeGetElementStride(element));
        }
        default: return E_TDF_ERROR_OK;
        }
    }

    const STdfContext* m_Context;
    CTdfXmlPrinter& m_Printer;
};
} // namespace

// ---- Writing a document ---------------------------------------------------------------------------------

namespace
{
ETdfError WriteDocument(const STdfContext* context, const STdfXmlWriteDesc& desc, CTdfXmlPrinter* printer,
                        bool comments)
{
    if (comments)
    {
        printer->WriteText("<!-- Type libraries loaded when this file was written: -->\n");
        for (const char* name : context->m_TypeLibraryNames)
            printer->Printf("<!-- %s -->\n", name);
    }
    printer->OpenElement(true, "tdf");
    printer->OpenElement(true, "instances");
    CTdfXmlWriter writer(context, printer);
    for (u32 i = 0; i < desc.m_NumInstances; ++i)
    {
        const ETdfError err = writer.WriteInstance(desc.m_InstanceNames[i], desc.m_InstanceTypeHashes[i],
                                                   desc.m_Instances[i]);
        if (err != E_TDF_ERROR_OK)
            return err;
    }
    printer->CloseElement(true, "instances");
    printer->CloseElement(true, "tdf");
    return E_TDF_ERROR_OK;
}
} // namespace

ETdfError TdfXmlWriteInternal(const STdfContext* context, const STdfXmlWriteDesc& desc, bool exact_doubles)
{
    if (desc.m_File)
    {
        VD_ASSERT_TEXT(desc.m_OutStream == 0, "write_desc.m_OutStream == 0");
        CTdfXmlPrinter* printer =
            new CTdfXmlPrinter(desc.m_File, nullptr, desc.m_IndentStep, desc.m_HashLookup, exact_doubles);
        ETdfError err = WriteDocument(context, desc, printer, true);
        printer->Flush();
        // A file that did not take every byte is a failed write, whatever the walk said; the flush makes
        // the C library hand over what it still holds, so that a full disk shows here and not at close.
        const bool failed = printer->Failed() || fflush(desc.m_File) != 0 || ferror(desc.m_File);
        delete printer;
        if (failed)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "Writing the XML file failed");
            return E_TDF_ERROR_IO_ERROR;
        }
        return err;
    }
    if (desc.m_FileHandle)
    {
        CTdfXmlTextStream text;
        CTdfXmlPrinter* printer = new CTdfXmlPrinter(nullptr, &text, desc.m_IndentStep, desc.m_HashLookup, exact_doubles);
        ETdfError err = WriteDocument(context, desc, printer, false);
        printer->Flush();
        const bool failed = printer->Failed();
        delete printer;
        if (failed)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        // The text written so far goes to the file even when the walk stopped, as with the other outputs.
        const EFileResult written = FileWriteAll(desc.m_FileHandle, text.GetText(), text.GetSize());
        if (written != E_FILE_OK)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "Writing the XML file failed (%u)", u32(written));
            return E_TDF_ERROR_IO_ERROR;
        }
        return err;
    }
    VD_ASSERT_TEXT(desc.m_OutStream != 0, "write_desc.m_OutStream != 0");
    if (!desc.m_OutStream)
        return E_TDF_ERROR_INVALID_PARAMETERS;
    CTdfXmlPrinter* printer =
        new CTdfXmlPrinter(nullptr, desc.m_OutStream, desc.m_IndentStep, desc.m_HashLookup, exact_doubles);
    ETdfError err = WriteDocument(context, desc, printer, false);
    printer->Flush();
    const bool failed = printer->Failed();
    delete printer;
    return failed ? E_TDF_ERROR_OUT_OF_MEMORY : err;
}

ETdfError TdfXmlWrite(const STdfContext* context, const STdfXmlWriteDesc& desc)
{
    return TdfXmlWriteInternal(context, desc, false);
}

void TdfXmlWriteDescInit(STdfXmlWriteDesc* desc, const char* const* names, const u32* type_hashes,
                         const void* const* instances, u32 count)
{
    memset(desc, 0, sizeof(*desc));
    desc->m_InstanceNames = names;
    desc->m_InstanceTypeHashes = type_hashes;
    desc->m_Instances = instances;
    desc->m_NumInstances = count;
    desc->m_IndentStep = 4;
}

ETdfError TdfXmlWriteFile(const STdfContext* context, FILE* file, const char* const* names, const u32* type_hashes,
                          const void* const* instances, u32 count)
{
    STdfXmlWriteDesc desc;
    TdfXmlWriteDescInit(&desc, names, type_hashes, instances, count);
    desc.m_File = file;
    return TdfXmlWrite(context, desc);
}

ETdfError TdfXmlWriteStream(const STdfContext* context, ITdfXmlOutStream* stream, const char* const* names,
                            const u32* type_hashes, const void* const* instances, u32 count)
{
    STdfXmlWriteDesc desc;
    TdfXmlWriteDescInit(&desc, names, type_hashes, instances, count);
    desc.m_OutStream = stream;
    return TdfXmlWrite(context, desc);
}
