// The object blackboard: key records, the packed data area, and removal with compaction.
#include "game/gameobject/blackboard.h"

#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
constexpr u32 INVALID_KEY = 0xDEADBEEF;

// Holds a recursive mutex for a scope.
struct SScopedLock
{
    explicit SScopedLock(SThreadMutex* mutex) : m_Mutex(mutex) { ThreadMutexLock(m_Mutex); }
    ~SScopedLock() { ThreadMutexUnlock(m_Mutex); }
    SThreadMutex* m_Mutex;
};
} // namespace

CObjectBlackboard::CObjectBlackboard(u32 key_capacity, u32 data_size)
    : m_KeyCapacity(key_capacity), m_DataSize(data_size)
{
    ThreadMutexInit(&m_Lock);
    m_Keys = static_cast<SKey*>(AllocatorAlloc(AllocatorGetDefault(), sizeof(SKey) * (key_capacity ? key_capacity : 1), 8));
    m_DataArea = static_cast<u8*>(AllocatorAlloc(AllocatorGetDefault(), data_size ? data_size : 1, 16));
}

CObjectBlackboard::~CObjectBlackboard()
{
    AllocatorFree(AllocatorGetDefault(), m_Keys);
    AllocatorFree(AllocatorGetDefault(), m_DataArea);
    ThreadMutexDestroy(&m_Lock);
}

void CObjectBlackboard::SetNetMsgCallback(NetMsgCallback callback, void* user)
{
    SScopedLock lock(&m_Lock);
    m_NetMsgCallback = callback;
    m_NetMsgUser = user;
}

CObjectBlackboard::SKey* CObjectBlackboard::Find(u32 key) const
{
    if (key == 0 || key == INVALID_KEY)
        return nullptr;
    for (u32 i = 0; i < m_KeyCount; ++i)
        if (m_Keys[i].m_Key == key)
            return &m_Keys[i];
    return nullptr;
}

bool CObjectBlackboard::SetRaw(u32 key, const void* values, u32 count, u32 value_size, u8 type, u8 lifetime,
                               u8 net_msg_type)
{
    SScopedLock lock(&m_Lock);
    if (type == E_TYPE_NONE)
    {
        VD_ASSERT_MSG(false, "Unsupported blackboard type");
        return false;
    }
    const u64 size = u64(count) * value_size;
    if (size >= 0x10000)
    {
        VD_ASSERT_MSG(false, "Blackboard can not store values larger than 0xFFFF bytes");
        return false;
    }
    if (net_msg_type >= NET_MSG_NOF)
    {
        VD_ASSERT(net_msg_type < CObjectBlackboard::NET_MSG_NOF);
        return false;
    }
    if (key == 0 || key == INVALID_KEY)
        return false; // such keys are never found, so they are never stored
    if (net_msg_type >= 1)
    {
        if (m_NetMsgCallback)
            m_NetMsgCallback(key, values, type, count, value_size, lifetime, net_msg_type, m_NetMsgUser);
        else
            VD_ASSERT_MSG(m_NetMsgCallback, "Tried to update network blackboard value without a NetMsgCallback");
    }

    SKey* record = Find(key);
    if (record)
    {
        if (record->m_Type != type)
        {
            VD_ASSERT_MSG(false, "Key already stored as another type");
            return false;
        }
        if (record->m_Count != count)
        {
            VD_ASSERT_MSG(false, "Key already stored with different number of values");
            return false;
        }
    }
    else
    {
        if (m_KeyCount >= m_KeyCapacity)
        {
            VD_ASSERT_MSG(false, "Blackboard out of keys");
            return false;
        }
        if (size > 4 && size > u64(m_DataSize - m_DataUsed))
        {
            VD_ASSERT_MSG(false, "Blackboard out space to store value");
            return false;
        }
        record = &m_Keys[m_KeyCount++];
        record->m_Key = key;
        record->m_Type = type;
        record->m_Count = u16(count);
        record->m_Size = u32(size);
        record->m_Data = 0;
        if (size > 4)
        {
            record->m_Data = m_DataUsed;
            m_DataUsed += u32((size + 3) & ~u64(3));
            if (m_DataUsed > m_DataSize)
                m_DataUsed = m_DataSize;
        }
    }
    record->m_Flags = u8((lifetime & 0xF) | ((net_msg_type & 0xF) << 4));
    if (size > 4)
        std::memcpy(m_DataArea + record->m_Data, values, size);
    else
        std::memcpy(&record->m_Data, values, size);
    return true;
}

