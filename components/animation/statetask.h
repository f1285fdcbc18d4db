// State-task sets: the tasks a state or state group runs, with the size of the per-instance data
// their instances keep.
#pragma once

#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
/// One task of a set: where its static data lies and which descriptor it runs.
struct SStateTaskEntry
{
    u16 m_StaticOffset;
    u16 m_DescriptorIndex;
};

/// Header of one task-set block; the entries and the static data area follow it.
struct SStateTaskSet
{
    u32 m_EntryCount = 0;
    SStateTaskEntry* m_Entries = nullptr;
    u64 m_Descriptors[4] = {0, 0, 0, 0};
    u8* m_StaticData = nullptr;
    u32 m_InstanceDataSize = 0;
};

/// Per-instance bytes a set needs; 0 for no set.
inline u32 StateTaskSetInstanceDataSize(const SStateTaskSet* set)
{
    return set ? set->m_InstanceDataSize : 0;
}
} // namespace NAnimationSystem
