// The option record from command lines: values, defaults, the first "-j", the last "-buttfile=", and
// clear errors for malformed values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "application/application.h"
#include "application/options.h"

namespace
{
SProgramOptionsResult Parse(std::vector<const char*> args, SProgramOptions* options)
{
    args.insert(args.begin(), "VordaleKwy");
    return ProgramOptionsParse(i32(args.size()), args.data(), options);
}

TEST(OptionsTest, DefaultsWithoutArguments)
{
    SProgramOptions options;
    ASSERT_TRUE(Parse({}, &options).m_Ok);
    EXPECT_EQ(CPU_FRAGMENT_THREADS_UNLIMITED, options.m_CpuFragmentThreads);
    EXPECT_EQ(255u, options.m_ReserveNumber);
    EXPECT_EQ(0u, options.m_Frames);
    EXPECT_EQ(-1, options.m_Display.m_Width);
    EXPECT_EQ(-1, options.m_CrashReporter.m_Enabled);
    EXPECT_STREQ("", options.m_Buttfile);
}

TEST(OptionsTest, ValuesReachTheRecord)
{
    SProgramOptions o;
    ASSERT_TRUE(Parse({"/width=1280", "/height=720", "/fullscreen", "/vsync=1", "/dxadapter=2", "/lodfactor=1.5",
                       "/worldscene=worlds/reserve1", "-allowmultipleinstances", "-disableinputwhenoutoffocus",
                       "--ignore-all-asserts", "--disable-crash-reporter", "--enable-send-crash-report",
                       "--crash-report-uitype", "none", "--crash-reporter-host=reports.local", "-j4", "--frames=30",
                       "consolemenu", "reserve=7", "-bookmark=camp", "--uac_admin", "/nolandscape"},
                      &o)
                    .m_Ok);
    EXPECT_EQ(1280, o.m_Display.m_Width);
    EXPECT_EQ(720, o.m_Display.m_Height);
    EXPECT_EQ(1, o.m_Display.m_Fullscreen);
    EXPECT_EQ(1, o.m_Display.m_VSync);
    EXPECT_EQ(2, o.m_Display.m_Adapter);
    EXPECT_FLOAT_EQ(1.5f, o.m_Display.m_LodFactor);
    EXPECT_STREQ("worlds/reserve1", o.m_Display.m_WorldScene);
    EXPECT_EQ(1, o.m_Display.m_NoLandscape);
    EXPECT_EQ(1, o.m_AllowMultipleInstances);
    EXPECT_EQ(1, o.m_DisableInputWhenOutOfFocus);
    EXPECT_EQ(1, o.m_IgnoreAllAsserts);
    EXPECT_EQ(1, o.m_UacAdmin);
    EXPECT_EQ(0, o.m_CrashReporter.m_Enabled);
    EXPECT_EQ(1, o.m_CrashReporter.m_SendReport);
    EXPECT_STREQ("none", o.m_CrashReporter.m_UiType);
    EXPECT_STREQ("reports.local", o.m_CrashReporter.m_Host);
    EXPECT_EQ(4u, o.m_CpuFragmentThreads);
    EXPECT_EQ(30u, o.m_Frames);
    EXPECT_EQ(1, o.m_ConsoleMenu);
    EXPECT_EQ(7u, o.m_ReserveNumber);
    EXPECT_STREQ("camp", o.m_Bookmark);
}

TEST(OptionsTest, RepeatedOptions)
{
    SProgramOptions o;
    ASSERT_TRUE(Parse({"-j2", "-j9", "-buttfile=a.txt", "-buttfile=b.txt"}, &o).m_Ok);
    EXPECT_EQ(2u, o.m_CpuFragmentThreads) << "the first -j counts";
    EXPECT_STREQ("b.txt", o.m_Buttfile) << "the last -buttfile= wins";
}

TEST(OptionsTest, MalformedValuesAreRefusedWithTheArgument)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        i32 m_BadIndex;
        const char* m_Message;
        const char* m_Why;
    };
    const std::string long_scene = "/worldscene=" + std::string(300, 'w');
    const SCase cases[] = {
        {{"/width="}, 1, "'/width='", "empty number"},
        {{"/width=12px"}, 1, "expected a whole number from 1 to 16384", "trailing letters"},
        {{"/height=0"}, 1, "from 1 to 16384", "below the range"},
        {{"/ok", "--frames=-3"}, 2, "'--frames=-3'", "negative frame limit"},
        {{"--frames=99999999999999999999"}, 1, "--frames=", "overflowing number"},
        {{"-j"}, 1, "'-j'", "-j without its number"},
        {{"-jx"}, 1, "'-jx'", "-j with letters"},
        {{"/lodfactor=nan"}, 1, "expected a number", "NaN is not in any range"},
        {{"reserve=256"}, 1, "from 0 to 255", "reserve numbers are a byte"},
        {{"--crash-report-uitype"}, 1, "a value must follow", "text option at the end"},
        {{long_scene.c_str()}, 1, "too long", "a text longer than its field"},
        {{"/windowed", "--crash-report-uitype", "popup"}, 3, "'popup': the crash dialog type must be",
         "an unknown crash dialog type names the argument that gave it, not the program"},
        {{"--crash-report-uitype=popup", "/windowed"}, 1, "must be ui, msgbox or none",
         "an unknown crash dialog type given with '='"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        SProgramOptions o;
        const SProgramOptionsResult result = Parse(c.m_Args, &o);
        EXPECT_FALSE(result.m_Ok);
        EXPECT_EQ(c.m_BadIndex, result.m_BadArgument);
        EXPECT_NE(nullptr, std::strstr(result.m_Message, c.m_Message)) << result.m_Message;
    }
}

