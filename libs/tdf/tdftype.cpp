// Type utilities: lookups by name and index, typed member and element access, and building data with
// the members' declared defaults.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdftype.h"

namespace
{
ETdfError NoType([[maybe_unused]] u32 hash)
{
    VD_LOG_ERROR(TDF_CHANNEL, "No type with hash 0x%x found.", hash);
    return E_TDF_ERROR_TYPE_NOT_FOUND;
}

u64 ReadUnsigned(const void* p, u32 size)
{
    switch (size)
    {
    case 1:
        return *(const u8*)p;
    case 2:
        return TdfLoad16(p);
    case 4:
        return TdfLoad32(p);
    default:
        return TdfLoad64(p);
    }
}

void WriteUnsigned(void* p, u32 size, u64 v)
{
    switch (size)
    {
    case 1:
        *(u8*)p = u8(v);
        break;
    case 2:
        TdfStore16(p, u16(v));
        break;
    case 4:
        TdfStore32(p, u32(v));
        break;
    default:
        TdfStore64(p, v);
        break;
    }
}

u64 WidthMask(u32 bits)
{
    return bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
}


/// Data and count of an array variant; UNSUPPORTED_OPERATION for other kinds.
ETdfError ArrayView(const STdfContext* context, const STdfTypedVariant& array, const STdfType** out_array_type,
                    const STdfType** out_element, u8** out_data, u32* out_count)
{
    const STdfType* at = TdfContextFindType(context, array.m_TypeHash);
    if (!at)
        return NoType(array.m_TypeHash);
    if (at->m_TdfType == TDF_TYPE_ARRAY)
    {
        const STdfArrayRecord* record = (const STdfArrayRecord*)array.m_Value.m_Pointer;
        *out_data = (u8*)record->m_Data;
        *out_count = record->m_Count;
    }
    else if (at->m_TdfType == TDF_TYPE_INLINE_ARRAY)
    {
        *out_data = (u8*)array.m_Value.m_Pointer;
        *out_count = at->m_ElementCount;
    }
    else
        return E_TDF_ERROR_UNSUPPORTED_OPERATION;
    const STdfType* et = TdfContextFindType(context, at->m_SubTypeHash);
    VD_ASSERT_MSG(et != nullptr, "sub_type");
    if (!et)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    *out_array_type = at;
    *out_element = et;
    return E_TDF_ERROR_OK;
}

/// The registered type of a hash that must be of one kind: TYPE_NOT_FOUND, or INVALID_PARAMETERS for another kind.
ETdfError TypeOfKind(const STdfContext* context, u32 type_hash, u32 kind, const STdfType** out_type)
{
    *out_type = TdfContextFindType(context, type_hash);
    if (!*out_type)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    return (*out_type)->m_TdfType == kind ? E_TDF_ERROR_OK : E_TDF_ERROR_INVALID_PARAMETERS;
}

/// Array and element types and the address of element index; OUT_OF_RANGE for an index not below the count.
ETdfError ArrayElementAt(const STdfContext* context, const STdfTypedVariant& array, u32 index,
                         const STdfType** out_array_type, const STdfType** out_element, u8** out_address)
{
    u8* data = nullptr;
    u32 count = 0;
    ETdfError err = ArrayView(context, array, out_array_type, out_element, &data, &count);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (index >= count)
        return E_TDF_ERROR_OUT_OF_RANGE;
    *out_address = data + u64(index) * TdfTypeGetElementStride(*out_element);
    return E_TDF_ERROR_OK;
}

/// Turns stored string offsets of a struct copied from a default instance into pointers into its data.
void ResolveDefaultStrings(const STdfContext* context, const STdfType* type, u8* value, const u8* base, u32 depth)
{
    if ((type->m_Flags & TDF_TYPE_FLAG_SIMPLE) || depth > 64 || type->m_TdfType != TDF_TYPE_STRUCT)
        return;
    for (u32 k = 0; k < type->m_MemberCount; ++k)
    {
        const STdfMember& m = TdfTypeGetMembers(type)[k];
        const STdfType* mt = TdfContextFindType(context, m.m_TypeHash);
        if (!mt)
            continue;
        u8* field = value + m.m_Offset;
        if (mt->m_TdfType == TDF_TYPE_STRING)
        {
            const u32 o = TdfLoad32(field);
            TdfStore64(field, o ? u64(uintptr_t(base + (o == 1 ? 0 : o))) : 0);
        }
        else if (mt->m_TdfType == TDF_TYPE_STRUCT)
            ResolveDefaultStrings(context, mt, field, base, depth + 1);
    }
}

void InitMemberFromDefaultInstance(const STdfContext* context, const STdfMember& member, const STdfType* mt, u8* field)
{
    const STdfDefaultInstance* instance = TdfContextFindDefaultInstance(context, u32(member.m_DefaultValue));
    VD_ASSERT_TEXT(instance != nullptr, "default_instance != nullptr");
    if (!instance)
        return;
    VD_ASSERT_TEXT(instance->m_TypeHash == member.m_TypeHash, "default_instance->m_TypeHash == member->m_TypeHash");
    const u8* data = context->m_DefaultInstanceData.m_Begin + instance->m_Offset;
    const u32 available = instance->m_PayloadSize;
    switch (mt->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
        memcpy(field, data, mt->m_Size <= available ? mt->m_Size : available);
        ResolveDefaultStrings(context, mt, field, data, 0);
        break;
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
    {
        const u32 o = available >= 4 ? TdfLoad32(data) : 0;
        TdfStore64(field, o ? u64(uintptr_t(data + (o == 1 ? 0 : o))) : 0);
        break;
    }
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_DEFERRED_POINTER:
    {
        const u32 o = available >= 4 ? TdfLoad32(data) : 0;
        const u32 second = available >= 12 ? TdfLoad32(data + 8) : 0;
        TdfStore64(field, o ? u64(uintptr_t(data + (o == 1 ? 0 : o))) : 0);
        if (o)
            TdfStore32(field + 8, second);
        else
            TdfStore32(field + 8, mt->m_TdfType == TDF_TYPE_DEFERRED_POINTER ? TDF_VOID_TYPE_HASH : 0);
        TdfStore32(field + 12, 0);
        break;
    }
    case TDF_TYPE_INLINE_ARRAY:
    {
        const STdfType* et = TdfContextFindType(context, mt->m_SubTypeHash);
        if (et && et->m_TdfType == TDF_TYPE_STRING)
        {
            for (u32 i = 0; i < mt->m_ElementCount && 4 * (i + 1) <= available; ++i)
            {
                const u32 o = TdfLoad32(data + 4 * i);
                TdfStore64(field + 8 * i, o ? u64(uintptr_t(data + (o == 1 ? 0 : o))) : 0);
            }
        }
        else
            memcpy(field, data, mt->m_Size <= available ? mt->m_Size : available);
        break;
    }
    default:
        VD_LOG_ERROR(TDF_CHANNEL, "Unsupported type: %d\n", int(mt->m_TdfType));
        VD_ASSERT(false && "Unsupported");
        break;
    }
}

void InitStructDefaults(const STdfContext* context, const STdfType* struct_type, u8* data, u32 depth);

void InitInlineArrayDefaults(const STdfContext* context, const STdfType* type, u8* data, u32 depth)
{
    const STdfType* et = TdfContextFindType(context, type->m_SubTypeHash);
    if (!et || depth > 64)
        return;
    const u32 stride = TdfTypeGetElementStride(et);
    for (u32 i = 0; i < type->m_ElementCount; ++i)
    {
        if (et->m_TdfType == TDF_TYPE_STRUCT)
            InitStructDefaults(context, et, data + u64(i) * stride, depth + 1);
        else if (et->m_TdfType == TDF_TYPE_INLINE_ARRAY)
            InitInlineArrayDefaults(context, et, data + u64(i) * stride, depth + 1);
    }
}

/// True when the innermost element of nested inline arrays is a struct.
bool InlineArrayOfStructs(const STdfContext* context, const STdfType* type)
{
    for (u32 steps = 0; type && type->m_TdfType == TDF_TYPE_INLINE_ARRAY && steps < 64; ++steps)
        type = TdfContextFindType(context, type->m_SubTypeHash);
    return type && type->m_TdfType == TDF_TYPE_STRUCT;
}

void InitStructDefaults(const STdfContext* context, const STdfType* struct_type, u8* data, u32 depth)
{
    VD_ASSERT(struct_type->m_TdfType == TDF_TYPE_STRUCT);
    if (struct_type->m_TdfType != TDF_TYPE_STRUCT || depth > 64)
        return;
    for (u32 k = 0; k < struct_type->m_MemberCount; ++k)
    {
        const STdfMember& m = TdfTypeGetMembers(struct_type)[k];
        const STdfType* mt = TdfContextFindType(context, m.m_TypeHash);
        VD_ASSERT(mt != nullptr);
        if (!mt)
            continue;
        u8* field = data + m.m_Offset;
        if (m.m_Flags & TDF_MEMBER_FLAG_DEFAULT_VALUE)
        {
            if (mt->m_TdfType == TDF_TYPE_BITFIELD)
            {
                if (mt->m_ScalarType == TDF_SCALARTYPE_SIGNED || mt->m_ScalarType == TDF_SCALARTYPE_UNSIGNED)
                {
                    const u64 bits = (m.m_DefaultValue & WidthMask(mt->m_ElementCount)) << m.m_BitOffset;
                    WriteUnsigned(field, mt->m_Size, ReadUnsigned(field, mt->m_Size) | bits);
                }
            }
            else if (mt->m_TdfType == TDF_TYPE_DEFERRED_POINTER)
            {
                TdfStore64(field, 0);
                TdfStore32(field + 8, TDF_VOID_TYPE_HASH);
            }
            else
                memcpy(field, &m.m_DefaultValue, mt->m_Size < 8 ? mt->m_Size : 8);
        }
        else if (m.m_Flags & TDF_MEMBER_FLAG_DEFAULT_INSTANCE)
            InitMemberFromDefaultInstance(context, m, mt, field);
        else if (mt->m_TdfType == TDF_TYPE_STRUCT)
            InitStructDefaults(context, mt, field, depth + 1);
        else if (mt->m_TdfType == TDF_TYPE_INLINE_ARRAY && InlineArrayOfStructs(context, mt))
            InitInlineArrayDefaults(context, mt, field, depth + 1);
    }
}

void* AllocRecorded(STdfContext* context, STdfAllocationList* list, u64 size, u32 alignment)
{
    void* block = TdfContextAlloc(context, size ? size : 1, alignment < 8 ? 8 : alignment);
    if (!block)
        return nullptr;
    if (!TdfAllocationListAdd(list, block))
    {
        TdfContextFree(context, block);
        return nullptr;
    }
    memset(block, 0, size ? size : 1);
    return block;
}
} // namespace

