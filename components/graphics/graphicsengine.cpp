// The null graphics engine, its camera manager, light list, post-effect parameters and handle tables.
#include "components/graphics/graphicsengine.h"

#include <cstring>

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/assert.h"
#include "libs/corelibs/log.h"

namespace NGraphicsEngine
{
u32 CHandleTable::Acquire(const char* name)
{
    if (!name || !*name)
        return 0;
    if (const u32 found = Find(name))
        return found;
    m_Names.emplace_back(name);
    return static_cast<u32>(m_Names.size());
}

u32 CHandleTable::Find(const char* name) const
{
    if (!name)
        return 0;
    for (size_t i = 0; i < m_Names.size(); ++i)
        if (m_Names[i] == name)
            return static_cast<u32>(i + 1);
    return 0;
}

const char* CHandleTable::GetName(u32 handle) const
{
    return handle >= 1 && handle <= m_Names.size() ? m_Names[handle - 1].c_str() : nullptr;
}

bool CGraphicsEngine::Init(const Base::SAppSystemStartup*)
{
    VD_LOG_INFO("Graphics", "Graphics stand-in: no full render");
    return true;
}

void CGraphicsEngine::SetCursorType(i32 type)
{
    VD_ASSERT(type <= 3);
    if (type > 3)
        return;
    m_CursorType = type;
}

i32 CGraphicsEngine::RegisterRenderBlockType(const char* name)
{
    if (!name)
        return -1;
    for (u32 i = 0; i < RENDER_BLOCK_TYPE_COUNT; ++i)
    {
        if (!m_BlockTypes[i].m_Name)
        {
            m_BlockTypes[i].m_Name = name;
            m_BlockTypes[i].m_Enabled = true;
            return static_cast<i32>(i);
        }
    }
    return -1;
}

SRenderBlockType* CGraphicsEngine::GetRenderBlockType(u32 index)
{
    if (index >= RENDER_BLOCK_TYPE_COUNT || !m_BlockTypes[index].m_Name)
        return nullptr;
    return &m_BlockTypes[index];
}

i32 CGraphicsEngine::FindRenderBlockType(const char* name) const
{
    if (!name)
        return -1;
    for (u32 i = 0; i < RENDER_BLOCK_TYPE_COUNT; ++i)
        if (m_BlockTypes[i].m_Name && std::strcmp(m_BlockTypes[i].m_Name, name) == 0)
            return static_cast<i32>(i);
    return -1;
}

void* CLightManager::CreatePointLight(const void*)
{
    return nullptr;
}

void* CLightManager::CreateSpotLight(const void*, u32, u32)
{
    return nullptr;
}

void CLightManager::RemoveLight(void*)
{
}

void CPostEffectsManager::SetParameter(u32 index, f32 value, f32 weight)
{
    if (index >= PARAMETER_COUNT)
        return;
    const f32 w = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    m_Parameters[index] += (value - m_Parameters[index]) * w;
}

f32 CPostEffectsManager::GetParameter(u32 index) const
{
    return index < PARAMETER_COUNT ? m_Parameters[index] : 0.0f;
}

void GraphicsRegisterSystems()
{
    GameSystemSetCreatorFactory("CGraphicsEngine", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CGraphicsEngine>(name);
    });
    GameSystemSetCreatorFactory("CCameraManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CCameraManager>(name);
    });
}
} // namespace NGraphicsEngine
