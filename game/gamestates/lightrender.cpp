// The Run state's light render path: frames without a full render keep UI, sound, streaming, deferred
// deletions, resource loading and debug output going and make no render data.
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestaterun_local.h"
#include "libs/profile/profiler.h"

void CGameStateRun::UpdateLightRender(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdateLightRender");
    // The post-effect tweak step, the landscape's render update, the UI pre-render, the sound and
    // draw-thread waits and the deferred deletions take their places here once they exist. No ray-cast
    // batch is kicked here: the next update's own kick runs them.
    GameStateRunReserveWorldRender(info);
    GameStateRunDebugRender();
    // The debug server, bug reports, the resource loader and the model-instance streaming wait take
    // their places here once they exist.
}
