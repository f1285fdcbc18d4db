// Game world: creation by class hash, the remove queue's countdown, fade and budget, the phases over
// the priority bands with and without pause, and the start-up's registrations and data files.
#include <gtest/gtest.h>

#include "game/gameworld/gameworld.h"
#include "game/gameworld/tests/gameworldtestclasses.h"
#include "game/gameworld/waterextensions.h"
#include "libs/corelibs/base/hash.h"

namespace
{
class CGameWorldTest : public CGameWorldFixture
{
protected:
    boost::shared_ptr<CQueueTestObject> Make()
    {
        return boost::static_pointer_cast<CQueueTestObject>(
            m_World->CreateObject(CQueueTestObject::StaticClassName().m_Hash, false));
    }
};

bool CountPhase(CGameObject* object, void* context)
{
    CallLog().Add(std::to_string(static_cast<const SGameObjectUpdateArgs*>(context)->m_DeltaTime));
    ++static_cast<CQueueTestObject*>(object)->m_Calls;
    return true;
}
} // namespace

TEST_F(CGameWorldTest, PostInitialisationSetsUpThePartsAndReportsMissingDataFiles)
{
    EXPECT_EQ(m_World.get(), IGameWorld::Instance);
    ASSERT_NE(nullptr, CGameObjectFactory::GetInstance());
    EXPECT_NE(nullptr, CGameObjectFactory::GetInstance()->FindCreator(HashString("CWaterExtensions")));
    EXPECT_NE(nullptr, WaterExtensionsGetInstance());
    EXPECT_NE(nullptr, m_World->GetLandscapeExtensions().GetZoneCallback());
    ASSERT_NE(nullptr, m_World->GetMaterialSystem());
    EXPECT_EQ(m_World->GetMaterialSystem(), MaterialSystemGetInstance());
    EXPECT_STREQ("", m_World->GetMaterialSystem()->GetMaterialName(3)) << "no materials file: defaults";
    EXPECT_EQ(LOGGED(1), m_Log.Count("Could not load location information!!!"));
    EXPECT_EQ(LOGGED(1), m_Log.Count("No factions found!!!"));
    EXPECT_EQ("", m_World->GetWorldFile());
    EXPECT_FALSE(m_World->HasFactions());
}

TEST(GameObjectCreatorsTest, EveryExistingClassIsRegisteredOnceAndARepeatIsRefused)
{
    CLogCapture log;
    std::unique_ptr<CGameObjectFactory> factory = std::make_unique<CGameObjectFactory>();
    RegisterGameObjectCreators(factory.get());
    EXPECT_NE(nullptr, factory->FindCreator(HashString("CWaterExtensions")));
#if VD_LOG_ENABLED
    EXPECT_EQ(0u, log.Count("could not be added"));
#endif
    RegisterGameObjectCreators(factory.get());
    EXPECT_EQ(LOGGED(1), log.Count("Game object creator for 'CWaterExtensions' could not be added to factory "
                                   "because of duplication or hash collision."));
}

TEST_F(CGameWorldTest, CreateObjectMakesKnownClassesAndRefusesUnknownOnes)
{
    boost::shared_ptr<CGameObject> water = m_World->CreateObject(HashString("CWaterExtensions"), true);
    ASSERT_TRUE(water);
    EXPECT_EQ(CWaterExtensions::StaticTypeId(), water->GetTypeId());
    EXPECT_EQ(0u, water->GetUpdateHandleCount()) << "the water object registers no phases";

    m_Log.Clear();
    boost::shared_ptr<CGameObject> none = m_World->CreateObject(HashString("CNoSuchClass"), true);
    EXPECT_FALSE(none);
    EXPECT_EQ(LOGGED(1), m_Log.Count("GameWorld Failed to create class"));
    none = m_World->CreateObject(0xDEADBEEF, false);
    EXPECT_EQ(LOGGED(1), m_Log.Count("GameWorld Failed to create class (empty)"));

    boost::shared_ptr<CGameObject> refreshed = m_World->CreateObject(CQueueTestObject::StaticClassName().m_Hash, true);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(1u, refreshed->GetUpdateHandleCount()) << "refresh registers the object's phases";
    refreshed->RemoveFromUpdateQueue();
}

