// Asynchronous requests against loopback peers: the project's HTTP server on a poll thread, and
// scripted peers that refuse, stall or answer oddly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <thread>

#include "libs/httpasync/httprequest.h"
#include "libs/network/httpserver.h"
#include "libs/network/tests/nettestutil.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Waits (bounded) until the request is removable.
bool WaitRemovable(const SHttpRequest* request, int seconds = 10)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!HttpRequestIsRequestRemovable(request))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A peer handler that reads the request head and then answers nothing until released.
CScriptedServer::Handler StallAfterTheHead(std::atomic<bool>* release)
{
    return [release](SOCKET s, int) {
        CScriptedServer::ReadHead(s);
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
}

// A caller's stream that counts its pieces.
struct SCountingStream : SHTTPStreamInterface
{
    bool IsReady() override { return true; }
    void Finish() override {}
    void Clear() override { m_Bytes.clear(); }
    u64 GetSize() override { return m_Bytes.size(); }
    const void* GetData() override { return m_Bytes.data(); }
    void Write(const void* data, u64 size) override
    {
        m_Bytes.append(static_cast<const char*>(data), size_t(size));
        ++m_Pieces;
        if (size > m_LargestPiece)
            m_LargestPiece = size;
    }
    std::string m_Bytes;
    int m_Pieces = 0;
    u64 m_LargestPiece = 0;
};

struct SCallbackRecord
{
    std::atomic<int> m_Calls{0};
    std::atomic<bool> m_DoneDuringCall{false};
    std::atomic<bool> m_RemovableDuringCall{true};
    std::atomic<bool> m_OnOtherThread{false};
    std::thread::id m_TestThread = std::this_thread::get_id();
    int m_SleepMs = 0;
};

void RecordCallback(void* arg, const SHttpRequest* request)
{
    SCallbackRecord* record = static_cast<SCallbackRecord*>(arg);
    record->m_DoneDuringCall = HttpRequestIsRequestDone(request);
    record->m_RemovableDuringCall = HttpRequestIsRequestRemovable(request);
    record->m_OnOtherThread = std::this_thread::get_id() != record->m_TestThread;
    if (record->m_SleepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(record->m_SleepMs));
    ++record->m_Calls;
}

// The project's HTTP server answering /status/N, /echo (method, header and body) and /big.
class HttpRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HttpRequestSystemInit());
        ASSERT_EQ(HttpServerCreate(0, &HttpRequestTest::OnRequest, this, &m_Server), HTTP_SERVER_OK);
        HttpServerSetChunked(m_Server, false);
        HttpServerSetHeaderCallback(m_Server, &HttpRequestTest::OnHeader);
        m_Poll = std::make_unique<CPollThread>([this] { HttpServerPoll(m_Server); });
        m_Connection = HttpConnectionCreate("127.0.0.1", HttpServerGetPort(m_Server), PROTOCOL_HTTP);
        ASSERT_NE(m_Connection, nullptr);
    }
    void TearDown() override
    {
        HttpConnectionDestroy(m_Connection);
        m_Poll.reset();
        HttpServerDestroy(m_Server);
    }
    SHttpRequest* Run(EHttpMethod method, const char* path, SHTTPStreamInterface* stream = nullptr,
                      const std::string* body = nullptr)
    {
        SHttpRequest* request = HttpRequestCreate(m_Connection, method, path, stream);
        EXPECT_NE(request, nullptr);
        if (body)
            HttpRequestSetData(request, body->data(), body->size());
        EXPECT_TRUE(HttpRequestBeginRequest(request));
        EXPECT_TRUE(WaitRemovable(request));
        return request;
    }
    static std::string Body(const SHttpRequest* request)
    {
        const char* data = nullptr;
        u64 size = 0;
        EXPECT_TRUE(HttpRequestGetData(request, &data, &size));
        return data ? std::string(data, size) : std::string();
    }

    static void OnHeader(const char*, const char* name, const char* value, void* user, SHttpServerRequest*)
    {
        HttpRequestTest* self = static_cast<HttpRequestTest*>(user);
        if (strcasecmp(name, "X-Value") == 0)
            self->m_XValue = value;
        if (strcasecmp(name, "Content-Type") == 0)
            self->m_ContentType = value;
    }
    static void OnRequest(const char* path, void* user, SHttpServerRequest* request)
    {
        HttpRequestTest* self = static_cast<HttpRequestTest*>(user);
        std::string payload;
        if (HttpServerRequestGetMethod(request) == 1)
        {
            char piece[4096];
            u32 n = 0;
            while (HttpServerRequestRead(request, piece, sizeof(piece), &n) == 0 && n > 0)
                payload.append(piece, n);
        }
        if (std::strncmp(path, "/status/", 8) == 0)
        {
            HttpServerRequestSetHTTPStatusCode(request, std::atoi(path + 8));
            HttpServerRequestWrite(request, "status page", 11);
        }
        else if (std::strcmp(path, "/big") == 0)
        {
            std::string big(200000, 'b');
            big[199999] = 'E';
            HttpServerRequestWrite(request, big.data(), big.size());
        }
        else if (std::strcmp(path, "/raw") == 0)
        {
            HttpServerRequestAddHeader(request, "X-Name", "Gr\xc3\xbc\xc3\x9f");
            HttpServerRequestWrite(request, "raw", 3);
        }
        else
        {
            std::string answer = std::string(path) + "|" + std::to_string(HttpServerRequestGetMethod(request)) + "|" +
                                 self->m_XValue + "|" + self->m_ContentType + "|" + payload;
            self->m_XValue.clear();
            self->m_ContentType.clear();
            HttpServerRequestWrite(request, answer.data(), answer.size());
        }
    }

    SHttpServer* m_Server = nullptr;
    std::unique_ptr<CPollThread> m_Poll;
    SHttpConnection* m_Connection = nullptr;
    std::string m_XValue;
    std::string m_ContentType;
};
} // namespace

