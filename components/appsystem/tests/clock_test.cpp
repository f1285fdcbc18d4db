// Tests of application-system creation and of the engine clock driven by a counter the test sets.
#include <gtest/gtest.h>

#include <cmath>

#include "components/appsystem/clock.h"
#include "components/events/tests/basetestutil.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/timer.h"

using Base::CClock;

namespace
{
u64 g_Ticks = 0;
u64 FakeCounter()
{
    return g_Ticks;
}

constexpr u64 TICKS_PER_MS = TIMER_FREQUENCY / 1000;

class CClockTest : public ::testing::Test
{
protected:
    CClockTest()
    {
        g_Ticks = 1000000;
        CClock::SetCounterSource(&FakeCounter);
        m_Clock = static_cast<CClock*>(m_Creator.Create());
    }
    ~CClockTest() override
    {
        m_Creator.Destroy(m_Clock);
        CClock::SetCounterSource(nullptr);
    }
    /// One frame of `ms` milliseconds.
    void Frame(u64 ms)
    {
        g_Ticks += ms * TICKS_PER_MS;
        m_Clock->Update();
    }

    CAppSystemCreator<CClock> m_Creator{"CClock"};
    CClock* m_Clock = nullptr;
};

TEST_F(CClockTest, CreatorMakesOneInstanceOnly)
{
    ASSERT_NE(m_Clock, nullptr);
    EXPECT_EQ(CClock::Instance, m_Clock);
    EXPECT_STREQ(m_Clock->GetName(), "CClock");
    EXPECT_FALSE(m_Clock->GetHasBeenInitialized());
    Base::SAppSystemStartup startup;
    EXPECT_TRUE(m_Clock->Init(&startup));
    EXPECT_TRUE(m_Clock->PostInit());
    {
        CChannelLogCapture log;
        EXPECT_EQ(m_Creator.Create(), nullptr);
        EXPECT_LOG_COUNT(log, "DEFAULT", "AppSystem CClock singleton is already created!!!!", 1u);
    }
    EXPECT_EQ(CClock::Instance, m_Clock) << "the first instance stays";

    // After Destroy the pointer is empty and a new creation works again.
    m_Creator.Destroy(m_Clock);
    EXPECT_EQ(CClock::Instance, nullptr);
    m_Clock = static_cast<CClock*>(m_Creator.Create());
    EXPECT_NE(m_Clock, nullptr);
    m_Creator.Destroy(nullptr);
}

// A system reached through an interface whose part does not start the object.
class IWorld : public Base::CSingle<IWorld>
{
public:
    virtual ~IWorld() = default;
    virtual int Answer() const = 0;
};

class CWorld : public IWorld, public Base::IAppSystem
{
public:
    static inline int s_Destroyed = 0;
    ~CWorld() override { ++s_Destroyed; }
    const char* GetName() const override { return "CWorld"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    int Answer() const override { return 42; }
};

TEST(CAppSystemCreator, FillsTheInterfacePointerAndReturnsTheSystemPart)
{
    CAppSystemCreator<CWorld, IWorld> creator("CWorld");
    Base::IAppSystem* system = creator.Create();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(IWorld::Instance, nullptr);
    EXPECT_NE(static_cast<void*>(system), static_cast<void*>(IWorld::Instance));
    EXPECT_EQ(IWorld::Instance->Answer(), 42);
    EXPECT_EQ(static_cast<CWorld*>(IWorld::Instance), static_cast<CWorld*>(system));
    creator.Destroy(system);
    EXPECT_EQ(IWorld::Instance, nullptr);
    EXPECT_EQ(CWorld::s_Destroyed, 1);
}

TEST_F(CClockTest, AFreshClockStepsOneSixtieth)
{
    EXPECT_FLOAT_EQ(m_Clock->GetFrameStep(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m_Clock->GetRawFrameTime(), 1.0f / 60.0f);
    EXPECT_EQ(m_Clock->GetGameTimeMs(), 0u);
    EXPECT_EQ(m_Clock->GetTimeUs(), 0u);
    // The first update has no previous reading: a zero delta still moves the totals by 1 us.
    m_Clock->Update();
    EXPECT_EQ(m_Clock->GetTimeUs(), 1u);
    EXPECT_FLOAT_EQ(m_Clock->GetInverseFrameStep(), 1e4f);
}

TEST_F(CClockTest, TheStepFollowsRealTimeByAFifthPerFrame)
{
    m_Clock->Update();
    for (int i = 0; i < 60; ++i)
        Frame(16);
    EXPECT_NEAR(m_Clock->GetFrameStep(), 0.016f, 1e-5f);
    EXPECT_NEAR(m_Clock->GetRawFrameTime(), 0.016f, 1e-6f);
    // One long frame: the step rises by a fifth of the gap, then decays back.
    Frame(500);
    EXPECT_NEAR(m_Clock->GetFrameStep(), 0.016f + (0.5f - 0.016f) / 5.0f, 1e-4f);
    const f32 after_spike = m_Clock->GetFrameStep();
    Frame(16);
    EXPECT_LT(m_Clock->GetFrameStep(), after_spike);
    for (int i = 0; i < 60; ++i)
        Frame(16);
    EXPECT_NEAR(m_Clock->GetFrameStep(), 0.016f, 1e-4f);
    EXPECT_EQ(m_Clock->GetRealTimeMs(true), 121u * 16u + 500u);
}

TEST_F(CClockTest, TimeScaleSlowsTheTotals)
{
    m_Clock->Update();
    for (int i = 0; i < 200; ++i)
        Frame(10);
    const u64 normal = m_Clock->GetTimeUs();
    const u64 game = m_Clock->GetGameTimeMs();
    m_Clock->m_TimeScale = 0.5f;
    for (int i = 0; i < 100; ++i)
        Frame(10);
    EXPECT_NEAR(f64(m_Clock->GetTimeUs() - normal), 100 * 5000.0, 100.0);
    EXPECT_NEAR(f64(m_Clock->GetGameTimeMs() - game), 500.0, 1.0);
    EXPECT_NEAR(m_Clock->GetFrameStep(), 0.005f, 1e-5f);
}

TEST_F(CClockTest, PauseFreezesGameTimeWhileScaledTimeRuns)
{
    m_Clock->Update();
    for (int i = 0; i < 100; ++i)
        Frame(10);
    m_Clock->UpdateFrameRealTime();
    Frame(10);
    m_Clock->UpdateFrameRealTime();
    const u32 elapsed = m_Clock->GetElapsedMs();
    const u32 frame_real = m_Clock->GetFrameRealTimeMs();
    const u64 game = m_Clock->GetGameTimeMs();
    const u64 scaled = m_Clock->GetTimeMs();
    const u32 running = m_Clock->GetRealTimeMs(false);
    EXPECT_EQ(frame_real, 10u);

    m_Clock->SetPaused(true);
    EXPECT_TRUE(m_Clock->IsPaused());
    for (int i = 0; i < 50; ++i)
    {
        Frame(10);
        m_Clock->UpdateFrameRealTime();
    }
    EXPECT_FLOAT_EQ(m_Clock->GetFrameStep(), 1e-6f);
    EXPECT_NEAR(m_Clock->GetFrameStep(true), 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(m_Clock->GetRawFrameTime(), 0.01f);
    EXPECT_EQ(m_Clock->GetElapsedMs(), elapsed);
    EXPECT_EQ(m_Clock->GetElapsedMs(true), elapsed + 500u);
    EXPECT_EQ(m_Clock->GetFrameRealTimeMs(), frame_real);
    EXPECT_EQ(m_Clock->GetFrameRealTimeMs(true), frame_real + 500u);
    EXPECT_EQ(m_Clock->GetGameTimeMs(), game);
    EXPECT_EQ(m_Clock->GetRealTimeMs(false), running);
    EXPECT_NEAR(f64(m_Clock->GetTimeMs() - scaled), 500.0, 2.0);

    m_Clock->SetPaused(false);
    Frame(10);
    EXPECT_GT(m_Clock->GetGameTimeMs(), game);
}

TEST_F(CClockTest, LowRate)
{
    struct SCase
    {
        f32 m_Rate;
        f32 m_Returned;
        bool m_On;
        f32 m_StoredRate;
        f32 m_Step;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {20.0f, 0.05f, true, 20.0f, 0.05f, "a rate fixes the step"},
        {0.0f, 0.0f, false, 25.0f, 0.04f, "zero clears it: rate 25, step 0.04"},
        {1e-6f, 1e-6f, false, 25.0f, 0.04f, "below 1e-5 clears it too"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_FLOAT_EQ(m_Clock->SetLowRate(c.m_Rate), c.m_Returned);
        EXPECT_EQ(m_Clock->IsLowRate(), c.m_On);
        EXPECT_FLOAT_EQ(m_Clock->GetLowRate(), c.m_StoredRate);
        EXPECT_FLOAT_EQ(m_Clock->GetLowRateStep(), c.m_Step);
    }
    m_Clock->SetLowRate(30.0f);
    m_Clock->Update();
    Frame(16);
    EXPECT_FLOAT_EQ(m_Clock->GetFrameStep(), 1.0f / 30.0f) << "the fixed step replaces the smoothed one";
}

TEST_F(CClockTest, RealTimeReadings)
{
    g_Ticks += 1234 * TICKS_PER_MS + 5;
    EXPECT_EQ(m_Clock->UpdateRealTime(), 1234u);
    g_Ticks += 10;
    EXPECT_EQ(m_Clock->UpdateRealTimeUs(), 1234001u);
    // A counter that goes backwards still adds its distance.
    g_Ticks -= TICKS_PER_MS;
    EXPECT_EQ(m_Clock->UpdateRealTime(), 1235u);
    EXPECT_EQ(m_Clock->TicksToMs(TIMER_FREQUENCY), 1000u);
    EXPECT_EQ(m_Clock->TicksToUs(10), 1u);
}

TEST(AppSystemMemory, UsesTheMemorySystemWhenItRuns)
{
    void* block = Base::AppSystemAlloc(40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    Base::AppSystemFree(block);
    Base::AppSystemFree(nullptr);
}
} // namespace
