// Test helper base: between Start and Stop every log line (any thread) is handed to OnLine. Starts a
// silent log when none is running and shuts it down again; Stop puts the previous line callback back.
#pragma once

#include "libs/corelibs/base/log.h"

class CLogCaptureBase
{
public:
    CLogCaptureBase() = default;
    virtual ~CLogCaptureBase() = default;
    CLogCaptureBase(const CLogCaptureBase&) = delete;
    CLogCaptureBase& operator=(const CLogCaptureBase&) = delete;

protected:
    /// Called at the end of the derived constructor, once everything OnLine uses exists.
    void Start()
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
        LogSetCallback(&Forward, this);
    }
    /// Called at the start of the derived destructor, while everything OnLine uses still exists.
    void Stop()
    {
        LogSetCallback(m_PreviousCallback, m_PreviousData);
        if (m_OwnsLog)
            LogShutdown();
        m_OwnsLog = false;
    }
    /// One line; channel and message are never null.
    virtual void OnLine(i32 severity, const char* channel, const char* message) = 0;

private:
    static void Forward(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64,
                        void* data)
    {
        static_cast<CLogCaptureBase*>(data)->OnLine(severity, channel ? channel : "", message ? message : "");
    }

    LogCallback m_PreviousCallback = nullptr;
    void* m_PreviousData = nullptr;
    bool m_OwnsLog = false;
};
