// Tests of vocals layers: event parameters, speaker settings, the speaker mix and the update registration.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "game/sound/tests/fakedialoguehost.h"
#include "game/sound/tests/vocalstestutil.h"
#include "game/sound/vocalslayer.h"
#include "libs/corelibs/base/hash.h"

namespace
{
/// Two speakers; accumulation records its settings and measures fixed values; the event knows the
/// parameters listed in m_EventParameters (index = position in the list + 10).
class CFakeLayerHost : public IVocalsLayerHost
{
public:
    const char* GetLocationName() const override { return "valley"; }
    u32 GetSpeakerCount() const override { return m_Speakers; }
    void AccumulateSpeakers(const f32 settings[4], SVocalsSpeakerMix& first, SVocalsSpeakerMix&,
                            SVocalsSpeakerStats& out) override
    {
        m_Accumulated.assign(settings, settings + 4);
        for (u32 i = 0; i < 8; ++i)
            first.m_Volumes[i] = 0.5f;
        out = SVocalsSpeakerStats{2.0f, 30.0f, 5.0f, 3.0f};
    }
    void FinaliseSpeakerMix(const SVocalsSpeakerMix& first, const SVocalsSpeakerMix&, f32 weight, f32 out_mix[8]) override
    {
        m_Weight = weight;
        for (u32 i = 0; i < 8; ++i)
            out_mix[i] = first.m_Volumes[i] * weight;
    }
    i32 FindEventParameter(const SDialogueSoundEvent&, u32 name_hash) const override
    {
        for (size_t i = 0; i < m_EventParameters.size(); ++i)
            if (HashString(m_EventParameters[i]) == name_hash)
                return i32(i) + 10;
        return -1;
    }
    void RequestCompiledResource(u32 name_hash, u32 type) override { m_Requested[name_hash] = type; }
    void ReleaseCompiledResource(u32 name_hash) override { m_Released.insert(name_hash); }
    const std::vector<u8>* GetCompiledResource(u32 name_hash) const override
    {
        auto it = m_Resources.find(name_hash);
        return it == m_Resources.end() ? nullptr : &it->second;
    }
    void RequestUpdate() override { ++m_UpdateRequests; }

    u32 m_Speakers = 2;
    std::vector<f32> m_Accumulated;
    f32 m_Weight = 0.0f;
    std::vector<const char*> m_EventParameters = {"speaker_count", "furthest_speaker_distance",
                                                  "closest_speaker_distance", "total_energy", "max_energy"};
    std::map<u32, u32> m_Requested;
    std::set<u32> m_Released;
    std::map<u32, std::vector<u8>> m_Resources;
    i32 m_UpdateRequests = 0;
};

std::vector<u8> SpeakerSettings(const f32 (&values)[5], u8 plot)
{
    std::vector<u8> data(SVocalsLayerSpeakerSettings::DATA_SIZE);
    std::memcpy(data.data(), values, sizeof(values));
    data[20] = plot;
    return data;
}

class CVocalsLayerTest : public ::testing::Test
{
protected:
    CVocalsLayerTest() : m_Dialogue(m_Host), m_Manager(&m_Dialogue, m_Clock)
    {
        m_Sound.m_Listener = CVector3f(7.0f, 8.0f, 9.0f);
        m_Dialogue.Initialize();
        auto settings = std::make_shared<SVocalsSettings>();
        SVocalsTypeDef type;
        type.Flags = SDialogueDesc::E_FLAG_SUBTITLES | SDialogueDesc::E_FLAG_VOICE;
        type.MaxRetriggerTime = 0.0f;
        settings->Types.push_back(type);
        m_Manager.Initialize(settings);
        m_Definition = std::make_shared<SVocalsDefinition>();
        SVocalsEventDef event;
        event.NameHash = EVENT_CALL;
        event.Variations = {LINE};
        m_Definition->VocalEvents.push_back(event);
        m_Host.AddLine(LINE, "elk_call", 3.0f, CDialogueSubtitle::RESOURCE_VOICE);
        m_Host.m_Loaded.insert("sound/dialogue/eng/elk_call.wavc");
    }
    void Setup(CVocalsLayer& layer, const char* tuning)
    {
        std::vector<SRtpcSlot> slots = {SRtpcSlot::String(HashString("FMODEvent"), "calls")};
        if (tuning)
            slots.push_back(SRtpcSlot::String(HashString("falloff_tuning"), tuning));
        m_Properties = RtpcBlock(slots);
        const SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(m_Properties.data());
        layer.SetProperties(root);
        layer.SetDefinition(m_Definition);
        layer.SetPropertiesDeferred(root);
    }
    /// Fires the layer's event and runs the frame in which its line starts.
    DialogueControllerPtr Call(CVocalsLayer& layer)
    {
        m_Clock.m_Now += 10.0f;
        layer.TriggerEvent(EVENT_CALL);
        layer.UpdatePostSim(0.01f);
        return layer.GetCurrentController();
    }

