// The input form of the archive fuzzer, shared with its seed writer: one flag byte (bit 0: the
// compressed table layout, bit 1: version-1 names), the ".tab" image's length as 4 little-endian bytes,
// the ".tab" image, then the ".arc" data. The names the target reads are those the seeds store.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

constexpr u8 FUZZ_ARCHIVE_COMPRESSED = 1;
constexpr u8 FUZZ_ARCHIVE_VERSION_1 = 2;

/// The names the target reads and the seeds store, version-2 archives keeping their folders.
inline const char* const* FuzzArchiveNames(size_t* count)
{
    static const char* const s_Names[] = {"a.txt", "data/big.bin", "data/raw.bin", "empty", "z/last.dat"};
    *count = sizeof(s_Names) / sizeof(s_Names[0]);
    return s_Names;
}

struct SFuzzArchiveInput
{
    u8 m_Flags = 0;
    const u8* m_Table = nullptr;
    size_t m_TableSize = 0;
    const u8* m_Data = nullptr;
    size_t m_DataSize = 0;
};

/// Splits an input; false when it is too short to hold the flags and the length.
inline bool FuzzArchiveSplit(const u8* data, size_t size, SFuzzArchiveInput* out)
{
    if (size < 5)
        return false;
    u32 length;
    std::memcpy(&length, data + 1, 4);
    out->m_Flags = data[0];
    out->m_Table = data + 5;
    out->m_TableSize = length < size - 5 ? length : size - 5;
    out->m_Data = out->m_Table + out->m_TableSize;
    out->m_DataSize = size - 5 - out->m_TableSize;
    return true;
}

/// Joins flags, table and data into one input.
inline std::vector<u8> FuzzArchiveJoin(u8 flags, const std::vector<u8>& table, const std::vector<u8>& data)
{
    std::vector<u8> input(1, flags);
    const u32 length = u32(table.size());
    input.insert(input.end(), reinterpret_cast<const u8*>(&length), reinterpret_cast<const u8*>(&length) + 4);
    input.insert(input.end(), table.begin(), table.end());
    input.insert(input.end(), data.begin(), data.end());
    return input;
}
