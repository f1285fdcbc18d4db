// Tests of character vocals: the seed, the dialogue-resource table, placing lines, event parameters and
// lip animation.
#include <gtest/gtest.h>

#include <map>

#include "game/sound/charactervocals.h"
#include "game/sound/tests/fakedialoguehost.h"
#include "game/sound/tests/vocalstestutil.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// A character whose head is at (3, 4, 0); a resource gets one binding per "__fmod_params" integer,
/// driving parameter index = that integer with the value index x 10.
class CFakeCharacter : public ICharacterVocalsOwner
{
public:
    const char* GetCharacterName() const override { return "hunter"; }
    CMatrix4f GetHeadTransform() const override
    {
        CMatrix4f m;
        m.SetTranslation(CVector3f(3.0f, 4.0f, 0.0f));
        return m;
    }
    CVector3f GetLinearVelocity() const override { return CVector3f(1.0f, 0.0f, 0.0f); }
    void BindParameters(const SRuntimeContainerInstance& resource, std::vector<SVocalsParameterBinding>& out) override
    {
        std::vector<i32> indices;
        const SRuntimeContainerProperty params = resource.FindProperty(HashString("__fmod_params"));
        if (params.GetType() == NVariant::T_VARIANT_VEC_INTS)
            params.GetInts(indices);
        for (i32 index : indices)
            out.push_back(SVocalsParameterBinding{[index] { return f32(index) * 10.0f; }, u32(index), 1});
    }
    u32 PlayLipAnimation(const std::string& path) override
    {
        m_Playing.push_back(path);
        return u32(m_Playing.size());
    }
    void StopLipAnimation(u32 handle) override { m_Stopped.push_back(handle); }

    std::vector<std::string> m_Playing;
    std::vector<u32> m_Stopped;
};

SRtpcSlot Text(u32 hash, const char* value)
{
    return SRtpcSlot::String(hash, value);
}
/// A dialogue resource child: its name, its event and (optionally) parameter indices.
SRtpcNode Resource(const char* child, const char* name, const char* event, std::vector<u32> params = {},
                   const char* class_name = "SDialogueResource")
{
    SRtpcNode node;
    node.m_Name = HashString(child);
    node.m_Slots.push_back(SRtpcSlot::Int(HashString("_class_hash"), i32(HashString(class_name))));
    if (name)
        node.m_Slots.push_back(Text(0x7B0136BD, name));
    node.m_Slots.push_back(Text(HashString("FMODEvent"), event));
    if (!params.empty())
        node.m_Slots.push_back(IntListSlot(HashString("__fmod_params"), params));
    return node;
}

class CCharacterVocalsTest : public ::testing::Test
{
protected:
    CCharacterVocalsTest() : m_Dialogue(m_Host), m_Manager(&m_Dialogue, m_Clock)
    {
        m_Dialogue.Initialize();
        m_Sound.m_Known = {"vo_hunter", "vo_default", "vo_other"};
    }
    void SetProperties(CCharacterVocals& vocals, const std::vector<SRtpcNode>& children)
    {
        m_Block = RtpcBlock({}, children);
        vocals.SetProperties(&m_Character, SRuntimeContainerInstance::Root(m_Block.data()));
    }
    /// Starts a voiced line of the line table through the vocals, as a spoken vocal event does.
    DialogueControllerPtr Speak(CCharacterVocals& vocals, u32 line, u32 line_flags)
    {
        m_Host.AddLine(line, "line", 2.0f, line_flags);
        m_Host.m_Lines[line].m_FMODEvent = HashString("hunter");
        m_Host.m_Loaded.insert("sound/dialogue/eng/line.wavc");
        m_Host.m_Loaded.insert("animations/qxv_characters/dialogue/archive/eng/line.ban");
        SDialogueDesc desc;
        desc.m_LineHash = line;
        desc.m_Flags = SDialogueDesc::E_FLAG_SUBTITLES | SDialogueDesc::E_FLAG_VOICE;
        return vocals.PlayLine(desc);
    }

