// Captures the log lines written during a test: "severity channel message" each.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "libs/corelibs/base/log.h"
#include "libs/testsupport/logcapturebase.h"

/// Captures the log lines written during its lifetime (starting the log when it is not running).
class CLogCapture : public CLogCaptureBase
{
public:
    CLogCapture()
    {
        Lines().clear();
        Start();
    }
    ~CLogCapture() override { Stop(); }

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
    void OnLine(i32 severity, const char* channel, const char* message) override
    {
        Lines().push_back(std::to_string(severity) + " " + channel + " " + message);
    }
};
