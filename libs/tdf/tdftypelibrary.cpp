// Loading a type library held in memory: its types, its metadata block and its default instances.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfvalidate.h"

namespace
{
/// Converts a byte-swapped default-instance value to platform order by its type.
void SwapValue(const STdfContext* context, const STdfType* type, u8* value, u32 depth)
{
    if (depth > 64)
        return;
    switch (type->m_TdfType)
    {
    case TDF_TYPE_SCALAR:
    case TDF_TYPE_ENUM:
    case TDF_TYPE_STRING_HASH:
        TdfSwapInPlace(value, type->m_Size);
        break;
    case TDF_TYPE_STRUCT:
        for (u32 k = 0; k < type->m_MemberCount; ++k)
        {
            const STdfMember& m = TdfTypeGetMembers(type)[k];
            if (const STdfType* mt = TdfContextFindType(context, m.m_TypeHash))
                SwapValue(context, mt, value + m.m_Offset, depth + 1);
        }
        break;
    case TDF_TYPE_INLINE_ARRAY:
    {
        const STdfType* et = TdfContextFindType(context, type->m_SubTypeHash);
        if (!et)
            break;
        if (et->m_TdfType == TDF_TYPE_STRING)
        {
            for (u32 i = 0; i < type->m_ElementCount; ++i)
                TdfSwapInPlace(value + 4 * i, 4);
            break;
        }
        for (u32 i = 0; i < type->m_ElementCount; ++i)
            SwapValue(context, et, value + u64(i) * TdfTypeGetStride(et), depth + 1);
        break;
    }
    case TDF_TYPE_STRING:
        TdfSwapInPlace(value, 4);
        break;
    default:
        break;
    }
}

bool ReadU16s(const u8* data, u64 size, u64* cursor, u64 count, TTdfArray<u16>* out, u16 add, bool keep_ffff)
{
    if (!TdfRangeInside(*cursor, count * 2, size) || !out->Reserve(count))
        return false;
    for (u64 i = 0; i < count; ++i)
    {
        u16 v = TdfLoad16(data + *cursor + 2 * i);
        out->PushBack(keep_ffff && v == 0xFFFF ? v : u16(v + add));
    }
    *cursor += count * 2;
    return true;
}

bool ReadU32s(const u8* data, u64 size, u64* cursor, u64 count, TTdfArray<u32>* out, u32 add)
{
    if (!TdfRangeInside(*cursor, count * 4, size) || !out->Reserve(count))
        return false;
    for (u64 i = 0; i < count; ++i)
        out->PushBack(TdfLoad32(data + *cursor + 4 * i) + add);
    *cursor += count * 4;
    return true;
}
} // namespace

const STdfDefaultInstance* TdfContextFindDefaultInstance(const STdfContext* context, u32 name_hash)
{
    for (const STdfDefaultInstance* instance : context->m_DefaultInstances)
        if (instance->m_NameHash == name_hash)
            return instance;
    return nullptr;
}

