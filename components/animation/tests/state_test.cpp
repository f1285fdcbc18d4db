// Tests of states: class names, own-transition queries, tags and the variable states' properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/animation/state.h"
#include "components/animation/transition.h"
#include "engine/property/propertyconversion.h"
#include "libs/corelibs/base/hash.h"

using namespace NAnimationSystem;

TEST(States, ClassNamesTransitionsAndTags)
{
    CState plain(HashString("Idle"));
    std::string name;
    plain.GetClassName(name);
    EXPECT_EQ(name, "CState");
    CTransitoryState transit(1);
    transit.GetClassName(name);
    EXPECT_EQ(name, "CTransitoryState");
    EXPECT_EQ(transit.AsTransitoryState(), &transit);
    EXPECT_EQ(plain.AsTransitoryState(), nullptr);
    EXPECT_STREQ(CState(kUnsetNameHash).GetNameText(), "(empty)");

    // Without transitions nothing passes and nothing is selected.
    EXPECT_FALSE(plain.HasTransitionForEvent(HashString("ACT_UPDATE"), nullptr));
    EXPECT_EQ(plain.SelectTransition(HashString("ACT_UPDATE"), nullptr), nullptr);
    STransition toIdle;
    toIdle.m_Target = &plain;
    toIdle.m_Event = 5;
    STransition* own[] = {&toIdle};
    plain.SetTransitions(own, 1);
    EXPECT_TRUE(plain.HasTransitionForEvent(5, nullptr));
    EXPECT_EQ(plain.SelectTransition(5, nullptr), &toIdle);

    const u32 first[3] = {1, 2, 3};
    const u32 second[2] = {7, 8};
    plain.SetTags(first, 3);
    plain.SetTags(second, 2);
    ASSERT_EQ(plain.GetTagCount(), 2u);
    EXPECT_NE(plain.GetTags(), second); // a copy
    EXPECT_EQ(plain.GetTags()[0], 7u);
    EXPECT_EQ(plain.GetTags()[1], 8u);
    plain.SetTags(nullptr, 0);
    EXPECT_EQ(plain.GetTags(), nullptr);
    EXPECT_EQ(plain.GetReturnStateName(), kUnsetNameHash);
}

TEST(States, VariableStatesReadVariableAndFloatScaleOnly)
{
    EXPECT_EQ(HashString("Variable"), 0x047B235Eu);
    EXPECT_EQ(HashString("Scale"), 0xA155BFECu);
    struct SCase
    {
        bool m_FloatScale;
        bool m_IntegerScale;
        bool m_Variable;
        float m_ExpectedScale;
        const char* m_ExpectedVariable;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, false, true, 2.5f, "speed", "both read"},
        {false, true, true, 1.0f, "speed", "an integer scale keeps the constructor's scale"},
        {false, false, false, 1.0f, "", "nothing stored keeps both"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        THashedPropertyContainer source;
        if (c.m_FloatScale)
            source.GetOrInsertValue(0xA155BFECu).Set(2.5f);
        if (c.m_IntegerScale)
            source.GetOrInsertValue(0xA155BFECu).Set(i32(3));
        if (c.m_Variable)
            source.GetOrInsertValue(0x047B235Eu).Set(std::string("speed"));
        std::vector<u8> block;
        ASSERT_TRUE(ConvertToRuntimeContainer(block, 1, source, "state"));
        CBlend2FromVariableState state(HashString("Blend"));
        state.SetProperties(SRuntimeContainerInstance::Root(block.data()));
        EXPECT_FLOAT_EQ(state.GetScale(), c.m_ExpectedScale);
        EXPECT_EQ(state.GetVariableName(), c.m_ExpectedVariable);
    }
}
