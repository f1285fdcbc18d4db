// Tests of the PID controller's history window, derivative and output.
#include "components/base/pidcontroller.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "libs/testsupport/assertrecorder.h"

TEST(PidController, NewControllerReadsZero)
{
    const CPidController pid(1.0f, 1.0f, 1.0f, 3);
    EXPECT_EQ(pid.GetError(), 0.0f);
    EXPECT_EQ(pid.GetDerivative(), 0.0f);
    EXPECT_EQ(pid.GetOutput(), 0.0f);
}

TEST(PidController, Terms)
{
    CPidController pid(1.0f, 0.0f, 0.0f, 3);
    pid.Update(2.0f, 0.1f);
    EXPECT_EQ(pid.GetOutput(), 2.0f);
    pid.SetGains(0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(pid.GetOutput(), 0.2f);

    struct SCase
    {
        f32 m_SecondStep;
        f32 m_Derivative;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.5f, 2.0f, "(2 - 1) / 0.5"},
        {0.001f, FLT_MAX, "a step of exactly 0.001 does not count"},
        {0.0f, FLT_MAX, "a zero step"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CPidController derivative(0.0f, 0.0f, 1.0f, 4);
        derivative.Update(1.0f, 0.5f);
        EXPECT_EQ(derivative.GetDerivative(), 0.0f) << "one sample has no derivative";
        derivative.Update(2.0f, c.m_SecondStep);
        EXPECT_EQ(derivative.GetDerivative(), c.m_Derivative);
    }
}

TEST(PidController, IntegralOverTheWindow)
{
    CPidController pid(0.0f, 1.0f, 0.0f, 3);
    const f32 expected[] = {1.0f, 3.0f, 6.0f, 9.0f, 12.0f};
    for (i32 i = 0; i < 5; ++i)
    {
        pid.Update(f32(i + 1), 1.0f);
        EXPECT_EQ(pid.GetOutput(), expected[i]) << "after error " << i + 1;
    }
    EXPECT_EQ(pid.GetSampleCount(), 3);

    CPidController single(1.0f, 1.0f, 1.0f, 1);
    for (f32 e : {3.0f, -2.0f, 5.0f})
    {
        single.Update(e, 0.5f);
        EXPECT_EQ(single.GetDerivative(), 0.0f);
        EXPECT_EQ(single.GetIntegral(), e * 0.5f);
        EXPECT_EQ(single.GetOutput(), e + e * 0.5f);
    }

    pid.Reset();
    EXPECT_EQ(pid.GetOutput(), 0.0f);
    EXPECT_EQ(pid.GetSampleCount(), 0);
    pid.Update(2.0f, 1.0f);
    EXPECT_EQ(pid.GetOutput(), 2.0f);
}

TEST(PidController, HistorySizeBelowOneIsRefused)
{
    for (i32 size : {0, -5})
    {
        SCOPED_TRACE(size);
#if VD_ASSERTS_ENABLED
        CAssertRecorder recorder;
#endif
        CPidController pid(1.0f, 1.0f, 0.0f, size);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("history_size >= 1"));
#endif
        EXPECT_EQ(pid.GetHistorySize(), 1);
        pid.Update(4.0f, 0.5f);
        pid.Update(6.0f, 0.5f);
        EXPECT_EQ(pid.GetOutput(), 6.0f + 3.0f);
    }
}
