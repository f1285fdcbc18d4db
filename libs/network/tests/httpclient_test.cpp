// The blocking HTTP client against the project's own server, a scripted peer that breaks off bodies
// and closes connections, and Python's http.server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "libs/network/httpclient.h"
#include "libs/network/httpserver.h"
#include "libs/network/tests/nettestutil.h"

extern char** environ;

namespace
{
// What the body callback saw: the bytes of the last attempt and the number of resets.
struct SBody
{
    std::string m_Bytes;
    int m_Resets = 0;
};

void CollectBody(void* user, const void* data, u32 size)
{
    SBody* body = static_cast<SBody*>(user);
    if (!data && size == HTTP_CLIENT_BODY_RESET)
    {
        body->m_Bytes.clear();
        ++body->m_Resets;
        return;
    }
    body->m_Bytes.append(static_cast<const char*>(data), size);
}

// The project's server holding a few resources; answers Range requests with 206 and Content-Range.
class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Files["/file"] = "0123456789abcdef";
        m_Files["/big"] = std::string(300000, 'z');
        m_Files["/empty"] = "";
        ASSERT_EQ(HttpServerCreate(0, &HttpClientTest::OnRequest, this, &m_Server), HTTP_SERVER_OK);
        HttpServerSetChunked(m_Server, false);
        HttpServerSetHeaderCallback(m_Server, &HttpClientTest::OnHeader);
        m_Port = HttpServerGetPort(m_Server);
        m_Poll = std::make_unique<CPollThread>([this] { HttpServerPoll(m_Server); });
    }
    void TearDown() override
    {
        m_Poll.reset();
        HttpServerDestroy(m_Server);
    }
    std::vector<std::string> Paths()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Paths;
    }

    static void OnHeader(const char*, const char* name, const char* value, void* user, SHttpServerRequest*)
    {
        if (std::strcmp(name, "Range") == 0)
            static_cast<HttpClientTest*>(user)->m_Range = value;
    }
    static void OnRequest(const char* path, void* user, SHttpServerRequest* request)
    {
        HttpClientTest* self = static_cast<HttpClientTest*>(user);
        std::string range;
        range.swap(self->m_Range);
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            self->m_Paths.push_back(path);
        }
        if (HttpServerRequestGetMethod(request) == 1)
        {
            std::string payload(1024, '\0');
            u32 n = 0;
            HttpServerRequestRead(request, payload.data(), payload.size(), &n);
            payload.resize(n);
            std::string answer = std::string("posted:") + payload;
            HttpServerRequestWrite(request, answer.data(), answer.size());
            return;
        }
        if (std::strncmp(path, "/status/", 8) == 0)
        {
            HttpServerRequestSetHTTPStatusCode(request, std::atoi(path + 8));
            HttpServerRequestWrite(request, "page", 4);
            return;
        }
        auto found = self->m_Files.find(path);
        if (found == self->m_Files.end())
        {
            HttpServerRequestSetHTTPStatusCode(request, 404);
            HttpServerRequestWrite(request, "not here", 8);
            return;
        }
        const std::string& file = found->second;
        unsigned first = 0, last = 0;
        if (!range.empty() && std::sscanf(range.c_str(), "bytes=%u-%u", &first, &last) == 2)
        {
            if (first >= file.size())
            {
                HttpServerRequestSetHTTPStatusCode(request, 416);
                HttpServerRequestWrite(request, "", 0);
                return;
            }
            if (last >= file.size())
                last = unsigned(file.size() - 1);
            HttpServerRequestSetHTTPStatusCode(request, 206);
            std::string content_range =
                "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(file.size());
            HttpServerRequestAddHeader(request, "Content-Range", content_range.c_str());
            HttpServerRequestWrite(request, file.data() + first, last - first + 1);
            return;
        }
        HttpServerRequestWrite(request, file.data(), file.size());
    }

    SHttpServer* m_Server = nullptr;
    u16 m_Port = 0;
    std::map<std::string, std::string> m_Files;
    std::string m_Range;
    std::mutex m_Mutex;
    std::vector<std::string> m_Paths;
    std::unique_ptr<CPollThread> m_Poll;
};

struct SClientDeleter
{
    void operator()(SHttpClient* client) const { HttpClientDestroy(client); }
};
typedef std::unique_ptr<SHttpClient, SClientDeleter> ClientPtr;

