// State tasks: the descriptor registry, loading task sets into one block each, and running a phase.
#include "components/animation/statetask.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <vector>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/hashstring/hashstring.h"
#include "libs/profile/profiler.h"

namespace NAnimationSystem
{
namespace
{
constexpr u32 kAnimationMemoryTag = 22;

SStateTaskDescriptor* s_StateTasks = nullptr;
u32 s_StateTasksTotalCount = 0;
// (type hash low, descriptor index high), sorted by the type hash.
std::vector<u64> s_StateTaskLookup;

u32 AlignUp(u32 value, u32 alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

u32 ReadBigEndian16(const u8* bytes)
{
    return (u32(bytes[0]) << 8) | bytes[1];
}
} // namespace

bool RegisterStateTasks(SStateTaskDescriptor* tasks, u32 totalCount)
{
    VD_ASSERT_TEXT(s_StateTasks == nullptr, "s_StateTasks == 0");
    VD_ASSERT_TEXT(tasks != nullptr, "tasks != 0");
    VD_ASSERT_TEXT(totalCount != 0, "totalCount != 0");
    if (s_StateTasks || !tasks || !totalCount)
        return false;
    // A set marks its descriptors in a 256-bit set: larger tables cannot be represented.
    if (totalCount > kMaxStateTaskDescriptors)
    {
        VD_LOG_ERROR("DEFAULT", "State task table of %u entries refused: at most %u are supported.", totalCount,
                     kMaxStateTaskDescriptors);
        return false;
    }
    s_StateTasks = tasks;
    s_StateTasksTotalCount = totalCount;
    s_StateTaskLookup.clear();
    s_StateTaskLookup.reserve(totalCount);
    for (u32 index = 0; index < totalCount; ++index)
    {
        const u32 hash = tasks[index].m_TypeHash;
        // At the lower bound: a later duplicate goes before the earlier one, so lookups find the last.
        const auto at = std::lower_bound(s_StateTaskLookup.begin(), s_StateTaskLookup.end(), hash,
                                         [](u64 entry, u32 key) { return u32(entry) < key; });
        s_StateTaskLookup.insert(at, u64(hash) | (u64(index) << 32));
        tasks[index].m_StaticSize = AlignUp(tasks[index].m_StaticSize, 4);
    }
    return true;
}

void UnregisterStateTasks()
{
    s_StateTasks = nullptr;
    s_StateTasksTotalCount = 0;
    s_StateTaskLookup.clear();
}

u32 FindStateTaskIndex(u32 typeHash)
{
    const auto at = std::lower_bound(s_StateTaskLookup.begin(), s_StateTaskLookup.end(), typeHash,
                                     [](u64 entry, u32 key) { return u32(entry) < key; });
    if (at != s_StateTaskLookup.end() && u32(*at) == typeHash)
        return u32(*at >> 32);
    VD_LOG_WARNING("DEFAULT", "State task \"%s\" (0x%08x) not found", HashStringLookupName(typeHash, nullptr), typeHash);
    return kInvalidStateTaskIndex;
}

const SStateTaskDescriptor* GetStateTask(u32 index)
{
    VD_ASSERT_TEXT(index < s_StateTasksTotalCount, "index < s_StateTasksTotalCount");
    VD_ASSERT_TEXT(s_StateTasks != nullptr, "s_StateTasks != 0");
    return s_StateTasks && index < s_StateTasksTotalCount ? &s_StateTasks[index] : nullptr;
}

u32 GetStateTaskCount()
{
    return s_StateTasksTotalCount;
}

SStateTaskSet* SStateTaskSet::Load(const SRuntimeContainerInstance& container, const u32* descriptorIndices,
                                   const SRuntimeContainerInstance* taskContainers, u32 taskContainerCount,
                                   const CStateMachine* definition)
{
    VD_PROFILE_SCOPE("SStateTaskSet_Load");
    const SRuntimeContainerProperty variant = container.FindProperty(0x1D8FD18Au); // "StateTasks"
    if (!variant.IsValid())
        return nullptr;
    VD_ASSERT_TEXT(variant.GetType() == NVariant::T_VARIANT_VEC_BYTES, "variant->GetType() == T_VARIANT_VEC_BYTES");
    if (variant.GetType() != NVariant::T_VARIANT_VEC_BYTES)
        return nullptr;
    const u8* bytes = nullptr;
    const u32 byteCount = variant.GetBytes(&bytes);

    // (descriptor, container) pairs of known types; an index outside the containers is skipped.
    u64 pairs[kMaxStateTaskDescriptors * 4];
    u32 pairCount = 0;
    u64 staticTotal = 0;
    u64 instanceTotal = 0;
    for (u32 at = 0; at + 1 < byteCount && pairCount < sizeof(pairs) / sizeof(pairs[0]); at += 2)
    {
        const u32 b = ReadBigEndian16(bytes + at);
        if (b >= taskContainerCount)
            continue;
        const u32 c = descriptorIndices[b];
        if (c >= s_StateTasksTotalCount)
            continue;
        pairs[pairCount++] = (u64(c) << 32) | b;
        staticTotal += s_StateTasks[c].m_StaticSize;
        instanceTotal += s_StateTasks[c].m_InstanceSize;
    }
    std::sort(pairs, pairs + pairCount);
    if (pairCount == 0)
        return nullptr;
    // Static offsets are 16-bit: a set whose static data would not fit is refused.
    if (staticTotal > 0xFFFF || instanceTotal > 0xFFFFFFFFu)
    {
        VD_LOG_ERROR("DEFAULT", "State task set refused: %llu bytes of static data.", (unsigned long long)staticTotal);
        return nullptr;
    }
    const u64 entriesEnd = sizeof(SStateTaskSet) + u64(pairCount) * sizeof(SStateTaskEntry);
    const u64 staticStart = AlignUp(u32(entriesEnd), 8);
    const u64 size = AlignUp(u32(staticStart + staticTotal), 16);
    u8* block = static_cast<u8*>(MemoryAlloc(0, size, 16, kAnimationMemoryTag));
    if (!block)
        return nullptr;
    std::memset(block, 0, size_t(size));
    SStateTaskSet* set = new (block) SStateTaskSet();
    set->m_EntryCount = pairCount;
    set->m_Entries = reinterpret_cast<SStateTaskEntry*>(block + sizeof(SStateTaskSet));
    set->m_StaticData = block + staticStart;
    set->m_InstanceDataSize = u32(instanceTotal);
    u32 staticOffset = 0;
    for (u32 i = 0; i < pairCount; ++i)
    {
        const u32 c = u32(pairs[i] >> 32);
        set->m_Entries[i] = SStateTaskEntry{u16(staticOffset), u16(c)};
        set->m_Descriptors[c / 64] |= u64(1) << (c % 64);
        staticOffset += s_StateTasks[c].m_StaticSize;
    }
    for (u32 i = 0; i < pairCount; ++i)
    {
        const SStateTaskDescriptor& descriptor = s_StateTasks[set->m_Entries[i].m_DescriptorIndex];
        if (!descriptor.m_Load)
            continue;
        const SRuntimeContainerInstance& parameters = taskContainers[u32(pairs[i])];
        if (!descriptor.m_Load(set->m_StaticData + set->m_Entries[i].m_StaticOffset, parameters, definition))
            VD_LOG_ERROR("DEFAULT", "Could not load state task %s.", descriptor.m_Name);
    }
    return set;
}

void SStateTaskSet::Destroy(SStateTaskSet* set)
{
    if (!set)
        return;
    for (u32 i = 0; i < set->m_EntryCount; ++i)
    {
        const SStateTaskDescriptor* descriptor = GetStateTask(set->m_Entries[i].m_DescriptorIndex);
        if (descriptor && descriptor->m_Unload)
            descriptor->m_Unload(set->m_StaticData + set->m_Entries[i].m_StaticOffset);
    }
    MemoryFree(0, set);
}

void SStateTaskSet::Run(const SStateTaskSet* set, u8* instanceData, SStateTaskContext* context)
{
    if (!set || context->m_Phase < 0 || u32(context->m_Phase) >= kStateTaskPhaseCount)
        return;
    u8* cursor = instanceData;
    for (u32 i = 0; i < set->m_EntryCount; ++i)
    {
        const SStateTaskEntry& entry = set->m_Entries[i];
        const SStateTaskDescriptor* descriptor = GetStateTask(entry.m_DescriptorIndex);
        if (!descriptor)
            return;
        const StateTaskRunFunc run = descriptor->m_Run[context->m_Phase];
        if (run && (context->m_CategoryFilter == 0 || context->m_CategoryFilter == descriptor->m_Category))
        {
            const u32 index = entry.m_DescriptorIndex;
            const bool shared = (context->m_Shared[index / 64] >> (index % 64)) & 1u;
            context->m_Flags = u8((context->m_Flags & ~2u) | (shared ? 2u : 0u));
            run(context, set->m_StaticData + entry.m_StaticOffset, descriptor->m_InstanceSize ? cursor : nullptr);
        }
        cursor += descriptor->m_InstanceSize;
    }
}
} // namespace NAnimationSystem
