// BitStream: the bit-addressed byte buffer that carries every peer message. Bits are numbered from the
// most significant bit of the first byte; multi-byte values travel in little-endian byte order.
#pragma once

#include <bit>
#include <type_traits>
#include <vector>

#include "libs/corelibs/base/types.h"

static_assert(std::endian::native == std::endian::little, "peer messages carry values in little-endian order");

class BitStream
{
public:
    /// An empty stream that owns its storage.
    BitStream() = default;
    /// A stream that reads `bit_count` bits of `data` in place (not copied); the data must outlive the
    /// stream. A write first copies the data into storage of the stream's own.
    BitStream(const u8* data, u64 bit_count);
    /// A stream that takes over `data`, of which the first `bit_count` bits are in use.
    BitStream(std::vector<u8>&& data, u64 bit_count);

    BitStream(const BitStream& other);
    BitStream& operator=(const BitStream& other);
    BitStream(BitStream&&) noexcept = default;
    BitStream& operator=(BitStream&&) noexcept = default;

    /// Empties the stream: no bits, read and write positions 0; storage of its own is kept.
    void Reset();

    /// Appends `count` bits of `data`, taking them from the most significant bit of its first byte on.
    void WriteBits(const u8* data, u64 count);
    /// Appends `count` bytes at the current bit position (unaligned).
    void WriteBytes(const void* data, u64 count) { WriteBits(static_cast<const u8*>(data), count * 8); }
    /// Pads the write position with zero bits to the next byte boundary, then appends `count` bytes.
    void WriteAlignedBytes(const void* data, u64 count);
    /// Writes `count` bytes starting at `bit_position`, then leaves the write position as it was; false
    /// (nothing written) when the bytes would reach past the bits already written.
    bool WriteBytesAt(const void* data, u64 count, u64 bit_position);
    /// Appends one bit.
    void WriteBit(bool value);

    /// Reads `count` bits into `out` (from the most significant bit of its first byte on; the unused
    /// low bits of a last partial byte are cleared); false, and nothing read, when fewer bits remain.
    bool ReadBits(u8* out, u64 count);
    /// Reads `count` bytes at the current bit position; false, and nothing read, when fewer remain.
    bool ReadBytes(void* out, u64 count) { return ReadBits(static_cast<u8*>(out), count * 8); }
    /// Moves the read position to the next byte boundary, then reads `count` bytes; false, and the
    /// read position unchanged, when fewer remain.
    bool ReadAlignedBytes(void* out, u64 count);
    /// Reads one bit; false at the end.
    bool ReadBit(bool* out);
    /// Moves the read position forward by `count` bytes; false, and the position unchanged, when fewer
    /// remain.
    bool SkipBytes(u64 count);
    /// Moves the read position to the next byte boundary (not past the end).
    void AlignReadToByteBoundary();

    /// Appends a value of an arithmetic or enumeration type; a bool takes one bit.
    template <typename T>
    void Write(const T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "only plain values are written directly");
        if constexpr (std::is_same_v<T, bool>)
            WriteBit(value);
        else
            WriteBytes(&value, sizeof(T));
    }
    /// Reads a value written by Write; false, and `out` unchanged, when the stream is too short.
    template <typename T>
    bool Read(T& out)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "only plain values are read directly");
        if constexpr (std::is_same_v<T, bool>)
            return ReadBit(&out);
        else
        {
            T value;
            if (!ReadBytes(&value, sizeof(T)))
                return false;
            out = value;
            return true;
        }
    }

    /// The bytes that hold the written bits (a last partial byte padded with zero bits).
    const u8* GetData() const { return m_View; }
    u64 GetNumberOfBitsUsed() const { return m_WriteBit; }
    u64 GetNumberOfBytesUsed() const { return (m_WriteBit + 7) / 8; }
    u64 GetReadOffset() const { return m_ReadBit; }
    /// Moves the read position; a position past the written bits is clamped to their end.
    void SetReadOffset(u64 bit_position) { m_ReadBit = bit_position < m_WriteBit ? bit_position : m_WriteBit; }
    u64 GetNumberOfUnreadBits() const { return m_WriteBit - m_ReadBit; }

private:
    // Makes the stream own its bytes and have room for `extra_bits` beyond the written ones.
    void Reserve(u64 extra_bits);
    // Copies `count` bits of `data` into the stream's storage at `bit_position`, replacing what was there.
    void PutBits(u64 bit_position, const u8* data, u64 count);

    std::vector<u8> m_Storage;
    const u8* m_View = nullptr; // the storage's bytes, or outside bytes read in place
    u64 m_WriteBit = 0;
    u64 m_ReadBit = 0;
};