// ---- Success ----

TEST_F(HttpRequestTest, GetCompletesThroughTheCallback)
{
    SHttpRequest* request = HttpRequestCreate(m_Connection, METHOD_GET, "/hello");
    ASSERT_NE(request, nullptr);
    EHttpRequestError result;
    u64 code = 0;
    EXPECT_FALSE(HttpRequestGetResultCode(request, &result, &code)) << "no result before the request ran";
    SCallbackRecord record;
    ASSERT_TRUE(HttpRequestSetStatusCallback(request, &RecordCallback, &record));
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request));
    EXPECT_EQ(record.m_Calls, 1);
    EXPECT_TRUE(record.m_DoneDuringCall);
    EXPECT_FALSE(record.m_RemovableDuringCall);
    EXPECT_TRUE(record.m_OnOtherThread);

    ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
    EXPECT_EQ(result, HTTP_REQUEST_ERROR_SUCCESS);
    EXPECT_EQ(code, 200u);
    EXPECT_TRUE(HttpRequestHasSucceeded(request));
    EXPECT_EQ(Body(request), "/hello|0|||");
    u64 length = 0;
    ASSERT_TRUE(HttpRequestGetContentLength(request, &length));
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(HttpRequestGetBytesReceived(request), 11u);

    char headers[512];
    u64 header_length = 0;
    ASSERT_TRUE(HttpRequestGetRawHeaders(request, headers, sizeof(headers), &header_length));
    EXPECT_EQ(std::string(headers).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(std::string(headers).find("Server: Corvane\r\n"), std::string::npos);
    EXPECT_EQ(header_length, std::strlen(headers));
    HttpRequestDestroy(request);
}

TEST_F(HttpRequestTest, BodyThroughACallersStream)
{
    SCountingStream stream;
    SHttpRequest* request = Run(METHOD_GET, "/big", &stream);
    EXPECT_TRUE(HttpRequestGetSuccess(request));
    ASSERT_EQ(stream.m_Bytes.size(), 200000u);
    EXPECT_EQ(stream.m_Bytes.back(), 'E');
    EXPECT_LE(stream.m_LargestPiece, 65536u);
    EXPECT_EQ(HttpRequestGetBytesReceived(request), 200000u);
    EXPECT_EQ(m_Connection->m_DefaultStream.GetSize(), 0u);
    const char* data = nullptr;
    u64 size = 0;
    ASSERT_TRUE(HttpRequestGetResponseData(request, &data, &size));
    EXPECT_EQ(size, 200000u);
    HttpRequestDestroy(request);
}

