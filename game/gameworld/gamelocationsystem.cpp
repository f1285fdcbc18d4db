// The game location system: the world file, the location requests and the loading state.
#include "game/gameworld/gamelocationsystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/filesystem/runtimecontainerloader.h"
#include "libs/corelibs/base/assert.h"

bool CGameLocationSystem::Create(const char* path)
{
    if (!path || !*path)
    {
        Shutdown();
        return false;
    }
    CRuntimeContainerLoader file(path);
    return CreateFrom(path, file.GetRoot());
}

bool CGameLocationSystem::CreateFrom(const char* path, const SRuntimeContainerInstance* root)
{
    Shutdown();
    if (!path || !*path || !root)
        return false;
    m_LocationCount = root->GetChildCount();
    m_Path = path;
    m_Created = true;
    return true;
}

bool CGameLocationSystem::IsKnown(u32 name_hash) const
{
    return m_Loading == name_hash || std::find(m_Pending.begin(), m_Pending.end(), name_hash) != m_Pending.end() ||
           IsLoaded(name_hash);
}

bool CGameLocationSystem::RequestLoad(u32 name_hash)
{
    if (!m_Created || name_hash == 0 || IsKnown(name_hash))
        return false;
    m_Pending.push_back(name_hash);
    return true;
}

void CGameLocationSystem::Update()
{
    if (m_Loading != 0)
    {
        m_Loaded.push_back(m_Loading);
        m_Loading = 0;
    }
    if (!m_Pending.empty())
    {
        m_Loading = m_Pending.front();
        m_Pending.erase(m_Pending.begin());
    }
}

u32 CGameLocationSystem::GetLoadingState() const
{
    if (m_Loading != 0)
        return E_GAME_LOCATIONS_LOADING;
    return m_Pending.empty() ? E_GAME_LOCATIONS_IDLE : E_GAME_LOCATIONS_PENDING;
}

bool CGameLocationSystem::IsLoaded(u32 name_hash) const
{
    return std::find(m_Loaded.begin(), m_Loaded.end(), name_hash) != m_Loaded.end();
}

void CGameLocationSystem::UnloadAll()
{
    m_Loading = 0;
    m_Pending.clear();
    m_Loaded.clear();
}

void CGameLocationSystem::Shutdown()
{
    UnloadAll();
    m_Path.clear();
    m_LocationCount = 0;
    m_Created = false;
    m_CloseLocationsEnabled = true;
}

bool GameLocationsDisabledByArguments(i32 count, const char* const* arguments)
{
    if (!arguments)
        return false;
    for (i32 i = 0; i < count; ++i)
        if (arguments[i] && std::strcmp(arguments[i], GAMEWORLD_DISABLE_CLOSE_LOCATIONS_OPTION) == 0)
            return true;
    return false;
}

void CGameLocationSystem::SetPosition(const CVector3f& camera, const CVector3f& centre, f32 speed_factor_a,
                                      f32 speed_factor_b)
{
    const auto finite = [](const CVector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    VD_ASSERT(finite(camera) && finite(centre));
    if (!finite(camera) || !finite(centre))
        return;
    m_CameraPosition = camera;
    m_Centre = centre;
    m_SpeedFactorA = speed_factor_a;
    m_SpeedFactorB = speed_factor_b;
}
