// CGameObject: hierarchy, set-up passes, flags, update-handle bookkeeping, update registration through
// the queue interface, and ids in the object-id map.
#include "game/gameobject/tests/gameobjecttestclasses.h"

#include "game/gameobject/objectiduserdata.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
CMatrix4f Translation(f32 x, f32 y, f32 z)
{
    CMatrix4f m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}
} // namespace

class CGameObjectTest : public CGameObjectFixture
{
};

// ---- Hierarchy ---------------------------------------------------------------------------------------------

TEST_F(CGameObjectTest, ChildrenKnowTheirParentDepthAndRoot)
{
    auto root = Make<CTestObject>("root");
    auto child = Make<CTestObject>("child");
    auto grandchild = Make<CTestObject>("grandchild");
    root->AddChild(child);
    child->AddChild(grandchild);

    EXPECT_EQ(child->GetParent(), root);
    EXPECT_EQ(root->GetHierarchyDepth(), 0u);
    EXPECT_EQ(grandchild->GetHierarchyDepth(), 2u);
    EXPECT_EQ(grandchild->GetRootObject(), root);
    EXPECT_EQ(root->GetRootObject(), root);

    child->RemoveChild(grandchild);
    EXPECT_TRUE(child->GetChildren().empty());
    EXPECT_FALSE(grandchild->GetParent());
    EXPECT_EQ(grandchild->GetRootObject(), grandchild);
}

TEST_F(CGameObjectTest, RemovingAnotherParentsChildAssertsAndLeavesItThere)
{
    auto a = Make<CTestObject>("a");
    auto b = Make<CTestObject>("b");
    auto child = Make<CTestObject>("child");
    a->AddChild(child);
    {
        CAssertRecorder recorder;
        b->RemoveChild(child);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("child_go->m_Parent.lock() == m_WeakThis.lock()"));
#endif
    }
    EXPECT_EQ(child->GetParent(), a);
    EXPECT_EQ(a->GetChildren().size(), 1u);
}

TEST_F(CGameObjectTest, AParentReleasesItsChildrenWithIt)
{
    auto root = Make<CTestObject>("root");
    root->AddChild(Make<CTestObject>("c1"));
    root->AddChild(Make<CTestObject>("c2"));
    boost::weak_ptr<CGameObject> c1 = root->GetChildren()[0];
    root.reset();
    EXPECT_TRUE(c1.expired());
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"~:root", "~:c1", "~:c2"}));
}

TEST_F(CGameObjectTest, SetUpPassesRunParentFirstAndPlaceChildrenRelativeToTheirParent)
{
    auto root = Make<CTestObject>("root");
    auto c1 = Make<CTestObject>("c1");
    auto c2 = Make<CTestObject>("c2");
    auto g = Make<CTestObject>("g");
    root->AddChild(c1);
    root->AddChild(c2);
    c1->AddChild(g);
    root->SetTransform(Translation(10, 0, 0));
    c1->SetLocalTransform(Translation(0, 2, 0));
    g->SetLocalTransform(Translation(0, 0, 3));
    c2->m_UpdateFlagsWanted = 0;

    Journal().Clear();
    SSetPropertiesContext context;
    root->InitializeHierarchy(&context);
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"Init:root", "Init:c1", "Init:g", "Init:c2"}));
    CMatrix4f world;
    ASSERT_TRUE(g->GetTransform(world));
    EXPECT_FLOAT_EQ(world.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(world.m[3][2], 3.0f);
    EXPECT_TRUE(root->ForwardToParent(world) == false) << "a root has no parent";

    Journal().Clear();
    root->PostInitHierarchy();
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"PostInit:root", "PostInit:c1", "PostInit:g", "PostInit:c2"}));
    for (CGameObject* object : {(CGameObject*)root.get(), (CGameObject*)c1.get(), (CGameObject*)g.get()})
        EXPECT_TRUE(object->IsPostInitialised());
}

