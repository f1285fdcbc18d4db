// The factory: creator registration, creation from runtime containers with properties and children,
// the destroyer's paths (at once, deferred in an update, cross-thread, background, shutdown), typed
// references and class-wide collections.
#include "game/gameobject/tests/gameobjecttestclasses.h"

#include <thread>

#include "game/gameobject/collection.h"
#include "game/gameobject/gameobjectref.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
SRtpcNode ObjectNode(const char* class_name, const char* label, bool class_as_text = false)
{
    SRtpcNode node;
    if (class_as_text)
        node.m_Slots.push_back(SRtpcSlot::String(HashString("_class"), class_name));
    else
        node.m_Slots.push_back(SRtpcSlot::Int(HashString("_class_hash"), i32(HashString(class_name))));
    node.m_Slots.push_back(SRtpcSlot::String(HashString("label"), label));
    return node;
}

class CCountingCreator : public IGameObjectCreator
{
public:
    void Create(boost::shared_ptr<CGameObject>& out) override
    {
        ++m_Calls;
        CGameObjectCreator<CTestObject>().Create(out);
    }
    u32 GetObjectSize() const override { return 0; }
    i32 m_Calls = 0;
};
} // namespace

class CGameObjectFactoryTest : public CGameObjectFixture
{
};

// ---- Creators ----------------------------------------------------------------------------------------------

TEST_F(CGameObjectFactoryTest, ADuplicateCreatorIsRefusedAndTheFirstStays)
{
    EXPECT_FALSE(m_Factory->RegisterClass<CTestObject>());
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Game object creator for 'CTestObject' could not be added to factory because of "
                          "duplication or hash collision."));
    ASSERT_EQ(m_Log.Lines().back().m_Channel, "DEFAULT");
#endif

    CCountingCreator* counting = new CCountingCreator();
    ASSERT_TRUE(m_Factory->Register(0x12345678, counting));
    EXPECT_FALSE(m_Factory->Register(0x12345678, new CCountingCreator()));
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Game object creator for '0x12345678'"));
#endif
    EXPECT_FALSE(m_Factory->Register(0x12345678, new CCountingCreator(), "Named"));
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Game object creator for 'Named'"));
#endif
    EXPECT_TRUE(m_Factory->AddCreator("", new CCountingCreator()));
    EXPECT_FALSE(m_Factory->AddCreator("", new CCountingCreator()));
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Game object creator for '(empty)'"));
#endif

    boost::shared_ptr<CGameObject> object = m_Factory->Create(0x12345678);
    EXPECT_TRUE(object);
    EXPECT_EQ(counting->m_Calls, 1) << "the first creator serves";
    EXPECT_EQ(m_Factory->FindCreator(CTestObject::StaticClassName().m_Hash)->GetObjectSize(), sizeof(CTestObject));
}

TEST_F(CGameObjectFactoryTest, AnUnknownClassCreatesNothing)
{
    EXPECT_FALSE(m_Factory->Create(HashString("CNoSuchClass")));
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Game object factory has no creator for class"));
#endif

    SRtpcNode node;
    node.m_Slots.push_back(SRtpcSlot::String(HashString("label"), "x"));
    std::vector<u8> block = BuildContainer(2, node);
    SSetPropertiesContext context;
    EXPECT_FALSE(m_Factory->CreateFromContainer(SRuntimeContainerInstance::Root(block.data()), &context));
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Game object is missing _class_hash property"));
#endif
}

TEST_F(CGameObjectFactoryTest, ObjectsMadeByACreatorShareTheirGameObjectPart)
{
    boost::shared_ptr<CGameObject> object = m_Factory->Create(CSecondBaseObject::StaticClassName().m_Hash);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->IsKindOf(CSecondBaseObject::StaticTypeId()));
    EXPECT_EQ(object->GetSharedThis(), object);
    boost::shared_ptr<CSecondBaseObject> typed = GameObjectCast<CSecondBaseObject>(object);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->m_Payload[2], 3u);
    EXPECT_NE(static_cast<void*>(typed.get()), static_cast<void*>(object.get())) << "the part is not first";
    EXPECT_EQ(CGameObjectFactory::GetLiveObjectCount(), 1);
}

