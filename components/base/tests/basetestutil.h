// Test helpers of the base services: a log capture and a fixture that owns the event system.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "components/base/event.h"
#include "libs/corelibs/log.h"

/// Captures every log line while alive.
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
        m_File = std::tmpfile();
        SLogStream stream{m_File, E_LOG_VERBOSE, 0, 0};
        SLogInitParams params;
        params.m_Stream0 = &stream;
        LogInit(params);
        LogSetCallback(&Record, this);
    }
    ~CLogCapture()
    {
        LogShutdown();
        std::fclose(m_File);
    }
    /// Number of lines on the channel whose message contains the text.
    size_t Count(const char* channel, const std::string& text) const
    {
        size_t count = 0;
        for (const SLine& line : m_Lines)
            if (line.m_Channel == channel && line.m_Message.find(text) != std::string::npos)
                ++count;
        return count;
    }
    void Clear() { m_Lines.clear(); }
    std::vector<SLine> m_Lines;

private:
    static void Record(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                       void* data)
    {
        static_cast<CLogCapture*>(data)->m_Lines.push_back({severity, channel, message});
    }
    FILE* m_File;
};

/// A log that writes nothing (safe from any thread) while alive.
class CQuietLog
{
public:
    CQuietLog()
    {
        m_File = std::tmpfile();
        SLogStream stream{m_File, E_LOG_NONE, 0, 0};
        SLogInitParams params;
        params.m_Stream0 = &stream;
        LogInit(params);
    }
    ~CQuietLog()
    {
        LogShutdown();
        std::fclose(m_File);
    }

private:
    FILE* m_File;
};

/// Owns a process-wide event system with small rings for the test's lifetime.
class CEventSystemTest : public ::testing::Test
{
protected:
    explicit CEventSystemTest(u32 dispatch = 64, u32 destroy = 64) : m_System(dispatch, destroy)
    {
        CEventSystem::Instance = &m_System;
    }
    ~CEventSystemTest() override { CEventSystem::Instance = nullptr; }

    CEventSystem m_System;
};

/// A handler that counts its calls and runs an optional action on each.
class CCountingHandler : public NEvent::CEventHandler
{
public:
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override
    {
        ++m_Calls;
        m_LastRecord = record;
        m_LastArguments = arguments;
        if (m_Action)
            m_Action(record);
    }
    u32 m_Calls = 0;
    const NEvent::SEventRecord* m_LastRecord = nullptr;
    NEvent::SEventArguments m_LastArguments;
    std::function<void(const NEvent::SEventRecord*)> m_Action;
};
