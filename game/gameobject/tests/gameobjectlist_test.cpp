// Removal from a game object list: which references go and the order of those that stay.
#include "game/gameobject/gameobjectlist.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

namespace
{
TEST(GameObjectList, RemoveTakesTheFirstMatchAndExpiredReferencesBeforeIt)
{
    boost::shared_ptr<CGameObject> a(new CGameObject());
    boost::shared_ptr<CGameObject> b(new CGameObject());
    boost::shared_ptr<CGameObject> c(new CGameObject());
    struct SCase
    {
        std::vector<CGameObject*> m_Entries; ///< null stands for an expired reference
        CGameObject* m_Removed;
        std::vector<CGameObject*> m_Left;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{a.get(), b.get(), a.get()}, a.get(), {a.get(), b.get()}, "[A, B, A] less A: the last entry moves first"},
        {{nullptr, nullptr}, a.get(), {}, "all expired: the list empties"},
        {{nullptr, b.get(), a.get(), nullptr}, a.get(), {b.get()},
         "an expired last entry moved into an examined place is met and goes too"},
        {{a.get(), b.get(), nullptr}, a.get(), {nullptr, b.get()},
         "the walk stops at the match: the expired entry moved into its place stays"},
        {{a.get(), b.get()}, c.get(), {a.get(), b.get()}, "an object not held changes nothing"},
        {{a.get(), nullptr, b.get()}, nullptr, {a.get(), b.get()}, "null only drops the expired references"},
    };
    for (const SCase& c_ : cases)
    {
        SCOPED_TRACE(c_.m_pWhy);
        CGameObjectList list;
        boost::shared_ptr<CGameObject> dead(new CGameObject());
        const boost::weak_ptr<CGameObject> expired = dead;
        dead.reset();
        for (CGameObject* entry : c_.m_Entries)
        {
            if (!entry)
                list.Add(expired);
            else if (entry == a.get())
                list.Add(a);
            else
                list.Add(b);
        }
        list.Remove(c_.m_Removed);
        ASSERT_EQ(list.GetObjects().size(), c_.m_Left.size());
        for (size_t i = 0; i < c_.m_Left.size(); ++i)
            EXPECT_EQ(list.GetObjects()[i].lock().get(), c_.m_Left[i]) << "entry " << i;
    }
}
} // namespace