TEST_F(CGameObjectTest, EnableSwitchAndRunTimePropertiesReachTheChildren)
{
    auto root = Make<CTestObject>("root");
    auto child = Make<CTestObject>("child");
    root->AddChild(child);
    NVariant off;
    off.Set(i32(0));
    root->UpdateProperty(HashString("enabled"), off);
    EXPECT_FALSE(root->m_Enabled);
    EXPECT_FALSE(child->m_Enabled);

    NVariant world;
    world.Set(Translation(1, 2, 3));
    child->UpdateProperty(HashString("world"), world);
    EXPECT_FLOAT_EQ(child->m_World.m[3][2], 3.0f);
}

TEST_F(CGameObjectTest, BaseClassReportsWhatADerivedClassMustImplement)
{
    boost::shared_ptr<CGameObject> plain(new CGameObject());
    CMatrix4f world;
    EXPECT_FALSE(plain->GetTransform(world));
    plain->SetTransform(world);
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("Implement SetTransform() on type CGameObject"));
#endif
    EXPECT_TRUE(plain->GetLocalTransform() == CMatrix4f::GetIdentity());
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("CGameObject may not be a child object as it does not implement GetLocalTransform!"));
#endif
    plain->UpdatePostSim(0.0f);
#if VD_LOG_ENABLED
    EXPECT_TRUE(m_Log.Saw("CGameObject::UpdatePostSim from gameobject of type CGameObject. Should never be called"));
#endif
    EXPECT_EQ(plain->GetUpdateFlags(), u32(E_UPDATE_POSTSIM | E_UPDATE_RENDER));
    f32 velocity[3] = {1, 1, 1};
    f32 point[3] = {0, 0, 0};
    EXPECT_FALSE(plain->GetPointVelocity(point, velocity));
    EXPECT_EQ(velocity[0], 0.0f);
    EXPECT_TRUE(plain->IsKindOf(CRtti::StaticTypeId()));
    EXPECT_FALSE(plain->IsKindOf(CTestObject::StaticTypeId()));
    EXPECT_STREQ(plain->GetClassName().m_Name, "CGameObject");
}

// ---- Flags and update handles ---------------------------------------------------------------------------

TEST_F(CGameObjectTest, UpdateHandlesKeepTheirOrderAndTheArrayHoldsTen)
{
    auto object = Make<CTestObject>("o");
    for (u32 handle : {5u, 6u, 5u, 7u})
        object->AddUpdateHandle(handle);
    object->RemoveUpdateHandle(5);
    ASSERT_EQ(object->GetUpdateHandleCount(), 2u);
    EXPECT_EQ(object->GetUpdateHandle(0), 6u);
    EXPECT_EQ(object->GetUpdateHandle(1), 7u);
    EXPECT_EQ(object->GetUpdateHandle(2), UPDATE_HANDLE_INVALID);

    for (u32 handle = 10; object->GetUpdateHandleCount() < PrioMaxHandles; ++handle)
        object->AddUpdateHandle(handle);
    {
        CAssertRecorder recorder;
        object->AddUpdateHandle(99);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("m_UpdateHandleCount < PrioMaxHandles && \"Out of bounds\""));
#endif
    }
    EXPECT_EQ(object->GetUpdateHandleCount(), PrioMaxHandles);
    EXPECT_FALSE(object->IsHierarchyFlagSet()) << "the count stays in its four bits";
    for (u32 i = 0; i < PrioMaxHandles; ++i)
        object->RemoveUpdateHandle(object->GetUpdateHandle(0));
    EXPECT_EQ(object->GetUpdateHandleCount(), 0u);
}

