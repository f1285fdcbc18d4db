// The attached-effect page: the listings, the all-usages view, a selected usage with its parameters,
// component selection, one-off parameters, selection changes and the name rules.
#include "game/debugpages/attachedinfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/debugpages/tests/pixeltextcapture.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

namespace
{
class AttachedInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SHashStringCreateParams params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_LocalOnly = true;
        HashStringCreate(params);
        for (const char* name : {"engine_loop", "horn", "rpm", "Velocity", "gear_change"})
            HashStringRegister(HashString(name), name);
        AttachedInfoReset();
        g_AttachedInfoSelection = SAttachedInfoSelection{};

        m_Engine.m_NameHash = HashString("engine_loop");
        m_Engine.m_Effects = {{&m_SmokeId, "smoke"}, {&m_SmokeId, "smoke"}, {&m_SparksId, "sparks"}};
        m_Engine.m_Sounds = {{&m_RumbleId, "rumble"}};
        m_Horn.m_NameHash = HashString("horn");
        m_Horn.m_Sounds = {{&m_BeepId, "beep"}};
        m_Container.m_StaticUsages = {&m_Engine, nullptr};
        m_Container.m_DynamicUsages = {&m_Horn};

        m_Smoke = MakeInstance(m_Engine, &m_SmokeId, nullptr);
        m_Smoke.m_EffectParameters = {{HashString("rpm"), {0.25f, 0, 0, 0}}};
        m_Rumble = MakeInstance(m_Engine, nullptr, &m_RumbleId);
        m_Rumble.m_SoundParameters = {{HashString("Velocity"), {3.0f, 4.0f, 0, 0}}};
        m_Rumble.m_Is2D = true;
        m_Beep = MakeInstance(m_Horn, nullptr, &m_BeepId);
        m_Container.m_Instances = {&m_Smoke, &m_Rumble, &m_Beep};
    }
    void TearDown() override
    {
        AttachedInfoReset();
        g_AttachedInfoSelection = SAttachedInfoSelection{};
        HashStringDestroy();
    }

    SAttachedInstanceView MakeInstance(const SAttachedUsageView& usage, const void* effect, const void* sound)
    {
        SAttachedInstanceView instance;
        for (const SAttachedResourceView& resource : usage.m_Effects)
            if (resource.m_Identity == effect)
                instance.m_EffectName = resource.m_Name;
        for (const SAttachedResourceView& resource : usage.m_Sounds)
            if (resource.m_Identity == sound)
                instance.m_SoundName = resource.m_Name;
        instance.m_UsageId = usage.m_NameHash;
        instance.m_Usage = &usage;
        instance.m_Effect = effect;
        instance.m_Sound = sound;
        return instance;
    }
    /// One frame: the container collects as a vehicle, then the page draws.
    void Frame(CPixelTextCapture& capture)
    {
        capture.Clear();
        AttachedInfoCollect(m_Container, 0);
        DrawAttachedInfoPage({});
    }

    int m_SmokeId = 0, m_SparksId = 0, m_RumbleId = 0, m_BeepId = 0;
    SAttachedUsageView m_Engine, m_Horn;
    SAttachedContainerView m_Container;
    SAttachedInstanceView m_Smoke, m_Rumble, m_Beep;
};

TEST_F(AttachedInfoTest, PageOffCostsNothingButTheListings)
{
    CPixelTextCapture capture;
    AttachedInfoCollect(m_Container, 0);
    EXPECT_FALSE(m_Container.m_Selected);
    DrawAttachedInfoPage({&m_Smoke});
    EXPECT_TRUE(capture.GetPixelTexts().empty());
    EXPECT_TRUE(capture.GetPrimitives().empty());
    EXPECT_FALSE(IsAttachedInfoUsageSelected());
}

