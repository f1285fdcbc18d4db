// The option parser: permutation, long options and abbreviations, short option groups and arguments,
// error results and their diagnostics, and robustness against malformed vectors and states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/corelibs/text/getopt.h"
#include "libs/corelibs/base/log.h"

namespace
{
void RecordWarning(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                   void* data)
{
    std::string line = std::to_string(severity);
    line.append(" ").append(channel).append(" ").append(message);
    static_cast<std::vector<std::string>*>(data)->push_back(line);
}

// Long options of the tests: values are letters so that results read as option characters.
i32 g_Flag = 0;
const SGetoptLongOption g_Mount[] = {{"mount", E_GETOPT_REQUIRED_ARGUMENT, nullptr, 'm'}, {nullptr, 0, nullptr, 0}};
const SGetoptLongOption g_Options[] = {
    {"mount", E_GETOPT_REQUIRED_ARGUMENT, nullptr, 'm'},
    {"mouse", E_GETOPT_NO_ARGUMENT, nullptr, 's'},
    {"verbose", E_GETOPT_NO_ARGUMENT, nullptr, 'v'},
    {"level", E_GETOPT_OPTIONAL_ARGUMENT, nullptr, 'l'},
    {"flagged", E_GETOPT_REQUIRED_ARGUMENT, &g_Flag, 'f'},
    {"view", E_GETOPT_NO_ARGUMENT, nullptr, 'w'},
    {"viewer", E_GETOPT_NO_ARGUMENT, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

// A parse over an owned, null-terminated vector; diagnostics go to a list and standard output is captured.
class GetoptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SLogStream none{nullptr, 0, 0, 0};
        SLogInitParams params;
        params.m_Stream0 = &none;
        params.m_Stream1 = &none;
        LogInit(params);
        LogSetCallback(&RecordWarning, &m_Warnings);
        GetoptInitState(&m_State);
        g_Flag = 0;
    }
    void TearDown() override { LogShutdown(); }

    void SetArgs(const std::vector<const char*>& args)
    {
        m_Storage.assign(args.begin(), args.end());
        m_Argv.clear();
        for (std::string& s : m_Storage)
            m_Argv.push_back(s.data());
        m_Argv.push_back(nullptr);
        GetoptInitState(&m_State);
        m_Warnings.clear();
    }
    i32 Argc() const { return i32(m_Argv.size()) - 1; }

    i32 Next(const char* options, const SGetoptLongOption* long_options)
    {
        return GetoptLong(Argc(), m_Argv.data(), options, long_options, &m_Index, &m_State);
    }

    // Every result up to -1 as "c" or "c=argument" ("?" and ":" for errors, "#n" for other values),
    // separated by blanks.
    std::string ParseAll(const char* options, const SGetoptLongOption* long_options)
    {
        std::string trace;
        for (int guard = 0; guard < 64; ++guard)
        {
            i32 result = Next(options, long_options);
            if (result == -1)
                return trace;
            if (!trace.empty())
                trace += ' ';
            trace += Describe(result);
        }
        ADD_FAILURE() << "the parse does not end";
        return trace;
    }

    std::string Describe(i32 result) const
    {
        std::string text;
        if (result > 32 && result < 127)
            text.push_back(char(result));
        else
            text.append("#").append(std::to_string(result));
        if (m_State.m_Optarg)
            text.append("=").append(m_State.m_Optarg);
        return text;
    }

    std::string Order() const
    {
        std::string order;
        for (i32 i = 0; i < Argc(); ++i)
            order.append(i ? " " : "").append(m_Argv[i]);
        return order;
    }

    std::vector<std::string> m_Storage;
    std::vector<char*> m_Argv;
    SGetoptState m_State;
    i32 m_Index = 0;
    std::vector<std::string> m_Warnings;
};
} // namespace

// ---- Permutation ----

TEST_F(GetoptTest, LongOptionsAreCollectedAndOtherArgumentsMovedBehind)
{
    SetArgs({"program", "--mount=a", "x", "--mount", "b", "y"});
    EXPECT_EQ(Next("", g_Mount), 'm');
    EXPECT_STREQ(m_State.m_Optarg, "a");
    EXPECT_EQ(m_Index, 0);
    EXPECT_EQ(Next("", g_Mount), 'm');
    EXPECT_STREQ(m_State.m_Optarg, "b");
    EXPECT_EQ(Next("", g_Mount), -1);
    EXPECT_EQ(Order(), "program --mount=a --mount b x y");
    EXPECT_EQ(m_State.m_Optind, 4);
    EXPECT_TRUE(m_Warnings.empty());
}

