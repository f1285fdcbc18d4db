// Test helper: the one log capture every test uses. Records the log lines written while it lives (from any
// thread; the log is started on first use) and answers count and contains queries on them.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "libs/corelibs/base/log.h"
#include "libs/testsupport/logcapturebase.h"

/// The number of lines a test expects: builds without the log write none.
constexpr size_t LOGGED(size_t count)
{
    return VD_LOG_ENABLED ? count : 0;
}

// Threads: lines may arrive on any thread while the queries run on the test's thread; a mutex guards the lines.
class CLogCapture : public CLogCaptureBase
{
public:
    struct SLine
    {
        i32 m_Severity;
        std::string m_Channel;
        std::string m_Message;
        /// The line as "CHANNEL: message", the text the queries search.
        std::string Text() const { return m_Channel + ": " + m_Message; }
    };

    CLogCapture() { Start(); }
    ~CLogCapture() override { Stop(); }

    /// A copy of the lines recorded so far, oldest first.
    std::vector<SLine> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    /// Number of lines whose "CHANNEL: message" text contains the text (on the channel, when one is given).
    size_t Count(const std::string& text, const char* channel = nullptr) const
    {
        size_t count = 0;
        for (const SLine& line : Lines())
            count += Matches(line, text, channel) ? 1 : 0;
        return count;
    }
    /// True when some line contains the text (on the channel, when one is given).
    bool Contains(const std::string& text, const char* channel = nullptr) const { return Count(text, channel) > 0; }
    /// The former name of Contains, kept only until tests still being changed elsewhere move to Contains.
    bool Saw(const std::string& text, const char* channel = nullptr) const { return Contains(text, channel); }
    /// Index of the first line that contains the text, or -1.
    long IndexOf(const std::string& text) const
    {
        const std::vector<SLine> lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (Matches(lines[i], text, nullptr))
                return long(i);
        return -1;
    }
    /// Every line as "CHANNEL: message\n", for failure messages.
    std::string All() const
    {
        std::string all;
        for (const SLine& line : Lines())
            all += line.Text() + "\n";
        return all;
    }
    /// Forgets the lines recorded so far.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.clear();
    }
    /// Expects a line containing the text (on the channel, when one is given); passes where the build has no
    /// log.
    void ExpectLogged(const std::string& text, const char* channel = nullptr) const
    {
#if VD_LOG_ENABLED
        EXPECT_TRUE(Contains(text, channel)) << "expected a log line containing \"" << text << "\""
                                             << (channel ? " on " : "") << (channel ? channel : "") << "; lines:\n"
                                             << All();
#else
        (void)text;
        (void)channel;
#endif
    }

private:
    static bool Matches(const SLine& line, const std::string& text, const char* channel)
    {
        return (!channel || line.m_Channel == channel) && line.Text().find(text) != std::string::npos;
    }

    void OnLine(i32 severity, const char* channel, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back({severity, channel, message});
    }

    mutable std::mutex m_Mutex;
    std::vector<SLine> m_Lines;
};
