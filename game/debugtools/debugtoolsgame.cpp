// The developer tools' life in the running game.
#include "game/debugtools/debugtoolsgame.h"

#include <memory>

#include "components/devtools/cputimers.h"
#include "components/base/iconsole.h"
#include "game/debugtools/cpustatisticspanel.h"
#include "game/debugtools/gfxconsolecommands.h"
#include "game/debugtools/objectbudget.h"
#include "game/debugtools/performancelog.h"
#include "game/debugtools/profilerutil.h"

namespace
{
struct SDebugTools
{
    std::unique_ptr<CObjectBudgetTable> m_BudgetTable;
    std::unique_ptr<CDumpMemoryUse> m_DumpMemoryUse;
    std::unique_ptr<CDumpMemoryUseDebugMenu> m_DumpMemoryUseMenu;
    std::unique_ptr<CProfilerUtil> m_ProfilerUtil;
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
}

void DebugToolsGameShutdown()
{
    s_Tools.m_ProfilerUtil.reset();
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