ETdfError TdfContextLoadDefaultInstances(STdfContext* context, const STdfHeader& header, bool byte_swapped,
                                         const void* data, u64 size)
{
    const u8* bytes = (const u8*)data;
    const u32 n = header.m_InstanceCount;
    if (n == 0)
        return E_TDF_ERROR_OK;
    if (!TdfInstanceTableInside(header, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The instance table of the type library lies outside the data");
        return E_TDF_ERROR_INVALID_HEADER;
    }
    STdfNameTable names;
    if (header.m_Version >= 4 && !TdfNameTableInit(&names, header, bytes, size))
        return E_TDF_ERROR_INVALID_HEADER;
    const u32 record_size = TdfInstanceRecordSize(header);
    const bool chained = (header.m_Flags & TDF_HEADER_FLAG_RELOCATION_CHAIN) != 0;
    u64 total = 0;
    for (u32 i = 0; i < n; ++i)
    {
        const u8* record = bytes + header.m_InstanceOffset + u64(i) * record_size;
        const u32 payload_offset = TdfLoad32S(record + 8, byte_swapped);
        const u32 payload_size = TdfLoad32S(record + 12, byte_swapped);
        if (!TdfRangeInside(payload_offset, u64(payload_size) + (chained ? 4 : 0), size))
        {
            VD_LOG_ERROR(TDF_CHANNEL, "Default instance %u lies outside the data", i);
            return E_TDF_ERROR_OUT_OF_RANGE;
        }
        total += (u64(payload_size) + 15) & ~u64(15);
    }
    if (!context->m_DefaultInstances.Reserve(n, 0))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    TTdfArray<u8>& store = context->m_DefaultInstanceData;
    u64 position = (store.GetSize() + 15) & ~u64(15);
    if (position + total > 0xFFFFFFFFull || !store.Reserve(position - store.GetSize() + total, 0))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    for (u32 i = 0; i < n; ++i)
    {
        const u8* record = bytes + header.m_InstanceOffset + u64(i) * record_size;
        const u32 name_hash = TdfLoad32S(record, byte_swapped);
        const u32 type_hash = TdfLoad32S(record + 4, byte_swapped);
        const u32 payload_offset = TdfLoad32S(record + 8, byte_swapped);
        const u32 payload_size = TdfLoad32S(record + 12, byte_swapped);
        const char* name = header.m_Version >= 4 ? TdfNameTableGet(names, TdfLoad64S(record + 16, byte_swapped))
                                                 : (memchr(record + 16, 0, 32) ? (const char*)(record + 16) : nullptr);
        if (!name)
            return E_TDF_ERROR_OUT_OF_RANGE;
        const STdfType* type = TdfContextFindType(context, type_hash);
        if (!type)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "Type of instance %s not found while loading default-instances!", name);
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        }
        if (!TdfRangeInside(payload_offset, u64(payload_size) + (chained ? 4 : 0), size))
        {
            VD_LOG_ERROR(TDF_CHANNEL, "The default instance %s lies outside the data", name);
            return E_TDF_ERROR_OUT_OF_RANGE;
        }
        STdfDefaultInstance* instance =
            (STdfDefaultInstance*)AllocatorAlloc(context->m_Allocator, sizeof(STdfDefaultInstance), 16);
        if (!instance)
            return E_TDF_ERROR_OUT_OF_MEMORY;
        // Copy (and convert) first; the copy is checked like any payload before it is listed.
        store.Resize(position + payload_size);
        u8* copy = store.m_Begin + position;
        if (payload_size)
            memcpy(copy, bytes + payload_offset, payload_size);
        // Conversion walks the whole type: a shorter payload is left for the check to refuse.
        if (byte_swapped && payload_size >= type->m_Size)
            SwapValue(context, type, copy, 0);
        const u32 head = chained ? TdfLoad32S(bytes + payload_offset + payload_size, byte_swapped) : 0;
        CTdfValidator validator(context);
        ETdfError err = validator.Run(copy, payload_size, chained && !byte_swapped, head, type, !chained, true);
        if (err != E_TDF_ERROR_OK)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "The default instance %s is not valid: %s", name, TdfGetErrorName(err));
            AllocatorFree(context->m_Allocator, instance);
            store.Resize(position);
            return err;
        }
        *instance = STdfDefaultInstance{name_hash, type_hash, u32(position), payload_size, name};
        context->m_DefaultInstances.PushBack(instance);
        position += (u64(payload_size) + 15) & ~u64(15);
        store.Resize(position);
    }
    return E_TDF_ERROR_OK;
}

