// Reading TDF headers and instances: in place or into allocated memory, checked before relocation.
#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/network/encoding.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfxml_local.h"
#include "libs/tdf/tdfvalidate.h"

// ---------------------------------------------------------------------------------------------------------
// Shared helpers for file tables.

bool TdfNameTableInit(STdfNameTable* table, const STdfHeader& header, const u8* data, u64 size)
{
    *table = STdfNameTable{};
    if (header.m_NameTableCount == 0)
        return true;
    const u64 offset = header.m_NameTableOffset;
    const u64 count = header.m_NameTableCount;
    if (!TdfRangeInside(offset, count, size))
        return false;
    const u8* lengths = data + offset;
    u64 cursor = offset + count;
    for (u64 i = 0; i < count; ++i)
    {
        const u64 len = lengths[i];
        if (!TdfRangeInside(cursor, len + 1, size) || data[cursor + len] != 0)
            return false;
        cursor += len + 1;
    }
    table->m_Lengths = lengths;
    table->m_Names = (const char*)(data + offset + count);
    table->m_Count = header.m_NameTableCount;
    return true;
}

const char* TdfNameTableGet(const STdfNameTable& table, u64 index)
{
    if (index >= table.m_Count)
        return nullptr;
    const char* name = table.m_Names;
    for (u64 i = 0; i < index; ++i)
        name += u64(table.m_Lengths[i]) + 1;
    return name;
}

bool TdfInstanceTableInside(const STdfHeader& header, u64 size)
{
    return TdfRangeInside(header.m_InstanceOffset, u64(header.m_InstanceCount) * TdfInstanceRecordSize(header), size);
}

const u8* TdfFindInstanceRecordChecked(const STdfHeader& header, const u8* data, u32 name_hash)
{
    const u32 record_size = TdfInstanceRecordSize(header);
    const u8* record = data + header.m_InstanceOffset;
    for (u32 i = 0; i < header.m_InstanceCount; ++i, record += record_size)
        if (TdfLoad32(record) == name_hash)
            return record;
    return nullptr;
}

const void* TdfFindInstanceRecord(const STdfHeader& header, const void* data, u32 name_hash)
{
    return TdfFindInstanceRecordChecked(header, (const u8*)data, name_hash);
}

ETdfError TdfCheckTypeTableRange(const STdfHeader& header, u64 size)
{
    const u64 record_size = header.m_Version >= 4 ? TDF_TYPE_RECORD_SIZE_V4 : TDF_TYPE_RECORD_SIZE_V2;
    if (header.m_TypeCount && !TdfRangeInside(header.m_TypeOffset, u64(header.m_TypeCount) * record_size, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The type table (%u records at %u) lies outside the data", header.m_TypeCount,
                     header.m_TypeOffset);
        return E_TDF_ERROR_INVALID_HEADER;
    }
    return E_TDF_ERROR_OK;
}

ETdfError TdfCheckTotalSize(const STdfHeader& header, u64 size)
{
    if (header.m_Version == 4 && header.m_TotalSize != 0 && header.m_TotalSize != size)
    {
        VD_LOG_ERROR(TDF_CHANNEL,
                     "The size of this file was expected to be %d bytes but was %d bytes. This could indicate that "
                     "this binary file has been gotten from perforce as a text file with line ending conversion "
                     "enabled.",
                     int(header.m_TotalSize), int(size));
        return E_TDF_ERROR_INVALID_HEADER;
    }
    return E_TDF_ERROR_OK;
}

// ---------------------------------------------------------------------------------------------------------
// Header.