ETdfError TdfContextGetNumTypes(const STdfContext* context, u32* out_count)
{
    *out_count = u32(context->m_Types.GetSize());
    return E_TDF_ERROR_OK;
}

ETdfError TdfContextGetType(const STdfContext* context, u32 type_hash, const STdfType** out_type)
{
    *out_type = TdfContextFindType(context, type_hash);
    return *out_type ? E_TDF_ERROR_OK : E_TDF_ERROR_TYPE_NOT_FOUND;
}

ETdfError TdfContextGetTypeByIndex(const STdfContext* context, u32 index, const STdfType** out_type)
{
    if (index >= context->m_Types.GetSize())
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    *out_type = context->m_Types[index];
    return E_TDF_ERROR_OK;
}

ETdfError TdfContextFindTypeByName(const STdfContext* context, const char* name, const STdfType** out_type)
{
    *out_type = TdfContextLookupTypeByName(context, name);
    return *out_type ? E_TDF_ERROR_OK : E_TDF_ERROR_TYPE_NOT_FOUND;
}

ETdfError TdfContextFindPointerType(const STdfContext* context, u32 target_type_hash, STdfType* out_type_head)
{
    for (const STdfType* type : context->m_Types)
        if (type->m_TdfType == TDF_TYPE_POINTER && type->m_SubTypeHash == target_type_hash)
        {
            memcpy((void*)out_type_head, type, sizeof(STdfType));
            return E_TDF_ERROR_OK;
        }
    return E_TDF_ERROR_TYPE_NOT_FOUND;
}

