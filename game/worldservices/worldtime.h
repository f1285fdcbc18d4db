// The world clock: the simulated time of day, day and year, its speed, an hour to hold at, and one named
// event per whole hour.
#pragma once

#include "components/appsystem/appsystem.h"
#include "components/events/event.h"
#include "engine/math/vector.h"

struct SConsoleContext;

/// What the world clock asks of the world around it; the game states install the real one.
class IWorldTimeHost
{
public:
    virtual ~IWorldTimeHost() = default;
    /// True while the landscape holds the sun at noon.
    virtual bool IsNoonLocked() const = 0;
    /// Draws one line of text at a screen pixel.
    virtual void PrintScreen(i32 x, i32 y, const CVector4f& colour, f32 scale, const char* text) = 0;
};

class CWorldTime : public Base::IAppSystem, public Base::CSingle<CWorldTime>
{
public:
    static constexpr u32 HOURS_PER_DAY = 24;
    /// Hashed name of the environment parameter that carries the clock's environment speed.
    static constexpr u32 ENVIRONMENT_SPEED_PARAMETER = 0x38252574u;

    CWorldTime();
    ~CWorldTime() override;
    CWorldTime(const CWorldTime&) = delete;
    CWorldTime& operator=(const CWorldTime&) = delete;

    const char* GetName() const override { return "CWorldTime"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }

    /// One frame of the clock (dt in seconds); does nothing while stopped or while the game clock pauses.
    void Update(f32 dt);
    /// Moves the clock to `hours`; an hour earlier than now means that hour of the next day. Sends the
    /// new hour's event when the whole hour changed.
    void SetTimeOfDay(f32 hours);
    /// Folds the time of day by one day and carries days and years.
    void Normalise();
    /// (((year x days + day) x 24 + hour) x 60 + minute) x 60 + second, as of the last update.
    u64 GetAbsoluteSeconds() const { return m_AbsoluteSeconds; }
    /// Recomputes the absolute time from the current fields.
    void UpdateAbsoluteSeconds();
    /// Draws "Time of day : %02d:%02d" through the host (nothing without one).
    void ShowTimeOfDay();
    /// Writes the display text of the current time (at least 20 bytes of buffer).
    void FormatTimeOfDay(char* buffer, u32 size) const;
    /// The environment parameter changed: the environment speed becomes the value clamped to [1, 1000].
    void SetEnvironmentSpeed(f32 value);

    f32 GetTimeOfDay() const { return m_TimeOfDay; }
    f32 GetEnvironmentSpeed() const { return m_EnvironmentSpeed; }
    f32 GetLastAdvance() const { return m_LastAdvance; }

    /// The host used for the noon lock and the screen text; null means neither.
    void SetHost(IWorldTimeHost* host) { m_Host = host; }

    // Fields that game code reads and writes directly.
    i32 m_DaysPerYear = 365;
    i32 m_Year = 2003;
    i32 m_Day = 128;
    f32 m_TimeOfDay = 7.25f;
    /// Hour the clock does not run past while it is at or before it; -1 = none.
    f32 m_StopTime = -1.0f;
    f32 m_SpeedMultiplier = 1.0f;
    /// Seconds left to draw the time on screen.
    f32 m_DisplayTimer = 0.0f;
    u8 m_Running = 1;
    bool m_VariableTimeOfDay = true;

private:
    NEvent::CEvent m_HourEvents[HOURS_PER_DAY];
    u64 m_AbsoluteSeconds = 0;
    f32 m_EnvironmentSpeed = 1.0f;
    f32 m_LastAdvance = 0.0f;
    IWorldTimeHost* m_Host = nullptr;
    SConsoleContext* m_ConsoleContext = nullptr; ///< where the two console variables went
    bool m_ConsoleRegistered = false;
    bool m_EnvironmentBound = false;
};
