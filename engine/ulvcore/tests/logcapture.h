// Test helper: records the log lines written while it lives (the log is started on first use).
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/log.h"

class CLogCapture
{
public:
    struct SLine
    {
        i32 m_Severity;
        std::string m_Channel;
        std::string m_Message;
    };

    CLogCapture()
    {
        if (!LogInitialized())
        {
            SLogInitParams params;
            LogInit(params);
        }
        LogGetCallback(&m_PreviousCallback, &m_PreviousData);
        LogSetCallback(&Record, this);
    }
    ~CLogCapture() { LogSetCallback(m_PreviousCallback, m_PreviousData); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    const std::vector<SLine>& Lines() const { return m_Lines; }
    /// Number of lines whose message contains the text.
    size_t Count(const char* text) const
    {
        size_t count = 0;
        for (const SLine& line : m_Lines)
            if (line.m_Message.find(text) != std::string::npos)
                ++count;
        return count;
    }
    bool Saw(const char* text) const { return Count(text) > 0; }
    void Clear() { m_Lines.clear(); }

private:
    static void Record(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                       void* data)
    {
        static_cast<CLogCapture*>(data)->m_Lines.push_back({severity, channel ? channel : "", message ? message : ""});
    }

    std::vector<SLine> m_Lines;
    LogCallback m_PreviousCallback = nullptr;
    void* m_PreviousData = nullptr;
};
