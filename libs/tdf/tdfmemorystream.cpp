// The TDF memory stream: bounded writes, byte order, references, chain entries, names and blocks.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfmemorystream.h"

namespace
{
constexpr u32 REFERENCE_END = 0xFFFFFFFF;

u64 ReferenceBlockSize(u32 capacity)
{
    return ((u64(capacity) * 4 + 15) & ~u64(15)) + u64(capacity) * 16;
}
} // namespace

CTdfMemoryStream::CTdfMemoryStream(void* buffer, u32 capacity, bool counting, bool byte_swap, SAllocator* allocator,
                                   STdfHashLookup* hash_lookup)
    : m_Buffer((u8*)buffer), m_Capacity(capacity), m_Position(&m_OwnPosition), m_MaxUsed(&m_RealMaxUsed),
      m_Counting(counting), m_ByteSwap(byte_swap), m_Allocator(allocator), m_HashLookup(hash_lookup)
{
    m_Pending.m_Allocator = allocator;
    m_ChainEntries.m_Allocator = allocator;
    m_BlockStack.m_Allocator = allocator;
    m_Blocks.m_Allocator = allocator;
    m_StringHashes.m_Allocator = allocator;
    m_NameHashes.m_Allocator = allocator;
    m_Names.m_Allocator = allocator;
    GrowReferences();
}

CTdfMemoryStream::~CTdfMemoryStream()
{
    m_Pending.Free();
    m_ChainEntries.Free();
    m_BlockStack.Free();
    m_Blocks.Free();
    m_StringHashes.Free();
    m_NameHashes.Free();
    m_Names.Free();
    AllocatorFree(m_Allocator, m_RefBlock);
}

bool CTdfMemoryStream::GrowReferences()
{
    const u64 wanted = m_RefCapacity ? u64(m_RefCapacity) * 2 + 257 : 257;
    if (wanted >= REFERENCE_END)
        return false;
    const u32 capacity = u32(wanted);
    void* block = AllocatorAlloc(m_Allocator, ReferenceBlockSize(capacity), 8);
    if (!block)
        return false;
    u32* buckets = (u32*)block;
    SReference* entries = (SReference*)((u8*)block + ((u64(capacity) * 4 + 15) & ~u64(15)));
    for (u32 b = 0; b < capacity; ++b)
        buckets[b] = REFERENCE_END;
    for (u32 i = 0; i < m_RefCount; ++i)
    {
        entries[i] = m_RefEntries[i];
        const u32 b = u32(entries[i].m_Key % capacity);
        entries[i].m_Next = buckets[b];
        buckets[b] = i;
    }
    AllocatorFree(m_Allocator, m_RefBlock);
    m_RefBlock = block;
    m_RefBuckets = buckets;
    m_RefEntries = entries;
    m_RefCapacity = capacity;
    return true;
}

void CTdfMemoryStream::Advance(u32 n)
{
    *m_Position += n;
    if (*m_Position > *m_MaxUsed)
        *m_MaxUsed = *m_Position;
}

void CTdfMemoryStream::Seek(u32 position)
{
    *m_Position = position;
    if (position > *m_MaxUsed)
        *m_MaxUsed = position;
}

void CTdfMemoryStream::Skip(u32 n)
{
    Advance(n);
}

void CTdfMemoryStream::Reserve(u32 n)
{
    if (*m_Position + n > *m_MaxUsed)
        *m_MaxUsed = *m_Position + n;
}

void CTdfMemoryStream::Align(u32 alignment)
{
    if (alignment <= 1)
        return;
    if (m_CurrentBlock >= 0)
    {
        STdfStreamBlock& block = m_Blocks[u32(m_CurrentBlock)];
        if (block.m_Position == 0)
        {
            if (alignment > block.m_Alignment)
                block.m_Alignment = alignment;
            return;
        }
        const u32 rest = block.m_Position % alignment;
        if (rest)
            WriteZeros(alignment - rest);
        return;
    }
    const u32 rest = (*m_Position - m_Base) % alignment;
    if (rest)
        WriteZeros(alignment - rest);
}

