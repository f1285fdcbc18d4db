// The CPU statistics panel and its switch.
#include "game/debugtools/cpustatisticspanel.h"

#include <cstdio>

#include "components/devtools/cputimers.h"
#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "engine/math/vector.h"

namespace
{
// Placed at the right edge of the screen, one row per 18 pixels of a 720-pixel screen.
constexpr f32 PANEL_X = 0.81f;
constexpr f32 PANEL_Y = 24.0f / 720.0f;
constexpr f32 ROW_STEP = 18.0f / 720.0f;
} // namespace

CCpuStatisticsPanel::CCpuStatisticsPanel()
{
    RegisterConsoleBool(&m_Shown, "cpu_prof_enable", "", "Dev|Performance|CPU|Cpu Stats");
}

CCpuStatisticsPanel::~CCpuStatisticsPanel()
{
    UnregisterConsoleVariable(&m_Shown);
}

std::vector<std::string> CCpuStatisticsPanel::FormatLines(const CCpuStatistics& statistics)
{
    std::vector<std::string> lines;
    lines.reserve(CCpuStatistics::E_TIMER_COUNT + 1);
    lines.push_back("CPU Statistics");
    for (u32 timer = 0; timer < CCpuStatistics::E_TIMER_COUNT; ++timer)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%6.2f %6.2f %s", statistics.GetPeak(timer), statistics.GetCurrent(timer),
                      CCpuStatistics::GetTimerName(timer));
        lines.push_back(line);
    }
    return lines;
}

void CCpuStatisticsPanel::Draw(const CCpuStatistics& statistics) const
{
    if (!m_Shown || !g_DebugRenderer)
        return;
    const CVector4f white(1.0f, 1.0f, 1.0f, 1.0f);
    f32 y = PANEL_Y;
    for (const std::string& line : FormatLines(statistics))
    {
        g_DebugRenderer->DrawText(line.c_str(), CVector2f(PANEL_X, y), white, 0.75f, 1);
        y += ROW_STEP;
    }
}
