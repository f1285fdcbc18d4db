// Log line layout, levels, channel overrides, filters, the callback and the assert handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::string ReadAll(FILE* f)
{
    std::fflush(f);
    std::string text;
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    return text;
}

struct SCallbackLine
{
    i32 m_Severity;
    std::string m_Channel;
    std::string m_Message;
    bool m_Enabled;
    i32 m_Indent;
};

void RecordLine(i32 severity, const char* channel, const char*, const char* message, bool enabled, u32, i32 indent,
                u64, void* data)
{
    static_cast<std::vector<SCallbackLine>*>(data)->push_back({severity, channel, message, enabled, indent});
}

// A logger over two temporary files; restores the process state afterwards.
class LogTest : public ::testing::Test
{
protected:
    void Init(i32 level0, i32 level1, u8 location = 0, u8 time = 0)
    {
        m_File0 = std::tmpfile();
        m_File1 = std::tmpfile();
        SLogStream s0{m_File0, level0, location, time};
        SLogStream s1{m_File1, level1, location, time};
        SLogInitParams params;
        params.m_Stream0 = &s0;
        params.m_Stream1 = &s1;
        LogInit(params);
        ASSERT_TRUE(LogInitialized());
    }
    void TearDown() override
    {
        if (LogInitialized())
            LogShutdown();
        if (m_File0)
            std::fclose(m_File0);
        if (m_File1)
            std::fclose(m_File1);
    }
    FILE* m_File0 = nullptr;
    FILE* m_File1 = nullptr;
};
} // namespace

// ---- Layout ----

TEST_F(LogTest, LineLayoutWithLocationAndTime)
{
    Init(5, 0, 1, 1);
    LogIndent();
    LogPrint(E_LOG_WARNING, "TDF", "src/tdf.cpp", 42, "bad %s", "magic");
    LogUnindent();
    std::string text = ReadAll(m_File0);
    // " <file>(<line>): WARNING:    TDF: <sss.mmm>: message\n"
    const std::string head = " src/tdf.cpp(42): WARNING:    TDF:   0.";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(head.size() + 3), ": bad magic\n") << text;
}

