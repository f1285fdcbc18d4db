// The polled HTTP server against real clients on loopback: libcurl for keep-alive and POST, raw
// sockets where the exact bytes or a malformed request matter.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "libs/network/httpserver.h"
#include "libs/network/tests/nettestutil.h"

namespace
{
typedef std::function<void(const char* path, SHttpServerRequest* request)> Handler;

// A server on an ephemeral loopback port, polled on its own thread, answering through `m_Handler`.
class HttpServerTest : public ::testing::Test
{
protected:
    void Start(bool chunked, Handler handler)
    {
        m_Handler = std::move(handler);
        ASSERT_EQ(HttpServerCreate(0, &HttpServerTest::OnRequest, this, &m_Server), HTTP_SERVER_OK);
        HttpServerSetChunked(m_Server, chunked);
        HttpServerSetHeaderCallback(m_Server, &HttpServerTest::OnHeader);
        m_Port = HttpServerGetPort(m_Server);
        m_Poll = std::make_unique<CPollThread>([this] { HttpServerPoll(m_Server); });
    }
    void TearDown() override
    {
        m_Poll.reset();
        if (m_Server)
            HttpServerDestroy(m_Server);
    }
    std::vector<std::string> Paths()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Paths;
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    // Polls a condition (bounded at ten seconds) while the poll thread serves.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    SOCKET Connect() const
    {
        SOCKET s = INVALID_SOCKET;
        EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, m_Port, &s), E_SOCKET_ERROR_OK);
        ClientSocketSetTimeouts(s, 5000, 5000);
        return s;
    }
    // Reads until `expected` bytes arrived or the connection ends; `closed` tells whether it ended.
    static std::string Receive(SOCKET s, size_t expected, bool* closed = nullptr)
    {
        std::string text;
        char buffer[4096];
        if (closed)
            *closed = false;
        while (text.size() < expected)
        {
            u32 n = 0;
            ESocketError error = ClientSocketReceive(s, buffer, sizeof(buffer), &n);
            if (error != E_SOCKET_ERROR_OK)
            {
                if (closed)
                    *closed = error == E_SOCKET_ERROR_SOCKET_CLOSED || error == E_SOCKET_ERROR_CONNRESET;
                break;
            }
            text.append(buffer, n);
        }
        return text;
    }

    // Reads one whole answer: the head, then a Content-Length body or chunks up to the closing one.
    static std::string ReceiveAnswer(SOCKET s)
    {
        std::string text;
        char buffer[4096];
        for (;;)
        {
            size_t head_end = text.find("\r\n\r\n");
            if (head_end != std::string::npos)
            {
                size_t length_at = text.find("Content-Length: ");
                if (length_at != std::string::npos && length_at < head_end &&
                    text.size() >= head_end + 4 + std::stoul(text.substr(length_at + 16)))
                    return text;
                if (text.size() >= 5 && text.compare(text.size() - 5, 5, "0\r\n\r\n") == 0)
                    return text;
            }
            u32 n = 0;
            if (ClientSocketReceive(s, buffer, sizeof(buffer), &n) != E_SOCKET_ERROR_OK)
                return text;
            text.append(buffer, n);
        }
    }

    static void OnRequest(const char* path, void* user_data, SHttpServerRequest* request)
    {
        HttpServerTest* self = static_cast<HttpServerTest*>(user_data);
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            self->m_Paths.push_back(path);
        }
        self->m_Handler(path, request);
    }
    static void OnHeader(const char* path, const char* name, const char* value, void* user_data, SHttpServerRequest*)
    {
        HttpServerTest* self = static_cast<HttpServerTest*>(user_data);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Headers.push_back(std::string(path) + "|" + name + "|" + value);
    }

    SHttpServer* m_Server = nullptr;
    u16 m_Port = 0;
    Handler m_Handler;
    std::mutex m_Mutex;
    std::vector<std::string> m_Paths;
    std::vector<std::string> m_Headers;
    std::unique_ptr<CPollThread> m_Poll;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct SCurlAnswer
{
    CURLcode m_Code;
    long m_Status;
    std::string m_Body;
    long m_NewConnections;
};

SCurlAnswer CurlPerform(CURL* curl, const std::string& url, const std::string* post = nullptr)
{
    SCurlAnswer answer{};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.m_Body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    if (post)
    {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post->size()));
    }
    else
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    answer.m_Code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.m_Status);
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &answer.m_NewConnections);
    return answer;
}