    static constexpr u32 EVENT_CALL = 42;
    static constexpr u32 LINE = 900;
    CFakeDialogueHost m_Host;
    CFakeVocalsClock m_Clock;
    CFakeVocalsSound m_Sound;
    CFakeLayerHost m_LayerHost;
    CDialogueManager m_Dialogue;
    CVocalsManager m_Manager;
    std::shared_ptr<SVocalsDefinition> m_Definition;
    std::vector<u8> m_Properties;
};
} // namespace

TEST_F(CVocalsLayerTest, SpeakersDriveTheMixAndTheEventParameters)
{
    const u32 settings_name = HashString("sound/valley.spkc");
    const f32 values[5] = {1.0f, 2.0f, 3.0f, 4.0f, 0.25f};
    m_LayerHost.m_Resources[settings_name] = SpeakerSettings(values, 0);
    CVocalsLayer layer(m_Manager, m_Sound, m_LayerHost);
    Setup(layer, "sound/valley.spk");
    EXPECT_EQ(m_LayerHost.m_Requested[settings_name], CVocalsLayer::SPEAKER_SETTINGS_TYPE)
        << "the compiled settings are requested by the name with \"c\" appended";
    EXPECT_STREQ(layer.GetEntityName(), "CVocalsLayer valley");

    ASSERT_TRUE(Call(layer));
    EXPECT_EQ(m_LayerHost.m_Accumulated, (std::vector<f32>{1.0f, 4.0f, 2.0f, 3.0f})) << "s0, s3, s1, s2";
    EXPECT_EQ(m_LayerHost.m_Weight, 0.25f);
    EXPECT_EQ(m_Host.m_Mix, std::vector<f32>(8, 0.125f));
    EXPECT_EQ(layer.GetClosestSpeakerDistance(), 2.0f);
    EXPECT_EQ(layer.GetTotalEnergy(), 5.0f);
    EXPECT_EQ(layer.GetVolumeSum(), 4.0f);
    EXPECT_EQ(m_Host.m_ParameterOrder, (std::vector<u32>{10, 12, 11, 13, 14}))
        << "count, closest, furthest, total, maximum";
    EXPECT_EQ(m_Host.m_Parameters, (std::map<u32, f32>{{10, 2.0f}, {11, 30.0f}, {12, 2.0f}, {13, 5.0f}, {14, 3.0f}}));
    layer.StopCurrent();
}

TEST_F(CVocalsLayerTest, ParametersTheEventLacksAreNeverSet)
{
    struct SCase
    {
        std::vector<const char*> m_Known;
        std::vector<u32> m_Set;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"speaker_count", "furthest_speaker_distance", "closest_speaker_distance", "total_energy"},
         {10, 12, 11, 13},
         "no \"max_energy\": the other four are set"},
        {{}, {}, "an event without parameters gets none"},
    };
    const u32 settings_name = HashString("sound/valley.spkc");
    const f32 values[5] = {1.0f, 2.0f, 3.0f, 4.0f, 1.0f};
    m_LayerHost.m_Resources[settings_name] = SpeakerSettings(values, 0);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_LayerHost.m_EventParameters = c.m_Known;
        m_Host.m_ParameterOrder.clear();
        CVocalsLayer layer(m_Manager, m_Sound, m_LayerHost);
        Setup(layer, "sound/valley.spk");
        EXPECT_EQ(layer.GetParameterIndex(CVocalsLayer::E_PARAMETER_MAX_ENERGY), CVocalsLayer::NO_PARAMETER);
        ASSERT_TRUE(Call(layer));
        EXPECT_EQ(m_Host.m_ParameterOrder, c.m_Set);
        layer.StopCurrent();
        m_Dialogue.ClearQueues();
    }
}

