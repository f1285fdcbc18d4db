// Stands in for the landscape, terrain, water and weather until they are built: always idle and ready,
// a flat terrain plane at height 0, no water and an atmosphere without weather.
#pragma once

#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

class CWeather;

/// The atmosphere: it holds no weather.
class CAtmosphere
{
public:
    /// Null: there is no weather.
    CWeather* GetWeather() const { return nullptr; }
    /// The render-time step (render step, frame fraction): no sky to update.
    void UpdateRender(f32, f32) {}
};

class CLandscapeManager : public Base::IAppSystem, public Base::CSingle<CLandscapeManager>
{
public:
    const char* GetName() const override { return "CLandscapeManager"; }
    bool Init(const Base::SAppSystemStartup* params) override;

    /// Records the world's names; nothing streams, so it is loaded at once. Null names are kept empty.
    bool LoadWorld(const char* world, const char* terrain_scene, const char* climate_path);
    const std::string& GetWorldName() const { return m_WorldName; }
    /// Counts one update; nothing is waiting, so the manager stays idle.
    void Update(f32 dt, bool forced);
    u64 GetUpdateCount() const { return m_UpdateCount; }
    /// The frame's other steps: landscape effects after the simulation, the pre-update, render-job wait
    /// and post-render of the render update. Nothing is drawn or streamed here.
    void UpdateEffects() {}
    void PreUpdate(bool, f32) {}
    void WaitOnRender() {}
    void PostRender(f32, f32) {}
    /// The render-time update (render step, frame fraction): nothing to draw, so it only counts.
    void UpdateRender(f32, f32) { ++m_RenderUpdateCount; }
    u64 GetRenderUpdateCount() const { return m_RenderUpdateCount; }
    /// Always true: nothing loads in the background.
    bool IsIdle() const { return true; }
    bool IsReady() const { return true; }
    bool AreClimateZonesLoading() const { return false; }
    void SetFocusPosition(const CVector3f& position) { m_Focus = position; }
    const CVector3f& GetFocusPosition() const { return m_Focus; }
    void SuspendPatchLoading(bool suspend) { m_PatchLoadingSuspended = suspend; }
    bool IsPatchLoadingSuspended() const { return m_PatchLoadingSuspended; }
    void SuspendUpdates(bool suspend) { m_UpdatesSuspended = suspend; }
    bool AreUpdatesSuspended() const { return m_UpdatesSuspended; }
    /// While set the world time holds noon; never set here.
    bool GetNoonLock() const { return false; }

    /// Keeps a copy of a terrain-system file's name and bytes (null data with size 0 clears them).
    void SetTerrainSystemData(const char* name, const void* data, u32 size);
    const std::string& GetTerrainSystemName() const { return m_TerrainSystemName; }
    const std::vector<u8>& GetTerrainSystemData() const { return m_TerrainSystemData; }

    /// Precipitation of a kind (0 rain, 1 snow): 0 without weather.
    f32 GetPrecipitationIntensity(u32 kind) const;
    CAtmosphere* GetAtmosphere() { return &m_Atmosphere; }

private:
    std::string m_WorldName;
    std::string m_TerrainSceneName;
    std::string m_ClimatePath;
    std::string m_TerrainSystemName;
    std::vector<u8> m_TerrainSystemData;
    CVector3f m_Focus;
    u64 m_UpdateCount = 0;
    u64 m_RenderUpdateCount = 0;
    bool m_PatchLoadingSuspended = false;
    bool m_UpdatesSuspended = false;
    CAtmosphere m_Atmosphere;
};

/// The terrain height under a world position: the flat plane, 0.
f32 GetTerrainHeight(const CVector3f& position);
/// The water surface height under a position: false, there is no water.
bool GetWaterHeight(const CVector3f& position, f32* out_height);

/// Puts the stand-in's creator in for "CLandscapeManager".
void LandscapeRegisterSystem();
