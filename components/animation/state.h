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

/// A state; a machine keeps its states sorted by name hash. The definition constructs it in its own
/// memory and destroys it without freeing.
class CState
{
public:
    explicit CState(u32 nameHash) : m_NameHash(nameHash) {}
    virtual ~CState();
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;

    /// Writes the class's name ("CState" here).
    virtual void GetClassName(std::string& out) const { out = "CState"; }
    /// This state as a transitory state, or null.
    virtual CState* AsTransitoryState() { return nullptr; }
    /// True when one of the state's own transitions of the event passes.
    virtual bool HasTransitionForEvent(u32 event, CStateMachineInstance* instance);
    /// Selects among the state's own transitions for the event (null when none passes).
    virtual STransition* SelectTransition(u32 event, CStateMachineInstance* instance)
    {
        return SelectTransitionFromList(event, instance, m_Transitions, m_TransitionCount);
    }
    /// Called every update for the current state; nothing here.
    virtual void Update(CStateMachineInstance* instance, float timeStep, void* samplers)
    {
        (void)instance, (void)timeStep, (void)samplers;
    }
    /// Called when the layer's animations were replaced for this state; nothing here.
    virtual void OnAnimationsSelected(CStateMachineInstance* instance, float timeStep, void* before, void* after)
    {
        (void)instance, (void)timeStep, (void)before, (void)after;
    }
    /// Selection from a list sorted by event; the transition selection of the animation system here.
    virtual STransition* SelectTransitionFromList(u32 event, CStateMachineInstance* instance, STransition* const* list,
                                                  u32 count);
    /// Runs when an instance enters this state.
    virtual void OnEnter(CStateMachineInstance* instance) { (void)instance; }
    /// Runs when an instance leaves this state.
    virtual void OnExit(CStateMachineInstance* instance) { (void)instance; }
    /// Reads the class's parameters; nothing here.
    virtual void SetProperties(const SRuntimeContainerInstance& properties) { (void)properties; }

    u32 GetName() const { return m_NameHash; }
    u32 GetNameHash() const { return m_NameHash; }
    /// The name text, "(empty)" for the unset name.
    const char* GetNameText() const;
    SStateTaskSet* GetTaskSet() const { return m_TaskSet; }
    /// Takes a task set over (destroyed with the state).
    void SetTaskSet(SStateTaskSet* set);
    STransition* const* GetTransitions() const { return m_Transitions; }
    u32 GetTransitionCount() const { return m_TransitionCount; }
    /// Points the state at its own transitions (sorted by event), which the definition keeps.
    void SetTransitions(STransition** transitions, u32 count)
    {
        m_Transitions = transitions;
        m_TransitionCount = count;
    }
    SStateGroup* const* GetGroups() const { return m_Groups; }
    u32 GetGroupCount() const { return m_GroupCount; }
    void SetGroups(SStateGroup** groups, u32 count)
    {
        m_Groups = groups;
        m_GroupCount = count;
    }
    u32 GetReturnStateName() const { return m_ReturnStateName; }
    void SetReturnStateName(u32 name) { m_ReturnStateName = name; }
    CState* GetReturnState() const { return m_ReturnState; }
    void SetReturnState(CState* state) { m_ReturnState = state; }
    const u32* GetTags() const { return m_Tags; }
    u32 GetTagCount() const { return m_TagCount; }
    /// Replaces the tags with a copy of count entries.
    void SetTags(const u32* tags, u32 count);

protected:
    u32 m_NameHash;
    SStateTaskSet* m_TaskSet = nullptr;
    STransition** m_Transitions = nullptr;
    u32 m_TransitionCount = 0;
    SStateGroup** m_Groups = nullptr;
    u32 m_GroupCount = 0;
    u32 m_Reserved = kUnsetNameHash;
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
    void GetClassName(std::string& out) const override { out = "CTransitoryState"; }
    CState* AsTransitoryState() override { return this; }
};

/// A state driven by a named variable with a scale ("Variable" and "Scale" of its properties).
class CGenericVariableState : public CState
{
public:
    explicit CGenericVariableState(u32 nameHash) : CState(nameHash) {}
    void GetClassName(std::string& out) const override { out = "CGenericVariableState"; }
    void SetProperties(const SRuntimeContainerInstance& properties) override;
    const std::string& GetVariableName() const { return m_VariableName; }
    float GetScale() const { return m_Scale; }

protected:
    std::string m_VariableName;
    float m_Scale = 1.0f;
};

/// A variable state that sets a time from its variable.
class CSetTimeVariableState : public CGenericVariableState
{
public:
    explicit CSetTimeVariableState(u32 nameHash) : CGenericVariableState(nameHash) {}
    void GetClassName(std::string& out) const override { out = "CSetTimeVariableState"; }
};

/// A variable state that blends two animations by its variable.
class CBlend2FromVariableState : public CGenericVariableState
{
public:
    explicit CBlend2FromVariableState(u32 nameHash) : CGenericVariableState(nameHash) {}
    void GetClassName(std::string& out) const override { out = "CBlend2FromVariableState"; }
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
