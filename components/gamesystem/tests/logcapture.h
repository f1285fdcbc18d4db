// Test helper: collects the log lines written while it is alive (any thread), as "CHANNEL: text".
#pragma once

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

class CLogCapture : public CLogCaptureBase
{
public:
    CLogCapture() { Start(); }
    ~CLogCapture() override { Stop(); }

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    /// Number of lines that contain the text.
    size_t Count(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    /// Index of the first line that contains the text, or -1.
    long IndexOf(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (lines[i].find(text) != std::string::npos)
                return long(i);
        }
        return -1;
    }

private:
    void OnLine(i32, const char* channel, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(std::string(channel) + ": " + message);
    }

    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};
