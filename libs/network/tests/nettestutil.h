// Test helpers for the network libraries: a log capture, a server-poll thread and a scripted loopback
// TCP peer that runs one handler per accepted connection.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/log.h"
#include "libs/testsupport/logcapturebase.h"
#include "libs/network/socket.h"

/// Records every log line (from any thread) while alive.
class CLogCapture : public CLogCaptureBase
{
public:
    CLogCapture() { Start(); }
    ~CLogCapture() override { Stop(); }

    /// Number of lines containing the text (on the channel, when one is given).
    int Count(const char* text, const char* channel = nullptr) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int n = 0;
        for (const auto& line : m_Lines)
            if (line.second.find(text) != std::string::npos && (!channel || line.first == channel))
                ++n;
        return n;
    }
    bool Saw(const char* text, const char* channel = nullptr) const { return Count(text, channel) > 0; }
    std::string All() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string text;
        for (const auto& line : m_Lines)
            text += line.first + ": " + line.second + "\n";
        return text;
    }

private:
    void OnLine(i32, const char* channel, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.emplace_back(channel, message);
    }
    mutable std::mutex m_Mutex;
    std::vector<std::pair<std::string, std::string>> m_Lines;
};

/// Runs `step` in a loop on a thread of its own until destroyed.
class CPollThread
{
public:
    explicit CPollThread(std::function<void()> step) : m_Step(std::move(step))
    {
        m_Thread = std::thread([this] {
            while (!m_Stop.load())
            {
                m_Step();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~CPollThread()
    {
        m_Stop = true;
        m_Thread.join();
    }

private:
    std::function<void()> m_Step;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

/// A loopback TCP peer: accepts connections on an ephemeral port of 127.0.0.1 and runs the handler
/// for each (blocking socket, 5-second receive time-out) on its own thread, closing it afterwards.
class CScriptedServer
{
public:
    typedef std::function<void(SOCKET client, int index)> Handler;
    explicit CScriptedServer(Handler handler) : m_Handler(std::move(handler))
    {
        EXPECT_EQ(ServerSocketCreate(0, &m_Listen), E_SOCKET_ERROR_OK);
        EXPECT_EQ(SocketGetLocalPort(m_Listen, &m_Port), E_SOCKET_ERROR_OK);
        m_Thread = std::thread([this] { Run(); });
    }
    ~CScriptedServer()
    {
        m_Stop = true;
        m_Thread.join();
        ServerSocketClose(m_Listen);
    }
    u16 Port() const { return m_Port; }
    int Accepted() const { return m_Accepted.load(); }

    /// Reads until the text holds a blank line (or the peer stops); returns what was read.
    static std::string ReadHead(SOCKET s)
    {
        std::string text;
        char buffer[4096];
        while (text.find("\r\n\r\n") == std::string::npos)
        {
            u32 n = 0;
            if (ClientSocketReceive(s, buffer, sizeof(buffer), &n) != E_SOCKET_ERROR_OK)
                break;
            text.append(buffer, n);
        }
        return text;
    }
    static void SendAll(SOCKET s, const std::string& text)
    {
        size_t at = 0;
        while (at < text.size())
        {
            i32 sent = 0;
            if (ClientSocketSend(s, text.data() + at, i32(text.size() - at), &sent) != E_SOCKET_ERROR_OK)
                return;
            at += size_t(sent);
        }
    }

private:
    void Run()
    {
        std::vector<std::thread> handlers;
        while (!m_Stop.load())
        {
            bool ready = false;
            ClientSocketSelect(&m_Listen, 1, &ready, nullptr, 0, nullptr, nullptr, 0, nullptr, 20);
            if (!ready)
                continue;
            SOCKET client = INVALID_SOCKET;
            if (ServerSocketAccept(m_Listen, &client) != E_SOCKET_ERROR_OK)
                continue;
            int index = m_Accepted++;
            ClientSocketSetTimeouts(client, 5000, 5000);
            handlers.emplace_back([this, client, index] {
                m_Handler(client, index);
                ClientSocketClose(client);
            });
        }
        for (std::thread& t : handlers)
            t.join();
    }
    Handler m_Handler;
    SOCKET m_Listen = INVALID_SOCKET;
    u16 m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Accepted{0};
    std::thread m_Thread;
};
