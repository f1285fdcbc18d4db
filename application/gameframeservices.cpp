// The shared steps' operations over the sound system and the graphics engine.
#include "application/gameframeservices.h"

#include "components/graphics/graphicsengine.h"
#include "components/sound/soundsystem.h"

void CGameFrameServices::SoundBeginUpdateRender(f32 render_step, f32, f32)
{
    if (CSoundSystem* sound = CSoundSystem::Instance)
        sound->UpdateRender(render_step);
}

void CGameFrameServices::SoundFinishUpdateRender()
{
    if (CSoundSystem* sound = CSoundSystem::Instance)
        sound->EndUpdateRender();
}

void CGameFrameServices::WaitForDrawThread()
{
    if (NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance)
        graphics->WaitForDrawThread();
}
