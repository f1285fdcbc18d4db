// Test helpers of the base services: a log capture and a fixture that owns the event system.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/events/event.h"
#include "components/filesystem/file.h"
#include "libs/testsupport/basetestsupport.h"
#include "libs/io/vfs.h"
#include "libs/testsupport/logcapture.h"
#include "libs/corelibs/base/log.h"

/// The shared log capture, with counts per channel.
class CChannelLogCapture : public CLogCapture
{
public:
    using CLogCapture::Count;
    /// Number of lines on the channel whose message contains the text.
    size_t Count(const char* channel, const std::string& text) const
    {
        size_t count = 0;
        for (const SLine& line : Lines())
            if (line.m_Channel == channel && line.m_Message.find(text) != std::string::npos)
                ++count;
        return count;
    }
};

/// Expectations on logged lines; builds without a log check nothing.
#if VD_LOG_ENABLED
#define EXPECT_LOG_COUNT(log, channel, text, count) EXPECT_EQ((log).Count(channel, text), size_t(count))
#define EXPECT_LOG_AT_LEAST(log, channel, text, count) EXPECT_GE((log).Count(channel, text), size_t(count))
#else
#define EXPECT_LOG_COUNT(log, channel, text, count) (void)(log)
#define EXPECT_LOG_AT_LEAST(log, channel, text, count) (void)(log)
#endif

/// Keeps the "EVENT" channel silent while alive (safe with posts from several threads).
class CQuietEventLog
{
public:
    CQuietEventLog()
    {
        if (!LogInitialized())
        {
            SLogInitParams params;
            LogInit(params);
        }
        LogSetChannelLevel("EVENT", E_LOG_NONE);
    }
    ~CQuietEventLog() { LogRemoveChannelLevel("EVENT"); }
    CQuietEventLog(const CQuietEventLog&) = delete;
    CQuietEventLog& operator=(const CQuietEventLog&) = delete;
};

/// A VFS over a scratch folder, installed for file streams while alive.
class CScratchVfs
{
public:
    CScratchVfs()
    {
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
        EXPECT_EQ(VfsMount(m_Vfs, "data", 1, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(),
                           E_VFS_MOUNT_KEY_END),
                  u32(E_VFS_ERROR_OK));
        SetFileHackVfs(m_Vfs);
    }
    ~CScratchVfs()
    {
        SetFileHackVfs(nullptr);
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
    }
    CScratchVfs(const CScratchVfs&) = delete;
    CScratchVfs& operator=(const CScratchVfs&) = delete;

    CBaseTestFolder m_Folder;
    SVfs* m_Vfs = nullptr;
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
