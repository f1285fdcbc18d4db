// The XML reader's value readers: the text of a value turned into bytes at the stream's position, and
// the members a document leaves out filled from the defaults of the context's types.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfxmlreader.h"

namespace
{
constexpr u32 DEFAULT_STRING_KEY_TOP = 0xF7FFFFFFu;
constexpr u32 MAX_DEFAULT_DEPTH = 64;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char* SkipSpaces(char* p)
{
    while (*p && IsSpace(*p))
        ++p;
    return p;
}

// Finds the closing quote of a quoted text that starts after `open` and removes the escapes in place:
// a backslash before a backslash or a double quote is dropped. Returns the closing quote's place in
// the original text (the text itself then ends at the unescaped end), or null when there is none.
char* Unescape(char* open, char** out_text)
{
    char* read = open + 1;
    char* write = open + 1;
    *out_text = open + 1;
    for (; *read; ++read)
    {
        if (*read == '\\' && (read[1] == '\\' || read[1] == '"'))
        {
            *write++ = *++read;
            continue;
        }
        if (*read == '"')
        {
            char* closing = read;
            *write = 0;
            return closing;
        }
        *write++ = *read;
    }
    return nullptr;
}

bool OutOfMemory(STdfXmlReader* reader, bool ok)
{
    if (!ok)
        TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
    return !ok;
}

// The unsigned conversion of a 32-bit C library: values above 32 bits are out of range, and a negative
// number wraps within 32 bits.
bool ParseUnsigned32(const char* text, u64* out_value)
{
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (!IsDigit(*p))
        return false;
    errno = 0;
    const unsigned long long magnitude = strtoull(p, nullptr, 10);
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull)
    {
        errno = 0;
        return false;
    }
    *out_value = negative ? u64(u32(0 - u32(magnitude))) : magnitude;
    return true;
}

bool ParseUnsigned64(const char* text, u64* out_value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(text, &end, 10);
    const bool failed = (value == 0 && end == text) || (value == ULLONG_MAX && errno == ERANGE);
    errno = 0;
    if (failed)
        return false;
    *out_value = value;
    return true;
}

bool ParseSigned(const char* text, i64* out_value)
{
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text, &end, 10);
    if (errno == ERANGE)
    {
        errno = 0;
        value = strtoll(text, &end, 10);
    }
    const bool failed = errno == ERANGE || end == text;
    errno = 0;
    if (failed)
        return false;
    *out_value = value;
    return true;
}

// The conversions "%lld", "%llu" and "%llx" of sscanf make (leading white space, a sign, digits; the
// value saturates when it is out of range), without its format parsing.
bool ParseWhole(const char* text, int base, bool is_signed, u64* out_value)
{
    char* end = nullptr;
    *out_value = is_signed ? u64(strtoll(text, &end, base)) : u64(strtoull(text, &end, base));
    errno = 0;
    return end != text;
}

u32 NextDefaultStringKey(STdfXmlReader* reader)
{
    return DEFAULT_STRING_KEY_TOP - u32(reader->m_DefaultStringCounter++);
}

// Writes the low `width` bits of value at bit_offset into the unit of unit_size bytes at the position.
void WriteBits(STdfXmlReader* reader, u32 unit_size, u32 width, u32 bit_offset, u64 value)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    if (stream.IsCounting())
    {
        if (bit_offset == 0)
            stream.WriteZeros(unit_size);
        return;
    }
    if (unit_size != 1 && unit_size != 2 && unit_size != 4 && unit_size != 8)
        return;
    const u32 position = stream.Tell();
    if (position > stream.GetCapacity() || stream.GetCapacity() - position < unit_size)
    {
        stream.WriteZeros(unit_size); // reports the overrun
        return;
    }
    if (width < 64)
        value &= (u64(1) << width) - 1;
    const u32 shift = stream.IsByteSwapped() ? unit_size * 8 - width - bit_offset : bit_offset;
    u64 unit = 0;
    u8* at = stream.GetBuffer() + position;
    memcpy(&unit, at, unit_size);
    unit |= shift < 64 ? value << shift : 0;
    memcpy(at, &unit, unit_size);
}

