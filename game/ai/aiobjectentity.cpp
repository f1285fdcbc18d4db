// AI entities of game objects.
#include "game/ai/aiobjectentity.h"

#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
SAiEntityRegistry* s_Registry = nullptr;
} // namespace

void CAiObjectEntity::SetRegistry(SAiEntityRegistry* registry)
{
    s_Registry = registry;
}

SAiEntityRegistry* CAiObjectEntity::GetRegistry()
{
    return s_Registry;
}

void AiObjectIdText(SAiObjectId id, char* out, u32 size)
{
    snprintf(out, size, "hash:%016llx", static_cast<unsigned long long>(id.Value()));
}

bool CAiObjectEntity::Register(i32 type, void* object, bool valid)
{
    SAiEntityRegistry* reg = s_Registry;
    if (!reg || !reg->m_Lock)
        return false;
    VD_ASSERT_TEXT(m_Handle == AI_ENTITY_INVALID_HANDLE, "m_Handle == AI_ENTITY_INVALID_HANDLE");
    if (m_Handle != AI_ENTITY_INVALID_HANDLE)
        return false;
    CScopedMutexLock lock(*reg->m_Lock);
    u32 handle = AI_ENTITY_INVALID_HANDLE;
    SAiEntityInstance* record = AiEntityAllocateRecord(reg, &handle);
    if (!record)
        return false;
    m_Handle = handle;
    memset(static_cast<void*>(&record->m_Payload), 0, sizeof(record->m_Payload));
    static const f32 s_Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(record->m_Payload.m_Transform, s_Identity, sizeof(s_Identity));
    record->m_Payload.m_Object = object;
    record->m_Type = type;
    record->m_Flags = valid ? AI_ENTITY_FLAG_VALID : 0u;
    AiEntityTypeIndexAdd(reg, record);
    return true;
}

void CAiObjectEntity::SetName(SAiObjectId id)
{
    SAiEntityRegistry* reg = s_Registry;
    VD_ASSERT_TEXT(m_Handle != AI_ENTITY_INVALID_HANDLE, "m_Handle != AI_ENTITY_INVALID_HANDLE");
    if (!reg || m_Handle == AI_ENTITY_INVALID_HANDLE)
        return;
    UnregisterName();
    m_ObjectId = id;
    if (!id.IsValid())
        return;
    char text[32];
    switch (AiEntityAddAlias(reg, id, m_Handle))
    {
    case E_AIALIAS_OK:
        m_Named = true;
        break;
    case E_AIALIAS_FULL:
        AiObjectIdText(id, text, sizeof(text));
        VD_LOG_ERROR("AI", "Failed to register entity with name '%s', too many entities", text);
        break;
    case E_AIALIAS_TAKEN:
    {
        const u32 holder = AiEntityFindByAlias(reg, id);
        VD_ASSERT_TEXT(holder != AI_ENTITY_INVALID_HANDLE, "handle != AI_ENTITY_INVALID_HANDLE");
        const SAiEntityInstance* other = GetAiEntityDataByHandle(reg, holder);
        AiObjectIdText(id, text, sizeof(text));
        VD_LOG_ERROR("AI", "Failed to register entity with name '%s', it's already registered as %s", text,
                     other ? AiEntityGetTypeName(other->m_Type) : "");
        break;
    }
    default:
        break;
    }
}

void CAiObjectEntity::UnregisterName()
{
    SAiEntityRegistry* reg = s_Registry;
    VD_ASSERT_TEXT(m_Handle != AI_ENTITY_INVALID_HANDLE, "m_Handle != AI_ENTITY_INVALID_HANDLE");
    if (!reg || !m_Named)
        return;
    VD_ASSERT_TEXT(m_ObjectId.IsValid(), "m_ObjectId.valid()");
    if (SAiEntityInstance* record = GetAiEntityDataByHandle(reg, m_Handle))
        record->m_GroupId = 0;
    AiEntityRemoveAlias(reg, m_ObjectId, m_Handle);
    m_Named = false;
}

void CAiObjectEntity::OnRemove(SAiEntityInstance* record)
{
    if (m_Named)
        UnregisterName();
    record->m_Flags &= ~AI_ENTITY_FLAG_VALID;
}

void CAiObjectEntity::Unregister()
{
    SAiEntityRegistry* reg = s_Registry;
    if (m_Handle == AI_ENTITY_INVALID_HANDLE || !reg || !reg->m_Lock)
        return;
    CScopedMutexLock lock(*reg->m_Lock);
    SAiEntityInstance* record = GetAiEntityDataByHandle(reg, m_Handle);
    VD_ASSERT_TEXT(record != nullptr, "instance != NULL");
    if (record)
        OnRemove(record);
    if (m_Named)
        UnregisterName();
    AiEntityFree(reg, m_Handle);
    m_Handle = AI_ENTITY_INVALID_HANDLE;
}

SAiEntityInstance* CAiObjectEntity::GetEntityData() const
{
    SAiEntityRegistry* reg = s_Registry;
    if (!reg || !reg->m_Lock)
        return nullptr;
    CScopedMutexLock lock(*reg->m_Lock);
    return GetAiEntityDataByHandle(reg, m_Handle);
}