TEST_F(HttpRequestTest, PostWithHeadersAndBody)
{
    std::string body = "{\"event\":1}";
    SHttpRequest* request = HttpConnectionCreateRequest(m_Connection, METHOD_POST, "/events", nullptr);
    ASSERT_TRUE(HttpRequestSetHeader(request, "X-Value", "first"));
    ASSERT_TRUE(HttpRequestSetHeader(request, "x-value", "second"));
    ASSERT_TRUE(HttpRequestSetHeader(request, "Content-Type", "application/json"));
    {
        CAssertRecorder recorder;
        EXPECT_FALSE(HttpRequestSetHeader(request, "X-Evil", "a\r\nHost: elsewhere"));
#if VD_ASSERTS_ENABLED
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Asserts()[0].m_Message, "Error trying to add header to HTTP request");
#endif
    }
    ASSERT_TRUE(HttpRequestSetData(request, body.data(), body.size()));
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request));
    EXPECT_EQ(Body(request), "/events|1|second|application/json|{\"event\":1}");
    HttpRequestDestroy(request);

    std::string empty;
    request = Run(METHOD_POST, "/empty", nullptr, &empty);
    EXPECT_EQ(Body(request), "/empty|1|||") << "an empty POST carries Content-Length 0 and no content type";
    HttpRequestDestroy(request);
}

TEST_F(HttpRequestTest, TwoRequestsOnTheConnectionsStreamReadTheirOwnBodies)
{
    SHttpRequest* first = Run(METHOD_GET, "/one");
    EXPECT_EQ(Body(first), "/one|0|||");
    HttpRequestDestroy(first);
    SHttpRequest* second = Run(METHOD_GET, "/two");
    EXPECT_EQ(Body(second), "/two|0|||");
    HttpRequestDestroy(second);
}

// ---- Results from the status ----

TEST_F(HttpRequestTest, ResultsFromTheHttpStatus)
{
    struct SCase
    {
        int m_Status;
        EHttpRequestError m_Result;
    };
    const SCase cases[] = {
        {200, HTTP_REQUEST_ERROR_SUCCESS},
        {206, HTTP_REQUEST_ERROR_SUCCESS},
        {302, HTTP_REQUEST_ERROR_UNKNOWN},
        {400, HTTP_REQUEST_ERROR_CLIENT_REQUEST_ERROR},
        {401, HTTP_REQUEST_ERROR_UNAUTHORIZED},
        {403, HTTP_REQUEST_ERROR_FORBIDDEN},
        {404, HTTP_REQUEST_ERROR_NOT_FOUND},
        {416, HTTP_REQUEST_ERROR_CLIENT_REQUEST_ERROR},
        {500, HTTP_REQUEST_ERROR_INTERNAL_SERVER_ERROR},
        {501, HTTP_REQUEST_ERROR_NOT_IMPLEMENTED_BY_SERVER},
        {503, HTTP_REQUEST_ERROR_SERVER_SERVICE_TEMPORARILY_UNAVAILABLE},
        {599, HTTP_REQUEST_ERROR_INTERNAL_SERVER_ERROR},
        {600, HTTP_REQUEST_ERROR_UNKNOWN},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Status);
        std::string path = "/status/" + std::to_string(c.m_Status);
        SHttpRequest* request = Run(METHOD_GET, path.c_str());
        EHttpRequestError result;
        u64 code = 0;
        ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
        EXPECT_EQ(result, c.m_Result) << HttpRequestErrorToString(result);
        EXPECT_EQ(code, u64(c.m_Status));
        HttpRequestDestroy(request);
    }
}

TEST_F(HttpRequestTest, NotFoundBodyGoesToTheRequestsOwnStream)
{
    SCountingStream stream;
    SHttpRequest* request = Run(METHOD_GET, "/status/404", &stream);
    EHttpRequestError result;
    u64 code = 0;
    ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
    EXPECT_EQ(result, HTTP_REQUEST_ERROR_NOT_FOUND);
    EXPECT_EQ(code, 404u);
    EXPECT_EQ(Body(request), "status page");
    EXPECT_TRUE(stream.m_Bytes.empty());
    char headers[512];
    u64 length = 0;
    EXPECT_FALSE(HttpRequestGetRawHeaders(request, headers, sizeof(headers), &length));
    HttpRequestDestroy(request);
}