const STdfType* FindType(STdfXmlReader* reader, u32 hash)
{
    return TdfXmlFindType(reader, hash);
}
} // namespace

// ---- Scalars, bit fields, enums -------------------------------------------------------------------------

void TdfXmlReadScalar(STdfXmlReader* reader, const STdfType* type, const char* text)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const u32 size = type->m_Size;
    if (type->m_ScalarType == TDF_SCALARTYPE_FLOAT)
    {
        // The conversions "%f" and "%lf" of sscanf make, without its format parsing.
        char* end = nullptr;
        if (size == 4)
        {
            const f32 value = strtof(text, &end);
            errno = 0;
            if (end == text)
                return TdfXmlReportError(reader, "Could not parse \"%s\" as float!", text);
            stream.WriteFloat(value);
        }
        else if (size == 8)
        {
            const f64 value = strtod(text, &end);
            errno = 0;
            if (end == text)
                return TdfXmlReportError(reader, "Could not parse \"%s\" as double!", text);
            stream.WriteDouble(value);
        }
        return;
    }
    if (type->m_ScalarType == TDF_SCALARTYPE_SIGNED)
    {
        i64 value = 0;
        if ((!IsDigit(text[0]) && text[0] != '-') || !ParseSigned(text, &value))
            return TdfXmlReportError(reader, "Could not parse \"%s\" as signed scalar!", text);
        const bool fits = size == 8 || (size == 1 && value >= -128 && value <= 127) ||
                          (size == 2 && value >= -32768 && value <= 32767) ||
                          (size == 4 && value >= INT32_MIN && value <= INT32_MAX);
        if (!fits)
            return TdfXmlReportError(reader, "Value in scalar with size %u is %lld, this is bigger than %u bytes!",
                                     size, (long long)value, size);
        stream.WriteInteger(u64(value), size);
        return;
    }
    u64 value = 0;
    if (!(size == 8 ? ParseUnsigned64(text, &value) : ParseUnsigned32(text, &value)))
        return TdfXmlReportError(reader, size == 8 ? "Could not parse \"%s\" as uint64!"
                                                   : "Could not parse \"%s\" as unsigned scalar!",
                                 text);
    if ((size == 1 && value > 255) || (size == 2 && value > 65535))
        return TdfXmlReportError(reader, "Value in scalar with size %u is %llu, this is bigger than %u bytes!", size,
                                 (unsigned long long)value, size);
    stream.WriteHash(value, size);
}

void TdfXmlReadBitField(STdfXmlReader* reader, const STdfType* type, u32 bit_offset, const char* text)
{
    const u32 unit = type->m_Size;
    const u32 width = type->m_ElementCount;
    if (reader->m_Stream->IsCounting())
        return WriteBits(reader, unit, width, bit_offset, 0);
    u64 bits = 0;
    if (type->m_ScalarType == TDF_SCALARTYPE_SIGNED)
    {
        long long value = 0;
        if (!ParseWhole(text, 10, true, reinterpret_cast<u64*>(&value)))
            return TdfXmlReportError(reader, "Could not parse \"%s\" as signed scalar!", text);
        const bool fits = width == 0 || width >= 64 ||
                          (value >= -(1ll << (width - 1)) && value <= (1ll << (width - 1)) - 1);
        if (!fits)
            return TdfXmlReportError(reader, "Value in bit field with size %u is %lld, this is bigger than %u bytes!",
                                     unit, value, unit);
        bits = u64(value);
    }
    else
    {
        unsigned long long value = 0;
        if (!ParseWhole(text, 10, false, reinterpret_cast<u64*>(&value)))
            return TdfXmlReportError(reader, "Could not parse \"%s\" as unsigned scalar!", text);
        if (width < 64 && (value >> width) != 0)
            return TdfXmlReportError(reader, "Value in bit field with size %u is %llu, this is bigger than %u bytes!",
                                     unit, value, unit);
        bits = value;
    }
    WriteBits(reader, unit, width, bit_offset, bits);
}

