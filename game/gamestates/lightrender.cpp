// The Run state's light render path: frames without a full render keep UI, sound, streaming, deferred
// deletions, resource loading and debug output going and make no render data.
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestaterun_local.h"
#include "libs/profile/profiler.h"

void CGameStateRun::UpdateLightRender(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdateLightRender");
    // The post-effect tweak step, the landscape's render update, the UI pre-render and the sound and
    // draw-thread waits take their places here once they exist. No ray-cast batch is kicked here: the
    // next update's own kick runs them.
    CGameState::UpdateDeletionOfRenderResources();
    // The UI's pre-render sync takes its place here once the UI has one.
    GameStateRunReserveWorldRender(info);
    GameStateRunDebugRender(info);
    // The debug server and bug reports take their places here once they exist.
    GameStateRunResourceLoaderUpdate();
    // The model-instance streaming wait takes its place here once it exists.
}
