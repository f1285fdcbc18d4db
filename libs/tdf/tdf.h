// The typed data format: type kinds, type records, the context that holds loaded types, error codes,
// and the merging of a type library's records into a context.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"
#include "libs/tdf/tdfarray.h"

enum ETdfType : u32
{
    TDF_TYPE_SCALAR = 0,
    TDF_TYPE_STRUCT = 1,
    TDF_TYPE_POINTER = 2,
    TDF_TYPE_ARRAY = 3,
    TDF_TYPE_INLINE_ARRAY = 4,
    TDF_TYPE_STRING = 5,
    TDF_TYPE_BITFIELD = 7,
    TDF_TYPE_ENUM = 8,
    TDF_TYPE_STRING_HASH = 9,
    TDF_TYPE_DEFERRED_POINTER = 10,
    TDF_TYPE_COUNT = 11,
};

enum ETdfScalarType : u16
{
    TDF_SCALARTYPE_SIGNED = 0,
    TDF_SCALARTYPE_UNSIGNED = 1,
    TDF_SCALARTYPE_FLOAT = 2,
};

enum : u16
{
    TDF_TYPE_FLAG_SIMPLE = 0x0001,
    TDF_TYPE_FLAG_RAW_COPY = 0x0002,
    TDF_TYPE_FLAG_ANALYSED = 0x8000,
};

enum : u32
{
    TDF_MEMBER_FLAG_DEFAULT_VALUE = 0x1,
    TDF_MEMBER_FLAG_DEFAULT_INSTANCE = 0x2,
};

/// Hash of the built-in "void" (the deferred pointer), fixed rather than computed.
constexpr u32 TDF_VOID_TYPE_HASH = 0xDEFE88ED;
constexpr u32 TDF_BUILTIN_TYPE_COUNT = 12;

#define TDF_ERROR_LIST(X)                                                                                    \
    X(E_TDF_ERROR_OK, 0)                                                                                     \
    X(E_TDF_ERROR_INVALID_HEADER, 1)                                                                         \
    X(E_TDF_ERROR_UNSUPPORTED_VERSION, 2)                                                                    \
    X(E_TDF_ERROR_TYPE_NOT_FOUND, 3)                                                                         \
    X(E_TDF_ERROR_NO_SUCH_INSTANCE, 4)                                                                       \
    X(E_TDF_ERROR_UNRESOLVED_TYPES, 5)                                                                       \
    X(E_TDF_ERROR_TYPE_MISMATCH, 6)                                                                          \
    X(E_TDF_ERROR_BUFFER_OVERRUN, 7)                                                                         \
    X(E_TDF_ERROR_IO_ERROR, 9)                                                                               \
    X(E_TDF_ERROR_INVALID_XML, 10)                                                                           \
    X(E_TDF_ERROR_INVALID_PARAMETERS, 11)                                                                    \
    X(E_TDF_ERROR_OUT_OF_RANGE, 12)                                                                          \
    X(E_TDF_ERROR_UNSUPPORTED_OPERATION, 13)                                                                 \
    X(E_TDF_ERROR_INTERNAL_ERROR, 14)                                                                        \
    X(E_TDF_ERROR_ENDIAN_MISMATCH, 15)                                                                       \
    X(E_TDF_ERROR_OUT_OF_MEMORY, 16)                                                                         \
    X(E_TDF_ERROR_HASH_COLLISION, 17)                                                                        \
    X(E_TDF_ERROR_TYPE_NAME_COLLISION, 18)                                                                   \
    X(E_TDF_ERROR_WRONG_SIZE, 19)

enum ETdfError : u32
{
#define TDF_ERROR_ENUM(name, value) name = value,
    TDF_ERROR_LIST(TDF_ERROR_ENUM)
#undef TDF_ERROR_ENUM
};

// Type records keep the file's packing: records of one library lie back to back, so a record or member
// may start on any 4-byte boundary.
#pragma pack(push, 4)
/// One type (40 bytes); a struct is followed by its members, an enum by its enumerators.
struct STdfType
{
    u32 m_TdfType;
    u32 m_Size;
    u32 m_Align;
    u32 m_TypeHash;
    const char* m_Name;
    u16 m_Flags;
    u16 m_ScalarType;
    u32 m_SubTypeHash;
    u32 m_ElementCount;
    u32 m_MemberCount;
};

/// A struct member (32 bytes).
struct STdfMember
{
    const char* m_Name;
    u32 m_TypeHash;
    u32 m_Align;
    u32 m_Offset : 24;
    u32 m_BitOffset : 8;
    u32 m_Flags;
    u64 m_DefaultValue;
};

