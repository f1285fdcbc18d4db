// The "CPU Statistics" panel: the main loop's fifteen timed phases, each with its peak over the last
// completed 30 frames and its last time, shown while the switch "cpu_prof_enable" is on.
#pragma once

#include <string>
#include <vector>

class CCpuStatistics;

class CCpuStatisticsPanel
{
public:
    /// Registers the switch "cpu_prof_enable" with its menu entry "Dev|Performance|CPU|Cpu Stats" (off).
    CCpuStatisticsPanel();
    /// Unregisters the switch.
    ~CCpuStatisticsPanel();
    CCpuStatisticsPanel(const CCpuStatisticsPanel&) = delete;
    CCpuStatisticsPanel& operator=(const CCpuStatisticsPanel&) = delete;

    /// Draws the panel through the debug renderer while the switch is on (nothing without a renderer).
    void Draw(const CCpuStatistics& statistics) const;
    /// The panel's rows: the title "CPU Statistics", then per phase in timer order the peak and the
    /// last time ("%6.2f" each, milliseconds) and the phase's name.
    static std::vector<std::string> FormatLines(const CCpuStatistics& statistics);

    bool m_Shown = false;
};
