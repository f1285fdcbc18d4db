// The world clock: advance, hour events, day and year carry, and the on-screen time.
#include "game/worldservices/worldtime.h"

#include <cmath>
#include <cstdio>

#include "components/appsystem/clock.h"
#include "components/base/consoleregistry.h"
#include "components/base/iconsole.h"
#include "components/graphics/environmentgfx.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/console/console.h"
#include "libs/hashstring/hashstring.h"

namespace
{
// The console menu options of the clock.
constexpr const char* MENU_VARIABLE_TIME = "Settings|Time|Enable Variable Time Of Day";
constexpr const char* MENU_SPEED = "Settings|Time|Speed Multiplier";
constexpr const char* MENU_SET_TIME = "Settings.Time.SetTimeOfDay";
// The console variables that remote tools show as sliders.
constexpr const char* VARIABLE_TIME = "gm.time.time";
constexpr const char* VARIABLE_SPEED = "gm.time.speed";

void OnEnvironmentSpeed(const f32* values, void* user)
{
    static_cast<CWorldTime*>(user)->SetEnvironmentSpeed(values[0]);
}
} // namespace

CWorldTime::CWorldTime()
{
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->RegisterVariable(&m_VariableTimeOfDay, MENU_VARIABLE_TIME, "", true);
        console->RegisterVariable(&m_SpeedMultiplier, MENU_SPEED, "", 0.1f, true);
        console->RegisterRangedVariable(&m_TimeOfDay, MENU_SET_TIME, "set time of day", nullptr, 0.1f, 0.0f, 24.0f);
        m_ConsoleRegistered = true;
    }
    if (g_ConsoleContext)
    {
        EConsoleResult result = ConsoleVarAddWithRange(g_ConsoleContext, VARIABLE_TIME, 1, &m_TimeOfDay,
                                                       E_CONSOLE_VAR_FLOAT, "Current time of day", "slider", 0.0, 24.0,
                                                       0.0);
        VD_ASSERT(result == E_CONSOLE_RESULT_OK);
        result = ConsoleVarAddWithRange(g_ConsoleContext, VARIABLE_SPEED, 1, &m_SpeedMultiplier, E_CONSOLE_VAR_FLOAT,
                                        "Time of day speed multiplier", "slider", 0.0, 1000.0, 0.0);
        VD_ASSERT(result == E_CONSOLE_RESULT_OK);
        (void)result;
        m_ConsoleContext = g_ConsoleContext;
    }
    if (CEnvironmentGfxManager* environment = CEnvironmentGfxManager::Instance)
        m_EnvironmentBound =
            environment->RegisterCallbackForParameter(ENVIRONMENT_SPEED_PARAMETER, &OnEnvironmentSpeed, this);
    if (CEventSystem::Instance)
    {
        for (u32 hour = 0; hour < HOURS_PER_DAY; ++hour)
        {
            char name[32];
            snprintf(name, sizeof(name), "time_of_day_%02d", i32(hour));
            HashStringRegister(HashString(name), name);
            m_HourEvents[hour].RegisterByName(name, NEvent::EVENT_SIGNATURE_ANY, false);
        }
    }
}

CWorldTime::~CWorldTime()
{
    if (m_EnvironmentBound && CEnvironmentGfxManager::Instance)
        CEnvironmentGfxManager::Instance->UnregisterCallbackForParameter(ENVIRONMENT_SPEED_PARAMETER);
    if (m_ConsoleContext && m_ConsoleContext == g_ConsoleContext)
    {
        EConsoleResult result = ConsoleRemove(m_ConsoleContext, VARIABLE_TIME);
        VD_ASSERT(result == E_CONSOLE_RESULT_OK);
        result = ConsoleRemove(m_ConsoleContext, VARIABLE_SPEED);
        VD_ASSERT(result == E_CONSOLE_RESULT_OK);
        (void)result;
    }
    if (m_ConsoleRegistered && Base::GetConsole())
    {
        // The slider goes too: it points into this clock.
        UnregisterConsoleVariable(&m_VariableTimeOfDay);
        UnregisterConsoleVariable(&m_SpeedMultiplier);
        UnregisterConsoleVariable(&m_TimeOfDay);
    }
    for (NEvent::CEvent& event : m_HourEvents)
        event.Reset();
}

