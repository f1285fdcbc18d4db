// State tasks: the registry of task descriptors the game supplies once, the compact task sets built for
// each state and state group of a definition, and running one phase of a set.
#pragma once

#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
class CStateMachine;

/// Most descriptors a table may hold: a set marks its descriptors in a 256-bit set.
inline constexpr u32 kMaxStateTaskDescriptors = 256;
/// The descriptor index of an unknown task type.
inline constexpr u32 kInvalidStateTaskIndex = 0xFFFFFFFFu;
/// Function slots of a descriptor: six run phases, then load and unload.
inline constexpr u32 kStateTaskPhaseCount = 6;

struct SStateTaskContext;
typedef void (*StateTaskRunFunc)(SStateTaskContext* context, void* staticData, void* instanceData);
typedef bool (*StateTaskLoadFunc)(void* staticData, const SRuntimeContainerInstance& parameters,
                                  const CStateMachine* definition);
typedef void (*StateTaskUnloadFunc)(void* staticData);

/// One task type of the game's table (the table stays the game's memory).
struct SStateTaskDescriptor
{
    u32 m_Category;
    u32 m_TypeHash;
    const char* m_Name;
    StateTaskRunFunc m_Run[kStateTaskPhaseCount];
    StateTaskLoadFunc m_Load;
    StateTaskUnloadFunc m_Unload;
    u32 m_StaticSize;   ///< rounded up to a multiple of 4 at registration
    u32 m_InstanceSize; ///< 0: the task keeps no per-instance data
};

/// What the caller passes to a phase run.
struct SStateTaskContext
{
    u32 m_LayerIndex = 0;
    u32 m_LayerValue = 0;
    u32 m_CategoryFilter = 0; ///< 0: all categories
    i32 m_Phase = 0;          ///< the run slot, 0 to 5
    float m_Values[2] = {0.0f, 0.0f};
    void* m_Data = nullptr;
    u8 m_Flags = 0; ///< bit 1: the running task is in m_Shared
    u64 m_Shared[4] = {0, 0, 0, 0};
};

/// Registers the game's table once; refuses a second table, no table, and tables above 256 rows.
bool RegisterStateTasks(SStateTaskDescriptor* tasks, u32 totalCount);
/// Forgets the registered table (for shutting down and for tests).
void UnregisterStateTasks();
/// The descriptor index of a type hash (the last registered of equal hashes); logs and returns
/// kInvalidStateTaskIndex when there is none.
u32 FindStateTaskIndex(u32 typeHash);
/// The descriptor at index (asserted below the registered count).
const SStateTaskDescriptor* GetStateTask(u32 index);
/// The number of registered descriptors, 0 before registration.
u32 GetStateTaskCount();

/// One task of a set: where its static data lies and which descriptor it runs.
struct SStateTaskEntry
{
    u16 m_StaticOffset;
    u16 m_DescriptorIndex;
};

/// One block: this header, the entries, then the static data area.
struct SStateTaskSet
{
    u32 m_EntryCount = 0;
    SStateTaskEntry* m_Entries = nullptr;
    u64 m_Descriptors[4] = {0, 0, 0, 0};
    u8* m_StaticData = nullptr;
    u32 m_InstanceDataSize = 0;

    /// Builds the set of a state or group from its "StateTasks" bytes (big-endian indices of the
    /// definition's task containers); null when it has none or names only unknown types.
    /// descriptorIndices[b] is the descriptor of container b (kInvalidStateTaskIndex when unknown).
    static SStateTaskSet* Load(const SRuntimeContainerInstance& container, const u32* descriptorIndices,
                               const SRuntimeContainerInstance* taskContainers, u32 taskContainerCount,
                               const CStateMachine* definition);
    /// Unloads every task's static data and frees the block; null is ignored.
    static void Destroy(SStateTaskSet* set);
    /// Runs the context's phase of every task in order; instanceData holds m_InstanceDataSize bytes.
    static void Run(const SStateTaskSet* set, u8* instanceData, SStateTaskContext* context);
    /// True when descriptor index has an entry.
    bool HasDescriptor(u32 index) const { return index < 256 && (m_Descriptors[index / 64] >> (index % 64)) & 1u; }
};

/// Per-instance bytes a set needs; 0 for no set.
inline u32 StateTaskSetInstanceDataSize(const SStateTaskSet* set)
{
    return set ? set->m_InstanceDataSize : 0;
}
} // namespace NAnimationSystem
