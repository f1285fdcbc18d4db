// Landscape extensions: vegetation zone slots and their loading states, and the wind occlusion ray.
#include "game/gameworld/landscapeextensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/console/debugmenu.h"
#include "engine/math/mathutil.h"
#include "engine/math/vector.h"

namespace
{
CLandscapeExtensions* g_LandscapeExtensions = nullptr;
constexpr f32 PI = 3.14159265358979f;

// The 15 bits 16..30 in the mantissa of 2.0, minus 3: [-1, 1).
f32 SignedUnit(u32 state)
{
    u32 bits = 0x40000000u | (((state >> 16) & 0x7FFF) << 8);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value - 3.0f;
}
// Bits 16..31 in the mantissa of 1.0: [1, 2).
f32 UnitPlusOne(u32 state)
{
    u32 bits = 0x3F800000u | ((state >> 16) << 7);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}
u32 Step(u32 state)
{
    return state * 214013u + 2531011u;
}
} // namespace

// ---- Vegetation zones ----------------------------------------------------------------------------------

bool CVegetationZoneCallback::OnLoadZone(const char* root_path, u32 zone)
{
    if (zone >= VEGETATION_ZONE_COUNT)
        return false;
    char path[256];
    int written = std::snprintf(path, sizeof(path), "%s/zone_%d/vegetation_%d.bl", root_path, int(zone), int(zone));
    VD_ASSERT_MSG(written >= 0 && written < int(sizeof(path)),
                  "SNPrintf( path, ( sizeof(ArrayLengthHelper(path)) ), \"%%s/zone_%%d/vegetation_%%d.bl\", root_path, zone, zone ) < ( sizeof(ArrayLengthHelper(path)) )");
    if (written < 0 || written >= int(sizeof(path)))
        return false;
    if (m_Host)
        m_Host->LoadZone(zone, path);
    m_States[zone] = E_VEGETATION_ZONE_LOADING;
    return true;
}

void CVegetationZoneCallback::OnUnloadZone(u32 zone)
{
    if (zone >= VEGETATION_ZONE_COUNT)
        return;
    m_States[zone] = E_VEGETATION_ZONE_NONE;
    if (m_Host)
        m_Host->ReleaseZone(zone);
}

void CVegetationZoneCallback::OnUnloadAllZones()
{
    for (u32 zone = 0; zone < VEGETATION_ZONE_COUNT; ++zone)
        OnUnloadZone(zone);
}

void CVegetationZoneCallback::Update(void* arg)
{
    if (!m_Host)
        return;
    for (u32 slot = 0; slot < VEGETATION_ZONE_COUNT; ++slot)
    {
        if (m_States[slot] != E_VEGETATION_ZONE_LOADING)
            continue;
        i32 status = m_Host->GetLoadingStatus(slot);
        if (status >= 1 && status <= 3)
            m_Host->AdvanceLoading(slot, arg);
        else if (status == 4)
        {
            m_States[slot] = E_VEGETATION_ZONE_LOADED;
            for (u32 zone = 0; zone < VEGETATION_ZONE_COUNT; ++zone)
                if (m_States[zone] == E_VEGETATION_ZONE_LOADED)
                    m_Host->AnnounceZoneLoaded(zone);
        }
    }
}

// ---- Wind occlusion --------------------------------------------------------------------------------------

f32 WindOcclusionTarget(f32 hit_fraction)
{
    f32 target = hit_fraction >= 1.0f ? 0.0f : hit_fraction > 0.02f ? 1.0f - 0.98f * hit_fraction : 1.0f;
    return target * target;
}

void WindOcclusionDraw(u32* state, f32* u1, f32* u2, f32* u3)
{
    u32 s1 = Step(*state);
    u32 s2 = Step(s1);
    u32 s3 = Step(s2);
    *u1 = SignedUnit(s1);
    *u2 = SignedUnit(s2);
    *u3 = UnitPlusOne(s3);
    *state = s3;
}

f32 FastSin(f32 x)
{
    return FastSinWrapped(x);
}

