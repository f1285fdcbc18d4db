// Landscape extensions: the vegetation zone callback that loads per-zone vegetation data as the
// climate zones change, and the smoothed wind occlusion around the sound listener.
#pragma once

#include "libs/corelibs/base/types.h"

/// Zone slots of the vegetation zone callback.
constexpr u32 VEGETATION_ZONE_COUNT = 8;

/// Zone states.
enum EVegetationZoneState : i32
{
    E_VEGETATION_ZONE_NONE = 0,
    E_VEGETATION_ZONE_LOADING = 1,
    E_VEGETATION_ZONE_LOADED = 2,
};

/// What the callback needs of the resource loading and the vegetation system (one container per slot).
class IVegetationZoneHost
{
public:
    virtual ~IVegetationZoneHost() {}
    /// Starts loading the file into the slot's container.
    virtual void LoadZone(u32 slot, const char* path) = 0;
    /// The container's loading status: 1 to 3 while loading, 4 once done.
    virtual i32 GetLoadingStatus(u32 slot) const = 0;
    /// Advances the container's loading once.
    virtual void AdvanceLoading(u32 slot, void* arg) = 0;
    /// Releases the slot's objects.
    virtual void ReleaseZone(u32 slot) = 0;
    /// Tells the vegetation system that a zone is loaded.
    virtual void AnnounceZoneLoaded(u32 zone) = 0;
};

class CVegetationZoneCallback
{
public:
    explicit CVegetationZoneCallback(IVegetationZoneHost* host) : m_Host(host) {}

    /// Loads "<root>/zone_<n>/vegetation_<n>.bl" into slot n; false (nothing started) for a zone outside
    /// 0..7 or a path longer than 255 characters.
    bool OnLoadZone(const char* root_path, u32 zone);
    void OnUnloadZone(u32 zone);
    void OnUnloadAllZones();
    /// Advances loading slots; a slot that finishes re-announces every loaded zone.
    void Update(void* arg);
    i32 GetZoneState(u32 zone) const { return zone < VEGETATION_ZONE_COUNT ? m_States[zone] : E_VEGETATION_ZONE_NONE; }

private:
    IVegetationZoneHost* m_Host;
    i32 m_States[VEGETATION_ZONE_COUNT] = {};
};

/// The world around the listener that one wind-occlusion update reads: listener position, the
/// weather's wind direction and a ray cast that gives the hit fraction (1 or more for no hit).
struct SWindOcclusionInputs
{
    f32 m_Listener[3];
    f32 m_Wind[3];
    f32 (*m_CastRay)(const f32* from, const f32* to, void* user_data);
    void* m_UserData;
};

/// The wind-occlusion display switch: the console variable "sound_wind_occlusion_show" and the debug-menu
/// entry "Dev|Sound|Show wind occlusion" (registered when the extensions are constructed).
constexpr const char* WIND_OCCLUSION_VARIABLE = "sound_wind_occlusion_show";
constexpr const char* WIND_OCCLUSION_MENU_PATH = "Dev|Sound|Show wind occlusion";
bool& LandscapeExtensionsShowWindOcclusion();

/// The occlusion target of a hit fraction: 0 for no hit, 1 - 0.98 f above 0.02, else 1; squared.
f32 WindOcclusionTarget(f32 hit_fraction);
/// Three draws of the engine's shared generator: u1 and u2 in [-1, 1), u3 in [1, 2).
void WindOcclusionDraw(u32* state, f32* u1, f32* u2, f32* u3);
/// Sine by the fast parabola approximation, for angles in [-pi, pi].
f32 FastSin(f32 angle);

class CLandscapeExtensions
{
public:
    CLandscapeExtensions();
    ~CLandscapeExtensions();
    CLandscapeExtensions(const CLandscapeExtensions&) = delete;
    CLandscapeExtensions& operator=(const CLandscapeExtensions&) = delete;

    /// The living instance, or null.
    static CLandscapeExtensions* GetInstance();

    /// Creates the vegetation zone callback over the host unless one exists.
    void Initialize(IVegetationZoneHost* host);
    /// Destroys the callback.
    void Shutdown();
    CVegetationZoneCallback* GetZoneCallback() const { return m_ZoneCallback; }

    /// One update: a random ray from the listener against the wind, its target, and the stored value
    /// moved toward it by at most 0.01. Without inputs the value stays. Returns the stored value.
    f32 UpdateWindOcclusion(const SWindOcclusionInputs* inputs, u32* random_state);
    /// Moves the stored value toward a target by at most 0.01, within [0, 1].
    f32 StepWindOcclusion(f32 target);
    f32 GetWindOcclusion() const { return m_WindOcclusion; }

private:
    f32 m_WindOcclusion = 0.0f;
    CVegetationZoneCallback* m_ZoneCallback = nullptr;
};
