// Tests of the physics system's frame: the fixed step and what runs around it, the callback lists, body
// listeners, the world leaving the broad phase, the floating origin, the factory sweep, construction and
// shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "components/physics/havoktypeconvert.h"
#include "components/physics/physicserror.h"
#include "components/physics/physicsmemory.h"
#include "components/physics/physicssystem.h"
#include "components/physics/tests/physicstestsupport.h"
#include "libs/corelibs/base/thread.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// Records what the step's hooks and callbacks saw, in order.
struct SJournal
{
    std::vector<std::string> m_Entries;
    void Add(const std::string& entry) { m_Entries.push_back(entry); }
    bool Has(const std::string& entry) const
    {
        for (const std::string& e : m_Entries)
            if (e == entry)
                return true;
        return false;
    }
};

class CRecordingCallback : public CPfxPreSimulationCallback, public CPfxPostSimulationCallback
{
public:
    CRecordingCallback(const char* name, SJournal* journal) : m_Name(name), m_Journal(journal) {}
    void OnPreSimulation(SPhysicsKitWorld*, f32 frame_time) override
    {
        m_FrameTimes.push_back(frame_time);
        m_Journal->Add(m_Name + " pre");
        if (m_Action)
            m_Action();
    }
    void OnWorldShifted(const CVector4f& shift) override { m_Shifts.push_back(shift); }
    void OnPostSimulation(SPhysicsKitWorld*, f32) override { m_Journal->Add(m_Name + " post"); }

    std::string m_Name;
    SJournal* m_Journal;
    std::vector<f32> m_FrameTimes;
    std::vector<CVector4f> m_Shifts;
    std::function<void()> m_Action;
};

/// Hooks that write into a journal.
class CHookScope
{
public:
    explicit CHookScope(SJournal* journal)
    {
        SPhysicsSystemHooks hooks;
        hooks.m_User = journal;
        hooks.m_UpdateDebugDisplay = [](void* user) { static_cast<SJournal*>(user)->Add("display"); };
        hooks.m_UpdateDespawnPool = [](void* user, f32 elapsed) {
            static_cast<SJournal*>(user)->Add("despawn " + std::to_string(elapsed));
        };
        hooks.m_UpdateDestructionWorld = [](void* user) { static_cast<SJournal*>(user)->Add("destruction"); };
        hooks.m_WorldShifted = [](void* user, const CVector3f& shift) {
            static_cast<SJournal*>(user)->Add("shifted " + std::to_string(shift.x) + " " + std::to_string(shift.z));
        };
        hooks.m_Construct = [](void* user, CPhysicsSystem&, EPhysicsSystemHookStep step) {
            static_cast<SJournal*>(user)->Add("construct " + std::to_string(u32(step)));
        };
        hooks.m_Destruct = [](void* user, CPhysicsSystem&, EPhysicsSystemHookStep step) {
            static_cast<SJournal*>(user)->Add("destruct " + std::to_string(u32(step)));
        };
        PhysicsSetSystemHooks(&hooks);
    }
    ~CHookScope() { PhysicsSetSystemHooks(nullptr); }
};

class PhysicsStep : public CPhysicsFixture
{
protected:
    SJournal m_Journal;
    CHookScope m_Hooks{&m_Journal};
};

// Step ----------------------------------------------------------------------------------------------------
TEST_F(PhysicsStep, AFrameTooShortStepsNothingButTheFrameWorkRuns)
{
    CRecordingCallback callback("a", &m_Journal);
    m_Physics->AddPreSimulationCallback(&callback);
    u32 signals = 0;
    CSignalConnection connection = m_Physics->GetFrameSignal().Connect([&signals](f32) { ++signals; });
    // Expired entries in the factory table are swept by every frame.
    std::shared_ptr<CTestPfxInstance> gone = std::make_shared<CTestPfxInstance>(EPFX_ID_RIGIDBODY, 0);
    m_Physics->GetPfxFactoryTable().Insert(42, gone);
    gone.reset();
    struct SCase
    {
        f32 m_FrameTime;
        const char* m_Why;
    };
    const SCase cases[] = {{0.0f, "zero"}, {1e-5f, "at the threshold"}, {std::nanf(""), "not a number"}};
    u32 frames = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        m_Journal.m_Entries.clear();
        m_Physics->Update(c.m_FrameTime);
        ++frames;
        EXPECT_EQ(0u, m_Physics->GetStepCount());
        EXPECT_TRUE(callback.m_FrameTimes.empty());
        EXPECT_EQ(frames, signals);
        EXPECT_TRUE(m_Journal.Has("display"));
        EXPECT_FALSE(m_Journal.Has("despawn 0.033333"));
        EXPECT_EQ(nullptr, m_Physics->GetPfxFactoryTable().Find(42));
    }
    m_Physics->RemovePreSimulationCallback(&callback);
}

