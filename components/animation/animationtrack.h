// Animation tracks: one named entry of an animation set with its owned property record (files, play
// settings, segments, events and messages), and the variations of an animation-set entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/events/event.h"
#include "libs/corelibs/base/types.h"

namespace NAnimationSystem
{
/// One event a track fires when playback passes its time.
struct STrackEvent
{
    std::unique_ptr<NEvent::CEvent> m_Event;
    float m_Time = 0.0f;
    std::string m_UserData;

    STrackEvent() = default;
    STrackEvent(const STrackEvent& other)
        : m_Event(other.m_Event ? std::make_unique<NEvent::CEvent>(*other.m_Event) : nullptr), m_Time(other.m_Time),
          m_UserData(other.m_UserData)
    {
    }
    STrackEvent(STrackEvent&&) = default;
    STrackEvent& operator=(STrackEvent&&) = default;
};

/// A named time segment; negative times count back from the end of the animation.
struct STrackSegment
{
    u32 m_Name = 0xdeadbeefu;
    float m_Start = -1.0f;
    float m_End = -1.0f;
    i32 m_Value = 0;
};

struct SNamedIntegerList
{
    u32 m_Name = 0xdeadbeefu;
    std::vector<i32> m_Values;
};

/// A 160-byte message record; bytes 16..159 are the payload sent unchanged.
struct alignas(8) STrackMessage
{
    float m_Time;
    u32 m_MessageHash;
    u64 m_Port;
    u8 m_Payload[144];
};
static_assert(sizeof(STrackMessage) == 160, "a track message is 160 bytes");

struct SModifierVariant
{
    u32 m_VariantTrack = 0xdeadbeefu;
    std::vector<u32> m_Modifiers;
};

/// The property record of a track, with the defaults of a new record.
struct STrackProperties
{
    std::vector<u32> m_SubFilesCacheIDs;
    std::vector<u32> m_ScriptFiles;
    std::vector<u32> m_RetargetSourceSkeletons;
    std::vector<u32> m_RetargetTargetSkeletons;
    std::vector<STrackEvent> m_TrackEvents;
    std::vector<STrackSegment> m_Segments;
    std::vector<SNamedIntegerList> m_NamedIntegerLists;
    std::vector<STrackMessage> m_Messages;
    i32 m_PlayMode = 1;
    i32 m_PairKindClass = 0;
    float m_BlendInTime = 0.0f;
    float m_BlendOutTime = -1.0f; ///< negative: unset
    float m_FirstFloat = 0.0f;
    float m_SecondFloat = 0.0f;
    i32 m_SyncClass = 0;
    i32 m_FirstInteger = 0;
    i32 m_SecondInteger = 0;
    i32 m_ThirdInteger = 2;
    i32 m_FourthInteger = 0;
    float m_PlaybackSpeed = 1.0f;
    std::vector<u8> m_AdditiveFiles;
    std::vector<u8> m_MirrorFiles;
    std::vector<SModifierVariant> m_ModifierVariants;
};

/// One track: its hashed name and its property record, owned (null until the loader attaches one).
class CAnimationTrack
{
public:
    CAnimationTrack() = default;
    /// Stores the name and makes the track's own copy of the record.
    CAnimationTrack(u32 name, const STrackProperties& properties)
        : m_Id(name), m_Properties(std::make_unique<STrackProperties>(properties))
    {
    }
    /// Takes the other track's name and record; the other keeps no record.
    CAnimationTrack(CAnimationTrack&& other) noexcept = default;
    CAnimationTrack& operator=(CAnimationTrack&& other) noexcept = default;
    virtual ~CAnimationTrack() = default;

    u32 GetId() const { return m_Id; }
    const STrackProperties* GetProperties() const { return m_Properties.get(); }
    STrackProperties* GetProperties() { return m_Properties.get(); }
    /// Attaches a record once; a second one asserts "m_Properties == nullptr" and is refused.
    bool SetProperties(std::unique_ptr<STrackProperties> properties);

private:
    u32 m_Id = 0xdeadbeefu;
    std::unique_ptr<STrackProperties> m_Properties;
};

/// One variant of an animation-set entry: the animation's hashed name and its weight.
struct CAnimationVariation
{
    u32 m_Animation = 0xdeadbeefu;
    float m_Value = 0.0f;
    CAnimationVariation() = default;
    CAnimationVariation(u32 animation, float value) : m_Animation(animation), m_Value(value) {}
};
} // namespace NAnimationSystem
