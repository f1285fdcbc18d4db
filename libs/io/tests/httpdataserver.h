// A loopback data server for the HTTP provider tests: files by path (honouring "Range" unless told
// not to), archive contents by name hash, sizes announced but never sent, and delayed answers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>

#include "libs/network/httpserver.h"

class CHttpDataServer
{
public:
    CHttpDataServer()
    {
        HttpServerCreate(0, &CHttpDataServer::OnRequest, this, &m_Server);
        HttpServerSetChunked(m_Server, false);
        HttpServerSetHeaderCallback(m_Server, &CHttpDataServer::OnHeader);
        m_Thread = std::thread([this] {
            while (!m_Stop.load())
            {
                HttpServerPoll(m_Server);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~CHttpDataServer()
    {
        m_Stop.store(true);
        m_Thread.join();
        HttpServerDestroy(m_Server);
    }
    u16 Port() const { return HttpServerGetPort(m_Server); }
    void AddFile(const std::string& uri, const std::string& content)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Files[uri] = content;
    }
    void AddHashed(u32 hash, const std::string& content)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Hashed[hash] = content;
    }
    /// Archive answers carry this many bytes more than asked for.
    void SetExtraBytes(u32 extra) { m_Extra = extra; }
    /// The next `count` requests for the URI wait `milliseconds` before they are answered.
    void Delay(const std::string& uri, u32 milliseconds, u32 count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Delays[uri] = {milliseconds, count};
    }
    /// Answers every file whole with status 200, whatever range was asked for.
    void IgnoreRanges(bool ignore) { m_IgnoreRanges = ignore; }
    /// Requests answered so far.
    u32 Requests() const { return m_Requests.load(); }
    /// A size announced for a path that is never sent.
    void Announce(const std::string& uri, u64 total)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Announced[uri] = total;
    }

private:
    static void OnHeader(const char*, const char* name, const char* value, void* user_data, SHttpServerRequest*)
    {
        CHttpDataServer* self = static_cast<CHttpDataServer*>(user_data);
        if (!strcasecmp(name, "Range"))
            self->m_Range = value;
    }

    static void OnRequest(const char* path, void* user_data, SHttpServerRequest* request)
    {
        CHttpDataServer* self = static_cast<CHttpDataServer*>(user_data);
        ++self->m_Requests;
        u32 delay = 0;
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            auto found = self->m_Delays.find(path);
            if (found != self->m_Delays.end() && found->second.second > 0)
            {
                delay = found->second.first;
                --found->second.second;
            }
        }
        if (delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        std::string range = self->m_IgnoreRanges ? std::string() : self->m_Range;
        self->m_Range.clear();
        std::string uri = path;
        unsigned hash = 0;
        long long offset = 0, size = 0;
        char folder[64];
        if (sscanf(uri.c_str(), "/%63[^/]/0x%x/%lld/%lld", folder, &hash, &offset, &size) == 4 &&
            self->m_Hashed.count(hash))
        {
            const std::string& content = self->m_Hashed[hash];
            std::string body = offset < i64(content.size()) ? content.substr(size_t(offset), size_t(size)) : "";
            body.append(self->m_Extra, 'X');
            HttpServerRequestWrite(request, body.data(), body.size());
            return;
        }
        if (self->m_Announced.count(uri))
        {
            char field[96];
            snprintf(field, sizeof(field), "bytes 0-0/%llu", static_cast<unsigned long long>(self->m_Announced[uri]));
            HttpServerRequestSetHTTPStatusCode(request, 206);
            HttpServerRequestAddHeader(request, "Content-Range", field);
            HttpServerRequestWrite(request, "x", 1);
            return;
        }
        if (!self->m_Files.count(uri))
        {
            HttpServerRequestSetHTTPStatusCode(request, 404);
            HttpServerRequestWrite(request, "", 0);
            return;
        }
        const std::string& content = self->m_Files[uri];
        unsigned long long first = 0, last = 0;
        if (sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) != 2)
        {
            HttpServerRequestWrite(request, content.data(), content.size());
            return;
        }
        char field[96];
        if (first >= content.size())
        {
            snprintf(field, sizeof(field), "bytes */%zu", content.size());
            HttpServerRequestSetHTTPStatusCode(request, 416);
            HttpServerRequestAddHeader(request, "Content-Range", field);
            HttpServerRequestWrite(request, "", 0);
            return;
        }
        if (last >= content.size())
            last = content.size() - 1;
        snprintf(field, sizeof(field), "bytes %llu-%llu/%zu", first, last, content.size());
        HttpServerRequestSetHTTPStatusCode(request, 206);
        HttpServerRequestAddHeader(request, "Content-Range", field);
        HttpServerRequestWrite(request, content.data() + first, last - first + 1);
    }

    SHttpServer* m_Server = nullptr;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::string m_Range;
    std::map<std::string, std::string> m_Files;
    std::map<u32, std::string> m_Hashed;
    std::map<std::string, u64> m_Announced;
    std::atomic<u32> m_Extra{0};
    std::atomic<bool> m_IgnoreRanges{false};
    std::atomic<u32> m_Requests{0};
    std::map<std::string, std::pair<u32, u32>> m_Delays;
};

