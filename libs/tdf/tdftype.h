// Type utilities: types, members and enumerators by name, hash or index; members and array elements read
// and written as typed variants; structs, arrays and strings built with their declared defaults.
#pragma once

#include "libs/tdf/tdf.h"

/// Bytes of a value of at most 8 bytes, or a pointer to data.
union STdfVariant
{
    u64 m_U64;
    i64 m_I64;
    u32 m_U32;
    i32 m_I32;
    f32 m_F32;
    f64 m_F64;
    void* m_Pointer;
    const char* m_String;
    u8 m_Bytes[8];
};
static_assert(sizeof(STdfVariant) == 8, "variant is 8 bytes");

/// A value together with its type.
struct STdfTypedVariant
{
    STdfVariant m_Value;
    u32 m_TypeHash;
};

/// The in-memory form of an array value.
struct STdfArrayRecord
{
    void* m_Data;
    u32 m_Count;
    u32 m_Reserved;
};

/// The in-memory form of a deferred pointer.
struct STdfDeferredPointer
{
    void* m_Data;
    u32 m_TypeHash;
    u32 m_Reserved;
};

/// Every block the creating operations took from a context (default-allocator contexts only).
struct STdfAllocationList
{
    TTdfArray<void*> m_Blocks;
};

struct STdfMetaInstance;

ETdfError TdfContextGetNumTypes(const STdfContext* context, u32* out_count);
ETdfError TdfContextGetType(const STdfContext* context, u32 type_hash, const STdfType** out_type);
ETdfError TdfContextGetTypeByIndex(const STdfContext* context, u32 index, const STdfType** out_type);
ETdfError TdfContextFindTypeByName(const STdfContext* context, const char* name, const STdfType** out_type);
/// Copies the 40-byte record of the first pointer type to the target hash.
ETdfError TdfContextFindPointerType(const STdfContext* context, u32 target_type_hash, STdfType* out_type_head);

ETdfError TdfTypeGetMemberByIndex(const STdfContext* context, u32 struct_type_hash, u32 index, STdfMember* out_member);
ETdfError TdfTypeFindMemberByName(const STdfContext* context, u32 struct_type_hash, const char* name,
                                  STdfMember* out_member, u32* out_index);
ETdfError TdfTypeGetEnumMember(const STdfContext* context, u32 enum_type_hash, u32 index, const char** out_name,
                               u32* out_value);
ETdfError TdfTypeFindEnumValue(const STdfContext* context, u32 enum_type_hash, const char* name, u32* out_value);
ETdfError TdfGetMemberType(const STdfContext* context, const STdfTypedVariant& instance, u32 member_index,
                           const STdfMember** out_member, const STdfType** out_member_type);

ETdfError TdfGetMemberValue(const STdfContext* context, const STdfTypedVariant& instance, u32 member_index,
                            STdfTypedVariant* out_value);
/// NO_SUCH_INSTANCE when no member has the name.
ETdfError TdfGetMemberValueByName(const STdfContext* context, const STdfTypedVariant& instance, const char* name,
                                  STdfTypedVariant* out_value);
ETdfError TdfSetMemberValue(STdfContext* context, const STdfTypedVariant& instance, u32 member_index,
                            const STdfTypedVariant& value);
/// The array is a variant of an array type (pointing at its record) or of an inline-array type.
ETdfError TdfGetArrayElement(const STdfContext* context, const STdfTypedVariant& array, u32 index,
                             STdfTypedVariant* out_value);
ETdfError TdfSetArrayElement(const STdfContext* context, const STdfTypedVariant& array, u32 index,
                             const STdfTypedVariant& value);

ETdfError TdfCreateStruct(STdfContext* context, STdfAllocationList* list, u32 struct_type_hash,
                          STdfTypedVariant* out_value);
ETdfError TdfCreateArray(STdfContext* context, STdfAllocationList* list, u32 array_type_hash, u32 count,
                         STdfTypedVariant* out_value);
ETdfError TdfCreateString(STdfContext* context, STdfAllocationList* list, const char* text,
                          STdfTypedVariant* out_value);
void TdfInitStructDefaults(const STdfContext* context, const STdfType* struct_type, void* data);
void TdfInitInlineArrayDefaults(const STdfContext* context, const STdfType* inline_array_type, void* data);

STdfAllocationList* TdfAllocationListCreate();
/// False when the list cannot grow.
bool TdfAllocationListAdd(STdfAllocationList* list, void* block);
void TdfAllocationListFree(STdfAllocationList* list, void* block);
void TdfAllocationListFreeAll(STdfAllocationList* list);
void TdfAllocationListDestroy(STdfAllocationList* list);

/// 1 at creation; read by the XML writer.
void TdfContextSetXmlArrayReferences(STdfContext* context, u32 value);

ETdfError TdfTypeGetMetaInstances(const STdfContext* context, const STdfType* type,
                                  const STdfMetaInstance** out_first, u32* out_count);
ETdfError TdfTypeGetMemberMetaInstances(const STdfContext* context, const STdfType* type, u32 member_index,
                                        const STdfMetaInstance** out_first, u32* out_count);