void TdfXmlReadEnum(STdfXmlReader* reader, const STdfType* type, const char* text)
{
    if (IsDigit(text[0]) || text[0] == '-')
        return TdfXmlReadScalar(reader, type, text);
    const char* paren = strchr(text, '(');
    const u64 name_length = paren ? u64(paren - text) : strlen(text);
    const STdfEnumMember* entries = TdfTypeGetEnumMembers(type);
    const u32 count = TdfTypeGetMemberCount(type);
    auto matches = [&](u32 i) { return strncmp(entries[i].m_Name, text, name_length) == 0; };
    i64 number = 0;
    bool found = false;
    if (paren)
    {
        const i64 value = strtoll(paren + 1, nullptr, 10);
        errno = 0;
        if (value >= 0 && value < i64(count) && i32(entries[value].m_Value) == value && matches(u32(value)))
        {
            number = value;
            found = true;
        }
        for (u32 i = 0; i < count && !found; ++i)
            if (i32(entries[i].m_Value) == value && matches(i))
            {
                number = value;
                found = true;
            }
        for (u32 i = 0; i < count && !found; ++i)
            if (matches(i))
            {
                number = i32(entries[i].m_Value);
                found = true;
            }
        for (u32 i = 0; i < count && !found; ++i)
            if (i32(entries[i].m_Value) == value)
            {
                number = value;
                found = true;
            }
        if (!found)
            return TdfXmlReportError(reader, "Could not parse \"%s\" as an enum of type %s", text, type->m_Name);
    }
    else
    {
        for (u32 i = 0; i < count && !found; ++i)
            if (matches(i))
            {
                number = i32(entries[i].m_Value);
                found = true;
            }
        if (!found)
            return TdfXmlReportError(reader, "Expected an enum with format Name(Value) but got \"%s\"", text);
    }
    reader->m_Stream->WriteInteger(u64(number), type->m_Size);
}

// ---- Strings and string hashes --------------------------------------------------------------------------

void TdfXmlWriteString(STdfXmlReader* reader, const char* text, u32 key)
{
    if (OutOfMemory(reader, reader->m_Stream->AddRelocation(key, TDF_TYPE_STRING)))
        return;
    if (reader->m_Pass != 1 || reader->m_CurrentInstance < 0)
        return;
    const u64 length = strlen(text);
    char* copy = static_cast<char*>(TdfContextAlloc(reader->m_Context, length + 1, 1));
    if (OutOfMemory(reader, copy != nullptr))
        return;
    memcpy(copy, text, length + 1);
    TArray<STdfXmlString>& strings = reader->m_Strings;
    if (strings.GetSize() == strings.GetCapacity() && !strings.SetCapacity(strings.GetSize() * 2 + 256))
    {
        TdfContextFree(reader->m_Context, copy);
        OutOfMemory(reader, false);
        return;
    }
    strings.PushBack(STdfXmlString{copy, key, u32(reader->m_CurrentInstance)});
    // An instance's strings are met while it is the current one, so they stay together.
    STdfXmlInstance& instance = reader->m_Instances[u64(reader->m_CurrentInstance)];
    if (instance.m_StringCount == 0)
        instance.m_FirstString = u32(strings.GetSize() - 1);
    ++instance.m_StringCount;
}

void TdfXmlReadString(STdfXmlReader* reader, char* text)
{
    char* p = SkipSpaces(text);
    if (*p != '"')
        return TdfXmlReportError(reader, "Non-space char (%c) before string!", *p);
    char* content = nullptr;
    char* closing = Unescape(p, &content);
    if (!closing)
        return TdfXmlReportError(reader, "String has a bad format, missing an ending '\"'");
    const char* rest = SkipSpaces(closing + 1);
    if (*rest)
        return TdfXmlReportError(reader, "Junk-char (%c) after string.", *rest);
    TdfXmlWriteString(reader, content, TdfXmlNextDocumentStringKey(reader));
}

