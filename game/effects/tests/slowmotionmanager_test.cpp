// Tests of the slow-motion blend, its callbacks and the clock's time scale.
#include <gtest/gtest.h>

#include "components/appsystem/clock.h"
#include "game/effects/slowmotionmanager.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
struct SFired
{
    int m_Count = 0;
};

void Count(void* user)
{
    ++static_cast<SFired*>(user)->m_Count;
}

TEST(SlowMotionManager, IdleManagerKeepsNormalSpeed)
{
    CSlowMotionManager slowmo;
    slowmo.Update(0.1f);
    EXPECT_EQ(0.0f, slowmo.GetBlend());
    EXPECT_FLOAT_EQ(1.0f, slowmo.GetTimeScale());
}

TEST(SlowMotionManager, NoBlendInJumpsToFullInOneUpdateAndFiresCallbacksUpToOne)
{
    CSlowMotionManager slowmo;
    SFired low, full, beyond;
    slowmo.RegisterCallback(0.2f, Count, &low);
    slowmo.RegisterCallback(1.0f, Count, &full);
    slowmo.RegisterCallback(1.5f, Count, &beyond);
    slowmo.Start(0.0f, 2.0f, 1.0f, 0.25f);
    slowmo.Update(0.01f);
    EXPECT_EQ(1.0f, slowmo.GetBlend());
    EXPECT_FLOAT_EQ(0.25f, slowmo.GetTimeScale());
    EXPECT_EQ(1, low.m_Count);
    EXPECT_EQ(1, full.m_Count);
    EXPECT_EQ(0, beyond.m_Count) << "a threshold above the blend waits";
    slowmo.Update(0.01f);
    EXPECT_EQ(1, low.m_Count) << "fired once";
}

TEST(SlowMotionManager, BlendsInHoldsAndBlendsOutAlongTheCurve)
{
    Base::CClock clock;
    Base::CClock::Instance = &clock;
    CSlowMotionManager slowmo;
    SFired late;
    slowmo.RegisterCallback(2.0f, Count, &late);
    slowmo.Start(1.0f, 1.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(3.0f, slowmo.GetRemainingTime());

    struct SCase
    {
        f32 m_Dt;
        f32 m_Blend;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.5f, 0.5f, "half way in"},
        {0.5f, 1.0f, "fully in"},
        {0.5f, 1.0f, "holding (remaining 2 > blend-out 1)"},
        {0.5f, 1.0f, "still holding (remaining 1.5)"},
        {0.5f, 0.5f, "half way out (remaining 1 is not above blend-out)"},
        {0.5f, 0.0f, "out"},
        {0.5f, 0.0f, "stays out"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        slowmo.Update(c.m_Dt);
        EXPECT_FLOAT_EQ(c.m_Blend, slowmo.GetBlend());
        // The (0, 0, 1, 1) curve: c = 3(1-t)t^2 + t^3.
        const f32 t = c.m_Blend;
        const f32 curve = 3.0f * (1.0f - t) * t * t + t * t * t;
        EXPECT_FLOAT_EQ((1.0f - curve) + curve * 0.5f, slowmo.GetTimeScale());
        EXPECT_FLOAT_EQ(slowmo.GetTimeScale(), clock.m_TimeScale);
    }
    EXPECT_EQ(1, late.m_Count) << "turning back fires every waiting callback";
    EXPECT_EQ(0u, slowmo.GetPendingCallbackCount());
    EXPECT_EQ(0.0f, slowmo.GetRemainingTime()) << "never below 0";
    Base::CClock::Instance = nullptr;
}

TEST(SlowMotionManager, NullCallbackAssertsAndIsDropped)
{
#if VD_ASSERTS_ENABLED
    CSlowMotionManager slowmo;
    CAssertRecorder recorder;
    slowmo.RegisterCallback(0.5f, nullptr, nullptr);
    EXPECT_TRUE(recorder.Saw("Null callback being given to slow motion manager"));
    EXPECT_EQ(0u, slowmo.GetPendingCallbackCount());
#endif
}
} // namespace
