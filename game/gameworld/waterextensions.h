// Water extensions: the process-wide manager that collects water contacts from the physics side,
// keeps the impact tunables, turns contacts into impacts and static-splash hits into splash records,
// and the CWaterExtensions game object that configures it from world data.
#pragma once

#include <atomic>

#include "game/gameobject/gameobject.h"
#include "libs/corelibs/base/types.h"

/// Contacts kept per frame; further ones in the same frame are dropped.
constexpr u32 WATER_CONTACT_CAPACITY = 128;
/// Static-splash point records.
constexpr u32 WATER_STATIC_POINT_COUNT = 32;
/// The world's sea level.
constexpr f32 WATER_SEA_LEVEL = 1024.0f;

/// One contact of an object with the water (32 bytes).
class CDebugMenu;

struct SWaterContact
{
    f32 m_Position[3];
    f32 m_Mass;
    f32 m_Velocity[3];
    i32 m_Kind; // 0 default object, 1 big object, other: debug only
};
static_assert(sizeof(SWaterContact) == 32, "contact records are 32 bytes");

/// The tunables of one impact kind.
struct SWaterImpactLayer
{
    f32 m_SpeedThreshold = 0.5f;
    f32 m_MinSpeed = 0.0f;
    f32 m_MaxSpeed = 10.0f;
    f32 m_MinMass = 0.0f;
    f32 m_MaxMass = 100.0f;
    f32 m_StartRadius = 1.0f;
    f32 m_EndRadius = 4.0f;
    f32 m_Time = 2.4f;
    f32 m_StartStrength = 0.5f;
    f32 m_EndStrength = 0.2f;
    u8 m_SoundParameterIndex = 255;
    u32 m_SlotCount = 128;
    u32 m_SlotsInUse = 0;
};

/// What one contact above its kind's threshold starts: the effect at the position with its "Velocity"
/// and "PhysicsImpulse" parameters, and a surface ripple.
struct SWaterImpact
{
    i32 m_Kind;
    f32 m_Position[3];
    f32 m_Velocity[3];
    f32 m_Impulse;
    f32 m_RippleStartRadius;
    f32 m_RippleEndRadius;
    f32 m_RippleTime;
    f32 m_RippleStartStrength;
    f32 m_RippleEndStrength;
};

/// A static-splash point: hit position and surface normal.
struct SWaterStaticPoint
{
    f32 m_Position[3];
    f32 m_Normal[3];
};

/// Receives the impacts the collision update starts (the effect and sound systems); may be null.
typedef void (*WaterImpactCallback)(const SWaterImpact& impact, void* user_data);

class CWaterExtensionsManager
{
public:
    CWaterExtensionsManager();
    /// Takes its wave-splash console variables off the console again.
    ~CWaterExtensionsManager();
    CWaterExtensionsManager(const CWaterExtensionsManager&) = delete;
    CWaterExtensionsManager& operator=(const CWaterExtensionsManager&) = delete;

    /// Nothing while SlashEnable is off. The first call with it on registers the console variables
    /// "SlashSpeedMod", "SlashHeightCheck", "SlashHeightRadius" and "UpdateWindDirectionEnable" (under
    /// "Dev|Graphics|Water|"). The splashes themselves need the splash effect loaded, the camera and the
    /// water simulation's wave heights; until those exist no splash starts.
    void UpdateWaveSplashes();
    bool AreWaveSplashVariablesRegistered() const { return m_SplashVariablesRegistered; }

    /// Records a contact for the next UpdateWaterCollisions; the stored record, or null when 128 are
    /// stored already (the count still counts the call). Any thread, never during the collision update.
    SWaterContact* AddWaterContact(const f32* position, const f32* velocity, f32 mass, i32 kind);
    /// Contacts reported since the last update (may exceed 128).
    u32 GetContactCount() const { return m_ContactCount.load(); }
    /// Turns the stored contacts (at most 128) into impacts and clears the count; returns the number of
    /// impacts started.
    u32 UpdateWaterCollisions();
    /// Returns impact slots whose effects ended; without an effect system every slot ends at once.
    void RecycleImpactSlots();

