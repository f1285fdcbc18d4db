// Tests of the moving average, the spring and the random target.
#include "engine/math/filters.h"

#include <gtest/gtest.h>

#include <bit>

#include "libs/testsupport/assertrecorder.h"

TEST(Ewma, AveragesAndSnapsToZero)
{
    CEwma average(0.5f);
    EXPECT_TRUE(average.m_First);
    average.Update(10.0f);
    EXPECT_EQ(average.GetValue(), 10.0f);
    average.AddSample(0.0f);
    EXPECT_EQ(average.GetValue(), 5.0f);
    f32 expected = 5.0f;
    i32 steps = 0;
    while (average.GetValue() != 0.0f)
    {
        average.Update(0.0f);
        expected *= 0.5f;
        if (expected < 0.0001f)
            expected = 0.0f;
        ASSERT_EQ(average.GetValue(), expected);
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(steps, 16) << "5 / 2^16 is the first value below 0.0001";
    EXPECT_EQ(CEwma().m_Alpha, 0.02f);
}

TEST(Ewma, FactorOutsideTheOpenIntervalReports)
{
#if VD_ASSERTS_ENABLED
    for (f32 alpha : {1.0f, 0.0f, -0.5f})
    {
        SCOPED_TRACE(alpha);
        CAssertRecorder recorder;
        const CEwma average(alpha);
        EXPECT_TRUE(recorder.Saw("a > 0.0f && a < 1.0f"));
        EXPECT_EQ(average.m_Alpha, alpha);
    }
#endif
}

TEST(Spring, SemiImplicitEuler)
{
    SSpring spring = {10.0f, 0.0f, 0.0f, 0.0f};
    spring.Update(1.0f, 0.1f);
    EXPECT_FLOAT_EQ(spring.m_Velocity, 1.0f);
    EXPECT_FLOAT_EQ(spring.m_Value, 0.1f);

    SSpring damped = {0.0f, -2.0f, 0.0f, 1.0f};
    damped.Update(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(damped.m_Velocity, 0.8f) << "a negative damping slows";
    SSpring excited = {0.0f, 2.0f, 0.0f, 1.0f};
    excited.Update(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(excited.m_Velocity, 1.2f) << "a positive damping excites";
}

TEST(RandomTarget, DrawsWhenTheFollowerArrives)
{
    SRandomTarget target;
    target.m_ValueMin = 2.0f;
    target.m_ValueMax = 4.0f;
    target.m_DelayMin = 1.0f;
    target.m_DelayMax = 3.0f;
    target.m_Value = 1.0f;
    target.m_Seed.m_State = 12345;

    struct SCase
    {
        i32 m_UlpsAway;
        bool m_Draws;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, true, "equal"},
        {1, true, "one unit in the last place above"},
        {-1, true, "one unit in the last place below"},
        {2, false, "two units away only counts the timer down"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRandomTarget copy = target;
        const f32 current = std::bit_cast<f32>(std::bit_cast<i32>(copy.m_Value) + c.m_UlpsAway);
        copy.UpdateFollowing(current, 0.5f);
        if (c.m_Draws)
        {
            EXPECT_GE(copy.m_Value, 2.0f);
            EXPECT_LT(copy.m_Value, 4.0f);
            EXPECT_GE(copy.m_Timer, 1.0f);
            EXPECT_LT(copy.m_Timer, 3.0f);
        }
        else
        {
            EXPECT_EQ(copy.m_Value, 1.0f);
            EXPECT_EQ(copy.m_Timer, -0.5f);
        }
    }

    SRandomTarget a = target;
    SRandomTarget b = target;
    for (i32 i = 0; i < 20; ++i)
    {
        a.Update(5.0f, true);
        b.Update(5.0f, true);
        ASSERT_EQ(a.m_Value, b.m_Value);
        ASSERT_EQ(a.m_Timer, b.m_Timer);
    }
    SRandomTarget waiting = target;
    waiting.m_Timer = 2.0f;
    waiting.Update(0.5f, true);
    EXPECT_EQ(waiting.m_Value, 1.0f) << "the delay has not run out";
    EXPECT_EQ(waiting.m_Timer, 1.5f);
}
