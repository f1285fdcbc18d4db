// The systems' loading status as the Frontend and Load states read it, and the small steps both take.
#include "game/gamestates/gamestateloadstatus.h"

#include <cmath>

#include "components/appsystem/clock.h"
#include "components/devtools/debugdraw.h"
#include "components/graphics/graphicsengine.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/resource/resourceloadermanager.h"
#include "game/roads/roadmanager.h"
#include "game/settings/settingsmanager.h"
#include "game/ui/uimanager.h"
#include "libs/io/streamer.h"

namespace
{
LoadingStatusSource s_Source = nullptr;
CRoadManager* s_RoadManager = nullptr;

SLoadingStatus GatherFromSystems()
{
    SLoadingStatus status;
    if (CCharacterManager* characters = CCharacterManager::Instance)
        status.m_CharacterExists = characters->GetLocalPlayerCharacter() != nullptr;
    if (CBaseNetworkManager* network = CBaseNetworkManager::Instance)
        status.m_HasController = network->GetLocalPlayer() != nullptr;
    if (CLandscapeManager* landscape = CLandscapeManager::Instance)
    {
        status.m_LandscapeIdle = landscape->IsIdle();
        status.m_ClimateLoading = landscape->AreClimateZonesLoading();
    }
    if (s_RoadManager)
        status.m_RoadQueueEmpty = s_RoadManager->IsLoadQueueEmpty();
    if (StreamerGetInstance())
        status.m_StreamerBusyFlags = StreamerGetBusyFlags();
    status.m_StreamerIdle = status.m_StreamerBusyFlags == 0;
    if (IGameWorld* world = IGameWorld::Instance)
        status.m_Teleporting = world->IsTeleporting();
    status.m_FactoryDeletionsPending = LoadingFactoryHasPendingDeletions();
    if (CGameWorld* world = dynamic_cast<CGameWorld*>(IGameWorld::Instance))
    {
        const CGameLocationSystem& locations = world->GetLocationSystem();
        status.m_LocationsIdle = locations.GetLoadingState() == E_GAME_LOCATIONS_IDLE;
        status.m_PendingLocations = i32(locations.GetPendingCount());
    }
    // The spawn system does not exist yet: nothing pending.
    return status;
}
} // namespace

SLoadingStatus LoadingStatusGet()
{
    return s_Source ? s_Source() : GatherFromSystems();
}

void LoadingStatusSetSource(LoadingStatusSource source)
{
    s_Source = source;
}

void LoadingSetRoadManager(CRoadManager* manager)
{
    s_RoadManager = manager;
}

CRoadManager* LoadingGetRoadManager()
{
    return s_RoadManager;
}

void LoadingRaiseSpawnBurst(f32)
{
    // No spawn system yet: nothing to keep in burst mode.
}

f32 LoadingShare(f32 remaining, f32 total)
{
    const f32 share = 1.0f - remaining / total;
    if (std::isnan(share) || share < 0.0f)
        return 0.0f;
    return share > 1.0f ? 1.0f : share;
}

void LoadingSetResourceLoading(bool loading)
{
    if (CResourceLoaderManager* loaders = CResourceLoaderManager::Instance())
        loaders->SetLoading(loading);
}

void LoadingPauseGame(bool paused)
{
    if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
        physics->SetSimulationPaused(paused);
    if (Base::CClock* clock = Base::CClock::Instance)
        clock->SetPaused(paused);
}

void LoadingStreamerUpdate(u32 budget_us)
{
    if (StreamerGetInstance())
        StreamerUpdate(budget_us);
}

bool LoadingFactoryHasPendingDeletions()
{
    const CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    return factory && factory->HasPendingDeletions();
}

void LoadingDeleteQueuedBackgroundObjects()
{
    if (CGameObjectFactory* factory = CGameObjectFactory::GetInstance())
        factory->DeleteQueuedBackgroundObjects();
}

void LoadingUpdateFrameSystems(f32 dt)
{
    if (CSettingsManager* settings = CSettingsManager::Instance)
        settings->Update();
    if (NGraphicsEngine::CLightManager* lights = NGraphicsEngine::CLightManager::Instance)
        lights->Update(dt);
}

void LoadingUpdatePostStreaming()
{
    if (CUIManager* ui = CUIManager::Instance)
        ui->PostSimUpdate();
    if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
    {
        CPhysicsWorldReadMark mark;
        physics->GetRaycastScheduler().Step();
    }
}

void LoadingUpdateLocations()
{
    if (CGameWorld* world = dynamic_cast<CGameWorld*>(IGameWorld::Instance))
        world->GetLocationSystem().Update();
}

// ---- Overlay --------------------------------------------------------------------------------------------

const CVector4f LOADING_OVERLAY_WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const CVector4f LOADING_OVERLAY_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);

std::string LoadingStreamerStateText(u32 busy_flags)
{
    static const char* const WORDS[] = {"getinfo ", "reading ", "decompressing ", "creating ", "asyncstatus "};
    if (busy_flags == 0)
        return "idle ";
    std::string text;
    for (u32 bit = 0; bit < 5; ++bit)
        if (busy_flags & (1u << bit))
            text += WORDS[bit];
    return text;
}

void LoadingDrawStatusLines(const SLoadingStatus& status, bool teleport_line)
{
    const CVector4f red(1.0f, 0.0f, 0.0f, 1.0f);
    const CVector4f green(0.0f, 1.0f, 0.0f, 1.0f);
    const auto colour = [&](bool busy) { return busy ? red : green; };
    constexpr i32 X = 50;
    i32 y = 30;
    DebugPrintScreen(X, y, colour(status.m_PendingSpawnLoads > 0), 1.0f, "SpawnSystem LoadCount = %d",
                     status.m_PendingSpawnLoads);
    y += 20;
    DebugPrintScreen(X, y, colour(!status.m_StreamerIdle), 1.0f, "Streamer State = %s",
                     LoadingStreamerStateText(status.m_StreamerBusyFlags).c_str());
    y += 20;
    // The game-location system here loads and unloads in one step each: it is never seen unloading.
    DebugPrintScreen(X, y, colour(!status.m_LocationsIdle), 1.0f, "Game Location System Status = %s",
                     status.m_LocationsIdle ? "idle " : "loading ");
    y += 20;
    const Base::CClock* clock = Base::CClock::Instance;
    const bool paused = clock && clock->IsPaused();
    DebugPrintScreen(X, y, colour(paused), 1.0f, "Game Execution = %s", paused ? "paused" : "running");
    y += 20;
    const bool terrain_busy = !status.m_LandscapeIdle || !status.m_RoadQueueEmpty || status.m_ClimateLoading;
    DebugPrintScreen(X, y, colour(terrain_busy), 1.0f, "Terrain Systems = %s %s %s %s",
                     terrain_busy ? "loading" : "ready", status.m_LandscapeIdle ? "" : "LandscapeManager",
                     status.m_RoadQueueEmpty ? "" : "RoadManager", status.m_ClimateLoading ? "ClimateZones" : "");
    y += 20;
    DebugPrintScreen(X, y, colour(!status.m_CharacterExists), 1.0f, "Character created = %s",
                     status.m_CharacterExists ? "true" : "false");
    y += 20;
    if (teleport_line)
        DebugPrintScreen(X, y, colour(status.m_Teleporting), 1.0f, "Teleporting = %s",
                         status.m_Teleporting ? "in-progress" : "complete");
}
