// The systems' loading status as the Frontend and Load states read it, and the small steps both take.
#include "game/gamestates/gamestateloadstatus.h"

#include <cmath>

#include "components/appsystem/clock.h"
#include "components/physics/physicssystem.h"
#include "game/character/charactermanager.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/resource/resourceloadermanager.h"
#include "game/roads/roadmanager.h"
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
    // The game-location system and the spawn system do not exist yet: nothing pending, idle.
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
