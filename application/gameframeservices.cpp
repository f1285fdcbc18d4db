// The shared steps' operations over the sound system, the graphics engine and the input manager.
#include "application/gameframeservices.h"

#include "components/graphics/graphicsengine.h"
#include "components/input/inputmanager.h"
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

bool CGameFrameServices::IsInputActive() const
{
    CInputDeviceManager* devices = CInputDeviceManager::Instance;
    if (!devices)
        return true;
    devices->RefreshFocus();
    return devices->HasFocus();
}

void CGameFrameServices::InputUpdate(f32 step_time)
{
    if (CInputManager* input = CInputManager::Instance)
        input->Update(step_time);
}

void CGameFrameServices::InputUpdateRender(f32 step_time)
{
    if (CInputManager* input = CInputManager::Instance)
        input->UpdateRender(step_time);
}
