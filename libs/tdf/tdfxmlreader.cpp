// The TDF XML reader: two expat passes over a document, the first measuring and the second storing a
// version-4 TDF image laid out by the context's types; element steps, instances and relocation chains.
#include "libs/tdf/tdfxmlreader.h"

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <strings.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdftype.h"

namespace
{
constexpr u32 READ_CHUNK = 65535;
constexpr u32 INLINE_ID_BIT = 0x80000000u;
constexpr u32 ID_TABLE_BUCKETS = 128;
constexpr u32 ID_TABLE_ENTRIES = 512;

const char* const s_ElementNames[] = {"tdf", "instances", "instance", "struct", "member", "pointer", "array",
                                      "inline_array"};

i32 ElementCode(const char* name)
{
    // The writer's own lower-case names first; any other case after.
    for (i32 i = 0; i < i32(ARRAY_LENGTH(s_ElementNames)); ++i)
        if (name[0] == s_ElementNames[i][0] && strcmp(name, s_ElementNames[i]) == 0)
            return i;
    for (i32 i = 0; i < i32(ARRAY_LENGTH(s_ElementNames)); ++i)
        if (strcasecmp(name, s_ElementNames[i]) == 0)
            return i;
    return E_TDFXML_UNKNOWN;
}

const char* Attribute(const char** attributes, const char* name)
{
    for (u32 i = 0; attributes && attributes[i]; i += 2)
        if (strcmp(attributes[i], name) == 0 || strcasecmp(attributes[i], name) == 0)
            return attributes[i + 1];
    return nullptr;
}

bool ParseId(const char* text, u32* out_id)
{
    return text && TdfXmlParseId(text, out_id);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

STdfXmlReadState& Top(STdfXmlReader* reader)
{
    return reader->m_States[reader->m_States.GetSize() - 1];
}

void ClearText(STdfXmlReader* reader)
{
    reader->m_TextLength = 0;
    if (reader->m_Text.GetSize() > 0)
        reader->m_Text[0] = 0;
}

// Grows a table of the reader when full: twice its room plus 128, with as many buckets as entries so
// that documents with many ids keep short chains.
void IdTableSet(THashTable<u32, u32, u32>* table, u32 id, u32 value)
{
    if (u32* known = table->Find(id))
    {
        *known = value;
        return;
    }
    if (table->m_Count == table->m_ChainPoolSize)
    {
        const u64 room = u64(table->m_ChainPoolSize) * 2 + 128;
        table->GrowChainPool(room);
        table->Rehash(room);
    }
    table->Insert(id, value);
}

u32 IdTableGet(const THashTable<u32, u32, u32>& table, u32 id)
{
    const u32* value = table.Find(id);
    return value ? *value : 0;
}

u32 DataAlignment(const STdfType* container, const STdfType* element)
{
    const u32 a = element->m_Align;
    return container->m_MemberCount > a ? container->m_MemberCount : a;
}

STdfXmlInstance* CurrentInstance(STdfXmlReader* reader)
{
    return reader->m_CurrentInstance >= 0 ? &reader->m_Instances[u64(reader->m_CurrentInstance)] : nullptr;
}

// ---- Starts -------------------------------------------------------------------------------------------

// The first instance with that name, or -1; instances are found through their name hash.
i32 FindInstance(STdfXmlReader* reader, const char* name, u32 name_hash)
{
    const u32* first = reader->m_InstancesByName.Find(name_hash);
    if (!first)
        return -1;
    for (u64 i = *first; i < reader->m_Instances.GetSize(); ++i)
        if (strcmp(reader->m_Instances[i].m_Name, name) == 0)
            return i32(i);
    return -1;
}

void InstanceStart(STdfXmlReader* reader, const char** attributes)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    reader->m_CurrentInstance = -1;
    stream.Align(16);
    stream.SetBase(stream.Tell());
    const char* root = Attribute(attributes, "root");
    if (!root)
    {
        TdfXmlReportError(reader, "'root' attribute missing");
        return;
    }
    const u32 name_hash = HashString(root);
    const i32 existing = FindInstance(reader, root, name_hash);
    if (reader->m_Pass == 1)
    {
        if (existing >= 0)
        {
            TdfXmlReportError(reader, "Duplicated instance name ('%s')", root);
            return;
        }
        const u64 length = strlen(root);
        if (length > 255)
        {
            TdfXmlReportError(reader, "Instance name '%.64s...' is longer than 255 characters", root);
            return;
        }
        char* name = static_cast<char*>(TdfContextAlloc(reader->m_Context, length + 1, 1));
        if (!name || (reader->m_Instances.GetSize() == reader->m_Instances.GetCapacity() &&
                      !reader->m_Instances.SetCapacity(reader->m_Instances.GetSize() * 2 + 32)))
        {
            TdfContextFree(reader->m_Context, name);
            TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
            return;
        }
        memcpy(name, root, length + 1);
        const u32 index = u32(reader->m_Instances.GetSize());
        reader->m_Instances.PushBack(STdfXmlInstance{0, 0, 0xFFFFFFFF, 0, name, u32(reader->m_Strings.GetSize()), 0});
        if (!reader->m_InstancesByName.Find(name_hash))
            IdTableSet(&reader->m_InstancesByName, name_hash, index);
        reader->m_CurrentInstance = i32(index);
        return;
    }
    reader->m_CurrentInstance = existing;
}

void RootStructStart(STdfXmlReader* reader, STdfXmlReadState& entry, const char** attributes)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const char* type_name = Attribute(attributes, "type");
    const char* name = Attribute(attributes, "name");
    if (!type_name)
        return TdfXmlReportError(reader, "'type' attribute missing");
    if (!name)
        return TdfXmlReportError(reader, "'name' attribute missing");
    STdfXmlInstance* instance = CurrentInstance(reader);
    if (!instance || strcmp(name, instance->m_Name) != 0)
        return TdfXmlReportError(reader, "Instance name mismatch '%s' != '%s'", name,
                                 instance ? instance->m_Name : "");
    if (reader->m_Pass == 1 && instance->m_Offset != 0xFFFFFFFF)
        return TdfXmlReportError(reader, "Root-instance '%s' already declared", name);
    const STdfType* type = TdfContextLookupTypeByName(reader->m_Context, type_name);
    if (!type)
        return TdfXmlReportError(reader, "Unable to find type %s\n", type_name);
    if (type->m_TdfType != TDF_TYPE_STRUCT)
        return TdfXmlReportError(reader, "Type %s of instance '%s' is not a struct", type_name, name);
    stream.Align(type->m_Align);
    // Offsets inside the payload count from the root.
    stream.SetBase(stream.Tell());
    instance->m_Offset = stream.Tell();
    entry.m_DataOffset = stream.Tell();
    entry.m_Type = type;
    u32 id = 0;
    if (ParseId(Attribute(attributes, "id"), &id))
    {
        if (!stream.RegisterReference(id, type->m_Align))
            return TdfXmlReportError(reader, "Duplicate id found: %d", int(id));
        IdTableSet(&reader->m_IdCounts, id, 1);
        entry.m_Id = id;
    }
    stream.Reserve(type->m_Size);
    instance->m_TypeHash = type->m_TypeHash;
    instance->m_NameHash = HashString(instance->m_Name);
}