    /// A finished static-splash probe with its hit point, surface normal and the water's wind
    /// direction (x, z): accepted when the surface faces the wind and is steep; an accepted hit takes a
    /// free record, or the oldest one in use. True when accepted.
    bool HandleStaticSplashHit(const f32* hit_point, const f32* normal, const f32* wind_xz);
    u32 GetStaticPointsInUse() const { return m_StaticInUseCount; }
    /// The in-use static point at an age index (0 = oldest).
    const SWaterStaticPoint& GetStaticPoint(u32 index) const;

    /// Adds the debug-menu entries over the tunables (when a menu exists) and seeds the random state from
    /// the clock's real time; once.
    void BuildDebugMenu();
    u32 GetRandomState() const { return m_RandomState; }

    /// Reads the keys of a CWaterExtensions object's properties; missing keys keep their value.
    void SetWaterExtensionsProperties(const SRuntimeContainerInstance& properties);

    void SetImpactCallback(WaterImpactCallback callback, void* user_data)
    {
        m_ImpactCallback = callback;
        m_ImpactUserData = user_data;
    }

    SWaterImpactLayer m_Default;
    SWaterImpactLayer m_BigObject;
    bool m_SlashEnable = false;
    f32 m_SlashSpeedMod = 0.75f;
    f32 m_SlashHeightRadius = 150.0f;
    f32 m_SlashHeightCheck = 1.1f;
    bool m_UpdateWindDirectionEnable = true;
    bool m_DebugImpactSpheres = false;
    bool m_DebugStaticImpactSpheres = false;
    f32 m_StaticNormalCheck = 0.7f;
    f32 m_StaticMinWindFacing = 0.2f;
    f32 m_StaticCamDistance = 200.0f;
    f32 m_StaticWindDirDistance = 100.0f;
    f32 m_StaticMinSpeed = 0.0f;
    f32 m_StaticMaxSpeed = 3.0f;
    f32 m_StaticWaveHeightThreshold = 0.7f;
    f32 m_StaticMinWaveHeight = 0.0f;
    f32 m_StaticMaxWaveHeight = 5.0f;
    f32 m_StaticStartRadius = 3.0f;
    f32 m_StaticEndRadius = 6.0f;
    f32 m_StaticTime = 3.2f;
    f32 m_StaticStartStrength = 0.4f;
    f32 m_StaticEndStrength = 0.1f;

private:
    CDebugMenu* m_Menu = nullptr;
    bool m_MenuBuilt = false;
    u32 m_RandomState = 0;
    SWaterContact m_Contacts[WATER_CONTACT_CAPACITY];
    std::atomic<u32> m_ContactCount{0};
    SWaterStaticPoint m_StaticPoints[WATER_STATIC_POINT_COUNT];
    u32 m_StaticInUseRead = 0;
    u32 m_StaticInUseCount = 0;
    WaterImpactCallback m_ImpactCallback = nullptr;
    void* m_ImpactUserData = nullptr;
    bool m_SplashVariablesRegistered = false;
};

/// Creates the process's manager unless one exists; returns it.
CWaterExtensionsManager* WaterExtensionsCreate();
/// Destroys the process's manager and clears the pointer.
void WaterExtensionsDestroy();
/// The process's manager, or null.
CWaterExtensionsManager* WaterExtensionsGetInstance();
/// The physics side's hand-over: dropped (null) while no manager exists.
SWaterContact* WaterProxyAddWaterContact(const f32* position, const f32* velocity, f32 mass, i32 kind);
/// The sea level the water proxy reports.
inline f32 WaterProxyGetSeaLevel()
{
    return WATER_SEA_LEVEL;
}

/// The world object that configures the water extensions: hands its properties to the manager,
/// applies them in the deferred step and registers no update phases.
class CWaterExtensions : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CWaterExtensions, CGameObject)
public:
    void SetProperties(const SRuntimeContainerInstance& container, SSetPropertiesContext* context) override;
    void SetPropertiesDeferred() override;
    bool DoesSetPropertiesDeferred() const override { return true; }
    bool ShouldUpdate() const override { return false; }
    u32 GetUpdateFlags() const override { return 0; }
    bool GetTransform(CMatrix4f& world) const override;
};