TEST_F(PhysicsStep, AnyLongerFrameTakesExactlyOneFixedStepAndCallbacksSeeTheFrameTime)
{
    CRecordingCallback callback("a", &m_Journal);
    m_Physics->AddPreSimulationCallback(&callback);
    const u32 body = MakeTestBody(*m_Physics, CVector3f(0, 100, 0), true);
    struct SCase
    {
        f32 m_FrameTime;
        const char* m_Why;
    };
    const SCase cases[] = {{0.001f, "a very short frame"}, {0.1f, "a long frame"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        const u64 steps = m_Physics->GetStepCount();
        const f32 before = TestBodyPhysicsPosition(*m_Physics, body).y;
        m_Journal.m_Entries.clear();
        m_Physics->Update(c.m_FrameTime);
        EXPECT_EQ(steps + 1, m_Physics->GetStepCount());
        EXPECT_EQ(c.m_FrameTime, callback.m_FrameTimes.back());
        EXPECT_EQ(CPhysicsSystem::STEP_SECONDS, g_PhysicsStepDeltaTime);
        EXPECT_LT(TestBodyPhysicsPosition(*m_Physics, body).y, before) << "the body fell for one step";
        const std::vector<std::string> expected = {"display", "a pre", "despawn 0.033333"};
        EXPECT_EQ(expected, m_Journal.m_Entries);
        EXPECT_FALSE(m_Physics->IsSimulating());
        EXPECT_EQ(0, g_InStepSolve.load());
    }
    EXPECT_EQ(0u, m_Physics->GetOutstandingMarks()) << "the step's write mark is released";
    m_Physics->RemovePreSimulationCallback(&callback);
}

TEST_F(PhysicsStep, ACallbackThatPausesLetsTheOthersRunAndNoStepIsTaken)
{
    CRecordingCallback pauser("pauser", &m_Journal);
    CRecordingCallback other("other", &m_Journal);
    pauser.m_Action = [this] { m_Physics->SetSimulationPaused(true); };
    m_Physics->AddPreSimulationCallback(&pauser);
    m_Physics->AddPreSimulationCallback(&other);
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(1u, other.m_FrameTimes.size());
    EXPECT_EQ(0u, m_Physics->GetStepCount());
    EXPECT_FALSE(m_Journal.Has("despawn 0.033333"));
    m_Physics->RemovePreSimulationCallback(&pauser);
    m_Physics->RemovePreSimulationCallback(&other);
}

TEST_F(PhysicsStep, WhilePausedOrTeleportingTheWorldIsOnlyKeptUpToDate)
{
    const u32 a = MakeTestBody(*m_Physics, CVector3f(0, 10, 0), true);
    const u32 b = MakeTestBody(*m_Physics, CVector3f(0, 12, 0), true);
    const u32 late = MakeTestBody(*m_Physics, CVector3f(5, 10, 0), true, false);
    u32 constraint = PHYSICS_INVALID_BODY_ID;
    {
        CPhysicsWorldWriteMark mark;
        SPhysicsKitWorld* world = m_Physics->GetWorld();
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitConstraintCreateBallSocket(world, a, b, SPhysicsKitVector4{0, 1, 0, 0},
                                                                               SPhysicsKitVector4{0, -1, 0, 0}, &constraint));
        PhysicsKitBodyDestroy(world, b);
        PhysicsKitBodyAdd(world, late, E_PHYSICSKIT_ACTIVATION_ACTIVATE, true);
    }
    CRecordingCallback callback("a", &m_Journal);
    m_Physics->AddPreSimulationCallback(&callback);
    struct SCase
    {
        bool m_Paused;
        bool m_Teleporting;
        const char* m_Why;
    };
    const SCase cases[] = {{true, false, "paused"}, {false, true, "teleporting"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        m_Physics->SetSimulationPaused(c.m_Paused);
        m_Physics->SetTeleporting(c.m_Teleporting);
        g_NumKeyframeInfos = 5;
        m_Journal.m_Entries.clear();
        const CVector3f before = TestBodyPhysicsPosition(*m_Physics, a);
        m_Physics->Update(1.0f / 30.0f);
        EXPECT_EQ(0u, g_NumKeyframeInfos.load()) << "queued keyframes are dropped";
        const std::vector<std::string> expected = {"display", "despawn 0.000000", "destruction"};
        EXPECT_EQ(expected, m_Journal.m_Entries);
        EXPECT_TRUE(callback.m_FrameTimes.empty());
        EXPECT_EQ(0u, m_Physics->GetStepCount());
        EXPECT_EQ(before, TestBodyPhysicsPosition(*m_Physics, a)) << "no body moves";
        EXPECT_FALSE(PhysicsKitConstraintIsEnabled(ReadWorld(), constraint)) << "it misses a body";
        EXPECT_TRUE(PhysicsKitBodyIsInBroadphase(ReadWorld(), late)) << "waiting bodies join";
    }
    m_Physics->RemovePreSimulationCallback(&callback);
}

TEST_F(PhysicsStep, ASleepingBodyLinkedToAnAwakeOneIsWokenWhileHeld)
{
    const u32 ground = MakeTestBody(*m_Physics, CVector3f(0, -100, 0), false, true, 0, 100.0f);
    const u32 resting = MakeTestBody(*m_Physics, CVector3f(0, 0.5f, 0), true);
    (void)ground;
    for (int i = 0; i < 200 && PhysicsKitBodyIsActive(ReadWorld(), resting); ++i)
        m_Physics->Update(1.0f / 30.0f);
    ASSERT_FALSE(PhysicsKitBodyIsActive(ReadWorld(), resting));
    const u32 falling = MakeTestBody(*m_Physics, CVector3f(0, 50, 0), true);
    {
        CPhysicsWorldWriteMark mark;
        u32 constraint = 0;
        PhysicsKitConstraintCreateBallSocket(m_Physics->GetWorld(), resting, falling, SPhysicsKitVector4{0, 25, 0, 0},
                                             SPhysicsKitVector4{0, -24, 0, 0}, &constraint);
    }
    m_Physics->SetSimulationPaused(true);
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_TRUE(PhysicsKitBodyIsActive(ReadWorld(), resting));
}

TEST_F(PhysicsStep, TheStepRunsOnThePhysicsMainThreadOnly)
{
    CAssertRecorder recorder;
    std::thread([this] { m_Physics->Update(1.0f / 30.0f); }).join();
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("ThreadGetCurrentID() == physics_main_thread_id"));
#endif
}