void StructStart(STdfXmlReader* reader, STdfXmlReadState& parent, STdfXmlReadState& entry, const char** attributes)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const STdfType* type = parent.m_Type;
    if (parent.m_ExplicitTypeHash)
        type = TdfXmlFindType(reader, parent.m_ExplicitTypeHash);
    // Follow element and target types down to the struct (bounded, in case of a cycle of non-structs).
    for (u32 step = 0; type && type->m_TdfType != TDF_TYPE_STRUCT; ++step)
        type = step < 64 ? TdfXmlFindType(reader, type->m_SubTypeHash) : nullptr;
    if (!type)
        return;
    const char* type_name = Attribute(attributes, "type");
    if (!type_name)
        return TdfXmlReportError(reader, "'type' attribute missing");
    if (strcmp(type_name, type->m_Name) != 0)
        return TdfXmlReportError(reader, "Expected type '%s' found '%s'", type->m_Name, type_name);
    entry.m_Type = type;
    if (parent.m_State == E_TDFXML_ARRAY && parent.m_DataOffset != 0 && (parent.m_Id & INLINE_ID_BIT) &&
        reader->m_Pass == 2)
    {
        // The storing pass of an inline array: its elements were counted, so they are laid out together
        // before anything they hold is written behind them.
        const u64 stride = TdfTypeGetStride(type);
        if (parent.m_Count == 1)
        {
            if (parent.m_CountIndex >= reader->m_ArrayCounts->GetSize())
                return TdfXmlReportError(reader, "Inline array %u was not counted", parent.m_CountIndex);
            const u64 total = stride * (*reader->m_ArrayCounts)[parent.m_CountIndex];
            if (total > 0xFFFFFFFFull - parent.m_DataOffset)
                return TdfXmlReportError(reader, "Inline array of %u bytes does not fit", u32(total >> 32));
            stream.Seek(parent.m_DataOffset);
            stream.Reserve(u32(total));
        }
        else
        {
            const u64 at = parent.m_DataOffset + stride * (parent.m_Count - 1);
            if (at > 0xFFFFFFFFull - type->m_Size)
                return TdfXmlReportError(reader, "Inline array element %u does not fit", parent.m_Count);
            stream.Seek(u32(at));
            stream.Reserve(type->m_Size);
        }
        entry.m_DataOffset = stream.Tell();
        return;
    }
    u32 alignment = type->m_Align;
    if (parent.m_Type &&
        (parent.m_Type->m_TdfType == TDF_TYPE_POINTER || parent.m_Type->m_TdfType == TDF_TYPE_ARRAY) &&
        parent.m_Type->m_MemberCount > alignment)
        alignment = parent.m_Type->m_MemberCount;
    stream.Align(alignment);
    entry.m_DataOffset = stream.Tell();
    stream.Reserve(type->m_Size);
}

void MemberStart(STdfXmlReader* reader, STdfXmlReadState& parent, STdfXmlReadState& entry, const char** attributes)
{
    if (!parent.m_Type)
        return;
    const char* name = Attribute(attributes, "name");
    if (!name)
        return TdfXmlReportError(reader, "'name' attribute missing");
    const STdfType* type = parent.m_Type;
    const STdfMember* members = TdfTypeGetMembers(type);
    const u32 count = TdfTypeGetMemberCount(type);
    // Documents list members in the type's order: the search starts after the member found last.
    u32 position = count;
    for (u32 tried = 0, at = parent.m_Count; tried < count; ++tried, ++at)
    {
        if (at >= count)
            at = 0;
        if (strcmp(members[at].m_Name, name) == 0)
        {
            position = at;
            break;
        }
    }
    if (position == count)
        return;
    parent.m_Count = position + 1;
    if (position >= TDF_XML_MAX_MEMBERS)
        return TdfXmlReportError(reader, "Structs can not contain more than %u members and this one does! %u %u",
                                 TDF_XML_MAX_MEMBERS, position, count);
    const u8 bit = u8(1u << (position % 8));
    if (parent.m_MembersSet[position / 8] & bit)
        return TdfXmlReportError(reader, "Duplicated member %s", name);
    const STdfType* member_type = TdfXmlFindType(reader, members[position].m_TypeHash);
    if (!member_type)
        return;
    reader->m_Stream->Seek(parent.m_DataOffset + members[position].m_Offset);
    parent.m_MembersSet[position / 8] |= bit;
    entry.m_Type = member_type;
    entry.m_Member = &members[position];
    entry.m_Count = 0;
}

// Registers the data of an array block or inline array; false after a reported error.
bool RegisterArray(STdfXmlReader* reader, STdfXmlReadState& entry, const STdfType* array_type)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const STdfType* element = TdfXmlFindType(reader, array_type->m_SubTypeHash);
    if (!element)
    {
        TdfXmlReportError(reader, "Unable to find subtype 0x%X for id: %d", array_type->m_SubTypeHash,
                          int(entry.m_Id));
        return false;
    }
    entry.m_DataAlign = DataAlignment(array_type, element);
    if (!stream.RegisterReference(entry.m_Id, entry.m_DataAlign))
    {
        TdfXmlReportError(reader, "Duplicate id found: %d", int(entry.m_Id));
        return false;
    }
    entry.m_Type = array_type;
    return true;
}

void ArrayBlockStart(STdfXmlReader* reader, STdfXmlReadState& entry, const char** attributes)
{
    u32 id = 0;
    if (!ParseId(Attribute(attributes, "id"), &id))
        return TdfXmlReportError(reader, "'%s' attribute missing", "id");
    entry.m_Id = id;
    const u32* type_hash = reader->m_IdTypes.Find(id);
    if (!type_hash)
        return;
    const STdfType* type = TdfXmlFindType(reader, *type_hash);
    if (!type || type->m_TdfType != TDF_TYPE_ARRAY)
        return TdfXmlReportError(reader, "Unable to find type 0x%X for id: %d", *type_hash, int(id));
    const STdfType* element = TdfXmlFindType(reader, type->m_SubTypeHash);
    if (element)
        reader->m_Stream->Align(DataAlignment(type, element));
    RegisterArray(reader, entry, type);
}