ClientPtr Connect(u16 port, const char* uri = "http://127.0.0.1")
{
    return ClientPtr(HttpClientCreate(uri, port));
}
} // namespace

// ---- Requests against the project's server ----

TEST_F(HttpClientTest, GetWholeAndRangedBodies)
{
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(body.m_Bytes, "0123456789abcdef");
    EXPECT_EQ(body.m_Resets, 1);

    ASSERT_EQ(HttpClientAddHeader(client.get(), "/file", "Range", "bytes=2-5"), HTTP_CLIENT_OK);
    EXPECT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(body.m_Bytes, "2345");
    EXPECT_EQ(client->m_StatusCode, 206);
    EXPECT_EQ(client->m_RangeFirst, 2);
    EXPECT_EQ(client->m_RangeLast, 5);
    EXPECT_EQ(client->m_RangeTotal, 16);

    EXPECT_EQ(HttpClientGet(client.get(), "/big", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(body.m_Bytes, std::string(300000, 'z'));
    EXPECT_EQ(HttpClientGetConnectionCount(client.get()), 1u) << "all requests on the kept-alive connection";
}

TEST_F(HttpClientTest, ContentLengthFromRangeOrLength)
{
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    struct SCase
    {
        const char* m_Path;
        i32 m_Result;
        u32 m_Length;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"/file", HTTP_CLIENT_OK, 16, "206 with bytes 0-0/16"},
        {"/big", HTTP_CLIENT_OK, 300000, "larger total"},
        {"/empty", HTTP_CLIENT_OK, 0, "416 for an empty resource gives 0 and success"},
        {"/missing", HTTP_CLIENT_NOT_FOUND, 0, "404 is returned as it is"},
        {"/status/200", HTTP_CLIENT_OK, 4, "a server ignoring the range: Content-Length"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        u32 length = 77;
        EXPECT_EQ(HttpClientGetContentLength(client.get(), c.m_Path, &length), c.m_Result);
        EXPECT_EQ(length, c.m_Length);
    }
}

TEST_F(HttpClientTest, ResultCodesByStatus)
{
    CLogCapture log;
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    struct SCase
    {
        const char* m_Path;
        i32 m_Result;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"/missing", HTTP_CLIENT_NOT_FOUND, nullptr, "404: body read and dropped"},
        {"/status/500", HTTP_CLIENT_SERVER_ERROR, nullptr, "500"},
        {"/status/416", HTTP_CLIENT_RANGE_NOT_SATISFIABLE, nullptr, "416"},
        {"/status/400", HTTP_CLIENT_INVALID_RESPONSE, "Unsupported status code: 400", "any other status"},
        {"/file", HTTP_CLIENT_OK, nullptr, "the connection is still usable afterwards"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SBody body;
        EXPECT_EQ(HttpClientGet(client.get(), c.m_Path, &CollectBody, &body), c.m_Result);
#if VD_LOG_ENABLED
        if (c.m_Log)
        {
            EXPECT_TRUE(log.Saw(c.m_Log, "HTTPCLIENT")) << log.All();
        }
#endif
        EXPECT_EQ(client->m_RequestState, 0u);
    }
}

TEST_F(HttpClientTest, SlashesAreCollapsed)
{
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    SBody body;
    HttpClientGet(client.get(), "/a//b///c/", &CollectBody, &body);
    ASSERT_FALSE(Paths().empty());
    EXPECT_EQ(Paths().back(), "/a/b/c/");
}

TEST_F(HttpClientTest, PostSendsTheBody)
{
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    SBody body;
    const char payload[] = "{\"a\":1}";
    EXPECT_EQ(HttpClientPost(client.get(), "/post", "application/json", payload, sizeof(payload) - 1, &CollectBody,
                             &body),
              HTTP_CLIENT_OK);
    EXPECT_EQ(body.m_Bytes, "posted:{\"a\":1}");
    EXPECT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(body.m_Bytes, "0123456789abcdef");
}

TEST_F(HttpClientTest, IdleConnectionIsRemadeBeforeTheRequest)
{
    CLogCapture log;
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    SBody body;
    ASSERT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
    ASSERT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(HttpClientGetConnectionCount(client.get()), 1u);

    HttpClientSetIdleLimit(client.get(), 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    body.m_Resets = 0;
    ASSERT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(HttpClientGetConnectionCount(client.get()), 2u) << log.All();
    EXPECT_EQ(body.m_Resets, 1) << "no retry was needed";
    EXPECT_FALSE(log.Saw("Reconnecting")) << log.All();
}

// ---- Request text limits ----

TEST_F(HttpClientTest, RequestTextLimit)
{
    CLogCapture log;
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    // "GET " + uri + " HTTP/1.1\r\n" is 15 characters around the URI.
    const u32 limit = HTTP_CLIENT_REQUEST_SIZE - 1;
    std::string fits = "/" + std::string(limit - 15 - 1, 'a');
    EXPECT_EQ(HttpClientAddHeader(client.get(), fits.c_str(), "", ""), HTTP_CLIENT_REQUEST_TOO_LONG)
        << "the header line no longer fits";
    std::string exact = "/" + std::string(limit - 15 - 1 - 4, 'a'); // leaves room for ": \r\n"
    EXPECT_EQ(HttpClientAddHeader(client.get(), exact.c_str(), "", ""), HTTP_CLIENT_OK);
    EXPECT_EQ(client->m_TextLength, limit) << "exactly 102403 characters fit";
    client->m_RequestState = 0;
    std::string over = exact + "a";
    EXPECT_EQ(HttpClientAddHeader(client.get(), over.c_str(), "", ""), HTTP_CLIENT_REQUEST_TOO_LONG);
    EXPECT_EQ(client->m_RequestState, 0u);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("GET string too long, has space for 102404. Got 102404", "HTTPCLIENT")) << log.All();
#endif

    EXPECT_EQ(HttpClientAddHeader(client.get(), "/x", "Evil", "1\r\nHost: other"), HTTP_CLIENT_REQUEST_TOO_LONG);
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
}

// ---- Scripted peers: broken bodies and closed connections ----

TEST(HttpClientScripted, BrokenBodyIsRetriedFourTimes)
{
    CLogCapture log;
    CScriptedServer peer([](SOCKET s, int) {
        CScriptedServer::ReadHead(s);
        CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
    });
    ClientPtr client = Connect(peer.Port());
    ASSERT_TRUE(client);
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/f", &CollectBody, &body), HTTP_CLIENT_CONNECTION_ERROR);
    EXPECT_EQ(body.m_Resets, 4);
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("HttpClientReadContent error, retrying", "HTTPCLIENT"), 4);
#endif
    EXPECT_EQ(client->m_RequestState, 0u);
}

TEST(HttpClientScripted, RetryAfterABrokenBodyResendsTheSameRequest)
{
    CLogCapture log;
    std::mutex mutex;
    std::vector<std::string> heads;
    CScriptedServer peer([&](SOCKET s, int index) {
        std::string head = CScriptedServer::ReadHead(s);
        {
            std::lock_guard<std::mutex> lock(mutex);
            heads.push_back(head);
        }
        if (index == 0)
            CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        else
            CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
    });
    ClientPtr client = Connect(peer.Port());
    ASSERT_TRUE(client);
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/f", &CollectBody, &body), HTTP_CLIENT_OK);
    EXPECT_EQ(body.m_Bytes, "0123456789");
    EXPECT_EQ(body.m_Resets, 2);
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("HttpClientReadContent error, retrying"), 1);
#endif
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], heads[1]);
    EXPECT_EQ(heads[0], "GET /f HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(HttpClientScripted, ClosedKeptAliveConnectionIsRemadeSilently)
{
    CLogCapture log;
    // One answer per connection, then the peer closes it.
    CScriptedServer peer([](SOCKET s, int) {
        CScriptedServer::ReadHead(s);
        CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    ClientPtr client = Connect(peer.Port());
    ASSERT_TRUE(client);
    SBody body;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(HttpClientGet(client.get(), "/f", &CollectBody, &body), HTTP_CLIENT_OK);
        EXPECT_EQ(body.m_Bytes, "ok");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(HttpClientGetConnectionCount(client.get()), 3u);
    EXPECT_FALSE(log.Saw("Reconnecting")) << log.All();
}

TEST(HttpClientScripted, MalformedAnswers)
{
    struct SCase
    {
        const char* m_Answer;
        i32 m_Result;
        const char* m_Log;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE,
         "Response missing header 'Content-Length'. Unsupported.", "200 without Content-Length"},
        {"SMTP ready\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE, "Invalid HTTP header: SMTP ready", "not HTTP"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE,
         "Invalid HTTP header: Content-Length: -4", "negative length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE,
         "Invalid HTTP header: Content-Length: 99999999999", "length beyond 31 bits"},
        {"HTTP/1.1 2x0 OK\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE, "Invalid HTTP header: HTTP/1.1 2x0 OK",
         "status not a number"},
        {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE, "Unsupported status code: 302",
         "redirect"},
        {"HTTP/1.0 200 OK\n\nabc", HTTP_CLIENT_INVALID_RESPONSE, "Response missing header 'Content-Length'",
         "bare line feeds end the head too"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CLogCapture log;
        std::string answer = c.m_Answer;
        CScriptedServer peer([answer](SOCKET s, int) {
            CScriptedServer::ReadHead(s);
            CScriptedServer::SendAll(s, answer);
        });
        ClientPtr client = Connect(peer.Port());
        ASSERT_TRUE(client);
        SBody body;
        EXPECT_EQ(HttpClientGet(client.get(), "/f", &CollectBody, &body), c.m_Result);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Log, "HTTPCLIENT")) << log.All();
#endif
    }
}

TEST(HttpClientScripted, HeadLargerThanTheBufferIsInvalid)
{
    CScriptedServer peer([](SOCKET s, int) {
        CScriptedServer::ReadHead(s);
        CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(HTTP_CLIENT_BUFFER_SIZE, 'p'));
    });
    ClientPtr client = Connect(peer.Port());
    ASSERT_TRUE(client);
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/f", &CollectBody, &body), HTTP_CLIENT_INVALID_RESPONSE);
}