ETdfError TdfTypeGetMemberByIndex(const STdfContext* context, u32 struct_type_hash, u32 index, STdfMember* out_member)
{
    const STdfType* type;
    if (ETdfError err = TypeOfKind(context, struct_type_hash, TDF_TYPE_STRUCT, &type); err != E_TDF_ERROR_OK)
        return err;
    if (index >= type->m_MemberCount)
        return E_TDF_ERROR_OUT_OF_RANGE;
    memcpy((void*)out_member, &TdfTypeGetMembers(type)[index], sizeof(STdfMember));
    return E_TDF_ERROR_OK;
}

ETdfError TdfTypeFindMemberByName(const STdfContext* context, u32 struct_type_hash, const char* name,
                                  STdfMember* out_member, u32* out_index)
{
    const STdfType* type;
    if (ETdfError err = TypeOfKind(context, struct_type_hash, TDF_TYPE_STRUCT, &type); err != E_TDF_ERROR_OK)
        return err;
    for (u32 k = 0; k < type->m_MemberCount; ++k)
        if (strcmp(TdfTypeGetMembers(type)[k].m_Name, name) == 0)
        {
            memcpy((void*)out_member, &TdfTypeGetMembers(type)[k], sizeof(STdfMember));
            if (out_index)
                *out_index = k;
            return E_TDF_ERROR_OK;
        }
    return E_TDF_ERROR_NO_SUCH_INSTANCE;
}