void CTdfMemoryStream::Write(const void* source, u32 length)
{
    if (!m_Counting && m_CurrentBlock < 0)
    {
        if (m_Capacity < *m_Position || m_Capacity - *m_Position < length)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "Write(0x%llX, %d). Buffer overrun!", (unsigned long long)uintptr_t(source),
                         int(length));
            VD_ASSERT(false);
            m_Overran = true;
        }
        else if (length)
            memcpy(m_Buffer + *m_Position, source, length);
    }
    Advance(length);
}

void CTdfMemoryStream::WriteZeros(u32 n)
{
    if (!m_Counting && m_CurrentBlock < 0)
    {
        if (m_Capacity < *m_Position || m_Capacity - *m_Position < n)
        {
            VD_LOG_ERROR(TDF_CHANNEL, "WriteZeros(%d). Buffer overrun!", int(n));
            VD_ASSERT(false);
            m_Overran = true;
        }
        else if (n)
            memset(m_Buffer + *m_Position, 0, n);
    }
    Advance(n);
}

void CTdfMemoryStream::WriteArray(const void* source, u32 element_size, u32 count)
{
    const u64 total = u64(element_size) * count;
    if (!m_ByteSwap || (element_size != 2 && element_size != 4 && element_size != 8) || m_Counting)
    {
        Write(source, u32(total));
        return;
    }
    if (m_Capacity < *m_Position || m_Capacity - *m_Position < total)
    {
        Write(source, u32(total)); // logs the overrun and advances
        return;
    }
    u8* out = m_Buffer + *m_Position;
    memcpy(out, source, total);
    for (u32 i = 0; i < count; ++i)
        TdfSwapInPlace(out + u64(i) * element_size, element_size);
    Advance(u32(total));
}

void CTdfMemoryStream::WriteValue(const void* source, u32 length)
{
    u8 bytes[8];
    memcpy(bytes, source, length <= 8 ? length : 8);
    if (m_ByteSwap)
    {
        if (length == 6)
            for (u32 i = 0; i < 3; ++i)
                TdfSwapInPlace(bytes + 2 * i, 2);
        else
            TdfSwapInPlace(bytes, length);
    }
    Write(bytes, length);
}

void CTdfMemoryStream::WriteU32(u32 value)
{
    WriteValue(&value, 4);
}

void CTdfMemoryStream::WriteInteger(u64 value, u32 size)
{
    WriteValue(&value, size); // little-endian platform: the low bytes come first
}

void CTdfMemoryStream::WriteFloat(f32 value)
{
    WriteValue(&value, 4);
}

void CTdfMemoryStream::WriteDouble(f64 value)
{
    WriteValue(&value, 8);
}

void CTdfMemoryStream::WriteHash(u64 value, u32 size)
{
    if (size == 6)
    {
        VD_ASSERT((value & 0xFFFF000000000000ull) == 0);
        u16 words[3] = {u16(value >> 32), u16(value >> 16), u16(value)};
        WriteValue(words, 6);
        return;
    }
    WriteValue(&value, size);
}

void CTdfMemoryStream::WriteFixedString(const char* text, u32 size)
{
    const u32 len = u32(strlen(text));
    VD_ASSERT(len + 1 <= size);
    const u32 n = len < size ? len : size;
    Write(text, n);
    WriteZeros(size - n);
}

bool CTdfMemoryStream::WriteNameIndex(const char* name)
{
    const u64 hash = HashString64(name);
    u64 index = m_Names.GetSize();
    for (u64 i = 0; i < m_Names.GetSize(); ++i)
        if (m_NameHashes[i] == hash && strcmp(m_Names[i], name) == 0)
        {
            index = i;
            break;
        }
    if (index == m_Names.GetSize())
    {
        if (!m_NameHashes.Reserve(1) || !m_Names.Reserve(1))
            return false;
        m_NameHashes.PushBack(hash);
        m_Names.PushBack(name);
    }
    WriteInteger(index, 8);
    return true;
}

bool CTdfMemoryStream::RegisterReference(u64 key, u32 alignment)
{
    if (HasReference(key))
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Duplicate IDs found: %d", int(key));
        return false;
    }
    if (m_RefCount == m_RefCapacity && !GrowReferences())
        return false;
    u32 offset = TdfAlignUp32(*m_Position - m_Base, alignment);
    if (offset == 0)
        offset = 1;
    const u32 id = m_RefCount++;
    const u32 b = u32(key % m_RefCapacity);
    m_RefEntries[id] = SReference{key, m_RefBuckets[b], offset};
    m_RefBuckets[b] = id;
    return true;
}

