// BitStream: bit-addressed writes and reads over owned or borrowed bytes.
#include "game/network/bitstream.h"

#include <cstring>

namespace
{
bool GetBit(const u8* data, u64 bit)
{
    return (data[bit >> 3] >> (7 - (bit & 7))) & 1;
}

void SetBit(u8* data, u64 bit, bool value)
{
    const u8 mask = u8(0x80u >> (bit & 7));
    if (value)
        data[bit >> 3] |= mask;
    else
        data[bit >> 3] &= u8(~mask);
}

// Reads the 8 bits that start at `bit` (which need not be byte-aligned).
u8 GetByteAt(const u8* data, u64 bit)
{
    const u32 shift = u32(bit & 7);
    const u64 index = bit >> 3;
    if (shift == 0)
        return data[index];
    return u8((data[index] << shift) | (data[index + 1] >> (8 - shift)));
}

// Copies `count` bits from `source` at `source_bit` to `target` at `target_bit`.
void CopyBits(u8* target, u64 target_bit, const u8* source, u64 source_bit, u64 count)
{
    if (count == 0)
        return;
    if (((target_bit | source_bit) & 7) == 0)
    {
        memcpy(target + (target_bit >> 3), source + (source_bit >> 3), count >> 3);
        const u64 whole = count & ~u64(7);
        target_bit += whole;
        source_bit += whole;
        count -= whole;
    }
    else if ((target_bit & 7) == 0)
    {
        for (; count >= 8; count -= 8, target_bit += 8, source_bit += 8)
            target[target_bit >> 3] = GetByteAt(source, source_bit);
    }
    for (u64 i = 0; i < count; ++i)
        SetBit(target, target_bit + i, GetBit(source, source_bit + i));
}
} // namespace

BitStream::BitStream(const u8* data, u64 bit_count) : m_View(data), m_WriteBit(data ? bit_count : 0)
{
}

BitStream::BitStream(std::vector<u8>&& data, u64 bit_count) : m_Storage(std::move(data))
{
    m_WriteBit = bit_count <= u64(m_Storage.size()) * 8 ? bit_count : u64(m_Storage.size()) * 8;
    m_View = m_Storage.data();
}

BitStream::BitStream(const BitStream& other)
{
    *this = other;
}

BitStream& BitStream::operator=(const BitStream& other)
{
    if (this == &other)
        return *this;
    m_Storage.assign(other.m_View, other.m_View + other.GetNumberOfBytesUsed());
    m_View = m_Storage.data();
    m_WriteBit = other.m_WriteBit;
    m_ReadBit = other.m_ReadBit;
    return *this;
}

void BitStream::Reset()
{
    if (m_View != m_Storage.data())
        m_View = m_Storage.data();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

void BitStream::Reserve(u64 extra_bits)
{
    const u64 needed = (m_WriteBit + extra_bits + 7) / 8;
    if (m_View != m_Storage.data())
    {
        // Borrowed bytes are copied before the first change.
        std::vector<u8> own(m_View, m_View + GetNumberOfBytesUsed());
        m_Storage.swap(own);
    }
    if (m_Storage.size() < needed)
    {
        u64 size = m_Storage.size() < 32 ? 32 : m_Storage.size();
        while (size < needed)
            size *= 2;
        m_Storage.resize(size, 0);
    }
    m_View = m_Storage.data();
}

void BitStream::PutBits(u64 bit_position, const u8* data, u64 count)
{
    CopyBits(m_Storage.data(), bit_position, data, 0, count);
}

void BitStream::WriteBits(const u8* data, u64 count)
{
    if (count == 0)
        return;
    Reserve(count);
    PutBits(m_WriteBit, data, count);
    m_WriteBit += count;
}

void BitStream::WriteAlignedBytes(const void* data, u64 count)
{
    const u64 pad = (8 - (m_WriteBit & 7)) & 7;
    if (pad)
    {
        Reserve(pad);
        const u8 zero = 0;
        PutBits(m_WriteBit, &zero, pad);
        m_WriteBit += pad;
    }
    WriteBytes(data, count);
}

bool BitStream::WriteBytesAt(const void* data, u64 count, u64 bit_position)
{
    if (bit_position > m_WriteBit || count * 8 > m_WriteBit - bit_position)
        return false;
    if (count == 0)
        return true;
    Reserve(0);
    PutBits(bit_position, static_cast<const u8*>(data), count * 8);
    return true;
}

void BitStream::WriteBit(bool value)
{
    const u8 byte = value ? 0x80 : 0;
    WriteBits(&byte, 1);
}

bool BitStream::ReadBits(u8* out, u64 count)
{
    if (count > GetNumberOfUnreadBits())
        return false;
    if (count == 0)
        return true;
    if (count & 7)
        out[count >> 3] = 0;
    CopyBits(out, 0, m_View, m_ReadBit, count);
    m_ReadBit += count;
    return true;
}

bool BitStream::ReadAlignedBytes(void* out, u64 count)
{
    const u64 saved = m_ReadBit;
    AlignReadToByteBoundary();
    if (!ReadBytes(out, count))
    {
        m_ReadBit = saved;
        return false;
    }
    return true;
}

bool BitStream::ReadBit(bool* out)
{
    if (GetNumberOfUnreadBits() == 0)
        return false;
    *out = GetBit(m_View, m_ReadBit++);
    return true;
}

bool BitStream::SkipBytes(u64 count)
{
    if (count > GetNumberOfUnreadBits() / 8)
        return false;
    m_ReadBit += count * 8;
    return true;
}

void BitStream::AlignReadToByteBoundary()
{
    SetReadOffset((m_ReadBit + 7) & ~u64(7));
}
