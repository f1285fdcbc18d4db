// Tests of the physics step's events served by the physics system.
#include <gtest/gtest.h>

#include "components/physics/physicssystem.h"
#include "game/gamestates/physicsstepevents.h"

namespace
{
class CCountingCallback : public CPfxPostSimulationCallback
{
public:
    void OnPostSimulation(SPhysicsKitWorld* world, f32 dt) override
    {
        ++m_Calls;
        m_World = world;
        m_Dt = dt;
    }
    u32 m_Calls = 0;
    SPhysicsKitWorld* m_World = nullptr;
    f32 m_Dt = 0.0f;
};

class COtherEvents : public IPhysicsStepEvents
{
public:
    void CollectCollisions(std::vector<SPhysicsCollisionRecord>&) override {}
    void ClearCollisions() override {}
    void FirePostSimulationCallbacks(f32) override {}
};

TEST(PhysicsStepEvents, ThePostSimulationCallbacksAreThePhysicsSystemsOwn)
{
    GamePhysicsStepEventsInstall();
    ASSERT_NE(nullptr, IPhysicsStepEvents::Instance);
    IPhysicsStepEvents::Instance->FirePostSimulationCallbacks(0.5f); // no physics system: nothing
    {
        CPhysicsSystem physics;
        CPhysicsSystem::Instance = &physics;
        CCountingCallback callback;
        physics.AddPostSimulationCallback(&callback);
        {
            CPhysicsWorldWriteMark mark;
            IPhysicsStepEvents::Instance->FirePostSimulationCallbacks(0.25f);
            EXPECT_EQ(physics.GetWorld(), callback.m_World);
        }
        EXPECT_EQ(1u, callback.m_Calls);
        EXPECT_EQ(0.25f, callback.m_Dt);
        std::vector<SPhysicsCollisionRecord> records;
        IPhysicsStepEvents::Instance->CollectCollisions(records);
        EXPECT_TRUE(records.empty());
        physics.RemovePostSimulationCallback(&callback);
        CPhysicsSystem::Instance = nullptr;
    }
    GamePhysicsStepEventsUninstall();
    EXPECT_EQ(nullptr, IPhysicsStepEvents::Instance);
    // Another installer's events are left in place.
    COtherEvents other;
    IPhysicsStepEvents::Instance = &other;
    GamePhysicsStepEventsInstall();
    GamePhysicsStepEventsUninstall();
    EXPECT_EQ(&other, IPhysicsStepEvents::Instance);
    IPhysicsStepEvents::Instance = nullptr;
}
} // namespace
