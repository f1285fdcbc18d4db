// Tests of the world clock: advancing, day and year carry, hour events, the stop time, pauses and the
// on-screen text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/appsystem/clock.h"
#include "components/base/consoleregistry.h"
#include "components/base/tests/consolecontextscope.h"
#include "components/graphics/environmentgfx.h"
#include "game/worldservices/worldtime.h"

namespace
{
/// Records the hours of the hour events it receives.
class CHourRecorder : public NEvent::CEventHandler
{
public:
    CHourRecorder()
    {
        for (u32 hour = 0; hour < 24; ++hour)
        {
            char name[32];
            snprintf(name, sizeof(name), "time_of_day_%02u", hour);
            m_Handles[hour].RegisterByName(name, NEvent::EVENT_SIGNATURE_ANY, true);
            Subscribe(m_Handles[hour]);
        }
    }
    ~CHourRecorder() override
    {
        for (NEvent::CEvent& handle : m_Handles)
            Unsubscribe(handle);
    }
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&) override
    {
        m_Names.push_back(record->GetName());
    }
    NEvent::CEvent m_Handles[24];
    std::vector<std::string> m_Names;
};

class CFakeWorldTimeHost : public IWorldTimeHost
{
public:
    bool IsNoonLocked() const override { return m_NoonLocked; }
    void PrintScreen(i32 x, i32 y, const CVector4f&, f32, const char* text) override
    {
        m_Lines.push_back(text);
        m_X = x;
        m_Y = y;
    }
    bool m_NoonLocked = false;
    std::vector<std::string> m_Lines;
    i32 m_X = 0, m_Y = 0;
};

class CWorldTimeTest : public ::testing::Test
{
protected:
    CWorldTimeTest() : m_Events(64, 64) { CEventSystem::Instance = &m_Events; }
    ~CWorldTimeTest() override { CEventSystem::Instance = nullptr; }

    /// Hours as seconds at speed 1 with the environment factor 1.
    static f32 Hours(f32 hours) { return hours * 3600.0f; }

    CEventSystem m_Events;
};
} // namespace

TEST_F(CWorldTimeTest, StartsAtTheFirstMorningOfTheCampaign)
{
    CWorldTime time;
    EXPECT_EQ(time.m_Year, 2003);
    EXPECT_EQ(time.m_Day, 128);
    EXPECT_FLOAT_EQ(time.GetTimeOfDay(), 7.25f);
    char text[64];
    time.FormatTimeOfDay(text, sizeof(text));
    EXPECT_STREQ(text, "Time of day : 07:15");
}

