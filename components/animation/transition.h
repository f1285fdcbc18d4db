// Transitions between states: the transition record, its evaluation against its conditions, selection
// from a list sorted by event with onward selection through transitory states, and the debug listener.
#pragma once

#include "components/animation/state.h"
#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
/// Transitory states chained deeper than this are treated as a cycle and the chain is dropped.
inline constexpr u32 kMaxTransitoryDepth = 16;

/// One transition; the definition's memory block owns it.
struct STransition
{
    CState* m_Target = nullptr;
    CCondition** m_Conditions = nullptr;
    u32 m_ConditionCount = 0;
    u32 m_ExpectedResults = 0; ///< bit (i mod 32): the result condition i must give
    u32 m_Event = kUnsetNameHash;
    u8 m_EvaluationMethod = 0; ///< 0: all must be met; 1: one is enough; other: never passes
    u8 m_KeepCurrent = 0;      ///< 1: taking it into the current state changes nothing

    CState* GetTargetState() const { return m_Target; }
    /// Reads conditions, evaluation method and keep-current flag; conditionList holds the definition's
    /// resolved condition list. A slice outside the list is refused (no conditions, false).
    bool Load(const SRuntimeContainerInstance& container, CCondition** conditionList, u32 conditionListCount);
    /// True when the conditions give their expected results under the evaluation method.
    bool Evaluate(CStateMachineInstance* instance) const;
};

/// True at the first transition of the event (list order) that passes; no onward selection.
bool HasPassingTransition(u32 event, CStateMachineInstance* instance, STransition* const* list, u32 count);
/// The first passing transition of the event's run in a list sorted by event, followed through
/// transitory targets; null when none leads to a non-transitory state.
STransition* SelectTransition(u32 event, CStateMachineInstance* instance, STransition* const* list, u32 count);
/// The hash of "ACT_TRANSIT", the event of onward selection out of transitory states.
u32 GetTransitEvent();

/// Told each step of selection and evaluation (the debugger installs one).
class IStateMachineListener
{
public:
    virtual ~IStateMachineListener() = default;
    virtual void OnSelectTransition(CStateMachineInstance* instance, u32 event, CState* state, bool noReturn) = 0;
    virtual void OnReturnState(CStateMachineInstance* instance, const char* name) = 0;
    virtual void OnEvaluateTransition(CStateMachineInstance* instance, const STransition* transition) = 0;
    virtual void OnNotify(CStateMachineInstance* instance, const char* text, u32 first, u32 second, u8 value)
    {
        (void)instance, (void)text, (void)first, (void)second, (void)value;
    }
    virtual void OnNamedResult(CStateMachineInstance* instance, const char* label, u32 value, u32 one) = 0;
    virtual void OnConditionEvaluated(CStateMachineInstance* instance, const CCondition* condition, bool met,
                                      bool expected) = 0;
    /// result: 0 failed, 1 passed, 2 passed into a transitory target.
    virtual void OnTransitionEvaluated(CStateMachineInstance* instance, u32 result) = 0;
};

/// The process-wide listener (null when none).
IStateMachineListener* GetStateMachineListener();
void SetStateMachineListener(IStateMachineListener* listener);
/// The printable name of a hash: its registered text, "(empty)" for the unset value.
const char* GetNameText(u32 nameHash);
} // namespace NAnimationSystem