TEST_F(AttachedInfoTest, InstanceListingColoursAndPlaces)
{
    g_AttachedInfoSelection.m_DrawInstances = true;
    SAttachedInstanceView layer = m_Beep;
    layer.m_SoundLayer = true;
    SAttachedInstanceView active = m_Smoke;
    active.m_Active = true;
    active.m_Position = CVector3f(1, 2, 3);
    SAttachedInstanceView empty = m_Rumble;
    empty.m_UsageId = 0xDEADBEEF;
    CPixelTextCapture capture;
    DrawAttachedInfoPage({&m_Rumble, &layer, &active, &empty});
    const std::string rumble = GetAttachedParameterDisplayName(m_Engine.m_NameHash);
    const std::string beep = GetAttachedParameterDisplayName(m_Horn.m_NameHash);
    ASSERT_EQ(capture.GetPixelTexts().size(), 2u) << "2D instances at the cursor";
    EXPECT_EQ(capture.GetPixelTexts()[0].m_Text, rumble);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_Y, 0);
    EXPECT_FLOAT_EQ(capture.GetPixelTexts()[0].m_Colour[0], 1.0f) << "inactive: red";
    EXPECT_EQ(capture.GetPixelTexts()[1].m_Text, "(empty)");
    EXPECT_EQ(capture.GetPixelTexts()[1].m_Y, 16);
    std::vector<SDebugPrimitive> world;
    for (const SDebugPrimitive& p : capture.GetPrimitives())
        if (p.m_Kind == E_DEBUG_PRIMITIVE_TEXT_WORLD)
            world.push_back(p);
    ASSERT_EQ(world.size(), 2u) << "others at their world position";
    EXPECT_EQ(world[0].m_Text, beep + " SoundLayer");
    EXPECT_FLOAT_EQ(world[0].m_Colour0.m_G, 1.0f) << "a sound layer counts as alive";
    EXPECT_FLOAT_EQ(world[1].m_Z0, 3.0f);
    EXPECT_FLOAT_EQ(world[1].m_Scale, 1.0f);
}

TEST_F(AttachedInfoTest, StatisticsListTheMostFrequentKeysFirst)
{
    SAttachedInstanceView smoke2 = m_Smoke;
    SAttachedInstanceView beep2 = m_Beep;
    SAttachedInstanceView beep3 = m_Beep;
    const std::string text = FormatAttachedStatistics({&m_Smoke, &m_Beep, &smoke2, &m_Rumble, &beep2, &beep3});
    const std::string engine = GetAttachedParameterDisplayName(m_Engine.m_NameHash);
    const std::string horn = GetAttachedParameterDisplayName(m_Horn.m_NameHash);
    EXPECT_EQ(text, "Allocated Instance Count = 6\nTop 3 active attached instances:\n3 " + horn + " beep\n2 " + engine +
                        " smoke\n1 " + engine + " rumble\n");
    EXPECT_EQ(FormatAttachedStatistics({}), "Allocated Instance Count = 0\n") << "no keys: no header";

    g_AttachedInfoSelection.m_ShowStatistics = true;
    CPixelTextCapture capture;
    DrawAttachedInfoPage({&m_Smoke});
    ASSERT_EQ(capture.GetPixelTexts().size(), 1u);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_X, 20);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_Y, 20);
}

