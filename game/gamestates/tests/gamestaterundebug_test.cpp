// The Run state's debug update: the time-of-day keys, the freeze key, timed messages and the aim point.
#include <gtest/gtest.h>

#include <cmath>

#include "components/devtools/debugrecorder.h"
#include "components/physics/physicssystem.h"
#include "game/debugpages/attachedinfo.h"
#include "game/gamestates/gamestaterundebug.h"
#include "game/worldservices/worldtime.h"

namespace
{
/// Injected input and the systems the keys reach.
struct SInjected
{
    SDebugKeyboardState m_Keys;
    bool m_NetworkClient = false;
    bool m_HasPlayer = true;
    f32 m_CloudClock = 100.0f;
    f32 m_SentTime = -1.0f;
};
SInjected s_Injected;

void ReadKeyboard(u32 device, SDebugKeyboardState& state)
{
    if (device == 3)
        state = s_Injected.m_Keys;
}

/// A world clock at 10:00 and the hooks over the injected state.
class RunDebug : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Injected = SInjected();
        s_Injected.m_Keys.m_Valid = true;
        SRunDebugHooks hooks;
        hooks.m_ReadKeyboard = &ReadKeyboard;
        hooks.m_IsNetworkClient = [] { return s_Injected.m_NetworkClient; };
        hooks.m_HasLocalPlayer = [] { return s_Injected.m_HasPlayer; };
        hooks.m_SendTimeOfDay = [](f32 hours) { s_Injected.m_SentTime = hours; };
        hooks.m_GetCloudClock = [] { return s_Injected.m_CloudClock; };
        hooks.m_SetCloudClock = [](f32 value) { s_Injected.m_CloudClock = value; };
        CGameStateRunDebug::SetHooks(&hooks);
        CGameStateRunDebug::Reset();
        CWorldTime::Instance = &m_Time;
        m_Time.SetTimeOfDay(10.0f);
    }
    void TearDown() override
    {
        CWorldTime::Instance = nullptr;
        CGameStateRunDebug::SetHooks(nullptr);
        CGameStateRunDebug::Reset();
    }
    void Hold(std::initializer_list<u32> keys)
    {
        for (bool& held : s_Injected.m_Keys.m_Held)
            held = false;
        for (u32 key : keys)
            s_Injected.m_Keys.m_Held[key] = true;
    }

    CWorldTime m_Time;
};

TEST_F(RunDebug, TimeKeysMoveTheClockAndTheClouds)
{
    m_Time.m_SpeedMultiplier = 2.0f;
    struct SCase
    {
        std::initializer_list<u32> m_Keys;
        f32 m_Hours;
        f32 m_Cloud;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{162, 76}, 10.1f, 100.0f + 360.0f / 2.0f, "plus a tenth"},
        {{162, 77}, 9.9f, 100.0f - 360.0f / 2.0f, "minus a tenth"},
        {{162, 79}, 10.01f, 100.0f + 36.0f / 2.0f, "plus a hundredth"},
        {{162, 78}, 9.99f, 100.0f - 36.0f / 2.0f, "minus a hundredth"},
        {{162, 76, 77}, 10.1f, 100.0f + 360.0f / 2.0f, "the first match wins"},
        {{76}, 10.0f, 100.0f, "nothing without the modifier"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Time.SetTimeOfDay(10.0f);
        m_Time.m_DisplayTimer = 0.0f;
        s_Injected.m_CloudClock = 100.0f;
        Hold(c.m_Keys);
        CGameStateRunDebug::UpdateDebugSettings(0.1f);
        EXPECT_NEAR(m_Time.GetTimeOfDay(), c.m_Hours, 1e-4f);
        EXPECT_FLOAT_EQ(s_Injected.m_CloudClock, c.m_Cloud);
        if (c.m_Hours != 10.0f)
        {
            EXPECT_FLOAT_EQ(m_Time.m_DisplayTimer, 2.0f);
            EXPECT_NEAR(s_Injected.m_SentTime, c.m_Hours, 1e-4f);
        }
    }
}

TEST_F(RunDebug, ANetworkClientCannotChangeTheTime)
{
    s_Injected.m_NetworkClient = true;
    Hold({162, 76});
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    EXPECT_FLOAT_EQ(m_Time.GetTimeOfDay(), 10.0f);
    EXPECT_FLOAT_EQ(s_Injected.m_CloudClock, 100.0f);
    EXPECT_FLOAT_EQ(s_Injected.m_SentTime, -1.0f);
}

