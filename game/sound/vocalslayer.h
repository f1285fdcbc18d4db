// CVocalsLayer: the vocals of a layer of voices spread over speakers placed in the world (animal calls,
// a crowd). It plays one sound event for the layer and, for every playing line, folds its speakers into
// one speaker mix and five event parameters as heard from the listener.
#pragma once

#include <string>
#include <vector>

#include "game/sound/vocals.h"

/// Eight output-channel volumes and eight channel filter distances.
struct SVocalsSpeakerMix
{
    f32 m_Volumes[8] = {};
    f32 m_FilterDistances[8] = {1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f};
};

/// What the speakers of a layer measure from the listener.
struct SVocalsSpeakerStats
{
    f32 m_ClosestDistance = 0.0f;
    f32 m_FurthestDistance = 0.0f;
    f32 m_TotalEnergy = 0.0f;
    f32 m_MaxEnergy = 0.0f;
};

/// The speaker-settings resource as the layer reads it: five values and the plot flag.
struct SVocalsLayerSpeakerSettings
{
    static constexpr u32 DATA_SIZE = 21;
    f32 m_Values[5] = {};
    u8 m_Plot = 0;

    /// Reads the values from a compiled resource; false when it holds fewer than DATA_SIZE bytes.
    bool Read(const std::vector<u8>& data);
};

/// The game object around a vocals layer: its speakers, its resources and its update registration.
class IVocalsLayerHost
{
public:
    virtual ~IVocalsLayerHost() = default;
    /// The location name of the object's property context.
    virtual const char* GetLocationName() const = 0;
    virtual u32 GetSpeakerCount() const = 0;
    /// Accumulates the layer's speakers as heard from the listener into two mixes, with the four settings
    /// in the order given, and measures them.
    virtual void AccumulateSpeakers(const f32 settings[4], SVocalsSpeakerMix& first, SVocalsSpeakerMix& second,
                                    SVocalsSpeakerStats& out) = 0;
    /// Finalises the speaker mix (eight volumes) from the two accumulations with a weight.
    virtual void FinaliseSpeakerMix(const SVocalsSpeakerMix& first, const SVocalsSpeakerMix& second, f32 weight,
                                    f32 out_mix[8]) = 0;
    /// Index of a parameter in the event's parameter table; -1 when the event has no such parameter.
    virtual i32 FindEventParameter(const SDialogueSoundEvent& event, u32 name_hash) const = 0;
    /// Starts loading a compiled resource by the hash of its name; Release drops it.
    virtual void RequestCompiledResource(u32 name_hash, u32 type) = 0;
    virtual void ReleaseCompiledResource(u32 name_hash) = 0;
    /// The loaded resource's data; null while it loads or when it failed.
    virtual const std::vector<u8>* GetCompiledResource(u32 name_hash) const = 0;
    /// Registers the object for updates again (after it went inactive).
    virtual void RequestUpdate() = 0;
};

class CVocalsLayer : public CVocalsBase
{
public:
    /// The five event parameters a layer drives, in the order they are set.
    enum EParameter : u32
    {
        E_PARAMETER_SPEAKER_COUNT = 0,
        E_PARAMETER_FURTHEST_SPEAKER_DISTANCE = 1,
        E_PARAMETER_CLOSEST_SPEAKER_DISTANCE = 2,
        E_PARAMETER_TOTAL_ENERGY = 3,
        E_PARAMETER_MAX_ENERGY = 4,
        E_PARAMETER_COUNT = 5,
    };
    static constexpr u8 NO_PARAMETER = 255;
    /// Resource type of the compiled speaker settings.
    static constexpr u32 SPEAKER_SETTINGS_TYPE = 0x6FFEF00C;

    CVocalsLayer(CVocalsManager& manager, IVocalsSoundSystem& sound, IVocalsLayerHost& host);
    ~CVocalsLayer() override;

    /// Loads the vocals named by "vocals" and requests the speaker settings named by "falloff_tuning"
    /// (its compiled file, the name with "c" appended), releasing the previous ones.
    void SetProperties(const SRuntimeContainerInstance& properties);
    /// Takes the layer's sound event from "FMODEvent" and looks up its five parameters.
    void SetPropertiesDeferred(const SRuntimeContainerInstance& properties);
    /// The vocals update; returns whether the layer stays active (it still needs updates).
    bool UpdatePostSim(f32 time_step);
    bool NeedsUpdate() const { return IsBusy(); }

    u8 GetParameterIndex(u32 parameter) const { return m_ParameterIndices[parameter]; }
    f32 GetClosestSpeakerDistance() const { return m_ClosestSpeakerDistance; }
    f32 GetTotalEnergy() const { return m_TotalEnergy; }
    f32 GetVolumeSum() const { return m_VolumeSum; }

    // CVocalsBase.
    void OnEventTriggered() override;
    const char* GetEntityName() const override { return m_Name.c_str(); }
    /// True while the layer has at least one speaker.
    bool AreVocalsEnabled() const override;
    std::shared_ptr<const SDialogueSoundEvent> FindSoundEvent(u32 fmod_event_hash, u64& user) override;
    /// Places a playing line: the speaker mix and parameters, or the listener without speaker settings.
    void OnUpdate(CDialogueController& controller, u64 user) override;

private:
    void ReleaseSpeakerSettings();

    IVocalsSoundSystem& m_Sound;
    IVocalsLayerHost& m_Host;
    std::string m_Name;
    std::shared_ptr<const SDialogueSoundEvent> m_Event;
    u8 m_ParameterIndices[E_PARAMETER_COUNT];
    f32 m_ClosestSpeakerDistance = 0.0f;
    f32 m_TotalEnergy = 0.0f;
    f32 m_VolumeSum = 0.0f;
    /// Name hash of the requested speaker settings; 0 for none.
    u32 m_SpeakerSettings = 0;
};
