// The object-id map: registration holds a user-data reference per entry; lookups copy the weak
// reference (or lock it) under the lock and release references only after leaving it, so no object is
// destroyed under the map's lock.
#include "game/gameobject/gameobjectmap.h"

#include "game/gameobject/gameobject.h"
#include "game/gameobject/objectiduserdata.h"
#include "libs/corelibs/base/assert.h"

void CGameObjectMap::Register(const SObjectID& id, const boost::weak_ptr<CGameObject>& weak_object,
                              const CGameObject* owner)
{
    SEntry replaced;
    {
        CScopedMutexLock lock(m_Mutex);
        AddObjectIdUserDataRef(id.GetUserData());
        SEntry& entry = m_Map[id];
        replaced = entry;
        entry.m_Object = weak_object;
        entry.m_Owner = owner;
    }
    // Checked after leaving the lock: locking the old reference may hand out its last owner.
    if (replaced.m_Owner && replaced.m_Owner != owner)
    {
        boost::weak_ptr<CGameObject> object = replaced.m_Object;
        VD_ASSERT_MSG((object.expired() || object.lock()->IsBeingDeleted()),
                      "Created an object with an ID that is already used.");
    }
}

void CGameObjectMap::Unregister(const SObjectID& id, const CGameObject* owner)
{
    CScopedMutexLock lock(m_Mutex);
    ReleaseObjectIdUserData(id.GetUserData());
    TMap::iterator it = m_Map.find(id);
    if (it != m_Map.end() && (it->second.m_Owner == owner || it->second.m_Object.expired()))
        m_Map.erase(it);
}

boost::weak_ptr<CGameObject> CGameObjectMap::FindWeak(u64 id) const
{
    CScopedMutexLock lock(m_Mutex);
    TMap::const_iterator it = m_Map.find(SObjectID(id));
    return it == m_Map.end() ? boost::weak_ptr<CGameObject>() : it->second.m_Object;
}

bool CGameObjectMap::Find(const SObjectID& id, boost::shared_ptr<CGameObject>& out) const
{
    // Locking only adds an owner, so it may happen under the lock; the reference that `out` held
    // before is released after leaving it.
    boost::shared_ptr<CGameObject> object;
    {
        CScopedMutexLock lock(m_Mutex);
        TMap::const_iterator it = m_Map.find(id);
        if (it != m_Map.end())
            object = it->second.m_Object.lock();
    }
    if (!object)
        return false;
    out.swap(object);
    return true;
}

size_t CGameObjectMap::GetCount() const
{
    CScopedMutexLock lock(m_Mutex);
    return m_Map.size();
}

CGameObjectMap& GetGameObjectMap()
{
    static CGameObjectMap s_Map;
    return s_Map;
}

bool FindGameObjectByID(const SObjectID& id, boost::shared_ptr<CGameObject>& out)
{
    if (!id.IsValid())
        return false;
    return GetGameObjectMap().Find(id, out);
}

bool FindGameObjectByID(u64 id, boost::shared_ptr<CGameObject>& out)
{
    return FindGameObjectByID(SObjectID(id), out);
}