// ---- Creation from containers ------------------------------------------------------------------------------

TEST_F(CGameObjectFactoryTest, TheContainerNamesTheClassByHashOrByText)
{
    struct SCase
    {
        SRtpcNode m_Node;
        const char* m_pWhy;
    } cases[] = {
        {ObjectNode("CTestObject", "a"), "integer _class_hash"},
        {ObjectNode("CTestObject", "b", true), "_class text"},
        {SRtpcNode{0, {SRtpcSlot::String(HashString("_class_hash"), "CTestObject")}, {}}, "_class_hash as text"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        for (u32 version : {1u, 2u})
        {
            std::vector<u8> block = BuildContainer(version, c.m_Node);
            SSetPropertiesContext context;
            boost::shared_ptr<CGameObject> object =
                m_Factory->CreateFromContainer(SRuntimeContainerInstance::Root(block.data()), &context);
            ASSERT_TRUE(object);
            EXPECT_TRUE(object->IsKindOf(CTestObject::StaticTypeId()));
        }
    }
}

TEST_F(CGameObjectFactoryTest, PropertiesArriveDirectThenDeferredAndChildrenFollowInOrder)
{
    SRtpcNode root = ObjectNode("CDeferredObject", "root");
    root.m_Slots.push_back(SRtpcSlot::Int(HashString("value"), 42));
    root.m_Children.push_back(ObjectNode("CTestObject", "c1"));
    SRtpcNode record; // a data record of the object itself: no creator for its class
    record.m_Slots.push_back(SRtpcSlot::Int(HashString("_class_hash"), i32(HashString("SSpawnSeat"))));
    root.m_Children.push_back(record);
    SRtpcNode c2 = ObjectNode("CTestObject", "c2");
    c2.m_Children.push_back(ObjectNode("CTestObject", "g"));
    root.m_Children.push_back(c2);
    std::vector<u8> block = BuildContainer(2, root);

    SSetPropertiesContext context;
    boost::shared_ptr<CGameObject> object =
        m_Factory->CreateFromContainer(SRuntimeContainerInstance::Root(block.data()), &context);
    block.assign(block.size(), 0); // the kept copy must not point into the source

    ASSERT_TRUE(object);
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"SetProperties:root", "SetPropertiesDeferred:root",
                                                            "SetProperties:c1", "SetProperties:c2",
                                                            "SetProperties:g"}));
    auto deferred = boost::static_pointer_cast<CDeferredObject>(object);
    EXPECT_EQ(deferred->m_Value, 42);
    EXPECT_TRUE(deferred->m_WasBeingSetup);
    EXPECT_FALSE(deferred->IsBeingSetup()) << "the container goes after the deferred step";
    EXPECT_FALSE(m_Log.Saw("no creator")) << "data records are not objects";

    ASSERT_EQ(object->GetChildren().size(), 2u);
    auto c2_object = boost::static_pointer_cast<CTestObject>(object->GetChildren()[1]);
    EXPECT_EQ(c2_object->m_Label, "c2");
    EXPECT_EQ(c2_object->GetParent(), object);
    ASSERT_EQ(c2_object->GetChildren().size(), 1u);
    EXPECT_EQ(c2_object->GetChildren()[0]->GetHierarchyDepth(), 2u);
}

TEST_F(CGameObjectFactoryTest, TheDeferredBaseStepChecksItsPreconditions)
{
    auto plain = Make<CTestObject>("plain");
    CAssertRecorder recorder;
    plain->CGameObject::SetPropertiesDeferred();
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("DoesSetPropertiesDeferred()"));
    EXPECT_TRUE(recorder.Saw("!m_DeferredProperties.empty()"));
#endif
}

// ---- Destruction -------------------------------------------------------------------------------------------

