// The state machine definition: the shared, read-only resource every instance runs, with its states
// sorted by name hash, its state groups and its initial state.
#pragma once

#include <string>
#include <vector>

#include "components/animation/state.h"
#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
/// A state group: its name hash (unset when unnamed) and its task set (null without tasks).
struct SStateGroup
{
    u32 m_NameHash = kUnsetNameHash;
    SStateTaskSet* m_TaskSet = nullptr;
};

class CStateMachine
{
public:
    /// An empty machine; its update event is the hash of "ACT_UPDATE", registered under that text.
    CStateMachine();
    virtual ~CStateMachine() = default;

    u32 GetUpdateEvent() const { return m_UpdateEvent; }
    CState* GetInitialState() const { return m_InitialState; }
    void SetInitialState(CState* state) { m_InitialState = state; }
    u32 GetStateCount() const { return m_StateCount; }
    CState* GetState(u32 index) const { return m_States[index]; }
    u32 GetStateGroupCount() const { return m_StateGroupCount; }
    const SStateGroup& GetStateGroup(u32 index) const { return m_StateGroups[index]; }

    /// The state with this name hash (binary search over the sorted states), null when none.
    CState* FindState(u32 nameHash) const;
    /// Points the machine at its states (sorted by name hash) and groups, which the caller keeps.
    void SetStates(CState** states, u32 stateCount, SStateGroup* groups, u32 groupCount);

private:
    std::string m_Name;
    CState* m_InitialState = nullptr;
    CState** m_States = nullptr;
    u32 m_StateCount = 0;
    SStateGroup* m_StateGroups = nullptr;
    u32 m_StateGroupCount = 0;
    u32 m_UpdateEvent;
};
} // namespace NAnimationSystem