/// An enumerator (12 bytes).
struct STdfEnumMember
{
    const char* m_Name;
    u32 m_Value;
};
#pragma pack(pop)

static_assert(sizeof(STdfType) == 40, "type record layout");
static_assert(sizeof(STdfMember) == 32, "member record layout");
static_assert(sizeof(STdfEnumMember) == 12, "enumerator record layout");

struct STdfTypeLookupEntry
{
    u32 m_TypeHash;
    u32 m_TypeIndex;
};

/// A default instance kept from a type library: its payload lives in the context's default-instance data.
struct STdfDefaultInstance
{
    u32 m_NameHash;
    u32 m_TypeHash;
    u32 m_Offset;
    u32 m_PayloadSize;
    const char* m_Name;
};

/// One metadata instance: its type and relocated data, or {0, null} when it could not be prepared.
struct STdfMetaInstance
{
    u32 m_TypeHash;
    u32 m_Unused;
    void* m_Data;
};

/// Per-type and per-member metadata tables; rows follow the context's types index for index.
struct STdfMetaTables
{
    TTdfArray<u16> m_MetaInstancesCount;
    TTdfArray<u32> m_TypeFirstInstance;
    TTdfArray<u16> m_TypeFirstMemberSlot;
    TTdfArray<u16> m_SlotInstanceCount;
    TTdfArray<u32> m_SlotFirstInstance;
    TTdfArray<STdfMetaInstance> m_Instances;
    TTdfArray<u8*> m_DataBlocks;
};

/// A table of loaded types. No lock: load it once, then read and write through it.
struct STdfContext
{
    TTdfArray<STdfTypeLookupEntry> m_TypeLookup;
    TTdfArray<STdfType*> m_Types;
    TTdfArray<STdfDefaultInstance*> m_DefaultInstances;
    TTdfArray<u8> m_DefaultInstanceData;
    TTdfArray<const char*> m_TypeLibraryNames;
    TTdfArray<void*> m_Blocks;
    SAllocator* m_Allocator;
    u32 m_XmlArrayReferences;
    STdfMetaTables m_Meta;
};

/// The header of a file in platform order; fields beyond the file's version are 0.
struct STdfHeader
{
    u32 m_Magic;
    u32 m_Version;
    u32 m_InstanceCount;
    u32 m_InstanceOffset;
    u32 m_TypeCount;
    u32 m_TypeOffset;
    u32 m_StringHashCount;
    u32 m_StringHashOffset;
    u32 m_NameTableCount;
    u32 m_NameTableOffset;
    u32 m_TotalSize;
    u32 m_MetaOffset;
    u32 m_Flags;
    u32 m_DependenciesOffset;
    u64 m_Reserved;
    const char* m_Description; ///< version 4: the text behind the header; null unless it ends inside the data
};

enum : u32
{
    TDF_HEADER_MAGIC = 0x54444620,
    TDF_HEADER_MAGIC_SWAPPED = 0x20464454,
    TDF_HEADER_FLAG_RELOCATION_CHAIN = 0x1,
    TDF_HEADER_FLAG_INLINE_REFERENCES = 0x2,
};

/// Per-library state of a load: the copied records (null for types already present) and their hashes.
struct STdfLoadContext
{
    TTdfArray<STdfType*> m_TypesToAdd;
    TTdfArray<STdfTypeLookupEntry> m_HashList;
    u32 m_NewCount;
    void* m_Block;
    const char* m_AddedName;
};

/// Creates a context with the twelve built-in types; null when an allocation fails.
STdfContext* TdfContextCreate(SAllocator* allocator);
/// TdfContextCreate with the process default allocator.
STdfContext* TdfContextCreateDefault();
/// Frees everything the context holds; null does nothing.
void TdfContextDestroy(STdfContext* context);

/// Index of the type in m_Types, or -1.
i32 TdfContextFindTypeIndex(const STdfContext* context, u32 type_hash);
/// The type record, or null.
STdfType* TdfContextFindType(const STdfContext* context, u32 type_hash);
/// First type (in m_Types order) with exactly this name, or null.
STdfType* TdfContextLookupTypeByName(const STdfContext* context, const char* name);
/// Members of a struct, enumerators of an enum, 0 for other kinds.
u32 TdfTypeGetMemberCount(const STdfType* type);
/// The member records behind a struct record.
inline STdfMember* TdfTypeGetMembers(const STdfType* type)
{
    return (STdfMember*)(type + 1);
}
/// The enumerator records behind an enum record.
inline STdfEnumMember* TdfTypeGetEnumMembers(const STdfType* type)
{
    return (STdfEnumMember*)(type + 1);
}
/// Constant name of an error code; "Unknown error" for codes without one.
const char* TdfGetErrorName(u32 error);