void InlineArrayMemberStart(STdfXmlReader* reader, STdfXmlReadState& member, STdfXmlReadState& entry)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const u32 ordinal = reader->m_InlineArrayOrdinal++;
    if (reader->m_Pass == 1)
    {
        if (reader->m_ArrayCounts->GetSize() == reader->m_ArrayCounts->GetCapacity() &&
            !reader->m_ArrayCounts->SetCapacity(reader->m_ArrayCounts->GetSize() * 2 + 1024))
            return TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
        reader->m_ArrayCounts->PushBack(0);
    }
    entry.m_CountIndex = ordinal;
    entry.m_Id = u32(reader->m_InlineArrayIdCounter--);
    member.m_Id = entry.m_Id;
    member.m_HasInlineArray = 1;
    stream.SeekToEnd();
    RegisterArray(reader, entry, member.m_Type);
}

void PointerBlockStart(STdfXmlReader* reader, STdfXmlReadState& entry, const char** attributes)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const char* id_text = Attribute(attributes, "id");
    i32 id = 0;
    if (!id_text || sscanf(id_text, "#%d", &id) != 1)
        return TdfXmlReportError(reader, "'%s' attribute missing", "id");
    entry.m_Id = u32(id);
    const u32* type_hash = reader->m_IdTypes.Find(u32(id));
    if (!type_hash)
        return;
    const STdfType* pointer_type = TdfXmlFindType(reader, *type_hash);
    if (!pointer_type ||
        (pointer_type->m_TdfType != TDF_TYPE_POINTER && pointer_type->m_TdfType != TDF_TYPE_DEFERRED_POINTER))
        return TdfXmlReportError(reader, "Unable to find type 0x%X for id: %d\n", *type_hash, id);
    u32 target_hash = pointer_type->m_SubTypeHash;
    if (pointer_type->m_TypeHash == TDF_VOID_TYPE_HASH)
    {
        const char* type_text = Attribute(attributes, "type");
        if (!type_text || sscanf(type_text, "%x", &target_hash) != 1)
            return TdfXmlReportError(reader, "'%s' attribute missing", "type");
        entry.m_ExplicitTypeHash = target_hash;
    }
    else
    {
        entry.m_Type = pointer_type;
    }
    const STdfType* target = TdfXmlFindType(reader, target_hash);
    if (!target)
    {
        entry.m_Type = nullptr;
        entry.m_ExplicitTypeHash = 0;
        return TdfXmlReportError(reader, "Unable to find subtype 0x%X for id: %d\n", target_hash, id);
    }
    const u32 alignment = DataAlignment(pointer_type, target);
    stream.Align(alignment);
    if (!stream.RegisterReference(u32(id), alignment))
        return TdfXmlReportError(reader, "Duplicate id found: %d", id);
}

void InlineArrayStart(STdfXmlReader* reader, STdfXmlReadState& parent, STdfXmlReadState& entry, bool named_array)
{
    const STdfType* type = nullptr;
    if (parent.m_State == E_TDFXML_MEMBER)
        type = parent.m_Type;
    else if (parent.m_ExplicitTypeHash)
        type = TdfXmlFindType(reader, parent.m_ExplicitTypeHash);
    else if (parent.m_Type)
        type = TdfXmlFindType(reader, parent.m_Type->m_SubTypeHash);
    if (!type || type->m_TdfType != TDF_TYPE_INLINE_ARRAY)
        return;
    if (!TdfXmlFindType(reader, type->m_SubTypeHash))
        return TdfXmlReportError(reader, named_array ? "Unable to find subtype for array: %d\n"
                                                     : "Unable to find subtype for inline array: %d\n",
                                 int(type->m_SubTypeHash));
    entry.m_Type = type;
    entry.m_DataOffset = reader->m_Stream->Tell();
}

// An element of an `array` block or inline array: counts the inline array's elements in the measuring
// pass, and places the first element in the storing pass.
void PlaceArrayElement(STdfXmlReader* reader, STdfXmlReadState& array)
{
    if (!array.m_Type)
        return;
    if ((array.m_Id & INLINE_ID_BIT) && reader->m_Pass == 1)
    {
        if (array.m_CountIndex < reader->m_ArrayCounts->GetSize())
            ++(*reader->m_ArrayCounts)[array.m_CountIndex];
        return;
    }
    if (array.m_Count == 0)
    {
        const STdfType* element = TdfXmlFindType(reader, array.m_Type->m_SubTypeHash);
        if (element)
            reader->m_Stream->Align(DataAlignment(array.m_Type, element));
        array.m_DataOffset = reader->m_Stream->Tell();
    }
}

void StartElement(STdfXmlReader* reader, i32 code, const char* name, const char** attributes)
{
    if (reader->m_States.GetSize() == 0)
        return TdfXmlReportError(reader, "Invalid XML file. State-stack underflow.");
    if (reader->m_States.GetSize() >= TDF_XML_MAX_DEPTH)
        return TdfXmlReportError(reader, "Elements are nested deeper than %u levels", TDF_XML_MAX_DEPTH);
    if (reader->m_States.GetSize() == reader->m_States.GetCapacity() &&
        !reader->m_States.SetCapacity(reader->m_States.GetSize() + 16))
        return TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
    reader->m_States.Resize(reader->m_States.GetSize() + 1);
    const u64 depth = reader->m_States.GetSize();
    {
        // Only a struct uses its members-set bits; the rest of a new entry is zero.
        STdfXmlReadState& fresh = reader->m_States[depth - 1];
        memset(&fresh, 0, offsetof(STdfXmlReadState, m_MembersSet));
        if (code == E_TDFXML_STRUCT)
            memset(fresh.m_MembersSet, 0, sizeof(fresh.m_MembersSet));
        fresh.m_State = code;
    }
    STdfXmlReadState& parent = reader->m_States[depth - 2];
    STdfXmlReadState& entry = reader->m_States[depth - 1];

    switch (parent.m_State)
    {
    case E_TDFXML_SENTINEL:
        if (code != E_TDFXML_TDF)
            return TdfXmlReportError(reader, "Unexpected tag '<%s>', expected <tdf>", name);
        break;
    case E_TDFXML_TDF:
        if (code != E_TDFXML_INSTANCES)
            return TdfXmlReportError(reader, "Unexpected tag '<%s>', expected <instances>", name);
        break;
    case E_TDFXML_INSTANCES:
        if (code != E_TDFXML_INSTANCE)
            return TdfXmlReportError(reader, "Unexpected tag '<%s>', expected <instance root=\"name\">", name);
        InstanceStart(reader, attributes);
        break;
    case E_TDFXML_INSTANCE:
        if (code == E_TDFXML_STRUCT)
            RootStructStart(reader, entry, attributes);
        else if (code == E_TDFXML_POINTER)
            PointerBlockStart(reader, entry, attributes);
        else if (code == E_TDFXML_ARRAY)
            ArrayBlockStart(reader, entry, attributes);
        else
            return TdfXmlReportError(
                reader, "Unexpected tag '<%s>', expected one of struct, pointer, array or inline_array", name);
        break;
    case E_TDFXML_STRUCT:
        if (code != E_TDFXML_MEMBER)
            return TdfXmlReportError(reader, "Unexpected tag '<%s>', expected <member name=\"\">", name);
        MemberStart(reader, parent, entry, attributes);
        break;
    case E_TDFXML_MEMBER:
    {
        if (!parent.m_Type)
            break;
        const u32 kind = parent.m_Type->m_TdfType;
        if (kind == TDF_TYPE_STRUCT && code == E_TDFXML_STRUCT)
            StructStart(reader, parent, entry, attributes);
        else if (kind == TDF_TYPE_ARRAY && code == E_TDFXML_ARRAY)
            InlineArrayMemberStart(reader, parent, entry);
        else if (kind == TDF_TYPE_INLINE_ARRAY && code == E_TDFXML_INLINE_ARRAY)
            InlineArrayStart(reader, parent, entry, false);
        else
            return TdfXmlReportError(reader, "Unexpected tag '<%s>' in member data.", name);
        break;
    }
    case E_TDFXML_POINTER:
    case E_TDFXML_ARRAY:
    case E_TDFXML_INLINE_ARRAY:
        if (code != E_TDFXML_STRUCT && code != E_TDFXML_INLINE_ARRAY)
            return TdfXmlReportError(reader, parent.m_State == E_TDFXML_POINTER
                                                 ? "Unexpected tag '<%s>' in pointer data."
                                                 : "Unexpected tag '<%s>' in array data.",
                                     name);
        if (parent.m_State == E_TDFXML_ARRAY)
            PlaceArrayElement(reader, parent);
        else if (parent.m_State == E_TDFXML_INLINE_ARRAY)
            entry.m_DataOffset = reader->m_Stream->Tell();
        ++parent.m_Count;
        if (code == E_TDFXML_STRUCT)
            StructStart(reader, parent, entry, attributes);
        else
            InlineArrayStart(reader, parent, entry, false);
        break;
    default:
        // Inside an element whose content is ignored.
        break;
    }
    if ((code == E_TDFXML_POINTER || code == E_TDFXML_ARRAY) && !reader->m_Error &&
        !reader->m_Stream->PushBlock())
        return TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
}

