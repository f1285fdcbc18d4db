// Water extensions: contact hand-over and the collision update, static-splash acceptance and its point
// records, the tunables read from world data and the configuring world object.
#include "game/gameworld/waterextensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/appsystem/clock.h"
#include "components/base/consoleregistry.h"
#include "components/base/consolevariable.h"
#include "engine/property/variant.h"
#include "libs/corelibs/base/assert.h"
#include "components/console/debugmenu.h"
#include "libs/profile/profiler.h"

namespace
{
CWaterExtensionsManager* g_WaterExtensions = nullptr;
std::atomic<bool> sIsUpdating{false};

// Clears the updating flag on every path out of the collision update.
struct SUpdatingScope
{
    SUpdatingScope() { sIsUpdating = true; }
    ~SUpdatingScope() { sIsUpdating = false; }
};

f32 Clamp(f32 value, f32 low, f32 high)
{
    return std::min(std::max(value, low), high);
}

// Share of the clamped value in the maximum; 0 for a maximum of 0 (bad tuning data).
f32 Ratio(f32 value, f32 low, f32 high)
{
    return high != 0.0f ? Clamp(value, low, high) / high : 0.0f;
}
} // namespace

CWaterExtensionsManager::CWaterExtensionsManager()
{
    m_BigObject.m_MaxMass = 1000.0f;
    m_BigObject.m_StartRadius = 3.0f;
    m_BigObject.m_EndRadius = 6.0f;
    m_BigObject.m_Time = 3.2f;
    m_BigObject.m_StartStrength = 0.4f;
    m_BigObject.m_EndStrength = 0.1f;
    m_BigObject.m_SlotCount = 64;
    std::memset(m_Contacts, 0, sizeof(m_Contacts));
    std::memset(m_StaticPoints, 0, sizeof(m_StaticPoints));
}

SWaterContact* CWaterExtensionsManager::AddWaterContact(const f32* position, const f32* velocity, f32 mass, i32 kind)
{
    VD_ASSERT(!sIsUpdating);
    u32 slot = m_ContactCount.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= WATER_CONTACT_CAPACITY)
        return nullptr;
    SWaterContact& contact = m_Contacts[slot];
    std::memcpy(contact.m_Position, position, sizeof(contact.m_Position));
    std::memcpy(contact.m_Velocity, velocity, sizeof(contact.m_Velocity));
    contact.m_Mass = mass;
    contact.m_Kind = kind;
    return &contact;
}

u32 CWaterExtensionsManager::UpdateWaterCollisions()
{
    SUpdatingScope scope;
    u32 started = 0;
    u32 count = std::min(m_ContactCount.load(std::memory_order_acquire), WATER_CONTACT_CAPACITY);
    for (u32 i = 0; i < count; ++i)
    {
        const SWaterContact& contact = m_Contacts[i];
        f32 direction[3] = {contact.m_Velocity[0], contact.m_Velocity[1], contact.m_Velocity[2]};
        f32 length_squared = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
        f32 length = std::sqrt(length_squared);
        if (length_squared > 1e-5f)
            for (f32& d : direction)
                d /= length;
        f32 speed = std::min(length, 999.0f);

        SWaterImpactLayer* layer = contact.m_Kind == 0 ? &m_Default : contact.m_Kind == 1 ? &m_BigObject : nullptr;
        if (!layer || layer->m_SlotsInUse >= layer->m_SlotCount || speed <= layer->m_SpeedThreshold)
            continue;
        f32 u = Clamp(speed, layer->m_MinSpeed, layer->m_MaxSpeed);
        f32 w = Ratio(contact.m_Mass, layer->m_MinMass, layer->m_MaxMass);
        SWaterImpact impact;
        impact.m_Kind = contact.m_Kind;
        std::memcpy(impact.m_Position, contact.m_Position, sizeof(impact.m_Position));
        for (u32 axis = 0; axis < 3; ++axis)
            impact.m_Velocity[axis] = contact.m_Kind == 0 ? direction[axis] * speed : contact.m_Velocity[axis];
        impact.m_Impulse = layer->m_MaxSpeed != 0.0f ? u / layer->m_MaxSpeed * w : 0.0f;
        impact.m_RippleStartRadius = layer->m_StartRadius;
        impact.m_RippleEndRadius =
            std::min(layer->m_StartRadius, std::max(layer->m_EndRadius * w * 0.01f, layer->m_EndRadius));
        impact.m_RippleTime = layer->m_Time;
        impact.m_RippleStartStrength = layer->m_StartStrength;
        impact.m_RippleEndStrength = layer->m_EndStrength;
        ++layer->m_SlotsInUse;
        ++started;
        if (m_ImpactCallback)
            m_ImpactCallback(impact, m_ImpactUserData);
    }
    m_ContactCount.store(0, std::memory_order_release);
    return started;
}

