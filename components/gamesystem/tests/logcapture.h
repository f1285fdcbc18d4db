// Test helper: collects the log lines written while it is alive (any thread), as "CHANNEL: text".
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "libs/corelibs/log.h"

/// The number of lines a test expects: builds without the log write none.
constexpr size_t LOGGED(size_t count)
{
    return VD_LOG_ENABLED ? count : 0;
}

class CLogCapture
{
public:
    CLogCapture()
    {
        if (!LogInitialized())
        {
            // Lines go only to the capture.
            static SLogStream s_None{nullptr, 0, 0, 0};
            SLogInitParams params;
            params.m_Stream0 = &s_None;
            params.m_Stream1 = &s_None;
            LogInit(params);
            m_OwnsLog = true;
        }
        LogGetCallback(&m_PreviousCallback, &m_PreviousData);
        LogSetCallback(&Record, this);
    }
    ~CLogCapture()
    {
        LogSetCallback(m_PreviousCallback, m_PreviousData);
        if (m_OwnsLog)
            LogShutdown();
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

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
    static void Record(i32 severity, const char* channel, const char* file, const char* message, bool enabled, u32 line,
                       i32 indent, u64 time_ms, void* data)
    {
        (void)severity, (void)file, (void)enabled, (void)line, (void)indent, (void)time_ms;
        CLogCapture* self = static_cast<CLogCapture*>(data);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Lines.push_back(std::string(channel ? channel : "") + ": " + (message ? message : ""));
    }

    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    LogCallback m_PreviousCallback = nullptr;
    void* m_PreviousData = nullptr;
    bool m_OwnsLog = false;
};