char* TdfXmlReadStringHash(STdfXmlReader* reader, const STdfType* type, char* text)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    STdfHashLookup* lookup = stream.GetHashLookup();
    const u32 size = type->m_Size;
    char* p = text;
    char* quoted = nullptr;
    if (*p == '"')
    {
        char* closing = Unescape(p, &quoted);
        if (!closing)
        {
            TdfXmlReportError(reader, "Second double quote must exist in string for hash, got string %s", text);
            return nullptr;
        }
        p = closing + 1;
        if (*p)
            ++p; // the separator
        p = SkipSpaces(p);
    }
    u64 hash = 0;
    char* next = nullptr;
    if (!*p || *p == '"')
    {
        if (!quoted || !lookup)
        {
            TdfXmlReportError(reader, "Reading StringHash failed, no hash found and no hash lookup available");
            return nullptr;
        }
        u8 bytes[8] = {};
        if (TdfHashLookupWriteStringHash(lookup, type, quoted, bytes) != E_TDF_ERROR_OK)
        {
            TdfXmlReportError(reader, "Couldn't hash the string \"%s\"", quoted);
            return nullptr;
        }
        hash = size == 6 ? TdfReadHash48(bytes) : (size == 4 ? TdfLoad32(bytes) : TdfLoad64(bytes));
        next = *p == '"' ? p : nullptr;
    }
    else
    {
        unsigned long long value = 0;
        if (!ParseWhole(p, 16, false, reinterpret_cast<u64*>(&value)))
        {
            TdfXmlReportError(reader, "Could not parse \"%s\" as a hexadecimal value!", p);
            return nullptr;
        }
        hash = value;
        if (quoted && lookup)
        {
            const char* texts[1] = {quoted};
            const u64 hashes[1] = {hash};
            if (TdfHashLookupAddStrings64(lookup, texts, hashes, 1) != E_TDF_ERROR_OK)
                reader->m_Error = 1;
        }
        next = strchr(p, ' ');
    }
    if (size == 6 && (hash >> 48) != 0)
    {
        TdfXmlReportError(reader, "String hash %llx does not fit in 6 bytes", (unsigned long long)hash);
        return nullptr;
    }
    if (size == 4 || size == 6 || size == 8)
        stream.WriteHash(hash, size);
    return next;
}

// ---- References -------------------------------------------------------------------------------------------

void TdfXmlReadPointerReference(STdfXmlReader* reader, const STdfType* type, const char* text)
{
    if (type->m_TdfType != TDF_TYPE_POINTER)
        return TdfXmlReportError(reader, "Expected 'pointer'");
    u32 id = 0;
    if (!TdfXmlParseId(text, &id))
        return TdfXmlReportError(reader, "Could not parse \"%s\" as a pointer-reference.", text);
    TdfXmlRecordIdType(reader, id, type->m_TypeHash);
    OutOfMemory(reader, reader->m_Stream->AddRelocation(id, TDF_TYPE_POINTER));
}

void TdfXmlReadDeferredReference(STdfXmlReader* reader, const STdfType* type, const char* text)
{
    if (type->m_TdfType != TDF_TYPE_DEFERRED_POINTER)
        return TdfXmlReportError(reader, "Expected 'pointer'");
    if (!text[0])
        return;
    u32 id = 0;
    if (!TdfXmlParseId(text, &id))
        return TdfXmlReportError(reader, "Could not parse \"%s\" as a deferred pointer-reference.", text);
    TdfXmlRecordIdType(reader, id, type->m_TypeHash);
    if (OutOfMemory(reader, reader->m_Stream->AddRelocation(id, TDF_TYPE_DEFERRED_POINTER)))
        return;
    reader->m_Stream->WriteZeros(8);
}