void CWaterExtensionsManager::RecycleImpactSlots()
{
    m_Default.m_SlotsInUse = 0;
    m_BigObject.m_SlotsInUse = 0;
}

bool CWaterExtensionsManager::HandleStaticSplashHit(const f32* hit_point, const f32* normal, const f32* wind_xz)
{
    f32 facing = wind_xz[0] * normal[0] + wind_xz[1] * normal[2];
    if (!(facing > m_StaticMinWindFacing && std::fabs(normal[1]) < m_StaticNormalCheck))
        return false;
    if (m_StaticInUseCount == WATER_STATIC_POINT_COUNT)
    {
        // Every record is in use: the oldest one is taken over.
        m_StaticInUseRead = (m_StaticInUseRead + 1) % WATER_STATIC_POINT_COUNT;
        --m_StaticInUseCount;
    }
    SWaterStaticPoint& point = m_StaticPoints[(m_StaticInUseRead + m_StaticInUseCount) % WATER_STATIC_POINT_COUNT];
    std::memcpy(point.m_Position, hit_point, sizeof(point.m_Position));
    std::memcpy(point.m_Normal, normal, sizeof(point.m_Normal));
    ++m_StaticInUseCount;
    return true;
}

const SWaterStaticPoint& CWaterExtensionsManager::GetStaticPoint(u32 index) const
{
    return m_StaticPoints[(m_StaticInUseRead + index) % WATER_STATIC_POINT_COUNT];
}

void CWaterExtensionsManager::SetWaterExtensionsProperties(const SRuntimeContainerInstance& properties)
{
    struct SFloatKey
    {
        u32 m_Key;
        f32* m_Field;
    };
    const SFloatKey keys[] = {
        {0xD86C11A1, &m_SlashSpeedMod},
        {0x07AA0CD2, &m_SlashHeightRadius},
        {0xBE671E9E, &m_SlashHeightCheck},
        {0xB7F30CE7, &m_Default.m_SpeedThreshold},
        {0xE211A708, &m_Default.m_MinSpeed},
        {0xE8B33A6D, &m_Default.m_MaxSpeed},
        {0x77AC5518, &m_Default.m_MinMass},
        {0x997F806A, &m_Default.m_MaxMass},
        {0x3726A216, &m_Default.m_StartRadius},
        {0x4A63D4E7, &m_Default.m_EndRadius},
        {0xA3D58BD0, &m_Default.m_Time},
        {0x259D51C1, &m_Default.m_StartStrength},
        {0xE1635373, &m_Default.m_EndStrength},
        {0x0D2DA569, &m_BigObject.m_SpeedThreshold},
        {0x41FFD4A4, &m_BigObject.m_MinSpeed},
        {0xDBEC824B, &m_BigObject.m_MaxSpeed},
        {0x94D69E80, &m_BigObject.m_MinMass},
        {0x6C663781, &m_BigObject.m_MaxMass},
        {0x0346216E, &m_BigObject.m_StartRadius},
        {0x70F63FC4, &m_BigObject.m_EndRadius},
        {0xC105B379, &m_BigObject.m_Time},
        {0xDE086AA2, &m_BigObject.m_StartStrength},
        {0x987E21F4, &m_BigObject.m_EndStrength},
        {0xB34957D0, &m_StaticMinSpeed},
        {0x9AB7313E, &m_StaticMaxSpeed},
        {0xC0B2A1BF, &m_StaticWaveHeightThreshold},
        {0xA2581683, &m_StaticMinWaveHeight},
        {0x71B87498, &m_StaticMaxWaveHeight},
        {0xF48447FC, &m_StaticCamDistance},
        {0x224D4CA6, &m_StaticWindDirDistance},
        {0x7FCE0BFF, &m_StaticStartRadius},
        {0xCE49EE7A, &m_StaticEndRadius},
        {0x8D04B2FE, &m_StaticTime},
        {0xDECB44A3, &m_StaticStartStrength},
        {0x16771A71, &m_StaticEndStrength},
        {0xE1D19BC6, &m_StaticMinWindFacing},
    };
    for (const SFloatKey& key : keys)
    {
        SRuntimeContainerProperty property = properties.FindProperty(key.m_Key);
        if (property.GetType() == NVariant::T_VARIANT_FLOAT)
            *key.m_Field = property.GetFloat();
    }
    SRuntimeContainerProperty enable = properties.FindProperty(0xF409403B);
    if (enable.GetType() == NVariant::T_VARIANT_INTEGER)
        m_SlashEnable = enable.GetInt() != 0;
}