ETdfError TdfTypeGetEnumMember(const STdfContext* context, u32 enum_type_hash, u32 index, const char** out_name,
                               u32* out_value)
{
    const STdfType* type;
    if (ETdfError err = TypeOfKind(context, enum_type_hash, TDF_TYPE_ENUM, &type); err != E_TDF_ERROR_OK)
        return err;
    if (index >= type->m_MemberCount)
        return E_TDF_ERROR_OUT_OF_RANGE;
    const STdfEnumMember& e = TdfTypeGetEnumMembers(type)[index];
    *out_name = e.m_Name;
    *out_value = e.m_Value;
    return E_TDF_ERROR_OK;
}

ETdfError TdfTypeFindEnumValue(const STdfContext* context, u32 enum_type_hash, const char* name, u32* out_value)
{
    const STdfType* type = TdfContextFindType(context, enum_type_hash);
    if (!type)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    VD_ASSERT(type->m_TdfType == TDF_TYPE_ENUM);
    if (type->m_TdfType != TDF_TYPE_ENUM)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    for (u32 k = 0; k < type->m_MemberCount; ++k)
        if (strcmp(TdfTypeGetEnumMembers(type)[k].m_Name, name) == 0)
        {
            *out_value = TdfTypeGetEnumMembers(type)[k].m_Value;
            return E_TDF_ERROR_OK;
        }
    return E_TDF_ERROR_TYPE_NOT_FOUND;
}