void TdfXmlReadArrayReference(STdfXmlReader* reader, STdfXmlReadState* member, const STdfType* type,
                              const char* text)
{
    if (member->m_Count != 0)
        return TdfXmlReportError(reader, "Duplicate array references");
    if (type->m_TdfType != TDF_TYPE_ARRAY)
        return TdfXmlReportError(reader, "Expected 'array'");
    CTdfMemoryStream& stream = *reader->m_Stream;
    if (member->m_HasInlineArray)
    {
        if (OutOfMemory(reader, stream.AddRelocation(member->m_Id, TDF_TYPE_ARRAY)))
            return;
        stream.WriteZeros(4);
        return;
    }
    u32 id = 0;
    if (!TdfXmlParseId(text, &id))
        return TdfXmlReportError(reader, "Could not parse \"%s\" as an array-reference.", text);
    TdfXmlRecordIdType(reader, id, type->m_TypeHash);
    if (OutOfMemory(reader, stream.AddRelocation(id, TDF_TYPE_ARRAY)))
        return;
    stream.WriteZeros(4);
    ++member->m_Count;
}

// ---- Lists and pointer blocks -------------------------------------------------------------------------------

void TdfXmlReadList(STdfXmlReader* reader, STdfXmlReadState* entry, char* text)
{
    if (!entry->m_Type)
        return;
    const STdfType* element = FindType(reader, entry->m_Type->m_SubTypeHash);
    if (!element)
        return;
    CTdfMemoryStream& stream = *reader->m_Stream;
    const u32 data_align = entry->m_DataAlign > element->m_Align ? entry->m_DataAlign : element->m_Align;
    switch (element->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_POINTER:
    case TDF_TYPE_DEFERRED_POINTER:
    {
        char* p = text;
        for (;;)
        {
            p = SkipSpaces(p);
            if (!*p || reader->m_Error)
                break;
            char* end = p;
            while (*end && !IsSpace(*end))
                ++end;
            const char saved = *end;
            *end = 0;
            if (entry->m_Count == 0)
                stream.Align(data_align);
            if (element->m_TdfType == TDF_TYPE_SCALAR)
                TdfXmlReadScalar(reader, element, p);
            else if (element->m_TdfType == TDF_TYPE_ENUM)
                TdfXmlReadEnum(reader, element, p);
            else if (element->m_TdfType == TDF_TYPE_POINTER)
                TdfXmlReadPointerReference(reader, element, p);
            else
                TdfXmlReadDeferredReference(reader, element, p);
            ++entry->m_Count;
            *end = saved;
            p = end;
        }
        break;
    }
    case TDF_TYPE_STRING:
    {
        char* p = text;
        while (!reader->m_Error)
        {
            p = strchr(p, '"');
            if (!p)
                break;
            char* content = nullptr;
            char* closing = Unescape(p, &content);
            if (!closing)
                return TdfXmlReportError(reader, "Uneven double quote count found for string-array");
            if (entry->m_Count == 0)
                stream.Align(data_align);
            TdfXmlWriteString(reader, content, TdfXmlNextDocumentStringKey(reader));
            ++entry->m_Count;
            p = closing + 1;
        }
        break;
    }
    case TDF_TYPE_STRING_HASH:
    {
        char* p = text;
        while (p && !reader->m_Error)
        {
            p = SkipSpaces(p);
            if (!*p)
                break;
            if (entry->m_Count == 0)
                stream.Align(data_align);
            p = TdfXmlReadStringHash(reader, element, p);
            ++entry->m_Count;
        }
        break;
    }
    default:
        if (text[0])
            TdfXmlReportError(reader, "Unexpected character data in tag: '%s'", text);
        break;
    }
}

void TdfXmlReadPointerValue(STdfXmlReader* reader, STdfXmlReadState* entry, char* text)
{
    const STdfType* target = nullptr;
    if (entry->m_ExplicitTypeHash)
        target = FindType(reader, entry->m_ExplicitTypeHash);
    else if (entry->m_Type)
        target = FindType(reader, entry->m_Type->m_SubTypeHash);
    if (!target)
        return;
    switch (target->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_STRING_HASH:
        // An empty block is the one a null pointer writes.
        if (!text[0])
            return;
        ++entry->m_Count;
        if (target->m_TdfType == TDF_TYPE_SCALAR)
            TdfXmlReadScalar(reader, target, text);
        else if (target->m_TdfType == TDF_TYPE_POINTER)
            TdfXmlReadPointerReference(reader, target, text);
        else if (target->m_TdfType == TDF_TYPE_STRING)
            TdfXmlReadString(reader, text);
        else if (target->m_TdfType == TDF_TYPE_ENUM)
            TdfXmlReadEnum(reader, target, text);
        else
            TdfXmlReadStringHash(reader, target, text);
        break;
    case TDF_TYPE_DEFERRED_POINTER:
        if (text[0])
        {
            ++entry->m_Count;
            TdfXmlReadDeferredReference(reader, target, text);
        }
        else if (entry->m_Count == 0)
        {
            entry->m_ExplicitTypeHash = 0;
        }
        break;
    case TDF_TYPE_STRUCT:
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_INLINE_ARRAY:
        if (text[0])
            TdfXmlReportError(reader, "Unexpected character data in tag: '%s'", text);
        break;
    default: break;
    }
}