void WriteText(SHttpServerRequest* request, const std::string& text)
{
    HttpServerRequestWrite(request, text.data(), text.size());
}
} // namespace

// ---- Answers on the wire ----

TEST_F(HttpServerTest, ContentLengthAnswerBytes)
{
    Start(false, [](const char*, SHttpServerRequest* r) { WriteText(r, "abc"); });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
    const std::string expected = "HTTP/1.1 200 OK\r\nServer: Corvane\r\nContent-Type: binary/octet-stream\r\n"
                                 "Content-Length: 3\r\n\r\nabc";
    EXPECT_EQ(Receive(s, expected.size()), expected);
    ClientSocketClose(s);
}

TEST_F(HttpServerTest, ChunkedAnswerBytes)
{
    Start(true, [](const char*, SHttpServerRequest* r) {
        HttpServerSetContentType(r, "text/plain");
        HttpServerRequestAddHeader(r, "X-Test", "1");
        WriteText(r, std::string(5, 'a'));
        WriteText(r, std::string(300, 'b'));
    });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "GET / HTTP/1.1\r\n\r\n");
    const std::string expected = "HTTP/1.1 200 OK\r\nX-Test: 1\r\nServer: Corvane\r\nContent-Type: text/plain\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n5\r\naaaaa\r\n12c\r\n" +
                                 std::string(300, 'b') + "\r\n0\r\n\r\n";
    EXPECT_EQ(Receive(s, expected.size()), expected);
    ClientSocketClose(s);
}

TEST_F(HttpServerTest, StatusCodesAndReasonTexts)
{
    struct SCase
    {
        int m_Code;
        const char* m_StatusLine;
    };
    const SCase cases[] = {{206, "HTTP/1.1 206 Partial Content\r\n"},
                           {400, "HTTP/1.1 400 Bad Request\r\n"},
                           {404, "HTTP/1.1 404 Not Found\r\n"},
                           {416, "HTTP/1.1 416 Requested Range not satisfiable\r\n"},
                           {500, "HTTP/1.1 500 Internal Error\r\n"},
                           {302, "HTTP/1.1 302 ERROR\r\n"}};
    CLogCapture log;
    Start(false, [](const char* path, SHttpServerRequest* r) {
        HttpServerRequestSetHTTPStatusCode(r, std::atoi(path + 1));
        WriteText(r, "x");
    });
    SOCKET s = Connect();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Code);
        CScriptedServer::SendAll(s, "GET /" + std::to_string(c.m_Code) + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(ReceiveAnswer(s), std::string(c.m_StatusLine) +
                                        "Server: Corvane\r\nContent-Type: binary/octet-stream\r\nContent-Length: 1\r\n\r\nx");
    }
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Unsupported HTTP code: 302", "HTTPSERVER"));
#endif
    ClientSocketClose(s);
}

TEST_F(HttpServerTest, MisuseAfterWritingKeepsTheAnswer)
{
    CLogCapture log;
    Start(false, [](const char*, SHttpServerRequest* r) {
        WriteText(r, "ok");
        HttpServerRequestSetHTTPStatusCode(r, 404);
        HttpServerSetContentType(r, "text/html");
        EXPECT_EQ(HttpServerRequestAddHeader(r, "X-Late", "1"), 1);
        EXPECT_EQ(HttpServerRequestWrite(r, "more", 4), 1);
    });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    SCurlAnswer answer = CurlPerform(curl.get(), Url("/"));
    EXPECT_EQ(answer.m_Status, 200);
    EXPECT_EQ(answer.m_Body, "ok");
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("HttpServerRequestSetHTTPStatusCode called after HttpServerRequestWrite"));
    EXPECT_TRUE(log.Saw("HttpServerSetContentType called after HttpServerRequestWrite"));
#endif
}

TEST_F(HttpServerTest, HeaderLinesThatWouldBreakTheBlockAreRefused)
{
    Start(false, [](const char*, SHttpServerRequest* r) {
        EXPECT_EQ(HttpServerRequestAddHeader(r, "X-Evil", "1\r\nSet-Cookie: a=b"), 1);
        EXPECT_EQ(HttpServerRequestAddHeader(r, "X-Long", std::string(300, 'v').c_str()), 1);
        EXPECT_EQ(HttpServerRequestAddHeader(r, "X-Fine", "yes"), 0);
        WriteText(r, "ok");
    });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "GET / HTTP/1.1\r\n\r\n");
    std::string text = ReceiveAnswer(s);
    EXPECT_EQ(text.find("Set-Cookie"), std::string::npos);
    EXPECT_NE(text.find("X-Fine: yes\r\n"), std::string::npos);
    ClientSocketClose(s);
}