// ---- Ends ---------------------------------------------------------------------------------------------

// The element steps between the start and end of an element find its parent on the stack: the struct
// entry of a member is the entry below it.
void MemberValue(STdfXmlReader* reader, STdfXmlReadState& member, const STdfXmlReadState& owner, char* text)
{
    if (!member.m_Type || !member.m_Member)
        return;
    reader->m_Stream->Seek(owner.m_DataOffset + member.m_Member->m_Offset);
    const STdfType* type = member.m_Type;
    switch (type->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
    case TDF_TYPE_INLINE_ARRAY:
        if (text[0])
            TdfXmlReportError(reader, "Unexpected character data in tag: '%s'", text);
        break;
    case TDF_TYPE_ARRAY: TdfXmlReadArrayReference(reader, &member, type, text); break;
    case TDF_TYPE_POINTER: TdfXmlReadPointerReference(reader, type, text); break;
    case TDF_TYPE_DEFERRED_POINTER: TdfXmlReadDeferredReference(reader, type, text); break;
    case TDF_TYPE_SCALAR: TdfXmlReadScalar(reader, type, text); break;
    case TDF_TYPE_BITFIELD: TdfXmlReadBitField(reader, type, member.m_Member->m_BitOffset, text); break;
    case TDF_TYPE_ENUM: TdfXmlReadEnum(reader, type, text); break;
    case TDF_TYPE_STRING: TdfXmlReadString(reader, text); break;
    case TDF_TYPE_STRING_HASH: TdfXmlReadStringHash(reader, type, text); break;
    default: break;
    }
}

int CompareRelocations(const void* a, const void* b)
{
    const u32 pa = static_cast<const STdfPendingReference*>(a)->m_Position;
    const u32 pb = static_cast<const STdfPendingReference*>(b)->m_Position;
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

void EndInstance(STdfXmlReader* reader)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    STdfXmlInstance* instance = CurrentInstance(reader);
    if (!instance)
        return;
    if (instance->m_Offset == 0xFFFFFFFF)
        return TdfXmlReportError(reader, "Instance '%s' has no root struct", instance->m_Name);
    for (u64 i = instance->m_FirstString; i < u64(instance->m_FirstString) + instance->m_StringCount; ++i)
    {
        const STdfXmlString& string = reader->m_Strings[i];
        if (!stream.RegisterReference(string.m_Key, 1))
            return TdfXmlReportError(reader, "Duplicate id found: %d", int(string.m_Key));
        stream.Write(string.m_Text, u32(strlen(string.m_Text) + 1));
    }
    stream.Align(4);
    if (reader->m_Pass == 1)
    {
        stream.WriteU32(0);
    }
    else
    {
        TTdfArray<STdfPendingReference>& pending = stream.PendingReferences();
        if (pending.GetSize() > 1)
            qsort(pending.begin(), pending.GetSize(), sizeof(STdfPendingReference), &CompareRelocations);
        const u32 head_position = stream.Tell();
        stream.WriteU32(0);
        u32 previous = 0;
        u32 first_linked = 0;
        bool any = false;
        for (const STdfPendingReference& relocation : pending)
        {
            const u32 p = relocation.m_Position;
            u32 target = stream.FindReferenceOr(relocation.m_Id, 0);
            bool linked = target != 0;
            if (relocation.m_Kind != TDF_TYPE_STRING)
            {
                // A block that held nothing (or never came) stands for a null pointer or an empty array.
                const u32 count = IdTableGet(reader->m_IdCounts, relocation.m_Id);
                if (count == 0)
                    linked = false;
                if (!linked)
                    target = 0;
                if (relocation.m_Kind == TDF_TYPE_ARRAY || relocation.m_Kind == TDF_TYPE_DEFERRED_POINTER)
                {
                    const u32 fallback = relocation.m_Kind == TDF_TYPE_ARRAY ? 0 : TDF_VOID_TYPE_HASH;
                    stream.Seek(p + 8);
                    stream.WriteU32(linked ? count : fallback);
                    stream.WriteU32(0);
                }
            }
            else if (!linked)
            {
                return TdfXmlReportError(reader, "String %u was not stored", relocation.m_Id);
            }
            stream.Seek(p);
            stream.WriteU32(target);
            stream.WriteU32(0);
            if (!linked)
                continue;
            if (any)
            {
                stream.Seek(previous + 4);
                stream.WriteU32(p - previous);
            }
            else
            {
                first_linked = p;
            }
            any = true;
            previous = p;
        }
        stream.Seek(head_position);
        stream.WriteU32(any ? first_linked - instance->m_Offset + 4 : 0);
    }
    stream.PendingReferences().Clear();
    stream.ClearReferences();
    reader->m_IdCounts.Clear();
    instance->m_Size = stream.Tell() - instance->m_Offset - 4;
}