// ---- Defaults -------------------------------------------------------------------------------------------------

namespace
{
/// Where default bytes come from: the source value and the block that offsets inside it count from.
struct SDefaultSource
{
    const u8* m_Base;
    u64 m_BaseSize;
};

bool Inside(const SDefaultSource& from, const u8* at, u64 length)
{
    return at >= from.m_Base && u64(at - from.m_Base) <= from.m_BaseSize &&
           from.m_BaseSize - u64(at - from.m_Base) >= length;
}

// A text at an offset of the default block, or "" when it does not end inside the block.
const char* DefaultText(const SDefaultSource& from, u32 offset)
{
    const u64 at = offset == 1 ? 0 : offset;
    if (at >= from.m_BaseSize)
        return "";
    const void* end = memchr(from.m_Base + at, 0, from.m_BaseSize - at);
    return end ? reinterpret_cast<const char*>(from.m_Base + at) : "";
}

const u8* DefaultTarget(const SDefaultSource& from, u32 offset)
{
    return from.m_Base + (offset == 1 ? 0 : offset);
}

void CopyDefault(STdfXmlReader* reader, const STdfType* type, const u8* source, const SDefaultSource& from,
                 u32 depth);

// A bit field from default bytes: a unit of a default struct holds the field at its bit offset (shifted),
// a member's own default holds the field's bits unshifted.
void CopyDefaultBits(STdfXmlReader* reader, const STdfType* type, const STdfMember& member, const u8* unit_source,
                     const SDefaultSource& from, bool shifted)
{
    const u32 unit = shifted ? (type->m_Size <= 8 ? type->m_Size : 8) : 8;
    u64 value = 0;
    if (unit_source && Inside(from, unit_source, unit))
        memcpy(&value, unit_source, unit);
    if (shifted)
    {
        const u32 shift = reader->m_Stream->IsByteSwapped() && type->m_Size * 8 >= type->m_ElementCount + member.m_BitOffset
                              ? type->m_Size * 8 - type->m_ElementCount - member.m_BitOffset
                              : member.m_BitOffset;
        value = shift < 64 ? value >> shift : 0;
    }
    WriteBits(reader, type->m_Size, type->m_ElementCount, member.m_BitOffset, value);
}

// Opens the out-of-line block of a default pointer or array target with a new id; false after an error.
bool OpenDefaultBlock(STdfXmlReader* reader, u32 id, u32 alignment, u32 count_value)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    stream.SeekToEnd();
    stream.Align(alignment);
    if (OutOfMemory(reader, stream.PushBlock()))
        return false;
    if (!stream.RegisterReference(id, alignment))
    {
        TdfXmlReportError(reader, "Duplicate id found: %d", int(id));
        return false;
    }
    const u32* known = reader->m_IdCounts.Find(id);
    if (!known && reader->m_IdCounts.m_Count == reader->m_IdCounts.m_ChainPoolSize)
        reader->m_IdCounts.GrowChainPool(u64(reader->m_IdCounts.m_ChainPoolSize) * 2 + 128);
    reader->m_IdCounts.Insert(id, count_value);
    return true;
}

void CloseDefaultBlock(STdfXmlReader* reader)
{
    reader->m_Stream->PopBlock();
    reader->m_Stream->SeekToEnd();
}

