// Tests of the pause utility through a stand-in for the slow-motion manager, input, spawning and streaming.
#include <gtest/gtest.h>

#include <vector>

#include "game/worldservices/pauseutility.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
struct SRamp
{
    f32 m_In, m_Hold, m_Out, m_Scale;
};

class CFakePauseServices : public IPauseServices
{
public:
    bool HasSlowMotionManager() const override { return m_SlowMotion; }
    void RegisterSlowMotionCallback(SlowMotionCallback callback, u64 data, f32 threshold) override
    {
        m_Callback = callback;
        m_CallbackData = data;
        m_Threshold = threshold;
    }
    void StartSlowMotion(f32 ramp_in, f32 hold, f32 ramp_out, f32 time_scale) override
    {
        m_Ramps.push_back({ramp_in, hold, ramp_out, time_scale});
    }
    bool HasActionMap() const override { return m_ActionMap; }
    bool IsActionMapActive() const override { return true; }
    bool HasActionFired(i32 action) const override { return action == m_Fired; }
    f32 GetSpawnBurstTime() const override { return m_BurstTime; }
    void SetSpawnBurstTime(f32 seconds) override { m_BurstTime = seconds; }
    bool HasPendingSpawnLoads() const override { return m_SpawnBusy; }
    bool IsStreamerBusy() const override { return m_StreamerBusy; }
    bool AreLocationsBusy() const override { return m_LocationsBusy; }

    /// The ramp reached full strength: fires the registered callback.
    void FinishRamp()
    {
        if (m_Callback)
            m_Callback(m_CallbackData);
    }

    bool m_SlowMotion = true;
    bool m_ActionMap = true;
    i32 m_Fired = -1;
    f32 m_BurstTime = 0.0f;
    bool m_SpawnBusy = false;
    bool m_StreamerBusy = false;
    bool m_LocationsBusy = false;
    SlowMotionCallback m_Callback = nullptr;
    u64 m_CallbackData = 0;
    f32 m_Threshold = -1.0f;
    std::vector<SRamp> m_Ramps;
};
} // namespace

TEST(CGamePauseUtility, PauseUntilActionWithoutSlowDownPausesAtOnceAndResumesToRunning)
{
    CFakePauseServices services;
    CGamePauseUtility pause(&services);
    EXPECT_TRUE(pause.PauseUntilAction(1, 7, false, false));
    EXPECT_TRUE(pause.IsPaused());
    EXPECT_TRUE(pause.Update(0.1f));
    EXPECT_TRUE(pause.IsPaused());
    services.m_Fired = 7;
    EXPECT_TRUE(pause.Update(0.1f)) << "the fired action is consumed in one update";
    EXPECT_EQ(pause.GetAction(), -1);
    EXPECT_FALSE(pause.Update(0.1f)) << "the resume follows in the next";
    EXPECT_EQ(pause.GetPauseState(), u32(CGamePauseUtility::E_PAUSE_RUNNING));
    EXPECT_TRUE(services.m_Ramps.empty());
}

TEST(CGamePauseUtility, SlowDownRampsForTwoSecondsAndResumesOverPointEight)
{
    CFakePauseServices services;
    CGamePauseUtility pause(&services);
    EXPECT_TRUE(pause.PauseUntilAction(1, 7, true, false));
    EXPECT_EQ(pause.GetPauseState(), u32(CGamePauseUtility::E_PAUSE_SLOWING_DOWN));
    ASSERT_EQ(services.m_Ramps.size(), 1u);
    EXPECT_EQ(services.m_Ramps[0].m_In, 2.0f);
    EXPECT_EQ(services.m_Ramps[0].m_Scale, 0.001f);
    EXPECT_EQ(services.m_Threshold, 1.0f);
    EXPECT_FALSE(pause.Update(0.1f));
    EXPECT_FALSE(pause.IsPaused()) << "the clock stops only at full strength";
    services.FinishRamp();
    EXPECT_TRUE(pause.IsPaused());
    services.m_Fired = 7;
    pause.Update(0.1f);
    pause.Update(0.1f);
    EXPECT_EQ(pause.GetPauseState(), u32(CGamePauseUtility::E_PAUSE_RESUMING));
    ASSERT_EQ(services.m_Ramps.size(), 2u);
    EXPECT_EQ(services.m_Ramps[1].m_In, 0.0f);
    EXPECT_EQ(services.m_Ramps[1].m_Out, 0.8f);
    EXPECT_EQ(services.m_Ramps[1].m_Scale, 0.001f);
}

