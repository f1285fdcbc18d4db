// The game's side of the physics step's events: the collision list and the post-simulation callbacks the
// shared physics step asks for, served by the physics system.
#pragma once

#include "game/gamestates/gamestatesteps.h"

/// Serves IPhysicsStepEvents over the physics system: the post-simulation callbacks are the physics
/// system's own list; the step's collision records come from the collision listener once it exists (until
/// then the list is empty).
class CPhysicsStepEventsAdapter final : public IPhysicsStepEvents
{
public:
    void CollectCollisions(std::vector<SPhysicsCollisionRecord>& out) override;
    void ClearCollisions() override;
    /// Runs the physics system's post-simulation callbacks (nothing without a physics system).
    void FirePostSimulationCallbacks(f32 dt) override;
};

/// Installs the adapter as IPhysicsStepEvents::Instance unless another one is installed.
void GamePhysicsStepEventsInstall();
/// Takes the adapter out again, if it is the one installed.
void GamePhysicsStepEventsUninstall();