// ---- Keep-alive with a real client ----

TEST_F(HttpServerTest, CurlKeepsTheConnectionForTheSecondRequest)
{
    for (bool chunked : {true, false})
    {
        SCOPED_TRACE(chunked ? "chunked" : "content-length");
        TearDown();
        m_Server = nullptr;
        Start(chunked, [](const char* path, SHttpServerRequest* r) { WriteText(r, std::string("body of ") + path); });
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        SCurlAnswer first = CurlPerform(curl.get(), Url("/one"));
        SCurlAnswer second = CurlPerform(curl.get(), Url("/two?x=1"));
        EXPECT_EQ(first.m_Code, CURLE_OK);
        EXPECT_EQ(first.m_Body, "body of /one");
        EXPECT_EQ(first.m_NewConnections, 1);
        EXPECT_EQ(second.m_Code, CURLE_OK);
        EXPECT_EQ(second.m_Body, "body of /two?x=1");
        EXPECT_EQ(second.m_NewConnections, 0) << "the second request must reuse the connection";
    }
}

TEST_F(HttpServerTest, HeaderCallbackSeesEveryHeaderBeforeTheRequest)
{
    Start(false, [](const char*, SHttpServerRequest* r) { WriteText(r, "ok"); });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "GET /p?q HTTP/1.1\r\nHost:   example\r\nRange: bytes=0-0\r\n\r\n");
    ReceiveAnswer(s);
    ClientSocketClose(s);
    std::lock_guard<std::mutex> lock(m_Mutex);
    ASSERT_EQ(m_Headers.size(), 2u);
    EXPECT_EQ(m_Headers[0], "/p?q|Host|example");
    EXPECT_EQ(m_Headers[1], "/p?q|Range|bytes=0-0");
}

// ---- POST payloads ----

TEST_F(HttpServerTest, PostPayloadIsReadFromHeadAndSocket)
{
    Start(false, [](const char*, SHttpServerRequest* r) {
        EXPECT_EQ(HttpServerRequestGetMethod(r), 1);
        std::string payload;
        char piece[1000];
        u32 n = 0;
        while (HttpServerRequestRead(r, piece, sizeof(piece), &n) == 0 && n > 0)
            payload.append(piece, n);
        WriteText(r, std::to_string(payload.size()) + ":" + payload.substr(0, 4) + payload.substr(payload.size() - 4));
    });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    std::string payload(100000, 'p');
    payload.replace(0, 4, "HEAD");
    payload.replace(payload.size() - 4, 4, "TAIL");
    SCurlAnswer answer = CurlPerform(curl.get(), Url("/post"), &payload);
    EXPECT_EQ(answer.m_Code, CURLE_OK);
    EXPECT_EQ(answer.m_Body, "100000:HEADTAIL");
    std::string small = "tiny";
    answer = CurlPerform(curl.get(), Url("/post"), &small);
    EXPECT_EQ(answer.m_Body, "4:tinytiny");
}

TEST_F(HttpServerTest, ReadOnAGetIsRefused)
{
    Start(false, [](const char*, SHttpServerRequest* r) {
        char b[4];
        u32 n = 7;
        EXPECT_EQ(HttpServerRequestRead(r, b, sizeof(b), &n), 3);
        WriteText(r, "ok");
    });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    EXPECT_EQ(CurlPerform(curl.get(), Url("/")).m_Body, "ok");
}

// ---- Requests that are refused: a status, then the connection closes ----