TEST_F(CWorldTimeTest, SettingTheTimeCarriesDaysAndSendsOnlyTheNewHour)
{
    struct SCase
    {
        f32 m_From;
        i32 m_Day;
        f32 m_Advance; ///< hours through Update; SetTimeOfDay when m_Set >= 0
        f32 m_Set;
        f32 m_Expected;
        i32 m_ExpectedDay;
        i32 m_ExpectedYear;
        const char* m_Events;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {23.9f, 128, 0.2f, -1.0f, 0.1f, 129, 2003, "time_of_day_00", "midnight passes into the next day"},
        {8.0f, 128, 0.0f, 6.0f, 6.0f, 129, 2003, "time_of_day_06", "an earlier hour means that hour tomorrow"},
        {9.5f, 128, 0.0f, 13.2f, 13.2f, 128, 2003, "time_of_day_13", "skipped hours send only the last"},
        {23.9f, 365, 0.2f, -1.0f, 0.1f, 1, 2004, "time_of_day_00", "the last day of the year rolls to day 1"},
        {10.1f, 128, 0.2f, -1.0f, 10.3f, 128, 2003, "", "inside one hour nothing is sent"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CWorldTime time;
        time.m_TimeOfDay = c.m_From;
        time.m_Day = c.m_Day;
        CHourRecorder hours;
        if (c.m_Set >= 0.0f)
            time.SetTimeOfDay(c.m_Set);
        else
            time.Update(Hours(c.m_Advance));
        EXPECT_NEAR(time.GetTimeOfDay(), c.m_Expected, 1e-4);
        EXPECT_EQ(time.m_Day, c.m_ExpectedDay);
        EXPECT_EQ(time.m_Year, c.m_ExpectedYear);
        std::string joined;
        for (const std::string& name : hours.m_Names)
            joined += (joined.empty() ? "" : " ") + name;
        EXPECT_EQ(joined, c.m_Events);
    }
}

TEST_F(CWorldTimeTest, NormaliseGoingBackFromDayOneEndsTheYearBefore)
{
    CWorldTime time;
    time.m_Day = 1;
    time.m_TimeOfDay = -0.5f;
    time.Normalise();
    EXPECT_EQ(time.m_Day, 365);
    EXPECT_EQ(time.m_Year, 2002);
    EXPECT_FLOAT_EQ(time.GetTimeOfDay(), 23.5f);
}

TEST_F(CWorldTimeTest, StopTimeHoldsTheClockUntilItChanges)
{
    CWorldTime time;
    time.m_TimeOfDay = 17.95f;
    time.m_StopTime = 18.0f;
    CHourRecorder hours;
    time.Update(Hours(0.1f));
    EXPECT_FLOAT_EQ(time.GetTimeOfDay(), 18.0f);
    ASSERT_EQ(hours.m_Names.size(), 1u);
    EXPECT_EQ(hours.m_Names[0], "time_of_day_18");
    time.Update(Hours(0.5f));
    EXPECT_FLOAT_EQ(time.GetTimeOfDay(), 18.0f);
    time.m_StopTime = -1.0f;
    time.Update(Hours(0.5f));
    EXPECT_NEAR(time.GetTimeOfDay(), 18.5f, 1e-4);
}

TEST_F(CWorldTimeTest, StoppedOrPausedClockKeepsItsTimeButCountsTheDisplayDown)
{
    Base::CClock clock;
    Base::CClock::Instance = &clock;
    for (int paused = 0; paused < 2; ++paused)
    {
        SCOPED_TRACE(paused ? "game clock paused" : "running flag clear");
        CWorldTime time;
        time.Update(1.0f);
        const u64 absolute = time.GetAbsoluteSeconds();
        const f32 advance = time.GetLastAdvance();
        if (paused)
            clock.SetPaused(true);
        else
            time.m_Running = 0;
        time.m_DisplayTimer = 2.0f;
        time.Update(Hours(1.0f));
        EXPECT_FLOAT_EQ(time.GetTimeOfDay(), 7.25f + 1.0f / 3600.0f);
        EXPECT_EQ(time.GetAbsoluteSeconds(), absolute);
        EXPECT_EQ(time.GetLastAdvance(), advance);
        EXPECT_LT(time.m_DisplayTimer, 2.0f);
        clock.SetPaused(false);
    }
    Base::CClock::Instance = nullptr;
}

TEST_F(CWorldTimeTest, SpeedAndEnvironmentScaleTheAdvance)
{
    struct SCase
    {
        f32 m_Speed;
        f32 m_Environment;
        bool m_Variable;
        f32 m_ExpectedHours;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1.0f, 5.0f, true, 5.0f, "environment speed applies with variable time of day"},
        {1.0f, 5.0f, false, 1.0f, "without variable time of day it does not"},
        {2.0f, 0.25f, true, 2.0f, "environment values below 1 count as 1"},
        {1.0f, 5000.0f, true, 1000.0f, "environment values above 1000 count as 1000"},
        {0.0f, 1.0f, true, 0.0f, "speed 0 freezes the clock"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CWorldTime time;
        time.m_TimeOfDay = 0.0f;
        time.m_SpeedMultiplier = c.m_Speed;
        time.SetEnvironmentSpeed(c.m_Environment);
        time.m_VariableTimeOfDay = c.m_Variable;
        time.Update(3.6f); // a thousandth of an hour at speed 1
        EXPECT_NEAR(time.GetLastAdvance(), c.m_ExpectedHours / 1000.0f, 1e-6);
    }
    CWorldTime time;
    time.SetEnvironmentSpeed(std::nanf(""));
    EXPECT_EQ(time.GetEnvironmentSpeed(), 1.0f);
}

TEST_F(CWorldTimeTest, AbsoluteSecondsCountFromYearZero)
{
    CWorldTime time;
    time.m_Year = 1;
    time.m_Day = 2;
    time.m_TimeOfDay = 3.5f;
    time.UpdateAbsoluteSeconds();
    EXPECT_EQ(time.GetAbsoluteSeconds(), ((u64(365 + 2) * 24 + 3) * 60 + 30) * 60);
}

TEST_F(CWorldTimeTest, NoonLockHoldsMiddayAndDisplayShowsTheTime)
{
    CFakeWorldTimeHost host;
    CWorldTime time;
    time.SetHost(&host);
    host.m_NoonLocked = true;
    time.m_DisplayTimer = 5.0f;
    time.Update(1.0f);
    EXPECT_FLOAT_EQ(time.GetTimeOfDay(), 12.0f);
    ASSERT_EQ(host.m_Lines.size(), 1u);
    EXPECT_EQ(host.m_Lines[0], "Time of day : 07:15");
    EXPECT_EQ(host.m_X, 200);
    EXPECT_EQ(host.m_Y, 400);
    time.m_TimeOfDay = 23.99999f;
    char text[64];
    time.FormatTimeOfDay(text, sizeof(text));
    EXPECT_STREQ(text, "Time of day : 23:59");
}

TEST_F(CWorldTimeTest, MenuOptionsConsoleSlidersAndTheEnvironmentSpeedComeAndGoWithTheClock)
{
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    CConsoleContextScope library;
    SConsoleContext* context = library.Get();
    ASSERT_NE(context, nullptr);
    CEnvironmentGfxManager environment;
    CEnvironmentGfxManager::Instance = &environment;
    environment.Init(nullptr);
    {
        CWorldTime time;
        // The menu options live in the game console.
        ASSERT_NE(console.FindCommand("Settings.Time.SetTimeOfDay"), nullptr);
        EXPECT_EQ(console.FindCommand("Settings.Time.Speed_Multiplier")->GetDebugMenuPath(),
                  "Settings|Time|Speed Multiplier");
        EXPECT_NE(console.FindCommand("Settings.Time.Enable_Variable_Time_Of_Day"), nullptr);
        // The two variables are the console library's, shown as sliders.
        for (const char* name : {"gm.time.time", "gm.time.speed"})
        {
            SCOPED_TRACE(name);
            SConsoleItemInfo info{};
            ASSERT_EQ(ConsoleVarFind(context, name, &info), E_CONSOLE_RESULT_OK);
            EXPECT_STREQ(info.m_EditType, "slider");
        }
        const f32 speed = 2500.0f;
        environment.SetParameter(CWorldTime::ENVIRONMENT_SPEED_PARAMETER, &speed);
        EXPECT_EQ(time.GetEnvironmentSpeed(), 1000.0f) << "the bound parameter sets the clamped speed";
    }
    SConsoleItemInfo info{};
    EXPECT_NE(ConsoleVarFind(context, "gm.time.time", &info), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(console.FindCommand("Settings.Time.SetTimeOfDay"), nullptr) << "nothing points into the clock";
    EXPECT_EQ(console.FindCommand("Settings.Time.Speed_Multiplier"), nullptr);
    const f32 speed = 5.0f;
    EXPECT_TRUE(environment.SetParameter(CWorldTime::ENVIRONMENT_SPEED_PARAMETER, &speed)) << "unbound";
    CEnvironmentGfxManager::Instance = nullptr;
    Base::SetConsole(nullptr);
}