TEST_F(CVocalsLayerTest, WithoutSpeakerSettingsTheLineSoundsAtTheListener)
{
    struct SCase
    {
        const char* m_Tuning;
        std::vector<u8> m_Data;
        bool m_Loaded;
        const char* m_pWhy;
    };
    const f32 values[5] = {1.0f, 2.0f, 3.0f, 4.0f, 1.0f};
    std::vector<u8> short_data = SpeakerSettings(values, 0);
    short_data.resize(12);
    const SCase cases[] = {
        {nullptr, {}, false, "no \"falloff_tuning\" property"},
        {"sound/valley.spk", {}, false, "the settings are still loading"},
        {"sound/valley.spk", short_data, true, "settings too short to hold their values"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_LayerHost.m_Resources.clear();
        if (c.m_Loaded)
            m_LayerHost.m_Resources[HashString("sound/valley.spkc")] = c.m_Data;
        m_Host.m_ParameterOrder.clear();
        m_Host.m_Mix.clear();
        CVocalsLayer layer(m_Manager, m_Sound, m_LayerHost);
        Setup(layer, c.m_Tuning);
        DialogueControllerPtr line = Call(layer);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->GetTransform().GetTranslation(), CVector3f(7.0f, 8.0f, 9.0f));
        EXPECT_TRUE(m_Host.m_ParameterOrder.empty());
        EXPECT_TRUE(m_Host.m_Mix.empty());
        layer.StopCurrent();
        m_Dialogue.ClearQueues();
    }
}

TEST_F(CVocalsLayerTest, InactiveWhenIdleAndRegisteredAgainWhenTriggered)
{
    CVocalsLayer layer(m_Manager, m_Sound, m_LayerHost);
    Setup(layer, nullptr);
    EXPECT_FALSE(layer.UpdatePostSim(0.01f)) << "nothing to say: the layer goes inactive";
    const i32 requests = m_LayerHost.m_UpdateRequests;
    layer.TriggerEvent(EVENT_CALL);
    EXPECT_EQ(m_LayerHost.m_UpdateRequests, requests + 1);
    m_Clock.m_Now += 10.0f;
    EXPECT_TRUE(layer.UpdatePostSim(0.01f)) << "a line plays: the layer stays active";
    layer.StopCurrent();
    m_Dialogue.ClearQueues();
    EXPECT_FALSE(layer.UpdatePostSim(0.01f));
}

TEST_F(CVocalsLayerTest, SpeakerSettingsAreReleasedWhenReplacedAndAtTheEnd)
{
    const u32 first = HashString("sound/a.spkc");
    const u32 second = HashString("sound/b.spkc");
    {
        CVocalsLayer layer(m_Manager, m_Sound, m_LayerHost);
        Setup(layer, "sound/a.spk");
        Setup(layer, "sound/b.spk");
        EXPECT_EQ(m_LayerHost.m_Released, std::set<u32>{first});
        EXPECT_EQ(m_LayerHost.m_Requested.count(second), 1u);
    }
    EXPECT_EQ(m_LayerHost.m_Released, (std::set<u32>{first, second}));
}

TEST_F(CVocalsLayerTest, WithoutSpeakersTheLayerIsSilent)
{
    m_LayerHost.m_Speakers = 0;
    m_Dialogue.m_ShowFilteredRequests = true;
    CVocalsLayer layer(m_Manager, m_Sound, m_LayerHost);
    Setup(layer, nullptr);
    EXPECT_FALSE(Call(layer));
    EXPECT_TRUE(m_Host.SawDebug("Entity Vocals Disabled"));
}
