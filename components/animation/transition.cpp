// Transitions: loading a record, evaluating its conditions, and selecting from a list by event with
// onward selection through transitory states.
#include "components/animation/transition.h"

#include <cstring>

#include "components/animation/statemachineinstance.h"
#include "engine/property/variant.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/hashstring/hashstring.h"

namespace NAnimationSystem
{
namespace
{
constexpr u32 kConditionsInfoKey = 0xEC7E8E68u;   // "ConditionsInfo"
constexpr u32 kEvaluationMethodKey = 0x894029CFu; // "EvaluationMethod"
constexpr u32 kKeepCurrentKey = 0xDA610F6Au;
IStateMachineListener* s_Listener = nullptr;
// Depth of onward selection through transitory states on this thread (a state's own selection
// follows transitory targets again, so the chain is counted across those calls).
thread_local u32 t_TransitDepth = 0;

i32 ReadInteger(const SRuntimeContainerInstance& container, u32 key)
{
    const SRuntimeContainerProperty property = container.FindTypedProperty(key, NVariant::T_VARIANT_INTEGER);
    return property.IsValid() ? property.GetInt() : 0;
}

u32 EventOf(const STransition* transition)
{
    return transition ? transition->m_Event : 0;
}
} // namespace

bool CCondition::Evaluate(CStateMachineInstance* instance, const STransition* transition)
{
    (void)instance, (void)transition;
    VD_ASSERT_TEXT(false, "a condition class implements Evaluate or EvaluateForTransition");
    return false;
}


IStateMachineListener* GetStateMachineListener()
{
    return s_Listener;
}

void SetStateMachineListener(IStateMachineListener* listener)
{
    s_Listener = listener;
}

const char* GetNameText(u32 nameHash)
{
    if (nameHash == kUnsetNameHash)
        return "(empty)";
    const char* text = HashStringLookup(nameHash, "*");
    // A registered name reads "<id> = <name>": keep the name.
    return std::strlen(text) > 13 && text[11] == '=' ? text + 13 : text;
}

u32 GetTransitEvent()
{
    static const u32 s_Transit = HashString("ACT_TRANSIT");
    return s_Transit;
}

bool STransition::Load(const SRuntimeContainerInstance& container, CCondition** conditionList, u32 conditionListCount)
{
    m_Conditions = nullptr;
    m_ConditionCount = 0;
    m_ExpectedResults = 0;
    bool ok = true;
    const SRuntimeContainerProperty info = container.FindProperty(kConditionsInfoKey);
    if (info.IsValid())
    {
        VD_ASSERT_TEXT(info.GetType() == NVariant::T_VARIANT_VEC_INTS, "variant->GetType() == T_VARIANT_VEC_INTS");
        const i32* values = nullptr;
        const u32 size = info.GetType() == NVariant::T_VARIANT_VEC_INTS ? info.GetInts(&values) : 0;
        VD_ASSERT_TEXT(size == 3, "size == 3");
        if (size == 3)
        {
            const u64 first = u32(values[0]);
            const u64 count = u32(values[1]);
            // A slice outside the condition list would read past it: the transition keeps none.
            if (values[0] >= 0 && values[1] >= 0 && first + count <= conditionListCount)
            {
                m_Conditions = conditionList + first;
                m_ConditionCount = u32(count);
                m_ExpectedResults = u32(values[2]);
            }
            else
            {
                VD_LOG_ERROR("ANIMATION", "Transition conditions %d..+%d lie outside the %u conditions.", values[0],
                             values[1], conditionListCount);
                ok = false;
            }
        }
        else
            ok = false;
    }
    m_EvaluationMethod = u8(ReadInteger(container, kEvaluationMethodKey));
    m_KeepCurrent = ReadInteger(container, kKeepCurrentKey) != 0 ? 1 : 0;
    return ok;
}

bool STransition::Evaluate(CStateMachineInstance* instance) const
{
    IStateMachineListener* listener = s_Listener;
    if (listener)
        listener->OnEvaluateTransition(instance, this);
    bool result;
    if (m_ConditionCount == 0)
        result = m_EvaluationMethod == 0;
    else
    {
        result = m_EvaluationMethod == 0;
        for (u32 i = 0; i < m_ConditionCount; ++i)
        {
            CCondition* condition = m_Conditions[i];
            // A slot whose condition could not be created counts as not met.
            const bool r = condition ? condition->EvaluateForTransition(instance, this) : false;
            const bool expected = (m_ExpectedResults >> (i % 32)) & 1u;
            const bool met = r == expected;
            if (instance && instance->IsConditionLogging())
                VD_LOG_WARNING("ANIMATION", "Condition %s was evaluated to %s",
                               condition ? GetNameText(condition->GetId()) : "(null)", met ? "True" : "False");
            if (listener)
                listener->OnConditionEvaluated(instance, condition, met, expected);
            if (m_EvaluationMethod == 1 && met)
            {
                result = true;
                break;
            }
            if (m_EvaluationMethod == 0 && !met)
            {
                result = false;
                break;
            }
            if (i + 1 == m_ConditionCount)
                result = m_EvaluationMethod == 0;
        }
    }
    if (listener)
        listener->OnTransitionEvaluated(instance, result ? (m_Target && m_Target->AsTransitoryState() ? 2u : 1u) : 0u);
    return result;
}

bool HasPassingTransition(u32 event, CStateMachineInstance* instance, STransition* const* list, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (list[i] && list[i]->m_Event == event && list[i]->Evaluate(instance))
            return true;
    return false;
}

STransition* SelectTransition(u32 event, CStateMachineInstance* instance, STransition* const* list, u32 count)
{
    // The run of the event in the list sorted by event id.
    u32 low = 0, high = count;
    while (low < high)
    {
        const u32 middle = low + (high - low) / 2;
        if (EventOf(list[middle]) < event)
            low = middle + 1;
        else
            high = middle;
    }
    for (u32 i = low; i < count && EventOf(list[i]) == event; ++i)
    {
        STransition* transition = list[i];
        if (!transition || !transition->Evaluate(instance))
            continue;
        STransition* candidate = transition;
        u32 steps = 0;
        while (candidate && candidate->m_Target && candidate->m_Target->AsTransitoryState())
        {
            // Transitory states leading around in a circle would loop forever.
            if (t_TransitDepth + steps >= kMaxTransitoryDepth)
            {
                VD_ASSERT_TEXT(false, "transitory chain depth <= kMaxTransitoryDepth");
                candidate = nullptr;
                break;
            }
            ++steps;
            ++t_TransitDepth;
            candidate = candidate->m_Target->SelectTransition(GetTransitEvent(), instance);
            --t_TransitDepth;
        }
        if (candidate)
            return candidate;
    }
    return nullptr;
}
} // namespace NAnimationSystem