ETdfError TdfReadHeader(const void* data, u64 size, STdfHeader* out, bool* out_byte_swapped)
{
    const u8* bytes = (const u8*)data;
    if (size < 24)
    {
        if (size <= 4)
            VD_LOG_ERROR(TDF_CHANNEL, "The TDF header was only %d bytes, at least %d is expected.", int(size), 24);
        else
            VD_LOG_ERROR(TDF_CHANNEL,
                         "The TDF header was only %d bytes, at least %d is expected. Was the file possibly read as "
                         "text instead of binary?",
                         int(size), 24);
        return E_TDF_ERROR_INVALID_HEADER;
    }
    memset((void*)out, 0, sizeof(*out));
    const u32 magic = TdfLoad32(bytes);
    bool swap;
    if (magic == TDF_HEADER_MAGIC)
        swap = false;
    else if (magic == TDF_HEADER_MAGIC_SWAPPED)
        swap = true;
    else
    {
        [[maybe_unused]] char text[FOURCC_TEXT_SIZE];
        VD_LOG_ERROR(TDF_CHANNEL, "Invalid header 0x%X (\"%s\")!", magic, FormatFourCC(text, magic));
        return E_TDF_ERROR_INVALID_HEADER;
    }
    const u32 version = TdfLoad32S(bytes + 4, swap);
    u32 header_size;
    if (version == 2)
        header_size = 24;
    else if (version == 3)
        header_size = 32;
    else if (version == 4)
        header_size = 64;
    else
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Unsupported version! Version in header %u, versions supported: 2, 3 and 4",
                     version);
        return E_TDF_ERROR_UNSUPPORTED_VERSION;
    }
    if (size < header_size)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The TDF header was only %d bytes, at least %d is expected.", int(size),
                     int(header_size));
        return E_TDF_ERROR_INVALID_HEADER;
    }
    u32 fields[14] = {};
    const u32 field_count = header_size >= 56 ? 14 : header_size / 4;
    for (u32 i = 0; i < field_count; ++i)
        fields[i] = TdfLoad32S(bytes + 4 * i, swap);
    memcpy(&out->m_Magic, fields, sizeof(fields));
    out->m_Magic = magic;
    if (version == 4)
    {
        out->m_Reserved = TdfLoad64(bytes + 56);
        // The description text behind the header, only when it ends inside the data.
        const bool terminated = size > 64 && memchr(bytes + 64, 0, size - 64) != nullptr;
        out->m_Description = terminated ? (const char*)(bytes + 64) : nullptr;
    }
    *out_byte_swapped = swap;
    return E_TDF_ERROR_OK;
}

ETdfError TdfGetEndian(const void* data, u64 size, u32* out_value)
{
    STdfHeader header;
    bool swap = false;
    ETdfError err = TdfReadHeader(data, size, &header, &swap);
    if (err == E_TDF_ERROR_OK)
        *out_value = swap ? 0 : 1;
    return err;
}

ETdfError TdfGetInstanceCount(const void* data, u64 size, u32* out_count)
{
    STdfHeader header;
    bool swap = false;
    ETdfError err = TdfReadHeader(data, size, &header, &swap);
    if (err == E_TDF_ERROR_OK)
        *out_count = header.m_InstanceCount;
    return err;
}

