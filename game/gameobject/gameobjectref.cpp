// Messages of failed typed references and casts.
#include "game/gameobject/gameobjectref.h"

#include "libs/corelibs/base/log.h"

void GameObjectReportInvalidReference(const SObjectID& id, const CGameObject* found, const char* expected_type,
                                      const char* owner)
{
    SObjectIDText id_text(id);
    const char* owner_text = owner ? owner : "(no info)";
    if (!found)
        VD_LOG_ERROR("GAMEOBJECT", "Invalid reference id %s in %s", id_text.m_Text, owner_text);
    else
        VD_LOG_ERROR("GAMEOBJECT", "Invalid reference type, found %s but expected %s, id %s in %s",
                     found->GetClassName().m_Name, expected_type, id_text.m_Text, owner_text);
}

void GameObjectReportInvalidCast(const CGameObject* object, const char* expected_type)
{
    VD_LOG_ERROR("RTTI", "Cannot cast game object of type %s to %s", object->GetClassName().m_Name, expected_type);
}
