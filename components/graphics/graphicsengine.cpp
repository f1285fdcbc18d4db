// The null graphics engine, its camera manager, light list, post-effect parameters and handle tables.
#include "components/graphics/graphicsengine.h"

#include <cstring>

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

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

void CGraphicsEngine::RenderFrame()
{
    ++m_FrameCounter;
    if (m_ModePending)
        m_Mode = m_PendingMode;
    m_ModePending = false;
}

bool CGraphicsEngine::ChangeMode(i32 width, i32 height, i32 fullscreen, i32 refresh_rate, bool force)
{
    if (m_ModePending && !force)
        return false;
    SDisplayMode mode = m_Mode;
    if (width >= 0)
        mode.m_Width = width;
    if (height >= 0)
        mode.m_Height = height;
    if (fullscreen >= 0)
        mode.m_Fullscreen = fullscreen;
    if (refresh_rate >= 0)
        mode.m_RefreshRate = refresh_rate;
    m_PendingMode = mode;
    m_ModePending = true;
    return true;
}

void CGraphicsEngine::SetGammaOverride(bool on, f32 gamma)
{
    m_GammaOverride = on;
    m_Gamma = gamma;
}

void CGraphicsEngine::ToggleForce30FPS()
{
    m_Force30FPS = !m_Force30FPS;
    ChangeMode(-1, -1, -1, -1, true);
}

void CGraphicsEngine::TakeScreenshot(const char* file, i32 width, i32 height, i32 factor)
{
    const i32 shot_width = width < 0 ? m_Mode.m_Width : width;
    i32 shot_height = height;
    if (shot_height < 0)
        shot_height = m_Mode.m_Width > 0 ? i32(i64(shot_width) * m_Mode.m_Height / m_Mode.m_Width) : m_Mode.m_Height;
    m_LastScreenshot.m_File = file ? file : "";
    m_LastScreenshot.m_Width = shot_width;
    m_LastScreenshot.m_Height = shot_height;
    m_LastScreenshot.m_Factor = factor;
    VD_LOG_INFO("Graphics", "Take Screenshot: %dx%d", shot_width, shot_height);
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