CWaterExtensionsManager* WaterExtensionsCreate()
{
    if (!g_WaterExtensions)
    {
        g_WaterExtensions = new CWaterExtensionsManager();
        g_WaterExtensions->BuildDebugMenu();
    }
    return g_WaterExtensions;
}

namespace
{
/// The water extensions' debug-menu entries over the manager's fields.
struct SWaterMenuFloat
{
    const char* m_Path;
    f32 CWaterExtensionsManager::*m_Field;
    f32 SWaterImpactLayer::*m_LayerField;
    SWaterImpactLayer CWaterExtensionsManager::*m_Layer;
    f32 m_Step;
};
using M = CWaterExtensionsManager;
using L = SWaterImpactLayer;
const SWaterMenuFloat WATER_MENU_FLOATS[] = {
    {"Dev|Graphics|Water|DefaultImpactEffectSpeedThreshold", nullptr, &L::m_SpeedThreshold, &M::m_Default, 0.1f},
    {"Dev|Graphics|Water|DefaultImpactEffectStartRadius", nullptr, &L::m_StartRadius, &M::m_Default, 0.1f},
    {"Dev|Graphics|Water|DefaultImpactEffectEndRadius", nullptr, &L::m_EndRadius, &M::m_Default, 0.1f},
    {"Dev|Graphics|Water|DefaultImpactEffectTime", nullptr, &L::m_Time, &M::m_Default, 0.1f},
    {"Dev|Graphics|Water|DefaultImpactEffectStartStrenght", nullptr, &L::m_StartStrength, &M::m_Default, 0.02f},
    {"Dev|Graphics|Water|DefaultImpactEffectEndStrenght", nullptr, &L::m_EndStrength, &M::m_Default, 0.02f},
    {"Dev|Graphics|Water|BigObjectImpactEffectSpeedThreshold", nullptr, &L::m_SpeedThreshold, &M::m_BigObject, 0.1f},
    {"Dev|Graphics|Water|BigObjectImpactEffectStartRadius", nullptr, &L::m_StartRadius, &M::m_BigObject, 0.1f},
    {"Dev|Graphics|Water|BigObjectImpactEffectEndRadius", nullptr, &L::m_EndRadius, &M::m_BigObject, 0.1f},
    {"Dev|Graphics|Water|BigObjectImpactEffectTime", nullptr, &L::m_Time, &M::m_BigObject, 0.1f},
    {"Dev|Graphics|Water|BigObjectImpactEffectStartStrenght", nullptr, &L::m_StartStrength, &M::m_BigObject, 0.02f},
    {"Dev|Graphics|Water|BigObjectImpactEffectEndStrenght", nullptr, &L::m_EndStrength, &M::m_BigObject, 0.02f},
    {"Dev|Graphics|Water|StaticSplashWaveHeightThreshold", &M::m_StaticWaveHeightThreshold, nullptr, nullptr, 0.01f},
    {"Dev|Graphics|Water|StaticSplashNormalCheck", &M::m_StaticNormalCheck, nullptr, nullptr, 0.01f},
    {"Dev|Graphics|Water|StaticSplashCamDistance", &M::m_StaticCamDistance, nullptr, nullptr, 1.0f},
    {"Dev|Graphics|Water|StaticSplashWindDirDistance", &M::m_StaticWindDirDistance, nullptr, nullptr, 1.0f},
    {"Dev|Graphics|Water|StaticImpactEffectStartRadius", &M::m_StaticStartRadius, nullptr, nullptr, 0.1f},
    {"Dev|Graphics|Water|StaticImpactEffectEndRadius", &M::m_StaticEndRadius, nullptr, nullptr, 0.1f},
    {"Dev|Graphics|Water|StaticImpactEffectTime", &M::m_StaticTime, nullptr, nullptr, 0.1f},
    {"Dev|Graphics|Water|StaticImpactEffectStartStrenght", &M::m_StaticStartStrength, nullptr, nullptr, 0.02f},
    {"Dev|Graphics|Water|StaticImpactEffectEndStrenght", &M::m_StaticEndStrength, nullptr, nullptr, 0.02f},
};
struct SWaterMenuSwitch
{
    const char* m_Path;
    bool CWaterExtensionsManager::*m_Field;
};
const SWaterMenuSwitch WATER_MENU_SWITCHES[] = {
    {"Dev|Graphics|Water|SlashEnable", &M::m_SlashEnable},
    {"Dev|Graphics|Water|DebugImpactSpheres", &M::m_DebugImpactSpheres},
    {"Dev|Graphics|Water|DebugStaticImpactSpheres", &M::m_DebugStaticImpactSpheres},
};
} // namespace

