// Resource containers and locations: location data making objects on a worker, post-loading that
// leaves children to their parents, unloading that waits for the worker job, background deletion,
// and the location body collector over the null body table.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "components/physics/physicssystem.h"
#include "game/resource/gameresourcecache.h"
#include "game/resource/resourcecontainer.h"
#include "game/resource/resourceloader.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Counts the post-load initialisations an object receives.
class CCountingObject : public CGameObject
{
public:
    void Init(SSetPropertiesContext* context) override
    {
        ++m_Inits;
        CGameObject::Init(context);
    }
    u32 m_Inits = 0;
};

// Makes one object per root child; may hold the worker until released.
class CTestObjectLoader : public IRuntimeContainerObjectLoader
{
public:
    CTestObjectLoader(std::vector<boost::shared_ptr<CGameObject>>* objects, std::atomic<bool>* hold, u32 children)
        : m_Objects(objects), m_Hold(hold), m_Children(children)
    {
    }
    u32 Open(const u8*, u64) override { return m_Children; }
    void OnLoaded(u32, const std::atomic<bool>& cancel) override
    {
        while (m_Hold && m_Hold->load() && !cancel.load())
            ThreadYield();
        boost::shared_ptr<CGameObject> object(new CCountingObject());
        object->SetWeakThis(object);
        m_Objects->push_back(object);
    }
    void OnAllLoaded(u32) override { m_Done = true; }
    bool IsAllLoaded() const override { return m_Done; }
    void SetResourceCache(SResourceCache*) override {}

private:
    std::vector<boost::shared_ptr<CGameObject>>* m_Objects;
    std::atomic<bool>* m_Hold;
    u32 m_Children;
    bool m_Done = false;
};

class CTestWorld : public IResourceContainerWorld
{
public:
    std::unique_ptr<IRuntimeContainerObjectLoader> CreateObjectLoader(std::vector<boost::shared_ptr<CGameObject>>* objects,
                                                                      const u64*, const char*) override
    {
        return std::make_unique<CTestObjectLoader>(objects, &m_Hold, m_Children);
    }
    bool HasBackgroundWork() const override { return m_BackgroundWork; }

    std::atomic<bool> m_Hold{false};
    u32 m_Children = 3;
    bool m_BackgroundWork = false;
};

class ResourceContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = std::make_unique<CResourceLoaderManager>();
        ASSERT_TRUE(m_Manager->Init());
        ASSERT_TRUE(GameResourceCacheCreateGameCache(1, &m_Cache, nullptr, nullptr, nullptr, nullptr, 0));
    }
    void TearDown() override
    {
        m_Manager.reset();
        GameResourceCacheDestroy(&m_Cache);
    }

    // Feeds the location archive until it is consumed or the call limit is reached.
    i32 Feed(CResourceContainer& container, const std::vector<u8>& archive, u32 calls)
    {
        i32 consumed = 0;
        for (u32 i = 0; i < calls && !consumed; ++i)
        {
            consumed = container.GetResourceLoader()->ProcessChunk(archive.data(), u32(archive.size()), archive.size(),
                                                                   0, 1000, "loc.blo");
            if (!consumed && calls > 3)
                ThreadSleep(1); // lets the worker job run
        }
        return consumed;
    }

    std::vector<u8> LocationArchive() const
    {
        std::vector<u8> runtime_container = {'R', 'T', 'P', 'C', 0, 0, 0, 0};
        return LocationArchiveWrite({{"world/loc.blo", runtime_container, false}});
    }

    CLogCapture m_Log;
    std::unique_ptr<CResourceLoaderManager> m_Manager;
    SGameResourceCache m_Cache;
    CTestWorld m_World;
};