TEST_F(HttpServerTest, RefusedRequestsAnswerTheirStatusAndClose)
{
    struct SCase
    {
        std::string m_Request;
        const char* m_StatusLine;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"PUT / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented\r\n", "Unsupported HTTP method: PUT / HTTP/1.1",
         "PUT is not served"},
        {"POST / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 411 Length Required\r\n",
         "Missing Content-Length from the header", "POST without length"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required\r\n", "Transfer-Encoding 'chunked' is not supported", "a chunked POST"},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
         "HTTP/1.1 400 Bad Request\r\n", "Transfer-Encoding 'chunked' is not supported", "length and coding"},
        {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "Invalid or too large Content-Length", "negative length"},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "HTTP/1.1 413 Payload Too Large\r\n",
         "Invalid or too large Content-Length", "length over the limit is refused before anything is read"},
        {"POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "Invalid or too large Content-Length", "not a number"},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 400 Bad Request\r\n",
         "Invalid or too large Content-Length", "two different lengths"},
        {"GET / HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 400 Bad Request\r\n",
         "A GET request with a payload of 4 bytes", "a GET with a body"},
        {"GET /nospace\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "Invalid HTTP header: GET /nospace",
         "request line without version"},
        {"GET / HTTP/1.1\r\nNoColonHere\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "Invalid HTTP header: NoColonHere",
         "header line without colon"},
        {std::string("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n", 26), "HTTP/1.1 400 Bad Request\r\n", "NUL byte",
         "a NUL byte in the head"},
        {"GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large\r\n",
         "Request head larger than 4096 bytes", "head over 4096 bytes"},
        {"GET /" + std::string(1100, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "Invalid HTTP header: GET /aaaa", "target too long for the header callback"},
    };
    CLogCapture log;
    Start(false, [](const char*, SHttpServerRequest* r) { WriteText(r, "served"); });
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SOCKET s = Connect();
        CScriptedServer::SendAll(s, c.m_Request);
        bool closed = false;
        std::string answer = Receive(s, 1 << 20, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer, std::string(c.m_StatusLine) + "Server: Corvane\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Log, "HTTPSERVER")) << log.All();
#endif
        ClientSocketClose(s);
    }
    EXPECT_TRUE(Paths().empty());
    std::lock_guard<std::mutex> lock(m_Mutex);
    EXPECT_TRUE(m_Headers.empty()) << "a refused request reaches no callback, not even the header callback";
}

TEST_F(HttpServerTest, RequestLinesAreLoggedEscapedAndCut)
{
    CLogCapture log;
    Start(false, [](const char*, SHttpServerRequest* r) { WriteText(r, "served"); });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "BREW /\x1b[31mred\x7f" + std::string(300, 'x') + " HTTP/1.1\r\n\r\n");
    bool closed = false;
    Receive(s, 1 << 20, &closed);
    EXPECT_TRUE(closed);
    ClientSocketClose(s);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Unsupported HTTP method: BREW /\\x1b[31mred\\x7fxxx")) << log.All();
    EXPECT_FALSE(log.Saw("\x1b")) << "no raw control character reaches the log";
    EXPECT_FALSE(log.Saw(std::string(300, 'x').c_str())) << "the line is cut";
#endif
}

TEST_F(HttpServerTest, PayloadLeftUnreadDropsTheConnection)
{
    CLogCapture log;
    Start(false, [](const char*, SHttpServerRequest* r) {
        char half[5];
        u32 n = 0;
        HttpServerRequestRead(r, half, sizeof(half), &n);
        WriteText(r, "partial");
    });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789");
    bool closed = false;
    std::string answer = Receive(s, 1 << 20, &closed);
    EXPECT_TRUE(closed);
    EXPECT_NE(answer.find("partial"), std::string::npos);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("User error, the payload of a POST request must be completely read during the handle callback."));
#endif
    ClientSocketClose(s);
}

TEST_F(HttpServerTest, SecondRequestInTheSamePieceIsDropped)
{
    Start(false, [](const char* path, SHttpServerRequest* r) { WriteText(r, path); });
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
    std::string first = ReceiveAnswer(s);
    EXPECT_NE(first.find("\r\n\r\n/a"), std::string::npos);
    // Only the first was answered; a request sent after the answer is served on the same connection.
    CScriptedServer::SendAll(s, "GET /c HTTP/1.1\r\n\r\n");
    std::string third = ReceiveAnswer(s);
    EXPECT_NE(third.find("\r\n\r\n/c"), std::string::npos);
    ClientSocketClose(s);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/a", "/c"}));
}