void CWaterExtensionsManager::BuildDebugMenu()
{
    if (m_MenuBuilt)
        return;
    m_MenuBuilt = true;
    m_RandomState = Base::CClock::Instance ? u32(Base::CClock::Instance->UpdateRealTime()) : 0u;
    CDebugMenu* menu = CDebugMenu::Instance;
    if (!menu)
        return;
    for (const SWaterMenuSwitch& entry : WATER_MENU_SWITCHES)
        menu->AddBool(&(this->*entry.m_Field), entry.m_Path);
    for (const SWaterMenuFloat& entry : WATER_MENU_FLOATS)
        menu->AddFloat(entry.m_Field ? &(this->*entry.m_Field) : &((this->*entry.m_Layer).*entry.m_LayerField),
                       entry.m_Path, entry.m_Step);
    m_Menu = menu;
}

CWaterExtensionsManager::~CWaterExtensionsManager()
{
    // The menu outlives the manager: its entries over the manager's fields go first.
    if (m_Menu && m_Menu == CDebugMenu::Instance)
    {
        for (const SWaterMenuSwitch& entry : WATER_MENU_SWITCHES)
            m_Menu->RemoveEntry(entry.m_Path);
        for (const SWaterMenuFloat& entry : WATER_MENU_FLOATS)
            m_Menu->RemoveEntry(entry.m_Path);
    }
    if (!m_SplashVariablesRegistered)
        return;
    if (Base::IConsole* console = Base::GetConsole())
        for (const void* variable : {static_cast<const void*>(&m_SlashSpeedMod), static_cast<const void*>(&m_SlashHeightCheck),
                                     static_cast<const void*>(&m_SlashHeightRadius),
                                     static_cast<const void*>(&m_UpdateWindDirectionEnable)})
            console->UnregisterVariable(variable);
}

void CWaterExtensionsManager::UpdateWaveSplashes()
{
    VD_PROFILE_SCOPE("WaterWaveSlpash_Update");
    if (!m_SlashEnable)
        return;
    if (!m_SplashVariablesRegistered)
    {
        m_SplashVariablesRegistered = true;
        if (Base::IConsole* console = Base::GetConsole())
        {
            const f32 low = Base::ConsoleVariableTypeMinimum<f32>();
            const f32 high = Base::ConsoleVariableTypeMaximum<f32>();
            console->RegisterRangedVariable(&m_SlashSpeedMod, "SlashSpeedMod", "", "Dev|Graphics|Water|SlashSpeedMod",
                                            0.01f, low, high);
            console->RegisterRangedVariable(&m_SlashHeightCheck, "SlashHeightCheck", "",
                                            "Dev|Graphics|Water|SlashHeightCheck", 0.01f, low, high);
            console->RegisterRangedVariable(&m_SlashHeightRadius, "SlashHeightRadius", "",
                                            "Dev|Graphics|Water|SlashHeightRadius", 1.0f, low, high);
            console->RegisterRangedVariable(&m_UpdateWindDirectionEnable, "UpdateWindDirectionEnable", "",
                                            "Dev|Graphics|Water|UpdateWindDirectionEnable");
        }
    }
    // No effect system reaches the world yet: the splash effect counts as not loaded.
}

void WaterExtensionsDestroy()
{
    delete g_WaterExtensions;
    g_WaterExtensions = nullptr;
}

CWaterExtensionsManager* WaterExtensionsGetInstance()
{
    return g_WaterExtensions;
}

SWaterContact* WaterProxyAddWaterContact(const f32* position, const f32* velocity, f32 mass, i32 kind)
{
    CWaterExtensionsManager* manager = g_WaterExtensions;
    return manager ? manager->AddWaterContact(position, velocity, mass, kind) : nullptr;
}

// ---- The configuring world object ----------------------------------------------------------------------

void CWaterExtensions::SetProperties(const SRuntimeContainerInstance& container, SSetPropertiesContext* context)
{
    if (CWaterExtensionsManager* manager = WaterExtensionsGetInstance())
        manager->SetWaterExtensionsProperties(container);
    CGameObject::SetProperties(container, context);
}

void CWaterExtensions::SetPropertiesDeferred()
{
    VD_ASSERT(IsBeingSetup());
    // The impact sound events are the sound system's; without it every kind keeps "no parameter" (255).
    CGameObject::SetPropertiesDeferred();
}

bool CWaterExtensions::GetTransform(CMatrix4f& world) const
{
    world = CMatrix4f::GetIdentity();
    return true;
}
