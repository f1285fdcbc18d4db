// Writing instances held in memory as a version-4 TDF image with relocation chains, or measuring it.
#pragma once

#include "libs/tdf/tdf.h"

struct STdfHashLookup;
class CTdfMemoryStream;

enum : u32
{
    TDF_WRITE_FLAG_DEFAULT = 0x1,
    TDF_WRITE_FLAG_NO_TYPES = 0x2,
    TDF_WRITE_FLAG_NO_DESCRIPTION = 0x4,
};

struct STdfWriteDesc
{
    void* m_Data;
    u64 m_DataSize;
    const char* const* m_Names;
    const u32* m_TypeHashes;
    const void* const* m_Instances;
    u32 m_InstanceCount;
    u32 m_Endian;
    u32 m_Flags;
    STdfHashLookup* m_HashLookup;
};

/// Assembles the storage units of bit fields and writes each unit once it is complete.
class CTdfBitFieldWriter
{
public:
    ~CTdfBitFieldWriter();
    /// Closes any open unit and opens one of base_size (1, 2, 4 or 8) bytes at the stream's position.
    void Begin(u32 base_size, CTdfMemoryStream* stream);
    /// Takes bits from the unit at source (the whole unit at once in the platform's byte order).
    void WriteBits(const void* source, u32 bits);
    /// Writes the open unit at its place.
    void Flush();

private:
    u64 m_Value = 0;
    u32 m_BaseSize = 0;
    u32 m_NextWriteBitPos = 0;
    bool m_Copied = false;
    CTdfMemoryStream* m_OutputStream = nullptr;
    u32 m_StreamWriteMarker = 0;
};

/// Sets the given fields, m_Flags = 1, the rest 0.
void TdfWriteDescInit(STdfWriteDesc* desc, const char* const* names, const u32* type_hashes,
                      const void* const* instances, u32 count, u32 endian);
/// All zero except m_Endian = 1 and m_Flags = 1.
void TdfWriteDescInitDefault(STdfWriteDesc* desc);
/// Writes the image into desc.m_Data (m_Endian 1: platform order, else byte-swapped).
ETdfError TdfContextWriteInstances(const STdfContext* context, const STdfWriteDesc& desc);
ETdfError TdfContextWriteInstancesToBuffer(const STdfContext* context, void* buffer, u64 capacity,
                                           const char* const* names, const u32* type_hashes,
                                           const void* const* instances, u32 count, u32 endian);
/// The exact size TdfContextWriteInstances produces.
ETdfError TdfContextGetWriteSize(const STdfContext* context, const STdfWriteDesc& desc, u64* out_size);
ETdfError TdfContextGetWriteSizeSimple(const STdfContext* context, const char* const* names, const u32* type_hashes,
                                       const void* const* instances, u32 count, u64* out_size);
/// The writer both operations run, over a stream.
ETdfError TdfWriteInstances(const STdfContext* context, STdfHashLookup* lookup, CTdfMemoryStream* stream,
                            const char* const* names, const u32* type_hashes, const void* const* instances, u32 count,
                            u32 flags);