TEST_F(CGameObjectFactoryTest, OnTheMainThreadTheLastReleaseDeletesAtOnce)
{
    auto object = Make<CTestObject>("o");
    boost::weak_ptr<CGameObject> weak = boost::static_pointer_cast<CGameObject>(object);
    object.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"~:o"}));
    EXPECT_FALSE(m_Factory->HasPendingDeletions());
}

TEST_F(CGameObjectFactoryTest, ReleasesDuringAnUpdateWaitForTheEndOfThePass)
{
    auto object = Make<CTestObject>("o");
    object->m_UpdateFlagsWanted = E_UPDATE_PRESIM;
    object->RefreshUpdateRegistration();
    CGameObject* raw = object.get();
    boost::weak_ptr<CGameObject> weak = boost::static_pointer_cast<CGameObject>(object);

    m_Factory->SetUpdateInProgress(true);
    Unregister(raw);
    object.reset();
    EXPECT_TRUE(weak.expired()) << "no new owner can be had from a weak reference";
    EXPECT_TRUE(raw->IsBeingDeleted());
    EXPECT_TRUE(Journal().m_Events.empty()) << "not deleted inside the update";
    EXPECT_TRUE(m_Factory->HasPendingDeletions());
    raw->RefreshUpdateRegistration();
    EXPECT_TRUE(m_Queue.m_Entries.empty()) << "an object being deleted registers nothing";

    m_Factory->SetUpdateInProgress(false);
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"~:o"}));
    EXPECT_FALSE(m_Factory->HasPendingDeletions());
}

TEST_F(CGameObjectFactoryTest, AReleaseOnAWorkerThreadDeletesOnTheMainThreadLater)
{
    u32 main_thread = ThreadGetCurrentID();
    for (u32 workers : {1u, 2u, 4u, 8u})
    {
        SCOPED_TRACE(workers);
        Journal().Clear();
        std::vector<boost::shared_ptr<CTestObject>> objects;
        for (u32 i = 0; i < workers * 16; ++i)
        {
            objects.push_back(Make<CTestObject>("w"));
            objects.back()->AddChild(Make<CTestObject>("child"));
        }
        // Each worker holds the only references to its share when it starts.
        std::vector<std::vector<boost::shared_ptr<CTestObject>>> shares(workers);
        for (u32 i = 0; i < objects.size(); ++i)
            shares[i % workers].push_back(objects[i]);
        objects.clear();
        std::vector<std::thread> threads;
        for (u32 w = 0; w < workers; ++w)
            threads.emplace_back([taken = std::move(shares[w])]() mutable { taken.clear(); });
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_TRUE(Journal().m_Events.empty()) << "no destructor ran inside a worker's release";
        EXPECT_TRUE(m_Factory->HasPendingDeletions());
        m_Factory->Flush();
        EXPECT_FALSE(m_Factory->HasPendingDeletions());
        EXPECT_EQ(Journal().m_Events.size(), workers * 16 * 2);
        for (u32 thread : Journal().m_DestructorThreads)
            EXPECT_EQ(thread, main_thread);
    }
}

TEST_F(CGameObjectFactoryTest, BackgroundClassesAreDestructedThenDeletedByTheBackgroundPass)
{
    auto object = Make<CBackgroundObject>("bg");
    object.reset();
    EXPECT_TRUE(Journal().m_Events.empty());
    EXPECT_TRUE(m_Factory->HasPendingBackgroundWork());

    std::thread worker([this]() { m_Factory->DeleteQueuedBackgroundObjects(); });
    worker.join();
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"Destruct:bg", "~:bg"}));
    EXPECT_FALSE(m_Factory->HasPendingDeletions());
}