void EndDocument(STdfXmlReader* reader)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    stream.SetBase(0);
    stream.SeekToEnd();
    stream.Align(16);
    const u32 instance_offset = stream.Tell();
    // Instance names are the only names of the image and are unique, so instance i has name index i.
    TTdfArray<const char*>& listed = stream.Names();
    TTdfArray<u64>& listed_hashes = stream.NameHashes();
    if (!listed.Reserve(reader->m_Instances.GetSize()) || !listed_hashes.Reserve(reader->m_Instances.GetSize()))
        return TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
    for (const STdfXmlInstance& instance : reader->m_Instances)
    {
        stream.WriteU32(instance.m_NameHash);
        stream.WriteU32(instance.m_TypeHash);
        stream.WriteU32(instance.m_Offset);
        stream.WriteU32(instance.m_Size);
        stream.WriteInteger(listed.GetSize(), 8);
        listed.PushBack(instance.m_Name);
        listed_hashes.PushBack(HashString64(instance.m_Name));
    }
    const u32 name_offset = stream.Tell();
    TTdfArray<const char*>& names = stream.Names();
    for (const char* name : names)
    {
        const u8 length = u8(strlen(name));
        stream.Write(&length, 1);
    }
    for (const char* name : names)
        stream.Write(name, u32(strlen(name) + 1));
    const u32 end = stream.Tell();
    stream.Seek(0);
    stream.WriteU32(TDF_HEADER_MAGIC);
    stream.WriteU32(4);
    stream.WriteU32(u32(reader->m_Instances.GetSize()));
    stream.WriteU32(instance_offset);
    stream.WriteU32(0);
    stream.WriteU32(0);
    stream.WriteU32(0);
    stream.WriteU32(0);
    stream.WriteU32(u32(names.GetSize()));
    stream.WriteU32(name_offset);
    stream.WriteU32(end);
    stream.WriteU32(0);
    stream.WriteU32(stream.GetHeaderFlags());
    stream.WriteU32(0);
    stream.WriteZeros(8);
    const TArray<const char*>& libraries = reader->m_Context->m_TypeLibraryNames;
    for (u64 i = 0; i < libraries.GetSize(); ++i)
    {
        stream.Write(libraries[i], u32(strlen(libraries[i])));
        const char separator = i + 1 < libraries.GetSize() ? '\n' : 0;
        stream.Write(&separator, 1);
    }
    if (libraries.GetSize() == 0)
        stream.WriteZeros(1);
    stream.Seek(end);
}

void EndElement(STdfXmlReader* reader, i32 code)
{
    while (reader->m_TextLength > 0 && IsSpace(reader->m_Text[reader->m_TextLength - 1]))
        reader->m_Text[--reader->m_TextLength] = 0;
    if (reader->m_States.GetSize() <= 1)
        return TdfXmlReportError(reader, "Invalid XML file. State-stack underflow.");
    STdfXmlReadState entry = Top(reader);
    reader->m_States.PopBack();
    VD_ASSERT_TEXT((u32)code == (u32)entry.m_State, "(uint32) tag == (uint32) last_state->m_State");
    STdfXmlReadState& parent = Top(reader);
    char* text = reader->m_Text.GetSize() ? reader->m_Text.begin() : const_cast<char*>("");
    CTdfMemoryStream& stream = *reader->m_Stream;
    switch (entry.m_State)
    {
    case E_TDFXML_INSTANCES: EndDocument(reader); break;
    case E_TDFXML_INSTANCE: EndInstance(reader); break;
    case E_TDFXML_STRUCT:
        if (!entry.m_Type)
            break;
        TdfXmlFillMissingMembers(reader, &entry);
        if (parent.m_State == E_TDFXML_INLINE_ARRAY)
        {
            stream.Seek(entry.m_DataOffset + entry.m_Type->m_Size);
            stream.Align(entry.m_Type->m_Align);
        }
        else
        {
            stream.SeekToEnd();
        }
        break;
    case E_TDFXML_MEMBER: MemberValue(reader, entry, parent, text); break;
    case E_TDFXML_POINTER:
        TdfXmlReadPointerValue(reader, &entry, text);
        if (entry.m_Count <= 1)
            IdTableSet(&reader->m_IdCounts, entry.m_Id, entry.m_ExplicitTypeHash ? entry.m_ExplicitTypeHash : entry.m_Count);
        else
            TdfXmlReportError(reader, "Duplicate values for pointer #%d", int(entry.m_Id));
        stream.PopBlock();
        stream.SeekToEnd();
        break;
    case E_TDFXML_ARRAY:
        TdfXmlReadList(reader, &entry, text);
        if (entry.m_Type)
            IdTableSet(&reader->m_IdCounts, entry.m_Id, entry.m_Count);
        stream.PopBlock();
        stream.SeekToEnd();
        break;
    case E_TDFXML_INLINE_ARRAY:
        TdfXmlReadList(reader, &entry, text);
        if (entry.m_Type)
        {
            const STdfType* element = TdfXmlFindType(reader, entry.m_Type->m_SubTypeHash);
            if (element && (element->m_TdfType == TDF_TYPE_POINTER || element->m_TdfType == TDF_TYPE_STRING))
                stream.SetHeaderFlags(stream.GetHeaderFlags() | TDF_HEADER_FLAG_INLINE_REFERENCES);
        }
        break;
    default: break;
    }
    ClearText(reader);
}

// ---- Handlers -----------------------------------------------------------------------------------------

void XMLCALL OnStart(void* user_data, const XML_Char* name, const XML_Char** attributes)
{
    STdfXmlReader* reader = static_cast<STdfXmlReader*>(user_data);
    if (reader->m_Error)
        return;
    const i32 code = ElementCode(name);
    if (code == E_TDFXML_UNKNOWN)
        return TdfXmlReportError(reader, "Unexpected start tag %s", name);
    StartElement(reader, code, name, attributes);
    if (!reader->m_Error)
        ClearText(reader);
}

void XMLCALL OnEnd(void* user_data, const XML_Char* name)
{
    STdfXmlReader* reader = static_cast<STdfXmlReader*>(user_data);
    if (reader->m_Error)
        return;
    const i32 code = ElementCode(name);
    if (code == E_TDFXML_UNKNOWN)
        return TdfXmlReportError(reader, "Unexpected end tag %s", name);
    EndElement(reader, code);
}