TEST_F(CGameObjectTest, RankBiasIsASignedTwelveBitFieldClampedToAThousand)
{
    auto object = Make<CTestObject>("o");
    struct SCase
    {
        i32 m_Set;
        i32 m_Expected;
        const char* m_pWhy;
    } cases[] = {
        {0, 0, "zero"},
        {-1, -1, "negative values keep their sign"},
        {1000, 1000, "upper limit"},
        {1500, 1000, "clamped from above"},
        {-5000, -1000, "clamped from below"},
    };
    object->SetSpawnWord(0x5000);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        object->SetRankBias(c.m_Set);
        EXPECT_EQ(object->GetRankBias(), c.m_Expected);
        EXPECT_EQ(object->GetSpawnWord() & 0xF000, 0x5000) << "the flag bits above stay";
    }
}

// ---- Update registration ---------------------------------------------------------------------------------

TEST_F(CGameObjectTest, RegistrationPutsThePhasesAtTheirPrioritiesWithTheObjectsOptions)
{
    auto root = Make<CTestObject>("root");
    auto child = Make<CTestObject>("child");
    root->AddChild(child);
    root->SetUpdateOptions(E_UPDATE_PRESIM, true, false);
    root->SetUpdateOptions(E_UPDATE_RENDER, false, true);
    root->SetUpdateFrequency(2);
    root->SetRenderUpdateFrequency(3);
    child->m_Priority = 100; // lower than the parent's: the parent's counts
    child->m_UpdateFlagsWanted = E_UPDATE_RENDER;

    root->RefreshUpdateRegistration();
    ASSERT_EQ(m_Queue.m_Entries.size(), 4u);
    struct SCase
    {
        const CGameObject* m_Object;
        EGameObjectUpdatePhase m_Phase;
        i32 m_Priority;
        bool m_Parallel;
        bool m_Anytime;
        u8 m_Frequency;
        const char* m_pWhy;
    } cases[] = {
        {root.get(), E_UPDATE_PRESIM, 256, true, false, 2, "PreSim at the priority"},
        {root.get(), E_UPDATE_POSTSIM, 256 + 1024, false, false, 2, "PostSim 1024 later"},
        {root.get(), E_UPDATE_RENDER, 256 + 3072, false, true, 3, "Render 3072 later, own frequency"},
        {child.get(), E_UPDATE_RENDER, 256 + 1 + 3072, false, false, 1, "a child after its parent"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        bool found = false;
        for (const auto& entry : m_Queue.m_Entries)
        {
            const CRecordingUpdateQueue::SEntry& e = entry.second;
            if (e.m_Object != c.m_Object || e.m_Phase != c.m_Phase)
                continue;
            found = true;
            EXPECT_EQ(e.m_Priority, c.m_Priority);
            EXPECT_EQ(e.m_SubPriority, 0);
            EXPECT_EQ(e.m_AllowParallel, c.m_Parallel);
            EXPECT_EQ(e.m_AllowAnytime, c.m_Anytime);
            EXPECT_EQ(e.m_Frequency, c.m_Frequency);
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(root->GetUpdateHandleCount(), 3u);
    EXPECT_TRUE(root->HasUpdateWithPriority(256));

    // Registering again adds nothing that already has an entry at its priority.
    root->RefreshUpdateRegistration();
    EXPECT_EQ(m_Queue.m_Entries.size(), 4u);
    EXPECT_EQ(root->GetUpdateHandleCount(), 3u);

    root->RemoveFromUpdateQueue();
    EXPECT_TRUE(m_Queue.m_Entries.empty());
    EXPECT_EQ(child->GetUpdateHandleCount(), 0u);
}

TEST_F(CGameObjectTest, AWithdrawnHierarchyLeavesTheQueueRootFirstAndComesBackOnRefresh)
{
    auto root = Make<CTestObject>("root");
    auto child = Make<CTestObject>("child");
    root->AddChild(child);
    root->m_UpdateFlagsWanted = child->m_UpdateFlagsWanted = E_UPDATE_PRESIM;
    root->RefreshUpdateRegistration();
    m_Queue.Tick(E_UPDATE_PRESIM);
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"PreSim:root", "PreSim:child"}));

    child->SetHierarchyFlag(); // from the child: the whole tree from its root
    EXPECT_TRUE(root->IsHierarchyFlagSet());
    EXPECT_TRUE(child->IsHierarchyFlagSet());
    EXPECT_TRUE(child->HasUpdatingAncestor()) << "the root still holds its entry";

    Journal().Clear();
    m_Queue.Tick(E_UPDATE_PRESIM);
    // The root runs once more and drops out; then the child sees no updating ancestor and drops too.
    EXPECT_EQ(Journal().m_Events, (std::vector<std::string>{"PreSim:root", "PreSim:child"}));
    EXPECT_TRUE(m_Queue.m_Entries.empty());
    EXPECT_EQ(root->GetUpdateHandleCount(), 0u);
    EXPECT_EQ(child->GetUpdateHandleCount(), 0u);

    root->RefreshUpdateRegistration();
    EXPECT_FALSE(child->IsHierarchyFlagSet());
    EXPECT_EQ(m_Queue.m_Entries.size(), 2u);
    Unregister(root.get());
}

