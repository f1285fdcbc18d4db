// Test helper: records the log lines written while it lives (the log is started on first use).
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/base/log.h"
#include "libs/testsupport/logcapturebase.h"

class CLogCapture : public CLogCaptureBase
{
public:
    struct SLine
    {
        i32 m_Severity;
        std::string m_Channel;
        std::string m_Message;
    };

    CLogCapture() { Start(); }
    ~CLogCapture() override { Stop(); }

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
    void OnLine(i32 severity, const char* channel, const char* message) override
    {
        m_Lines.push_back({severity, channel, message});
    }

    std::vector<SLine> m_Lines;
};
