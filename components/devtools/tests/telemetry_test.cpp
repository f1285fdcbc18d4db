// Telemetry without its client library: settings, group masks, console commands and the plot registry.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "components/base/consoleregistry.h"
#include "components/devtools/telemetry.h"
#include "libs/testsupport/logcapture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
/// Registers the telemetry commands with a console of its own (once per process, as the program does)
/// and restores the settings each test changes.
class Telemetry : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Console = new Base::CConsoleRegistry();
        Base::SetConsole(s_Console);
        TelemetryRegisterCommands();
    }
    static void TearDownTestSuite()
    {
        Base::SetConsole(nullptr);
        delete s_Console;
        s_Console = nullptr;
    }
    void SetUp() override { m_Mask = GetTelemetryCaptureMask(); }
    void TearDown() override { SetTelemetryCaptureMask(m_Mask); }

    static std::string Run(const char* name, std::vector<std::string> arguments)
    {
        Base::IConsoleCommand* command = s_Console->FindCommand(name);
        if (!command)
            return "<no command>";
        std::string result;
        command->Execute(arguments, result);
        return result;
    }

    static Base::CConsoleRegistry* s_Console;
    u32 m_Mask = 0;
};
Base::CConsoleRegistry* Telemetry::s_Console = nullptr;
} // namespace

TEST_F(Telemetry, InitWithoutTheLibraryFailsWithError3)
{
    CLogCapture log;
    const char* argv[] = {"VordaleKwy", "-tm_enable_group", "threads", "-tm_server:profiler.local", "-tm_record"};
    SetTelemetryCaptureMask(TELEMETRY_DEFAULT_CAPTURE_MASK);
    EXPECT_FALSE(TelemetryInit("VordaleKwy test", 5, argv));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("FAILED to initialize telemetry system (err=3)"));
#endif
    EXPECT_EQ(GetTelemetryCaptureMask(), TELEMETRY_DEFAULT_CAPTURE_MASK | 0x2000u) << "group as the next argument";
    EXPECT_STREQ(TelemetryGetTarget(), "profiler.local");
    EXPECT_FALSE(TelemetryIsConnected());
    TelemetryNameCurrentThread(); // nothing to call: must simply return
    TelemetryLogSink(2, "IO", "text");
    TelemetryShutdown();
}

TEST_F(Telemetry, EnableGroupOptionForms)
{
    struct SCase
    {
        std::vector<const char*> m_Arguments;
        u32 m_Added;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"-tm_enable_group=threads"}, 0x2000, "one separator character, then the group"},
        {{"-tm_enable_group", "threads"}, 0x2000, "the group as the next argument"},
        {{"-tm_enable_group:plots", "-tm_enable_group", "gos"}, 0x208000, "both forms together"},
        {{"-tm_enable_group"}, 0, "a trailing option without a group is ignored"},
        {{"-tm_enable_group=character"}, 0, "the command's name is not the group's name"},
        {{"-tm_enable_group=animation"}, 0x100, "the animation group"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetTelemetryCaptureMask(0);
        TelemetryInit("test", i32(c.m_Arguments.size()), c.m_Arguments.data());
        EXPECT_EQ(GetTelemetryCaptureMask(), c.m_Added);
    }
}