CLandscapeExtensions::CLandscapeExtensions()
{
    VD_ASSERT_MSG(g_LandscapeExtensions == nullptr, "Instance == nullptr");
    if (!g_LandscapeExtensions)
        g_LandscapeExtensions = this;
    // The display switch is process-wide, so its menu entry and console variable never outlive it.
    if (CDebugMenu::Instance && !CDebugMenu::Instance->FindEntry(WIND_OCCLUSION_MENU_PATH))
        CDebugMenu::Instance->AddBool(&LandscapeExtensionsShowWindOcclusion(), WIND_OCCLUSION_MENU_PATH);
    if (Base::IConsole* console = Base::GetConsole())
        if (!console->FindCommand(WIND_OCCLUSION_VARIABLE))
            console->RegisterVariable(&LandscapeExtensionsShowWindOcclusion(), WIND_OCCLUSION_VARIABLE, "", false);
}

bool& LandscapeExtensionsShowWindOcclusion()
{
    static bool s_Show = false;
    return s_Show;
}

CLandscapeExtensions::~CLandscapeExtensions()
{
    Shutdown();
    if (g_LandscapeExtensions == this)
        g_LandscapeExtensions = nullptr;
}

CLandscapeExtensions* CLandscapeExtensions::GetInstance()
{
    return g_LandscapeExtensions;
}

void CLandscapeExtensions::Initialize(IVegetationZoneHost* host)
{
    if (!m_ZoneCallback)
        m_ZoneCallback = new CVegetationZoneCallback(host);
}

void CLandscapeExtensions::Shutdown()
{
    delete m_ZoneCallback;
    m_ZoneCallback = nullptr;
}

f32 CLandscapeExtensions::StepWindOcclusion(f32 target)
{
    // A target within one step is taken exactly, so rounding never costs an extra update.
    f32 delta = target - m_WindOcclusion;
    f32 next = std::fabs(delta) <= 0.01f + 1e-5f ? target : m_WindOcclusion + (delta > 0.0f ? 0.01f : -0.01f);
    m_WindOcclusion = std::clamp(next, 0.0f, 1.0f);
    return m_WindOcclusion;
}

f32 CLandscapeExtensions::UpdateWindOcclusion(const SWindOcclusionInputs* inputs, u32* random_state)
{
    if (!inputs || !random_state)
        return m_WindOcclusion;
    f32 wind[3] = {inputs->m_Wind[0], inputs->m_Wind[1], inputs->m_Wind[2]};
    f32 length = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1] + wind[2] * wind[2]);
    if (length > 0.0f)
        for (f32& w : wind)
            w /= length;
    f32 u1, u2, u3;
    WindOcclusionDraw(random_state, &u1, &u2, &u3);
    f32 len = std::fabs(u1) * 20.0f + 10.0f;
    f32 angle = WrapAngle(u2 * std::fabs(u2) * 0.78f);
    f32 sin_a = FastSin(angle);
    f32 cos_a = FastSin(WrapAngle(angle + PI * 0.5f));
    f32 x = -wind[0] * len;
    f32 z = -wind[2] * len;
    const f32* from = inputs->m_Listener;
    f32 to[3] = {from[0] + x * cos_a - z * sin_a, from[1] - wind[1] * len + (u3 - 1.0f) * 5.0f - 1.0f,
                 from[2] + z * cos_a + x * sin_a};
    f32 target = 0.0f;
    if ((to[0] != from[0] || to[1] != from[1] || to[2] != from[2]) && inputs->m_CastRay)
        target = WindOcclusionTarget(inputs->m_CastRay(from, to, inputs->m_UserData));
    const f32 occlusion = StepWindOcclusion(target);
    if (LandscapeExtensionsShowWindOcclusion())
    {
        const CVector4f white(1.0f, 1.0f, 1.0f, 1.0f);
        if (g_DebugRenderer)
            g_DebugRenderer->DrawLine(CVector3f(from[0], from[1], from[2]), CVector3f(to[0], to[1], to[2]), white,
                                      white, 0);
        DebugPrintNormalized(CVector2f(0.03f, 0.96f), white, 0.8f, "Wind occlusion: %.2f", occlusion);
    }
    return occlusion;
}