TEST_F(HttpRequestTest, RawHeadersIntoSmallBuffersAndNonAsciiBytes)
{
    CLogCapture log;
    SHttpRequest* request = Run(METHOD_GET, "/raw");
    char small[16];
    u64 length = 0;
    EXPECT_FALSE(HttpRequestGetRawHeaders(request, small, sizeof(small), &length));
    log.ExpectLogged("Buffer was too small to fit header data. (ERROR_INSUFFICIENT_BUFFER)",
                     "HttpRequestGetRawHeaders");
    char headers[512];
    ASSERT_TRUE(HttpRequestGetRawHeaders(request, headers, sizeof(headers), &length));
    EXPECT_NE(std::string(headers).find("X-Name: Gr    \r\n"), std::string::npos) << headers;
    log.ExpectLogged("Header contains character which could not be converted to ASCII.");
    HttpRequestDestroy(request);
}

// ---- Transport failures ----

TEST(HttpRequestTransport, RefusedConnectionCannotConnect)
{
    u16 port;
    {
        SOCKET s = INVALID_SOCKET;
        ServerSocketCreate(0, &s);
        SocketGetLocalPort(s, &port);
        ServerSocketClose(s);
    }
    SHttpConnection* connection = HttpConnectionCreate("127.0.0.1", port, PROTOCOL_HTTP);
    ASSERT_NE(connection, nullptr);
    SHttpRequest* request = HttpRequestCreate(connection, METHOD_GET, "/");
    SCallbackRecord record;
    HttpRequestSetStatusCallback(request, &RecordCallback, &record);
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request));
    EXPECT_EQ(record.m_Calls, 1);
    EHttpRequestError result;
    u64 code = 99;
    ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
    EXPECT_EQ(result, HTTP_REQUEST_ERROR_COULD_NOT_CONNECT);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(HttpRequestHasSucceeded(request));
    HttpRequestDestroy(request);
    HttpConnectionDestroy(connection);
}

TEST(HttpRequestTransport, UnresolvableHostIsReported)
{
    std::string host = std::string(64, 'a') + ".invalid";
    SHttpConnection* connection = HttpConnectionCreate(host.c_str(), 80, PROTOCOL_HTTP);
    ASSERT_NE(connection, nullptr);
    SHttpRequest* request = HttpRequestCreate(connection, METHOD_GET, "/");
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request));
    EHttpRequestError result;
    u64 code = 99;
    ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
    EXPECT_TRUE(result == HTTP_REQUEST_ERROR_SERVER_NAME_NOT_RESOLVED || result == HTTP_REQUEST_ERROR_UNKNOWN)
        << HttpRequestErrorToString(result);
    EXPECT_EQ(code, 0u);
    HttpRequestDestroy(request);
    HttpConnectionDestroy(connection);
}

TEST(HttpRequestTransport, StalledServerTimesOut)
{
    std::atomic<bool> release{false};
    CScriptedServer peer(StallAfterTheHead(&release));
    SHttpConnection* connection = HttpConnectionCreate("127.0.0.1", peer.Port(), PROTOCOL_HTTP);
    ASSERT_TRUE(HttpConnectionSetTimeouts(connection, 300.0));
    EXPECT_EQ(connection->m_ReceiveTimeoutMs, 300u);
    EXPECT_EQ(connection->m_ConnectTimeoutMs, 60000u);
    EXPECT_EQ(connection->m_SendTimeoutMs, 30000u);
    SHttpRequest* request = HttpRequestCreate(connection, METHOD_GET, "/");
    SCallbackRecord record;
    HttpRequestSetStatusCallback(request, &RecordCallback, &record);
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request, 5));
    release = true;
    EXPECT_EQ(record.m_Calls, 1);
    EHttpRequestError result;
    u64 code = 99;
    ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
    EXPECT_EQ(result, HTTP_REQUEST_ERROR_UNKNOWN);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(HttpRequestHasSucceeded(request));
    HttpRequestDestroy(request);
    HttpConnectionDestroy(connection);
}