TEST_F(AttachedInfoTest, AllUsagesCountsEachUsageOfTheLastContainer)
{
    g_AttachedInfoSelection.m_Category = 0;
    CPixelTextCapture capture;
    Frame(capture); // the first frame of a selection resets it
    Frame(capture);
    EXPECT_TRUE(IsAttachedInfoUsageSelected());
    const std::string engine = GetAttachedParameterDisplayName(m_Engine.m_NameHash);
    const std::string horn = GetAttachedParameterDisplayName(m_Horn.m_NameHash);
    ASSERT_NE(capture.Find("Current Vehicle has"), nullptr);
    EXPECT_EQ(capture.Find("Current Vehicle has")->m_Text, "Current Vehicle has 3 instances (3 max)");
    ASSERT_NE(capture.Find(engine + "(0)"), nullptr) << "a static usage is numbered by its table place";
    EXPECT_EQ(capture.Find(engine + "(0)")->m_Text, engine + "(0) : 2 (Max 2)");
    ASSERT_NE(capture.Find(horn + "(2)"), nullptr) << "dynamic usages follow the static table, empty slots counted";
    EXPECT_EQ(capture.Find("Current Vehicle has")->m_Y, 0);
    EXPECT_EQ(capture.Find(engine + "(0)")->m_Y + capture.Find(horn + "(2)")->m_Y, 16 + 32)
        << "one line each below the total, in id order";

    m_Container.m_Instances = {&m_Beep};
    Frame(capture);
    EXPECT_EQ(capture.Find("Current Vehicle has")->m_Text, "Current Vehicle has 1 instances (3 max)");
    EXPECT_EQ(capture.Find(engine + "(0)")->m_Text, engine + "(0) : 0 (Max 2)");
}

TEST_F(AttachedInfoTest, ChangingTheUsageResetsThePlotsAndShowsItFromTheNextFrame)
{
    g_AttachedInfoSelection.m_Category = 0;
    CPixelTextCapture capture;
    Frame(capture);
    g_AttachedInfoSelection.m_Usage = 0;
    Frame(capture);
    ASSERT_EQ(capture.GetPixelTexts().size(), 1u);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_Text, "Current Vehicle selected unknown usage index 0");

    Frame(capture);
    const std::string engine = GetAttachedParameterDisplayName(m_Engine.m_NameHash);
    ASSERT_NE(capture.Find("Vehicle Usage"), nullptr);
    EXPECT_EQ(capture.Find("Vehicle Usage")->m_Text,
              "Vehicle Usage '" + engine + "' has 2 ATTACHED Instance(s) Max 2");
    EXPECT_TRUE(capture.Has("Contains 1 2D ATTACHED Instance(s)"));
    const std::string rpm = GetAttachedParameterDisplayName(HashString("rpm"));
    const std::string velocity = GetAttachedParameterDisplayName(HashString("Velocity"));
    ASSERT_NE(capture.Find(rpm + " :"), nullptr);
    EXPECT_EQ(capture.Find(rpm + " :")->m_Text, rpm + " : 0.250000 (0.000000 to 0.250000)");
    ASSERT_NE(capture.Find(velocity + " :"), nullptr);
    EXPECT_EQ(capture.Find(velocity + " :")->m_Text, velocity + " : 5.000000 (0.000000 to 5.000000)")
        << "a vector parameter is plotted by its length";

    m_Smoke.m_EffectParameters[0].m_Value[0] = 0.75f;
    Frame(capture);
    EXPECT_EQ(capture.Find(rpm + " :")->m_Text, rpm + " : 0.750000 (0.000000 to 0.750000)")
        << "a rising value widens the range";
}