TEST_F(GetoptTest, ArgumentOrderAndEndOfOptions)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        const char* m_Options;
        const char* m_Trace;
        const char* m_Order;
        i32 m_Optind;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"p", "a", "-x", "b", "c", "-y", "d"}, "xy", "x y", "p -x -y a b c d", 3, "two windows of non-options"},
        {{"p", "-x", "-", "-y"}, "xy", "x y", "p -x -y -", 3, "a lone dash is a non-option"},
        {{"p", "-x", "--", "-y", "z"}, "xy", "x", "p -x -- -y z", 3, "double dash ends the options, consumed"},
        {{"p", "a", "--", "-y"}, "xy", "", "p -- a -y", 2, "double dash after a non-option"},
        {{"p", "a", "b"}, "xy", "", "p a b", 1, "no options at all"},
        {{"p"}, "xy", "", "p", 1, "no arguments"},
        {{"p", "a", "-x", "b"}, "-xy", "#1=a x #1=b", "p a -x b", 4, "leading '-': non-options in order as 1"},
        {{"p", "-x", "a", "-y"}, "+xy", "x", "p -x a -y", 2, "leading '+': stop at the first non-option"},
        {{"p", "a", "--mount", "m", "b"}, "", "m=m", "p --mount m a b", 3, "separate value is not a non-option"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetArgs(c.m_Args);
        EXPECT_EQ(ParseAll(c.m_Options, g_Options), c.m_Trace);
        EXPECT_EQ(Order(), c.m_Order);
        EXPECT_EQ(m_State.m_Optind, c.m_Optind);
        EXPECT_TRUE(m_Warnings.empty());
    }
}

TEST_F(GetoptTest, GetoptStopsAtTheFirstNonOption)
{
    SetArgs({"program", "-a", "x", "-b"});
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "ab", &m_State), 'a');
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "ab", &m_State), -1);
    EXPECT_EQ(m_State.m_Optind, 2);
    EXPECT_EQ(Order(), "program -a x -b");

    SetArgs({"program", "-a", "x", "-b"});
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "+ab", &m_State), 'a');
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "+ab", &m_State), -1) << "'+' changes nothing";

    SetArgs({"program", "-a", "x", "-b"});
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "-ab", &m_State), 'a');
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "-ab", &m_State), 1);
    EXPECT_STREQ(m_State.m_Optarg, "x");
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "-ab", &m_State), 'b');
    EXPECT_EQ(Getopt(Argc(), m_Argv.data(), "-ab", &m_State), -1);
}

// ---- Options and their arguments ----

TEST_F(GetoptTest, ShortAndLongOptionForms)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        const char* m_Options;
        const char* m_Trace;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"p", "-ab"}, "ab", "a b", "a group of short options"},
        {{"p", "-cvalue", "-c", "next"}, "c:", "c=value c=next", "required argument joined and separate"},
        {{"p", "-acx"}, "ac:", "a c=x", "the rest of a group is the argument"},
        {{"p", "-dX", "-d", "Y"}, "d::", "d=X d", "optional argument only when joined"},
        {{"p", "--moun=a"}, "", "m=a", "unique abbreviation"},
        {{"p", "--mount=", "--level", "--level=3"}, "", "m= l l=3", "empty value, optional argument"},
        {{"p", "--view"}, "", "w", "exact name wins over a longer one"},
        {{"p", "--vie"}, "", "w", "prefix of two entries that agree: the first"},
        {{"p", "-W", "verbose", "-Wmount=x"}, "W;", "v m=x", "-W name is a long option"},
        {{"p", "-\xC3\xA9"}, "\xC3\xA9", "#195 #169", "bytes above 127 are option characters"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetArgs(c.m_Args);
        EXPECT_EQ(ParseAll(c.m_Options, g_Options), c.m_Trace);
        EXPECT_TRUE(m_Warnings.empty());
    }
}

