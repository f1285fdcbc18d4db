// The XML reader's own records, shared by its element steps and its value readers: the reader, the
// state of each open element and the instances met in the document.
#pragma once

#include <expat.h>

#include "libs/corelibs/container/array.h"
#include "libs/corelibs/container/hashtable.h"
#include "libs/tdf/tdfmemorystream.h"
#include "libs/tdf/tdfxml_local.h"

/// Element codes; names are matched without regard to case.
enum ETdfXmlElement : i32
{
    E_TDFXML_SENTINEL = -1,
    E_TDFXML_TDF = 0,
    E_TDFXML_INSTANCES = 1,
    E_TDFXML_INSTANCE = 2,
    E_TDFXML_STRUCT = 3,
    E_TDFXML_MEMBER = 4,
    E_TDFXML_POINTER = 5,
    E_TDFXML_ARRAY = 6,
    E_TDFXML_INLINE_ARRAY = 7,
    E_TDFXML_UNKNOWN = 1000,
};

/// Struct types the reader fills have at most this many members.
constexpr u32 TDF_XML_MAX_MEMBERS = 1024;
/// Open elements the reader follows at once.
constexpr u32 TDF_XML_MAX_DEPTH = 4096;

/// One open element.
struct STdfXmlReadState
{
    i32 m_State;
    const STdfType* m_Type;        ///< what the content is read against; null: content ignored
    const STdfMember* m_Member;    ///< a member entry's member record
    u32 m_Count;                   ///< values or child elements so far
    u32 m_ExplicitTypeHash;        ///< a deferred pointer block's target type
    u32 m_Id;                      ///< the element's reference id
    u32 m_DataOffset;              ///< stream position of the element's data
    u32 m_DataAlign;               ///< alignment an array's data was registered with
    u32 m_CountIndex;              ///< an inline array's entry in the array-count list
    u8 m_HasInlineArray;           ///< a member entry that had an inline `array` child
    u8 m_MembersSet[TDF_XML_MAX_MEMBERS / 8];
};

/// A string of an instance: a copy of its text and its reference key.
struct STdfXmlString
{
    char* m_Text;
    u32 m_Key;
    u32 m_Instance;
};

/// An instance of the document.
struct STdfXmlInstance
{
    u32 m_NameHash;
    u32 m_TypeHash;
    u32 m_Offset; ///< 0xFFFFFFFF until the root struct is placed
    u32 m_Size;
    char* m_Name;
    u32 m_FirstString; ///< its strings are m_Strings[first, first + count)
    u32 m_StringCount;
};

/// One read call, kept through both passes.
struct STdfXmlReader
{
    THashTable<u32, u32, u32> m_IdTypes;  ///< id -> type hash of the reference that named it
    THashTable<u32, u32, u32> m_IdCounts; ///< id -> value count, element count or target type hash
    TArray<STdfXmlInstance> m_Instances;
    THashTable<u32, u32, u32> m_InstancesByName; ///< name hash -> first instance index with that hash
    TArray<STdfXmlString> m_Strings;      ///< every instance's strings, in order of first use
    u8 m_Error;
    u8 m_Pass;                            ///< 1 counting, 2 storing
    u8 m_Written;                         ///< the instance table and the header have been written
    TArray<STdfXmlReadState> m_States;
    XML_Parser m_Parser;
    const STdfContext* m_Context;
    CTdfMemoryStream* m_Stream;
    i32 m_CurrentInstance;                ///< index into m_Instances, or -1
    i32 m_DefaultStringCounter;
    i32 m_InlineArrayIdCounter;
    u32 m_DocumentStringCounter;
    u32 m_InlineArrayOrdinal;
    TArray<u32>* m_ArrayCounts;
    TArray<char> m_Text;                  ///< character data of the current element, zero-terminated
    u64 m_TextLength;
    char m_Message[256];
    /// Types looked up lately, by the low bits of their hash (the context is not changed while reading).
    struct SCachedType
    {
        u32 m_Hash;
        const STdfType* m_Type;
    } m_TypeCache[256];
};

/// The context's type of that hash, or null, through the reader's cache.
inline const STdfType* TdfXmlFindType(STdfXmlReader* reader, u32 hash)
{
    STdfXmlReader::SCachedType& slot = reader->m_TypeCache[hash & 255];
    if (slot.m_Type && slot.m_Hash == hash)
        return slot.m_Type;
    const STdfType* type = TdfContextFindType(reader->m_Context, hash);
    if (type)
        slot = STdfXmlReader::SCachedType{hash, type};
    return type;
}

/// Reports an error: "line %lu: " and the formatted message into the reader's message; sets the flag.
void TdfXmlReportError(STdfXmlReader* reader, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Value readers (each writes at the stream's position) ----

void TdfXmlReadScalar(STdfXmlReader* reader, const STdfType* type, const char* text);
void TdfXmlReadBitField(STdfXmlReader* reader, const STdfType* type, u32 bit_offset, const char* text);
void TdfXmlReadEnum(STdfXmlReader* reader, const STdfType* type, const char* text);
void TdfXmlReadString(STdfXmlReader* reader, char* text);
void TdfXmlWriteString(STdfXmlReader* reader, const char* text, u32 key);
/// Reads one string-hash value; returns where the next value of a list begins, or null.
char* TdfXmlReadStringHash(STdfXmlReader* reader, const STdfType* type, char* text);
void TdfXmlReadPointerReference(STdfXmlReader* reader, const STdfType* type, const char* text);
void TdfXmlReadDeferredReference(STdfXmlReader* reader, const STdfType* type, const char* text);
void TdfXmlReadArrayReference(STdfXmlReader* reader, STdfXmlReadState* member, const STdfType* type,
                              const char* text);
void TdfXmlReadList(STdfXmlReader* reader, STdfXmlReadState* entry, char* text);
void TdfXmlReadPointerValue(STdfXmlReader* reader, STdfXmlReadState* entry, char* text);
void TdfXmlFillMissingMembers(STdfXmlReader* reader, STdfXmlReadState* entry);

/// Parses a reference text "#" and a decimal number (as "#%u" does); false when it is none or too large.
bool TdfXmlParseId(const char* text, u32* out_id);
/// Records id -> the referring type's hash, warning when the id was named by another type before.
void TdfXmlRecordIdType(STdfXmlReader* reader, u32 id, u32 type_hash);
/// The key of the next string of the document (the same in both passes).
u32 TdfXmlNextDocumentStringKey(STdfXmlReader* reader);