// ---- Creation ----

TEST(HttpClientHead, ResponseHeadsTakenFromMemory)
{
    struct SCase
    {
        std::string m_Bytes;
        i32 m_Result;
        i32 m_Status;
        i32 m_Length;
        u32 m_BodyStart;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 0, 200, 3, 38, "a whole answer"},
        {"HTTP/1.1 206 Partial\nContent-Length: 1\nContent-Range: bytes 0-0/9\n\nx", 0, 206, 1, 67, "LF only"},
        {"HTTP/1.1 200 OK\r\nContent-Len", HTTP_CLIENT_CONNECTION_ERROR, -1, -1, 0, "not a whole head yet"},
        {"HTTP/1.1 200 OK\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE, 200, -1, 19, "200 without a length"},
        {"SMTP ready\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE, -1, -1, 14, "no status line"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", HTTP_CLIENT_INVALID_RESPONSE, 200, -1, 48,
         "a length over 31 bits"},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(HTTP_CLIENT_BUFFER_SIZE, 'x'), HTTP_CLIENT_INVALID_RESPONSE, -1, -1, 0,
         "a head that does not end within the buffer"},
    };
    CLogCapture log;
    std::unique_ptr<SHttpClient> client(new SHttpClient());
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::memset(client.get(), 0, sizeof(SHttpClient));
        client->m_StatusCode = -1;
        client->m_ContentLength = -1;
        EXPECT_EQ(HttpClientParseResponseHead(client.get(), c.m_Bytes.data(), u32(c.m_Bytes.size())), c.m_Result);
        EXPECT_EQ(client->m_StatusCode, c.m_Status);
        EXPECT_EQ(client->m_ContentLength, c.m_Length);
        EXPECT_EQ(client->m_BodyStart, c.m_BodyStart);
    }
}