ETdfError TdfGetMemberType(const STdfContext* context, const STdfTypedVariant& instance, u32 member_index,
                           const STdfMember** out_member, const STdfType** out_member_type)
{
    const STdfType* type = TdfContextFindType(context, instance.m_TypeHash);
    if (!type)
        return NoType(instance.m_TypeHash);
    if (type->m_TdfType != TDF_TYPE_STRUCT)
        return E_TDF_ERROR_TYPE_MISMATCH;
    if (member_index >= type->m_MemberCount)
        return E_TDF_ERROR_INVALID_PARAMETERS;
    const STdfMember* member = &TdfTypeGetMembers(type)[member_index];
    const STdfType* member_type = TdfContextFindType(context, member->m_TypeHash);
    VD_ASSERT(member_type != nullptr);
    if (!member_type)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    *out_member = member;
    *out_member_type = member_type;
    return E_TDF_ERROR_OK;
}

ETdfError TdfGetMemberValue(const STdfContext* context, const STdfTypedVariant& instance, u32 member_index,
                            STdfTypedVariant* out_value)
{
    const STdfMember* member;
    const STdfType* mt;
    ETdfError err = TdfGetMemberType(context, instance, member_index, &member, &mt);
    if (err != E_TDF_ERROR_OK)
        return err;
    u8* field = (u8*)instance.m_Value.m_Pointer + member->m_Offset;
    out_value->m_Value.m_U64 = 0;
    out_value->m_TypeHash = mt->m_TypeHash;
    switch (mt->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_INLINE_ARRAY:
        out_value->m_Value.m_Pointer = field;
        break;
    case TDF_TYPE_BITFIELD:
    {
        const u32 width = mt->m_ElementCount;
        u64 v = (ReadUnsigned(field, mt->m_Size) >> member->m_BitOffset) & WidthMask(width);
        if (mt->m_ScalarType == TDF_SCALARTYPE_SIGNED && width < mt->m_Size * 8 && (v >> (width - 1)) & 1)
            v -= u64(1) << width;
        out_value->m_Value.m_U64 = v;
        break;
    }
    case TDF_TYPE_DEFERRED_POINTER:
        out_value->m_Value.m_Pointer = (void*)uintptr_t(TdfLoad64(field));
        out_value->m_TypeHash = TdfLoad32(field + 8);
        break;
    default:
        VD_ASSERT_TEXT(mt->m_Size <= sizeof(STdfVariant), "member_type->m_Size <= sizeof(STdfVariant)");
        memcpy(out_value->m_Value.m_Bytes, field, mt->m_Size <= 8 ? mt->m_Size : 8);
        break;
    }
    return E_TDF_ERROR_OK;
}

ETdfError TdfGetMemberValueByName(const STdfContext* context, const STdfTypedVariant& instance, const char* name,
                                  STdfTypedVariant* out_value)
{
    STdfMember member;
    u32 index = 0;
    ETdfError err = TdfTypeFindMemberByName(context, instance.m_TypeHash, name, &member, &index);
    if (err != E_TDF_ERROR_OK)
        return err;
    return TdfGetMemberValue(context, instance, index, out_value);
}