TEST_F(LogTest, SeverityPrefixesAndIndentationCap)
{
    Init(5, 0);
    struct SCase
    {
        i32 m_Severity;
        i32 m_Depth;
        const char* m_Expected;
        const char* m_pWhy;
    } cases[] = {
        {E_LOG_ASSERT, 0, " ASSERT:   C: m\n", "assert prefix, no indentation"},
        {E_LOG_ERROR, 1, " ERROR:      C: m\n", "two spaces per step"},
        {E_LOG_INFO, 5, " INFO:               C: m\n", "depth 5 gives ten spaces"},
        {E_LOG_VERBOSE, 7, " VERBOSE:            C: m\n", "depth 7 is capped like depth 5"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::FILE* f = std::tmpfile();
        LogGetStream(LogGetContext(), 0)->m_File = f;
        for (int i = 0; i < c.m_Depth; ++i)
            LogIndent();
        LogPrint(c.m_Severity, "C", "f.cpp", 1, "m");
        for (int i = 0; i < c.m_Depth; ++i)
            LogUnindent();
        EXPECT_EQ(ReadAll(f), c.m_Expected);
        std::fclose(f);
    }
    LogGetStream(LogGetContext(), 0)->m_File = m_File0;
}

TEST_F(LogTest, MessagesAreCutAt1023Characters)
{
    Init(5, 0);
    std::string longText(3000, 'x');
    LogPrint(E_LOG_ERROR, "C", "f.cpp", 1, "%s", longText.c_str());
    std::string text = ReadAll(m_File0);
    EXPECT_EQ(text, " ERROR:    C: " + std::string(1023, 'x') + "\n");
}

// ---- Levels ----

TEST_F(LogTest, StreamAndChannelLevels)
{
    Init(5, 3);
    LogSetChannelLevel("QUIET", 2);
    LogPrint(E_LOG_WARNING, "QUIET", "f", 1, "w-quiet");
    LogPrint(E_LOG_ERROR, "QUIET", "f", 1, "e-quiet");
    LogPrint(E_LOG_ASSERT, "QUIET", "f", 1, "a-quiet");
    LogPrint(E_LOG_INFO, "OTHER", "f", 1, "i-other");
    LogPrint(E_LOG_WARNING, "OTHER", "f", 1, "w-other");
    std::string s0 = ReadAll(m_File0), s1 = ReadAll(m_File1);
    EXPECT_EQ(s0.find("w-quiet"), std::string::npos) << "channel level 2 suppresses warnings even at stream level 5";
    EXPECT_EQ(s1.find("w-quiet"), std::string::npos);
    EXPECT_NE(s0.find("e-quiet"), std::string::npos);
    EXPECT_NE(s1.find("e-quiet"), std::string::npos);
    EXPECT_NE(s1.find("a-quiet"), std::string::npos);
    EXPECT_NE(s0.find("i-other"), std::string::npos) << "unlisted channels follow the stream level";
    EXPECT_EQ(s1.find("i-other"), std::string::npos);
    EXPECT_NE(s1.find("w-other"), std::string::npos);

    LogRemoveChannelLevel("QUIET");
    LogRemoveChannelLevel("NEVER_SET"); // absent: nothing happens
    LogPrint(E_LOG_WARNING, "QUIET", "f", 1, "w-again");
    EXPECT_NE(ReadAll(m_File0).find("w-again"), std::string::npos);
}

TEST_F(LogTest, StreamWithoutFileOrLevelZeroIsSilent)
{
    FILE* f = std::tmpfile();
    SLogStream noFile{nullptr, 5, 0, 0};
    SLogStream levelZero{f, 0, 0, 0};
    SLogInitParams params;
    params.m_Stream0 = &noFile;
    params.m_Stream1 = &levelZero;
    LogInit(params);
    LogPrint(E_LOG_ASSERT, "C", "f", 1, "nothing");
    EXPECT_EQ(LogGetStream(LogGetContext(), 0)->m_Level, 0);
    EXPECT_EQ(ReadAll(f), "");
    LogShutdown();
    std::fclose(f);
}

// ---- Filters and callback ----

TEST_F(LogTest, VerboseFiltersAndCallbackSeesDisabledLines)
{
    Init(5, 0);
    std::vector<SCallbackLine> lines;
    LogSetCallback(&RecordLine, &lines);
    LogSetFilters(nullptr, 0, "NOISY", 1);
    LogPrint(E_LOG_VERBOSE, "NOISY_CHANNEL", "f", 1, "hidden");
    LogPrint(E_LOG_VERBOSE, "CALM", "f", 1, "shown");
    LogPrint(E_LOG_ERROR, "NOISY_CHANNEL", "f", 1, "errors pass filters");
    std::string text = ReadAll(m_File0);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("shown"), std::string::npos);
    EXPECT_NE(text.find("errors pass filters"), std::string::npos);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].m_Enabled);
    EXPECT_EQ(lines[0].m_Message, "hidden");
    EXPECT_TRUE(lines[1].m_Enabled);

    // Include filter on the file path.
    LogSetFilters("wanted/", 0, nullptr, 0);
    LogPrint(E_LOG_VERBOSE, "X", "src/wanted/a.cpp", 1, "file-in");
    LogPrint(E_LOG_VERBOSE, "X", "src/other/a.cpp", 1, "file-out");
    text = ReadAll(m_File0);
    EXPECT_NE(text.find("file-in"), std::string::npos);
    EXPECT_EQ(text.find("file-out"), std::string::npos);
}

TEST_F(LogTest, OverlongFilterIsCutWithWarning)
{
    Init(5, 0);
    std::string filter(600, 'f');
    LogSetFilters(filter.c_str(), 0, nullptr, 0);
#if VD_LOG_ENABLED
    EXPECT_NE(ReadAll(m_File0).find("LOGGER: The filter was truncated to 511 chars to fit in buffer"), std::string::npos);
#endif
}