// Callback lists -------------------------------------------------------------------------------------------
TEST_F(PhysicsStep, RemovalsDuringARunAreNulledAndErasedByThisRunOrTheNext)
{
    CRecordingCallback first("first", &m_Journal);
    CRecordingCallback remover("remover", &m_Journal);
    CRecordingCallback last("last", &m_Journal);
    remover.m_Action = [&] {
        m_Physics->RemovePreSimulationCallback(&first);
        m_Physics->RemovePreSimulationCallback(&last);
    };
    m_Physics->AddPreSimulationCallback(&first);
    m_Physics->AddPreSimulationCallback(&remover);
    m_Physics->AddPreSimulationCallback(&last);
    {
        CAssertRecorder recorder;
        m_Physics->Update(1.0f / 30.0f);
#if VD_ASSERTS_ENABLED
        // Each removal found the list in use: entered at 1, left at 2.
        EXPECT_TRUE(recorder.Saw("AtomicIncrement(&m_Count) == 0"));
        EXPECT_TRUE(recorder.Saw("AtomicDecrement(&m_Count) == 1"));
#endif
    }
    EXPECT_EQ(1u, first.m_FrameTimes.size());
    EXPECT_TRUE(last.m_FrameTimes.empty()) << "a later entry is not called and is erased by this run";
    EXPECT_EQ(2u, m_Physics->GetPreSimulationCallbackCount()) << "the earlier null waits for the next run";
    remover.m_Action = nullptr;
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(1u, m_Physics->GetPreSimulationCallbackCount());
    EXPECT_EQ(2u, remover.m_FrameTimes.size());
    m_Physics->RemovePreSimulationCallback(&remover);
}

TEST_F(PhysicsStep, AnAddFromACallbackIsReportedAndTheRunGoesOn)
{
    CRecordingCallback adder("adder", &m_Journal);
    CRecordingCallback added("added", &m_Journal);
    CRecordingCallback after("after", &m_Journal);
    adder.m_Action = [&] { m_Physics->AddPreSimulationCallback(&added); };
    m_Physics->AddPreSimulationCallback(&adder);
    m_Physics->AddPreSimulationCallback(&after);
    {
        CAssertRecorder recorder;
        m_Physics->Update(1.0f / 30.0f);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("Adding callback from within a callback is not allowed."));
        EXPECT_TRUE(recorder.Saw("AtomicIncrement(&m_Count) == 0"));
#endif
    }
    EXPECT_EQ(1u, after.m_FrameTimes.size()) << "the walk went on past the grown list";
    adder.m_Action = nullptr;
    m_Physics->RemovePreSimulationCallback(&adder);
    m_Physics->RemovePreSimulationCallback(&added);
    m_Physics->RemovePreSimulationCallback(&after);
}

