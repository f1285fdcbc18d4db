// A state machine instance: one user's run of a state machine definition, with its current state, the
// per-instance data of its state groups' tasks, and re-entry of its state when the definition reloads.
#pragma once

#include <vector>

#include "components/animation/statemachine.h"
#include "libs/resourcecachekzt/resourcecache.h"

namespace NAnimationSystem
{
/// Called after every state change with (context, old state, new state).
typedef i32 (*StateChangedFunc)(void* context, CState* oldState, CState* newState);

class CStateMachineInstance
{
public:
    /// Takes the definition handle over: the instance keeps its own copy and the caller's is empty after.
    explicit CStateMachineInstance(TResourceCachePtr<CStateMachine>& definition);
    virtual ~CStateMachineInstance();
    CStateMachineInstance(const CStateMachineInstance&) = delete;
    CStateMachineInstance& operator=(const CStateMachineInstance&) = delete;

    /// The definition, null when the handle is empty.
    CStateMachine* GetStateMachine() const;
    CState* GetCurrentState() const { return m_CurrentState; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    float GetTimeStep() const { return m_TimeStep; }
    bool IsAnimationFinished() const { return m_AnimationFinished != 0; }
    void SetAnimationFinished(bool finished) { m_AnimationFinished = finished ? 1 : 0; }
    bool IsJustEntered() const { return m_JustEntered != 0; }
    void SetJustEntered(bool justEntered) { m_JustEntered = justEntered ? 1 : 0; }
    bool IsConditionLogging() const { return m_ConditionLogging != 0; }
    void SetConditionLogging(bool logging) { m_ConditionLogging = logging ? 1 : 0; }
    void SetStateChangedCallback(void* context, StateChangedFunc callback)
    {
        m_StateChangedContext = context;
        m_StateChangedCallback = callback;
    }

    /// Runs the old state's exit, the new state's enter and the state-changed callback; returns the
    /// callback's result, 0 without one. A change to the same state runs exit and enter again.
    i32 ChangeState(CState* newState);
    /// Enters the definition's initial state, its first state when none is marked (then marked).
    void EnterInitialState();
    /// Changes to the null state.
    void ResetToNullState() { ChangeState(GetNullState()); }
    /// The process-wide null state, named "_SYSTEM_NULL_POINTER".
    static CState* GetNullState();

    /// Lays the group task data out again: one zeroed slice per group, in group order.
    void RecomputeGroupDataLayout();
    const std::vector<u8>& GetGroupTaskData() const { return m_GroupTaskData; }
    const std::vector<u64>& GetGroupDataOffsets() const { return m_GroupDataOffsets; }
    u32 GetRememberedState() const { return m_RememberedState; }

private:
    static void OnResourceReloaded(SResourceCacheReloadInfo* info);

    u8 m_DebugByte = 0;
    u8 m_ConditionLogging = 0;
    TResourceCachePtr<CStateMachine> m_Definition;
    CState* m_CurrentState;
    u8 m_AnimationFinished = 0;
    u8 m_JustEntered = 0;
    void* m_UserData = nullptr;
    float m_TimeStep = 1.0f / 30.0f;
    void* m_StateChangedContext = nullptr;
    StateChangedFunc m_StateChangedCallback = nullptr;
    std::vector<u8> m_GroupTaskData;
    std::vector<u64> m_GroupDataOffsets;
    std::vector<u8> m_StateTaskData;
    u32 m_ReloadCallbackId = 0;
    u32 m_RememberedState = kUnsetNameHash;
};
} // namespace NAnimationSystem