void CWorldTime::Update(f32 dt)
{
    Base::CClock* clock = Base::CClock::Instance;
    if (m_DisplayTimer > 0.0f)
    {
        const f32 raw = clock ? clock->GetRawFrameTime(true) : dt;
        m_DisplayTimer = m_DisplayTimer - raw > 0.0f ? m_DisplayTimer - raw : 0.0f;
        if (m_DisplayTimer > 0.0f)
            ShowTimeOfDay();
    }
    if (!m_Running || (clock && clock->IsPaused()))
        return;
    if (m_Host && m_Host->IsNoonLocked())
    {
        SetTimeOfDay(12.0f);
        return;
    }
    f32 advance = dt * m_SpeedMultiplier / 3600.0f;
    if (m_VariableTimeOfDay)
        advance *= m_EnvironmentSpeed;
    SetTimeOfDay(m_TimeOfDay + advance);
    m_LastAdvance = advance;
    UpdateAbsoluteSeconds();
}

void CWorldTime::SetTimeOfDay(f32 hours)
{
    const i32 old_hour = i32(std::floor(m_TimeOfDay));
    f32 limit = hours;
    if (m_StopTime >= 0.0f && m_TimeOfDay <= m_StopTime && hours > m_StopTime)
        limit = m_StopTime;
    m_TimeOfDay = limit >= m_TimeOfDay ? limit : hours + 24.0f;
    Normalise();
    const i32 new_hour = i32(std::floor(m_TimeOfDay));
    if (new_hour != old_hour && new_hour >= 0 && new_hour < i32(HOURS_PER_DAY))
        m_HourEvents[new_hour].SendWithArguments(NEvent::EmptyArguments());
}

void CWorldTime::Normalise()
{
    if (m_TimeOfDay >= 24.0f)
    {
        ++m_Day;
        m_TimeOfDay -= 24.0f;
    }
    else if (m_TimeOfDay < 0.0f)
    {
        --m_Day;
        m_TimeOfDay += 24.0f;
    }
    if (m_Day > m_DaysPerYear)
    {
        m_Day = 1;
        ++m_Year;
    }
    else if (m_Day < 1)
    {
        --m_Year;
        m_Day = m_DaysPerYear;
    }
}

void CWorldTime::UpdateAbsoluteSeconds()
{
    const f32 whole_hours = std::floor(m_TimeOfDay);
    const f32 minutes_f = (m_TimeOfDay - whole_hours) * 60.0f;
    const f32 whole_minutes = std::floor(minutes_f);
    const f32 seconds_f = (minutes_f - whole_minutes) * 60.0f;
    // The hour count is formed in 32 bits, the rest in 64.
    const u32 hour_count = (u32(m_Year) * u32(m_DaysPerYear) + u32(m_Day)) * 24u + u32(whole_hours);
    m_AbsoluteSeconds = (u64(hour_count) * 60u + u64(whole_minutes)) * 60u + u64(std::floor(seconds_f));
}

void CWorldTime::FormatTimeOfDay(char* buffer, u32 size) const
{
    const f32 whole = std::floor(m_TimeOfDay);
    f32 fraction = m_TimeOfDay - whole;
    if (fraction > 0.9999999f)
        fraction = 0.9999999f;
    snprintf(buffer, size, "Time of day : %02d:%02d", i32(whole), i32(std::floor(fraction * 60.0f)));
}

void CWorldTime::ShowTimeOfDay()
{
    if (!m_Host)
        return;
    char text[64];
    FormatTimeOfDay(text, sizeof(text));
    m_Host->PrintScreen(200, 400, CVector4f(0.6f, 0.8f, 1.0f, 1.0f), 1.0f, text);
}

void CWorldTime::SetEnvironmentSpeed(f32 value)
{
    // A value that is not a number counts as the lowest speed.
    m_EnvironmentSpeed = !(value >= 1.0f) ? 1.0f : (value > 1000.0f ? 1000.0f : value);
}
