// Tests of the attached-effect parameter getters and the lookups that hand them out.
#include <cmath>

#include <gtest/gtest.h>

#include "game/effects/effectgetters.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
void ExpectValue(const SEffectParameterValue& v, f32 x, f32 y, f32 z, f32 w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

SEffectParameterValue Call(IAttachedEffectParameterProvider& provider, const char* name, const void* context = nullptr,
                           u8* flag_out = nullptr)
{
    u8 flag = 1;
    EffectValueGetter getter = provider.FindValueGetter(HashString(name), flag);
    if (flag_out)
        *flag_out = flag;
    SEffectParameterValue value;
    value.x = value.y = value.z = value.w = -7.0f;
    EXPECT_NE(getter, nullptr) << name;
    return getter ? getter(value, &provider, context) : value;
}

class CSpinningParent : public IEffectParentObject
{
public:
    CVector3f GetAngularVelocity() const override { return CVector3f(3.0f, 4.0f, 0.0f); }
    bool GetPointVelocity(const CVector3f&, CVector3f& velocity) const override
    {
        velocity = CVector3f(9.0f, 0.0f, 0.0f);
        return true;
    }
};
} // namespace

TEST(EffectEmitterGetters, VolumeEmitterBoxMeasuresFollowTheWorldAxisLengths)
{
    CEffectPointEmitter emitter(E_EFFECTEMITTER_VOLUME);
    emitter.m_WorldTransform.m[0][0] = 1.0f;
    emitter.m_WorldTransform.m[1][1] = 0.0f;
    emitter.m_WorldTransform.m[1][2] = 2.0f; // length 2, not on the diagonal
    emitter.m_WorldTransform.m[2][2] = -3.0f;
    const f32 r14 = std::sqrt(14.0f);
    ExpectValue(Call(emitter, "BoxVolume"), 6.0f, 3.0f, 1.0f, 0.0f);
    ExpectValue(Call(emitter, "BoxDimensions"), 1.0f, 2.0f, 3.0f, r14);
    ExpectValue(Call(emitter, "BoxRadius"), r14, 0.0f, 0.0f, 0.0f);
}

TEST(EffectEmitterGetters, LookupsByKindAndTheirFlags)
{
    struct SCase
    {
        EEffectEmitterKind m_Kind;
        const char* m_Name;
        bool m_Found;
        u8 m_Flag;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_EFFECTEMITTER_POINT, "Opacity", true, 1, "opacity keeps the preset flag"},
        {E_EFFECTEMITTER_BOX, "Variation", true, 0, "variation clears the flag"},
        {E_EFFECTEMITTER_SUNFLARE, "ParentSpinningSpeed", true, 1, "every point kind spins"},
        {E_EFFECTEMITTER_COLLECTIBLE, "CollectibleProgress", true, 0, "collectible progress clears the flag"},
        {E_EFFECTEMITTER_POINT, "CollectibleProgress", false, 1, "only collectibles carry progress"},
        {E_EFFECTEMITTER_POINT, "BoxVolume", false, 1, "only volume emitters measure a box"},
        {E_EFFECTEMITTER_VOLUME, "SpeakerCount", false, 1, "a sound-layer name is not an emitter's"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CEffectPointEmitter emitter(c.m_Kind);
        u8 flag = 1;
        EXPECT_EQ(emitter.FindValueGetter(HashString(c.m_Name), flag) != nullptr, c.m_Found);
        EXPECT_EQ(flag, c.m_Flag);
    }
}

