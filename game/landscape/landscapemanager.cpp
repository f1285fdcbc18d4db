// The idle landscape manager, the flat terrain and the absent water.
#include "game/landscape/landscapemanager.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/base/log.h"

bool CLandscapeManager::Init(const Base::SAppSystemStartup*)
{
    VD_LOG_INFO("Landscape", "Landscape stand-in: flat terrain at height 0, no water, no weather");
    return true;
}

bool CLandscapeManager::LoadWorld(const char* world, const char* terrain_scene, const char* climate_path)
{
    m_WorldName = world ? world : "";
    m_TerrainSceneName = terrain_scene ? terrain_scene : "";
    m_ClimatePath = climate_path ? climate_path : "";
    return true;
}

void CLandscapeManager::Update(f32, bool forced)
{
    if (m_UpdatesSuspended && !forced)
        return;
    ++m_UpdateCount;
}

void CLandscapeManager::SetTerrainSystemData(const char* name, const void* data, u32 size)
{
    m_TerrainSystemName = name ? name : "";
    const u8* bytes = static_cast<const u8*>(data);
    if (!bytes)
        size = 0;
    m_TerrainSystemData.assign(bytes, bytes + size);
}

f32 CLandscapeManager::GetPrecipitationIntensity(u32) const
{
    return 0.0f;
}

f32 GetTerrainHeight(const CVector3f&)
{
    return 0.0f;
}

bool GetWaterHeight(const CVector3f&, f32* out_height)
{
    if (out_height)
        *out_height = 0.0f;
    return false;
}

void LandscapeRegisterSystem()
{
    GameSystemSetCreatorFactory("CLandscapeManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CLandscapeManager>(name);
    });
}
