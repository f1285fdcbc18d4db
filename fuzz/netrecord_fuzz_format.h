// The input layout of the network record fuzzer: one byte with the script length, the script (one
// operation a byte: the low 3 bits choose it, the high 5 bits give a count), one byte with the unused
// bits of the packet's last byte, then the packet.
#pragma once

#include <cstddef>

#include "libs/corelibs/base/types.h"

enum ENetRecordFuzzOp : u8
{
    E_NRF_COMPRESSED,
    E_NRF_BITS,
    E_NRF_ALIGNED,
    E_NRF_SKIP,
    E_NRF_VALUES,
    E_NRF_TIME,
    E_NRF_HANDSHAKE,
    E_NRF_WRITE_AT,
};

struct SNetRecordFuzzInput
{
    const u8* m_Script = nullptr;
    size_t m_ScriptLength = 0;
    const u8* m_Packet = nullptr;
    u64 m_PacketBits = 0;
};

/// Splits a fuzzer input; false when it is too short for its own script.
inline bool NetRecordFuzzSplit(const u8* data, size_t size, SNetRecordFuzzInput* out)
{
    if (size < 2 || size_t(data[0]) + 2 > size)
        return false;
    out->m_Script = data + 1;
    out->m_ScriptLength = data[0];
    const u8 unused_bits = data[1 + data[0]] & 7;
    out->m_Packet = data + 2 + data[0];
    const u64 bytes = size - 2 - data[0];
    out->m_PacketBits = bytes * 8 > unused_bits ? bytes * 8 - unused_bits : 0;
    return true;
}