TEST_F(PhysicsStep, ACallbackAddedTwiceRunsTwiceAndOneRemovalClearsBoth)
{
    CRecordingCallback twice("twice", &m_Journal);
    m_Physics->AddPreSimulationCallback(&twice);
    m_Physics->AddPreSimulationCallback(&twice);
    m_Physics->AddPostSimulationCallback(&twice);
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(2u, twice.m_FrameTimes.size());
    m_Physics->RemovePreSimulationCallback(&twice);
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(2u, twice.m_FrameTimes.size());
    EXPECT_EQ(0u, m_Physics->GetPreSimulationCallbackCount());
    // The post list runs when the frame driver asks, under the write mark it takes itself.
    m_Journal.m_Entries.clear();
    {
        CPhysicsWorldWriteMark mark;
        m_Physics->RunPostSimulationCallbacks(m_Physics->GetWorld(), 0.5f);
    }
    EXPECT_EQ(std::vector<std::string>{"twice post"}, m_Journal.m_Entries);
    m_Physics->RemovePostSimulationCallback(&twice);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    m_Physics->AddPostSimulationCallback(nullptr);
    EXPECT_TRUE(recorder.Saw("callback != 0"));
    CPhysicsWorldWriteMark mark;
    m_Physics->RunPostSimulationCallbacks(m_Physics->GetWorld(), 0.5f); // the null is erased, nothing called
    EXPECT_EQ(0u, m_Physics->GetPostSimulationCallbackCount());
#endif
}

// Body listeners -----------------------------------------------------------------------------------------------
TEST_F(PhysicsStep, ListenersAreKeptOncePerBodyInOrderWithTheDisplayListenerLast)
{
    std::vector<std::string> journal;
    CJournalListener first("first", &journal);
    CJournalListener second("second", &journal);
    CJournalListener display("display", &journal);
    m_Physics->SetDebugDisplayListener(&display);
    const u32 body = MakeTestBody(*m_Physics, CVector3f(0, 10, 0), true, false);
    m_Physics->AddBodyListener(body, &first);
    m_Physics->AddBodyListener(body, &second);
    m_Physics->AddBodyListener(body, &first); // a second registration is ignored
    m_Physics->AddBodyListener(PHYSICS_INVALID_BODY_ID, &first);
    m_Physics->AddBodyListener(body + 1, &first); // names no body
    EXPECT_EQ(2u, CPfxBodyListenerSignalDispatcher::GetListeners().size());
    {
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodyAdd(m_Physics->GetWorld(), body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
    }
    const std::vector<std::string> expected = {"first added " + std::to_string(body),
                                               "second added " + std::to_string(body),
                                               "display added " + std::to_string(body)};
    EXPECT_EQ(expected, journal);
    // Removed and added again before the commit: two entries, only the new one is called.
    m_Physics->RemoveBodyListener(body, &first);
    m_Physics->AddBodyListener(body, &first);
    EXPECT_EQ(3u, CPfxBodyListenerSignalDispatcher::GetListeners().size());
    journal.clear();
    {
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodyRemove(m_Physics->GetWorld(), body, E_PHYSICSKIT_ACTIVATION_KEEP);
    }
    const std::vector<std::string> removed = {"second removed " + std::to_string(body),
                                              "first removed " + std::to_string(body),
                                              "display removed " + std::to_string(body)};
    EXPECT_EQ(removed, journal);
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(2u, CPfxBodyListenerSignalDispatcher::GetListeners().size()) << "the step's commit erased the null";
    m_Physics->RemoveBodyListener(body, &first);
    m_Physics->RemoveBodyListener(body, &second);
    m_Physics->CommitDelayed();
    EXPECT_TRUE(CPfxBodyListenerSignalDispatcher::GetListeners().empty());
    m_Physics->SetDebugDisplayListener(nullptr);
}

TEST_F(PhysicsStep, ListenersMayRemoveThemselvesButNotAddFromANotification)
{
    class CSelfRemover : public CPfxBodyListener
    {
    public:
        void OnBodyRemoved(SPhysicsKitWorld*, u32 body) override
        {
            CPhysicsSystem::Instance->RemoveBodyListener(body, this);
            CPhysicsSystem::Instance->AddBodyListener(body, &m_Other);
        }
        CPfxBodyListener m_Other;
    } remover;
    const u32 body = MakeTestBody(*m_Physics, CVector3f(0, 10, 0), true);
    m_Physics->AddBodyListener(body, &remover);
    {
        CAssertRecorder recorder;
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodyRemove(m_Physics->GetWorld(), body, E_PHYSICSKIT_ACTIVATION_KEEP);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("AddBodyListener() not allowed from callbacks"));
        EXPECT_EQ(1u, recorder.Count()) << "removing from a notification is allowed";
#endif
    }
    EXPECT_FALSE(CPfxBodyListenerSignalDispatcher::s_Locked);
    m_Physics->RemoveBodyListener(body, &remover.m_Other);
    m_Physics->CommitDelayed();
    EXPECT_TRUE(CPfxBodyListenerSignalDispatcher::GetListeners().empty());
}