TEST_F(CGameWorldTest, RemovingTwiceKeepsOneEntryWithTheLastDelayAndFade)
{
    boost::shared_ptr<CQueueTestObject> object = Make();
    CQueueTestObject* raw = object.get();
    m_World->RemoveObject(object, 5.0f, false);
    m_World->RemoveObject(object, 2.0f, true);
    CGameWorldObjectManager* manager = m_World->GetObjectManager();
    ASSERT_EQ(1u, manager->GetRemoveQueueSize());
    EXPECT_FLOAT_EQ(2.0f, manager->FindRemoveEntry(raw)->m_Time);
    EXPECT_TRUE(manager->FindRemoveEntry(raw)->m_Fade);
    m_World->CancelRemoveObject(raw);
    EXPECT_EQ(0u, manager->GetRemoveQueueSize());
}

TEST_F(CGameWorldTest, TheCountdownFadesSoleHoldersAndReleasesAtZero)
{
    const i32 live = CGameObjectFactory::GetLiveObjectCount();
    boost::shared_ptr<CQueueTestObject> faded = Make();
    boost::shared_ptr<CQueueTestObject> held = Make();
    CQueueTestObject* faded_raw = faded.get();
    m_World->RemoveObject(faded, 1.5f, true);
    m_World->RemoveObject(held, 1.5f, true);
    faded.reset(); // the queue is its only holder now
    CGameWorldObjectManager* manager = m_World->GetObjectManager();

    manager->UpdateRemoveQueue(0.25f, 1000000);
    EXPECT_EQ(0, faded_raw->m_FadeCalls) << "1.25 s left: not in the last second yet";
    manager->UpdateRemoveQueue(0.5f, 1000000);
    EXPECT_EQ(1, faded_raw->m_FadeCalls);
    EXPECT_FLOAT_EQ(0.75f, faded_raw->m_LastFade);
    EXPECT_EQ(0, held->m_FadeCalls) << "another holder keeps the fade hook from running";

    manager->UpdateRemoveQueue(1.0f, 1000000);
    EXPECT_EQ(0u, manager->GetRemoveQueueSize());
    EXPECT_FALSE(held->IsBeingDeleted()) << "leaving the queue drops only the queue's reference";
    EXPECT_EQ(live + 1, CGameObjectFactory::GetLiveObjectCount()) << "the sole-held object was destroyed";
}

TEST_F(CGameWorldTest, ARemoveUpdateOutOfBudgetLeavesTheEntriesForLater)
{
    boost::shared_ptr<CQueueTestObject> a = Make();
    m_World->RemoveObject(a, 0.0f, false);
    CGameWorldObjectManager* manager = m_World->GetObjectManager();
    manager->UpdateRemoveQueue(1.0f, 0);
    EXPECT_EQ(1u, manager->GetRemoveQueueSize());
    EXPECT_FLOAT_EQ(0.0f, manager->FindRemoveEntry(a.get())->m_Time) << "untouched";
    boost::shared_ptr<CQueueTestObject> later = Make();
    m_World->RemoveGameObject(later, 100.0f, true);
    const i32 live = CGameObjectFactory::GetLiveObjectCount();
    later.reset();
    manager->FlushRemoveQueue();
    EXPECT_EQ(0u, manager->GetRemoveQueueSize()) << "whatever the delays";
    EXPECT_EQ(live - 1, CGameObjectFactory::GetLiveObjectCount()) << "the sole-held object was destroyed";
}

