// The physics system's frame: Update on a world of 2000 bodies (the fixed body, 300 awake spheres on a
// ground box, the rest static boxes), with 20 pre-simulation callbacks and 50 body listeners, beside one
// stepSimulation(1/30, 0) of Bullet driven directly on the same scene.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/benchreport.h"
#include "components/physics/physicssystem.h"

namespace
{
constexpr u32 ACTIVE_BODIES = 300;
constexpr u32 CALLBACKS = 20;
constexpr u32 LISTENERS = 50;
constexpr f32 STEP = 1.0f / 30.0f;

class CBenchCallback : public CPfxPreSimulationCallback
{
public:
    void OnPreSimulation(SPhysicsKitWorld*, f32 frame_time) override { m_Sum += frame_time; }
    void OnWorldShifted(const CVector4f&) override {}
    f32 m_Sum = 0.0f;
};

/// Where body i stands: spheres on a grid resting on the ground box, static boxes on a wider grid.
void Placement(u32 i, bool sphere, f32* x, f32* y, f32* z)
{
    if (sphere)
    {
        *x = f32(i % 20) * 1.5f - 15.0f;
        *z = f32(i / 20) * 1.5f - 15.0f;
        *y = 1.5f;
        return;
    }
    *x = f32(i % 50) * 6.0f - 150.0f;
    *z = f32(i / 50) * 6.0f + 40.0f;
    *y = 1.0f;
}

/// The peer: the same scene in Bullet's own world, stepped directly.
struct SDirectScene
{
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher{&m_Configuration};
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World{&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration};
    btSphereShape m_Sphere{0.5f};
    btBoxShape m_Box{btVector3(1, 1, 1)};
    btBoxShape m_Ground{btVector3(200, 1, 200)};
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<btRigidBody*> m_Active;

    SDirectScene()
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        m_World.getSolverInfo().m_numIterations = 8;
        Add(&m_Ground, 0.0f, 0, 0, 0);
        for (u32 i = 0; i < ACTIVE_BODIES; ++i)
        {
            f32 x, y, z;
            Placement(i, true, &x, &y, &z);
            m_Active.push_back(Add(&m_Sphere, 1.0f, x, y, z));
        }
        for (u32 i = 0; i < CPhysicsSystem::BODY_CAPACITY - 2 - ACTIVE_BODIES; ++i)
        {
            f32 x, y, z;
            Placement(i, false, &x, &y, &z);
            Add(&m_Box, 0.0f, x, y, z);
        }
    }
    ~SDirectScene()
    {
        for (std::unique_ptr<btRigidBody>& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }
    btRigidBody* Add(btCollisionShape* shape, f32 mass, f32 x, f32 y, f32 z)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(x, y, z));
        m_Bodies.push_back(std::make_unique<btRigidBody>(info));
        m_World.addRigidBody(m_Bodies.back().get());
        return m_Bodies.back().get();
    }
    void Step()
    {
        for (btRigidBody* body : m_Active)
            body->activate(true);
        m_World.stepSimulation(STEP, 0, STEP);
    }
};

/// Our side: the physics system with the same scene, its callbacks and listeners.
struct SSystemScene
{
    std::unique_ptr<CPhysicsSystem> m_Physics = std::make_unique<CPhysicsSystem>();
    std::vector<u32> m_Active;
    std::vector<CBenchCallback> m_Callbacks{CALLBACKS};
    std::vector<CPfxBodyListener> m_Listeners{LISTENERS};

