// The state machine definition: construction and state lookup.
#include "components/animation/statemachine.h"

#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

namespace NAnimationSystem
{
CStateMachine::CStateMachine() : m_UpdateEvent(HashString("ACT_UPDATE"))
{
    HashStringRegister(m_UpdateEvent, "ACT_UPDATE");
}

CState* CStateMachine::FindState(u32 nameHash) const
{
    u32 low = 0, high = m_StateCount;
    while (low < high)
    {
        const u32 middle = low + (high - low) / 2;
        CState* state = m_States[middle];
        const u32 middleHash = state ? state->GetNameHash() : 0;
        if (middleHash < nameHash)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_StateCount && m_States[low] && m_States[low]->GetNameHash() == nameHash ? m_States[low] : nullptr;
}

void CStateMachine::SetStates(CState** states, u32 stateCount, SStateGroup* groups, u32 groupCount)
{
    m_States = states;
    m_StateCount = stateCount;
    m_StateGroups = groups;
    m_StateGroupCount = groupCount;
}
} // namespace NAnimationSystem