TEST_F(CGameWorldTest, PhasesRunTheirBandsAndAPausedStepSkipsAllButRender)
{
    CallLog().m_Calls.clear();
    boost::shared_ptr<CQueueTestObject> object = Make();
    const u16 priorities[4] = {10, 1030, 2050, 3080};
    for (u16 prio : priorities)
        ASSERT_NE(INVALID_HANDLE, m_World->AddUpdate(CountPhase, object.get(), prio, 0, 0, false, false));
    EXPECT_TRUE(m_World->HasUpdate(object.get(), 1030));
    EXPECT_EQ(2050, m_World->GetUpdatePriority(object->GetUpdateHandle(2)));

    boost::shared_ptr<CQueueTestObject> doomed = Make();
    m_World->RemoveObject(doomed, 0.0f, false);

    SGameStepRecord paused;
    paused.m_StepTime = 0.5f;
    paused.m_Paused = true;
    m_World->UpdatePreSim(paused);
    m_World->UpdatePostSim(paused);
    m_World->UpdatePostCamera(paused);
    SGameRenderRecord render{0.25f, 0.75f};
    m_World->UpdateRender(render);
    EXPECT_EQ(std::vector<std::string>{std::to_string(0.25f)}, CallLog().m_Calls);
    EXPECT_FLOAT_EQ(0.75f, m_World->GetRenderTimeValue());
    EXPECT_EQ(1u, m_World->GetObjectManager()->GetRemoveQueueSize()) << "paused: the remove queue waits";

    CallLog().m_Calls.clear();
    SGameStepRecord running;
    running.m_StepTime = 0.5f;
    m_World->UpdatePreSim(running);
    m_World->UpdatePostSim(running);
    m_World->UpdatePostCamera(running);
    m_World->UpdateRender(render);
    EXPECT_EQ(4, static_cast<i32>(CallLog().m_Calls.size()));
    EXPECT_EQ(0u, m_World->GetObjectManager()->GetRemoveQueueSize());

    u32 owners = 0, committed = 0, peak = 0, free_handles = 0;
    m_World->GetObjectManager()->GetUpdateStatistics(&owners, &committed, &peak, &free_handles);
    EXPECT_EQ(1u, owners);
    EXPECT_EQ(4u, committed);
    EXPECT_EQ(ENTRY_QUEUE_SIZE - 4, free_handles);

    const u32 handles[4] = {object->GetUpdateHandle(0), object->GetUpdateHandle(1), object->GetUpdateHandle(2),
                            object->GetUpdateHandle(3)};
    m_World->RemoveUpdates(handles, 4);
    m_World->CommitAddRemove();
    EXPECT_TRUE(m_World->IsObjectUnregistered(object.get()));
}

TEST_F(CGameWorldTest, ReplaceUpdateSwapsTheEntryOfTheSameFunction)
{
    boost::shared_ptr<CQueueTestObject> object = Make();
    u32 first = m_World->AddUpdate(CountPhase, object.get(), 10, 0, 0, false, false);
    u32 second = m_World->ReplaceUpdate(CountPhase, object.get(), 20, 0, 0, false, false);
    EXPECT_EQ(first, second) << "the freed handle is the next one handed out";
    EXPECT_EQ(1u, object->GetUpdateHandleCount());
    EXPECT_EQ(20, m_World->GetUpdatePriority(second));
    u32 phase = m_World->AddPhaseEntry(CountPhase, object.get());
    const SUpdateQueueEntry* entry = m_World->GetObjectManager()->GetUpdateQueue().GetEntry(phase);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(68, entry->m_Flags);
    object->RemoveFromUpdateQueue();
}

TEST_F(CGameWorldTest, ASecondWorldIsRefused)
{
    CAssertRecorder recorder;
    std::unique_ptr<CGameWorld> second = std::make_unique<CGameWorld>();
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("IGameWorld::Instance == nullptr"));
#endif
    EXPECT_EQ(m_World.get(), IGameWorld::Instance);
    second.reset();
    EXPECT_EQ(m_World.get(), IGameWorld::Instance);
}