TEST_F(HttpServerTest, ANewConnectionTakesTheSlotOfTheOldestIdleOne)
{
    Start(false, [](const char*, SHttpServerRequest* r) { WriteText(r, "ok"); });
    // Sixteen connections, each confirmed by an answer so that all hold a slot and sit idle.
    std::vector<SOCKET> clients;
    for (int i = 0; i < 16; ++i)
    {
        SOCKET s = Connect();
        CScriptedServer::SendAll(s, "GET / HTTP/1.1\r\n\r\n");
        ASSERT_NE(ReceiveAnswer(s).find("\r\n\r\nok"), std::string::npos);
        clients.push_back(s);
    }
    SOCKET extra = Connect();
    CScriptedServer::SendAll(extra, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_NE(ReceiveAnswer(extra).find("\r\n\r\nok"), std::string::npos) << "the new client is served";
    bool closed = false;
    Receive(clients[0], 1, &closed);
    EXPECT_TRUE(closed) << "the connection idle the longest made room";
    ClientSocketClose(clients[0]);
    for (size_t i = 1; i < clients.size(); ++i)
    {
        CScriptedServer::SendAll(clients[i], "GET / HTTP/1.1\r\n\r\n");
        EXPECT_NE(ReceiveAnswer(clients[i]).find("\r\n\r\nok"), std::string::npos) << i;
        ClientSocketClose(clients[i]);
    }
    ClientSocketClose(extra);
}

TEST_F(HttpServerTest, SeventeenthClientGetsTheOutOfSocketsPageWhenNoSlotCanBeFreed)
{
    CLogCapture log;
    Start(false, [](const char*, SHttpServerRequest* r) {
        char payload[16];
        u32 n = 0;
        HttpServerRequestRead(r, payload, sizeof(payload), &n);
        WriteText(r, std::string(payload, n));
    });
    // Sixteen POSTs whose payload is still arriving: none of them may be cut.
    std::vector<SOCKET> clients;
    for (int i = 0; i < 16; ++i)
    {
        SOCKET s = Connect();
        CScriptedServer::SendAll(s, "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab");
        clients.push_back(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitFor([&] { return HttpServerGetNumConnections(m_Server) == 16; }));
    SOCKET extra = Connect();
    CScriptedServer::SendAll(extra, "GET / HTTP/1.1\r\n\r\n");
    bool closed = false;
    std::string page = Receive(extra, 1 << 20, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(page.rfind("HTTP/1.1 500 Internal Error\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("Connection: close\r\n"), std::string::npos);
    EXPECT_NE(page.find("\r\n\r\nOut of server resources (sockets)\n"), std::string::npos);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Out of client sockets (16)", "HTTPSERVER"));
#endif
    ClientSocketClose(extra);
    // The sixteen others finish their payloads and are served.
    for (SOCKET s : clients)
    {
        CScriptedServer::SendAll(s, "cd");
        EXPECT_NE(ReceiveAnswer(s).find("\r\n\r\nabcd"), std::string::npos);
        ClientSocketClose(s);
    }
}

// ---- The poll never waits for a client ----

namespace
{
// A server polled by the test itself, so that every poll can be watched.
class HttpServerPolling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(HttpServerCreate(0, &HttpServerPolling::OnRequest, this, &m_Server), HTTP_SERVER_OK);
        HttpServerSetChunked(m_Server, false);
        m_Port = HttpServerGetPort(m_Server);
    }
    void TearDown() override { HttpServerDestroy(m_Server); }

    SOCKET Connect() const
    {
        SOCKET s = INVALID_SOCKET;
        EXPECT_EQ(ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, m_Port, &s), E_SOCKET_ERROR_OK);
        ClientSocketSetBlocking(s, false);
        return s;
    }
    // One poll, which must come back at once whatever the clients do (the bound is generous, for
    // sanitizer builds on a busy machine: a poll that waited on a client would wait for its deadlines,
    // five seconds and more).
    void PollOnce()
    {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpServerPoll(m_Server), HTTP_SERVER_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    }
    // Polls until the client has received `expected` or the connection closed (bounded).
    std::string PollUntilAnswered(SOCKET s, const std::string& expected, bool* closed = nullptr)
    {
        std::string text;
        if (closed)
            *closed = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && text.find(expected) == std::string::npos)
        {
            PollOnce();
            char buffer[4096];
            u32 n = 0;
            ESocketError error = ClientSocketReceive(s, buffer, sizeof(buffer), &n);
            if (error == E_SOCKET_ERROR_OK)
                text.append(buffer, n);
            else if (error != E_SOCKET_ERROR_WOULDBLOCK)
            {
                if (closed)
                    *closed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return text;
    }
    static void OnRequest(const char* path, void* user_data, SHttpServerRequest* request)
    {
        HttpServerPolling* self = static_cast<HttpServerPolling*>(user_data);
        std::string payload;
        char piece[256];
        u32 n = 0;
        while (HttpServerRequestGetMethod(request) == 1 && HttpServerRequestRead(request, piece, sizeof(piece), &n) == 0 &&
               n > 0)
            payload.append(piece, n);
        self->m_Served.push_back(std::string(path) + payload);
        if (self->m_AnswerSize)
        {
            std::string big(self->m_AnswerSize, 'b');
            HttpServerRequestWrite(request, big.data(), big.size());
        }
        else
            HttpServerRequestWrite(request, path, std::strlen(path));
    }

    SHttpServer* m_Server = nullptr;
    u16 m_Port = 0;
    std::vector<std::string> m_Served;
    size_t m_AnswerSize = 0;
};
} // namespace

TEST_F(HttpServerPolling, AClientSendingOneByteAtATimeNeverHoldsThePoll)
{
    const std::string request = "GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    SOCKET slow = Connect();
    SOCKET good = Connect();
    for (size_t i = 0; i + 1 < request.size(); ++i)
    {
        CScriptedServer::SendAll(slow, request.substr(i, 1));
        PollOnce();
        EXPECT_TRUE(m_Served.empty()) << "the head is not complete at byte " << i;
        if (i == 5)
        {
            // A well-behaved client is served while the slow one is in the middle of its head.
            CScriptedServer::SendAll(good, "GET /good HTTP/1.1\r\n\r\n");
            EXPECT_NE(PollUntilAnswered(good, "\r\n\r\n/good").find("/good"), std::string::npos);
            EXPECT_EQ(m_Served, (std::vector<std::string>{"/good"}));
            m_Served.clear();
        }
    }
    CScriptedServer::SendAll(slow, request.substr(request.size() - 1));
    EXPECT_NE(PollUntilAnswered(slow, "\r\n\r\n/slow").find("\r\n\r\n/slow"), std::string::npos);
    EXPECT_EQ(m_Served, (std::vector<std::string>{"/slow"}));
    ClientSocketClose(slow);
    ClientSocketClose(good);
}

TEST_F(HttpServerPolling, APayloadArrivingInPiecesIsGatheredBeforeTheCallback)
{
    SOCKET s = Connect();
    CScriptedServer::SendAll(s, "POST /p HTTP/1.1\r\nContent-Length: 10\r\n\r\n012");
    for (int i = 0; i < 3; ++i)
        PollOnce();
    EXPECT_TRUE(m_Served.empty());
    CScriptedServer::SendAll(s, "3456");
    PollOnce();
    EXPECT_TRUE(m_Served.empty());
    CScriptedServer::SendAll(s, "789GET /next HTTP/1.1\r\n\r\n");
    std::string answers = PollUntilAnswered(s, "\r\n\r\n/next");
    EXPECT_EQ(m_Served, (std::vector<std::string>{"/p0123456789", "/next"}))
        << "the payload ends at its length; what follows is the next request";
    ClientSocketClose(s);
}

TEST_F(HttpServerPolling, DeadlinesCloseSlowAndIdleConnections)
{
    struct SCase
    {
        u32 m_HeadMs;
        u32 m_IdleMs;
        std::string m_Sent;
        std::string m_Answer;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {200, 60000, "GET /never HT", "HTTP/1.1 408 Request Timeout\r\n", "a head that does not complete in time"},
        {200, 60000, "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nab", "HTTP/1.1 408 Request Timeout\r\n",
         "a payload that stalls"},
        {60000, 200, "", "", "a connection that sends nothing"},
    };
    CLogCapture log;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        HttpServerSetTimeouts(m_Server, c.m_HeadMs, c.m_IdleMs);
        SOCKET s = Connect();
        CScriptedServer::SendAll(s, c.m_Sent);
        bool closed = false;
        std::string answer = PollUntilAnswered(s, "never", &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.rfind(c.m_Answer, 0), 0u) << answer;
        if (c.m_Answer.empty())
        {
            EXPECT_EQ(answer, "");
        }
        ClientSocketClose(s);
        EXPECT_EQ(HttpServerGetNumConnections(m_Server), 0u);
    }
    EXPECT_TRUE(m_Served.empty());
}

TEST_F(HttpServerPolling, AClientThatDoesNotReadItsAnswerDoesNotHoldThePoll)
{
    HttpServerSetTimeouts(m_Server, 300, 60000);
    m_AnswerSize = 32u * 1024u * 1024u;
    SOCKET lazy = Connect();
    CScriptedServer::SendAll(lazy, "GET /big HTTP/1.1\r\n\r\n");
    // The answer is far larger than the socket buffers: it waits for a reader that never comes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Served.empty() && std::chrono::steady_clock::now() < deadline)
        PollOnce();
    ASSERT_EQ(HttpServerGetNumConnections(m_Server), 1u);
    while (HttpServerGetNumConnections(m_Server) > 0 && std::chrono::steady_clock::now() < deadline)
    {
        PollOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(HttpServerGetNumConnections(m_Server), 0u) << "the stalled answer closed the connection";
    EXPECT_EQ(m_Served.size(), 1u);
    ClientSocketClose(lazy);
}

TEST_F(HttpServerTest, AHundredIdleClientsDoNotLockOutAWellBehavedOne)
{
    struct SCase
    {
        const char* m_Sent;
        const char* m_pWhy;
    };
    const SCase cases[] = {{"", "connected and silent"}, {"GET / HT", "stuck in the middle of a head"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        TearDown();
        m_Server = nullptr;
        Start(false, [](const char* path, SHttpServerRequest* r) { WriteText(r, path); });
        std::vector<SOCKET> idle;
        for (int i = 0; i < 100; ++i)
        {
            idle.push_back(Connect());
            CScriptedServer::SendAll(idle.back(), c.m_Sent);
            // The listen backlog holds five: connections arrive over time, not all in one instant.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SOCKET good = Connect();
        CScriptedServer::SendAll(good, "GET /good HTTP/1.1\r\n\r\n");
        EXPECT_NE(ReceiveAnswer(good).find("\r\n\r\n/good"), std::string::npos);
        ClientSocketClose(good);
        for (SOCKET s : idle)
            ClientSocketClose(s);
    }
}

TEST(HttpLoopbackNames, HostsAndOrigins)
{
    struct SCase
    {
        const char* m_Text;
        bool m_Host;
        bool m_Origin;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"localhost", true, false, "a host without a scheme is no origin"},
        {"127.0.0.1:8000", true, false, "with a port"},
        {"[::1]:80", true, false, "IPv6 loopback"},
        {"LOCALHOST", true, false, "names are not case-sensitive"},
        {"http://localhost:3000", false, true, "a local page"},
        {"https://127.0.0.1", false, true, "https"},
        {"http://localhost.evil.example", false, false, "a longer name"},
        {"http://127.0.0.1.evil.example", false, false, "a longer address"},
        {"http://localhost:80x", false, false, "a port that is no number"},
        {"http://localhost:", false, false, "an empty port"},
        {"null", false, false, "the origin of a sandboxed page"},
        {"example.com", false, false, "another host"},
        {"", false, false, "empty"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(HttpIsLoopbackHost(c.m_Text), c.m_Host) << c.m_Text;
        EXPECT_EQ(HttpIsLoopbackOrigin(c.m_Text), c.m_Origin) << c.m_Text;
    }
    EXPECT_FALSE(HttpIsLoopbackHost(nullptr));
    EXPECT_FALSE(HttpIsLoopbackOrigin(nullptr));
}

// ---- Creation ----

TEST(HttpServerCreate, PortInUseGivesFive)
{
    CLogCapture log;
    SHttpServer* first = nullptr;
    auto noop = [](const char*, void*, SHttpServerRequest*) {};
    ASSERT_EQ(HttpServerCreate(0, noop, nullptr, &first), HTTP_SERVER_OK);
    u16 port = HttpServerGetPort(first);
    SHttpServer* second = reinterpret_cast<SHttpServer*>(1);
    EXPECT_EQ(HttpServerCreate(port, noop, nullptr, &second), HTTP_SERVER_PORT_IN_USE);
    EXPECT_EQ(second, nullptr);
#if VD_LOG_ENABLED
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Unable to create socket for port %d, error E_SOCKET_ERROR_ADDRINUSE (22)",
                  int(port));
    EXPECT_TRUE(log.Saw(expected, "HTTPSERVER")) << log.All();
#endif
    HttpServerDestroy(first);
    EXPECT_STREQ(HttpServerResultToString(HTTP_SERVER_PORT_IN_USE), "HTTP_SERVER_PORT_IN_USE");
}
