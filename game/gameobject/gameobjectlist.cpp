// Removal from a game object list.
#include "game/gameobject/gameobjectlist.h"

#include <boost/shared_ptr.hpp>

void CGameObjectList::Remove(const CGameObject* object)
{
    size_t i = 0;
    while (i < m_Objects.size())
    {
        const boost::shared_ptr<CGameObject> held = m_Objects[i].lock();
        const bool expired = !held;
        const bool match = held && held.get() == object;
        if (expired || match)
        {
            // The last entry fills the place, which is then examined again.
            m_Objects[i] = m_Objects.back();
            m_Objects.pop_back();
            if (match)
                return;
            continue;
        }
        ++i;
    }
}