TEST(GameWorldSystemTest, TheCreatorMakesOneWorldAndTheCivilianRuleEventsSwitchTheFlag)
{
    CLogCapture log;
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    CAppSystemCreator<CGameWorld, IGameWorld> creator("CGameWorld");
    Base::IAppSystem* system = creator.Create();
    ASSERT_NE(nullptr, system);
    EXPECT_STREQ("CGameWorld", system->GetName());
    EXPECT_EQ(nullptr, creator.Create());
    EXPECT_EQ(LOGGED(1), log.Count("AppSystem CGameWorld singleton is already created!!!!"));
    EXPECT_TRUE(system->Init(nullptr));

    struct SCase
    {
        const char* m_Events;
        bool m_Enabled;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"civ.rule.disable", false, "disable"},
        {"civ.rule.enable", true, "enable after disable"},
        {"civ.rule.other", true, "other events change nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        NEvent::SendEventsByName(c.m_Events);
        EXPECT_EQ(c.m_Enabled, GameWorldGetCivilianRulesEnabled());
    }
    creator.Destroy(system);
    EXPECT_EQ(nullptr, IGameWorld::Instance);
    CEventSystem::Instance = nullptr;
}

TEST_F(CGameWorldTest, TheExtensionsUpdateOnlyOnceTheWorldIsInitialisedAndAlsoWhenPaused)
{
    const f32 position[3] = {0.0f, 1024.0f, 0.0f};
    const f32 velocity[3] = {0.0f, -5.0f, 0.0f};
    ASSERT_NE(nullptr, WaterProxyAddWaterContact(position, velocity, 10.0f, 0));
    SGameStepRecord paused;
    paused.m_Paused = true;
    m_World->UpdatePostSim(paused);
    EXPECT_EQ(1u, WaterExtensionsGetInstance()->GetContactCount());
    m_World->SetHasBeenInitialized(true);
    m_World->UpdatePostSim(paused);
    EXPECT_EQ(0u, WaterExtensionsGetInstance()->GetContactCount());
}

TEST_F(CGameWorldTest, ReloadsAreListedOnFiveLinesAndSignalled)
{
    std::vector<std::string> begun, reloaded;
    CSignalConnection begin = m_World->GetResourceReloadBeginSignal().Connect(
        [&](u32, u32, const char* name) { begun.push_back(name); });
    CSignalConnection done = m_World->GetResourceReloadedSignal().Connect(
        [&](u32 type, u32 hash, const char* name) { reloaded.push_back(std::to_string(type) + ":" + std::to_string(hash) + ":" + name); });
    m_World->OnResourceReloadBegin(1, 2, "a.ddsc");
    for (u32 i = 0; i < 6; ++i)
        m_World->OnResourceReloaded(1, i, ("file" + std::to_string(i)).c_str());
    EXPECT_EQ(std::vector<std::string>{"a.ddsc"}, begun);
    ASSERT_EQ(6u, reloaded.size());
    EXPECT_EQ("1:5:file5", reloaded[5]);
    EXPECT_EQ("Reloaded file5", m_World->GetReloadLine(0).m_Text) << "a sixth message overwrites the oldest line";
    EXPECT_EQ("Reloaded file1", m_World->GetReloadLine(1).m_Text);
    EXPECT_FLOAT_EQ(5.0f, m_World->GetReloadLine(0).m_Remaining);
    done.Disconnect();
    m_World->OnResourceReloaded(1, 9, "after");
    EXPECT_EQ(6u, reloaded.size()) << "a dropped connection is not called";
}

TEST(GameWorldPhysicsTest, ThePhysicsSystemReceivesTheMaterialsAtPostInitialisation)
{
    CLogCapture log;
    std::unique_ptr<CPhysicsSystem> physics = std::make_unique<CPhysicsSystem>();
    CPhysicsSystem::Instance = physics.get();
    {
        std::unique_ptr<CGameWorld> world = std::make_unique<CGameWorld>();
        ASSERT_TRUE(world->PostInitialize());
        // No materials file: every id has the default physics block.
        SPhysicsMaterial material;
        ASSERT_TRUE(physics->GetMaterial(258, &material));
        EXPECT_FLOAT_EQ(1.0f, material.m_Friction);
        EXPECT_FLOAT_EQ(2.0f, material.m_MaxFriction);
        EXPECT_NEAR(0.2f, material.m_Elasticity, 1e-3f) << "kept as a 16-bit half";
        EXPECT_EQ(PHYSICS_MATERIAL_FLAG_TRIGGER, material.m_Flags);
        world->Shutdown();
    }
    CPhysicsSystem::Instance = nullptr;
}