TEST_F(CGameObjectFactoryTest, ShutdownDeletesEveryQueuedObjectAndReportsSurvivors)
{
    auto deferred = Make<CTestObject>("deferred");
    auto background = Make<CBackgroundObject>("background");
    auto cross = Make<CTestObject>("cross");
    m_Factory->SetUpdateInProgress(true);
    deferred.reset();
    background.reset();
    std::thread worker([taken = std::move(cross)]() mutable { taken.reset(); });
    worker.join();
    auto survivor = Make<CTestObject>("survivor");

    {
        CAssertRecorder recorder;
        delete m_Factory;
        m_Factory = nullptr;
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 1u);
#endif
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("1 game objects are still alive when the game-object factory is destroyed."));
#endif
    EXPECT_EQ(Journal().m_Events.size(), 4u) << "three deleted plus background's Destruct";
    // A survivor released after the factory has gone is deleted at once.
    survivor.reset();
    EXPECT_EQ(Journal().m_Events.back(), "~:survivor");
    m_Factory = new CGameObjectFactory();
}

// ---- Typed references --------------------------------------------------------------------------------------

TEST_F(CGameObjectFactoryTest, TypedLookupsCheckTheClassAndNameTheRequester)
{
    auto deferred = Make<CDeferredObject>("d");
    auto plain = Make<CTestObject>("p");
    SObjectID deferred_id(SHash48("deferred"), 1);
    SObjectID plain_id(SHash48("plain"), 2);
    deferred->SetObjectID(deferred_id);
    plain->SetObjectID(plain_id);

    boost::shared_ptr<CTestObject> as_base;
    EXPECT_TRUE(GetGameObjectByID<CTestObject>(deferred_id, as_base, "Test")) << "a derived class is a kind of";
    EXPECT_EQ(as_base, deferred);

    boost::shared_ptr<CDeferredObject> as_deferred;
    EXPECT_FALSE(GetGameObjectByID<CDeferredObject>(plain_id, as_deferred, "TestOwner"));
    EXPECT_FALSE(as_deferred);
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Invalid reference type, found CTestObject but expected CDeferredObject, id"));
    EXPECT_TRUE(m_Log.Saw("in TestOwner"));
    EXPECT_EQ(m_Log.Lines().back().m_Channel, "GAMEOBJECT");
#endif

    boost::weak_ptr<CTestObject> weak;
    EXPECT_FALSE(ResolveReference<CTestObject>(SObjectID(SHash48("missing"), 0), weak, "Resolver"));
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Invalid reference id"));
    EXPECT_TRUE(m_Log.Saw("in Resolver"));
#endif

    m_Log.Clear();
    EXPECT_FALSE(GetGameObjectByID<CTestObject>(SObjectID(), as_base, "Quiet"));
    EXPECT_TRUE(m_Log.Lines().empty()) << "an empty id is no reference";

    EXPECT_FALSE(GameObjectCast<CBackgroundObject>(boost::shared_ptr<CGameObject>(plain)));
#if VD_LOG_ENABLED
    EXPECT_EQ(m_Log.Lines().back().m_Channel, "RTTI");
#endif
}

// ---- Collections -------------------------------------------------------------------------------------------

namespace
{
struct SRegion : CCollection<SRegion>
{
    explicit SRegion(int value) : m_Value(value) {}
    int m_Value;
};

std::vector<int> Walk()
{
    std::vector<int> values;
    for (SRegion* region = SRegion::GetFirst(); region; region = region->GetNext())
        values.push_back(region->m_Value);
    return values;
}
} // namespace

TEST(CollectionTest, MembersListInCreationOrderAndLeaveWhenDestroyed)
{
    EXPECT_EQ(SRegion::GetCount(), 0u);
    {
        SRegion a(1);
        auto* b = new SRegion(2);
        SRegion c(3);
        EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 3}));
        delete b;
        EXPECT_EQ(Walk(), (std::vector<int>{1, 3}));
        EXPECT_EQ(SRegion::GetLast()->GetPrev(), &a);
        SRegion copy = a;
        EXPECT_EQ(Walk(), (std::vector<int>{1, 3, 1}));
        EXPECT_EQ(SRegion::GetCount(), 3u);
    }
    EXPECT_EQ(SRegion::GetFirst(), nullptr);
    EXPECT_EQ(SRegion::GetLast(), nullptr);
    EXPECT_EQ(SRegion::GetCount(), 0u);
}