void CopyDefault(STdfXmlReader* reader, const STdfType* type, const u8* source, const SDefaultSource& from,
                 u32 depth)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    if (depth > MAX_DEFAULT_DEPTH)
        return TdfXmlReportError(reader, "Default values of %s nest deeper than %u levels", type->m_Name,
                                 MAX_DEFAULT_DEPTH);
    // A source that does not hold the whole value counts as none.
    if (source && !Inside(from, source, type->m_Size))
        source = nullptr;
    stream.Align(type->m_Align);
    switch (type->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_STRING_HASH:
        if (source)
            stream.WriteValue(source, type->m_Size);
        else
            stream.WriteZeros(type->m_Size);
        return;
    case TDF_TYPE_STRUCT:
    {
        const u32 start = stream.Tell();
        const STdfMember* members = TdfTypeGetMembers(type);
        for (u32 i = 0; i < TdfTypeGetMemberCount(type) && !reader->m_Error; ++i)
        {
            const STdfType* member_type = FindType(reader, members[i].m_TypeHash);
            if (!member_type)
                continue;
            stream.Seek(start + members[i].m_Offset);
            const u8* member_source = source ? source + members[i].m_Offset : nullptr;
            if (member_type->m_TdfType == TDF_TYPE_BITFIELD)
                CopyDefaultBits(reader, member_type, members[i], member_source, from, true);
            else
                CopyDefault(reader, member_type, member_source, from, depth + 1);
        }
        return;
    }
    case TDF_TYPE_STRING:
        TdfXmlWriteString(reader, source ? DefaultText(from, TdfLoad32(source)) : "", NextDefaultStringKey(reader));
        return;
    case TDF_TYPE_INLINE_ARRAY:
    {
        const STdfType* element = FindType(reader, type->m_SubTypeHash);
        if (!element)
            return;
        if (element->m_TdfType == TDF_TYPE_STRING)
        {
            stream.SetHeaderFlags(stream.GetHeaderFlags() | TDF_HEADER_FLAG_INLINE_REFERENCES);
            for (u32 i = 0; i < type->m_ElementCount && !reader->m_Error; ++i)
            {
                const u8* slot = source ? source + u64(i) * 8 : nullptr;
                const char* text = slot && Inside(from, slot, 8) ? DefaultText(from, TdfLoad32(slot)) : "";
                TdfXmlWriteString(reader, text, NextDefaultStringKey(reader));
            }
            return;
        }
        for (u32 i = 0; i < type->m_ElementCount && !reader->m_Error; ++i)
            CopyDefault(reader, element, source ? source + u64(i) * element->m_Size : nullptr, from, depth + 1);
        return;
    }
    case TDF_TYPE_POINTER:
    case TDF_TYPE_DEFERRED_POINTER:
    {
        const bool deferred = type->m_TdfType == TDF_TYPE_DEFERRED_POINTER;
        const u32 offset = source ? TdfLoad32(source) : 0;
        const u32 target_hash = deferred ? (source ? TdfLoad32(source + 8) : 0) : type->m_SubTypeHash;
        const STdfType* target = offset ? FindType(reader, target_hash) : nullptr;
        if (!target || !Inside(from, DefaultTarget(from, offset), target->m_Size))
        {
            stream.WriteZeros(8);
            if (deferred)
                stream.WriteU32(TDF_VOID_TYPE_HASH);
            return;
        }
        const u32 id = u32(reader->m_InlineArrayIdCounter--);
        if (OutOfMemory(reader, stream.AddRelocation(id, TDF_TYPE_POINTER)))
            return;
        if (deferred)
            stream.WriteU32(target_hash);
        const u32 alignment =
            deferred ? target->m_Align : (type->m_MemberCount > target->m_Align ? type->m_MemberCount : target->m_Align);
        if (!OpenDefaultBlock(reader, id, alignment, target_hash))
            return;
        CopyDefault(reader, target, DefaultTarget(from, offset), from, depth + 1);
        CloseDefaultBlock(reader);
        return;
    }
    case TDF_TYPE_ARRAY:
    {
        const STdfType* element = FindType(reader, type->m_SubTypeHash);
        const u32 offset = source ? TdfLoad32(source) : 0;
        const u32 count = source ? TdfLoad32(source + 8) : 0;
        const u8* elements = DefaultTarget(from, offset);
        if (!source || !element || count == 0 || !Inside(from, elements, u64(count) * element->m_Size))
        {
            stream.WriteZeros(16);
            return;
        }
        const u32 id = u32(reader->m_InlineArrayIdCounter--);
        if (OutOfMemory(reader, stream.AddRelocation(id, TDF_TYPE_ARRAY)))
            return;
        stream.WriteU32(count);
        stream.WriteZeros(4);
        const u32 alignment = type->m_MemberCount > element->m_Align ? type->m_MemberCount : element->m_Align;
        if (!OpenDefaultBlock(reader, id, alignment, count))
            return;
        const u32 start = stream.Tell();
        for (u32 i = 0; i < count && !reader->m_Error; ++i)
        {
            stream.Seek(start + i * element->m_Size);
            CopyDefault(reader, element, elements + u64(i) * element->m_Size, from, depth + 1);
        }
        CloseDefaultBlock(reader);
        return;
    }
    default: return;
    }
}
} // namespace

