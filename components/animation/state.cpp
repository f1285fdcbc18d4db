// States: tags, task sets, own-transition queries and the variable states' properties.
#include "components/animation/state.h"

#include <cstring>

#include "components/animation/statetask.h"
#include "components/animation/transition.h"
#include "engine/property/variant.h"

namespace NAnimationSystem
{
namespace
{
constexpr u32 kVariableKey = 0x047B235Eu; // "Variable"
constexpr u32 kScaleKey = 0xA155BFECu;    // "Scale"
} // namespace

CState::~CState()
{
    delete[] m_Tags;
    SStateTaskSet::Destroy(m_TaskSet);
}

const char* CState::GetNameText() const
{
    return NAnimationSystem::GetNameText(m_NameHash);
}

void CState::SetTaskSet(SStateTaskSet* set)
{
    if (set != m_TaskSet)
        SStateTaskSet::Destroy(m_TaskSet);
    m_TaskSet = set;
}

bool CState::HasTransitionForEvent(u32 event, CStateMachineInstance* instance)
{
    return HasPassingTransition(event, instance, m_Transitions, m_TransitionCount);
}

STransition* CState::SelectTransitionFromList(u32 event, CStateMachineInstance* instance, STransition* const* list,
                                              u32 count)
{
    return NAnimationSystem::SelectTransition(event, instance, list, count);
}

void CState::SetTags(const u32* tags, u32 count)
{
    delete[] m_Tags;
    m_Tags = nullptr;
    m_TagCount = 0;
    if (!tags || !count)
        return;
    m_Tags = new u32[count];
    std::memcpy(m_Tags, tags, sizeof(u32) * count);
    m_TagCount = count;
}

void CGenericVariableState::SetProperties(const SRuntimeContainerInstance& properties)
{
    const SRuntimeContainerProperty variable = properties.FindTypedProperty(kVariableKey, NVariant::T_VARIANT_STRING);
    if (variable.IsValid())
        m_VariableName = variable.GetString();
    const SRuntimeContainerProperty scale = properties.FindTypedProperty(kScaleKey, NVariant::T_VARIANT_FLOAT);
    if (scale.IsValid())
        m_Scale = scale.GetFloat();
}
} // namespace NAnimationSystem