TEST(HttpClientCreate, Failures)
{
    CLogCapture log;
    u16 closed_port;
    {
        SOCKET s = INVALID_SOCKET;
        ServerSocketCreate(0, &s);
        SocketGetLocalPort(s, &closed_port);
        ServerSocketClose(s);
    }
    std::string unresolvable = "http://" + std::string(64, 'a') + ".invalid/x";
    struct SCase
    {
        std::string m_Uri;
        std::string m_Log;
        const char* m_pWhy;
    };
    char refused[160];
    std::snprintf(refused, sizeof(refused),
                  "Unable to create socket to 127.0.0.1 (0x7F000001) at port %u: E_SOCKET_ERROR_CONNREFUSED (25)",
                  unsigned(closed_port));
    const SCase cases[] = {
        {"ftp://127.0.0.1", "Invalid URI: ftp://127.0.0.1", "no http scheme"},
        {unresolvable, "Unable to get IP: " + std::string(64, 'a') + ".invalid", "no address"},
        {"http://127.0.0.1/path", refused, "nobody listening"},
        {"http://" + std::string(300, 'h'), "Host name too long, has space for 256. Got 300", "long host"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(HttpClientCreate(c.m_Uri.c_str(), closed_port), nullptr);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Log.c_str(), "HTTPCLIENT")) << log.All();
#endif
    }
    EXPECT_EQ(HttpClientGetConnectionCount(nullptr), 0u);
}