TEST(EffectEmitterGetters, ValuesParentAndTransform)
{
    CEffectPointEmitter emitter(E_EFFECTEMITTER_COLLECTIBLE);
    emitter.m_Opacity = 0.25f;
    emitter.m_Variation = 0x3F800000u; // copied bit for bit: reads as 1.0
    emitter.m_Velocity = CVector3f(1.0f, 2.0f, 3.0f);
    emitter.m_WorldTransform.m[3][0] = 5.0f;
    ExpectValue(Call(emitter, "Opacity"), 0.25f, 0, 0, 0);
    ExpectValue(Call(emitter, "Variation"), 1.0f, 0, 0, 0);
    ExpectValue(Call(emitter, "CollectibleProgress"), 0, 0, 0, 0);
    ExpectValue(Call(emitter, "ParentSpinningSpeed"), 0, 0, 0, 0);

    SEffectTransformValue t;
    t.m_Marker = 7;
    emitter.FindTransformGetter(HashString("Anything"))(t, &emitter, nullptr);
    EXPECT_EQ(t.m_Transform.m[3][0], 5.0f);
    EXPECT_EQ(t.m_Velocity.y, 2.0f) << "no parent: the emitter's own velocity";
    EXPECT_EQ(t.m_Marker, 0u);

    CSpinningParent parent;
    emitter.m_Parent = &parent;
    ExpectValue(Call(emitter, "ParentSpinningSpeed"), 5.0f, 0, 0, 0);
    emitter.FindTransformGetter(0)(t, &emitter, nullptr);
    EXPECT_EQ(t.m_Velocity.x, 9.0f) << "the parent's point velocity";
}

TEST(SoundLayerGetters, SpeakerCountAddsBothListsAndEveryLookupSetsTheFlag)
{
    CSoundLayerEmitter layer;
    layer.m_Speakers = {1, 2, 3};
    layer.m_FurtherSpeakers = {4, 5};
    layer.m_MaxEnergy = 0.5f;
    u8 flag = 0;
    ExpectValue(Call(layer, "SpeakerCount"), 5.0f, 0, 0, 0);
    ExpectValue(Call(layer, "MaxEnergy", nullptr, &flag), 0.5f, 0, 0, 0);
    EXPECT_EQ(flag, 1);
}

TEST(ListenerEffectGetters, SlotLookupsAndReads)
{
    CListenerEffects listener;
    const u32 gain = HashString("Gain");
    SListenerEffectSlot& a = listener.FindOrInsertSlot(4);
    a.m_ValueNameHash = gain;
    a.m_Value = 0.75f;
    SListenerEffectSlot& b = listener.FindOrInsertSlot(2);
    b.m_ValueNameHash = gain;
    b.m_Value = 0.5f;
    b.m_TransformNameHash = HashString("Mouth");
    b.m_Transform.m[3][1] = 12.0f;

    ExpectValue(Call(listener, "Gain"), 0.5f, 0, 0, 0); // the smaller key wins
    u8 flag = 1;
    EXPECT_EQ(listener.FindValueGetter(HashString("Nothing"), flag), nullptr);
    EXPECT_EQ(listener.FindValueGetter(0, flag), nullptr);
    EXPECT_EQ(listener.FindTransformGetter(0), nullptr);

    SEffectTransformValue t;
    t.m_Velocity = CVector3f(-1.0f, -2.0f, -3.0f);
    listener.FindTransformGetter(HashString("Mouth"))(t, &listener, nullptr);
    EXPECT_EQ(t.m_Marker, 1u);
    EXPECT_EQ(t.m_Transform.m[3][1], 12.0f);
    EXPECT_EQ(t.m_Velocity.x, -1.0f) << "the slot transform leaves the velocity alone";

    // A bound getter keeps reading its key: after removal it reads a fresh reset slot.
    EffectValueGetter bound = listener.FindValueGetter(gain, flag);
    listener.m_Slots.erase(2);
    SEffectParameterValue v;
    ExpectValue(bound(v, &listener, nullptr), 0.0f, 0, 0, 0);
    EXPECT_EQ(listener.m_Slots.at(2).m_Transform.m[2][0], 1000.0f);

    SListenerWhoosh whoosh{0.3f};
    ExpectValue(Call(listener, "WhooshByDistance", &whoosh), 0.3f, 0, 0, 0);
    ExpectValue(Call(listener, "WhooshByDistance"), 0, 0, 0, 0);
}

