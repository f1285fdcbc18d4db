// Helpers shared by the TDF sources: unaligned loads and stores, byte swapping, file record layouts.
#pragma once

#include <cstring>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/types.h"
#include "libs/tdf/tdf.h"
#include "libs/corelibs/base/hash.h"

#define TDF_CHANNEL "TDF"

inline u16 TdfLoad16(const void* p)
{
    u16 v;
    memcpy(&v, p, 2);
    return v;
}
inline u32 TdfLoad32(const void* p)
{
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline u64 TdfLoad64(const void* p)
{
    u64 v;
    memcpy(&v, p, 8);
    return v;
}
inline void TdfStore16(void* p, u16 v)
{
    memcpy(p, &v, 2);
}
inline void TdfStore32(void* p, u32 v)
{
    memcpy(p, &v, 4);
}
inline void TdfStore64(void* p, u64 v)
{
    memcpy(p, &v, 8);
}
inline u16 TdfSwap16(u16 v)
{
    return __builtin_bswap16(v);
}
inline u32 TdfSwap32(u32 v)
{
    return __builtin_bswap32(v);
}
inline u64 TdfSwap64(u64 v)
{
    return __builtin_bswap64(v);
}
inline u32 TdfLoad32S(const void* p, bool swap)
{
    u32 v = TdfLoad32(p);
    return swap ? TdfSwap32(v) : v;
}
inline u64 TdfLoad64S(const void* p, bool swap)
{
    u64 v = TdfLoad64(p);
    return swap ? TdfSwap64(v) : v;
}
/// Swaps a value of 2, 4 or 8 bytes in place; other sizes stay as they are.
inline void TdfSwapInPlace(void* p, u32 size)
{
    if (size == 2)
        TdfStore16(p, TdfSwap16(TdfLoad16(p)));
    else if (size == 4)
        TdfStore32(p, TdfSwap32(TdfLoad32(p)));
    else if (size == 8)
        TdfStore64(p, TdfSwap64(TdfLoad64(p)));
}

/// True when [offset, offset + length) lies inside size bytes (no overflow).
inline bool TdfRangeInside(u64 offset, u64 length, u64 size)
{
    return offset <= size && length <= size - offset;
}

/// Most values of a zero-size type one array or one zero-size value may hold. Such values take no bytes, so
/// no payload or type record backs their count; a walk over them is bounded by this alone.
constexpr u32 TDF_MAX_EMPTY_ELEMENTS = 64;

/// True when count elements of that stride may be walked: any count of elements that take bytes (the data
/// behind them bounds it), at most TDF_MAX_EMPTY_ELEMENTS of zero-size ones.
inline bool TdfElementCountBacked(u32 stride, u64 count)
{
    return stride != 0 || count <= TDF_MAX_EMPTY_ELEMENTS;
}

inline u32 TdfAlignUp32(u32 v, u32 a)
{
    return a > 1 ? (v + a - 1) / a * a : v;
}

inline bool TdfIsPowerOfTwo(u32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// File record sizes by version.
constexpr u32 TDF_TYPE_RECORD_SIZE_V4 = 40;
constexpr u32 TDF_MEMBER_RECORD_SIZE_V4 = 32;
constexpr u32 TDF_ENUM_RECORD_SIZE_V4 = 12;
constexpr u32 TDF_TYPE_RECORD_SIZE_V2 = 96;
constexpr u32 TDF_MEMBER_RECORD_SIZE_V2 = 56;
constexpr u32 TDF_ENUM_RECORD_SIZE_V2 = 100;
constexpr u32 TDF_INSTANCE_RECORD_SIZE_V4 = 24;
constexpr u32 TDF_INSTANCE_RECORD_SIZE_V2 = 48;

inline u32 TdfInstanceRecordSize(const STdfHeader& header)
{
    return header.m_Version >= 4 ? TDF_INSTANCE_RECORD_SIZE_V4 : TDF_INSTANCE_RECORD_SIZE_V2;
}

/// Resolves name-table indexes of a version-4 file: the table is checked once, offsets come from a prefix.
struct STdfNameTable
{
    const u8* m_Lengths = nullptr;
    const char* m_Names = nullptr;
    u32 m_Count = 0;
};

/// Checks the name table lies inside the data and each name is terminated; false otherwise.
bool TdfNameTableInit(STdfNameTable* table, const STdfHeader& header, const u8* data, u64 size);
/// Name at an index by walking the lengths (O(index)); null for an index beyond the table.
const char* TdfNameTableGet(const STdfNameTable& table, u64 index);

/// The instance record (24 or 48 bytes) with that name hash inside data, or null. The instance table must
/// have been checked to lie inside the data.
const u8* TdfFindInstanceRecordChecked(const STdfHeader& header, const u8* data, u32 name_hash);
/// A version-4 file with a recorded total size must be exactly that long (INVALID_HEADER otherwise).
ETdfError TdfCheckTotalSize(const STdfHeader& header, u64 size);
/// Checks that the type table's fixed-size records fit inside the data (INVALID_HEADER, logged, otherwise),
/// so that nothing is sized by a count the data cannot hold.
ETdfError TdfCheckTypeTableRange(const STdfHeader& header, u64 size);
/// Checks that the instance table lies inside the data.
bool TdfInstanceTableInside(const STdfHeader& header, u64 size);
