// Tests of state machine objects: construction values, handle take-over, instance memory layout and
// re-entry of the current state when the definition is unloaded and reloaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/animation/statemachineinstance.h"
#include "components/animation/statetask.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/lock.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/recordingallocator.h"

using namespace NAnimationSystem;

namespace
{
// A state that records its enter and exit calls.
class CRecordingState : public CState
{
public:
    CRecordingState(u32 nameHash, std::vector<std::string>* events) : CState(nameHash), m_Events(events) {}
    void OnEnter(CStateMachineInstance*) override { m_Events->push_back("enter " + std::to_string(m_NameHash)); }
    void OnExit(CStateMachineInstance*) override { m_Events->push_back("exit " + std::to_string(m_NameHash)); }

private:
    std::vector<std::string>* m_Events;
};

// The cache's creator hands back the machine the data pointer names.
u64 CreateMachine(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, void* data, u64, void*, const char*)
{
    return u64(reinterpret_cast<uintptr_t>(data));
}
void DestroyMachine(SResourceCache*, void*, ResourceCacheAllocator*, void*, u32, u64) {}

constexpr u32 kPath = 0x1234;
constexpr u32 kType = 0x77;

class CStateMachineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SResourceCacheCreateParams params;
        params.m_Allocator = m_Allocator.Get();
        params.m_Mutex = m_Mutex.GetHandle();
        params.m_NumCallbacks = 8;
        m_Cache = ResourceCacheCreate(params);
        ASSERT_NE(m_Cache, nullptr);
        SResourceCacheCreatorParams creator;
        creator.m_CreateFunc = &CreateMachine;
        creator.m_DestroyFunc = &DestroyMachine;
        creator.m_KeyHash = kType;
        ASSERT_EQ(ResourceCacheRegisterCreator(m_Cache, creator), E_RESOURCECACHERESULT_OK);

        for (u32 i = 0; i < 3; ++i)
            m_States.push_back(new CRecordingState(100 + 10 * i, &m_Events));
        for (CState* state : m_States)
            m_StatePointers.push_back(state);
        m_TaskSets[0].m_InstanceDataSize = 16;
        m_TaskSets[1].m_InstanceDataSize = 32;
        m_Groups[0].m_TaskSet = &m_TaskSets[0];
        m_Groups[1].m_TaskSet = nullptr; // a group without tasks takes no bytes
        m_Groups[2].m_TaskSet = &m_TaskSets[1];
        m_Machine.SetStates(m_StatePointers.data(), 3, m_Groups, 3);
        m_Other.SetStates(m_StatePointers.data(), 1, nullptr, 0); // only state 100

        ASSERT_EQ(ResourceCacheCreateResource(m_Cache, kPath, kType, &m_Machine, 0, m_Handle.GetHandleSlot(), nullptr,
                                              "machine.sm"),
                  E_RESOURCECACHERESULT_OK);
    }

    void TearDown() override
    {
        m_Handle.Reset();
        EXPECT_EQ(ResourceCacheDestroy(m_Cache), E_RESOURCECACHERESULT_OK);
        for (CState* state : m_States)
            delete state;
    }

    void Reload(CStateMachine* machine)
    {
        ASSERT_EQ(ResourceCacheReloadResource(m_Cache, kPath, kType, machine, 0, nullptr, "machine.sm"),
                  E_RESOURCECACHERESULT_OK);
    }

    SRecordingAllocator m_Allocator;
    CMutex m_Mutex;
    SResourceCache* m_Cache = nullptr;
    std::vector<std::string> m_Events;
    std::vector<CState*> m_States;
    std::vector<CState*> m_StatePointers;
    SStateTaskSet m_TaskSets[2];
    SStateGroup m_Groups[3];
    CStateMachine m_Machine;
    CStateMachine m_Other;
    TResourceCachePtr<CStateMachine> m_Handle;
};
} // namespace

TEST(StateMachineObjects, ConstructorsLeaveTheirDefaults)
{
    CStateMachine machine;
    EXPECT_EQ(machine.GetUpdateEvent(), HashString("ACT_UPDATE"));
    EXPECT_EQ(machine.GetStateCount(), 0u);
    EXPECT_EQ(machine.GetInitialState(), nullptr);
    EXPECT_EQ(machine.FindState(5), nullptr);

    const CState state(42);
    EXPECT_EQ(state.GetNameHash(), 42u);
    EXPECT_EQ(state.GetReturnStateName(), kUnsetNameHash);
    EXPECT_EQ(state.GetReturnState(), nullptr);
    EXPECT_EQ(state.GetTaskSet(), nullptr);
    EXPECT_EQ(state.GetTransitionCount(), 0u);

    const CPoseMatchingBaseState matching(43);
    EXPECT_EQ(matching.GetBaseMatchingMode(), E_POSEMATCHINGMODE_INVALID_PLAY_MODE);
    EXPECT_EQ(CCondition(7).GetId(), 7u);
    EXPECT_EQ(CStateMachineInstance::GetNullState()->GetNameHash(), HashString("_SYSTEM_NULL_POINTER"));
}

