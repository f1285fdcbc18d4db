// Object ids from names and the user-data pool: a counter of values handed out, a last-in first-out
// free list of released values and a use count per value, all under one spin lock.
#include "game/gameobject/objectiduserdata.h"

#include <map>
#include <vector>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"

namespace
{
struct SUserDataPool
{
    i32 m_Lock = 0;
    u16 m_NumSpawnedObjects = 0; // highest value handed out by counting
    std::vector<u16> m_FreeList;
    std::map<u16, i32> m_UseCount;
};

SUserDataPool& Pool()
{
    static SUserDataPool s_Pool;
    return s_Pool;
}

class CPoolLock
{
public:
    CPoolLock() { ThreadSpinWordLock(&Pool().m_Lock); }
    ~CPoolLock() { ThreadSpinWordUnlock(&Pool().m_Lock); }
    CPoolLock(const CPoolLock&) = delete;
    CPoolLock& operator=(const CPoolLock&) = delete;
};

// Counts up from the last value handed out to the next one that holds no reference, skipping 0. The
// free list is empty when this runs, so a value with no reference is free; after a wrap the values
// still in use are passed over instead of being handed out twice.
u16 CountUpToFreeValue(SUserDataPool& pool)
{
    for (u32 tries = 0; tries < 0x10000; ++tries)
    {
        ++pool.m_NumSpawnedObjects;
        if (pool.m_NumSpawnedObjects == 0)
            continue;
        auto it = pool.m_UseCount.find(pool.m_NumSpawnedObjects);
        if (it == pool.m_UseCount.end() || it->second <= 0)
            return pool.m_NumSpawnedObjects;
    }
    return 0;
}
} // namespace

SObjectID CreateObjectIDFromName(const char* name)
{
    return SObjectID(SHash48(name ? name : ""), 0);
}

SObjectID& CreateObjectIDFromName(SObjectID& id, const char* name)
{
    id = CreateObjectIDFromName(name);
    return id;
}

u16 AllocateObjectIdUserData()
{
    SUserDataPool& pool = Pool();
    u16 value = 0;
    {
        CPoolLock lock;
        if (!pool.m_FreeList.empty())
        {
            value = pool.m_FreeList.back();
            pool.m_FreeList.pop_back();
        }
        else
        {
            value = CountUpToFreeValue(pool);
        }
        // The first reference is added under the same lock, so no other caller can see the value as
        // free in between.
        if (value != 0)
            ++pool.m_UseCount[value];
    }
    if (value == 0)
        VD_LOG_ERROR("GAMEOBJECT", "All 65535 object-id user-data values are in use; handing out none.");
    return value;
}

void AddObjectIdUserDataRef(u16 user_data)
{
    if (user_data == 0)
        return;
    CPoolLock lock;
    ++Pool().m_UseCount[user_data];
}

void ReleaseObjectIdUserData(u16 user_data)
{
    if (user_data == 0)
        return;
    bool over_released = false;
    {
        CPoolLock lock;
        SUserDataPool& pool = Pool();
        i32& count = pool.m_UseCount[user_data];
        if (count <= 0)
        {
            // A release without a reference would drive the count negative and put the value on the
            // free list a second time; it is reported and ignored.
            over_released = true;
        }
        else if (--count == 0)
        {
            pool.m_FreeList.push_back(user_data);
        }
    }
#if VD_ASSERTS_ENABLED
    if (over_released && AssertFailed(__FILE__, __LINE__, "g_UserDataUseCount[user_data] > 0"))
        VD_DEBUG_BREAK();
#else
    (void)over_released;
#endif
}

i32 GetObjectIdUserDataUseCount(u16 user_data)
{
    if (user_data == 0)
        return 0;
    CPoolLock lock;
    const SUserDataPool& pool = Pool();
    auto it = pool.m_UseCount.find(user_data);
    return it == pool.m_UseCount.end() ? 0 : it->second;
}

void ResetObjectIdUserData()
{
    CPoolLock lock;
    SUserDataPool& pool = Pool();
    pool.m_NumSpawnedObjects = 0;
    pool.m_FreeList.clear();
    pool.m_UseCount.clear();
}