TEST(HttpRequestTransport, BrokenBodyKeepsTheStatusButFails)
{
    CScriptedServer peer([](SOCKET s, int) {
        CScriptedServer::ReadHead(s);
        CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
    });
    SHttpConnection* connection = HttpConnectionCreate("127.0.0.1", peer.Port(), PROTOCOL_HTTP);
    SHttpRequest* request = HttpRequestCreate(connection, METHOD_GET, "/");
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request));
    EHttpRequestError result;
    u64 code = 0;
    ASSERT_TRUE(HttpRequestGetResultCode(request, &result, &code));
    EXPECT_EQ(result, HTTP_REQUEST_ERROR_SUCCESS) << "the HTTP status decides the result";
    EXPECT_EQ(code, 200u);
    EXPECT_FALSE(HttpRequestGetSuccess(request)) << "the body is incomplete";
    EXPECT_EQ(request->m_ErrorCode, u32(18)) << "partial file";
    HttpRequestDestroy(request);
    HttpConnectionDestroy(connection);
}

TEST(HttpRequestTransport, HttpsIsNeverSentInTheClear)
{
    // A plain HTTP peer cannot complete a TLS handshake: the request fails instead of going out unencrypted.
    std::atomic<int> plain_requests{0};
    CScriptedServer peer([&](SOCKET s, int) {
        char first[4096];
        u32 n = 0;
        if (ClientSocketReceive(s, first, sizeof(first), &n) == E_SOCKET_ERROR_OK &&
            std::string(first, n).find("GET /secret") != std::string::npos)
            ++plain_requests;
        CScriptedServer::SendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    std::string url = "https://127.0.0.1:" + std::to_string(peer.Port()) + "/ignored";
    SHttpConnection* connection = HttpConnectionCreateWithURL(url.c_str());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->m_OpenRequestFlags, HTTP_OPEN_REQUEST_SECURE);
    EXPECT_EQ(connection->m_Port, peer.Port());
    HttpConnectionSetTimeouts(connection, 2000.0);
    SHttpRequest* request = HttpRequestCreate(connection, METHOD_GET, "/secret");
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    ASSERT_TRUE(WaitRemovable(request));
    EXPECT_FALSE(HttpRequestGetSuccess(request));
    EXPECT_EQ(plain_requests, 0);
    HttpRequestDestroy(request);
    HttpConnectionDestroy(connection);
}

// ---- Lifecycle and misuse ----

TEST_F(HttpRequestTest, RemovableOnlyAfterTheCallbackReturned)
{
    SHttpRequest* request = HttpRequestCreate(m_Connection, METHOD_GET, "/slow-callback");
    SCallbackRecord record;
    record.m_SleepMs = 150;
    HttpRequestSetStatusCallback(request, &RecordCallback, &record);
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!HttpRequestIsRequestDone(request) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(HttpRequestIsRequestDone(request));
    EXPECT_FALSE(HttpRequestIsRequestRemovable(request)) << "the callback is still running";
    EXPECT_EQ(record.m_Calls, 0);
    ASSERT_TRUE(WaitRemovable(request));
    EXPECT_EQ(record.m_Calls, 1);
    HttpRequestDestroy(request);
}

TEST_F(HttpRequestTest, ConfigurationOnlyWhileNew)
{
    SHttpRequest* request = HttpRequestCreate(m_Connection, METHOD_GET, "/");
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    {
        CAssertRecorder recorder;
        EXPECT_FALSE(HttpRequestBeginRequest(request));
        EXPECT_FALSE(HttpRequestSetHeader(request, "A", "b"));
        EXPECT_FALSE(HttpRequestSetData(request, "x", 1));
        EXPECT_FALSE(HttpRequestSetStatusCallback(request, nullptr, nullptr));
#if VD_ASSERTS_ENABLED
        EXPECT_EQ(recorder.Count(), 4u);
        EXPECT_TRUE(recorder.Saw("request->m_Status == SHttpRequest::STATUS_NEW"));
#endif
    }
    ASSERT_TRUE(WaitRemovable(request));
    HttpRequestDestroy(request);
}

TEST(HttpRequestLifecycle, DestroyingARunningRequestCancelsIt)
{
    std::atomic<bool> release{false};
    CScriptedServer peer(StallAfterTheHead(&release));
    SHttpConnection* connection = HttpConnectionCreate("localhost", peer.Port(), PROTOCOL_HTTP);
    SHttpRequest* request = HttpRequestCreate(connection, METHOD_GET, "/");
    SCallbackRecord record;
    HttpRequestSetStatusCallback(request, &RecordCallback, &record);
    ASSERT_TRUE(HttpRequestBeginRequest(request));
    while (peer.Accepted() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HttpRequestDestroy(request);
    EXPECT_EQ(record.m_Calls, 0);
    release = true;
    HttpConnectionDestroy(connection);
}

// ---- Connections ----

TEST(HttpConnection, FromUrlsAndHosts)
{
    CLogCapture log;
    struct SCase
    {
        const char* m_Url;
        bool m_Made;
        u16 m_Port;
        u32 m_Flags;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"http://localhost", true, 80, 0, "scheme default port"},
        {"https://localhost/path/is/unused", true, 443, HTTP_OPEN_REQUEST_SECURE, "https default port"},
        {"http://127.0.0.1:8080/x", true, 8080, 0, "explicit port"},
        {"ftp://localhost", false, 0, 0, "other schemes are refused"},
        {"not a url", false, 0, 0, "no URL"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SHttpConnection* connection = HttpConnectionCreateWithURL(c.m_Url);
        EXPECT_EQ(connection != nullptr, c.m_Made);
        if (connection)
        {
            EXPECT_EQ(connection->m_Port, c.m_Port);
            EXPECT_EQ(connection->m_OpenRequestFlags, c.m_Flags);
            EXPECT_EQ(connection->m_ReceiveTimeoutMs, HTTP_RECEIVE_TIMEOUT_MS);
            HttpConnectionDestroy(connection);
        }
    }

    SHttpConnection* automatic = HttpConnectionCreate("https://127.0.0.1:9443", 1, PROTOCOL_AUTO);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->m_Port, 9443);
    EXPECT_EQ(automatic->m_OpenRequestFlags, HTTP_OPEN_REQUEST_SECURE);
    log.ExpectLogged("Code is using deprecated enumerator PROTOCOL_AUTO, use HttpConnectionCreateWithURL instead.",
                     "HTTPASYNC");
    HttpConnectionDestroy(automatic);

    EXPECT_EQ(HttpConnectionCreate("evil/host", 80, PROTOCOL_HTTP), nullptr);
    log.ExpectLogged("Failed connecting to \"evil/host\"", "HTTPASYNC");
    HttpConnectionDestroy(nullptr);
}

TEST(HttpConnection, TextsThatDoNotFitAreRefused)
{
    std::string long_host(HTTP_HOST_TEXT_MAX + 1, 'h');
    CAssertRecorder recorder;
    EXPECT_EQ(HttpConnectionCreate(long_host.c_str(), 80, PROTOCOL_HTTP), nullptr);
    SHttpConnection* connection = HttpConnectionCreate("localhost", 80, PROTOCOL_HTTP);
    ASSERT_NE(connection, nullptr);
    std::string long_path = "/" + std::string(HTTP_PATH_TEXT_MAX, 'p');
    EXPECT_EQ(HttpRequestCreate(connection, METHOD_GET, long_path.c_str()), nullptr);
    EXPECT_EQ(HttpRequestCreate(connection, METHOD_GET, "/a b"), nullptr);
    EXPECT_EQ(HttpRequestCreate(connection, METHOD_GET, "/a\r\nX: y"), nullptr);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("new_len != 0"));
    ASSERT_FALSE(recorder.Asserts().empty());
    EXPECT_EQ(recorder.Asserts()[0].m_Message, "Error converting cstring to wstring.");
#endif
    HttpConnectionDestroy(connection);
}

TEST(HttpRequestNames, EveryResultHasItsName)
{
    EXPECT_STREQ(HttpRequestErrorToString(HTTP_REQUEST_ERROR_SUCCESS), "HTTP_REQUEST_ERROR_SUCCESS");
    EXPECT_STREQ(HttpRequestErrorToString(HTTP_REQUEST_ERROR_SERVER_SERVICE_TEMPORARILY_UNAVAILABLE),
                 "HTTP_REQUEST_ERROR_SERVER_SERVICE_TEMPORARILY_UNAVAILABLE");
    EXPECT_STREQ(HttpRequestErrorToString(EHttpRequestError(14)), "HTTP_REQUEST_ERROR_UNKNOWN");
    EXPECT_STREQ(HttpRequestErrorToString(EHttpRequestError(-1)), "HTTP_REQUEST_ERROR_UNKNOWN");
    EXPECT_TRUE(HttpAsyncCheckPlatform());
}
