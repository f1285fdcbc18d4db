// A state machine instance: construction over its definition handle, state changes and reloads.
#include "components/animation/statemachineinstance.h"

#include "components/animation/statetask.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

namespace NAnimationSystem
{
namespace
{
// Reload phase before the definition is replaced; the instance leaves its state then.
constexpr u32 kReloadPhaseBefore = 1;
// Both reload phases: before the rebuild and after it.
constexpr u32 kReloadMaskBothPhases = 3;
} // namespace

CState* CStateMachineInstance::GetNullState()
{
    static CState s_NullState(HashString("_SYSTEM_NULL_POINTER"));
    static const char* s_Registered = HashStringRegister(HashString("_SYSTEM_NULL_POINTER"), "_SYSTEM_NULL_POINTER");
    (void)s_Registered;
    return &s_NullState;
}

CStateMachineInstance::CStateMachineInstance(TResourceCachePtr<CStateMachine>& definition)
    : m_Definition(definition), m_CurrentState(GetNullState())
{
    if (m_Definition)
    {
        const EResourceCacheResult res = ResourceCacheAddResourceCallbackEx(
            m_Definition.GetHandle(), kReloadMaskBothPhases, &CStateMachineInstance::OnResourceReloaded, this,
            &m_ReloadCallbackId);
        (void)res;
    }
    RecomputeGroupDataLayout();
    definition.Reset();
}

CStateMachineInstance::~CStateMachineInstance()
{
    if (m_Definition && m_ReloadCallbackId)
        ResourceCacheRemoveResourceCallback(m_Definition.GetHandle(), m_ReloadCallbackId);
}

CStateMachine* CStateMachineInstance::GetStateMachine() const
{
    return m_Definition ? m_Definition.get() : nullptr;
}

i32 CStateMachineInstance::ChangeState(CState* newState)
{
    CState* oldState = m_CurrentState;
    VD_ASSERT_TEXT(oldState != nullptr, "old_state != 0");
    VD_ASSERT_TEXT(newState != nullptr, "new_state != 0");
    if (!oldState || !newState)
        return 0;
    oldState->OnExit(this);
    m_AnimationFinished = 0;
    m_JustEntered = 1;
    m_CurrentState = newState;
    newState->OnEnter(this);
    return m_StateChangedCallback ? m_StateChangedCallback(m_StateChangedContext, oldState, newState) : 0;
}

void CStateMachineInstance::EnterInitialState()
{
    CStateMachine* machine = GetStateMachine();
    CState* initial = machine ? machine->GetInitialState() : nullptr;
    if (!initial && machine && machine->GetStateCount())
    {
        initial = machine->GetState(0);
        machine->SetInitialState(initial);
    }
    VD_ASSERT_TEXT(initial != nullptr, "new_state != 0");
    if (initial)
        ChangeState(initial);
}

void CStateMachineInstance::RecomputeGroupDataLayout()
{
    m_GroupTaskData.clear();
    m_GroupDataOffsets.clear();
    const CStateMachine* machine = GetStateMachine();
    if (!machine)
        return;
    u64 total = 0;
    for (u32 group = 0; group < machine->GetStateGroupCount(); ++group)
    {
        m_GroupDataOffsets.push_back(total);
        total += StateTaskSetInstanceDataSize(machine->GetStateGroup(group).m_TaskSet);
    }
    m_GroupTaskData.assign(size_t(total), 0);
}

void CStateMachineInstance::OnResourceReloaded(SResourceCacheReloadInfo* info)
{
    CStateMachineInstance* instance = static_cast<CStateMachineInstance*>(info->m_User);
    if (info->m_Phase == kReloadPhaseBefore)
    {
        const CState* current = instance->m_CurrentState;
        instance->m_RememberedState =
            current && current != GetNullState() ? current->GetNameHash() : kUnsetNameHash;
        instance->ResetToNullState();
        instance->m_GroupTaskData.clear();
        instance->m_GroupDataOffsets.clear();
        return;
    }
    instance->RecomputeGroupDataLayout();
    CStateMachine* machine = instance->GetStateMachine();
    CState* remembered = machine ? machine->FindState(instance->m_RememberedState) : nullptr;
    if (remembered)
        instance->ChangeState(remembered);
    else
        instance->EnterInitialState();
}
} // namespace NAnimationSystem