/// Adds a description text pointer unless an equal text is listed; false only when the list cannot grow.
bool TdfContextAddLibraryName(STdfContext* context, const char* description);

/// Prepares a load context with room for count type records; false when allocation fails.
bool TdfLoadContextInit(STdfContext* context, STdfLoadContext* load_ctx, u32 count);
/// Frees the load context's lists (not the block, which belongs to the context once added).
void TdfLoadContextRelease(STdfLoadContext* load_ctx);

/// Checks a file's type records (inside data of size bytes) against the context and copies the new ones
/// into one new block. OK, TYPE_NAME_COLLISION, OUT_OF_MEMORY, or INVALID_HEADER / OUT_OF_RANGE for a
/// table that does not lie inside the data or records that cannot be valid.
ETdfError TdfLoadTypes(STdfContext* context, const STdfHeader& header, bool byte_swap, const u8* data, u64 size,
                       STdfLoadContext* load_ctx);
/// Merges the load context's new records into the context. On failure the load is undone.
ETdfError TdfContextAddTypes(STdfContext* context, const STdfHeader& header, STdfLoadContext* load_ctx,
                             bool byte_swap, bool keep_defaults);
/// Computes SIMPLE / RAW_COPY of a record that lacks TDF_TYPE_FLAG_ANALYSED.
void TdfContextComputeTypeFlags(STdfContext* context, STdfType* type);

/// Upper bound of the type records reachable from a type; ancestors holds 256 entries.
u32 TdfContextCountTypes(const STdfContext* context, u32 type_hash, u32* ancestors, u32 depth);
/// Appends every reachable hash not yet listed (discovery order); false when a reachable type is missing.
bool TdfContextCollectTypes(const STdfContext* context, u32 type_hash, u32* ancestors, u32 depth,
                            TTdfArray<u32>* hash_list);

/// Memory from the context's allocator; null when it fails.
void* TdfContextAlloc(const STdfContext* context, u64 size, u32 alignment);
/// Frees memory the context's allocator gave (an allocated instance, for example); null does nothing.
void TdfContextFree(const STdfContext* context, void* block);
/// Frees an instance read into memory from the context's allocator.
void TdfContextReleaseInstance(const STdfContext* context, void* instance);

/// Element stride of arrays: the type's size rounded up to its alignment.
u32 TdfTypeGetStride(const STdfType* type);
/// Distance between the elements of an array or inline array of this type, the one every walk over
/// elements uses (the check, relocation, accessors and the XML form): a reference (pointer, string, array,
/// deferred pointer) is its own size, any other value its stride.
u32 TdfTypeGetElementStride(const STdfType* element);

enum : u32
{
    E_TDF_TYPE_LIBRARY_LOAD_FLAG_DEFAULTS = 0x1,
    E_TDF_TYPE_LIBRARY_LOAD_FLAG_META = 0x2,
    E_TDF_TYPE_LIBRARY_LOAD_FLAG_DEFAULT_GAME = 0x3,
};

/// Loads one type library held in memory: its types, and on request its metadata (flag 0x2) and its
/// instances as default instances with the members' defaults kept (flag 0x1). The data must outlive the
/// context when default instances are loaded (their names point into it).
ETdfError TdfContextReadTypeLibraryEx(STdfContext* context, const void* data, u64 size, u32 flags);
/// The first default instance with that name hash, or null.
const STdfDefaultInstance* TdfContextFindDefaultInstance(const STdfContext* context, u32 name_hash);
/// Keeps the instances of a library as default instances; called by TdfContextReadTypeLibraryEx.
ETdfError TdfContextLoadDefaultInstances(STdfContext* context, const STdfHeader& header, bool byte_swapped,
                                         const void* data, u64 size);
/// Loads a library's metadata block; called by TdfContextReadTypeLibraryEx.
ETdfError TdfContextLoadMeta(STdfContext* context, const STdfLoadContext* load_ctx, const STdfHeader& header,
                             const void* data, u64 size);

/// The form with a result code: OK and the type, or TYPE_NOT_FOUND.
inline ETdfError TdfContextFindType(const STdfContext* context, u32 type_hash, const STdfType** out_type)
{
    *out_type = TdfContextFindType(context, type_hash);
    return *out_type ? E_TDF_ERROR_OK : E_TDF_ERROR_TYPE_NOT_FOUND;
}
