// Reading TDF instance data held in memory: headers, the instance list, and instances read in place or
// into allocated memory, every file checked before anything is relocated.
#pragma once

#include "libs/tdf/tdf.h"

struct STdfHashLookup;

struct STdfInstanceInfo
{
    u32 m_NameHash;
    u32 m_TypeHash;
    const char* m_Name;
    const void* m_Payload;
    u32 m_PayloadSize;
};

struct STdfReadParams
{
    const void* m_Data;
    u64 m_DataSize;
    u32 m_NameHash;
    u32 m_TypeHash;
    u32 m_BufferSize;
    STdfHashLookup* m_HashLookup;
    SAllocator* m_Allocator;
    u32 m_Flags;
};

struct STdfReadResult
{
    void* m_Instance;
    u32 m_TypeHash;
};

/// Entry of the instance directory made by TdfResolveGetInstances.
struct STdfResolvedInstance
{
    u32 m_NameHash;
    u32 m_TypeHash;
    u32 m_PayloadOffset;
    u32 m_PayloadSize;
    const char* m_Name;
};

/// Parses and checks the header (at least 24 bytes, magic, version 2-4). Byte-swapped files are reported
/// through the flag with their fields converted.
ETdfError TdfReadHeader(const void* data, u64 size, STdfHeader* out_header, bool* out_byte_swapped);
/// 1 in out_value when the file has the platform's byte order, 0 when byte-swapped.
ETdfError TdfGetEndian(const void* data, u64 size, u32* out_value);
/// The number of instance records.
ETdfError TdfGetInstanceCount(const void* data, u64 size, u32* out_count);
/// Describes instance index: OK, UNRESOLVED_TYPES (type not loaded: payload null), ENDIAN_MISMATCH,
/// OUT_OF_RANGE for an index beyond the count, or a header / table error.
ETdfError TdfGetInstanceInfo(const STdfContext* context, const void* data, u64 size, u32 index,
                             STdfInstanceInfo* out_info);
/// The instance record with that name hash (24 or 48 bytes by version), or null. Data must hold the
/// whole instance table (as checked by the read operations).
const void* TdfFindInstanceRecord(const STdfHeader& header, const void* data, u32 name_hash);

/// Sets data, size, name hash and type hash; everything else 0.
STdfReadParams* TdfReadParamsInit(STdfReadParams* params, const void* data, u64 size, u32 name_hash,
                                  u32 type_hash);
/// Reads an instance: in place into result->m_Instance when m_BufferSize != 0, else into a new block of
/// m_Allocator (the context's when null) that the caller frees through the same allocator.
ETdfError TdfContextReadInstance(const STdfContext* context, const STdfReadParams* params, STdfReadResult* result);
/// TdfContextReadInstance for callers that use the instance as the wanted type: an instance that is
/// converted into another of the context's types (its file names its type as that other one) is freed and
/// refused with E_TDF_ERROR_TYPE_MISMATCH.
ETdfError TdfContextReadInstanceAs(const STdfContext* context, const STdfReadParams* params, STdfReadResult* result);
/// TdfContextReadInstance without the type hash output; *in_out_instance is the destination in place.
ETdfError TdfContextReadInstanceData(const STdfContext* context, const STdfReadParams* params,
                                     void** in_out_instance);
/// In-place read into *in_out_instance (buffer of buffer_size bytes); with the payload itself as
/// destination the file data becomes the instance and cannot be read in place again.
ETdfError TdfContextReadInstanceInPlace(const STdfContext* context, const void* data, u64 size, u32 name_hash,
                                        u32 type_hash, void** in_out_instance, u32 buffer_size);
/// Allocated read with the context's allocator.
ETdfError TdfContextReadInstanceAllocated(const STdfContext* context, const void* data, u64 size, u32 name_hash,
                                          u32 type_hash, void** out_instance);

/// Header of a file in the platform's byte order only (ENDIAN_MISMATCH otherwise).
ETdfError TdfResolveReadHeader(const void* data, u64 size, STdfHeader* out_header);
/// Bytes the instance directory needs: 24 per instance plus each name's length + 1.
u64 TdfResolveGetInstancesSize(const void* data, const STdfHeader& header);
/// Fills the instance directory (names copied behind the entries); BUFFER_OVERRUN when too small.
ETdfError TdfResolveGetInstances(const void* data, const STdfHeader& header, STdfResolvedInstance* out_array,
                                 u64 array_size);
/// Replaces the u32 offset in the low half of an 8-byte slot by base + offset; returns that pointer.
void* TdfResolveOffset(void* slot, void* base);
/// Copies length + 1 bytes to the cursor, advances it and returns the copy.
char* TdfResolveCopyString(char** in_out_cursor, const char* text, u64 length);

/// Checks a payload against its root type without changing it: every reference, string, array and pointed
/// value must lie inside the payload (and, with a chain, every reference must be chained). OK,
/// INVALID_HEADER, OUT_OF_RANGE, TYPE_NOT_FOUND or OUT_OF_MEMORY.
ETdfError TdfValidatePayload(const STdfContext* context, const u8* payload, u32 payload_size, bool chained,
                             u32 chain_head, const STdfType* root_type);

// The names some callers use for the instance directory and the instance count.
inline ETdfError TdfResolveHeader(const void* data, u64 size, STdfHeader* out_header)
{
    return TdfResolveReadHeader(data, size, out_header);
}
inline u64 TdfResolveInstancesSize(const void* data, const STdfHeader& header)
{
    return TdfResolveGetInstancesSize(data, header);
}
inline ETdfError TdfResolveInstances(const void* data, const STdfHeader& header, STdfResolvedInstance* out_array,
                                     u64 array_size)
{
    return TdfResolveGetInstances(data, header, out_array, array_size);
}
inline ETdfError TdfGetInstanceCount(const STdfContext*, const void* data, u64 size, u32* out_count)
{
    return TdfGetInstanceCount(data, size, out_count);
}
