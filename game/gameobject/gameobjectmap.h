// CGameObjectMap: the process-wide registry from object ids to weak references of live game objects,
// and the lookups that lock an entry into a shared reference.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

#include "engine/property/objectid.h"
#include "libs/corelibs/base/lock.h"

class CGameObject;

class CGameObjectMap
{
public:
    /// The hash of an id is its 64-bit value; the map picks the bucket.
    struct SObjectIDHasher
    {
        size_t operator()(const SObjectID& id) const { return size_t(id.GetValue()); }
    };
    /// An entry: the weak reference, and the object it was made for (identity only, never used to
    /// reach the object).
    struct SEntry
    {
        boost::weak_ptr<CGameObject> m_Object;
        const CGameObject* m_Owner = nullptr;
    };
    typedef boost::unordered_map<SObjectID, SEntry, SObjectIDHasher> TMap;

    CGameObjectMap() = default;
    CGameObjectMap(const CGameObjectMap&) = delete;
    CGameObjectMap& operator=(const CGameObjectMap&) = delete;

    /// Stores the object under the id (replacing the entry) and adds a reference to the id's user
    /// data. Replacing a live object that is not being deleted asserts "Created an object with an ID
    /// that is already used."; the entry is replaced in any case.
    void Register(const SObjectID& id, const boost::weak_ptr<CGameObject>& object, const CGameObject* owner);
    /// Undoes one Register of `owner` under the id: releases the id's user data once and erases the
    /// entry unless it now belongs to another object.
    void Unregister(const SObjectID& id, const CGameObject* owner);
    /// The weak reference stored under the id (empty when none). The object may expire at any time.
    boost::weak_ptr<CGameObject> FindWeak(u64 id) const;
    /// True and the live object in `out` when one is registered under the id; `out` is untouched
    /// otherwise (also for an expired entry).
    bool Find(const SObjectID& id, boost::shared_ptr<CGameObject>& out) const;
    /// Number of entries (live objects, and destroyed ones that are being removed).
    size_t GetCount() const;
    /// Calls f (const SObjectID&, const boost::shared_ptr<CGameObject>&) for every live object of a
    /// snapshot taken under the lock; f runs without the lock, so it may create or destroy objects.
    template <class F>
    void ForEach(F&& f) const
    {
        std::vector<std::pair<SObjectID, boost::weak_ptr<CGameObject>>> snapshot;
        {
            CScopedMutexLock lock(m_Mutex);
            snapshot.reserve(m_Map.size());
            for (const auto& entry : m_Map)
                snapshot.emplace_back(entry.first, entry.second.m_Object);
        }
        for (const auto& entry : snapshot)
        {
            boost::shared_ptr<CGameObject> object = entry.second.lock();
            if (object)
                f(entry.first, object);
        }
    }

private:
    mutable CMutex m_Mutex;
    TMap m_Map;
};

/// The process's one object-id map.
CGameObjectMap& GetGameObjectMap();
/// The registry of live game objects under the name some callers use.
inline CGameObjectMap& GetGameObjectRegistry()
{
    return GetGameObjectMap();
}

/// Looks the id up and locks the object into `out`; true when a live object has the id. `out` stays
/// untouched otherwise. An id without a name part names no object.
bool FindGameObjectByID(const SObjectID& id, boost::shared_ptr<CGameObject>& out);
/// The same for an id given as its 64-bit value.
bool FindGameObjectByID(u64 id, boost::shared_ptr<CGameObject>& out);
/// Calls f (const boost::shared_ptr<CGameObject>&) for every live game object.
template <class F>
void ForEachGameObject(F&& f)
{
    GetGameObjectMap().ForEach([&](const SObjectID&, const boost::shared_ptr<CGameObject>& object) { f(object); });
}