TEST_F(CGameObjectTest, AnEntryStaysOnlyWhileTheObjectStillAsksForItsPhase)
{
    auto object = Make<CTestObject>("o");
    object->m_UpdateFlagsWanted = E_UPDATE_PRESIM | E_UPDATE_POSTSIM;
    object->RefreshUpdateRegistration();
    object->m_UpdateFlagsWanted = E_UPDATE_PRESIM;
    m_Queue.Tick(E_UPDATE_POSTSIM);
    m_Queue.Tick(E_UPDATE_PRESIM);
    EXPECT_EQ(m_Queue.m_Entries.size(), 1u);
    EXPECT_EQ(object->GetUpdateHandleCount(), 1u);
    Unregister(object.get());
}

// ---- Ids ---------------------------------------------------------------------------------------------------

class CGameObjectIdTest : public CGameObjectFixture
{
protected:
    void SetUp() override
    {
        CGameObjectFixture::SetUp();
        ResetObjectIdUserData();
    }
    void TearDown() override
    {
        CGameObjectFixture::TearDown();
        EXPECT_EQ(GetGameObjectMap().GetCount(), 0u);
        ResetObjectIdUserData();
    }
};

TEST_F(CGameObjectIdTest, AnObjectIsFoundByItsIdUntilItGoes)
{
    SObjectID id(SHash48("tree"), AllocateObjectIdUserData());
    auto object = Make<CTestObject>("o");
    ASSERT_TRUE(object->SetObjectID(id));
    EXPECT_EQ(GetObjectIdUserDataUseCount(id.GetUserData()), 2) << "the allocation and the map's entry";

    boost::shared_ptr<CGameObject> found;
    ASSERT_TRUE(FindGameObjectByID(id, found));
    EXPECT_EQ(found, object);
    found.reset();
    EXPECT_FALSE(FindGameObjectByID(SObjectID(), found));

    // A new id replaces the old registration.
    SObjectID other(SHash48("rock"), 0);
    object->SetObjectID(other);
    EXPECT_FALSE(FindGameObjectByID(id, found));
    EXPECT_EQ(GetObjectIdUserDataUseCount(id.GetUserData()), 1);
    object->SetObjectID(id);

    object->SetAliasObjectID(SHash48("alias"));
    ASSERT_TRUE(FindGameObjectByID(SObjectID(SHash48("alias"), 0), found));
    found.reset();

    boost::weak_ptr<CGameObject> weak = object;
    object.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(FindGameObjectByID(id, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(GetObjectIdUserDataUseCount(id.GetUserData()), 1) << "released once per registration";
}

TEST_F(CGameObjectIdTest, ASecondLiveObjectUnderOneIdIsReportedAndTakesTheEntry)
{
    SObjectID id(SHash48("dup"), 7);
    auto first = Make<CTestObject>("first");
    auto second = Make<CTestObject>("second");
    first->SetObjectID(id);
    {
        CAssertRecorder recorder;
        second->SetObjectID(id);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(SawAssertMessage(recorder, "Created an object with an ID that is already used."));
        EXPECT_TRUE(recorder.Saw("(object.expired() || object.lock()->IsBeingDeleted())"));
#endif
    }
    boost::shared_ptr<CGameObject> found;
    ASSERT_TRUE(FindGameObjectByID(id, found));
    EXPECT_EQ(found, second);
    found.reset();
    // The first one's removal leaves the second one's entry.
    first.reset();
    ASSERT_TRUE(FindGameObjectByID(id, found));
    EXPECT_EQ(found, second);
    found.reset();
    second.reset();
    EXPECT_EQ(GetObjectIdUserDataUseCount(7), 0);
}

TEST_F(CGameObjectIdTest, AnObjectBeingDeletedGivesUpItsIdQuietly)
{
    SObjectID id(SHash48("respawn"), 3);
    auto old_object = Make<CTestObject>("old");
    old_object->SetObjectID(id);

    // Released during an update pass: being deleted, not yet deleted, still in the map.
    m_Factory->SetUpdateInProgress(true);
    old_object.reset();
    boost::shared_ptr<CGameObject> found;
    EXPECT_FALSE(FindGameObjectByID(id, found)) << "the entry's weak reference no longer locks";
    EXPECT_EQ(GetGameObjectMap().GetCount(), 1u);

    auto new_object = Make<CTestObject>("new");
    {
        CAssertRecorder recorder;
        new_object->SetObjectID(id);
        EXPECT_EQ(recorder.Count(), 0);
    }
    m_Factory->SetUpdateInProgress(false);
    ASSERT_TRUE(FindGameObjectByID(id, found));
    EXPECT_EQ(found, new_object);
}

TEST_F(CGameObjectIdTest, BasePropertiesGiveTheIdAndTheNameHash)
{
    SObjectID id(SHash48("from data"), 9);
    SRtpcNode node;
    node.m_Slots = {ObjectIdSlot(HashString("_object_id"), id), SRtpcSlot::String(HashString("name"), "gate")};
    std::vector<u8> block = BuildContainer(1, node);
    auto object = Make<CTestObject>("o");
    SSetPropertiesContext context;
    object->SetProperties(SRuntimeContainerInstance::Root(block.data()), &context);
    EXPECT_EQ(object->GetObjectID(), id);
    EXPECT_EQ(object->GetNameHash(), HashString("gate"));
    boost::shared_ptr<CGameObject> found;
    EXPECT_TRUE(FindGameObjectByID(id.GetValue(), found));

    auto other = Make<CTestObject>("other");
    other->SetReferenceID(id);
    EXPECT_EQ(other->GetReferencedObject().lock(), object);
}

TEST_F(CGameObjectIdTest, WalkingTheRegistryMayReleaseObjectsOnTheWay)
{
    std::vector<boost::shared_ptr<CTestObject>> objects;
    for (u16 i = 1; i <= 3; ++i)
    {
        objects.push_back(Make<CTestObject>("o"));
        objects.back()->SetObjectID(SObjectID(SHash48("walk"), i));
    }
    EXPECT_EQ(GetGameObjectMap().GetCount(), 3u);

    // The walk holds no lock while it calls back: dropping the last owner there deletes the object and
    // takes it out of the map without a deadlock.
    u32 visited = 0;
    ForEachGameObject([&](const boost::shared_ptr<CGameObject>& object) {
        ++visited;
        for (auto& held : objects)
            if (held == object)
                held.reset();
    });
    EXPECT_EQ(visited, 3u);
    EXPECT_EQ(Journal().m_Events.size(), 3u);
    EXPECT_EQ(GetGameObjectMap().GetCount(), 0u);
}
