// CVocalsLayer: the layer's sound event, its speakers folded into a mix and five event parameters.
#include "game/sound/vocalslayer.h"

#include <cstring>

#include "libs/corelibs/base/hash.h"

namespace
{
const char* const PARAMETER_NAMES[CVocalsLayer::E_PARAMETER_COUNT] = {
    "speaker_count", "furthest_speaker_distance", "closest_speaker_distance", "total_energy", "max_energy",
};
} // namespace

bool SVocalsLayerSpeakerSettings::Read(const std::vector<u8>& data)
{
    if (data.size() < DATA_SIZE)
        return false;
    std::memcpy(m_Values, data.data(), sizeof(m_Values));
    m_Plot = data[sizeof(m_Values)];
    return true;
}

CVocalsLayer::CVocalsLayer(CVocalsManager& manager, IVocalsSoundSystem& sound, IVocalsLayerHost& host)
    : CVocalsBase(manager, 0), m_Sound(sound), m_Host(host)
{
    std::memset(m_ParameterIndices, NO_PARAMETER, sizeof(m_ParameterIndices));
    m_Name = std::string("CVocalsLayer ") + m_Host.GetLocationName();
}

CVocalsLayer::~CVocalsLayer()
{
    ReleaseSpeakerSettings();
}

void CVocalsLayer::ReleaseSpeakerSettings()
{
    if (m_SpeakerSettings)
        m_Host.ReleaseCompiledResource(m_SpeakerSettings);
    m_SpeakerSettings = 0;
}

void CVocalsLayer::SetProperties(const SRuntimeContainerInstance& properties)
{
    ReadTuningProperty(properties, HashString("vocals"));
    ReleaseSpeakerSettings();
    const SRuntimeContainerProperty tuning = properties.FindProperty(HashString("falloff_tuning"));
    if (tuning.GetType() != NVariant::T_VARIANT_STRING || !*tuning.GetString())
        return;
    const std::string compiled = std::string(tuning.GetString()) + "c";
    m_SpeakerSettings = HashString(compiled.c_str());
    m_Host.RequestCompiledResource(m_SpeakerSettings, SPEAKER_SETTINGS_TYPE);
}

void CVocalsLayer::SetPropertiesDeferred(const SRuntimeContainerInstance& properties)
{
    m_Event = m_Sound.GetEventResourceByProperty(properties, HashString("FMODEvent"));
    for (u32 i = 0; i < E_PARAMETER_COUNT; ++i)
    {
        const i32 index = m_Event ? m_Host.FindEventParameter(*m_Event, HashString(PARAMETER_NAMES[i])) : -1;
        m_ParameterIndices[i] = index >= 0 && index < NO_PARAMETER ? u8(index) : NO_PARAMETER;
    }
}

bool CVocalsLayer::UpdatePostSim(f32 time_step)
{
    Update(time_step);
    return NeedsUpdate();
}

void CVocalsLayer::OnEventTriggered()
{
    m_Host.RequestUpdate();
}

bool CVocalsLayer::AreVocalsEnabled() const
{
    return m_Host.GetSpeakerCount() > 0;
}

std::shared_ptr<const SDialogueSoundEvent> CVocalsLayer::FindSoundEvent(u32, u64& user)
{
    user = 0;
    return m_Event;
}

void CVocalsLayer::OnUpdate(CDialogueController& controller, u64)
{
    const std::vector<u8>* data = m_SpeakerSettings ? m_Host.GetCompiledResource(m_SpeakerSettings) : nullptr;
    SVocalsLayerSpeakerSettings settings;
    if (!data || !settings.Read(*data))
    {
        CMatrix4f transform;
        CVector3f velocity;
        m_Sound.GetListener(transform, velocity);
        controller.SetPosition(transform, velocity);
        return;
    }
    SVocalsSpeakerMix first, second;
    SVocalsSpeakerStats stats;
    const f32* s = settings.m_Values;
    const f32 accumulation[4] = {s[0], s[3], s[1], s[2]};
    m_Host.AccumulateSpeakers(accumulation, first, second, stats);
    f32 mix[8];
    m_Host.FinaliseSpeakerMix(first, second, s[4], mix);
    controller.SetSpeakerMix(mix);
    m_ClosestSpeakerDistance = stats.m_ClosestDistance;
    m_TotalEnergy = stats.m_TotalEnergy;
    m_VolumeSum = 0.0f;
    for (f32 volume : first.m_Volumes)
        m_VolumeSum += volume;

    const f32 values[E_PARAMETER_COUNT] = {f32(m_Host.GetSpeakerCount()), stats.m_FurthestDistance,
                                           stats.m_ClosestDistance, stats.m_TotalEnergy, stats.m_MaxEnergy};
    // Set in the order speaker count, closest, furthest, total, maximum.
    const u32 order[E_PARAMETER_COUNT] = {E_PARAMETER_SPEAKER_COUNT, E_PARAMETER_CLOSEST_SPEAKER_DISTANCE,
                                          E_PARAMETER_FURTHEST_SPEAKER_DISTANCE, E_PARAMETER_TOTAL_ENERGY,
                                          E_PARAMETER_MAX_ENERGY};
    for (u32 parameter : order)
        if (m_ParameterIndices[parameter] != NO_PARAMETER)
            controller.SetParameter(m_ParameterIndices[parameter], values[parameter]);
}
