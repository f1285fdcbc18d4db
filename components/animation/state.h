// States and conditions of animation state machines: the bases the game's state and condition
// classes derive from, and the pose-matching state base.
#pragma once

#include <string>

#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
class CStateMachineInstance;
struct SStateTaskSet;
struct STransition;
struct SStateGroup;

/// The unset name hash of states, return states and remembered states.
inline constexpr u32 kUnsetNameHash = 0xdeadbeefu;

/// A transition condition, created by class id while a machine loads. A condition class implements
/// Evaluate, or EvaluateForTransition when it compares the transition's target with the current state.
class CCondition
{
public:
    explicit CCondition(u32 id) : m_Id(id) {}
    virtual ~CCondition() = default;
    u32 GetId() const { return m_Id; }

    /// The condition's result; a class that implements neither evaluation asserts and gives false.
    virtual bool Evaluate(CStateMachineInstance* instance, const STransition* transition);
    /// A second entry; forwards to Evaluate.
    virtual bool EvaluateAlternate(CStateMachineInstance* instance, const STransition* transition)
    {
        return Evaluate(instance, transition);
    }
    /// What transition evaluation calls; forwards to Evaluate.
    virtual bool EvaluateForTransition(CStateMachineInstance* instance, const STransition* transition)
    {
        return Evaluate(instance, transition);
    }
    /// Reads the condition's parameters; the base reads nothing.
    virtual void SetProperties(const SRuntimeContainerInstance& properties) { (void)properties; }

private:
    u32 m_Id;
};

/// A state; a machine keeps its states sorted by name hash.
class CState
{
public:
    explicit CState(u32 nameHash) : m_NameHash(nameHash) {}
    virtual ~CState() = default;
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;

    /// This state as a transitory state, or null.
    virtual CState* AsTransitoryState() { return nullptr; }
    /// Selects among the state's own transitions for the event (null when none passes).
    virtual STransition* SelectTransition(u32 event, CStateMachineInstance* instance);
    /// Points the state at its own transitions (sorted by event), which the definition keeps.
    void SetTransitions(STransition** transitions, u32 count)
    {
        m_Transitions = transitions;
        m_TransitionCount = count;
    }

    /// Runs when an instance enters this state.
    virtual void Enter(CStateMachineInstance* instance) { (void)instance; }
    /// Runs when an instance leaves this state.
    virtual void Exit(CStateMachineInstance* instance) { (void)instance; }

    u32 GetNameHash() const { return m_NameHash; }
    SStateTaskSet* GetTaskSet() const { return m_TaskSet; }
    u32 GetTransitionCount() const { return m_TransitionCount; }
    u32 GetGroupCount() const { return m_GroupCount; }
    u32 GetReturnStateName() const { return m_ReturnStateName; }
    CState* GetReturnState() const { return m_ReturnState; }
    u32 GetTagCount() const { return m_TagCount; }

protected:
    u32 m_NameHash;
    SStateTaskSet* m_TaskSet = nullptr;
    STransition** m_Transitions = nullptr;
    u32 m_TransitionCount = 0;
    SStateGroup** m_Groups = nullptr;
    u32 m_GroupCount = 0;
    u32 m_ReturnStateName = kUnsetNameHash;
    CState* m_ReturnState = nullptr;
    u32* m_Tags = nullptr;
    u32 m_TagCount = 0;
};

/// A state that is passed through: selection goes on with its "ACT_TRANSIT" transitions.
class CTransitoryState : public CState
{
public:
    explicit CTransitoryState(u32 nameHash) : CState(nameHash) {}
    CState* AsTransitoryState() override { return this; }
};

/// Play modes of pose-matching states.
enum EPoseMatchingMode : i32
{
    E_POSEMATCHINGMODE_USE_PREVIOUS_MATCH = 3,
    E_POSEMATCHINGMODE_INVALID_PLAY_MODE = 4, ///< unset: must be set before use
};

/// The base of pose-matching states: two names, two words and the matching mode, unset at first.
class CPoseMatchingBaseState : public CState
{
public:
    explicit CPoseMatchingBaseState(u32 nameHash) : CState(nameHash) {}
    EPoseMatchingMode GetBaseMatchingMode() const { return m_BaseMatchingMode; }

protected:
    std::string m_FirstName;
    std::string m_SecondName;
    u64 m_Words[2] = {0, 0};
    EPoseMatchingMode m_BaseMatchingMode = E_POSEMATCHINGMODE_INVALID_PLAY_MODE;
    u8 m_MatchingState[28] = {};
};
} // namespace NAnimationSystem