    CFakeDialogueHost m_Host;
    CFakeVocalsClock m_Clock;
    CFakeVocalsSound m_Sound;
    CFakeCharacter m_Character;
    CDialogueManager m_Dialogue;
    CVocalsManager m_Manager;
    std::vector<u8> m_Block;
};
} // namespace

TEST_F(CCharacterVocalsTest, SeedsComeFromSuccessiveGeneratorStepsWithOneBetween)
{
    const u32 state = 0x1234567u;
    m_Manager.GetRandom().m_State = state;
    CCharacterVocals first(m_Manager, m_Sound);
    CCharacterVocals second(m_Manager, m_Sound);
    const u32 s1 = state * 214013u + 2531011u;
    const u32 s2 = (s1 + 1) * 214013u + 2531011u;
    EXPECT_EQ(first.GetSeed(), (s1 >> 16) & 0x7FFFu);
    EXPECT_EQ(second.GetSeed(), (s2 >> 16) & 0x7FFFu);
    EXPECT_EQ(m_Manager.GetRandom().m_State, s2 + 1);
}

TEST_F(CCharacterVocalsTest, ResourceTableByNameWithDefault)
{
    struct SCase
    {
        std::vector<SRtpcNode> m_Children;
        const char* m_Lookup;
        const char* m_Event; // null: nothing found
        u32 m_Count;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, "Default", nullptr, 0, "no resources: nothing, not even for Default"},
        {{Resource("a", "hunter", "vo_hunter")}, "hunter", "vo_hunter", 1, "found by its name"},
        {{Resource("a", "hunter", "vo_hunter"), Resource("b", "Default", "vo_default")}, "wolf", "vo_default", 2,
         "an unknown name falls back to Default"},
        {{Resource("a", "hunter", "vo_hunter")}, "wolf", nullptr, 1, "no Default: nothing"},
        {{Resource("a", nullptr, "vo_hunter"), Resource("b", "", "vo_other")}, "hunter", nullptr, 0,
         "children without a name are skipped"},
        {{Resource("a", "hunter", "vo_unloaded")}, "hunter", nullptr, 0, "a child whose event is not loaded is skipped"},
        {{Resource("a", "hunter", "vo_hunter", {}, "SSomethingElse")}, "hunter", nullptr, 0,
         "children of another class are not resources"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CCharacterVocals vocals(m_Manager, m_Sound);
        SetProperties(vocals, c.m_Children);
        const CCharacterVocals::SDialogueResource* resource = nullptr;
        std::shared_ptr<const SDialogueSoundEvent> event = vocals.FindDialogueResource(HashString(c.m_Lookup), &resource);
        EXPECT_EQ(vocals.GetResourceCount(), c.m_Count);
        ASSERT_EQ(bool(event), c.m_Event != nullptr);
        if (event)
        {
            EXPECT_EQ(event->m_NameHash, HashString(c.m_Event));
        }
        EXPECT_EQ(resource, nullptr) << "a resource without bindings is not handed out";
    }
}

TEST_F(CCharacterVocalsTest, TheLaterOfTwoSameNamedResourcesWins)
{
    CCharacterVocals vocals(m_Manager, m_Sound);
    SetProperties(vocals, {Resource("a", "hunter", "vo_hunter"), Resource("b", "hunter", "vo_other")});
    // Children are read in stored order (by their name hash): the one stored later replaces the other.
    const SRuntimeContainerInstance root = SRuntimeContainerInstance::Root(m_Block.data());
    const char* later = root.GetChild(1).GetNameHash() == HashString("a") ? "vo_hunter" : "vo_other";
    const CCharacterVocals::SDialogueResource* resource = nullptr;
    std::shared_ptr<const SDialogueSoundEvent> event = vocals.FindDialogueResource(HashString("hunter"), &resource);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->m_NameHash, HashString(later));
}

