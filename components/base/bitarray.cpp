// Packed bit arrays.
#include "components/base/bitarray.h"

#include <cstring>

#include "engine/property/stream.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

// The position checks keep their usual text, which compares a signed position with the unsigned size.
#pragma GCC diagnostic ignored "-Wsign-compare"

u32 CBitArray::WordCountFor(u32 count, u32 entry_width)
{
    return u32(((u64(count) << entry_width) >> 5) + 1);
}

CBitArray::CBitArray() = default;

CBitArray::CBitArray(u32 width) : EntryWidth(width - 1), EntryMask(u32((u64(1) << width) - 1))
{
    // A slot of 2^(width - 1) bits must fit one word.
    VD_ASSERT(width >= 1 && width <= 6);
    if (width < 1 || width > 6)
    {
        EntryWidth = 0;
        EntryMask = 1;
    }
}

CBitArray::CBitArray(u32 count, u32 width) : CBitArray(width)
{
    NumOfEntries = count;
    m_WordCount = WordCountFor(count, EntryWidth);
    Allocate();
}

CBitArray::CBitArray(CStream& stream, u32 width) : CBitArray(width)
{
    Deserialize(stream);
}

CBitArray::CBitArray(const CBitArray& other)
    : NumOfEntries(other.NumOfEntries), EntryWidth(other.EntryWidth), EntryMask(other.EntryMask),
      m_WordCount(other.m_WordCount)
{
    if (other.m_Words)
    {
        m_Words = new u32[m_WordCount];
        std::memcpy(m_Words, other.m_Words, m_WordCount * sizeof(u32));
    }
}

CBitArray& CBitArray::operator=(const CBitArray& other)
{
    if (this == &other)
        return *this;
    Free();
    NumOfEntries = other.NumOfEntries;
    EntryWidth = other.EntryWidth;
    EntryMask = other.EntryMask;
    m_WordCount = other.m_WordCount;
    if (other.m_Words)
    {
        m_Words = new u32[m_WordCount];
        std::memcpy(m_Words, other.m_Words, m_WordCount * sizeof(u32));
    }
    return *this;
}

CBitArray::~CBitArray()
{
    Free();
}

// New words are cleared so that unset entries read as 0 rather than leftover memory.
void CBitArray::Allocate()
{
    m_Words = new u32[m_WordCount];
    std::memset(m_Words, 0, m_WordCount * sizeof(u32));
}

void CBitArray::Free()
{
    delete[] m_Words;
    m_Words = nullptr;
}

u32 CBitArray::Get(i32 index) const
{
    const bool inside = index >= 0 && u64(index) < (u64(NumOfEntries) << EntryWidth);
    VD_ASSERT(index >= 0 && index < (NumOfEntries << EntryWidth));
    if (!inside)
        return 0;
    return (m_Words[u32(index) / 32] >> (u32(index) % 32)) & EntryMask;
}

void CBitArray::Set(i32 index, u32 value)
{
    const bool inside = index >= 0 && u64(index) < (u64(NumOfEntries) << EntryWidth);
    VD_ASSERT(index >= 0 && index < (NumOfEntries << EntryWidth));
    VD_ASSERT(value <= EntryMask);
    if (!inside || value > EntryMask)
        return;
    u32& word = m_Words[u32(index) / 32];
    const u32 shift = u32(index) % 32;
    word = (word & ~(EntryMask << shift)) | (value << shift);
}

void CBitArray::Resize(u32 count)
{
    if (count == NumOfEntries && (m_Words || count == 0))
        return;
    Free();
    NumOfEntries = count;
    m_WordCount = WordCountFor(count, EntryWidth);
    if (count != 0)
        Allocate();
}

void CBitArray::Fill(bool value)
{
    if (m_Words)
        std::memset(m_Words, value ? 0xFF : 0, m_WordCount * sizeof(u32));
}

void CBitArray::Serialize(CStream& stream) const
{
    stream.WriteBytes(&NumOfEntries, sizeof(NumOfEntries));
    if (NumOfEntries != 0)
        stream.WriteBytes(m_Words, u64(m_WordCount) * sizeof(u32));
}

bool CBitArray::Deserialize(CStream& stream)
{
    Free();
    u32 count = 0;
    u64 read = 0;
    stream.Read(&count, sizeof(count), 1, &read);
    NumOfEntries = 0;
    m_WordCount = WordCountFor(0, EntryWidth);
    if (read == 0 || count == 0)
        return read != 0;
    // The count comes from the stream: it must describe words that the stream actually holds.
    const u32 words = WordCountFor(count, EntryWidth);
    const u64 position = stream.GetPosition();
    stream.SeekFromEnd(0);
    const u64 end = stream.GetPosition();
    stream.SetPosition(position);
    if (end < position || u64(words) * sizeof(u32) > end - position || (u64(count) << EntryWidth) > 0x7FFFFFFFu)
    {
        VD_LOG_ERROR("DEFAULT", "Bit array in '%s' holds %u entries, more than its %llu bytes", stream.GetName().c_str(),
                     count, (unsigned long long)(end >= position ? end - position : 0));
        return false;
    }
    NumOfEntries = count;
    m_WordCount = words;
    Allocate();
    stream.Read(m_Words, sizeof(u32), m_WordCount, &read);
    return true;
}
