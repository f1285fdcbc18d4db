// Shared by the fuzz targets of the servers and their seed writers: one loopback client that hands the
// input to a server in pieces while the server is polled on the same thread, then closes its side and
// waits (bounded) until the server has closed the connection; and a loopback listener that records the
// bytes the project's own clients send.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

#include "libs/network/socket.h"

/// Most polls one input may take: the servers close a connection once its client has closed and
/// everything that arrived was handled, which takes a handful.
constexpr u32 FUZZ_LOOPBACK_MAX_POLLS = 4096;

/// Connects to 127.0.0.1:`port`, sends `data` in pieces of at most `piece` bytes with a call of `poll`
/// after each, half-closes, then calls `poll` (reading and dropping the answers) until the server has
/// closed the connection or FUZZ_LOOPBACK_MAX_POLLS passed. The socket is reset on close so that no
/// time-wait state is left per input. True when the server closed the connection; false when it did
/// not within the polls, or no connection could be made.
inline bool FuzzLoopbackExchange(u16 port, const u8* data, size_t size, size_t piece, const std::function<void()>& poll,
                                 std::string* answer = nullptr)
{
    SOCKET client = INVALID_SOCKET;
    if (ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &client) != E_SOCKET_ERROR_OK)
        return false;
    ClientSocketSetBlocking(client, false);
    char buffer[4096];
    auto drain = [&]() -> bool {
        for (;;)
        {
            u32 received = 0;
            ESocketError error = ClientSocketReceive(client, buffer, sizeof(buffer), &received);
            if (error == E_SOCKET_ERROR_WOULDBLOCK)
                return true;
            if (error != E_SOCKET_ERROR_OK)
                return false;
            if (answer && answer->size() < (1u << 20))
                answer->append(buffer, received);
        }
    };
    poll();
    bool open = true;
    for (size_t at = 0; at < size && open;)
    {
        const size_t length = size - at < piece ? size - at : piece;
        i32 sent = 0;
        ESocketError error = ClientSocketSend(client, reinterpret_cast<const char*>(data) + at, i32(length), &sent);
        if (error == E_SOCKET_ERROR_OK)
            at += size_t(sent);
        else if (error != E_SOCKET_ERROR_WOULDBLOCK)
            break;
        poll();
        open = drain();
    }
    shutdown(client, SHUT_WR);
    for (u32 i = 0; i < FUZZ_LOOPBACK_MAX_POLLS && open; ++i)
    {
        poll();
        open = drain();
    }
    ClientSocketSetLinger(client, true, 0);
    ClientSocketClose(client);
    return !open;
}

/// A loopback listener on a free port that records every HTTP request it receives (head and
/// Content-Length payload, byte for byte) and answers each with an empty 200, for seed writers that let
/// the project's own HTTP client write requests.
class CFuzzRequestRecorder
{
public:
    CFuzzRequestRecorder()
    {
        if (ServerSocketCreate(0, &m_Listen) != E_SOCKET_ERROR_OK)
            return;
        SocketGetLocalPort(m_Listen, &m_Port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~CFuzzRequestRecorder()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        ServerSocketClose(m_Listen);
    }
    CFuzzRequestRecorder(const CFuzzRequestRecorder&) = delete;
    CFuzzRequestRecorder& operator=(const CFuzzRequestRecorder&) = delete;

    u16 Port() const { return m_Port; }
    /// The requests recorded so far.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

private:
    void Run()
    {
        while (!m_Stop)
        {
            bool ready = false;
            SocketWaitReadable(&m_Listen, 1, &ready, 20);
            SOCKET client = INVALID_SOCKET;
            if (!ready || ServerSocketAccept(m_Listen, &client) != E_SOCKET_ERROR_OK)
                continue;
            ClientSocketSetTimeouts(client, 2000, 2000);
            Serve(client);
            ClientSocketClose(client);
        }
    }
    void Serve(SOCKET client)
    {
        std::string pending;
        char buffer[4096];
        for (;;)
        {
            const size_t head_end = pending.find("\r\n\r\n");
            if (head_end != std::string::npos)
            {
                size_t length = 0;
                const char* field = strcasestr(pending.c_str(), "\r\nContent-Length:");
                if (field && size_t(field - pending.c_str()) < head_end)
                    length = std::strtoul(field + 17, nullptr, 10);
                if (pending.size() >= head_end + 4 + length)
                {
                    {
                        std::lock_guard<std::mutex> lock(m_Mutex);
                        m_Requests.push_back(pending.substr(0, head_end + 4 + length));
                    }
                    pending.erase(0, head_end + 4 + length);
                    static const char ANSWER[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                    ClientSocketSendAll(client, ANSWER, sizeof(ANSWER) - 1, 2000);
                    continue;
                }
            }
            u32 received = 0;
            if (ClientSocketReceive(client, buffer, sizeof(buffer), &received) != E_SOCKET_ERROR_OK)
                return;
            pending.append(buffer, received);
        }
    }

    SOCKET m_Listen = INVALID_SOCKET;
    u16 m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
    std::thread m_Thread;
};
