// The Run state's full render update, and the choice between it and the light render path.
#include "components/devtools/cputimers.h"
#include "components/devtools/debugserver.h"
#include "components/graphics/environmentgfx.h"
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
#include "game/gamestates/gamestatesteps.h"
#include "game/ui/uimanager.h"
#include "game/worldservices/worldtime.h"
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
        VD_PROFILE_SCOPE_BUDGET("LandscapeManager_UpdateRender", 3.0f);
        landscape->UpdateRender(info.m_RenderStep, info.m_FrameFraction);
    }
}

void GameStateRunUIStartPreRender(const SGameUpdateInfo& info)
{
    if (CUIManager* ui = CUIManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("UIManager_StartPreRender", 0.1f);
        ui->StartPreRender(info.m_ClockFrameStep, info.m_FrameFraction);
    }
}

void GameStateRunUISyncPreRender()
{
    if (CUIManager* ui = CUIManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("UIManager_SyncPreRender", 0.1f);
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
        VD_PROFILE_SCOPE_BUDGET("CResourceLoaderManager_Update", 0.1f);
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
    // The debug render starts by waiting (fragment wait) for AI job 2, so that it draws finished AI data.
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
    NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance;
    NGraphicsEngine::CPostEffectsManager* post_effects = NGraphicsEngine::CPostEffectsManager::Instance;
    CLandscapeManager* landscape = CLandscapeManager::Instance;
    // Decals, road graphs and the previous frame's skinning take their places here once they exist.
    CCpuStatistics& cpu = CCpuStatistics::Get();
    cpu.MarkBegin(E_CPU_TIMER_RENDER_OBJECTS);
    if (IGameWorld* world = IGameWorld::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("GameWorld_UpdateRender", 2.0f);
        SGameRenderRecord record;
        record.m_RenderStep = rdt;
        record.m_TimeValue = world->GetRenderTimeValue();
        world->UpdateRender(record);
    }
    cpu.MarkEnd(E_CPU_TIMER_RENDER_OBJECTS);
    // The effect system's render start takes its place here once it exists.
    if (post_effects)
        post_effects->UpdateDebugTweaks();
    if (CEnvironmentGfxManager* environment = CEnvironmentGfxManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("EnvironmentGfxManager_Update", 0.1f);
        environment->Update(graphics ? graphics->GetTimeOfDay() : 0.0f, rdt);
    }
    if (landscape)
    {
        VD_PROFILE_SCOPE_BUDGET("LandscapeManager_PreUpdate", 0.5f);
        landscape->PreUpdate(info.m_Paused, rdt);
    }
    if (NGraphicsEngine::CLightManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("UpdateRSM", 0.3f);
        UpdateRSM(rdt, frac);
    }
    // Model-instance fading and static instances take their places here once they exist.
    {
        VD_PROFILE_SCOPE_BUDGET("UpdateNightLight", 0.1f);
        UpdateNightLight(rdt);
    }
    // The render systems' phase runs from here to the end of the update.
    cpu.MarkBegin(E_CPU_TIMER_RENDER_SYSTEMS);
    GameStateRunUIStartPreRender(info);
    if (landscape)
    {
        VD_PROFILE_SCOPE_BUDGET("LandscapeManager_Update", 3.0f);
        landscape->Update(rdt, false);
    }
    if (CProjectEffectToTerrain* projection = CProjectEffectToTerrain::Instance)
    {
        VD_PROFILE_SCOPE("ProjectEffectToTerrain_Update");
        projection->UpdateRender(rdt, RenderFocusPosition());
    }
    // The physics visualiser, the AI system's render step, destruction, critters and the effect
    // simulation wait and lights take their places here once they exist.
    if (NGraphicsEngine::CLightManager* lights = NGraphicsEngine::CLightManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("Lights_UpdateRender", 1.0f);
        // The null engine keeps no shadow manager: its cascade setting is 0 whether or not shadows are on.
        lights->UpdateRender(rdt, frac, 0);
    }
    {
        VD_PROFILE_SCOPE_BUDGET("UpdateShadows", 0.3f);
        UpdateShadows(rdt, frac);
    }
    // Effect meshes, model instances, billboards, ribbons, particles, AO volumes and ammunition take their
    // places here once they exist.
    if (landscape)
    {
        VD_PROFILE_SCOPE_BUDGET("Atmoshpere_UpdateRender", 3.0f);
        landscape->GetAtmosphere()->UpdateRender(rdt, frac);
    }
    GameStateRunLandscapeRender(info);
    const CCharacterManager* characters = CCharacterManager::Instance;
    if (characters && characters->GetLocalPlayerCharacter())
    {
        // The reflection parameters and the skinning start take their places here once the render
        // engine and the skinning fragments exist.
        VD_PROFILE_SCOPE_BUDGET("PlayerEffects", 0.1f);
        CCharacterManager::Instance->UpdatePlayerEffects(rdt);
    }
    if (CProjectEffectToTerrain* projection = CProjectEffectToTerrain::Instance)
    {
        VD_PROFILE_SCOPE("ProjectEffectToTerrain_WaitForUpdate");
        projection->WaitForSampling();
    }
    if (CRoadManager* roads = CRoadManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("RoadManager_RenderUpdate", 1.0f);
        roads->UpdateRender();
    }
    // The effects' decals, camera shake and rumble take their places here once they exist.
    if (landscape)
    {
        VD_PROFILE_SCOPE("LandscapeMgr_WaitOnRender");
        landscape->WaitOnRender();
    }
    WaitForAIThread(true);
    {
        VD_PROFILE_SCOPE("RunRaycastThreads");
        RunRaycastThreads();
    }
    // The model-instance wait and the water patches take their places here once they exist.
    if (IGameStateFrameServices* services = IGameStateFrameServices::Instance)
    {
        VD_PROFILE_SCOPE("SoundSystem_WaitForUpdateRender");
        services->SoundWaitForUpdateRender();
    }
    if (landscape)
    {
        VD_PROFILE_SCOPE("LandscapeMgr_PostRender");
        const CWorldTime* world_time = CWorldTime::Instance;
        landscape->PostRender(world_time ? world_time->GetTimeOfDay() : 0.0f, rdt);
    }
    // The AO volumes, this frame's skinning wait and the particle blocks take their places here once they
    // exist.
    if (graphics)
    {
        VD_PROFILE_SCOPE_BUDGET("WaitForRenderThread", 0.05f);
        graphics->WaitForDrawThread();
    }
    if (CVegetationInteraction* vegetation = CVegetationInteraction::Instance)
    {
        VD_PROFILE_SCOPE("VegetationInteraction_UpdateRender");
        vegetation->UpdateRender(frac);
    }
    // The clouds' buffer swap ("Swap Explicit Buffers") takes its place here once the landscape has weather,
    // and the effect system's deferred deletions once it exists.
    CGameState::UpdateDeletionOfRenderResources();
    GameStateRunUISyncPreRender();
    if (post_effects)
    {
        VD_PROFILE_SCOPE_BUDGET("PostEffectMgr_Update", 0.1f);
        post_effects->Update();
    }
    GameStateRunReserveWorldRender(info);
    // The chat window and the statistics' render steps take their places here once they exist.
    GameStateRunDebugRender(info);
    GameStateRunDebugServerUpdate(info);
    if (CUIManager* ui = CUIManager::Instance)
    {
        VD_PROFILE_SCOPE_BUDGET("UIManager_PreRenderDebugText", 0.5f);
        ui->PreRenderDebugText(info.m_ClockFrameStep, frac);
    }
    // Bug reports take their place here once they exist.
    GameStateRunResourceLoaderUpdate();
    // The model-instance streaming wait takes its place here once it exists.
    cpu.MarkEnd(E_CPU_TIMER_RENDER_SYSTEMS);
}