void XMLCALL OnText(void* user_data, const XML_Char* text, int length)
{
    STdfXmlReader* reader = static_cast<STdfXmlReader*>(user_data);
    if (reader->m_Error || length <= 0)
        return;
    if (reader->m_TextLength == 0)
    {
        while (length > 0 && IsSpace(*text))
        {
            ++text;
            --length;
        }
        if (length == 0)
            return;
    }
    const u64 needed = reader->m_TextLength + u64(length) + 1;
    if (needed > TDF_XML_MAX_TEXT_SIZE)
        return TdfXmlReportError(reader, "The text of one element is longer than %u bytes",
                                 u32(TDF_XML_MAX_TEXT_SIZE));
    TArray<char>& buffer = reader->m_Text;
    if (needed > buffer.GetSize())
    {
        if (needed > buffer.GetCapacity())
        {
            u64 room = buffer.GetCapacity() * 2 + std::max<u64>(u64(length), u64(1) << 20);
            if (room > TDF_XML_MAX_TEXT_SIZE)
                room = TDF_XML_MAX_TEXT_SIZE;
            if (!buffer.SetCapacity(room))
                return TdfXmlReportError(reader, "Out of memory in TDF when reading xml");
        }
        buffer.Resize(buffer.GetCapacity());
    }
    memcpy(buffer.begin() + reader->m_TextLength, text, u64(length));
    reader->m_TextLength += u64(length);
    buffer[reader->m_TextLength] = 0;
}

// ---- Passes -------------------------------------------------------------------------------------------

struct SInput
{
    FILE* m_File;
    ITdfXmlInStream* m_Stream;
};

