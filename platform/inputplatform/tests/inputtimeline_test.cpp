// Tests of the input timeline reader: the events it makes, and clear errors for bad lines.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/inputplatform/inputtimeline.h"

namespace
{
using namespace InputPlatform;

bool Read(const char* text, std::vector<STimelineEvent>& events, std::string& error)
{
    return TimelineRead(text, strlen(text), events, error);
}

TEST(InputTimeline, ReadsEventsOfEveryDevice)
{
    std::vector<STimelineEvent> events;
    std::string error;
    ASSERT_TRUE(Read("# a comment\n"
                     "@1016ms mouse dx=64 dy=-3   # trailing comment\n"
                     "\n"
                     "@1016ms keyboard down=0x1C\r\n"
                     "@2000ms pad1 connected=1 lx=-32768 lt=255\n"
                     "@2500ms joystick2 pov1=4500 down=3\n"
                     "@3000ms ds4 connected=1 rx=65535\n"
                     "@3000ms window focus=0",
                     events, error))
        << error;
    ASSERT_EQ(11u, events.size());
    EXPECT_EQ(1016u, events[0].m_TimeMs);
    EXPECT_EQ(E_TIMELINE_MOUSE, events[0].m_Target);
    EXPECT_EQ(E_FIELD_DX, events[0].m_Field);
    EXPECT_EQ(64, events[0].m_Value);
    EXPECT_EQ(-3, events[1].m_Value);
    EXPECT_EQ(E_TIMELINE_KEYBOARD, events[2].m_Target);
    EXPECT_EQ(0x1C, events[2].m_Value);
    EXPECT_EQ(E_TIMELINE_PAD, events[3].m_Target);
    EXPECT_EQ(1, events[3].m_Index);
    EXPECT_EQ(-32768, events[4].m_Value);
    EXPECT_EQ(E_TIMELINE_JOYSTICK, events[6].m_Target);
    EXPECT_EQ(2, events[6].m_Index);
    EXPECT_EQ(E_FIELD_POV, events[6].m_Field);
    EXPECT_EQ(1, events[6].m_Code);
    EXPECT_EQ(E_TIMELINE_WINDOW, events[10].m_Target);
}

TEST(InputTimeline, BadLinesAreRefusedWithTheirLineNamed)
{
    struct SCase
    {
        const char* m_pText;
        const char* m_pError;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"mouse dx=1", "line 1: expected a time", "no time stamp"},
        {"@12 mouse dx=1", "expected a time", "time without its unit"},
        {"@-5ms mouse dx=1", "expected a time", "negative time"},
        {"@99999999999ms mouse dx=1", "expected a time", "time past 32 bits"},
        {"@10ms mouse dx=1\n@5ms mouse dx=1", "line 2: time 5 ms is before", "times go backwards"},
        {"@10ms trackball dx=1", "unknown device \"trackball\"", "unknown device"},
        {"@10ms pad4 lx=1", "unknown device \"pad4\"", "pad user past 3"},
        {"@10ms pad-1 lx=1", "unknown device", "signed pad number"},
        {"@10ms mouse", "no <field>=<value>", "device without fields"},
        {"@10ms mouse dz=1", "has no field \"dz\"", "unknown field"},
        {"@10ms mouse dx", "expected <field>=<value>", "field without a value"},
        {"@10ms pad0 lx=40000", "from -32768 to 32767", "stick past 16 bits"},
        {"@10ms keyboard down=0x100", "from 0 to 255", "scan code past a byte"},
        {"@10ms mouse down=9", "from 1 to 8", "mouse button past 8"},
        {"@10ms mouse dx=12abc", "found \"12abc\"", "junk after digits"},
        {"@10ms mouse dx=99999999999999", "found", "too many digits"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<STimelineEvent> events(3);
        std::string error;
        EXPECT_FALSE(Read(c.m_pText, events, error));
        EXPECT_NE(std::string::npos, error.find(c.m_pError)) << error;
        EXPECT_TRUE(events.empty());
    }
}

TEST(InputTimeline, LimitsOnLinesAndBytes)
{
    std::vector<STimelineEvent> events;
    std::string error;
    std::string longline = "@1ms mouse dx=1" + std::string(TIMELINE_MAX_LINE, ' ');
    EXPECT_FALSE(Read(longline.c_str(), events, error));
    EXPECT_NE(std::string::npos, error.find("longer than")) << error;

    const char with_nul[] = "@1ms mouse dx=1\n@2ms mo\0use dx=1";
    EXPECT_FALSE(TimelineRead(with_nul, sizeof(with_nul) - 1, events, error));
    EXPECT_NE(std::string::npos, error.find("line 2: holds a NUL")) << error;

    EXPECT_TRUE(TimelineRead(nullptr, 0, events, error)) << "an empty text has no events";
    EXPECT_TRUE(events.empty());
    // Reads only the bytes it is given (no terminator needed).
    const char unterminated[] = {'@', '1', 'm', 's', ' ', 'w', 'i', 'n', 'd', 'o', 'w', ' ', 'f', 'o', 'c', 'u', 's',
                                 '=', '1'};
    EXPECT_TRUE(TimelineRead(unterminated, sizeof(unterminated), events, error)) << error;
    EXPECT_EQ(1u, events.size());
}
} // namespace
