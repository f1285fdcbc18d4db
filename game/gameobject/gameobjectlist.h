// A game object that keeps a list of weak references to other game objects, for graph scripts that
// collect objects and remove them again.
#pragma once

#include <boost/weak_ptr.hpp>
#include <vector>

#include "game/gameobject/gameobject.h"

class CGameObjectList : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CGameObjectList, CGameObject)
public:
    /// Appends a reference (an expired one is kept until a removal meets it).
    void Add(const boost::weak_ptr<CGameObject>& object) { m_Objects.push_back(object); }
    /// Removes the first reference to `object` and every expired reference met before it; each removed
    /// place takes the last entry, so the order of the rest changes. An object the list does not hold
    /// only drops the expired references.
    void Remove(const CGameObject* object);
    const std::vector<boost::weak_ptr<CGameObject>>& GetObjects() const { return m_Objects; }

private:
    std::vector<boost::weak_ptr<CGameObject>> m_Objects;
};
