// Captures the log lines written during a test: "severity channel message" each.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "libs/corelibs/log.h"

/// Captures the log lines written during its lifetime (starting the log when it is not running).
class CLogCapture
{
public:
    CLogCapture()
    {
        Lines().clear();
        m_OwnLog = !LogInitialized();
        if (m_OwnLog)
            LogInit(SLogInitParams());
        LogGetCallback(&m_Previous, &m_PreviousData);
        LogSetCallback(Capture, nullptr);
    }
    ~CLogCapture()
    {
        LogSetCallback(m_Previous, m_PreviousData);
        if (m_OwnLog)
            LogShutdown();
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    bool Saw(const std::string& line) const
    {
        return std::find(Lines().begin(), Lines().end(), line) != Lines().end();
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }

private:
    static void Capture(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                        void*)
    {
        Lines().push_back(std::to_string(severity) + " " + (channel ? channel : "") + " " + (message ? message : ""));
    }
    bool m_OwnLog = false;
    LogCallback m_Previous = nullptr;
    void* m_PreviousData = nullptr;
};