TEST(OptionsTest, OtherSystemsOptionsAndNearMissesAreLeftAlone)
{
    SProgramOptions o;
    ASSERT_TRUE(Parse({"--vfs-fs", "data", "-mem_tag", "--social-host=x", "/hx", "/fullscreenplease", "+connect_lobby",
                       "42", "--fmod_live_link"},
                      &o)
                    .m_Ok);
    EXPECT_EQ(0, o.m_Help) << "/hx is not /h";
    EXPECT_EQ(0, o.m_Display.m_Fullscreen);
}

/// The arguments ProgramOptionsForEachUnknown reports, in order.
std::vector<std::string> Unknown(std::vector<const char*> args)
{
    args.insert(args.begin(), "VordaleKwy");
    std::vector<std::string> unknown;
    const u32 count = ProgramOptionsForEachUnknown(
        i32(args.size()), args.data(),
        [](const char* argument, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(argument); },
        &unknown);
    EXPECT_EQ(count, unknown.size());
    return unknown;
}

TEST(OptionsTest, UnknownOptionsAreToldFromEverySystemsOnes)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        std::vector<std::string> m_Unknown;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"--frames=3", "/windowed", "-j2", "consolemenu", "reserve=4", "/h", "--help", "-h"}, {}, "the program's own"},
        {{"--crash-report-uitype", "none", "-buttfile", "x"}, {"-buttfile", "x"},
         "a text option takes the next argument; -buttfile needs its '='"},
        {{"-quickboot", "--quickboot", "-autostart", "--autostart", "--autorun_buttfile=steps",
          "-disable_closelocations"},
         {},
         "the game's start"},
        {{"--vfs-fs", "data", "--vfs-fs=other", "--vfs-archive", "a", "--vfs-port=80", "--vfs-timeout-fatal",
          "--vfs-timeout-warning=5"},
         {},
         "the file-system set-up's forms"},
        {{"--vfs-timeout-fatal", "5"}, {"5"}, "a cooldown takes its value only with '='"},
        {{"-mem_tag", "-mem_trace=trace.bin", "-mem_shark_min", "64", "-mem_shark_max128"}, {}, "memory options"},
        {{"--hashstring-server", "host:1", "--quit-on-assert", "--disable-assert-dialog"}, {}, "asserts and hashes"},
        {{"--frame=60", "--help=1", "-quickbot", "/whatever", "+connect_lobby", "5", "--frame=60"},
         {"--frame=60", "--help=1", "-quickbot", "/whatever", "+connect_lobby", "5"},
         "near misses and strangers, each once"},
        {{"--vfs-fs"}, {}, "a value option at the end is still known"},
        {{"-tm_record", "-tm_server:host", "-tm_enable_group", "render", "-tm_enable_group:ai", "/physicsmemory=leak"},
         {},
         "telemetry and the physics memory"},
        {{"-debug_resources"}, {"-debug_resources"}, "options of code the program does not run are unknown to it"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Unknown, Unknown(c.m_Args));
    }
}