namespace
{
/// The instance name of a record, or null when it cannot be read safely.
const char* InstanceName(const STdfHeader& header, const u8* data, u64 size, const u8* record)
{
    if (header.m_Version >= 4)
    {
        STdfNameTable names;
        if (!TdfNameTableInit(&names, header, data, size))
            return nullptr;
        return TdfNameTableGet(names, TdfLoad64(record + 16));
    }
    return memchr(record + 16, 0, 32) ? (const char*)(record + 16) : nullptr;
}

ETdfError CheckInstanceTable(const STdfHeader& header, u64 size)
{
    if (!TdfInstanceTableInside(header, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The instance table (%u records at %u) lies outside the %llu bytes of data",
                     header.m_InstanceCount, header.m_InstanceOffset, (unsigned long long)size);
        return E_TDF_ERROR_INVALID_HEADER;
    }
    return E_TDF_ERROR_OK;
}

/// Adds the file's string-hash table to a lookup, one pair at a time; every entry is bounds-checked.
ETdfError AddFileStringHashes(STdfHashLookup* lookup, const STdfHeader& header, const u8* data, u64 size)
{
    if (header.m_StringHashCount == 0)
        return E_TDF_ERROR_OK;
    u64 cursor = header.m_StringHashOffset;
    for (u32 i = 0; i < header.m_StringHashCount; ++i)
    {
        if (cursor >= size)
            return E_TDF_ERROR_INVALID_HEADER;
        const u8* text = data + cursor;
        const u8* end = (const u8*)memchr(text, 0, size - cursor);
        if (!end || !TdfRangeInside(u64(end - data) + 1, 8, size))
        {
            VD_LOG_ERROR(TDF_CHANNEL, "String-hash entry %u lies outside the data", i);
            return E_TDF_ERROR_INVALID_HEADER;
        }
        u64 hash = TdfLoad64(end + 1);
        const char* texts[1] = {(const char*)text};
        ETdfError err = (ETdfError)TdfHashLookupAddStrings64(lookup, texts, &hash, 1);
        if (err != E_TDF_ERROR_OK)
            return err;
        cursor = u64(end - data) + 9;
    }
    return E_TDF_ERROR_OK;
}

bool AddressRuleHolds(const void* destination, u32 payload_size)
{
    const u64 address = u64(uintptr_t(destination));
    return u32(address) >= payload_size && (address >> 32) == ((address + payload_size) >> 32);
}

/// The shared read of one instance into *destination (the payload itself, a caller buffer or a block).
ETdfError ReadInstance(const STdfContext* context, const STdfHeader& header, const u8* data, u64 size,
                       u32 name_hash, u32 type_hash, STdfHashLookup* lookup, void** destination, u32* out_type_hash,
                       u32 buffer_size, SAllocator* allocator)
{
    ETdfError err = TdfCheckTotalSize(header, size);
    if (err == E_TDF_ERROR_OK)
        err = CheckInstanceTable(header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    const u8* record = TdfFindInstanceRecordChecked(header, data, name_hash);
    if (!record)
    {
        VD_LOG_WARNING(TDF_CHANNEL, "Unable to find instance 0x%X (%d)", name_hash, name_hash);
        return E_TDF_ERROR_NO_SUCH_INSTANCE;
    }
    const u32 record_type = TdfLoad32(record + 4);
    const u32 payload_offset = TdfLoad32(record + 8);
    const u32 payload_size = TdfLoad32(record + 12);
    if (payload_size > buffer_size)
    {
        VD_LOG_ERROR(TDF_CHANNEL,
                     "Supplied buffer does not fit instance 0x%X (%d), the instance is %d bytes while the passed in "
                     "buffer is %d bytes.",
                     name_hash, name_hash, int(payload_size), int(buffer_size));
        return E_TDF_ERROR_BUFFER_OVERRUN;
    }
    const STdfType* type = TdfContextFindType(context, record_type);
    if (!type || record_type != type_hash)
    {
        const char* name = InstanceName(header, data, size, record);
        if (!name)
            name = "";
        if (header.m_TypeCount == 0)
        {
            if (type)
            {
                VD_LOG_ERROR(TDF_CHANNEL, "Type mismatch! Wanted: 0x%X, got: %s(0x%X)!", type_hash, type->m_Name,
                             type->m_TypeHash);
                return E_TDF_ERROR_TYPE_MISMATCH;
            }
            VD_LOG_WARNING(TDF_CHANNEL, "Unable to find type 0x%X(%d) for instance '%s'", record_type, record_type,
                           name);
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        }
        if (!allocator)
        {
            VD_LOG_ERROR(TDF_CHANNEL,
                         "Type info for the instance '%s' wasn't found in context type library. The type can't be "
                         "converted in-place, load it with an allocator.",
                         name);
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        }
        // The file's own types describe the instance: convert it through the XML form into the context's
        // type of the same name, delivered in a new block of the allocator.
        return TdfXmlConvertFileInstance(context, header, data, size, name_hash, name, record_type, lookup, allocator,
                                         destination, out_type_hash);
    }

    const bool chained = (header.m_Flags & TDF_HEADER_FLAG_RELOCATION_CHAIN) != 0;
    if (!TdfRangeInside(payload_offset, u64(payload_size) + (chained ? 4 : 0), size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The payload of instance 0x%X (%u bytes at %u) lies outside the data", name_hash,
                     payload_size, payload_offset);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    const u8* payload = data + payload_offset;
    const u32 chain_head = chained ? TdfLoad32(payload + payload_size) : 0;
    u8* dest = (u8*)*destination;
    const bool in_file = dest == payload;
    // The root's reserved word may lie behind the payload; reading the root in place must not leave the data.
    if (in_file && !TdfRangeInside(payload_offset, type->m_Size, size) &&
        !TdfRangeInside(payload_offset, u64(payload_size) + 4, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The root of instance 0x%X ends outside the data", name_hash);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }

    CTdfValidator validator(context);
    err = validator.Run(payload, payload_size, chained, chain_head, type, !chained, true);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (!chained && !AddressRuleHolds(dest, payload_size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Payload-size is larger than the address where chunk is allocated!");
        return E_TDF_ERROR_INTERNAL_ERROR;
    }
    if (lookup && header.m_StringHashCount > 0)
    {
        err = AddFileStringHashes(lookup, header, data, size);
        if (err != E_TDF_ERROR_OK)
            return err;
    }

    if (!in_file)
    {
        memmove(dest, payload, payload_size); // a caller buffer may overlap the file data
        // A short root's reserved word reads as zero.
        u32 tail = type->m_Size > payload_size ? type->m_Size - payload_size : 0;
        if (tail > buffer_size - payload_size)
            tail = buffer_size - payload_size;
        memset(dest + payload_size, 0, tail);
    }
    // The chain lists exactly the references the check reached, so one relocation serves both kinds of file.
    err = validator.Relocate(dest);
    if (err != E_TDF_ERROR_OK)
        return err;
    // The relocated file data is now an instance; an emptied head makes a second in-place read fail its
    // check instead of relocating pointers again.
    if (chained && in_file)
        TdfStore32(dest + payload_size, 0);
    if (out_type_hash)
        *out_type_hash = type_hash;
    return E_TDF_ERROR_OK;
}

/// The header of data in the platform's byte order: instances are never read from byte-swapped data.
ETdfError ReadPlatformHeader(const void* data, u64 size, STdfHeader* header)
{
    bool swap = false;
    ETdfError err = TdfReadHeader(data, size, header, &swap);
    if (err == E_TDF_ERROR_OK && swap)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Data and platform endian-mismatch!");
        return E_TDF_ERROR_ENDIAN_MISMATCH;
    }
    return err;
}

ETdfError ReadInstanceAlloc(const STdfContext* context, const void* data, u64 size, u32 name_hash, u32 type_hash,
                            STdfHashLookup* lookup, void** out_instance, u32* out_type_hash, SAllocator* allocator)
{
    STdfHeader header;
    ETdfError err = ReadPlatformHeader(data, size, &header);
    if (err != E_TDF_ERROR_OK)
        return err;
    err = CheckInstanceTable(header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    const u8* record = TdfFindInstanceRecordChecked(header, (const u8*)data, name_hash);
    if (!record)
    {
        VD_LOG_WARNING(TDF_CHANNEL, "Unable to find instance 0x%X(%d)", name_hash, name_hash);
        return E_TDF_ERROR_NO_SUCH_INSTANCE;
    }
    const u32 payload_size = TdfLoad32(record + 12);
    if (!TdfRangeInside(TdfLoad32(record + 8), payload_size, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The payload of instance 0x%X (%u bytes) lies outside the data", name_hash,
                     payload_size);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    const u32 record_type = TdfLoad32(record + 4);
    const STdfType* type = TdfContextFindType(context, record_type);
    // A payload too short for its type fails the payload check anyway; refusing it before the block is
    // allocated keeps a type size read from the file (a converted file brings its own types) from
    // sizing the allocation.
    if (type && record_type == type_hash && !TdfRootFitsPayload(type, payload_size, true))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The payload of instance 0x%X (%u bytes) is shorter than its type %s (%u bytes)",
                     name_hash, payload_size, type->m_Name ? type->m_Name : "", type->m_Size);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    // Room for the root's whole type even when the payload stops before its reserved word.
    const u64 block_size = type && type->m_Size > payload_size ? type->m_Size : (payload_size ? payload_size : 1);
    const bool chained = (header.m_Flags & TDF_HEADER_FLAG_RELOCATION_CHAIN) != 0;
    void* blocks[3] = {};
    void* block = nullptr;
    for (u32 attempt = 0; attempt < 3; ++attempt)
    {
        blocks[attempt] = AllocatorAlloc(allocator, block_size, 16);
        if (!blocks[attempt])
            break;
        if (chained || AddressRuleHolds(blocks[attempt], payload_size))
        {
            block = blocks[attempt];
            blocks[attempt] = nullptr;
            break;
        }
    }
    if (!block)
    {
        const bool out_of_memory = !blocks[0] || !blocks[1] || !blocks[2];
        if (!out_of_memory)
            VD_LOG_ERROR(TDF_CHANNEL,
                         "Internal error in TDF, can't allocate a valid pointer. Got %p, %p and %p when payload was %uz",
                         blocks[0], blocks[1], blocks[2], payload_size);
        for (void* b : blocks)
            AllocatorFree(allocator, b);
        return out_of_memory ? E_TDF_ERROR_OUT_OF_MEMORY : E_TDF_ERROR_INTERNAL_ERROR;
    }
    for (void* b : blocks)
        AllocatorFree(allocator, b);
    void* destination = block;
    err = ReadInstance(context, header, (const u8*)data, size, name_hash, type_hash, lookup, &destination,
                       out_type_hash, u32(block_size), allocator);
    if (err != E_TDF_ERROR_OK)
    {
        AllocatorFree(allocator, block);
        return err;
    }
    // A converted instance comes in a block of its own.
    if (destination != block)
        AllocatorFree(allocator, block);
    *out_instance = destination;
    return E_TDF_ERROR_OK;
}

/// Forwards to the context's allocator (a read with no allocator of its own).
struct SContextAllocator
{
    SAllocator m_Base;
    const STdfContext* m_Context;
};
void* ContextAlloc(SAllocator* allocator, u64 size, u32 alignment)
{
    return TdfContextAlloc(((SContextAllocator*)allocator)->m_Context, size, alignment);
}
void ContextFree(SAllocator* allocator, void* block)
{
    TdfContextFree(((SContextAllocator*)allocator)->m_Context, block);
}

ETdfError ReadInPlace(const STdfContext* context, const void* data, u64 size, u32 name_hash, u32 type_hash,
                      STdfHashLookup* lookup, void** in_out_instance, u32* out_type_hash, u32 buffer_size)
{
    STdfHeader header;
    ETdfError err = ReadPlatformHeader(data, size, &header);
    if (err != E_TDF_ERROR_OK)
        return err;
    return ReadInstance(context, header, (const u8*)data, size, name_hash, type_hash, lookup, in_out_instance,
                        out_type_hash, buffer_size, nullptr);
}
} // namespace

ETdfError TdfGetInstanceInfo(const STdfContext* context, const void* data, u64 size, u32 index,
                             STdfInstanceInfo* out_info)
{
    STdfHeader header;
    bool swap = false;
    ETdfError err = TdfReadHeader(data, size, &header, &swap);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (swap)
        return E_TDF_ERROR_ENDIAN_MISMATCH;
    VD_ASSERT_MSG(index < header.m_InstanceCount, "i < header.m_InstanceCount");
    if (index >= header.m_InstanceCount)
        return E_TDF_ERROR_OUT_OF_RANGE;
    err = CheckInstanceTable(header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    const u8* bytes = (const u8*)data;
    const u8* record = bytes + header.m_InstanceOffset + u64(index) * TdfInstanceRecordSize(header);
    memset((void*)out_info, 0, sizeof(*out_info));
    out_info->m_NameHash = TdfLoad32(record);
    out_info->m_TypeHash = TdfLoad32(record + 4);
    out_info->m_Name = InstanceName(header, bytes, size, record);
    if (!out_info->m_Name)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The name of instance %u lies outside the data", index);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    if (!TdfContextFindType(context, out_info->m_TypeHash))
        return E_TDF_ERROR_UNRESOLVED_TYPES;
    const u32 payload_offset = TdfLoad32(record + 8);
    const u32 payload_size = TdfLoad32(record + 12);
    if (!TdfRangeInside(payload_offset, payload_size, size))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "The payload of instance %u lies outside the data", index);
        return E_TDF_ERROR_OUT_OF_RANGE;
    }
    out_info->m_Payload = bytes + payload_offset;
    out_info->m_PayloadSize = payload_size;
    return E_TDF_ERROR_OK;
}

STdfReadParams* TdfReadParamsInit(STdfReadParams* params, const void* data, u64 size, u32 name_hash, u32 type_hash)
{
    memset((void*)params, 0, sizeof(*params));
    params->m_Data = data;
    params->m_DataSize = size;
    params->m_NameHash = name_hash;
    params->m_TypeHash = type_hash;
    return params;
}

ETdfError TdfContextReadInstance(const STdfContext* context, const STdfReadParams* params, STdfReadResult* result)
{
    if (params->m_BufferSize != 0)
        return ReadInPlace(context, params->m_Data, params->m_DataSize, params->m_NameHash, params->m_TypeHash,
                           params->m_HashLookup, &result->m_Instance, &result->m_TypeHash, params->m_BufferSize);
    SContextAllocator forward{{ContextAlloc, ContextFree}, context};
    SAllocator* allocator = params->m_Allocator ? params->m_Allocator : &forward.m_Base;
    return ReadInstanceAlloc(context, params->m_Data, params->m_DataSize, params->m_NameHash, params->m_TypeHash,
                             params->m_HashLookup, &result->m_Instance, &result->m_TypeHash, allocator);
}

ETdfError TdfContextReadInstanceAs(const STdfContext* context, const STdfReadParams* params, STdfReadResult* result)
{
    const ETdfError err = TdfContextReadInstance(context, params, result);
    if (err != E_TDF_ERROR_OK || params->m_BufferSize != 0 || result->m_TypeHash == params->m_TypeHash)
        return err;
    VD_LOG_ERROR(TDF_CHANNEL, "Instance 0x%X was converted to type 0x%X, not the wanted type 0x%X", params->m_NameHash,
                 result->m_TypeHash, params->m_TypeHash);
    if (params->m_Allocator)
        AllocatorFree(params->m_Allocator, result->m_Instance);
    else
        TdfContextFree(context, result->m_Instance);
    result->m_Instance = nullptr;
    return E_TDF_ERROR_TYPE_MISMATCH;
}

ETdfError TdfContextReadInstanceData(const STdfContext* context, const STdfReadParams* params, void** in_out_instance)
{
    STdfReadResult result{*in_out_instance, 0};
    ETdfError err = TdfContextReadInstance(context, params, &result);
    if (err == E_TDF_ERROR_OK)
        *in_out_instance = result.m_Instance;
    return err;
}

ETdfError TdfContextReadInstanceInPlace(const STdfContext* context, const void* data, u64 size, u32 name_hash,
                                        u32 type_hash, void** in_out_instance, u32 buffer_size)
{
    return ReadInPlace(context, data, size, name_hash, type_hash, nullptr, in_out_instance, nullptr, buffer_size);
}

ETdfError TdfContextReadInstanceAllocated(const STdfContext* context, const void* data, u64 size, u32 name_hash,
                                          u32 type_hash, void** out_instance)
{
    return ReadInstanceAlloc(context, data, size, name_hash, type_hash, nullptr, out_instance, nullptr,
                             context->m_Allocator);
}

ETdfError TdfResolveReadHeader(const void* data, u64 size, STdfHeader* out_header)
{
    bool swap = false;
    ETdfError err = TdfReadHeader(data, size, out_header, &swap);
    if (err != E_TDF_ERROR_OK)
        return err;
    VD_ASSERT_MSG(swap == false, "byte_swap == false");
    if (swap)
        return E_TDF_ERROR_ENDIAN_MISMATCH;
    err = TdfCheckTotalSize(*out_header, size);
    if (err == E_TDF_ERROR_OK)
        err = CheckInstanceTable(*out_header, size);
    if (err != E_TDF_ERROR_OK)
        return err;
    // The directory calls get no size of their own: the checked size travels in the header.
    out_header->m_TotalSize = u32(size);
    return E_TDF_ERROR_OK;
}

u64 TdfResolveGetInstancesSize(const void* data, const STdfHeader& header)
{
    const u8* bytes = (const u8*)data;
    const u64 size = header.m_TotalSize ? header.m_TotalSize : ~u64(0);
    u64 total = u64(header.m_InstanceCount) * sizeof(STdfResolvedInstance);
    const u32 record_size = TdfInstanceRecordSize(header);
    for (u32 i = 0; i < header.m_InstanceCount; ++i)
    {
        const char* name = InstanceName(header, bytes, size, bytes + header.m_InstanceOffset + u64(i) * record_size);
        total += (name ? strlen(name) : 0) + 1;
    }
    return total;
}

ETdfError TdfResolveGetInstances(const void* data, const STdfHeader& header, STdfResolvedInstance* out_array,
                                 u64 array_size)
{
    const u64 needed = TdfResolveGetInstancesSize(data, header);
    VD_ASSERT_MSG(array_size >= needed, "out_instance_array_size >= array_byte_size");
    if (array_size < needed)
        return E_TDF_ERROR_BUFFER_OVERRUN;
    const u8* bytes = (const u8*)data;
    const u64 size = header.m_TotalSize ? header.m_TotalSize : ~u64(0);
    const u32 record_size = TdfInstanceRecordSize(header);
    char* cursor = (char*)(out_array + header.m_InstanceCount);
    for (u32 i = 0; i < header.m_InstanceCount; ++i)
    {
        const u8* record = bytes + header.m_InstanceOffset + u64(i) * record_size;
        STdfResolvedInstance& entry = out_array[i];
        entry.m_NameHash = TdfLoad32(record);
        entry.m_TypeHash = TdfLoad32(record + 4);
        entry.m_PayloadOffset = TdfLoad32(record + 8);
        entry.m_PayloadSize = TdfLoad32(record + 12);
        const char* name = InstanceName(header, bytes, size, record);
        entry.m_Name = TdfResolveCopyString(&cursor, name ? name : "", name ? strlen(name) : 0);
    }
    return E_TDF_ERROR_OK;
}

void* TdfResolveOffset(void* slot, void* base)
{
    const u32 offset = TdfLoad32(slot);
    void* pointer = (u8*)base + offset;
    TdfStore64(slot, u64(uintptr_t(pointer)));
    return pointer;
}

char* TdfResolveCopyString(char** in_out_cursor, const char* text, u64 length)
{
    char* copy = *in_out_cursor;
    memcpy(copy, text, length);
    copy[length] = 0;
    *in_out_cursor += length + 1;
    return copy;
}