TEST_F(AttachedInfoTest, DynamicUsagesAndComponentsNarrowTheSelection)
{
    g_AttachedInfoSelection.m_Category = 0;
    g_AttachedInfoSelection.m_Usage = 2;
    CPixelTextCapture capture;
    Frame(capture);
    Frame(capture);
    const std::string horn = GetAttachedParameterDisplayName(m_Horn.m_NameHash);
    ASSERT_NE(capture.Find("Vehicle Usage"), nullptr);
    EXPECT_EQ(capture.Find("Vehicle Usage")->m_Text,
              "Vehicle Usage '" + horn + "(Dynamic)' has 1 ATTACHED Instance(s) Max 1");

    // Engine: effects smoke and sparks (repeats dropped, ordered by identity), then the rumble sound.
    struct SCase
    {
        i32 m_Component;
        std::string m_Suffix;
        i32 m_Count;
        const char* m_pWhy;
    };
    const bool smoke_first = std::less<const void*>()(&m_SmokeId, &m_SparksId);
    const SCase cases[] = {
        {smoke_first ? 0 : 1, "[0] smoke", 1, "one effect: only its instances count"},
        {2, "[0] rumble", 1, "the sounds are numbered after the effects"},
        {3, "", 2, "a number past the chain selects no component: the whole usage counts"},
    };
    const std::string engine = GetAttachedParameterDisplayName(m_Engine.m_NameHash);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        g_AttachedInfoSelection.m_Usage = 0;
        g_AttachedInfoSelection.m_Component = c.m_Component;
        Frame(capture);
        Frame(capture);
        ASSERT_NE(capture.Find("Vehicle Usage"), nullptr);
        EXPECT_EQ(capture.Find("Vehicle Usage")->m_Text, "Vehicle Usage '" + engine + c.m_Suffix + "' has " +
                                                             std::to_string(c.m_Count) + " ATTACHED Instance(s) Max " +
                                                             std::to_string(c.m_Count));
    }
}

TEST_F(AttachedInfoTest, OneOffParametersOnlyForTheSelectedContainerAndUsage)
{
    g_AttachedInfoSelection.m_Category = 0;
    g_AttachedInfoSelection.m_Usage = 0;
    CPixelTextCapture capture;
    Frame(capture);
    AttachedInfoCollect(m_Container, 0);
    SAttachedContainerView other;
    AttachedInfoRecordOneOffParameter(other, m_Engine.m_NameHash, HashString("gear_change"), {9, 0, 0, 0});
    AttachedInfoRecordOneOffParameter(m_Container, m_Horn.m_NameHash, HashString("gear_change"), {8, 0, 0, 0});
    AttachedInfoRecordOneOffParameter(m_Container, m_Engine.m_NameHash, HashString("gear_change"), {2, 0, 0, 0});
    capture.Clear();
    DrawAttachedInfoPage({});
    const std::string gear = GetAttachedParameterDisplayName(HashString("gear_change"));
    std::vector<std::string> one_offs;
    for (const SPixelText& text : capture.GetPixelTexts())
        if (text.m_Text.find("One-Off Parameter") != std::string::npos)
            one_offs.push_back(text.m_Text);
    ASSERT_EQ(one_offs.size(), 1u) << "the other container and the other usage are not plotted";
    EXPECT_EQ(one_offs[0], gear + " : 2.000000 (0.000000 to 2.000000) One-Off Parameter");
}

TEST_F(AttachedInfoTest, UnknownCategoryPrintsOnlyItsNotice)
{
    g_AttachedInfoSelection.m_Category = 7;
    CPixelTextCapture capture;
    AttachedInfoCollect(m_Container, 7);
    DrawAttachedInfoPage({});
    ASSERT_EQ(capture.GetPixelTexts().size(), 1u);
    EXPECT_EQ(capture.GetPixelTexts()[0].m_Text, "Unknown AttachedInfo category index 7");
    EXPECT_TRUE(capture.GetPrimitives().empty());
}

TEST_F(AttachedInfoTest, DisplayNamesAndPlotValues)
{
#if VD_HASH_REGISTRY_ENABLED
    EXPECT_EQ(GetAttachedParameterDisplayName(HashString("rpm")), "rpm") << "the registry text is cut to the name";
    EXPECT_EQ(GetAttachedParameterDisplayName(HashString("Velocity")), "Velocity (length)");
#endif
    EXPECT_EQ(GetAttachedParameterDisplayName(0xDEADBEEF), "(empty)");
    EXPECT_FLOAT_EQ(GetAttachedParameterPlotValue(HashString("MeasuredSpeed"), {1, 2, 2, 4}), 5.0f);
    EXPECT_FLOAT_EQ(GetAttachedParameterPlotValue(HashString("rpm"), {1, 2, 2, 4}), 1.0f);
}
} // namespace