TEST(ListenerEffectGetters, KeysFrom256OnGetNoGetter)
{
    CListenerEffects listener;
    listener.FindOrInsertSlot(255).m_ValueNameHash = HashString("Last");
    listener.FindOrInsertSlot(256).m_ValueNameHash = HashString("Past");
    listener.FindOrInsertSlot(256).m_TransformNameHash = HashString("PastT");
    u8 flag = 1;
    EXPECT_NE(listener.FindValueGetter(HashString("Last"), flag), nullptr);
    EXPECT_EQ(listener.FindValueGetter(HashString("Past"), flag), nullptr);
    EXPECT_EQ(listener.FindTransformGetter(HashString("PastT")), nullptr);
}

TEST(CombinedContainerGetters, NamedGetters)
{
    SAttachedEffectTotals totals{3.0f, 4.0f};
    SAttachedEffectOwner owner;
    owner.m_OneOffPhysicsValue = 1.5f;
    owner.m_PhysicsScrapeFactor = 2.5f;
    owner.m_Totals = &totals;
    owner.m_BoxMin = CVector3f(0.0f, 0.0f, 0.0f);
    owner.m_BoxMax = CVector3f(1.0f, -2.0f, 3.0f); // maximum below minimum on y
    const f32 r14 = std::sqrt(14.0f);
    struct SCase
    {
        const char* m_Name;
        SEffectParameterValue m_Expected;
        u8 m_Flag;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"CollisionSize", {1.5f, 1.5f, 1.5f, 1.5f}, 0, "one-off value everywhere, flag cleared"},
        {"PhysicsImpulse", {1.5f, 1.5f, 1.5f, 1.5f}, 0, "same getter as the collision size"},
        {"PhysicsScrapeFactor", {2.5f, 2.5f, 2.5f, 2.5f}, 1, "scalar repeated"},
        {"TotalPhysicsImpulse", {3.0f, 3.0f, 3.0f, 3.0f}, 1, "from the totals record"},
        {"TotalPhysicsScrapeFactor", {4.0f, 4.0f, 4.0f, 4.0f}, 1, "from the totals record"},
        {"BoxDimensions", {1.0f, -2.0f, 3.0f, 0.0f}, 1, "a reversed axis stays negative"},
        {"BoxVolume", {6.0f, 0, 0, 0}, 1, "the absolute product"},
        {"BoxRadius", {r14, 0, 0, 0}, 1, "the full diagonal, not half"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u8 flag = 1;
        EffectValueGetter getter = CombinedContainerFindValueGetter(HashString(c.m_Name), flag);
        ASSERT_NE(getter, nullptr);
        EXPECT_EQ(flag, c.m_Flag);
        SEffectParameterValue v;
        getter(v, nullptr, &owner);
        ExpectValue(v, c.m_Expected.x, c.m_Expected.y, c.m_Expected.z, c.m_Expected.w);
        v.x = 9.0f;
        getter(v, nullptr, nullptr);
        ExpectValue(v, 0, 0, 0, 0); // no owner: the zero vector
    }
    u8 flag = 1;
    EXPECT_EQ(CombinedContainerFindValueGetter(HashString("Opacity"), flag), nullptr);
}

TEST(FixedParameterGetters, FirstSixteenRowsAreBindableAndReadAsScalars)
{
    CFixedParameterProvider provider;
    for (u32 i = 0; i < 17; ++i)
        provider.m_Values.push_back({(i + 1) * 100, f32(i) + 0.5f, 0});
    provider.m_Values[3].m_Value = 2.5f;
    u8 flag = 1;
    EffectValueGetter row3 = provider.FindValueGetter(400, flag);
    ASSERT_NE(row3, nullptr);
    SEffectParameterValue v;
    ExpectValue(row3(v, &provider, nullptr), 2.5f, 0, 0, 0);
    EXPECT_NE(provider.FindValueGetter(1600, flag), nullptr);
    EXPECT_EQ(provider.FindValueGetter(1700, flag), nullptr) << "the seventeenth row";
    EXPECT_EQ(provider.FindValueGetter(450, flag), nullptr) << "a missing name";

    EffectValueGetter row15 = provider.FindValueGetter(1600, flag);
    provider.m_Values.resize(4);
    CAssertRecorder recorder;
    ExpectValue(row15(v, &provider, nullptr), 0, 0, 0, 0);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("i < GetSize()"));
#endif
}