TEST_F(LogTest, ConcurrentLinesNeverInterleave)
{
    Init(5, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                LogPrint(E_LOG_INFO, "MT", "f", 1, "thread %d line %d end", t, i);
        });
    for (std::thread& th : threads)
        th.join();
    std::string text = ReadAll(m_File0);
    size_t count = 0, pos = 0;
    while ((pos = text.find('\n', pos)) != std::string::npos)
    {
        ++count;
        ++pos;
    }
    EXPECT_EQ(count, 1600u);
    size_t start = 0;
    while (start < text.size())
    {
        size_t eol = text.find('\n', start);
        std::string line = text.substr(start, eol - start);
        EXPECT_EQ(line.rfind(" INFO:     MT: thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
        start = eol + 1;
    }
}

// ---- Asserts ----

TEST(Assert, NoHandlerMeansBreak)
{
    AssertHandler previous = AssertSetHandler(nullptr);
    EXPECT_EQ(AssertGetHandler(), nullptr);
    EXPECT_TRUE(AssertFailed("f.cpp", 3, "x"));
    EXPECT_TRUE(AssertFailedFormat("f.cpp", 3, "x", "%d", 1));
    AssertSetHandler(previous);
}

TEST(Assert, RecorderSeesExpressionFileLineAndMessage)
{
    CAssertRecorder recorder;
    int capacity = 1, size = 2;
    VD_ASSERT(capacity >= size);
    VD_ASSERT_MSG(capacity >= size, "need %d", size);
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(recorder.Count(), 2u);
    EXPECT_EQ(recorder.Asserts()[0].m_Expression, "capacity >= size");
    EXPECT_FALSE(recorder.Asserts()[0].m_HasMessage);
    EXPECT_EQ(recorder.Asserts()[1].m_Message, "need 2");
    EXPECT_NE(recorder.Asserts()[0].m_File.find("log_test.cpp"), std::string::npos);
#endif
}

TEST_F(LogTest, LogAssertHandlerWritesAssertLine)
{
    AssertHandler previous = AssertSetHandler(nullptr);
    Init(5, 0);
    EXPECT_EQ(AssertGetHandler(), &LogAssertHandler) << "LogInit installs its handler when none is installed";
    EXPECT_TRUE(AssertFailed("a.cpp", 12, "ptr != 0"));
    EXPECT_TRUE(AssertFailedFormat("a.cpp", 13, "ok", "why %d", 7));
    std::string text = ReadAll(m_File0);
    EXPECT_NE(text.find(" ASSERT:   ASSERT: a.cpp:12 ptr != 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" ASSERT:   ASSERT: a.cpp:13 ok, why 7\n"), std::string::npos) << text;
    LogShutdown();
    EXPECT_EQ(AssertGetHandler(), &LogAssertHandler) << "LogShutdown leaves the handler in place";
    AssertSetHandler(previous);
}

TEST_F(LogTest, LogInitKeepsAnInstalledHandler)
{
    AssertHandler before = AssertGetHandler();
    ASSERT_NE(before, nullptr);
    Init(5, 0);
    EXPECT_EQ(AssertGetHandler(), before);
}

TEST(LogUninitialised, NoticeOnceThenBareMessages)
{
    ASSERT_FALSE(LogInitialized());
    ::testing::internal::CaptureStderr();
    LogPrint(E_LOG_ERROR, "C", "f", 1, "first %d", 1);
    LogPrint(E_LOG_ERROR, "C", "f", 1, "second");
    std::string err = ::testing::internal::GetCapturedStderr();
    // The notice is printed once per process; another test may already have triggered it.
    const std::string notice = "Trying to write to an uninitialized log. Use LogInit() to get rid of this message.\n";
    if (err.rfind(notice, 0) == 0)
        err = err.substr(notice.size());
    EXPECT_EQ(err, "first 1\nsecond\n");
}

TEST(LogUninitialised, SetUpCallsReportWithoutContext)
{
    CAssertRecorder recorder;
    LogSetChannelLevel("X", 1);
    LogSetCallback(nullptr, nullptr);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_TRUE(recorder.Saw("LogInit has not been run!"));
#endif
}