TEST_F(CStateMachineFixture, NewInstanceTakesTheHandleAndLaysOutGroupData)
{
    const u32 handlesBefore = ResourceCacheGetNumHandles(m_Cache);
    CStateMachineInstance instance(m_Handle);
    EXPECT_FALSE(m_Handle); // taken over
    EXPECT_EQ(ResourceCacheGetNumHandles(m_Cache), handlesBefore);
    EXPECT_EQ(instance.GetStateMachine(), &m_Machine);
    EXPECT_EQ(instance.GetCurrentState(), CStateMachineInstance::GetNullState());
    EXPECT_EQ(instance.GetUserData(), nullptr);
    EXPECT_FLOAT_EQ(instance.GetTimeStep(), 1.0f / 30.0f);
    EXPECT_EQ(instance.GetRememberedState(), kUnsetNameHash);
    // Sizes 16, 0 and 32: offsets 0, 16 and 16, 48 bytes in all.
    EXPECT_EQ(instance.GetGroupDataOffsets(), (std::vector<u64>{0, 16, 16}));
    EXPECT_EQ(instance.GetGroupTaskData().size(), 48u);
}

TEST_F(CStateMachineFixture, StateChangesRunExitEnterAndTheCallback)
{
    CStateMachineInstance instance(m_Handle);
    instance.EnterInitialState();
    EXPECT_EQ(instance.GetCurrentState(), m_States[0]); // the first state when none is marked
    EXPECT_EQ(m_Machine.GetInitialState(), m_States[0]);
    EXPECT_TRUE(instance.IsJustEntered());

    struct SSeen
    {
        CState* m_Old = nullptr;
        CState* m_New = nullptr;
    } seen;
    instance.SetStateChangedCallback(&seen, [](void* context, CState* oldState, CState* newState) -> i32 {
        static_cast<SSeen*>(context)->m_Old = oldState;
        static_cast<SSeen*>(context)->m_New = newState;
        return 7;
    });
    instance.SetAnimationFinished(true);
    m_Events.clear();
    EXPECT_EQ(instance.ChangeState(m_States[2]), 7);
    EXPECT_EQ(m_Events, (std::vector<std::string>{"exit 100", "enter 120"}));
    EXPECT_EQ(seen.m_Old, m_States[0]);
    EXPECT_EQ(seen.m_New, m_States[2]);
    EXPECT_FALSE(instance.IsAnimationFinished());

    // A change to the same state runs exit and enter again; a null state is refused with an assert.
    m_Events.clear();
    instance.ChangeState(m_States[2]);
    EXPECT_EQ(m_Events, (std::vector<std::string>{"exit 120", "enter 120"}));
    CAssertRecorder asserts;
    EXPECT_EQ(instance.ChangeState(nullptr), 0);
    EXPECT_TRUE(!VD_ASSERTS_ENABLED || asserts.Saw("new_state != 0"));
    EXPECT_EQ(instance.GetCurrentState(), m_States[2]);
}

TEST_F(CStateMachineFixture, ReloadReentersTheSameStateOrStartsOver)
{
    CStateMachineInstance instance(m_Handle);
    instance.ChangeState(m_States[1]);
    const_cast<std::vector<u8>&>(instance.GetGroupTaskData())[3] = 9; // data of the old run

    Reload(&m_Machine);
    EXPECT_EQ(instance.GetCurrentState(), m_States[1]);
    EXPECT_EQ(instance.GetRememberedState(), 110u);
    EXPECT_EQ(instance.GetGroupTaskData(), std::vector<u8>(48, 0)); // fresh memory

    // The new definition lacks state 110: the instance starts over in its initial state.
    m_Events.clear();
    Reload(&m_Other);
    EXPECT_EQ(instance.GetStateMachine(), &m_Other);
    EXPECT_EQ(instance.GetCurrentState(), m_States[0]);
    EXPECT_TRUE(instance.GetGroupTaskData().empty());
    EXPECT_EQ(m_Events, (std::vector<std::string>{"exit 110", "enter 100"}));
}

TEST(StateMachineObjects, InstanceWithoutDefinitionStaysInTheNullState)
{
    TResourceCachePtr<CStateMachine> empty;
    CStateMachineInstance instance(empty);
    EXPECT_EQ(instance.GetStateMachine(), nullptr);
    EXPECT_TRUE(instance.GetGroupDataOffsets().empty());
    CAssertRecorder asserts;
    instance.EnterInitialState();
    EXPECT_TRUE(!VD_ASSERTS_ENABLED || asserts.Saw("new_state != 0"));
    EXPECT_EQ(instance.GetCurrentState(), CStateMachineInstance::GetNullState());
}
