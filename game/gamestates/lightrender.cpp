// The Run state's light render path: frames without a full render keep UI, sound, streaming, deferred
// deletions, resource loading and debug output going and make no render data.
#include "components/devtools/cputimers.h"
#include "components/graphics/graphicsengine.h"
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestaterun_local.h"
#include "game/gamestates/gamestatesteps.h"
#include "libs/profile/profiler.h"

void CGameStateRun::UpdateLightRender(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdateLightRender");
    // The render engine's post-effect manager has no debug-menu tweak step yet; it goes first once it
    // does.
    CCpuStatistics& cpu = CCpuStatistics::Get();
    cpu.MarkBegin(E_CPU_TIMER_RENDER_SYSTEMS);
    GameStateRunLandscapeRender(info);
    GameStateRunUIStartPreRender(info);
    if (IGameStateFrameServices* services = IGameStateFrameServices::Instance)
    {
        VD_PROFILE_SCOPE("SoundSystem_WaitForUpdateRender");
        services->SoundWaitForUpdateRender();
    }
    if (NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance)
    {
        VD_PROFILE_SCOPE("WaitForRenderThread");
        graphics->WaitForDrawThread();
    }
    CGameState::UpdateDeletionOfRenderResources();
    GameStateRunUISyncPreRender();
    GameStateRunReserveWorldRender(info);
    // No ray-cast batch is kicked here: the next update's own kick runs them. AI job 2 is awaited only
    // by the debug render's first step.
    GameStateRunDebugRender(info);
    GameStateRunDebugServerUpdate(info);
    // The bug report's per-frame update ("CBorkReport_Update") takes its place here once bug reports exist.
    GameStateRunResourceLoaderUpdate();
    // The wait for the model instances' streaming jobs ("MIM_WaitForUpdateStreamingJobs") takes its place
    // here once the model-instance manager streams.
    cpu.MarkEnd(E_CPU_TIMER_RENDER_SYSTEMS);
}
