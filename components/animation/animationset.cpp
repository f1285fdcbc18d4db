// Animation sets: the shared key tables, construction and lookups; tracks attach their records once.
#include "components/animation/animationset.h"

#include <algorithm>
#include <cstdio>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"

namespace NAnimationSystem
{
namespace
{
void BuildTable(std::vector<u32>* table, const char* word, u32 count)
{
    table->reserve(count);
    char key[128];
    for (u32 number = 0; number < count; ++number)
    {
        std::snprintf(key, sizeof(key), "%s %u", word, number);
        table->push_back(HashString(key));
    }
}

SAnimationSetKeyTables BuildKeyTables()
{
    SAnimationSetKeyTables tables;
    BuildTable(&tables.m_AnimFile, "anim_file", kNofAnimFileHashes);
    BuildTable(&tables.m_AdditiveFile, "additive_file", kNofAnimFileHashes);
    BuildTable(&tables.m_MirrorFile, "mirror_file", kNofAnimFileHashes);
    BuildTable(&tables.m_ScriptFile, "script_file", kNofAnimFileHashes);
    BuildTable(&tables.m_RetargetSourceSkeleton, "retarget_source_skeleton", kNofAnimFileHashes);
    BuildTable(&tables.m_RetargetTargetSkeleton, "retarget_target_skeleton", kNofAnimFileHashes);
    BuildTable(&tables.m_TrackEvent, "track_event", kNofTrackEventHashes);
    tables.m_Numbered.reserve(kNofNumberedKeyHashes);
    char key[32];
    for (size_t number = 0; number < kNofNumberedKeyHashes; ++number)
    {
        std::snprintf(key, sizeof(key), "%zu", number);
        tables.m_Numbered.push_back(HashString(key));
    }
    return tables;
}
} // namespace

bool CAnimationTrack::SetProperties(std::unique_ptr<STrackProperties> properties)
{
    VD_ASSERT_TEXT(m_Properties == nullptr, "m_Properties == nullptr");
    if (m_Properties)
        return false;
    m_Properties = std::move(properties);
    return true;
}

CAnimationSet::CAnimationSet()
{
    (void)GetKeyTables();
}

const SAnimationSetKeyTables& CAnimationSet::GetKeyTables()
{
    // Built once per process, by the first set (thread-safe static initialisation).
    static const SAnimationSetKeyTables s_Tables = BuildKeyTables();
    return s_Tables;
}

const SAnimationSetEntry* CAnimationSet::FindEntry(u32 name) const
{
    const auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), name,
                                     [](const SAnimationSetEntry& entry, u32 key) { return entry.m_Name < key; });
    return it != m_Entries.end() && it->m_Name == name ? &*it : nullptr;
}

const CAnimationTrack* CAnimationSet::FindTrack(u32 name) const
{
    const auto it = std::lower_bound(m_Tracks.begin(), m_Tracks.end(), name,
                                     [](const CAnimationTrack& track, u32 key) { return track.GetId() < key; });
    return it != m_Tracks.end() && it->GetId() == name ? &*it : nullptr;
}
} // namespace NAnimationSystem