void TdfXmlFillMissingMembers(STdfXmlReader* reader, STdfXmlReadState* entry)
{
    const STdfType* type = entry->m_Type;
    CTdfMemoryStream& stream = *reader->m_Stream;
    const STdfMember* members = TdfTypeGetMembers(type);
    const u32 count = TdfTypeGetMemberCount(type);
    for (u32 i = 0; i < count && !reader->m_Error; ++i)
    {
        if (i < TDF_XML_MAX_MEMBERS && (entry->m_MembersSet[i / 8] & (1u << (i % 8))))
            continue;
        const STdfMember& member = members[i];
        const STdfType* member_type = FindType(reader, member.m_TypeHash);
        if (!member_type)
            continue;
        const u32 flags = member.m_Flags & (TDF_MEMBER_FLAG_DEFAULT_VALUE | TDF_MEMBER_FLAG_DEFAULT_INSTANCE);
        if (!flags && member_type->m_TdfType != TDF_TYPE_ARRAY)
        {
            TdfXmlReportError(reader, "Member %s.%s in %s is not set and has no default-value loaded!",
                              member_type->m_Name, member.m_Name, type->m_Name);
            continue;
        }
        stream.Seek(entry->m_DataOffset + member.m_Offset);
        SDefaultSource from{nullptr, 0};
        const u8* source = nullptr;
        if (member.m_Flags & TDF_MEMBER_FLAG_DEFAULT_VALUE)
        {
            source = reinterpret_cast<const u8*>(&member.m_DefaultValue);
            from = SDefaultSource{source, sizeof(member.m_DefaultValue)};
        }
        else if (member.m_Flags & TDF_MEMBER_FLAG_DEFAULT_INSTANCE)
        {
            const STdfDefaultInstance* instance =
                TdfContextFindDefaultInstance(reader->m_Context, u32(member.m_DefaultValue));
            const TArray<u8>& data = reader->m_Context->m_DefaultInstanceData;
            if (instance && instance->m_TypeHash == member.m_TypeHash &&
                u64(instance->m_Offset) + instance->m_PayloadSize <= data.GetSize())
            {
                source = data.begin() + instance->m_Offset;
                from = SDefaultSource{source, instance->m_PayloadSize};
            }
        }
        if (member_type->m_TdfType == TDF_TYPE_BITFIELD)
        {
            if (source || stream.IsCounting())
                CopyDefaultBits(reader, member_type, member, source, from, false);
            continue;
        }
        if (!source && member_type->m_TdfType != TDF_TYPE_POINTER &&
            member_type->m_TdfType != TDF_TYPE_DEFERRED_POINTER && member_type->m_TdfType != TDF_TYPE_ARRAY)
            continue;
        CopyDefault(reader, member_type, source, from, 0);
    }
}