TEST_F(Telemetry, ConnectCommandTexts)
{
    CLogCapture log;
    struct SCase
    {
        std::vector<std::string> m_Arguments;
        const char* m_Result;
        const char* m_Target; ///< the target afterwards, null: unchanged
        u32 m_Kind;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"tcp", "host.a", "4800"}, "FAILED to connect to telemetry to host.a:4800 (err=3)", "host.a",
         E_TELEMETRY_CONNECTION_TCP, "tcp with host and port"},
        {{"tcp"},
         "\"tcp\" requires at least one more argument that is expected to be a hostname or ip, a third argument is "
         "optional and is expected to be a port number.",
         nullptr, E_TELEMETRY_CONNECTION_TCP, "tcp alone changes nothing"},
        {{"tcp", "h", "port"},
         "\"tcp\" requires at least one more argument that is expected to be a hostname or ip, a third argument is "
         "optional and is expected to be a port number.",
         nullptr, E_TELEMETRY_CONNECTION_TCP, "a port that is no number changes nothing"},
        {{"file", "capture"}, "FAILED to open telemetry stream to file capture.tmcap (err=3)", "capture.tmcap",
         E_TELEMETRY_CONNECTION_FILE, "a name without a dot gets the capture extension"},
        {{"file", "capture.bin"}, "FAILED to open telemetry stream to file capture.bin (err=3)", "capture.bin",
         E_TELEMETRY_CONNECTION_FILE, "a name with a dot is kept"},
        {{"file"},
         "\"file\" argument requires one more argument that is expected to be a file name to record too.", nullptr,
         E_TELEMETRY_CONNECTION_FILE, "file needs exactly one name"},
        {{"tcp", "other.host"}, "FAILED to connect to telemetry to other.host:4800 (err=3)", "other.host",
         E_TELEMETRY_CONNECTION_TCP, "tcp after a file connection switches back to the network"},
        {{"udp"}, "Unknown first argument to telemetry.connect, got \"udp\" expected either \"file\" or \"tcp\".",
         nullptr, E_TELEMETRY_CONNECTION_TCP, "an unknown kind"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string before = TelemetryGetTarget();
        EXPECT_EQ(Run("telemetry.connect", c.m_Arguments), c.m_Result);
        EXPECT_EQ(TelemetryGetTarget(), std::string(c.m_Target ? c.m_Target : before.c_str()));
        EXPECT_EQ(TelemetryGetConnectionKind(), c.m_Kind);
    }
    EXPECT_EQ(TelemetryGetPort(), 4800);
}

TEST_F(Telemetry, FileCapturesStayInsideTheCaptureFolder)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase refused[] = {
        {"../escape", "a parent step"},
        {"/etc/passwd", "an absolute path"},
        {"sub/name", "a separator"},
        {"sub\\name", "a backslash"},
        {"a..b", "two dots in a row"},
        {"c:name", "a drive or scheme colon"},
        {"bad\nname", "a control character"},
    };
    for (const SCase& c : refused)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string before = TelemetryGetTarget();
        const std::string result = Run("telemetry.connect", {"file", c.m_Name});
        EXPECT_EQ(result.rfind("\"file\" argument must be a plain file name", 0), 0u) << result;
        EXPECT_EQ(TelemetryGetTarget(), before) << "nothing changed";
        EXPECT_FALSE(TelemetryIsCaptureName(c.m_Name));
    }
    EXPECT_TRUE(TelemetryIsCaptureName("capture.tmcap"));
    EXPECT_FALSE(TelemetryIsCaptureName(std::string(256, 'a').c_str())) << "too long";
}

TEST_F(Telemetry, DisconnectWithoutAConnection)
{
    EXPECT_EQ(Run("telemetry.disconnect", {}), "Not Connected");
}

TEST_F(Telemetry, GroupCommandsFlipTheirBit)
{
    SetTelemetryCaptureMask(0x0FFF);
    EXPECT_EQ(Run("telemetry.group.render", {}), "telemetry.group.render is off.");
    EXPECT_EQ(GetTelemetryCaptureMask(), 0x0FFDu);
    EXPECT_EQ(Run("telemetry.group.render", {}), "telemetry.group.render is on.");
    EXPECT_EQ(GetTelemetryCaptureMask(), 0x0FFFu) << "two toggles return to the earlier mask";
    struct SCase
    {
        const char* m_Argument;
        const char* m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"clear", "telemetry.group.render is off.", "clear"},
        {"1", "telemetry.group.render is on.", "1 sets"},
        {"0", "telemetry.group.render is off.", "0 clears"},
        {"set", "telemetry.group.render is on.", "set"},
        {"maybe", "telemetry.group.render is on.", "anything else changes nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Run("telemetry.group.render", {c.m_Argument}), c.m_Result);
    }
}

