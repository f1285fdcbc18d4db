// Typed game-object references: look an id up, check the class and hand out a shared or weak
// reference of the expected type, with a message naming the requester when that fails.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectmap.h"

/// Logs the failed resolution of a reference on channel "GAMEOBJECT": "Invalid reference id %s in %s"
/// when `found` is null, else "Invalid reference type, found %s but expected %s, id %s in %s".
void GameObjectReportInvalidReference(const SObjectID& id, const CGameObject* found, const char* expected_type,
                                      const char* owner);
/// Logs on channel "RTTI" that an object is not of the type a cast asked for.
void GameObjectReportInvalidCast(const CGameObject* object, const char* expected_type);

/// The object as a T when it is one (IsKindOf); else empty, with a line on channel "RTTI".
template <class T>
boost::shared_ptr<T> GameObjectCast(const boost::shared_ptr<CGameObject>& object)
{
    if (!object)
        return boost::shared_ptr<T>();
    if (!object->IsKindOf(T::StaticTypeId()))
    {
        GameObjectReportInvalidCast(object.get(), T::StaticTypeId().m_Name);
        return boost::shared_ptr<T>();
    }
    return boost::static_pointer_cast<T>(object);
}

/// Finds the live object of the id and checks that it is a T. True and the object in `out` on success;
/// false and an empty `out` otherwise. An empty id fails silently; a missing object or one of another
/// class is logged with `owner` naming the requester.
template <class T>
bool GetGameObjectByID(const SObjectID& id, boost::shared_ptr<T>& out, const char* owner)
{
    out.reset();
    if (!id.IsValid())
        return false;
    boost::shared_ptr<CGameObject> object;
    if (!FindGameObjectByID(id, object))
    {
        GameObjectReportInvalidReference(id, nullptr, T::StaticTypeId().m_Name, owner);
        return false;
    }
    if (!object->IsKindOf(T::StaticTypeId()))
    {
        GameObjectReportInvalidReference(id, object.get(), T::StaticTypeId().m_Name, owner);
        return false;
    }
    out = boost::static_pointer_cast<T>(object);
    return true;
}

/// GetGameObjectByID under the names other callers use.
template <class T>
bool FindGameObjectByIdAs(const SObjectID& id, boost::shared_ptr<T>& out, const char* owner)
{
    return GetGameObjectByID<T>(id, out, owner);
}
template <class T>
bool ResolveObjectReference(const SObjectID& id, boost::shared_ptr<T>& out, const char* owner)
{
    return GetGameObjectByID<T>(id, out, owner);
}

/// The same check, keeping a weak reference (empty on failure).
template <class T>
bool ResolveReference(const SObjectID& id, boost::weak_ptr<T>& out, const char* owner)
{
    boost::shared_ptr<T> object;
    bool found = GetGameObjectByID<T>(id, object, owner);
    out = object;
    return found;
}