TEST(OptionsTest, HelpAliasesSetTheHelpFlag)
{
    for (const char* word : {"/h", "--help", "-h"})
    {
        SCOPED_TRACE(word);
        SProgramOptions o;
        ASSERT_TRUE(Parse({word}, &o).m_Ok);
        EXPECT_EQ(1, o.m_Help);
    }
}

/// The help text as the program prints it.
std::string HelpText()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    if (!file)
        return std::string();
    ProgramOptionsPrintHelp(file);
    std::fclose(file);
    const std::string help(text, size);
    std::free(text);
    return help;
}

TEST(OptionsTest, HelpListsEveryOption)
{
    const std::string help = HelpText();
    for (const char* name : {"/failsafe", "/fullscreen", "/windowed", "/borderless", "/width=", "/height=",
                             "/refreshrate=", "/vsync=", "/dxadapter=", "/aniso=", "/shadowres=", "/ssao=",
                             "/posteffects=", "/lodfactor=", "/vignette=", "/worldscene=", "/nolandscape",
                             "/graphics-preset", "/h", "--uac_admin", "-openautomate", "-allowmultipleinstances",
                             "-disableinputwhenoutoffocus", "-mem_reserve", "--ignore-all-asserts",
                             "--disable-crash-reporter", "--frames=", "-quickboot", "-autostart",
                             "--autorun_buttfile=NAME", "--vfs-fs FOLDER", "--vfs-archive FOLDER", "--vfs-build PATH",
                             "--vfs-host HOST", "--vfs-fshost HOST", "--vfs-port PORT", "--vfs-timeout-fatal[=MS]",
                             "--hashstring-server HOST:PORT", "-jN", "--help", "Exit codes: 0"})
        EXPECT_NE(std::string::npos, help.find(name)) << name;
    EXPECT_EQ(std::string::npos, help.find("--quickboot")) << "other spellings are named on their option's line";
}

TEST(OptionsTest, TheReadmeListsTheHelpAsTheProgramPrintsIt)
{
    std::istringstream help(HelpText());
    // The README shows it indented by four blanks after the line that introduces it.
    std::ifstream readme(VORDALE_README);
    ASSERT_TRUE(readme.good()) << VORDALE_README;
    std::string line;
    while (std::getline(readme, line) && line.find("The options `VordaleKwy /h`") != 0)
    {
    }
    ASSERT_TRUE(std::getline(readme, line)) << "the README introduces the help";
    u32 compared = 0;
    for (std::string expected; std::getline(help, expected); ++compared)
    {
        ASSERT_TRUE(std::getline(readme, line)) << "the README ends before: " << expected;
        EXPECT_EQ(expected.empty() ? "" : "    " + expected, line);
    }
    EXPECT_GT(compared, 50u);
}

TEST(OptionsTest, DisplayOptionsApplyToTheDisplayConfiguration)
{
    struct SCase
    {
        std::vector<const char*> m_Args;
        u8 m_Fullscreen;
        i32 m_Width;
        i32 m_Height;
        const char* m_Why;
    };
    const SCase cases[] = {
        {{}, 0, 1920, 1080, "defaults"},
        {{"/width=800", "/height=600"}, 0, 800, 600, "windowed size"},
        {{"/fullscreen", "/width=2560"}, 1, 2560, 1080, "full-screen width"},
        {{"/fullscreen", "/failsafe"}, 0, 1920, 1080, "failsafe wins over full screen"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        SProgramOptions o;
        ASSERT_TRUE(Parse(c.m_Args, &o).m_Ok);
        SDisplayConfig config;
        DisplayConfigApplyOptions(&config, o.m_Display);
        EXPECT_EQ(c.m_Fullscreen, config.m_Fullscreen);
        EXPECT_EQ(c.m_Width, config.m_Width);
        EXPECT_EQ(c.m_Height, config.m_Height);
        EXPECT_STREQ("Corvane Engine", config.m_WindowTitle);
        EXPECT_EQ(-1, config.m_Adapter);
    }
}
} // namespace
