// The Run state's full render update, and the choice between it and the light render path.
#include "components/devtools/cputimers.h"
#include "components/devtools/debugserver.h"
#include "components/graphics/graphicsengine.h"
#include "game/gameworld/gameworld.h"
#include "game/gamestates/gamestaterun.h"
#include "game/gamestates/gamestaterun_local.h"
#include "game/gamestates/gamestaterundebug.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/gamestaterunrenderhelpers.h"
#include "game/character/charactermanager.h"
#include "game/landscape/landscapemanager.h"
#include "game/resource/resourceloadermanager.h"
#include "game/roads/roadmanager.h"
#include "game/worldservices/projecteffecttoterrain.h"
#include "game/worldservices/vegetationinteraction.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

namespace
{
/// The resource loader manager's allowance in the render paths.
constexpr u64 RESOURCE_LOADER_UPDATE_LIMIT = 100;
// The render update's profiler category bit.
constexpr u32 PROFILER_CATEGORY_RENDER = 2;
} // namespace

void GameStateRunReserveWorldRender(const SGameUpdateInfo& info)
{
    if (CReserveWorld* reserve = CReserveWorld::Instance)
    {
        VD_PROFILE_SCOPE("CReserveWorld_UpdateRender");
        reserve->UpdateRender(info.m_RenderStep, info.m_FrameFraction);
    }
}

void GameStateRunLandscapeRender(const SGameUpdateInfo& info)
{
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
    {
        VD_PROFILE_SCOPE("LandscapeManager_UpdateRender");
        landscape->UpdateRender(info.m_RenderStep, info.m_FrameFraction);
    }
}

void GameStateRunUIStartPreRender(const SGameUpdateInfo& info)
{
    if (CUIManager* ui = CUIManager::Instance)
    {
        VD_PROFILE_SCOPE("UIManager_StartPreRender");
        ui->StartPreRender(info.m_ClockFrameStep, info.m_FrameFraction);
    }
}

void GameStateRunUISyncPreRender()
{
    if (CUIManager* ui = CUIManager::Instance)
    {
        VD_PROFILE_SCOPE("UIManager_SyncPreRender");
        ui->SyncPreRender();
    }
}

void GameStateRunDebugServerUpdate(const SGameUpdateInfo& info)
{
    if (CDebugServer* server = g_DebugServer)
    {
        VD_PROFILE_SCOPE("CDebugServer");
        server->Update(info.m_ClockFrameStep);
        server->Render();
    }
}

void GameStateRunResourceLoaderUpdate()
{
    if (CResourceLoaderManager* loaders = CResourceLoaderManager::Instance())
    {
        VD_PROFILE_SCOPE("CResourceLoaderManager_Update");
        loaders->ShortUpdate(RESOURCE_LOADER_UPDATE_LIMIT);
    }
}

/// Where the render-time systems centre their work: the local player character, else the camera.
static CVector3f RenderFocusPosition()
{
    const CCharacterManager* characters = CCharacterManager::Instance;
    if (const CCharacter* player = characters ? characters->GetLocalPlayerCharacter() : nullptr)
        return player->GetPosition();
    const NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
    const CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
    return camera ? camera->GetTransform().GetTranslation() : CVector3f(0.0f, 0.0f, 0.0f);
}

void GameStateRunDebugRender(const SGameUpdateInfo& info)
{
    // The debug render starts by waiting (fragment wait) for AI job 2, so that it draws finished AI
    // data.
    {
        VD_PROFILE_SCOPE("AI_SyncThread_DebugOnly");
        WaitForAIThread(false);
    }
    const NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
    CGameStateRunDebug::UpdateRender_Debug(info, cameras ? cameras->GetCurrentCamera() : nullptr);
}

void CGameStateRun::UpdateRenderOrLight(const SGameUpdateInfo& info)
{
    const NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance;
    if (graphics && graphics->IsFullRender())
        UpdateRender(info);
    else
        UpdateLightRender(info);
}

void CGameStateRun::UpdateRender(const SGameUpdateInfo& info)
{
    CProfilerZone zone(__FILE__, __LINE__, "CGameStateRun::UpdateRender");
    const u32 category = ProfilerGetThreadCategory();
    ProfilerSetThreadCategory(category | PROFILER_CATEGORY_RENDER);
    UpdateRenderSteps(info);
    ProfilerSetThreadCategory(category);
}

void CGameStateRun::UpdateRenderSteps(const SGameUpdateInfo& info)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdateRender");
    const f32 rdt = info.m_RenderStep;
    const f32 frac = info.m_FrameFraction;
    // Decals, road graphs and the previous frame's skinning take their places here once they exist.
    CCpuStatistics& cpu = CCpuStatistics::Get();
    cpu.MarkBegin(E_CPU_TIMER_RENDER_OBJECTS);
    if (IGameWorld* world = IGameWorld::Instance)
    {
        VD_PROFILE_SCOPE("GameWorld_UpdateRender");
        SGameRenderRecord record;
        record.m_RenderStep = rdt;
        record.m_TimeValue = world->GetRenderTimeValue();
        world->UpdateRender(record);
    }
    cpu.MarkEnd(E_CPU_TIMER_RENDER_OBJECTS);
    if (NGraphicsEngine::CLightManager::Instance)
    {
        VD_PROFILE_SCOPE("UpdateRSM");
        UpdateRSM(rdt, frac);
    }
    {
        VD_PROFILE_SCOPE("UpdateNightLight");
        UpdateNightLight(rdt);
    }
    // The render systems' phase runs from here to the end of the update.
    cpu.MarkBegin(E_CPU_TIMER_RENDER_SYSTEMS);
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
    {
        VD_PROFILE_SCOPE("LandscapeManager_Update");
        landscape->Update(rdt, false);
    }
    if (CProjectEffectToTerrain* projection = CProjectEffectToTerrain::Instance)
    {
        VD_PROFILE_SCOPE("ProjectEffectToTerrain_Update");
        projection->UpdateRender(rdt, RenderFocusPosition());
    }
    {
        VD_PROFILE_SCOPE("UpdateShadows");
        UpdateShadows(rdt, frac);
    }
    // Effects, model instances, particles, ammunition, atmosphere and player effects take their places
    // here once they exist.
    if (CProjectEffectToTerrain* projection = CProjectEffectToTerrain::Instance)
    {
        VD_PROFILE_SCOPE("ProjectEffectToTerrain_WaitForUpdate");
        projection->WaitForSampling();
    }
    if (CRoadManager* roads = CRoadManager::Instance)
    {
        VD_PROFILE_SCOPE("RoadManager_RenderUpdate");
        roads->UpdateRender();
    }
    WaitForAIThread(true);
    {
        VD_PROFILE_SCOPE("RunRaycastThreads");
        RunRaycastThreads();
    }
    // Water, sound, skinning and the draw-thread sync take their places here once they exist.
    if (CVegetationInteraction* vegetation = CVegetationInteraction::Instance)
    {
        VD_PROFILE_SCOPE("VegetationInteraction_UpdateRender");
        vegetation->UpdateRender(frac);
    }
    CGameState::UpdateDeletionOfRenderResources();
    // UI and post effects take their places here once they exist.
    GameStateRunReserveWorldRender(info);
    GameStateRunDebugRender(info);
    GameStateRunDebugServerUpdate(info);
    // Bug reports take their place here once they exist.
    GameStateRunResourceLoaderUpdate();
    CCpuStatistics::Get().MarkEnd(E_CPU_TIMER_RENDER_SYSTEMS);
}
