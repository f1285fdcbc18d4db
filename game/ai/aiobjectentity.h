// AI entities of game objects: the member object through which a game object enters the AI entity
// registry under a type, is named by its object id (alias), and leaves it again.
#pragma once

#include "game/ai/aientityregistry.h"

class CAiObjectEntity
{
public:
    /// The registry the entities use; null makes every operation do nothing (the AI system is gone).
    static void SetRegistry(SAiEntityRegistry* registry);
    static SAiEntityRegistry* GetRegistry();

    virtual ~CAiObjectEntity() { Unregister(); }

    /// Enters the object under `type` (the payload's object pointer set, the valid bit as given);
    /// asserts "m_Handle == AI_ENTITY_INVALID_HANDLE"; false when the registry is full.
    bool Register(i32 type, void* object, bool valid);
    /// Names the entity by an object id: a previous name is removed first; an id whose three name
    /// words are 0 leaves it unnamed; a full alias map or an id held by another entity logs a warning
    /// and leaves it unnamed.
    void SetName(SAiObjectId id);
    void UnregisterName();
    /// Releases the record (OnRemove), the name and the handle; nothing without a handle or registry.
    void Unregister();
    /// The registry record under the registry lock; null when stale.
    SAiEntityInstance* GetEntityData() const;

    u32 GetHandle() const { return m_Handle; }
    bool IsNamed() const { return m_Named; }

protected:
    /// Called with the record when the entity is unregistered: drops the name and clears the valid bit.
    virtual void OnRemove(SAiEntityInstance* record);

private:
    u32 m_Handle = AI_ENTITY_INVALID_HANDLE;
    SAiObjectId m_ObjectId = {{0, 0, 0, 0}};
    bool m_Named = false;
};

/// The text of an object id in the warnings ("hash:%016llx").
void AiObjectIdText(SAiObjectId id, char* out, u32 size);
