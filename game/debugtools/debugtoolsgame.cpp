// The developer tools' life in the running game.
#include "game/debugtools/debugtoolsgame.h"

#include <memory>

#include "components/devtools/cputimers.h"
#include "components/base/iconsole.h"
#include "game/debugtools/cpustatisticspanel.h"
#include "components/devtools/debugdraw.h"
#include "components/console/bugtracker.h"
#include "components/console/debugcoordinates.h"
#include "components/console/debugmenu.h"
#include "components/console/gamestatedebug.h"
#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/debugtools/gfxconsolecommands.h"
#include "game/debugtools/objectbudget.h"
#include "game/debugtools/performancelog.h"
#include "game/debugtools/profilerutil.h"

namespace
{
/// The bug tracker's client and its settings: process-long, since the console keeps their commands.
CUnavailableBugTracker s_BugTracker;
SBugTrackerSettings s_BugTrackerSettings;

void DrawCoordinateSphere(const f32* centre, f32 radius, const f32* colour, bool solid)
{
    if (g_DebugRenderer)
        g_DebugRenderer->DrawSphere(CVector3f(centre[0], centre[1], centre[2]), radius,
                                    CVector4f(colour[0], colour[1], colour[2], colour[3]), solid);
}

void DrawCoordinateText(const f32* position, const f32* colour, f32 scale, const char* text)
{
    if (g_DebugRenderer)
        g_DebugRenderer->DrawWorldText(text, CVector3f(position[0], position[1], position[2]),
                                       CVector4f(colour[0], colour[1], colour[2], colour[3]), scale);
}

struct SDebugTools
{
    std::unique_ptr<CObjectBudgetTable> m_BudgetTable;
    std::unique_ptr<CDumpMemoryUse> m_DumpMemoryUse;
    std::unique_ptr<CDumpMemoryUseDebugMenu> m_DumpMemoryUseMenu;
    std::unique_ptr<CProfilerUtil> m_ProfilerUtil;
    SDebugCoordinates m_Coordinates;
    std::unique_ptr<CCpuStatisticsPanel> m_CpuPanel;
    bool m_ShowBudgetScopes = false;
};
SDebugTools s_Tools;
} // namespace

void DebugToolsGameInit()
{
    if (s_Tools.m_ProfilerUtil || !Base::GetConsole())
        return;
    s_Tools.m_BudgetTable = std::make_unique<CObjectBudgetTable>();
    s_Tools.m_DumpMemoryUse = std::make_unique<CDumpMemoryUse>();
    s_Tools.m_DumpMemoryUseMenu = std::make_unique<CDumpMemoryUseDebugMenu>();
    CGfxConsoleCommands::Register(nullptr);
    s_Tools.m_ProfilerUtil = std::make_unique<CProfilerUtil>();
    // The game states' own options come last: their menu entries run the commands registered above.
    SPhysicsDebugFlags physics;
    physics.m_Draw = &CPhysicsSystem::s_DebugDraw;
    physics.m_DrawTrigger = &CPhysicsSystem::s_DebugDrawTriggers;
    physics.m_DrawActiveCollisionAgents = &CPhysicsSystem::s_DebugDrawActiveCollisionAgents;
    physics.m_DrawInactiveCollisionAgents = &CPhysicsSystem::s_DebugDrawInactiveCollisionAgents;
    const NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance;
    RegisterGameStateDebugOptions(physics, CDebugMenu::Instance, graphics && graphics->IsForce30FPS());
    InitDebugCoordinates(s_Tools.m_Coordinates);
    s_Tools.m_CpuPanel = std::make_unique<CCpuStatisticsPanel>();
}

void DebugToolsGameFrameStep()
{
    DebugToolsGameInit();
    if (!s_Tools.m_ProfilerUtil)
        return;
    if (s_Tools.m_BudgetTable)
        s_Tools.m_BudgetTable->FrameStep();
    s_Tools.m_ProfilerUtil->m_ShowBudgetScopes = s_Tools.m_ShowBudgetScopes;
    s_Tools.m_ProfilerUtil->Update();
    s_Tools.m_CpuPanel->Draw(CCpuStatistics::Get());
    // The tracker's commands are registered on its first update.
    BugTrackerUpdate(&s_BugTracker, s_BugTrackerSettings);
    if (NGraphicsEngine::CGraphicsEngine::Instance)
    {
        const NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
        const CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
        const CVector3f position = camera ? camera->GetPosition() : CVector3f(0.0f);
        const f32 reference[3] = {position.x, position.y, position.z};
        SDebugCoordinateDrawing drawing;
        drawing.m_DrawSphere = &DrawCoordinateSphere;
        drawing.m_DrawWorldText = &DrawCoordinateText;
        DrawDebugCoordinates(s_Tools.m_Coordinates, reference, drawing);
    }
}

const SDebugCoordinates& DebugToolsGetCoordinates()
{
    return s_Tools.m_Coordinates;
}

void DebugToolsGameShutdown()
{
    // A later console gets the tracker's commands again.
    BugTrackerResetRegistration();
    s_Tools.m_ProfilerUtil.reset();
    if (Base::IConsole* console = Base::GetConsole())
        for (const char* name : {"debug_physics_draw", "debug_physics_drawtrigger", "debug_DrawActiveCollisionAgents",
                                 "debug_DrawInactiveCollisionAgents"})
            if (Base::IConsoleCommand* toggle = console->FindCommand(name))
                console->UnregisterCommand(toggle);
    s_Tools.m_CpuPanel.reset();
    CGfxConsoleCommands::Unregister();
    s_Tools.m_DumpMemoryUseMenu.reset();
    s_Tools.m_DumpMemoryUse.reset();
    s_Tools.m_BudgetTable.reset();
}

bool& DebugToolsShowBudgetScopes()
{
    return s_Tools.m_ShowBudgetScopes;
}

CCpuStatisticsPanel* DebugToolsGetCpuStatisticsPanel()
{
    return s_Tools.m_CpuPanel.get();
}

CProfilerUtil* DebugToolsGetProfilerUtil()
{
    return s_Tools.m_ProfilerUtil.get();
}
