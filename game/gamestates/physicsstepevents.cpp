// The physics step's events served by the physics system.
#include "game/gamestates/physicsstepevents.h"

#include "components/physics/physicssystem.h"

namespace
{
CPhysicsStepEventsAdapter s_Adapter;
} // namespace

void CPhysicsStepEventsAdapter::CollectCollisions(std::vector<SPhysicsCollisionRecord>&)
{
    // The collision listener that records the step's contacts joins here once it exists.
}

void CPhysicsStepEventsAdapter::ClearCollisions() {}

void CPhysicsStepEventsAdapter::FirePostSimulationCallbacks(f32 dt)
{
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    if (physics)
        physics->RunPostSimulationCallbacks(physics->GetWorld(), dt);
}

void GamePhysicsStepEventsInstall()
{
    if (!IPhysicsStepEvents::Instance)
        IPhysicsStepEvents::Instance = &s_Adapter;
}

void GamePhysicsStepEventsUninstall()
{
    if (IPhysicsStepEvents::Instance == &s_Adapter)
        IPhysicsStepEvents::Instance = nullptr;
}