bool CObjectBlackboard::GetRaw(u32 key, void* out, u32 count, u32 value_size, u8 type) const
{
    SScopedLock lock(&m_Lock);
    const SKey* record = Find(key);
    if (!record || record->m_Type != type || record->m_Count != count || u64(count) * value_size != record->m_Size)
        return false;
    if (record->m_Size > 4)
        std::memcpy(out, m_DataArea + record->m_Data, record->m_Size);
    else
        std::memcpy(out, &record->m_Data, record->m_Size);
    return true;
}

bool CObjectBlackboard::HasValue(u32 key) const
{
    SScopedLock lock(&m_Lock);
    return Find(key) != nullptr;
}

void CObjectBlackboard::RemoveAt(u32 index)
{
    const SKey removed = m_Keys[index];
    if (removed.m_Size > 4)
    {
        // Close the gap in the data area and move the later offsets down.
        const u32 gap = (removed.m_Size + 3) & ~u32(3);
        std::memmove(m_DataArea + removed.m_Data, m_DataArea + removed.m_Data + gap,
                     m_DataUsed - removed.m_Data - gap);
        m_DataUsed -= gap;
        for (u32 i = 0; i < m_KeyCount; ++i)
            if (m_Keys[i].m_Size > 4 && m_Keys[i].m_Data > removed.m_Data)
                m_Keys[i].m_Data -= gap;
    }
    std::memmove(&m_Keys[index], &m_Keys[index + 1], sizeof(SKey) * (m_KeyCount - index - 1));
    --m_KeyCount;
}

bool CObjectBlackboard::RemoveValue(u32 key)
{
    SScopedLock lock(&m_Lock);
    SKey* record = Find(key);
    if (!record)
        return false;
    if (m_NetMsgCallback)
        m_NetMsgCallback(key, nullptr, record->m_Type, 0, 0, record->m_Flags & 0xF, NET_MSG_REMOVE, m_NetMsgUser);
    RemoveAt(u32(record - m_Keys));
    return true;
}

void CObjectBlackboard::GarbageCollect(u8 lifetime)
{
    SScopedLock lock(&m_Lock);
    for (u32 i = m_KeyCount; i-- > 0;)
    {
        if ((m_Keys[i].m_Flags & 0xF) != (lifetime & 0xF))
            continue;
        if (m_NetMsgCallback)
            m_NetMsgCallback(m_Keys[i].m_Key, nullptr, m_Keys[i].m_Type, 0, 0, lifetime, NET_MSG_GARBAGE,
                             m_NetMsgUser);
        RemoveAt(i);
    }
}

void CObjectBlackboard::Dump(const char* title, u32 first_line, std::vector<char>* text) const
{
    SScopedLock lock(&m_Lock);
    char line[160];
    auto append = [text](const char* s) { text->insert(text->end(), s, s + std::strlen(s)); };
    std::snprintf(line, sizeof(line), "%s (%u keys, %u/%u bytes)\n", title ? title : "", m_KeyCount, m_DataUsed,
                  m_DataSize);
    append(line);
    for (u32 i = first_line; i < m_KeyCount; ++i)
    {
        const SKey& key = m_Keys[i];
        std::snprintf(line, sizeof(line), "0x%08X type %u count %u lifetime %u msg %u\n", key.m_Key, key.m_Type,
                      key.m_Count, key.m_Flags & 0xF, key.m_Flags >> 4);
        append(line);
    }
}

u32 CObjectBlackboard::GetKeyCount() const
{
    SScopedLock lock(&m_Lock);
    return m_KeyCount;
}

u32 CObjectBlackboard::GetDataUsed() const
{
    SScopedLock lock(&m_Lock);
    return m_DataUsed;
}