TEST_F(GetoptTest, FlagPointerAndIndex)
{
    SetArgs({"program", "--flagged", "on", "-a", "--verbose"});
    EXPECT_EQ(Next("a", g_Options), 0);
    EXPECT_EQ(g_Flag, 'f');
    EXPECT_STREQ(m_State.m_Optarg, "on");
    EXPECT_EQ(m_Index, 4);
    EXPECT_EQ(Next("a", g_Options), 'a');
    EXPECT_EQ(m_Index, -1) << "reset on entry";
    EXPECT_EQ(Next("a", g_Options), 'v');
    EXPECT_EQ(m_Index, 2);

    SetArgs({"program", "--verbose", "-a"});
    m_Index = 99;
    EXPECT_EQ(GetoptLongKeepIndex(Argc(), m_Argv.data(), "a", g_Options, &m_Index, &m_State), 'v');
    EXPECT_EQ(m_Index, 2);
    EXPECT_EQ(GetoptLongKeepIndex(Argc(), m_Argv.data(), "a", g_Options, &m_Index, &m_State), 'a');
    EXPECT_EQ(m_Index, 2) << "kept across a short option";

    SetArgs({"program", "--verbose"});
    GetOptStateInit(&m_State);
    EXPECT_EQ(GetOptLong(Argc(), m_Argv.data(), "", g_Options, nullptr, &m_State), 'v') << "index may be null";
}

// ---- Errors and diagnostics ----

TEST_F(GetoptTest, ErrorsResultsAndDiagnostics)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        const char* m_Options;
        i32 m_Result;
        i32 m_Optopt;
        i32 m_Optind; // after the error
        const char* m_Warning; // null: none
        const char* m_Stdout;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"p", "--mou"}, "", '?', 0, 2, "3 CORELIBS option `--mou' is ambiguous", "", "mount and mouse differ"},
        {{"p", "--mount"}, "", '?', 'm', 2, "3 CORELIBS option `--mount' requires an argument", "",
         "missing required argument at the end"},
        {{"p", "--mount"}, ":", ':', 'm', 2, nullptr, "", "leading ':' reports ':' silently"},
        {{"p", "--flagged"}, "", '?', 0, 2, "3 CORELIBS option `--flagged' requires an argument", "",
         "optopt 0 for an option with a flag pointer"},
        {{"p", "--verbose=1"}, "", '?', 'v', 2, "3 CORELIBS option `--verbose' doesn't allow an argument", "",
         "argument to an option that takes none"},
        {{"p", "--nope"}, "", '?', 0, 2, nullptr, "unrecognized option `--nope'", "unknown long option"},
        {{"p", "--=x"}, "", '?', 0, 2, nullptr, "unrecognized option `--=x'", "an empty name matches nothing"},
        {{"p", "-W", "nope"}, "W;", '?', 0, 3, nullptr, "unrecognized option `-W nope'", "unknown -W name"},
        {{"p", "-W"}, "W;", '?', 'W', 2, "3 CORELIBS option requires an argument -- W", "", "-W without a name"},
        {{"p", "-z"}, "ab", '?', 'z', 2, "3 CORELIBS invalid option -- z", "", "unknown short option"},
        {{"p", "-az"}, "ab", 'a', -1, 1, nullptr, "", "group: the known option first"},
        {{"p", "-c"}, "c:", '?', 'c', 2, "3 CORELIBS option requires an argument -- c", "",
         "missing short argument"},
        {{"p", "-c"}, ":c:", ':', 'c', 2, nullptr, "", "missing short argument, leading ':'"},
        {{"p", "-c"}, "-:c:", ':', 'c', 2, nullptr, "", "leading '-' then ':'"},
        {{"p", "-:"}, "a:", '?', ':', 2, "3 CORELIBS invalid option -- :", "", "':' is never an option"},
        {{"p", "-a-b"}, "ab", 'a', -1, 1, nullptr, "", "a dash inside a group: first the option before it"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetArgs(c.m_Args);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Next(c.m_Options, g_Options), c.m_Result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.m_Stdout);
        EXPECT_EQ(m_State.m_Optopt, c.m_Optopt);
        EXPECT_EQ(m_State.m_Optind, c.m_Optind);
        if (c.m_Warning && VD_LOG_ENABLED)
        {
            EXPECT_EQ(m_Warnings, std::vector<std::string>{c.m_Warning});
        }
        else
        {
            EXPECT_TRUE(m_Warnings.empty());
        }
    }
}