TEST_F(CCharacterVocalsTest, LinesSoundFromTheHeadWithTheirParameters)
{
    CCharacterVocals vocals(m_Manager, m_Sound);
    SetProperties(vocals, {Resource("a", "hunter", "vo_hunter", {2, 5})});
    m_Sound.m_Listener = CVector3f(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(vocals.GetDistanceSqToListener(), 25.0f) << "head (3, 4, 0) to the listener";
    EXPECT_STREQ(vocals.GetEntityName(), "CCharacterVocals hunter");

    DialogueControllerPtr line = Speak(vocals, 500, CDialogueSubtitle::RESOURCE_VOICE);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetState(), u32(CDialogueController::E_STATE_PLAYING));
    EXPECT_EQ(line->GetTransform().GetTranslation(), CVector3f(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(m_Host.m_Parameters, (std::map<u32, f32>{{2, 20.0f}, {5, 50.0f}}));

    // The table is rebuilt while the line plays: its resource is gone, so its parameters are not applied.
    SetProperties(vocals, {Resource("a", "hunter", "vo_hunter", {7})});
    m_Host.m_Parameters.clear();
    CAssertRecorder recorder;
    m_Dialogue.Update(0.1f, 0.1f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("is_character_vocals_setup_valid"));
#endif
    EXPECT_TRUE(m_Host.m_Parameters.empty());
    EXPECT_EQ(line->GetTransform().GetTranslation(), CVector3f(3.0f, 4.0f, 0.0f)) << "still placed at the head";
    vocals.StopCurrent();
}

TEST_F(CCharacterVocalsTest, LipAnimationFollowsLinesThatCarryOne)
{
    struct SCase
    {
        u32 m_LineFlags;
        size_t m_Played;
        size_t m_Stopped;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CDialogueSubtitle::RESOURCE_VOICE, 0, 0, "no animation: nothing starts and nothing stops"},
        {CDialogueSubtitle::RESOURCE_VOICE | CDialogueSubtitle::RESOURCE_ANIMATION, 1, 1,
         "the animation plays while the line does and stops at its end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Character.m_Playing.clear();
        m_Character.m_Stopped.clear();
        CCharacterVocals vocals(m_Manager, m_Sound);
        SetProperties(vocals, {Resource("a", "hunter", "vo_hunter")});
        DialogueControllerPtr line = Speak(vocals, 600, c.m_LineFlags);
        ASSERT_TRUE(line);
        EXPECT_EQ(m_Character.m_Playing.size(), c.m_Played);
        if (c.m_Played)
        {
            EXPECT_EQ(m_Character.m_Playing[0], "animations/qxv_characters/dialogue/archive/eng/line.ban");
        }
        for (i32 i = 0; i < 40 && !line->IsFinished(); ++i)
        {
            m_Host.m_Playing.clear(); // the voice has ended
            m_Dialogue.Update(0.1f, 0.1f);
        }
        EXPECT_TRUE(line->IsFinished());
        EXPECT_EQ(m_Character.m_Stopped.size(), c.m_Stopped);
        m_Dialogue.ClearQueues();
    }
}

TEST_F(CCharacterVocalsTest, WithoutACharacterNothingIsPlaced)
{
    CCharacterVocals vocals(m_Manager, m_Sound);
    EXPECT_STREQ(vocals.GetEntityName(), "Unknown CharacterVocals");
    m_Host.AddLine(700, "line", 2.0f);
    SDialogueDesc desc;
    desc.m_LineHash = 700;
    desc.m_SoundEvent = std::make_shared<SDialogueSoundEvent>();
    DialogueControllerPtr line = m_Dialogue.RequestAndStart(desc, nullptr, 0);
    ASSERT_TRUE(line);
    CAssertRecorder recorder;
    vocals.PlaceLine(*line, 0);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_Character"));
#endif
    EXPECT_EQ(line->GetTransform().GetTranslation(), CVector3f(0.0f, 0.0f, 0.0f));
}
