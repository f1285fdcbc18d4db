// The character manager's two AI passes that the Run state's AI jobs run on fragment workers, the
// character's nav-mesh placement, and the AI world's entity lock and nav-mesh query.
#include "game/character/charactermanager.h"

namespace
{
// Search ranges of the nav-mesh placement: horizontal, then vertical.
constexpr f32 NAV_MESH_HORIZONTAL_RANGE = 2.0f;
constexpr f32 NAV_MESH_VERTICAL_RANGE = 0.5f;

INavMeshQuery* s_NavMeshQuery = nullptr;
} // namespace

std::mutex& AiWorldLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

INavMeshQuery* AiGetNavMeshQuery()
{
    return s_NavMeshQuery;
}

void AiSetNavMeshQuery(INavMeshQuery* query)
{
    s_NavMeshQuery = query;
}

void CCharacter::UpdateAiNavMeshPosition()
{
    std::lock_guard<std::mutex> lock(AiWorldLock());
    SAiEntityData* data = m_AiEntity.GetEntityData();
    if (!data)
        return;
    const CVector3f position = GetPosition();
    CVector3f point;
    i32 face = AI_NAV_MESH_NO_FACE;
    INavMeshQuery* query = AiGetNavMeshQuery();
    if (query && query->FindNearestPoint(position, NAV_MESH_HORIZONTAL_RANGE, NAV_MESH_VERTICAL_RANGE, &point, &face))
    {
        data->m_Flags |= AI_ENTITY_FLAG_ON_NAV_MESH;
        data->m_NavMeshPosition = point;
    }
    else
    {
        data->m_Flags &= ~AI_ENTITY_FLAG_ON_NAV_MESH;
        data->m_NavMeshPosition = position;
    }
    data->m_NavMeshFace = face;
}

void CCharacterManager::UpdateAiAvatars(f32 dt)
{
    m_AiGuard.Enter();
    for (const boost::shared_ptr<CCharacter>& character : m_Characters)
    {
        CAvatar* controller = character->GetController();
        if (character->IsEnabled() && controller && !character->IsPlayerCharacter())
            controller->UpdateAI(dt);
    }
    m_AiGuard.Leave();
}

void CCharacterManager::UpdateAiNavMeshPositions()
{
    m_AiGuard.Enter();
    for (const boost::shared_ptr<CCharacter>& character : m_Characters)
        if (character->IsEnabled() && !character->IsPlayerCharacter())
            character->UpdateAiNavMeshPosition();
    m_AiGuard.Leave();
}