TEST_F(GetoptTest, ErrorsInsideGroupsAndParsingGoesOn)
{
    SetArgs({"program", "-az", "-a-b", "--mount"});
    EXPECT_EQ(ParseAll("ab", g_Options), "a ? a ? b ?");
    EXPECT_EQ(m_State.m_Optind, 4) << "a caller that goes on after an error reaches the end";
#if VD_LOG_ENABLED
    ASSERT_EQ(m_Warnings.size(), 3u);
    EXPECT_EQ(m_Warnings[1], "3 CORELIBS invalid option -- -");
#endif
}

TEST_F(GetoptTest, NothingWrittenWithDiagnosticsOff)
{
    const std::vector<std::vector<const char*>> inputs = {
        {"p", "--mou"}, {"p", "--mount"}, {"p", "--verbose=1"}, {"p", "--nope"}, {"p", "-z"}, {"p", "-c"},
        {"p", "-W"},
    };
    for (const auto& args : inputs)
    {
        SCOPED_TRACE(args[1]);
        SetArgs(args);
        m_State.m_Opterr = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Next("c:W;", g_Options), '?');
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(m_Warnings.empty());
    }
}

// ---- Malformed vectors and states ----

TEST_F(GetoptTest, MalformedInputEndsCleanly)
{
    // A null entry before argc ends the vector.
    SetArgs({"program", "-a", "x", "-b"});
    m_Argv[2] = nullptr;
    EXPECT_EQ(ParseAll("ab", g_Options), "a");
    m_Argv[2] = m_Storage[2].data();

    // A missing argument at a null entry is missing, not read past.
    SetArgs({"program", "-c", "x"});
    m_Argv[2] = nullptr;
    EXPECT_EQ(Next("c:", g_Options), '?');

    SetArgs({"program", "-a"});
    EXPECT_EQ(GetoptLong(0, m_Argv.data(), "a", g_Options, &m_Index, &m_State), -1) << "argc 0";
    EXPECT_EQ(GetoptLong(2, nullptr, "a", g_Options, &m_Index, &m_State), -1) << "no vector";
    EXPECT_EQ(GetoptLong(Argc(), m_Argv.data(), nullptr, nullptr, &m_Index, &m_State), '?') << "no options";

    // An index beyond the vector ends the options instead of reading past it.
    SetArgs({"program", "x", "-a"});
    m_State.m_Optind = 50;
    EXPECT_EQ(Next("a", g_Options), -1);
    EXPECT_EQ(m_State.m_Optind, 3);
}

TEST_F(GetoptTest, RestartsAndStaleState)
{
    // Stop inside a group, then swap in a shorter vector: the old position is not followed.
    SetArgs({"program", "-abc"});
    EXPECT_EQ(Next("abc", g_Options), 'a');
    std::string shorter = "-b";
    m_Argv[1] = shorter.data();
    EXPECT_EQ(Next("abc", g_Options), 'b');
    EXPECT_EQ(Next("abc", g_Options), -1);

    // m_Optind 0 restarts from the first argument.
    SetArgs({"program", "x", "-a", "y", "-b"});
    EXPECT_EQ(Next("ab", g_Options), 'a');
    m_State.m_Optind = 0;
    EXPECT_EQ(ParseAll("ab", g_Options), "a b");
    EXPECT_EQ(Order(), "program -a -b x y");

    // A restart at index 1 without a reset, after skipping arguments: the old window is dropped.
    SetArgs({"program", "x", "y", "-a", "z"});
    EXPECT_EQ(Next("a", g_Options), 'a');
    m_State.m_Optind = 1;
    EXPECT_EQ(ParseAll("a", g_Options), "a");
    EXPECT_EQ(Order(), "program -a x y z");

    // A fresh record after an abandoned parse starts clean.
    SetArgs({"program", "-ab", "-c"});
    EXPECT_EQ(Next("abc", g_Options), 'a');
    GetoptInitState(&m_State);
    EXPECT_EQ(ParseAll("abc", g_Options), "a b c");
}