TEST_F(HttpClientTest, HttpsUriIsConnectedPlainlyWithAWarning)
{
    CLogCapture log;
    ClientPtr client = Connect(m_Port, "https://localhost/ignored");
    ASSERT_TRUE(client);
    EXPECT_STREQ(client->m_HostName, "localhost");
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Plain HTTP only: https://localhost/ignored is reached without TLS", "HTTPCLIENT"));
#endif
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_OK);
}

TEST_F(HttpClientTest, ServerGoneGivesConnectionError)
{
    CLogCapture log;
    ClientPtr client = Connect(m_Port);
    ASSERT_TRUE(client);
    m_Poll.reset();
    HttpServerDestroy(m_Server);
    ASSERT_EQ(HttpServerCreate(0, &HttpClientTest::OnRequest, this, &m_Server), HTTP_SERVER_OK);
    SBody body;
    EXPECT_EQ(HttpClientGet(client.get(), "/file", &CollectBody, &body), HTTP_CLIENT_CONNECTION_ERROR);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Unable to reconnect to 127.0.0.1", "HTTPCLIENT")) << log.All();
#endif
}

// ---- Python's http.server as the peer ----

namespace
{
// Runs "python3 -m http.server" on an ephemeral loopback port over a temporary directory.
class CPythonServer
{
public:
    explicit CPythonServer(const std::string& directory)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                              directory.c_str(), nullptr};
        if (posix_spawnp(&m_Pid, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // "Serving HTTP on 127.0.0.1 port 12345 (http://127.0.0.1:12345/) ..."
        FILE* stream = fdopen(out[0], "r");
        char line[256] = {};
        if (m_Pid > 0 && stream && std::fgets(line, sizeof(line), stream))
        {
            unsigned port = 0;
            if (const char* at = std::strstr(line, " port "); at && std::sscanf(at, " port %u", &port) == 1)
                m_Port = u16(port);
        }
        if (stream)
            std::fclose(stream);
        else
            close(out[0]);
    }
    ~CPythonServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            waitpid(m_Pid, &status, 0);
        }
    }
    u16 Port() const { return m_Port; }

private:
    pid_t m_Pid = -1;
    u16 m_Port = 0;
};
} // namespace

TEST(HttpClientPython, GetsFilesFromPythonsServer)
{
    char directory[] = "/tmp/vordale-http-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string content(70000, 'q');
    {
        FILE* f = std::fopen((std::string(directory) + "/data.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    {
        CPythonServer python(directory);
        if (python.Port() == 0)
            GTEST_SKIP() << "python3 http.server is not available";
        ClientPtr client = Connect(python.Port(), "http://localhost");
        ASSERT_TRUE(client);
        SBody body;
        EXPECT_EQ(HttpClientGet(client.get(), "/data.bin", &CollectBody, &body), HTTP_CLIENT_OK);
        EXPECT_EQ(body.m_Bytes, content);
        // Python's server ignores the range and closes after each answer: the length comes from
        // Content-Length on a re-made connection.
        u32 length = 0;
        EXPECT_EQ(HttpClientGetContentLength(client.get(), "/data.bin", &length), HTTP_CLIENT_OK);
        EXPECT_EQ(length, content.size());
        EXPECT_EQ(HttpClientGet(client.get(), "/missing.bin", &CollectBody, &body), HTTP_CLIENT_NOT_FOUND);
        EXPECT_EQ(HttpClientGet(client.get(), "/data.bin", &CollectBody, &body), HTTP_CLIENT_OK);
        EXPECT_EQ(body.m_Bytes.size(), content.size());
    }
    std::remove((std::string(directory) + "/data.bin").c_str());
    rmdir(directory);
}