ETdfError RunPass(STdfXmlReader* reader, const SInput& input)
{
    CTdfMemoryStream& stream = *reader->m_Stream;
    const STdfContext* context = reader->m_Context;
    char* chunk = static_cast<char*>(TdfContextAlloc(context, READ_CHUNK, 4));
    if (!chunk)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    u64 description = 0;
    for (const char* name : context->m_TypeLibraryNames)
        description += strlen(name) + 1;
    stream.Skip(u32(64 + (description ? description : 1)));
    stream.Align(16);
    // The instance table starts here.
    [[maybe_unused]] const u64 first_instance_offset = stream.Tell();
    VD_ASSERT_TEXT((first_instance_offset & 0xf) == 0, "(first_instance_offset & 0xf) == 0");

    reader->m_States.Resize(0);
    if (reader->m_States.GetCapacity() == 0 && !reader->m_States.SetCapacity(16))
    {
        TdfContextFree(context, chunk);
        return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    STdfXmlReadState sentinel;
    memset(&sentinel, 0, sizeof(sentinel));
    sentinel.m_State = E_TDFXML_SENTINEL;
    reader->m_States.PushBack(sentinel);
    reader->m_CurrentInstance = -1;
    reader->m_DefaultStringCounter = 0;
    reader->m_InlineArrayIdCounter = -1;
    reader->m_DocumentStringCounter = 0;
    reader->m_InlineArrayOrdinal = 0;
    ClearText(reader);

    XML_ParserReset(reader->m_Parser, nullptr);
    XML_SetUserData(reader->m_Parser, reader);
    XML_SetElementHandler(reader->m_Parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(reader->m_Parser, &OnText);

    bool failed = false;
    bool parse_error = false;
    u64 total = 0;
    if (input.m_File)
        rewind(input.m_File);
    else
        input.m_Stream->Seek(0);
    for (;;)
    {
        u64 n = 0;
        bool last = false;
        if (input.m_File)
        {
            n = fread(chunk, 1, READ_CHUNK, input.m_File);
            if (n < READ_CHUNK)
            {
                if (ferror(input.m_File))
                {
                    VD_LOG_ERROR(TDFXML_CHANNEL, "Reading the XML file failed");
                    failed = true;
                    break;
                }
                last = true;
            }
        }
        else
        {
            n = input.m_Stream->GetChars(chunk, READ_CHUNK);
            last = input.m_Stream->GetAvailable() == 0;
        }
        total += n;
        if (total > TDF_XML_MAX_DOCUMENT_SIZE)
        {
            VD_LOG_ERROR(TDFXML_CHANNEL, "The XML document is larger than %llu bytes",
                         (unsigned long long)TDF_XML_MAX_DOCUMENT_SIZE);
            failed = parse_error = true;
            break;
        }
        if (XML_Parse(reader->m_Parser, chunk, int(n), last ? 1 : 0) == XML_STATUS_ERROR)
        {
            VD_LOG_ERROR(TDFXML_CHANNEL, "Parse error at line %lu:",
                         (unsigned long)XML_GetCurrentLineNumber(reader->m_Parser));
            VD_LOG_ERROR(TDFXML_CHANNEL, "%s", XML_ErrorString(XML_GetErrorCode(reader->m_Parser)));
            failed = parse_error = true;
            break;
        }
        if (last)
            break;
    }
    if (!parse_error && reader->m_Error)
        VD_LOG_ERROR(TDFXML_CHANNEL, "%s", reader->m_Message);
    TdfContextFree(context, chunk);

    const bool overrun = stream.Overran() || stream.Tell() > stream.GetCapacity();
    if (input.m_File)
    {
        if (overrun)
            return E_TDF_ERROR_BUFFER_OVERRUN;
        return failed || reader->m_Error ? E_TDF_ERROR_INVALID_XML : E_TDF_ERROR_OK;
    }
    if (parse_error)
        return E_TDF_ERROR_INVALID_XML;
    if (overrun)
        return E_TDF_ERROR_BUFFER_OVERRUN;
    if (reader->m_Error && strstr(reader->m_Message, "Out of memory"))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    return reader->m_Error ? E_TDF_ERROR_INVALID_XML : E_TDF_ERROR_OK;
}

void DestroyReader(STdfXmlReader* reader)
{
    for (STdfXmlInstance& instance : reader->m_Instances)
        TdfContextFree(reader->m_Context, instance.m_Name);
    for (STdfXmlString& string : reader->m_Strings)
        TdfContextFree(reader->m_Context, string.m_Text);
}

ETdfError ReadTwoPass(const STdfContext* context, const SInput& input, i32 byte_order, STdfHashLookup* lookup,
                      void** out_image, u64* out_size)
{
    *out_image = nullptr;
    *out_size = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    SAllocator* allocator = context->m_Allocator;
    TArray<u32> array_counts;
    array_counts.SetAllocator(AllocatorGetDefault());
    array_counts.SetCapacity(1024);

    STdfXmlReader* reader = new STdfXmlReader();
    reader->m_IdTypes.Init(ID_TABLE_BUCKETS, ID_TABLE_ENTRIES);
    reader->m_IdCounts.Init(ID_TABLE_BUCKETS, ID_TABLE_ENTRIES);
    reader->m_InstancesByName.Init(1021, 64);
    reader->m_Instances.SetAllocator(AllocatorGetDefault());
    reader->m_Strings.SetAllocator(AllocatorGetDefault());
    reader->m_States.SetAllocator(AllocatorGetDefault());
    reader->m_Text.SetAllocator(AllocatorGetDefault());
    reader->m_Text.SetCapacity(8192);
    reader->m_Text.Resize(1);
    reader->m_Text[0] = 0;
    reader->m_Parser = parser;
    reader->m_Context = context;
    reader->m_ArrayCounts = &array_counts;
    reader->m_Pass = 1;

    CTdfMemoryStream* counting = new CTdfMemoryStream(nullptr, 0xFFFFFFFF, true, false, allocator, lookup);
    reader->m_Stream = counting;
    ETdfError err = RunPass(reader, input);
    const u32 size = counting->Tell();
    CTdfMemoryStream* storing = nullptr;
    void* image = nullptr;
    if (err == E_TDF_ERROR_OK)
    {
        image = TdfContextAlloc(context, size ? size : 1, 16);
        if (!image)
            err = E_TDF_ERROR_OUT_OF_MEMORY;
    }
    if (err == E_TDF_ERROR_OK)
    {
        memset(image, 0, size);
        storing = new CTdfMemoryStream(image, size, false, byte_order != 1, allocator, lookup);
        reader->m_Stream = storing;
        reader->m_Pass = 2;
        err = RunPass(reader, input);
        if (err == E_TDF_ERROR_OK)
        {
            VD_ASSERT_TEXT(storing->Tell() == size, "buffer_size == stream.Tell()");
            if (storing->Tell() != size)
                err = E_TDF_ERROR_BUFFER_OVERRUN;
        }
    }
    if (err == E_TDF_ERROR_OK)
    {
        *out_image = image;
        *out_size = size;
    }
    else
    {
        TdfContextFree(context, image);
    }
    DestroyReader(reader);
    delete reader;
    delete storing;
    delete counting;
    XML_ParserFree(parser);
    return err;
}
} // namespace

// ---- Shared with the value readers ----------------------------------------------------------------------

void TdfXmlReportError(STdfXmlReader* reader, const char* format, ...)
{
    char prefixed[256];
    snprintf(prefixed, sizeof(prefixed), "line %lu: %s",
             (unsigned long)XML_GetCurrentLineNumber(reader->m_Parser), format);
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(reader->m_Message, sizeof(reader->m_Message), prefixed, args);
#pragma GCC diagnostic pop
    va_end(args);
    reader->m_Error = 1;
}

void TdfXmlRecordIdType(STdfXmlReader* reader, u32 id, u32 type_hash)
{
    if (u32* known = reader->m_IdTypes.Find(id))
    {
        if (*known != type_hash)
            VD_LOG_WARNING(TDFXML_CHANNEL,
                           "Reference #%d is used for pointers and/or arrays with different types. This will "
                           "probably cause errors.",
                           int(id));
        *known = type_hash;
        return;
    }
    IdTableSet(&reader->m_IdTypes, id, type_hash);
}

bool TdfXmlParseId(const char* text, u32* out_id)
{
    if (text[0] != '#')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = strtoull(text + 1, &end, 10);
    const bool ok = end != text + 1 && errno != ERANGE && value <= 0xFFFFFFFFull;
    errno = 0;
    if (ok)
        *out_id = u32(value);
    return ok;
}

u32 TdfXmlNextDocumentStringKey(STdfXmlReader* reader)
{
    return INLINE_ID_BIT | (reader->m_DocumentStringCounter++ & 0x3FFFFFFF);
}

// ---- Entry points ---------------------------------------------------------------------------------------

void TdfXmlReadDescInit(STdfXmlReadDesc* desc)
{
    memset(desc, 0, sizeof(*desc));
    desc->m_ByteOrder = 1;
}

ETdfError TdfXmlRead(const STdfContext* context, const STdfXmlReadDesc& desc, void** out_image, u64* out_size)
{
    *out_image = nullptr;
    *out_size = 0;
    if (desc.m_File)
    {
        VD_ASSERT_TEXT(desc.m_InStream == 0, "read_desc.m_InStream == 0");
        return ReadTwoPass(context, SInput{desc.m_File, nullptr}, desc.m_ByteOrder, desc.m_HashLookup, out_image,
                           out_size);
    }
    if (desc.m_FileHandle)
    {
        u64 size = 0;
        if (FileGetSize(desc.m_FileHandle, &size) != E_FILE_OK)
            return E_TDF_ERROR_IO_ERROR;
        if (size > TDF_XML_MAX_DOCUMENT_SIZE)
        {
            VD_LOG_ERROR(TDFXML_CHANNEL, "The XML document is larger than %llu bytes",
                         (unsigned long long)TDF_XML_MAX_DOCUMENT_SIZE);
            return E_TDF_ERROR_INVALID_XML;
        }
        void* text = TdfContextAlloc(context, size ? size : 1, 4);
        if (!text)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        if (FileReadAll(desc.m_FileHandle, text, size) != E_FILE_OK)
        {
            TdfContextFree(context, text);
            return E_TDF_ERROR_IO_ERROR;
        }
        CTdfXmlMemoryInStream stream(text, size);
        const ETdfError err =
            ReadTwoPass(context, SInput{nullptr, &stream}, desc.m_ByteOrder, desc.m_HashLookup, out_image, out_size);
        TdfContextFree(context, text);
        return err;
    }
    VD_ASSERT_TEXT(desc.m_InStream != 0, "read_desc.m_InStream != 0");
    if (!desc.m_InStream)
        return E_TDF_ERROR_INVALID_PARAMETERS;
    return ReadTwoPass(context, SInput{nullptr, desc.m_InStream}, desc.m_ByteOrder, desc.m_HashLookup, out_image,
                       out_size);
}

ETdfError TdfXmlReadFile(const STdfContext* context, FILE* file, void** out_image, u64* out_size, i32 byte_order)
{
    STdfXmlReadDesc desc;
    TdfXmlReadDescInit(&desc);
    desc.m_File = file;
    desc.m_ByteOrder = byte_order;
    return TdfXmlRead(context, desc, out_image, out_size);
}

ETdfError TdfXmlReadStream(const STdfContext* context, ITdfXmlInStream* stream, void** out_image, u64* out_size,
                           i32 byte_order)
{
    STdfXmlReadDesc desc;
    TdfXmlReadDescInit(&desc);
    desc.m_InStream = stream;
    desc.m_ByteOrder = byte_order;
    return TdfXmlRead(context, desc, out_image, out_size);
}

// ---- Conversion -----------------------------------------------------------------------------------------

ETdfError TdfXmlConvertInstance(const STdfContext* source_context, STdfHashLookup* source_lookup,
                                const char* instance_name, u32 source_type_hash, const void* instance,
                                const STdfContext* target_context, SAllocator* allocator, void** out_instance,
                                u32* out_type_hash)
{
    *out_instance = nullptr;
    const STdfType* source_type = TdfContextFindType(source_context, source_type_hash);
    if (!source_type)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    CTdfXmlTextStream text(allocator);
    STdfXmlWriteDesc desc;
    TdfXmlWriteDescInit(&desc, &instance_name, &source_type_hash, &instance, 1);
    desc.m_OutStream = &text;
    desc.m_IndentStep = 0;
    desc.m_HashLookup = source_lookup;
    ETdfError err = TdfXmlWriteInternal(source_context, desc, true);
    if (err != E_TDF_ERROR_OK)
        return err;
    void* image = nullptr;
    u64 image_size = 0;
    err = TdfXmlReadStream(target_context, &text, &image, &image_size, 1);
    if (err != E_TDF_ERROR_OK)
        return err;
    const STdfType* target_type = TdfContextLookupTypeByName(target_context, source_type->m_Name);
    if (!target_type)
    {
        TdfContextFree(target_context, image);
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    }
    STdfReadParams params;
    TdfReadParamsInit(&params, image, image_size, HashString(instance_name), target_type->m_TypeHash);
    params.m_Allocator = allocator;
    STdfReadResult result{};
    err = TdfContextReadInstance(target_context, &params, &result);
    TdfContextFree(target_context, image);
    if (err != E_TDF_ERROR_OK)
        return err;
    *out_instance = result.m_Instance;
    if (out_type_hash)
        *out_type_hash = target_type->m_TypeHash;
    return E_TDF_ERROR_OK;
}

namespace
{
// Appends text to a growing message block of the allocator; false when it cannot grow.
bool AppendText(SAllocator* allocator, char** message, u64* length, u64* capacity, const char* text, u64 count)
{
    if (*length + count + 1 > *capacity)
    {
        u64 grown = (*capacity ? *capacity * 2 : 512) + count;
        char* block = static_cast<char*>(AllocatorAlloc(allocator, grown, 1));
        if (!block)
            return false;
        if (*message)
            memcpy(block, *message, *length);
        AllocatorFree(allocator, *message);
        *message = block;
        *capacity = grown;
    }
    memcpy(*message + *length, text, count);
    *length += count;
    (*message)[*length] = 0;
    return true;
}

bool AppendLines(SAllocator* allocator, char** message, u64* length, u64* capacity, const char* lines)
{
    while (lines && *lines)
    {
        const char* end = strchr(lines, '\n');
        const u64 count = end ? u64(end - lines) : strlen(lines);
        if (!AppendText(allocator, message, length, capacity, "\n  ", 3) ||
            !AppendText(allocator, message, length, capacity, lines, count))
            return false;
        lines = end ? end + 1 : nullptr;
    }
    return true;
}

// The warning that a conversion starts, naming the libraries of the file and of the context.
ETdfError LogConversion(const STdfContext* context, const STdfHeader& header, const char* name, SAllocator* allocator)
{
    char* message = nullptr;
    u64 length = 0, capacity = 0;
    char first[512];
    const int n = snprintf(first, sizeof(first),
                           "The type hash used for instance '%s' wasn't found in the context's type library. It will "
                           "be attempted to be converted using the bundled type library which is slow.",
                           name);
    bool ok = AppendText(allocator, &message, &length, &capacity, first,
                         u64(n) < sizeof(first) ? u64(n) : sizeof(first) - 1);
    if (ok && header.m_Description)
    {
        static const char s_Saved[] = "\nThe instance was saved with these type libraries:";
        static const char s_Context[] = "\nThe context contains these libraries:";
        ok = AppendText(allocator, &message, &length, &capacity, s_Saved, sizeof(s_Saved) - 1) &&
             AppendLines(allocator, &message, &length, &capacity, header.m_Description) &&
             AppendText(allocator, &message, &length, &capacity, s_Context, sizeof(s_Context) - 1);
        for (const char* library : context->m_TypeLibraryNames)
            ok = ok && AppendText(allocator, &message, &length, &capacity, "\n  ", 3) &&
                 AppendText(allocator, &message, &length, &capacity, library, strlen(library));
    }
    if (ok)
        VD_LOG_WARNING(TDF_CHANNEL, "%s", message);
    AllocatorFree(allocator, message);
    return ok ? E_TDF_ERROR_OK : E_TDF_ERROR_OUT_OF_MEMORY;
}
} // namespace

ETdfError TdfXmlConvertFileInstance(const STdfContext* context, const STdfHeader& header, const void* data, u64 size,
                                    u32 name_hash, const char* instance_name, u32 record_type_hash,
                                    STdfHashLookup* lookup, SAllocator* allocator, void** out_instance,
                                    u32* out_type_hash)
{
    *out_instance = nullptr;
    ETdfError err = LogConversion(context, header, instance_name, allocator);
    if (err != E_TDF_ERROR_OK)
        return err;
    // The type count comes from the file: it sizes nothing before the table is known to fit.
    err = TdfCheckTypeTableRange(header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    // The file's own types, with their defaults, in a context of their own.
    STdfContext* file_context = TdfContextCreate(allocator);
    if (!file_context)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    STdfLoadContext load_ctx;
    if (!TdfLoadContextInit(file_context, &load_ctx, header.m_TypeCount))
        err = E_TDF_ERROR_OUT_OF_MEMORY;
    if (err == E_TDF_ERROR_OK)
        err = TdfLoadTypes(file_context, header, false, static_cast<const u8*>(data), size, &load_ctx);
    if (err == E_TDF_ERROR_OK)
        err = TdfContextAddTypes(file_context, header, &load_ctx, false, true);
    TdfLoadContextRelease(&load_ctx);
    if (err == E_TDF_ERROR_OK && !TdfContextFindType(file_context, record_type_hash))
    {
        VD_LOG_WARNING(TDF_CHANNEL, "Unable to find type 0x%X(%d) for instance '%s'", record_type_hash,
                       record_type_hash, instance_name);
        err = E_TDF_ERROR_TYPE_NOT_FOUND;
    }
    STdfHashLookup* file_lookup = lookup;
    if (err == E_TDF_ERROR_OK && !file_lookup)
    {
        file_lookup = TdfHashLookupCreate(file_context);
        if (!file_lookup)
            err = E_TDF_ERROR_OUT_OF_MEMORY;
    }
    void* loaded = nullptr;
    if (err == E_TDF_ERROR_OK)
    {
        STdfReadParams params;
        TdfReadParamsInit(&params, data, size, name_hash, record_type_hash);
        params.m_HashLookup = file_lookup;
        params.m_Allocator = allocator;
        STdfReadResult result{};
        err = TdfContextReadInstance(file_context, &params, &result);
        loaded = result.m_Instance;
    }
    if (err == E_TDF_ERROR_OK)
        err = TdfXmlConvertInstance(file_context, file_lookup, instance_name, record_type_hash, loaded, context,
                                    allocator, out_instance, out_type_hash);
    AllocatorFree(allocator, loaded);
    if (file_lookup != lookup)
        TdfHashLookupDestroy(file_lookup);
    TdfContextDestroy(file_context);
    return err;
}