TEST_F(ResourceContainerTest, LocationDataBecomesObjectsThatArePostLoadedAndNotified)
{
    CLocation location("loc", 42, &m_World);
    location.StartLoading("", m_Cache.m_ResourceCache, 0, 0);
    EXPECT_EQ(Feed(location, LocationArchive(), 5000), 1);
    ASSERT_EQ(location.GetObjectContainer().size(), 3u);
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EPostLoading));

    // A child whose parent lives is left to its parent.
    auto parent = boost::static_pointer_cast<CCountingObject>(location.GetObjectContainer()[0]);
    auto child = boost::static_pointer_cast<CCountingObject>(location.GetObjectContainer()[1]);
    parent->AddChild(child);
    for (u32 i = 0; i < 10 && location.GetLoadState() != CResourceContainer::ELoaded; ++i)
        location.UpdateLoading(nullptr);
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::ELoaded));
    EXPECT_EQ(parent->m_Inits, 1u);
    EXPECT_EQ(child->m_Inits, 1u) << "initialised once, through its parent";
    EXPECT_TRUE(parent->IsPostInitialised());

    location.StopLoading();
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EUnloading));
    location.UpdateLoading(nullptr);
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EUnloaded));
    EXPECT_TRUE(location.GetObjectContainer().empty());
}

TEST_F(ResourceContainerTest, UnloadingWaitsForTheWorkerJob)
{
    m_World.m_Hold = true;
    CLocation location("loc", 7, &m_World);
    location.StartLoading("", m_Cache.m_ResourceCache, 0, 0);
    EXPECT_EQ(Feed(location, LocationArchive(), 3), 0) << "the worker is held";
    ASSERT_NE(location.GetResourceLoader()->GetHandler(), nullptr);
    EXPECT_EQ(location.GetResourceLoader()->GetHandler()->GetState(),
              u32(CResourceLoaderRuntimeContainerHandler::E_JOB_RUNNING));

    location.SetLoadState(CResourceContainer::EUnloading);
    location.UpdateUnloading(CResourceContainer::UNLOAD_BUDGET_US);
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EUnloading)) << "nothing happens while the job runs";

    // Stopping sets the cancel flag and waits: the job ends after its current object.
    location.SetLoadState(CResourceContainer::ELoading);
    location.StopLoading();
    EXPECT_FALSE(location.GetResourceLoader()->GetHandler()->IsJobRunning());
    EXPECT_EQ(location.GetObjectContainer().size(), 1u);
    location.UpdateUnloading(CResourceContainer::UNLOAD_BUDGET_US);
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EUnloaded));
}

TEST_F(ResourceContainerTest, EmptyAndNeverLoadedContainers)
{
    CResourceContainer container("empty");
    container.StopLoading();
    container.UpdateLoading(nullptr);
    EXPECT_EQ(container.GetLoadState(), u32(CResourceContainer::EUnloaded)) << "never loaded: unloaded at once";

    container.SetLoadState(CResourceContainer::ELoading);
    container.BeginPostLoad();
    container.UpdateLoading(nullptr);
    EXPECT_EQ(container.GetLoadState(), u32(CResourceContainer::EAllPostLoaded));

    // A loader that finished without post-loading counts the container as loaded.
    container.StartLoading("", m_Cache.m_ResourceCache, 0, 0);
    container.GetResourceLoader()->OnStreamDone(3);
    CAssertRecorder recorder;
    container.UpdateLoading(nullptr);
    EXPECT_EQ(container.GetLoadState(), u32(CResourceContainer::ELoaded));
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 1u);
#endif
}

TEST_F(ResourceContainerTest, BackgroundDeletionKeepsTheLocationUnloading)
{
    CLocation location("loc", 1, &m_World, true);
    location.GetObjectContainer().push_back(boost::shared_ptr<CGameObject>(new CCountingObject()));
    location.SetLoadState(CResourceContainer::EUnloading);
    m_World.m_BackgroundWork = true;
    location.UpdateLoading(nullptr);
    EXPECT_TRUE(location.GetObjectContainer().empty());
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EUnloading));
    m_World.m_BackgroundWork = false;
    location.UpdateLoading(nullptr);
    EXPECT_EQ(location.GetLoadState(), u32(CResourceContainer::EUnloaded));
}

