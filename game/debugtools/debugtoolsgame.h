// The developer tools as the game runs them: created once the console exists, stepped once a frame and
// destroyed before the game's systems shut down.
#pragma once

class CCpuStatisticsPanel;
class CProfilerUtil;
struct SDebugCoordinates;
class CObjectBudgetTable;

/// Creates the profiler utilities, the budget print table, the memory-dump commands, the graphics
/// commands and the CPU statistics panel; nothing when they exist or while there is no console.
void DebugToolsGameInit();
/// The game's per-frame debug step: initialises when needed, then the budget print's frame step, the
/// game's budget-scope flag into the profiler utilities, their update, the CPU statistics panel, the bug
/// tracker's update and the debug coordinates' drawing.
void DebugToolsGameFrameStep();
/// Destroys what DebugToolsGameInit made; nothing when it made nothing.
void DebugToolsGameShutdown();
/// The game's budget-scope display flag (a game event inverts it).
bool& DebugToolsShowBudgetScopes();
/// The live CPU statistics panel, or null.
CCpuStatisticsPanel* DebugToolsGetCpuStatisticsPanel();
/// The live profiler utilities, or null.
CProfilerUtil* DebugToolsGetProfilerUtil();
/// The debug coordinates read when the tools started ("settings/debugcoordinates.txt" and
/// "settings/penetratingentities.txt"), drawn each frame step.
const SDebugCoordinates& DebugToolsGetCoordinates();
