// Reader of the input timeline script: splits lines, checks every token and range, keeps times in order.
#include "platform/inputplatform/inputtimeline.h"

#include <cstring>

namespace InputPlatform
{
namespace
{
struct SFieldName
{
    const char* m_Name;
    ETimelineField m_Field;
    int64_t m_Min;
    int64_t m_Max;
};

// Fields each target accepts, with the range of their values.
const SFieldName KEYBOARD_FIELDS[] = {{"down", E_FIELD_DOWN, 0, 255}, {"up", E_FIELD_UP, 0, 255}};
const SFieldName MOUSE_FIELDS[] = {
    {"dx", E_FIELD_DX, -65536, 65536},  {"dy", E_FIELD_DY, -65536, 65536}, {"wheel", E_FIELD_WHEEL, -65536, 65536},
    {"down", E_FIELD_DOWN, 1, 8},       {"up", E_FIELD_UP, 1, 8}};
const SFieldName PAD_FIELDS[] = {
    {"connected", E_FIELD_CONNECTED, 0, 1}, {"buttons", E_FIELD_BUTTONS, 0, 0xFFFF}, {"lt", E_FIELD_LT, 0, 255},
    {"rt", E_FIELD_RT, 0, 255},             {"lx", E_FIELD_LX, -32768, 32767},      {"ly", E_FIELD_LY, -32768, 32767},
    {"rx", E_FIELD_RX, -32768, 32767},      {"ry", E_FIELD_RY, -32768, 32767}};
const SFieldName JOYSTICK_FIELDS[] = {
    {"x", E_FIELD_X, -65536, 65536},      {"y", E_FIELD_Y, -65536, 65536},      {"z", E_FIELD_Z, -65536, 65536},
    {"rx", E_FIELD_RX, -65536, 65536},    {"ry", E_FIELD_RY, -65536, 65536},    {"rz", E_FIELD_RZ, -65536, 65536},
    {"pov0", E_FIELD_POV, -1, 35999},     {"pov1", E_FIELD_POV, -1, 35999},     {"pov2", E_FIELD_POV, -1, 35999},
    {"pov3", E_FIELD_POV, -1, 35999},     {"down", E_FIELD_DOWN, 0, 127},       {"up", E_FIELD_UP, 0, 127},
    {"connected", E_FIELD_CONNECTED, 0, 1}};
const SFieldName WINDOW_FIELDS[] = {{"focus", E_FIELD_FOCUS, 0, 1}};

struct SCursor
{
    const char* m_Pos;
    const char* m_End;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

void SkipSpaces(SCursor& c)
{
    while (c.m_Pos < c.m_End && IsSpace(*c.m_Pos))
        ++c.m_Pos;
}

// The next run of non-space bytes.
std::string NextToken(SCursor& c)
{
    SkipSpaces(c);
    const char* start = c.m_Pos;
    while (c.m_Pos < c.m_End && !IsSpace(*c.m_Pos))
        ++c.m_Pos;
    return std::string(start, size_t(c.m_Pos - start));
}

// A decimal or 0x-hexadecimal integer, optionally signed, of at most 12 digits; false on anything else.
bool ParseInteger(const std::string& text, int64_t& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    {
        base = 16;
        i += 2;
    }
    if (i >= text.size() || text.size() - i > 12)
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const char ch = text[i];
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * base + digit;
    }
    out = negative ? -value : value;
    return true;
}

// The target of a token, with its index, and the fields it takes; false when the token names none.
bool ParseTarget(const std::string& token, STimelineEvent& event, const SFieldName*& fields, size_t& count)
{
    auto indexed = [&](const char* prefix, int64_t max) -> bool {
        const size_t length = strlen(prefix);
        if (token.compare(0, length, prefix) != 0)
            return false;
        int64_t index = 0;
        if (!ParseInteger(token.substr(length), index) || index < 0 || index > max || token.size() == length ||
            token[length] == '-' || token[length] == '+')
            return false;
        event.m_Index = uint8_t(index);
        return true;
    };
    if (token == "keyboard")
    {
        event.m_Target = E_TIMELINE_KEYBOARD;
        fields = KEYBOARD_FIELDS;
        count = sizeof(KEYBOARD_FIELDS) / sizeof(KEYBOARD_FIELDS[0]);
        return true;
    }
    if (token == "mouse")
    {
        event.m_Target = E_TIMELINE_MOUSE;
        fields = MOUSE_FIELDS;
        count = sizeof(MOUSE_FIELDS) / sizeof(MOUSE_FIELDS[0]);
        return true;
    }
    if (token == "window")
    {
        event.m_Target = E_TIMELINE_WINDOW;
        fields = WINDOW_FIELDS;
        count = sizeof(WINDOW_FIELDS) / sizeof(WINDOW_FIELDS[0]);
        return true;
    }
    if (token == "ds4")
    {
        event.m_Target = E_TIMELINE_DS4;
        fields = JOYSTICK_FIELDS;
        count = sizeof(JOYSTICK_FIELDS) / sizeof(JOYSTICK_FIELDS[0]);
        return true;
    }
    if (indexed("pad", 3))
    {
        event.m_Target = E_TIMELINE_PAD;
        fields = PAD_FIELDS;
        count = sizeof(PAD_FIELDS) / sizeof(PAD_FIELDS[0]);
        return true;
    }
    if (indexed("joystick", 15))
    {
        event.m_Target = E_TIMELINE_JOYSTICK;
        fields = JOYSTICK_FIELDS;
        count = sizeof(JOYSTICK_FIELDS) / sizeof(JOYSTICK_FIELDS[0]);
        return true;
    }
    return false;
}

bool Fail(std::string& error, size_t line, const std::string& what)
{
    error = "input timeline line " + std::to_string(line) + ": " + what;
    return false;
}

// One line without its end; appends its events.
bool ReadLine(SCursor c, size_t line, uint32_t& last_time, std::vector<STimelineEvent>& out, std::string& error)
{
    SkipSpaces(c);
    if (c.m_Pos == c.m_End || *c.m_Pos == '#')
        return true;
    // Comments end the line.
    for (const char* p = c.m_Pos; p < c.m_End; ++p)
        if (*p == '#')
        {
            c.m_End = p;
            break;
        }
    const std::string stamp = NextToken(c);
    int64_t time = 0;
    if (stamp.size() < 4 || stamp[0] != '@' || stamp.compare(stamp.size() - 2, 2, "ms") != 0 ||
        stamp[1] == '-' || stamp[1] == '+' || !ParseInteger(stamp.substr(1, stamp.size() - 3), time) ||
        time > int64_t(UINT32_MAX))
        return Fail(error, line, "expected a time \"@<milliseconds>ms\", found \"" + stamp + "\"");
    if (uint32_t(time) < last_time)
        return Fail(error, line, "time " + std::to_string(time) + " ms is before the previous line's");
    last_time = uint32_t(time);

    STimelineEvent event;
    event.m_TimeMs = uint32_t(time);
    const std::string target = NextToken(c);
    const SFieldName* fields = nullptr;
    size_t count = 0;
    if (!ParseTarget(target, event, fields, count))
        return Fail(error, line, "unknown device \"" + target + "\"");

    bool any = false;
    for (std::string token = NextToken(c); !token.empty(); token = NextToken(c))
    {
        const size_t equals = token.find('=');
        if (equals == std::string::npos)
            return Fail(error, line, "expected <field>=<value>, found \"" + token + "\"");
        const std::string name = token.substr(0, equals);
        const SFieldName* field = nullptr;
        for (size_t i = 0; i < count; ++i)
            if (name == fields[i].m_Name)
                field = &fields[i];
        if (!field)
            return Fail(error, line, "device \"" + target + "\" has no field \"" + name + "\"");
        int64_t value = 0;
        if (!ParseInteger(token.substr(equals + 1), value) || value < field->m_Min || value > field->m_Max)
            return Fail(error, line,
                        "field \"" + name + "\" needs an integer from " + std::to_string(field->m_Min) + " to " +
                            std::to_string(field->m_Max) + ", found \"" + token.substr(equals + 1) + "\"");
        if (out.size() >= TIMELINE_MAX_EVENTS)
            return Fail(error, line, "more than " + std::to_string(TIMELINE_MAX_EVENTS) + " events");
        event.m_Field = field->m_Field;
        event.m_Code = field->m_Field == E_FIELD_POV ? uint8_t(name[3] - '0') : 0;
        event.m_Value = value;
        out.push_back(event);
        any = true;
    }
    if (!any)
        return Fail(error, line, "no <field>=<value> after \"" + target + "\"");
    return true;
}
} // namespace

bool TimelineRead(const char* text, size_t size, std::vector<STimelineEvent>& out, std::string& error)
{
    out.clear();
    error.clear();
    if (!text && size != 0)
        return Fail(error, 0, "no text");
    uint32_t last_time = 0;
    size_t line = 1;
    const char* end = text + size;
    for (const char* start = text; start < end; ++line)
    {
        const char* stop = static_cast<const char*>(memchr(start, '\n', size_t(end - start)));
        if (!stop)
            stop = end;
        if (size_t(stop - start) > TIMELINE_MAX_LINE)
        {
            out.clear();
            return Fail(error, line, "longer than " + std::to_string(TIMELINE_MAX_LINE) + " bytes");
        }
        if (memchr(start, '\0', size_t(stop - start)))
        {
            out.clear();
            return Fail(error, line, "holds a NUL byte");
        }
        if (!ReadLine(SCursor{start, stop}, line, last_time, out, error))
        {
            out.clear();
            return false;
        }
        if (stop == end)
            break;
        start = stop + 1;
    }
    return true;
}
} // namespace InputPlatform