/// A static box body at a position of the physics system's world, with an optional location property.
u32 MakeLocationBody(CPhysicsSystem& physics, const CVector3f& position, const u64* location)
{
    CPhysicsWorldWriteMark mark;
    SPhysicsKitWorld* world = physics.GetWorld();
    SPhysicsKitShape* shape = nullptr;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateBox(SPhysicsKitVector4{0.5f, 0.5f, 0.5f, 0.0f}, &shape));
    SPhysicsKitBodyParams params;
    params.m_Shape = shape;
    params.m_Position = SPhysicsKitVector4{position.x, position.y, position.z, 0.0f};
    u32 body = 0;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(world, &params, &body));
    PhysicsKitShapeRemoveReference(shape);
    PhysicsKitBodyAdd(world, body, E_PHYSICSKIT_ACTIVATION_KEEP, false);
    if (location)
        PhysicsKitBodySetProperty(world, body, BODY_PROPERTY_LOCATION, *location);
    return body;
}

/// The physics system as the current one, its bodies destroyed before it goes.
class LocationBodies : public ::testing::Test
{
protected:
    void SetUp() override { CPhysicsSystem::Instance = &m_Physics; }
    void TearDown() override
    {
        {
            CPhysicsWorldWriteMark mark;
            SPhysicsKitWorld* world = m_Physics.GetWorld();
            for (u32 body = 1; body < PhysicsKitWorldGetBodyCapacity(world); ++body)
                if (PhysicsKitBodyIsValid(world, body))
                    PhysicsKitBodyDestroy(world, body);
        }
        CPhysicsSystem::Instance = nullptr;
    }
    const SPhysicsKitWorld* World() const { return static_cast<const CPhysicsSystem&>(m_Physics).GetWorld(); }
    CPhysicsSystem m_Physics;
};

TEST_F(LocationBodies, OnlyTheLocationsBodiesInTheBoxGo)
{
    const u64 here = 0x1000;
    const u64 other = 0x2000;
    const u32 mine = MakeLocationBody(m_Physics, CVector3f(0.0f), &here);
    const u32 foreign = MakeLocationBody(m_Physics, CVector3f(1.0f), &other);
    const u32 bare = MakeLocationBody(m_Physics, CVector3f(2.0f), nullptr);
    const u32 far = MakeLocationBody(m_Physics, CVector3f(50.0f), &here);
    {
        CPhysicsWorldWriteMark mark;
        EXPECT_EQ(1u, LocationRemoveBodies(m_Physics.GetWorld(), here, CAabb(CVector3f(-10), CVector3f(10))));
        EXPECT_EQ(0u, LocationRemoveBodies(m_Physics.GetWorld(), 0x3000, CAabb(CVector3f(-10), CVector3f(10))))
            << "a location with no bodies in its box destroys nothing";
    }
    EXPECT_FALSE(PhysicsKitBodyIsValid(World(), mine));
    for (u32 body : {foreign, bare, far})
        EXPECT_TRUE(PhysicsKitBodyIsValid(World(), body)) << body;
}

TEST_F(LocationBodies, AStoppedLocationRemovesItsBodiesFromThePhysicsWorld)
{
    CLocation location("locations/test.blo", 7, nullptr);
    location.m_Bounds = CAabb(CVector3f(-5), CVector3f(5));
    const u64 key = u64(reinterpret_cast<uintptr_t>(&location));
    const u64 other = 0x2000;
    const u32 mine = MakeLocationBody(m_Physics, CVector3f(0.0f), &key);
    const u32 foreign = MakeLocationBody(m_Physics, CVector3f(0.0f), &other);
    location.StopLoading();
    EXPECT_FALSE(PhysicsKitBodyIsValid(World(), mine));
    EXPECT_TRUE(PhysicsKitBodyIsValid(World(), foreign));
    EXPECT_EQ(m_Physics.GetOutstandingMarks(), 0u);
}
} // namespace
