// The developer tools as the game runs them: created once the console exists, stepped once a frame and
// destroyed before the game's systems shut down.
#pragma once

class CProfilerUtil;
struct SDebugCoordinates;
class CObjectBudgetTable;

/// Creates the profiler utilities, the budget print table, the memory-dump commands and the graphics
/// commands; nothing when they exist or while there is no console.
void DebugToolsGameInit();
/// The game's per-frame debug step: initialises when needed, then the budget print's frame step, the
/// game's budget-scope flag into the profiler utilities and their update, the bug tracker's update and
/// the debug coordinates' drawing.
void DebugToolsGameFrameStep();
/// Destroys what DebugToolsGameInit made; nothing when it made nothing.
void DebugToolsGameShutdown();
/// The game's budget-scope display flag (a game event inverts it).
bool& DebugToolsShowBudgetScopes();
/// The live profiler utilities, or null.
CProfilerUtil* DebugToolsGetProfilerUtil();
/// The debug coordinates read when the tools started ("settings/debugcoordinates.txt" and
/// "settings/penetratingentities.txt"), drawn each frame step.
const SDebugCoordinates& DebugToolsGetCoordinates();