u32 CTdfMemoryStream::FindReferenceOr(u64 key, u32 fallback) const
{
    if (m_RefCapacity == 0)
        return fallback;
    for (u32 id = m_RefBuckets[key % m_RefCapacity]; id != REFERENCE_END; id = m_RefEntries[id].m_Next)
        if (m_RefEntries[id].m_Key == key)
            return m_RefEntries[id].m_Value;
    return fallback;
}

bool CTdfMemoryStream::HasReference(u64 key) const
{
    return FindReferenceOr(key, 0) != 0;
}

u32 CTdfMemoryStream::FindReference(u64 key) const
{
    const u32 offset = FindReferenceOr(key, 0);
    if (offset == 0)
    {
        VD_LOG_ERROR(TDF_CHANNEL, "Reference not found! (0x%llX)", (unsigned long long)key);
        VD_ASSERT(false);
    }
    return offset;
}

void CTdfMemoryStream::ClearReferences()
{
    for (u32 b = 0; b < m_RefCapacity; ++b)
        m_RefBuckets[b] = REFERENCE_END;
    m_RefCount = 0;
}

bool CTdfMemoryStream::AddChainEntry()
{
    if (m_Counting)
        return true;
    return m_ChainEntries.Append(*m_Position - m_Base);
}

bool CTdfMemoryStream::AddRelocation(u32 id, u32 kind)
{
    Align(8);
    if (!m_Pending.Append(STdfPendingReference{id, *m_Position, kind}))
        return false;
    WriteZeros(8);
    return true;
}

bool CTdfMemoryStream::AddStringHash(u64 value)
{
    return m_StringHashes.Append(value);
}

bool CTdfMemoryStream::AddStringHashes(u32 size, const void* source, u32 count)
{
    const u8* p = (const u8*)source;
    for (u32 i = 0; i < count; ++i)
    {
        u64 value;
        if (size == 6)
            value = (u64(TdfLoad16(p + 6 * i)) << 32) | (u64(TdfLoad16(p + 6 * i + 2)) << 16) | TdfLoad16(p + 6 * i + 4);
        else if (size == 4)
            value = TdfLoad32(p + 4 * i);
        else
            value = TdfLoad64(p + 8 * i);
        if (!AddStringHash(value))
            return false;
    }
    return true;
}

bool CTdfMemoryStream::PushBlock()
{
    if (!m_Counting)
        return true;
    if (!m_Blocks.Reserve(1) || !m_BlockStack.Reserve(1))
        return false;
    m_Blocks.PushBack(STdfStreamBlock{0, 0, 0});
    const u32 id = u32(m_Blocks.GetSize() - 1);
    m_BlockStack.PushBack(id);
    m_CurrentBlock = i32(id);
    m_Position = &m_Blocks[id].m_Position;
    m_MaxUsed = &m_Blocks[id].m_MaxUsed;
    return true;
}

void CTdfMemoryStream::PopBlock()
{
    if (!m_Counting || m_BlockStack.GetSize() == 0)
        return;
    m_BlockStack.PopBack();
    if (m_BlockStack.GetSize() > 0)
    {
        const u32 id = m_BlockStack[m_BlockStack.GetSize() - 1];
        m_CurrentBlock = i32(id);
        m_Position = &m_Blocks[id].m_Position;
        m_MaxUsed = &m_Blocks[id].m_MaxUsed;
        return;
    }
    m_CurrentBlock = -1;
    m_Position = &m_OwnPosition;
    m_MaxUsed = &m_RealMaxUsed;
    u32 position = m_RealMaxUsed;
    for (const STdfStreamBlock& block : m_Blocks)
    {
        if (block.m_MaxUsed == 0)
            continue; // a block that holds nothing is dropped
        const u32 a = block.m_Alignment > 1 ? block.m_Alignment : 1;
        const u32 rest = (position - m_Base) % a;
        if (rest)
            position += a - rest;
        position += block.m_MaxUsed;
    }
    m_RealMaxUsed = position;
    m_Blocks.Clear();
}