TEST_F(PhysicsStep, AddedBodiesTellTheirInstanceAndDestroyedOnesDropTheirWaterRecord)
{
    const u32 body = MakeTestBody(*m_Physics, CVector3f(0, 10, 0), true, false);
    CTestPfxInstance instance(EPFX_ID_RIGIDBODY, body);
    static u64 s_Destroyed = 0;
    s_Destroyed = 0;
    m_Physics->SetWaterRecordDestroyer([](u64 record) { s_Destroyed = record; });
    {
        CPhysicsWorldWriteMark mark;
        SPhysicsKitWorld* world = m_Physics->GetWorld();
        PhysicsKitBodySetProperty(world, body, E_BODY_PROPERTY_PFX_INSTANCE, u64(uintptr_t(&instance)));
        PhysicsKitBodyAdd(world, body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
        EXPECT_EQ(1u, instance.m_AddedNotifications);
        EXPECT_EQ(&instance, GetPfxInstanceFromBodyId(body));
        PhysicsKitBodySetProperty(world, body, E_BODY_PROPERTY_WATER_STATE, 3);
        PhysicsKitBodySetProperty(world, body, E_BODY_PROPERTY_WATER_RECORD, 0x1234);
        PhysicsKitBodyDestroy(world, body);
    }
    EXPECT_EQ(0x1234u, s_Destroyed);
    EXPECT_EQ(nullptr, GetPfxInstanceFromBodyId(body));
    EXPECT_EQ(nullptr, GetPfxInstanceFromBodyId(0));
    EXPECT_EQ(nullptr, GetPfxInstanceFromBodyId(PHYSICS_INVALID_BODY_ID));
    m_Physics->SetWaterRecordDestroyer(nullptr);
}

TEST_F(PhysicsStep, ActivationListenersHearTheirBodyWakeAndSleep)
{
    class CActivation : public CPfxBodyActivationListener
    {
    public:
        void OnBodyActivated() override { ++m_Woke; }
        void OnBodyDeactivated() override { ++m_Slept; }
        u32 m_Woke = 0;
        u32 m_Slept = 0;
    } listener;
    MakeTestBody(*m_Physics, CVector3f(0, -100, 0), false, true, 0, 100.0f);
    const u32 body = MakeTestBody(*m_Physics, CVector3f(0, 0.5f, 0), true);
    m_Physics->AddBodyActivationListener(body, &listener);
    for (int i = 0; i < 200 && listener.m_Slept == 0; ++i)
        m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(1u, listener.m_Slept);
    m_Physics->RemoveBodyActivationListener(body, &listener);
    {
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodySetLinearVelocity(m_Physics->GetWorld(), body, SPhysicsKitVector4{1, 0, 0, 0});
    }
    m_Physics->Update(1.0f / 30.0f);
    EXPECT_EQ(0u, listener.m_Woke) << "unsubscribed";
}

// Leaving the broad phase ---------------------------------------------------------------------------------------
TEST_F(PhysicsStep, BodiesLeavingTheBroadphaseAreTakenOutOfTheWorld)
{
    CPhysicsLogLines log;
    struct SCase
    {
        i32 m_Instance; // -1: none; else its type
        bool m_ReportPosition;
        bool m_InstanceRemoves;
        const char* m_Line;
        bool m_Removed;
        const char* m_Why;
    };
    const SCase cases[] = {
        {-1, false, true, "rigid body with no pfx instance outside broadphase.", true, "no instance"},
        {EPFX_ID_HEIGHTFIELD, false, true, nullptr, false, "a height field stays, silently"},
        {EPFX_ID_RIGIDBODY, false, true, "Object (EPFX_ID_RIGIDBODY) outside broadphase. It will be disabled.", true,
         "an instance is named by its type"},
        {EPFX_ID_RIGIDBODY, true, true,
         "Physics outside broadphase, it will be disabled. Name: crate; Pos: 1.50, 2.25, -3.00", true,
         "a body marked to report its position"},
        {EPFX_ID_RIGIDBODY, false, false, "Object out of broadphase failed to remove itself from the world.", false,
         "an instance that does not leave"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        const u32 body = MakeTestBody(*m_Physics, CVector3f(4049.0f, 0, 0), true);
        CTestPfxInstance instance(c.m_Instance, body);
        instance.SetName("crate");
        instance.m_RemovesBody = c.m_InstanceRemoves;
        {
            CPhysicsWorldWriteMark mark;
            SPhysicsKitWorld* world = m_Physics->GetWorld();
            if (c.m_Instance >= 0)
                PhysicsKitBodySetProperty(world, body, E_BODY_PROPERTY_PFX_INSTANCE, u64(uintptr_t(&instance)));
            if (c.m_ReportPosition)
                PhysicsKitBodySetProperty(world, body, E_BODY_PROPERTY_REPORT_POSITION, 1);
            PhysicsKitBodySetLinearVelocity(world, body, SPhysicsKitVector4{300, 5, 0, 0});
        }
        const u32 lines = u32(log.Lines().size());
        m_Physics->Update(1.0f / 30.0f);
        EXPECT_EQ(c.m_Removed, !PhysicsKitBodyIsAdded(ReadWorld(), body));
        const std::vector<CPhysicsLogLines::SLine> all = log.Lines();
#if VD_LOG_ENABLED
        if (c.m_Line)
        {
            ASSERT_GT(all.size(), lines);
            EXPECT_EQ(c.m_Line, all.back().m_Message);
            EXPECT_EQ("PHYSICSSYSTEM", all.back().m_Channel);
        }
        else
        {
            EXPECT_EQ(lines, all.size());
        }
#else
        (void)lines;
#endif
        CPhysicsWorldWriteMark mark;
        PhysicsKitBodyDestroy(m_Physics->GetWorld(), body);
    }
}

// Floating origin -----------------------------------------------------------------------------------------------
TEST_F(PhysicsStep, TheWorldIsRecentredOnlyBeyond500MetresHorizontally)
{
    struct SCase
    {
        CVector3f m_Camera;
        bool m_Recentred;
        const char* m_Why;
    };
    const SCase cases[] = {
        {{0, 1000, 0}, false, "straight up: height is ignored"},
        {{300, 0, 400}, false, "exactly 500 away"},
        {{500.001f, 7, 0}, true, "just beyond"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        m_Physics->RecenterIfNeeded(c.m_Camera);
        const CVector3f expected = c.m_Recentred ? CVector3f(c.m_Camera.x, 0, c.m_Camera.z) : CVector3f();
        EXPECT_EQ(expected, m_Physics->GetWorldCentre());
    }
}

TEST_F(PhysicsStep, ARecentringShiftsBodiesAndCallbacksButNoWorldPosition)
{
    CRecordingCallback callback("a", &m_Journal);
    m_Physics->AddPreSimulationCallback(&callback);
    const u32 near = MakeTestBody(*m_Physics, CVector3f(10, 5, -20), true);
    const u32 outside = MakeTestBody(*m_Physics, CVector3f(-7, 1, 3), false, false);
    CVector3f world_before[2];
    const u32 bodies[2] = {near, outside};
    for (u32 i = 0; i < 2; ++i)
    {
        SPhysicsKitTransform t;
        PhysicsKitBodyGetTransform(ReadWorld(), bodies[i], &t);
        HavokToWorldPosition(t.m_Translation, world_before[i]);
    }
    m_Journal.m_Entries.clear();
    m_Physics->RecenterWorld(CVector3f(1000, 7, -2000));
    EXPECT_EQ(CVector3f(1000, 0, -2000), m_Physics->GetWorldCentre()) << "y is kept";
    for (u32 i = 0; i < 2; ++i)
    {
        SPhysicsKitTransform t;
        PhysicsKitBodyGetTransform(ReadWorld(), bodies[i], &t);
        CVector3f world_after;
        HavokToWorldPosition(t.m_Translation, world_after);
        EXPECT_EQ(world_before[i], world_after);
    }
    EXPECT_EQ(CVector3f(-990, 5, 1980), TestBodyPhysicsPosition(*m_Physics, near));
    ASSERT_EQ(1u, callback.m_Shifts.size());
    EXPECT_EQ(-1000.0f, callback.m_Shifts[0].x);
    EXPECT_EQ(2000.0f, callback.m_Shifts[0].z);
    EXPECT_EQ(0.0f, callback.m_Shifts[0].y);
    EXPECT_TRUE(m_Journal.Has("shifted -1000.000000 2000.000000"));
    EXPECT_EQ(0u, m_Physics->GetOutstandingMarks());
    // A shift that is not finite is reported and not applied.
    {
        CAssertRecorder recorder;
        m_Physics->RecenterWorld(CVector3f(std::numeric_limits<f32>::infinity(), 0, 0));
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("hkvec.isOk4()"));
#endif
    }
    EXPECT_EQ(CVector3f(1000, 0, -2000), m_Physics->GetWorldCentre());
    EXPECT_EQ(CVector3f(-990, 5, 1980), TestBodyPhysicsPosition(*m_Physics, near));
    EXPECT_EQ(1u, callback.m_Shifts.size());
    m_Physics->RemovePreSimulationCallback(&callback);
}

TEST_F(PhysicsStep, InsideTheWorldIncludesTheBoxFaceAndFollowsTheCentre)
{
    CAabb box;
    m_Physics->GetWorldAabb(box);
    EXPECT_EQ(CVector3f(-4050, -1000, -4050), box.m_Min);
    EXPECT_EQ(CVector3f(4050, 7100, 4050), box.m_Max);
    EXPECT_EQ(8100.0f, CPhysicsSystem::GetWorldSize());
    struct SCase
    {
        CVector3f m_Position;
        f32 m_Margin;
        bool m_Inside;
        const char* m_Why;
    };
    const SCase cases[] = {
        {{4050, 0, 0}, 0.0f, true, "on the face"},
        {{4050.5f, 0, 0}, 0.0f, false, "just outside"},
        {{4050.5f, 0, 0}, 1.0f, true, "a margin grows the box"},
        {{4049.5f, 0, 0}, -1.0f, false, "a negative margin shrinks it"},
        {{0, 7100, 0}, 0.0f, true, "top face"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        EXPECT_EQ(c.m_Inside, m_Physics->IsInsideWorld(c.m_Position, c.m_Margin));
    }
    m_Physics->RecenterWorld(CVector3f(1000, 0, 0));
    EXPECT_TRUE(m_Physics->IsInsideWorld(CVector3f(5050, 0, 0), 0.0f));
    EXPECT_FALSE(m_Physics->IsInsidePhysicsWorld(CVector3f(5050, 0, 0), 0.0f));
}

// System groups and qualities -------------------------------------------------------------------------------------
TEST_F(PhysicsStep, BodyQualityIdsLieBetween16And31)
{
    EXPECT_EQ(16u, MakeBodyQualityId(16));
#if VD_ASSERTS_ENABLED
    for (u32 id : {15u, 32u})
    {
        CAssertRecorder recorder;
        MakeBodyQualityId(id);
        EXPECT_TRUE(recorder.Saw("Quality out of range, this will crash"));
    }
#endif
    EXPECT_EQ(0u, m_Physics->GetTerrainSystemGroup());
    CTestPfxInstance terrain(EPFX_ID_HEIGHTFIELD, 0);
    m_Physics->SetTerrainInstance(&terrain);
    EXPECT_EQ(7u, m_Physics->GetTerrainSystemGroup());
    m_Physics->SetTerrainInstance(nullptr);
}

// Factory sweep -----------------------------------------------------------------------------------------------------
TEST_F(PhysicsStep, TheSweepErasesAtMost512ExpiredEntriesAFrame)
{
    TPfxFactoryTable& table = m_Physics->GetPfxFactoryTable();
    std::shared_ptr<CTestPfxInstance> alive = std::make_shared<CTestPfxInstance>(EPFX_ID_RIGIDBODY, 0);
    for (u32 key = 0; key < 600; ++key)
    {
        std::shared_ptr<CTestPfxInstance> gone = std::make_shared<CTestPfxInstance>(EPFX_ID_RIGIDBODY, 0);
        table.Insert(key, gone);
    }
    table.Insert(9999, alive);
    table.Insert(10000, std::weak_ptr<IPfxInstance>()); // never held anything
    m_Physics->Update(0.0f);
    EXPECT_EQ(90u, u32(table.m_Count)) << "512 of 601 expired entries erased";
    m_Physics->Update(0.0f);
    EXPECT_EQ(1u, u32(table.m_Count)) << "the rest next frame";
    EXPECT_NE(nullptr, table.Find(9999));
}

// Construction and shutdown -----------------------------------------------------------------------------------------
TEST(PhysicsConstruction, TheSystemSetsUpTheKitTheWorldAndItsMessageIds)
{
    __builtin_ia32_ldmxcsr(__builtin_ia32_stmxcsr() & ~0x8000u);
    SJournal journal;
    CHookScope hooks(&journal);
    {
        CPhysicsSystem physics;
        CPhysicsSystem::Instance = &physics;
        EXPECT_NE(0u, __builtin_ia32_stmxcsr() & 0x8000u) << "flush-to-zero";
        EXPECT_TRUE(PhysicsKitBaseIsInitialized());
        ASSERT_NE(nullptr, s_PhysicsMemory);
        EXPECT_EQ(physics_main_thread_id, ThreadGetCurrentID());
        EXPECT_EQ(0u, physics.GetOutstandingMarks()) << "unmarked after construction";
        const SPhysicsKitWorld* world = static_cast<const CPhysicsSystem&>(physics).GetWorld();
        ASSERT_NE(nullptr, world);
        EXPECT_EQ(2000u, PhysicsKitWorldGetBodyCapacity(world));
        EXPECT_EQ(5000u, PhysicsKitWorldGetConstraintCapacity(world));
        EXPECT_EQ(1u, PhysicsKitWorldGetBodyCount(world)) << "only the fixed body";
        SPhysicsKitAabb box;
        PhysicsKitWorldGetBroadphaseAabb(world, &box);
        EXPECT_EQ(-1000.0f, box.m_Min.y);
        EXPECT_EQ(7100.0f, box.m_Max.y);
        EXPECT_EQ(4050.0f, box.m_Max.x);
        for (u32 id : g_PhysicsSilencedMessagesGroup1)
            EXPECT_FALSE(PhysicsKitErrorIsEnabled(id));
        for (u32 id : g_PhysicsSilencedMessagesGroup2)
            EXPECT_FALSE(PhysicsKitErrorIsEnabled(id));
        for (u32 id : g_PhysicsSilencedMessagesGroup3)
            EXPECT_FALSE(PhysicsKitErrorIsEnabled(id));
        EXPECT_TRUE(PhysicsKitErrorIsEnabled(0x12345678u));
        // A kit assert from now on neither logs nor stops anything; it is counted.
        CPhysicsLogLines log;
        PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ASSERT, 0x1234u, "a kit check", "kit.cpp", 1);
        EXPECT_TRUE(log.Lines().empty());
        ASSERT_NE(nullptr, physics.GetErrorHandler());
        EXPECT_EQ(1u, physics.GetErrorHandler()->GetMessageCount(0x1234u));
        EXPECT_EQ("a kit check", physics.GetErrorHandler()->GetLastText(0x1234u));
        const std::vector<std::string> construction(journal.m_Entries.begin(), journal.m_Entries.end());
        const std::vector<std::string> expected = {"construct 0", "construct 1", "construct 2", "construct 3",
                                                   "construct 4", "construct 5", "construct 6", "construct 7"};
        EXPECT_EQ(expected, construction);
        journal.m_Entries.clear();
        CPhysicsSystem::Instance = nullptr;
    }
    const std::vector<std::string> expected = {"despawn 0.000000", "destruction", "destruct 7", "destruct 4",
                                               "destruct 0", "destruct 6", "destruct 1", "destruct 2"};
    EXPECT_EQ(expected, journal.m_Entries);
    EXPECT_EQ(nullptr, s_PhysicsMemory);
    EXPECT_FALSE(PhysicsKitBaseIsInitialized());
}

TEST(PhysicsShutdown, LeakedBodiesAreReportedInOrderAndNoCallbackRuns)
{
    struct SCase
    {
        u32 m_Bodies;
        const char* m_Why;
    };
    const SCase cases[] = {{0, "only body 0"}, {2, "two leaks"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        SJournal journal;
        CRecordingCallback callback("cb", &journal);
        std::unique_ptr<CTestPfxInstance> instance;
        CPhysicsLogLines log;
        {
            std::unique_ptr<CPhysicsSystem> physics = std::make_unique<CPhysicsSystem>();
            CPhysicsSystem::Instance = physics.get();
            physics->AddPreSimulationCallback(&callback);
            physics->AddPostSimulationCallback(&callback);
            if (c.m_Bodies)
            {
                const u32 breakable = MakeTestBody(*physics, CVector3f(0, 1, 0), true, true, PHYSICS_BODY_FLAG_BREAKABLE);
                MakeTestBody(*physics, CVector3f(0, 3, 0), false, false);
                instance = std::make_unique<CTestPfxInstance>(EPFX_ID_BREAKABLE, breakable);
                instance->SetName("barrel.pfxc");
                CPhysicsWorldWriteMark mark;
                PhysicsKitBodySetProperty(physics->GetWorld(), breakable, E_BODY_PROPERTY_PFX_INSTANCE,
                                          u64(uintptr_t(instance.get())));
            }
            physics.reset();
            CPhysicsSystem::Instance = nullptr;
        }
        std::vector<std::string> lines;
        for (const CPhysicsLogLines::SLine& line : log.Lines())
            if (line.m_Channel == "DEFAULT" && line.m_Severity == E_LOG_ERROR)
                lines.push_back(line.m_Message);
#if VD_LOG_ENABLED
        const std::vector<std::string> expected =
            c.m_Bodies ? std::vector<std::string>{"Leaked body 1 breakable: yes", "Name: barrel.pfxc",
                                                  "Leaked body 2 breakable: no", "shape 0"}
                       : std::vector<std::string>{};
        EXPECT_EQ(expected, lines);
#endif
        EXPECT_TRUE(journal.m_Entries.empty()) << "callbacks still registered are not called";
    }
}
} // namespace
