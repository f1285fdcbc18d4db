// The UI manager's tags, scenes and points of interest.
#include "game/ui/uimanager.h"

#include <algorithm>
#include <cstdio>

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/base/log.h"

bool CUIManager::Init(const Base::SAppSystemStartup*)
{
    SetUIManager(this);
    return true;
}

void CUIManager::Shutdown()
{
    if (GetUIManager() == this)
        SetUIManager(nullptr);
}

const CUIManager::STag* CUIManager::FindTag(u32 tag_hash, bool group) const
{
    for (const STag& tag : m_Tags)
        if (tag.m_Hash == tag_hash && tag.m_Group == group)
            return &tag;
    return nullptr;
}

CUIManager::STag* CUIManager::FindTag(u32 tag_hash, bool group)
{
    return const_cast<STag*>(static_cast<const CUIManager*>(this)->FindTag(tag_hash, group));
}

bool CUIManager::AddVisibilityTag(u32 tag_hash, bool group)
{
    if (FindTag(tag_hash, group))
        return false;
    m_Tags.push_back(STag{tag_hash, group, false});
    return true;
}

void CUIManager::SetTag(u32 tag_hash, bool group, bool value, const char* source, i32 line)
{
    if (STag* tag = FindTag(tag_hash, group))
    {
        tag->m_Set = value;
        return;
    }
    char name[16];
    std::snprintf(name, sizeof(name), "%08x", tag_hash);
    if (group)
        VD_LOG_WARNING("UI VISIBILITY", "Group Tag %s cannot be set to Active by %s(%d) because it doesn't exist.",
                       name, source ? source : "", line);
    else
        VD_LOG_WARNING("UI VISIBILITY", "Tag %s cannot be set to Active by %s(%d) because it doesn't exist.", name,
                       source ? source : "", line);
}

void CUIManager::SetVisibilityTag(u32 tag_hash, bool value, const char* source, i32 line)
{
    SetTag(tag_hash, false, value, source, line);
}

void CUIManager::SetGroupVisibilityTag(u32 tag_hash, bool value, const char* source, i32 line)
{
    SetTag(tag_hash, true, value, source, line);
}

bool CUIManager::IsVisibilityTagSet(u32 tag_hash) const
{
    const STag* tag = FindTag(tag_hash, false);
    return tag && tag->m_Set;
}

bool CUIManager::IsGroupVisibilityTagSet(u32 tag_hash) const
{
    const STag* tag = FindTag(tag_hash, true);
    return tag && tag->m_Set;
}

void CUIManager::ActivateScene(u32 scene_hash)
{
    if (!IsSceneActive(scene_hash))
        m_ActiveScenes.push_back(scene_hash);
}

void CUIManager::DeactivateScene(u32 scene_hash)
{
    m_ActiveScenes.erase(std::remove(m_ActiveScenes.begin(), m_ActiveScenes.end(), scene_hash), m_ActiveScenes.end());
}

bool CUIManager::IsSceneActive(u32 scene_hash) const
{
    return std::find(m_ActiveScenes.begin(), m_ActiveScenes.end(), scene_hash) != m_ActiveScenes.end();
}

void CUIManager::SetPointOfInterest(u32 id, const CVector3f& position)
{
    for (SPoint& point : m_Points)
    {
        if (point.m_Id == id)
        {
            point.m_Position = position;
            return;
        }
    }
    m_Points.push_back(SPoint{id, position});
}

void CUIManager::RemovePointOfInterest(u32 id)
{
    m_Points.erase(std::remove_if(m_Points.begin(), m_Points.end(), [id](const SPoint& p) { return p.m_Id == id; }),
                   m_Points.end());
}

const CVector3f* CUIManager::FindPointOfInterest(u32 id) const
{
    for (const SPoint& point : m_Points)
        if (point.m_Id == id)
            return &point.m_Position;
    return nullptr;
}

void UIRegisterSystem()
{
    GameSystemSetCreatorFactory("CUIManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CUIManager>(name);
    });
}

void CUIManager::StartPreRender(f32, f32)
{
    ++m_PreRenders;
}
