// Animation sets: the mapping of state-machine entries to their animation variations and tracks, and
// the process-wide tables of hashed numbered property keys every set shares.
#pragma once

#include <vector>

#include "components/animation/animationtrack.h"
#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
/// The largest number of variants an entry may have, and of track events of a track.
inline constexpr u32 kNofAnimFileHashes = 70;
inline constexpr u32 kNofTrackEventHashes = 64;
inline constexpr u32 kNofNumberedKeyHashes = 512;

/// Hashes of the numbered keys "anim_file %d", "additive_file %d", ... and "%zu"; built once.
struct SAnimationSetKeyTables
{
    std::vector<u32> m_AnimFile;
    std::vector<u32> m_AdditiveFile;
    std::vector<u32> m_MirrorFile;
    std::vector<u32> m_ScriptFile;
    std::vector<u32> m_RetargetSourceSkeleton;
    std::vector<u32> m_RetargetTargetSkeleton;
    std::vector<u32> m_TrackEvent;
    std::vector<u32> m_Numbered;
};

/// One entry of a set: its hashed name and its variations.
struct SAnimationSetEntry
{
    u32 m_Name = 0xdeadbeefu;
    std::vector<CAnimationVariation> m_Variations;
};

class CAnimationSet
{
public:
    /// An empty set; the first construction in the process builds the key tables.
    CAnimationSet();
    virtual ~CAnimationSet() = default;

    /// The shared key tables (built by the first set).
    static const SAnimationSetKeyTables& GetKeyTables();

    /// The entry with this name (binary search), null when none.
    const SAnimationSetEntry* FindEntry(u32 name) const;
    /// The track with this name (binary search), null when none.
    const CAnimationTrack* FindTrack(u32 name) const;
    u32 GetTrackCount() const { return u32(m_Tracks.size()); }
    u32 GetEntryCount() const { return u32(m_Entries.size()); }

protected:
    std::vector<SAnimationSetEntry> m_Entries; ///< sorted by name
    std::vector<CAnimationTrack> m_Tracks;     ///< sorted by id
};
} // namespace NAnimationSystem