TEST_F(RunDebug, FreezingTwiceRestoresTheRateAndAFrozenClockKeepsTheClouds)
{
    m_Time.m_SpeedMultiplier = 3.5f;
    Hold({162});
    s_Injected.m_Keys.m_Pressed[83] = true;
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    EXPECT_FLOAT_EQ(m_Time.m_SpeedMultiplier, 0.0f);
    EXPECT_FLOAT_EQ(CGameStateRunDebug::GetSavedTimeRate(), 3.5f);

    // Frozen: the time still moves, but the cloud shift would divide by zero and is left out.
    s_Injected.m_Keys.m_Pressed[83] = false;
    Hold({162, 76});
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    EXPECT_NEAR(m_Time.GetTimeOfDay(), 10.1f, 1e-4f);
    EXPECT_FLOAT_EQ(s_Injected.m_CloudClock, 100.0f);
    EXPECT_TRUE(std::isfinite(s_Injected.m_CloudClock));

    Hold({162});
    s_Injected.m_Keys.m_Pressed[83] = true;
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    EXPECT_FLOAT_EQ(m_Time.m_SpeedMultiplier, 3.5f) << "the earlier rate, not 1.0";

    s_Injected.m_HasPlayer = false;
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    EXPECT_FLOAT_EQ(m_Time.m_SpeedMultiplier, 3.5f) << "no local player: no freezing";
}

TEST_F(RunDebug, TimedMessagesAreDrawnThenAgedAndCleared)
{
    CDebugRecording recording;
    CGameStateRunDebug::AddTimedMessage("first", 1.0f);
    CGameStateRunDebug::AddTimedMessage("short", 0.05f);
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    ASSERT_EQ(recording.GetPrimitives().size(), 2u);
    EXPECT_EQ(recording.GetPrimitives()[0].m_Text, "first");
    EXPECT_FLOAT_EQ(recording.GetPrimitives()[0].m_X0, 0.05f);
    EXPECT_FLOAT_EQ(recording.GetPrimitives()[0].m_Y0, 0.95f);
    EXPECT_EQ(recording.GetPrimitives()[1].m_Text, "short") << "drawn in the frame its time runs out";
    EXPECT_FLOAT_EQ(recording.GetPrimitives()[1].m_Y0, 0.90f);
    EXPECT_FLOAT_EQ(recording.GetPrimitives()[1].m_Scale, 0.75f);
    EXPECT_EQ(CGameStateRunDebug::GetTimedMessage(1), "") << "and cleared at its end";
    EXPECT_NEAR(CGameStateRunDebug::GetTimedMessageTime(0), 0.9f, 1e-6f);

    // Without a valid debug keyboard nothing runs, the messages included.
    s_Injected.m_Keys.m_Valid = false;
    recording.Clear();
    CGameStateRunDebug::UpdateDebugSettings(0.1f);
    EXPECT_TRUE(recording.GetPrimitives().empty());
    EXPECT_NEAR(CGameStateRunDebug::GetTimedMessageTime(0), 0.9f, 1e-6f);
}

TEST_F(RunDebug, TheDebugRenderDrawsTheAttachedEffectPage)
{
    static std::string s_Printed;
    s_Printed.clear();
    const SDebugDrawHooks previous = DebugDrawGetHooks();
    SDebugDrawHooks hooks;
    hooks.m_TextPixels = [](i32, i32, const f32*, f32, const char* text) { s_Printed += text; };
    DebugDrawSetHooks(&hooks);
    SAttachedInfoSelection& selection = g_AttachedInfoSelection;
    const SAttachedInfoSelection saved = selection;
    selection.m_ShowStatistics = true;
    CGameStateRunDebug::UpdateRender_Debug(SGameUpdateInfo(), nullptr);
    selection = saved;
    DebugDrawSetHooks(&previous);
    EXPECT_NE(s_Printed.find("Allocated Instance Count = 0"), std::string::npos)
        << "the statistics switch shows the page's listing";
}

TEST_F(RunDebug, TheAimPointIsWhereTheTerrainRayHits)
{
    CPhysicsSystem physics;
    CPhysicsSystem::Instance = &physics;
    struct SCase
    {
        CVector3f m_Player;
        CVector3f m_Camera;
        CVector3f m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(3, 10, 4), CVector3f(0, 2, 0), CVector3f(3, 0, 4), "the ray runs against the camera direction"},
        {CVector3f(3, 10, 4), CVector3f(0, -1, 0), CVector3f(3, 10, 4), "no hit: the player position"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CGameStateRunDebug::SetViewPoint(c.m_Player, c.m_Camera);
        CGameStateRunDebug::UpdateDebug(SGameUpdateInfo());
        const CVector3f& aim = CGameStateRunDebug::GetTerrainAimPoint();
        EXPECT_NEAR(aim.x, c.m_Expected.x, 1e-3f);
        EXPECT_NEAR(aim.y, c.m_Expected.y, 1e-3f);
        EXPECT_NEAR(aim.z, c.m_Expected.z, 1e-3f);
    }
    CPhysicsSystem::Instance = nullptr;
}
} // namespace