ETdfError TdfSetMemberValue(STdfContext* context, const STdfTypedVariant& instance, u32 member_index,
                            const STdfTypedVariant& value)
{
    const STdfMember* member;
    const STdfType* mt;
    ETdfError err = TdfGetMemberType(context, instance, member_index, &member, &mt);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (!TdfContextFindType(context, value.m_TypeHash))
        return NoType(value.m_TypeHash);
    u8* field = (u8*)instance.m_Value.m_Pointer + member->m_Offset;
    if (value.m_TypeHash != mt->m_TypeHash)
    {
        if (mt->m_TdfType == TDF_TYPE_DEFERRED_POINTER)
        {
            TdfStore64(field, u64(uintptr_t(value.m_Value.m_Pointer)));
            TdfStore32(field + 8, value.m_TypeHash);
            return E_TDF_ERROR_OK;
        }
        if (mt->m_TdfType == TDF_TYPE_POINTER && mt->m_SubTypeHash == TDF_VOID_TYPE_HASH)
        {
            const STdfType* void_type = TdfContextFindType(context, TDF_VOID_TYPE_HASH);
            STdfDeferredPointer* block =
                (STdfDeferredPointer*)TdfContextAlloc(context, void_type->m_Size, void_type->m_Align);
            if (!block)
                return E_TDF_ERROR_OUT_OF_MEMORY;
            block->m_Data = value.m_Value.m_Pointer;
            block->m_TypeHash = value.m_TypeHash;
            block->m_Reserved = 0;
            TdfStore64(field, u64(uintptr_t(block)));
            return E_TDF_ERROR_OK;
        }
        if (!(mt->m_TdfType == TDF_TYPE_POINTER && mt->m_SubTypeHash == value.m_TypeHash))
            return E_TDF_ERROR_TYPE_MISMATCH;
    }
    switch (mt->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_INLINE_ARRAY:
        memmove(field, value.m_Value.m_Pointer, mt->m_Size);
        return E_TDF_ERROR_OK;
    case TDF_TYPE_BITFIELD:
    {
        const u64 mask = WidthMask(mt->m_ElementCount) << member->m_BitOffset;
        const u64 bits = (value.m_Value.m_U64 << member->m_BitOffset) & mask;
        WriteUnsigned(field, mt->m_Size, (ReadUnsigned(field, mt->m_Size) & ~mask) | bits);
        return E_TDF_ERROR_OK;
    }
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_STRING_HASH:
        memcpy(field, value.m_Value.m_Bytes, mt->m_Size <= 8 ? mt->m_Size : 8);
        return E_TDF_ERROR_OK;
    default:
        VD_LOG_WARNING(TDF_CHANNEL, "Unsupported type %d\n", int(mt->m_TdfType));
        return E_TDF_ERROR_UNSUPPORTED_OPERATION;
    }
}

ETdfError TdfGetArrayElement(const STdfContext* context, const STdfTypedVariant& array, u32 index,
                             STdfTypedVariant* out_value)
{
    const STdfType* at;
    const STdfType* et;
    u8* element;
    ETdfError err = ArrayElementAt(context, array, index, &at, &et, &element);
    if (err != E_TDF_ERROR_OK)
        return err;
    out_value->m_TypeHash = et->m_TypeHash;
    out_value->m_Value.m_U64 = 0;
    switch (et->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_STRING_HASH:
        memcpy(out_value->m_Value.m_Bytes, element, et->m_Size <= 8 ? et->m_Size : 8);
        return E_TDF_ERROR_OK;
    case TDF_TYPE_STRUCT:
        out_value->m_Value.m_Pointer = element;
        return E_TDF_ERROR_OK;
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
        out_value->m_Value.m_Pointer = (void*)uintptr_t(TdfLoad64(element));
        return E_TDF_ERROR_OK;
    case TDF_TYPE_DEFERRED_POINTER:
        out_value->m_Value.m_Pointer = (void*)uintptr_t(TdfLoad64(element));
        out_value->m_TypeHash = TdfLoad32(element + 8);
        return E_TDF_ERROR_OK;
    default:
        return E_TDF_ERROR_UNSUPPORTED_OPERATION;
    }
}

ETdfError TdfSetArrayElement(const STdfContext* context, const STdfTypedVariant& array, u32 index,
                             const STdfTypedVariant& value)
{
    const STdfType* at;
    const STdfType* et;
    u8* element;
    ETdfError err = ArrayElementAt(context, array, index, &at, &et, &element);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (at->m_SubTypeHash == TDF_VOID_TYPE_HASH)
    {
        if (!TdfContextFindType(context, value.m_TypeHash))
            return NoType(value.m_TypeHash);
        TdfStore64(element, u64(uintptr_t(value.m_Value.m_Pointer)));
        TdfStore32(element + 8, value.m_TypeHash);
        return E_TDF_ERROR_OK;
    }
    if (value.m_TypeHash != et->m_TypeHash)
        return E_TDF_ERROR_TYPE_MISMATCH;
    switch (et->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_STRING_HASH:
        memcpy(element, value.m_Value.m_Bytes, et->m_Size <= 8 ? et->m_Size : 8);
        return E_TDF_ERROR_OK;
    case TDF_TYPE_STRUCT:
        memmove(element, value.m_Value.m_Pointer, et->m_Size);
        return E_TDF_ERROR_OK;
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
        TdfStore64(element, u64(uintptr_t(value.m_Value.m_Pointer)));
        return E_TDF_ERROR_OK;
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_INLINE_ARRAY:
    case TDF_TYPE_BITFIELD:
        return E_TDF_ERROR_UNSUPPORTED_OPERATION;
    default:
        return E_TDF_ERROR_INTERNAL_ERROR;
    }
}

