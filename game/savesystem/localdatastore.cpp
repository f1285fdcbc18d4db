// The list of local data slots.
#include "game/savesystem/localdatastore.h"

#include <mutex>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"

namespace NSaveLoad
{
namespace
{
std::mutex s_ListLock;
CLocalDataStore* s_First = nullptr;
} // namespace

CLocalDataStore::CLocalDataStore(const char* key, u32 version, u32 kind)
    : m_Key(key ? key : ""), m_KeyHash(HashString(m_Key.c_str())), m_Version(version), m_Kind(kind)
{
    std::lock_guard<std::mutex> lock(s_ListLock);
    m_Next = s_First;
    s_First = this;
}

CLocalDataStore::~CLocalDataStore()
{
    std::lock_guard<std::mutex> lock(s_ListLock);
    for (CLocalDataStore** link = &s_First; *link; link = &(*link)->m_Next)
    {
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
    }
}

ELocalDataResult CLocalDataStore::Load()
{
    CreateDefaultData();
    VD_LOG_VERBOSE("SaveSystem", "No saved data for '%s': the default record stays", m_Key.c_str());
    return E_LOCAL_DATA_CANNOT_OPEN;
}

CLocalDataStore* CLocalDataStore::Find(u32 key_hash)
{
    std::lock_guard<std::mutex> lock(s_ListLock);
    for (CLocalDataStore* store = s_First; store; store = store->m_Next)
        if (store->m_KeyHash == key_hash)
            return store;
    return nullptr;
}

u32 CLocalDataStore::GetCount()
{
    std::lock_guard<std::mutex> lock(s_ListLock);
    u32 count = 0;
    for (CLocalDataStore* store = s_First; store; store = store->m_Next)
        ++count;
    return count;
}
} // namespace NSaveLoad