TEST(CGamePauseUtility, PauseForTimeHoldsWhileAnythingIsBusy)
{
    struct SCase
    {
        bool CFakePauseServices::*m_Busy;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {&CFakePauseServices::m_SpawnBusy, "spawning has pending loads"},
        {&CFakePauseServices::m_StreamerBusy, "the streamer is busy"},
        {&CFakePauseServices::m_LocationsBusy, "locations are loading"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CFakePauseServices services;
        CGamePauseUtility pause(&services);
        pause.PauseForTime(0.5f);
        EXPECT_TRUE(pause.IsPaused());
        services.*c.m_Busy = true;
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(pause.Update(1.0f));
        EXPECT_EQ(pause.GetMinimumTime(), 0.5f) << "no time counts down while busy";
        EXPECT_EQ(services.m_BurstTime, 0.5f);
        services.*c.m_Busy = false;
        EXPECT_TRUE(pause.Update(0.3f));
        EXPECT_FALSE(pause.Update(0.3f));
        EXPECT_EQ(services.m_BurstTime, 0.0f);
        EXPECT_FALSE(pause.IsPaused());
    }
}

namespace
{
u32 g_CallbackCalls = 0;
bool CallbackFalse(u64)
{
    ++g_CallbackCalls;
    return false;
}
u32 g_ResumeCalls = 0;
void OnResume(u64 data)
{
    g_ResumeCalls += u32(data);
}
} // namespace

TEST(CGamePauseUtility, CallbackReturningFalseStillHoldsThatUpdate)
{
    CFakePauseServices services;
    CGamePauseUtility pause(&services);
    g_CallbackCalls = 0;
    g_ResumeCalls = 0;
    pause.SetResumeCallback(&OnResume, 1);
    pause.PauseWithCallback(&CallbackFalse, 0, nullptr, 0, 3.0f);
    EXPECT_EQ(services.m_Threshold, 1.0f) << "the threshold is clamped to [0, 1]";
    services.FinishRamp();
    EXPECT_TRUE(pause.IsPaused());
    EXPECT_TRUE(pause.Update(0.1f));
    EXPECT_EQ(g_CallbackCalls, 1u);
    EXPECT_TRUE(pause.IsPaused());
    EXPECT_FALSE(pause.Update(0.1f));
    EXPECT_EQ(g_ResumeCalls, 1u);
    EXPECT_EQ(pause.GetPauseState(), u32(CGamePauseUtility::E_PAUSE_RESUMING));
}

#if VD_ASSERTS_ENABLED
TEST(CGamePauseUtility, MissingPiecesAreReported)
{
    {
        CFakePauseServices services;
        services.m_ActionMap = false;
        CGamePauseUtility pause(&services);
        CAssertRecorder recorder;
        EXPECT_FALSE(pause.PauseUntilAction(1, 3, false, false));
        EXPECT_EQ(recorder.Count(), 1u);
        EXPECT_FALSE(pause.IsPaused());
    }
    {
        CFakePauseServices services;
        services.m_SlowMotion = false;
        CGamePauseUtility pause(&services);
        CAssertRecorder recorder;
        pause.PauseForTime(1.0f);
        EXPECT_TRUE(recorder.Saw("Slow motion manager is null, cannot slow down to pause"));
        EXPECT_FALSE(pause.IsPaused());
    }
    {
        CFakePauseServices services;
        CGamePauseUtility pause(&services);
        pause.PauseUntilAction(1, 3, false, false);
        CAssertRecorder recorder;
        pause.PauseUntilAction(1, 4, false, false);
        EXPECT_TRUE(recorder.Saw("Already waiting on an action"));
        pause.CancelWaitForAction();
        EXPECT_EQ(pause.GetAction(), -1);
    }
}
#endif