    SSystemScene()
    {
        CPhysicsSystem::Instance = m_Physics.get();
        CPhysicsWorldWriteMark mark;
        SPhysicsKitWorld* world = m_Physics->GetWorld();
        SPhysicsKitShape* sphere = nullptr;
        SPhysicsKitShape* box = nullptr;
        SPhysicsKitShape* ground = nullptr;
        PhysicsKitShapeCreateSphere(0.5f, &sphere);
        PhysicsKitShapeCreateBox(SPhysicsKitVector4{1, 1, 1, 0}, &box);
        PhysicsKitShapeCreateBox(SPhysicsKitVector4{200, 1, 200, 0}, &ground);
        Add(world, ground, false, 0, 0, 0);
        for (u32 i = 0; i < ACTIVE_BODIES; ++i)
        {
            f32 x, y, z;
            Placement(i, true, &x, &y, &z);
            m_Active.push_back(Add(world, sphere, true, x, y, z));
        }
        for (u32 i = 0; i < CPhysicsSystem::BODY_CAPACITY - 2 - ACTIVE_BODIES; ++i)
        {
            f32 x, y, z;
            Placement(i, false, &x, &y, &z);
            Add(world, box, false, x, y, z);
        }
        PhysicsKitShapeRemoveReference(sphere);
        PhysicsKitShapeRemoveReference(box);
        PhysicsKitShapeRemoveReference(ground);
        for (CBenchCallback& callback : m_Callbacks)
            m_Physics->AddPreSimulationCallback(&callback);
        for (u32 i = 0; i < LISTENERS; ++i)
            m_Physics->AddBodyListener(m_Active[i], &m_Listeners[i]);
    }
    ~SSystemScene()
    {
        for (CBenchCallback& callback : m_Callbacks)
            m_Physics->RemovePreSimulationCallback(&callback);
        for (u32 i = 0; i < LISTENERS; ++i)
            m_Physics->RemoveBodyListener(m_Active[i], &m_Listeners[i]);
        {
            CPhysicsWorldWriteMark mark;
            SPhysicsKitWorld* world = m_Physics->GetWorld();
            m_Physics->CommitDelayed();
            for (u32 body = 1; body < PhysicsKitWorldGetBodyCapacity(world); ++body)
                if (PhysicsKitBodyIsValid(world, body))
                    PhysicsKitBodyDestroy(world, body);
        }
        CPhysicsSystem::Instance = nullptr;
    }
    static u32 Add(SPhysicsKitWorld* world, SPhysicsKitShape* shape, bool dynamic, f32 x, f32 y, f32 z)
    {
        SPhysicsKitBodyParams params;
        params.m_Shape = shape;
        params.m_MotionType = dynamic ? E_PHYSICSKIT_MOTION_DYNAMIC : E_PHYSICSKIT_MOTION_STATIC;
        params.m_Position = SPhysicsKitVector4{x, y, z, 0.0f};
        u32 body = PHYSICS_INVALID_BODY_ID;
        PhysicsKitBodyCreate(world, &params, &body);
        PhysicsKitBodyAdd(world, body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
        return body;
    }
    void Step()
    {
        {
            CPhysicsWorldWriteMark mark;
            SPhysicsKitWorld* world = m_Physics->GetWorld();
            for (u32 body : m_Active)
                PhysicsKitBodyActivate(world, body);
        }
        m_Physics->Update(STEP);
    }
};

void BM_PhysicsUpdate(benchmark::State& state)
{
    SSystemScene own;
    SDirectScene peer;
    // Both scenes settle onto the ground before they are timed.
    for (int i = 0; i < 30; ++i)
    {
        own.Step();
        peer.Step();
    }
    RunPaired(state, [&] { own.Step(); }, [&] { peer.Step(); });
    state.counters["active"] = f64(PhysicsKitWorldGetActiveBodyCount(own.m_Physics->GetWorld()));
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    benchmark::RegisterBenchmark("BM_PhysicsUpdate", BM_PhysicsUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nThe physics system's Update beside Bullet's stepSimulation(1/30, 0) on the same scene (median):\n");
    PrintTarget("Update, 2000 bodies, 300 awake, 20 callbacks, 50 listeners", reporter.Ratio("BM_PhysicsUpdate"), 1.15,
                true);
    std::printf("  own %.1f us, peer %.1f us\n", reporter.OwnTime("BM_PhysicsUpdate"),
                reporter.PeerNs("BM_PhysicsUpdate") / 1e3);
    return 0;
}