ETdfError TdfCreateStruct(STdfContext* context, STdfAllocationList* list, u32 struct_type_hash,
                          STdfTypedVariant* out_value)
{
    const STdfType* type = TdfContextFindType(context, struct_type_hash);
    if (!type)
        return NoType(struct_type_hash);
    if (type->m_TdfType != TDF_TYPE_STRUCT)
        return E_TDF_ERROR_TYPE_MISMATCH;
    void* block = AllocRecorded(context, list, type->m_Size, type->m_Align);
    if (!block)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    out_value->m_Value.m_Pointer = block;
    out_value->m_TypeHash = struct_type_hash;
    TdfInitStructDefaults(context, type, block);
    return E_TDF_ERROR_OK;
}

ETdfError TdfCreateArray(STdfContext* context, STdfAllocationList* list, u32 array_type_hash, u32 count,
                         STdfTypedVariant* out_value)
{
    const STdfType* type = TdfContextFindType(context, array_type_hash);
    if (!type)
        return NoType(array_type_hash);
    if (type->m_TdfType != TDF_TYPE_ARRAY)
        return E_TDF_ERROR_TYPE_MISMATCH;
    const STdfType* et = TdfContextFindType(context, type->m_SubTypeHash);
    if (!et)
        return NoType(type->m_SubTypeHash);
    const u32 stride = TdfTypeGetElementStride(et);
    STdfArrayRecord* record =
        (STdfArrayRecord*)AllocRecorded(context, list, u64(count) * stride + 16, et->m_Align < 16 ? 16 : et->m_Align);
    if (!record)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    record->m_Data = (u8*)record + 16;
    record->m_Count = count;
    if (et->m_TdfType == TDF_TYPE_STRUCT)
        for (u32 i = 0; i < count; ++i)
            TdfInitStructDefaults(context, et, (u8*)record->m_Data + u64(i) * stride);
    out_value->m_Value.m_Pointer = record;
    out_value->m_TypeHash = array_type_hash;
    return E_TDF_ERROR_OK;
}

ETdfError TdfCreateString(STdfContext* context, STdfAllocationList* list, const char* text,
                          STdfTypedVariant* out_value)
{
    if (!text)
        return E_TDF_ERROR_INVALID_PARAMETERS;
    const STdfType* string_type = TdfContextLookupTypeByName(context, "String");
    if (!string_type)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    const size_t len = strlen(text);
    char* copy = (char*)AllocRecorded(context, list, len + 1, 8);
    if (!copy)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    memcpy(copy, text, len + 1);
    out_value->m_Value.m_String = copy;
    out_value->m_TypeHash = string_type->m_TypeHash;
    return E_TDF_ERROR_OK;
}

void TdfInitStructDefaults(const STdfContext* context, const STdfType* struct_type, void* data)
{
    InitStructDefaults(context, struct_type, (u8*)data, 0);
}

void TdfInitInlineArrayDefaults(const STdfContext* context, const STdfType* inline_array_type, void* data)
{
    InitInlineArrayDefaults(context, inline_array_type, (u8*)data, 0);
}

STdfAllocationList* TdfAllocationListCreate()
{
    STdfAllocationList* list =
        (STdfAllocationList*)AllocatorAlloc(AllocatorGetDefault(), sizeof(STdfAllocationList), 16);
    if (!list)
        return nullptr;
    memset((void*)list, 0, sizeof(*list));
    list->m_Blocks.m_Allocator = AllocatorGetDefault();
    return list;
}