TEST_F(Telemetry, CommandsAreRegisteredOnceWithTheirMenuEntries)
{
    EXPECT_EQ(s_Console->GetCommandCount(), 23u) << "21 group commands, connect and disconnect";
    TelemetryRegisterCommands();
    EXPECT_EQ(s_Console->GetCommandCount(), 23u) << "only the first call registers";
    EXPECT_EQ(s_Console->FindCommand("telemetry.group.ui"), nullptr) << "the ui group has no command";
    Base::IConsoleCommand* character = s_Console->FindCommand("telemetry.group.character");
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->GetDefaultValue(), "Dev|Performance|Telemetry|Toggle Characters And Animation");
    EXPECT_EQ(character->GetCommandType(), 6u);
    std::string help = "untouched";
    character->GetHelp(help);
    EXPECT_EQ(help, "untouched");
    EXPECT_EQ(s_Console->FindCommand("telemetry.connect")->GetDefaultValue(), "");
}

TEST(TelemetryThreadMask, IsPerThread)
{
    u32 old = GetThreadProfileCategory();
    SetThreadProfileCategory(old | 0x200);
    u32 seen_elsewhere = 1;
    std::thread other([&] { seen_elsewhere = GetThreadProfileCategory(); });
    other.join();
    EXPECT_EQ(GetThreadProfileCategory(), old | 0x200);
    EXPECT_EQ(seen_elsewhere, 0u);
    SetThreadProfileCategory(old);
}

TEST(TelemetryPlots, RegistryNamesReuseAndRemoval)
{
    i32 a = 0;
    f32 b = 0;
    TelemetryPlotInt(&a, 0x8000, "count", "instances", "n");
    TelemetryPlotFloat(&b, 0x8000, "speed", "vehicles", nullptr);
    ASSERT_EQ(TelemetryGetPlotCount(), 2u);
    EXPECT_STREQ(TelemetryGetPlot(0)->m_Name, "instances/count(n)");
    EXPECT_STREQ(TelemetryGetPlot(1)->m_Name, "vehicles/speed");
    EXPECT_EQ(TelemetryGetPlot(1)->m_Kind, u32(E_TELEMETRY_PLOT_FLOAT));

    TelemetryPlotInt(&a, 0x1, "renamed", nullptr, nullptr);
    EXPECT_EQ(TelemetryGetPlotCount(), 2u) << "the same source reuses its entry";
    EXPECT_STREQ(TelemetryGetPlot(0)->m_Name, "renamed");

    const std::string long_name(100, 'n');
    TelemetryPlotInt(&a, 0x1, long_name.c_str(), nullptr, nullptr);
    EXPECT_EQ(std::strlen(TelemetryGetPlot(0)->m_Name), 63u) << "cut to 63 characters";

    TelemetryUnplot(&a);
    ASSERT_EQ(TelemetryGetPlotCount(), 1u);
    EXPECT_EQ(TelemetryGetPlot(0)->m_Source, &b) << "the last entry moved into the hole";
    TelemetryUnplot(&b);

    i32 many[TELEMETRY_MAX_PLOTS + 1];
    for (i32& value : many)
        TelemetryPlotInt(&value, 0, "v", nullptr, nullptr);
    EXPECT_EQ(TelemetryGetPlotCount(), TELEMETRY_MAX_PLOTS) << "the 65th is not registered";
    for (i32& value : many)
        TelemetryUnplot(&value);
    EXPECT_EQ(TelemetryGetPlotCount(), 0u);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    TelemetryPlotInt(nullptr, 0, "x", nullptr, nullptr);
    TelemetryPlotInt(&a, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(recorder.Saw("pvar != NULL"));
    EXPECT_TRUE(recorder.Saw("varname != NULL"));
    EXPECT_EQ(TelemetryGetPlotCount(), 0u);
#endif
}
