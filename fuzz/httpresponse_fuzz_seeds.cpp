// Writes a seed corpus for the HTTP response fuzzer: answers written by the project's own HTTP server
// (whole and chunked bodies, a ranged answer, error statuses and the answers to refused requests),
// captured byte for byte by a loopback client.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz/fuzzsupport.h"
#include "libs/network/httpserver.h"

namespace
{
// Answers by path: /200, /206, /404, /500 and /chunked.
void Answer(const char* path, void*, SHttpServerRequest* request)
{
    if (std::strcmp(path, "/206") == 0)
    {
        HttpServerRequestSetHTTPStatusCode(request, 206);
        HttpServerRequestAddHeader(request, "Content-Range", "bytes 0-0/1234");
        HttpServerRequestWrite(request, "a", 1);
        return;
    }
    if (std::strcmp(path, "/404") == 0 || std::strcmp(path, "/500") == 0)
        HttpServerRequestSetHTTPStatusCode(request, std::atoi(path + 1));
    HttpServerSetContentType(request, "text/plain");
    const char body[] = "hello from the server\n";
    HttpServerRequestWrite(request, body, sizeof(body) - 1);
    if (std::strcmp(path, "/chunked") == 0)
        HttpServerRequestWrite(request, body, sizeof(body) - 1);
}

// Sends one request on a new connection and returns everything the server answers until it closes
// or stays quiet.
std::string Capture(u16 port, const std::string& request)
{
    SOCKET s = INVALID_SOCKET;
    if (ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &s) != E_SOCKET_ERROR_OK)
        return "";
    ClientSocketSetTimeouts(s, 300, 2000);
    ClientSocketSendAll(s, request.data(), request.size(), 2000);
    std::string answer;
    char buffer[4096];
    u32 received = 0;
    while (ClientSocketReceive(s, buffer, sizeof(buffer), &received) == E_SOCKET_ERROR_OK)
        answer.append(buffer, received);
    ClientSocketClose(s);
    return answer;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FuzzQuietLog();
    const std::string dir = argv[1];
    bool ok = true;
    for (bool chunked : {false, true})
    {
        SHttpServer* server = nullptr;
        if (HttpServerCreate(0, &Answer, nullptr, &server) != HTTP_SERVER_OK)
            return 1;
        HttpServerSetChunked(server, chunked);
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            while (!stop)
                HttpServerPollBlocking(server);
        });
        const u16 port = HttpServerGetPort(server);
        const char* const paths[] = {"/200", "/206", "/404", "/500", "/chunked"};
        for (const char* path : paths)
        {
            const std::string answer = Capture(port, std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            ok &= !answer.empty() &&
                  FuzzWriteSeed(dir + "/" + (chunked ? "chunked" : "length") + (path + 1) + ".http", answer);
        }
        if (!chunked)
        {
            ok &= FuzzWriteSeed(dir + "/refused413.http",
                                Capture(port, "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n"));
            ok &= FuzzWriteSeed(dir + "/refused501.http", Capture(port, "PUT / HTTP/1.1\r\n\r\n"));
        }
        stop = true;
        // Wakes the waiting poll with one last connection.
        Capture(port, "");
        poller.join();
        HttpServerDestroy(server);
    }
    return ok ? 0 : 1;
}