bool TdfAllocationListAdd(STdfAllocationList* list, void* block)
{
    return list->m_Blocks.Append(block);
}

void TdfAllocationListFree(STdfAllocationList* list, void* block)
{
    if (!block)
        return;
    for (u64 i = 0; i < list->m_Blocks.GetSize(); ++i)
        if (list->m_Blocks[i] == block)
        {
            AllocatorFree(AllocatorGetDefault(), block);
            list->m_Blocks[i] = list->m_Blocks[list->m_Blocks.GetSize() - 1];
            list->m_Blocks.PopBack();
            return;
        }
}

void TdfAllocationListFreeAll(STdfAllocationList* list)
{
    for (void* block : list->m_Blocks)
        AllocatorFree(AllocatorGetDefault(), block);
    list->m_Blocks.Clear();
}

void TdfAllocationListDestroy(STdfAllocationList* list)
{
    if (!list)
        return;
    TdfAllocationListFreeAll(list);
    list->m_Blocks.Free();
    AllocatorFree(AllocatorGetDefault(), list);
}

void TdfContextSetXmlArrayReferences(STdfContext* context, u32 value)
{
    context->m_XmlArrayReferences = value;
}

namespace
{
ETdfError MetaRange(const STdfContext* context, u32 first, u32 count, const STdfMetaInstance** out_first,
                    u32* out_count)
{
    *out_first = nullptr;
    *out_count = 0;
    if (count == 0)
        return E_TDF_ERROR_OK;
    if (u64(first) + count > context->m_Meta.m_Instances.GetSize())
        return E_TDF_ERROR_OUT_OF_RANGE;
    *out_first = &context->m_Meta.m_Instances[first];
    *out_count = count;
    return E_TDF_ERROR_OK;
}
} // namespace

ETdfError TdfTypeGetMetaInstances(const STdfContext* context, const STdfType* type,
                                  const STdfMetaInstance** out_first, u32* out_count)
{
    *out_first = nullptr;
    *out_count = 0;
    const STdfMetaTables& meta = context->m_Meta;
    if (meta.m_MetaInstancesCount.GetSize() == 0)
        return E_TDF_ERROR_OK;
    const i32 index = TdfContextFindTypeIndex(context, type->m_TypeHash);
    if (index < 0)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    if (u64(index) >= meta.m_MetaInstancesCount.GetSize())
        return E_TDF_ERROR_OK;
    return MetaRange(context, meta.m_TypeFirstInstance[index], meta.m_MetaInstancesCount[index], out_first, out_count);
}

ETdfError TdfTypeGetMemberMetaInstances(const STdfContext* context, const STdfType* type, u32 member_index,
                                        const STdfMetaInstance** out_first, u32* out_count)
{
    *out_first = nullptr;
    *out_count = 0;
    if ((type->m_TdfType != TDF_TYPE_STRUCT && type->m_TdfType != TDF_TYPE_ENUM) || member_index >= type->m_MemberCount)
        return E_TDF_ERROR_OUT_OF_RANGE;
    const STdfMetaTables& meta = context->m_Meta;
    if (meta.m_MetaInstancesCount.GetSize() == 0)
        return E_TDF_ERROR_OK;
    const i32 index = TdfContextFindTypeIndex(context, type->m_TypeHash);
    if (index < 0)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    if (u64(index) >= meta.m_TypeFirstMemberSlot.GetSize() || meta.m_TypeFirstMemberSlot[index] == 0xFFFF)
        return E_TDF_ERROR_OK;
    const u64 slot = u64(meta.m_TypeFirstMemberSlot[index]) + member_index;
    if (slot >= meta.m_SlotInstanceCount.GetSize())
        return E_TDF_ERROR_OK;
    return MetaRange(context, meta.m_SlotFirstInstance[slot], meta.m_SlotInstanceCount[slot], out_first, out_count);
}