ETdfError TdfContextLoadMeta(STdfContext* context, const STdfLoadContext* load_ctx, const STdfHeader& header,
                             const void* data, u64 size)
{
    const u8* bytes = (const u8*)data;
    STdfMetaTables& meta = context->m_Meta;
    u64 cursor = header.m_MetaOffset;
    if (!TdfRangeInside(cursor, 12, size))
        return E_TDF_ERROR_INVALID_HEADER;
    const u32 slots = TdfLoad32(bytes + cursor);
    const u32 instances = TdfLoad32(bytes + cursor + 4);
    const u32 data_bytes = TdfLoad32(bytes + cursor + 8);
    cursor += 12;
    const u64 t = header.m_TypeCount;
    const u64 item4 = cursor, item5 = item4 + 2 * t, item6 = item5 + 4 * t, item7 = item6 + 2 * t;
    const u64 item8 = item7 + 2 * u64(slots), item9 = item8 + 4 * u64(slots), item10 = item9 + 12 * u64(instances);
    if (!TdfRangeInside(item10, data_bytes, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The metadata block lies outside the data");
        return E_TDF_ERROR_INVALID_HEADER;
    }
    const u32 held_instances = u32(meta.m_Instances.GetSize());
    const u32 held_slots = u32(meta.m_SlotInstanceCount.GetSize());
    if (held_slots + u64(slots) > 0xFFFF)
        return E_TDF_ERROR_OUT_OF_RANGE;

    // Rows for types without metadata rows that precede this library's new types.
    const u64 new_types = load_ctx->m_NewCount;
    const u64 before = context->m_Types.GetSize() - new_types;
    while (meta.m_MetaInstancesCount.GetSize() < before)
    {
        if (!meta.m_MetaInstancesCount.Append(0) || !meta.m_TypeFirstInstance.Append(0) ||
            !meta.m_TypeFirstMemberSlot.Append(0xFFFF))
            return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    for (const STdfTypeLookupEntry& entry : load_ctx->m_HashList)
    {
        const STdfType* added = load_ctx->m_TypesToAdd[entry.m_TypeIndex];
        if (!added || added->m_TypeHash != entry.m_TypeHash)
            continue;
        const u64 i = entry.m_TypeIndex;
        const u16 first_slot = TdfLoad16(bytes + item6 + 2 * i);
        if (!meta.m_MetaInstancesCount.Append(TdfLoad16(bytes + item4 + 2 * i)) ||
            !meta.m_TypeFirstInstance.Append(TdfLoad32(bytes + item5 + 4 * i) + held_instances) ||
            !meta.m_TypeFirstMemberSlot.Append(first_slot == 0xFFFF ? first_slot : u16(first_slot + held_slots)))
            return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    u64 c7 = item7, c8 = item8;
    if (!ReadU16s(bytes, size, &c7, slots, &meta.m_SlotInstanceCount, 0, false) ||
        !ReadU32s(bytes, size, &c8, slots, &meta.m_SlotFirstInstance, held_instances))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    u8* block = (u8*)AllocatorAlloc(context->m_Allocator, data_bytes ? data_bytes : 1, 16);
    if (!block || !meta.m_DataBlocks.Append(block))
    {
        AllocatorFree(context->m_Allocator, block);
        return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    memcpy(block, bytes + item10, data_bytes);
    if (!meta.m_Instances.Reserve(instances, 0))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    for (u32 k = 0; k < instances; ++k)
    {
        const u8* record = bytes + item9 + 12 * u64(k);
        const u32 type_hash = TdfLoad32(record);
        const u32 offset = TdfLoad32(record + 8);
        const STdfType* type = TdfContextFindType(context, type_hash);
        STdfMetaInstance entry{0, 0, nullptr};
        if (type && offset < data_bytes)
        {
            CTdfValidator validator(context);
            if (validator.Run(block + offset, data_bytes - offset, false, 0, type, false, false) == E_TDF_ERROR_OK &&
                validator.Relocate(block + offset) == E_TDF_ERROR_OK)
            {
                entry = STdfMetaInstance{type_hash, 0, block + offset};
            }
        }
        meta.m_Instances.PushBack(entry);
    }
    VD_ASSERT(meta.m_MetaInstancesCount.GetSize() == context->m_Types.GetSize());
    return E_TDF_ERROR_OK;
}

ETdfError TdfContextReadTypeLibraryEx(STdfContext* context, const void* data, u64 size, u32 flags)
{
    STdfHeader header;
    bool swap = false;
    ETdfError err = TdfReadHeader(data, size, &header, &swap);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (swap)
        VD_LOG_VERBOSE(TDF_CHANNEL, "Type-library and current platform do not share endianness, will byte-swap!");
    err = TdfCheckTotalSize(header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    // Every record takes at least its fixed part: a count the data cannot hold is refused before anything
    // is sized by it.
    err = TdfCheckTypeTableRange(header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    STdfLoadContext load_ctx;
    if (!TdfLoadContextInit(context, &load_ctx, header.m_TypeCount))
    {
        TdfLoadContextRelease(&load_ctx);
        return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    err = TdfLoadTypes(context, header, swap, (const u8*)data, size, &load_ctx);
    if (err == E_TDF_ERROR_OK && header.m_TypeCount > 0)
    {
        err = TdfContextAddTypes(context, header, &load_ctx, swap, (flags & E_TDF_TYPE_LIBRARY_LOAD_FLAG_DEFAULTS) != 0);
        if (err == E_TDF_ERROR_OK && (flags & E_TDF_TYPE_LIBRARY_LOAD_FLAG_META) && header.m_MetaOffset != 0)
        {
            VD_ASSERT(header.m_TypeCount == load_ctx.m_TypesToAdd.GetSize());
            err = TdfContextLoadMeta(context, &load_ctx, header, data, size);
        }
        if (err == E_TDF_ERROR_OK && (flags & E_TDF_TYPE_LIBRARY_LOAD_FLAG_DEFAULTS))
        {
            // A default instance that cannot be loaded fails the load (the types stay loaded): a member
            // default that names it would otherwise find nothing.
            err = TdfContextLoadDefaultInstances(context, header, swap, data, size);
            if (err != E_TDF_ERROR_OK)
                VD_LOG_ERROR(TDF_CHANNEL, "Loading the default instances stopped: %s", TdfGetErrorName(err));
        }
    }
    TdfLoadContextRelease(&load_ctx);
    return err;
}
